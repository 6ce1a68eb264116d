#pragma once
// A private X server (Xvfb) for as long as the object lives: the real
// program runs on it as it would on a desktop, painting and all.

#include <sys/types.h>

#include <string>

namespace testsupport {

class XvfbDisplay {
public:
    XvfbDisplay();  // throws std::runtime_error when Xvfb does not start
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // The display's name for DISPLAY, such as ":12".
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace testsupport
