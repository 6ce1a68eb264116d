#include "platform/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/dialog.h"

namespace platform {
namespace {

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

bool PreTranslateKey(QWidget* receiver, const QKeyEvent& event) {
    const Message msg{WM_KEYDOWN, VirtualKey(event)};
    for (QWidget* w = receiver; w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<DialogWidget*>(w)) {
            if (dialog->owner().PreTranslate(msg)) return true;
        }
    }
    return false;
}

}  // namespace platform
