#pragma once
// A real X display for tests: Xvfb on a free display number (-displayfd) with
// the openbox window manager, which gives new windows the focus as a desktop
// does. Keys go to it as real key events (XTEST, through xdotool).

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class DisplaySession {
public:
    DisplaySession();
    ~DisplaySession();
    DisplaySession(const DisplaySession&) = delete;
    DisplaySession& operator=(const DisplaySession&) = delete;

    // False (with a test failure) when the server or the window manager did
    // not start.
    bool ready() const { return ready_; }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // Presses keys in the focused window, e.g. "space", "Tab", "shift+Tab".
    void Key(const std::string& keys) const;
    // Types text as key presses.
    void Type(const std::string& text) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::string display_;
    bool ready_ = false;
};

}  // namespace testsupport
