#pragma once
// A user's mouse and keyboard on an X display (the XTEST extension): clicks
// and typing reach a real program as they would from real hardware.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace testsupport {

class DisplayInput {
public:
    explicit DisplayInput(const std::string& display);  // throws std::runtime_error
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    // Waits until process pid shows a window and takes it as the one to work
    // on. False when none appears within limit.
    bool WaitForWindow(pid_t pid, std::chrono::milliseconds limit);

    // Clicks the left button at (x, y) of that window, given in units of a
    // window that is unitsWide x unitsHigh (a dialog template's units), and
    // returns the moment just before the button was released: a push button
    // acts on the release.
    std::chrono::steady_clock::time_point Click(int x, int y, int unitsWide, int unitsHigh);

    // Types text (digits, letters and '.') into the focused control.
    void Type(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
