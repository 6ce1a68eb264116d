/*
 * Routes every message box through one process-wide handler: when a handler is set it receives the
 * request, and otherwise a real QMessageBox is shown. The real box offers only OK, shows the stop
 * icon only for MB_ICONHAND and always returns IDOK.
 */
#include "platform/message_box.h"

#include <QMessageBox>

#include "platform/dialog.h"

namespace platform {
namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

int ShowRealBox(const MessageBoxRequest& request) {
    QMessageBox box(request.owner ? request.owner->widget() : nullptr);
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setIcon((request.flags & MB_ICONHAND) ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

}  // namespace

int ShowMessageBox(const CDialog* owner, std::string_view text, std::string_view caption,
                   unsigned flags) {
    const MessageBoxRequest request{owner, std::string(text), std::string(caption), flags};
    return Handler() ? Handler()(request) : ShowRealBox(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // The old handler is moved out before the slot is overwritten, so the caller gets it back and
    // can restore it later.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace platform
