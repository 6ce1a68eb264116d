/*
 * Sends posted events, then processes whatever is pending without waiting. It does nothing before
 * an application object exists.
 */
#include "platform/event_pump.h"

#include <QCoreApplication>

namespace platform {

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
