#pragma once
// A control of a dialog, addressed by its number. The typed stand-ins (CEdit,
// CListBox, CStatic, CProgressCtrl) add what their kind can do.

#include <string>
#include <string_view>

class QWidget;

namespace platform {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class Control {
public:
    Control() = default;
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Takes the text as bytes: shown as UTF-8 when it is valid UTF-8, otherwise
    // decoded as CP932 (what packages made on the Windows desktop carry).
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;  // UTF-8

    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    // True when the control and every window it lies in are shown.
    bool IsWindowVisible() const;
    // The control's own visible flag, whatever its parents do.
    bool HasVisibleStyle() const;

    Rect GetWindowRect() const;  // in the parent's client coordinates
    void MoveWindow(const Rect& rect);

    // Buttons: the check state of a radio (BST_CHECKED / BST_UNCHECKED). Setting
    // it from code raises no notification.
    void SetCheck(int state);
    int GetCheck() const;

    // Text and background colours (0xRRGGBB) of the control's content.
    void SetColors(unsigned text, unsigned background);

    // Keyboard focus. A control takes it only while it is enabled and shown
    // within its window (the window itself may not be on screen yet).
    bool CanTakeFocus() const;
    bool HasFocus() const;

    // What a screen reader says for the control: its name, and a description
    // read after it.
    void SetAccessibleName(std::string_view name);
    void SetAccessibleDescription(std::string_view description);
    std::string GetAccessibleDescription() const;

    bool IsAttached() const { return widget_ != nullptr; }
    QWidget* widget() const { return widget_; }

    // Binds this object to an existing control widget (dialog data exchange).
    virtual void Attach(QWidget* widget) { widget_ = widget; }

protected:
    QWidget* widget_ = nullptr;
};

}  // namespace platform
