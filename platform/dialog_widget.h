#pragma once
// The Qt widget behind a CDialog (internal to the platform layer).

#include <QKeyEvent>
#include <QWidget>

namespace platform {
class CDialog;

class DialogWidget : public QWidget {
public:
    DialogWidget(CDialog& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
    CDialog& owner() const { return owner_; }

    // The dialog whose window holds this widget (innermost first), or nullptr.
    static CDialog* DialogOf(QWidget* widget);

    // Set while a request to place the focus anew waits in the event queue.
    bool focusRepairPending = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDialog& owner_;
};

// Passes a key press through PreTranslateMessage of the dialogs that hold its
// receiver, innermost first. True when one of them handled it: the receiver
// must then not see it. The application calls this once per key event.
bool PreTranslateKey(QWidget* receiver, const QKeyEvent& event);

// True when `widget` or a control inside it holds its window's focus.
bool HoldsFocus(const QWidget* widget);

// Asks the dialog of `widget`'s top-level window to place the focus anew
// (CDialog::OnFocusLost), once the running handler has returned: a page change
// hides and shows several controls in turn, and only its end state counts.
void RequestFocusRepair(QWidget* widget);

// Keys meant for a control that is hidden or disabled must not reach it (a
// hidden button would still be pressed by Space): true when the key is to be
// dropped, in which case the focus is placed anew at once.
bool DropKeyForUnusableControl(QWidget* receiver);

}  // namespace platform
