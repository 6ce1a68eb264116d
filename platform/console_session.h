#pragma once

namespace platform {

// What a run without a window needs of the platform, for its lifetime: the
// diagnostic channel, termination signals answered in the program's own time,
// and the network library started before any thread. No UI toolkit is
// started, so no display is needed. One per process, in place of UiSession.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
};

}  // namespace platform
