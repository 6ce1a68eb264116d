#include "platform/console_session.h"

#include <curl/curl.h>

#include "platform/diagnostics.h"
#include "platform/termination_signals.h"

namespace platform {

ConsoleSession::ConsoleSession() {
    Diagnostics::Open("korvane");
    TerminationSignals::Install();  // before curl or any delivery starts a thread
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

ConsoleSession::~ConsoleSession() {
    curl_global_cleanup();
}

}  // namespace platform
