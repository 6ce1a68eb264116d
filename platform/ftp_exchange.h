#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What an FTP upload has exchanged with the server, kept for the account of a
// failure: which call of the client is under way and since when, the last
// command sent (its verb only: a PASS line carries the password) and the
// server's last reply line.
class FtpExchange {
public:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Login, Open, Data, Finish };

    // A call of the client begins; its wait is counted from now.
    void Begin(Phase phase);
    // The wait that matters begins now (the final reply's, once all data is taken).
    void RestartWait() { waitStarted_ = Clock::now(); }
    // A command line as sent, and a reply line as received (line ends and all).
    void Sent(std::string_view line);
    void Replied(std::string_view line);

    // The step a failure happened in: brokenOffStep when the client broke the
    // transfer off itself for a cause of its own, else what the call and the
    // last command say. dataEnded: the end of the data was signalled.
    std::string Step(const char* brokenOffStep, bool dataEnded) const;

    // The whole account: the cause, what the library said, the server's last
    // reply and command, the bytes the server took (once data flows), and
    // how long the step waited.
    std::string Detail(const std::string& cause, const std::string& library, std::int64_t taken,
                       std::int64_t handedOut) const;

    const std::string& LastReply() const { return lastReply_; }

    static std::string Seconds(Clock::duration d);

private:
    Phase phase_ = Phase::Login;
    Clock::time_point waitStarted_ = Clock::now();
    std::string lastCommand_;
    std::string lastReply_;
};

}  // namespace platform
