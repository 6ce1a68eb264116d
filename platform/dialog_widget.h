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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDialog& owner_;
};

// Passes a key press through PreTranslateMessage of the dialogs that hold its
// receiver, innermost first. True when one of them handled it: the receiver
// must then not see it. The application calls this once per key event.
bool PreTranslateKey(QWidget* receiver, const QKeyEvent& event);

}  // namespace platform
