#pragma once

#include <functional>
#include <string>

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a request that the program answers in its
// own time instead of dying on the spot: a transfer in flight is broken off
// first (an upload reset, a held print job withdrawn), so the printer never
// keeps part of an image as a finished file. SIGKILL cannot be caught; the
// transfers are built so that it, too, leaves nothing finished behind.
//
// The handler only records the signal and makes WakeDescriptor readable, which
// is all a signal handler may safely do; everything else happens on the
// program's own threads.
class TerminationSignals {
public:
    TerminationSignals() = delete;

    // Installs the handlers. Call once, early, before any thread is started.
    static void Install();

    // The first signal received, 0 while none has arrived.
    static int Requested();

    // Becomes readable once a signal has arrived and stays readable, so any
    // wait (poll, curl's wait) can include it. -1 before Install.
    static int WakeDescriptor();

    // Calls `handler` with the signal on the UI thread, once, soon after the
    // first signal arrives. One handler at a time; an empty one removes it.
    static void SetHandler(std::function<void(int)> handler);

    // "SIGTERM" and the like, for the log.
    static std::string Name(int signal);

    // The conventional exit status for a program ended by `signal`: 128 + signal.
    static int ExitStatusFor(int signal) { return 128 + signal; }

    // Tests only: forget a request, so the next test starts clean.
    static void ResetForTesting();
};

}  // namespace platform
