/*
 * Bridges Qt widgets to the CDialog that owns them. Key presses become key-down messages offered
 * to each enclosing dialog, and a close of the window becomes a close request. Focus repairs are
 * queued so that only the end state of a handler counts. Lookups either climb parentWidget links
 * or go straight to the top-level window.
 */
#include "platform/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/dialog.h"

namespace platform {
namespace {

// Escape and Return/Enter map to their virtual keys, and digits and letters pass through
// unchanged. Every other key yields 0.
unsigned VirtualKey(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            break;
    }
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<unsigned>(key);  // same codes as the virtual keys
    }
    return 0;
}

}  // namespace

// The walk starts at the widget itself, so the innermost enclosing dialog wins over an outer one.
CDialog* DialogWidget::DialogOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<DialogWidget*>(w)) return &dialog->owner();
    }
    return nullptr;
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The window never closes by itself: the dialog decides (OnCancel).
    event->ignore();
    owner_.RequestClose();
}

// A window with no focused widget yields false.
bool HoldsFocus(const QWidget* widget) {
    const QWidget* focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

void RequestFocusRepair(QWidget* widget) {
    auto* dialog = dynamic_cast<DialogWidget*>(widget->window());
    // Only a top-level DialogWidget is asked. A second request while one is still queued is
    // dropped, so many hide/show steps in one handler give a single NotifyFocusLost.
    if (!dialog || dialog->focusRepairPending) return;
    dialog->focusRepairPending = true;
    // Dropped with the window if that goes first.
    QMetaObject::invokeMethod(
        dialog,
        [dialog] {
            // The flag is cleared before the call, so a request made during NotifyFocusLost queues
            // anew.
            dialog->focusRepairPending = false;
            dialog->owner().NotifyFocusLost();
        },
        Qt::QueuedConnection);
}

bool DropKeyForUnusableControl(QWidget* receiver) {
    // Top-level windows are never dropped, only child controls that are hidden or disabled.
    if (receiver->isWindow() || (receiver->isVisible() && receiver->isEnabled())) return false;
    auto* dialog = dynamic_cast<DialogWidget*>(receiver->window());
    if (dialog) dialog->owner().NotifyFocusLost();
    return true;
}

bool PreTranslateKey(QWidget* receiver, const QKeyEvent& event) {
    // Keys without a mapping are still offered, with code 0.
    const Message msg{WM_KEYDOWN, VirtualKey(event)};
    // The walk goes past dialogs that decline, so outer dialogs see the key after inner ones.
    for (QWidget* w = receiver; w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<DialogWidget*>(w)) {
            if (dialog->owner().PreTranslate(msg)) return true;
        }
    }
    return false;
}

}  // namespace platform
