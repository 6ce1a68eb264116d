#pragma once
// The accessibility tree of a process as a screen reader reads it over AT-SPI
// (python3-pyatspi, run by /usr/bin/python3 with atspi_probe.py), for as long
// as the object lives. Needs the D-Bus session the process uses.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct AccessibleNode {
    int depth = 0;  // 0 for a top-level window
    std::string role;
    std::string name;
    std::string description;
    bool focused = false;
    bool checked = false;
    bool enabled = false;
    std::string labelledBy;  // the name of the object that labels this one
    std::string value;       // "current/minimum/maximum" where there is a value
};
std::ostream& operator<<(std::ostream& out, const AccessibleNode& node);

class AtspiProbe {
public:
    explicit AtspiProbe(pid_t pid);
    ~AtspiProbe();
    AtspiProbe(const AtspiProbe&) = delete;
    AtspiProbe& operator=(const AtspiProbe&) = delete;

    // The showing objects of the process's windows, in tree order.
    std::vector<AccessibleNode> Tree();
    // The first focused object in tree order (a focused control before its
    // inner parts), if any.
    std::optional<AccessibleNode> Focused();

    // Reads the tree until `done` holds for it (at most `limit`); returns the
    // last tree read and whether `done` held.
    bool WaitFor(const std::function<bool(const std::vector<AccessibleNode>&)>& done,
                 std::chrono::milliseconds limit, std::vector<AccessibleNode>* last = nullptr);
    // Waits until the focused object has this role and name.
    bool WaitForFocus(const std::string& role, const std::string& name,
                      std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
};

}  // namespace testsupport
