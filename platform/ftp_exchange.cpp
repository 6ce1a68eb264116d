/*
 * Records what an upload exchanged, for failure messages. Begin sets the phase and restarts the
 * wait clock. Sent keeps only a command's verb, Replied keeps the trimmed last reply, and Step and
 * Detail turn these into the failing step's name and a one-line account.
 */
#include "platform/ftp_exchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform {
namespace {
constexpr std::size_t kLongestReply = 200;  // a reply is one line; a longer one is cut
}

void FtpExchange::Begin(Phase phase) {
    phase_ = phase;
    RestartWait();
}

// Only leading letters count: "PASS x\r\n" becomes "PASS". A line starting with a non-letter
// leaves the verb empty.
void FtpExchange::Sent(std::string_view line) {
    std::size_t verb = 0;
    while (verb < line.size() && std::isalpha(static_cast<unsigned char>(line[verb]))) ++verb;
    lastCommand_.assign(line.substr(0, verb));
}

void FtpExchange::Replied(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    lastReply_.assign(line.substr(0, kLongestReply));
}

// A step named by a break-off overrides the phase.
std::string FtpExchange::Step(const char* brokenOffStep, bool dataEnded) const {
    if (brokenOffStep) return brokenOffStep;
    switch (phase_) {
        case Phase::Login:
            // Not a word from the server yet: it was never reached.
            return lastReply_.empty() ? "connect" : "login";
        case Phase::Open:
            // Any other last command, an empty one included, counts as STOR.
            if (lastCommand_ == "PASV" || lastCommand_ == "TYPE" || lastCommand_ == "STOR") {
                return lastCommand_;
            }
            return "STOR";
        case Phase::Data:
            break;
        // Before the end of data was signalled, the wait in Finish is still for data.
        case Phase::Finish:
            if (dataEnded) return "final reply";
            break;
    }
    return "data";
}

std::string FtpExchange::Detail(const std::string& cause, const std::string& library,
                                std::int64_t taken, std::int64_t handedOut) const {
    std::string text = cause + "; " + library;
    text += lastReply_.empty() ? std::string("; no reply from the server")
                               : "; server's last reply \"" + lastReply_ + "\"";
    if (!lastCommand_.empty()) text += " (last command " + lastCommand_ + ")";
    // Byte counts appear only once data flows. A negative taken count prints as 0.
    if (phase_ == Phase::Data || phase_ == Phase::Finish) {
        text += "; " + std::to_string(std::max<std::int64_t>(taken, 0)) + " of " +
                std::to_string(handedOut) + " bytes handed out taken by the server";
    }
    return text + "; waited " + Seconds(Clock::now() - waitStarted_) + " in this step";
}

std::string FtpExchange::Seconds(Clock::duration d) {
    char text[32];
    // One decimal place, so 2.34 s prints as "2.3 s".
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace platform
