#pragma once
// The Qt widget behind a CDialog (internal to the platform layer).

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

// Routes key presses through the dialogs' PreTranslateMessage before the
// focused control sees them. Installed once on the application.
void InstallKeyPreTranslation();

}  // namespace platform
