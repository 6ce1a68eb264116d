#pragma once
// A dialog built from a numbered template (res/): a top-level window for the
// frame, a child widget for a page.
//
// What the wizard relies on:
// - ShowWindow calls OnShowWindow synchronously each time the visibility
//   changes, whether or not the top-level window is on screen yet.
// - Control notifications (button clicked, edit text changed, list selection
//   changed by the user) reach the handlers mapped with MapNotify, by control id.
//   Setting a check or a list's content from code raises none.
// - Every key press first passes PreTranslateMessage of the dialogs that contain
//   the focused control, innermost first. The base implementation is the dialog
//   manager: Esc cancels and Enter confirms the dialog. A dialog that returns
//   false without calling the base lets the key reach the focused control only.
// - The window's close request (close button, Alt+F4, window manager) reaches
//   OnCancel while the Close command is enabled and does nothing while greyed.
// - DoModal runs a nested event loop until EndDialog.
// - Tab moves through the controls as the screen shows them: top to bottom, left
//   to right, a child dialog's controls before its parent's own below it.
// - A control never keeps the focus while it is hidden or disabled: when the
//   one that holds it goes, OnFocusLost of the window's dialog places it anew
//   once the running handler has returned, and no key reaches it meanwhile.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control.h"

namespace platform {

inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;

struct Message {
    unsigned message = 0;
    unsigned wParam = 0;  // the virtual key for WM_KEYDOWN
};

enum class Notify {
    Clicked,         // a push button or radio was clicked
    EditChange,      // the text of an edit box changed
    SelectionChange  // the user changed a list's selection
};

class CDialog {
public:
    CDialog(int templateId, CDialog* parent);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Builds the window from the template (hidden unless the template says
    // otherwise), binds controls, runs OnInitDialog. For a dialog without parent
    // this makes a top-level window that is not shown yet. False when the
    // template does not exist.
    bool Create();
    // Creates the window, shows it and runs until EndDialog; returns the code
    // given to EndDialog, or -1 when the window could not be created.
    int DoModal();
    // Ends the modal run (or hides a modeless dialog) with the given code.
    void EndDialog(int result);
    // Shows a top-level dialog without a loop of its own (tests drive it).
    void ShowModeless();

    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    bool HasWindow() const;
    int templateId() const { return templateId_; }
    CDialog* parent() const { return parent_; }

    // The control with this number, or nullptr.
    Control* GetDlgItem(int id) const;

    // Gives the keyboard focus to the control.
    void GotoDlgCtrl(Control* control);
    // Gives it to the first control of this dialog that Tab can reach; false
    // when none can take it now.
    bool GotoFirstTabStop();
    // The texts of the dialog's shown static controls, in reading order, one
    // per line: what the dialog says when it has no control of its own to focus.
    std::string GetStaticTexts() const;

    // The Close command of the window's system menu; greyed, a close request
    // does nothing.
    void EnableCloseCommand(bool enable);
    bool IsCloseCommandEnabled() const;

    // Sets icon resource as the window's icon.
    void SetIcon(int iconId);

    // Entry points for the event plumbing (and for tests that deliver a
    // notification or key directly).
    void SendNotify(enum Notify code, int controlId);
    bool PreTranslate(const Message& msg) { return PreTranslateMessage(msg); }
    void RequestClose();
    void NotifyFocusLost() { OnFocusLost(); }

    QWidget* widget() const;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnShowWindow(bool /*show*/) {}
    // Binds members to controls with DDX_Control; runs before OnInitDialog.
    virtual void DoDataExchange() {}
    // Returns true when the message was handled and must go no further.
    virtual bool PreTranslateMessage(const Message& msg);
    virtual void OnCancel() { EndDialog(IDCANCEL_RESULT); }
    virtual void OnOK() { EndDialog(IDOK_RESULT); }
    // The control that held the focus in this window was hidden or disabled.
    virtual void OnFocusLost() { GotoFirstTabStop(); }

    void MapNotify(enum Notify code, int controlId, std::function<void()> handler);
    void DDX_Control(int controlId, Control& control);

    static constexpr int IDOK_RESULT = 1;
    static constexpr int IDCANCEL_RESULT = 2;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int templateId_;
    CDialog* parent_;
    std::map<std::pair<int, int>, std::function<void()>> messageMap_;
};

}  // namespace platform
