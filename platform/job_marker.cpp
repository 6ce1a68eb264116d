#include "platform/job_marker.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The machine's lasting identity; its host name where it has none.
std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = FirstLine(path);
        if (!id.empty()) return id;
    }
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) return host.data();
    return {};
}

// Changes with every start of the machine.
std::string BootId() {
    return FirstLine("/proc/sys/kernel/random/boot_id");
}

// Process numbers mean something only within one process name space.
std::string PidNamespace() {
    std::array<char, 64> link{};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link.data(), link.size() - 1);
    return n > 0 ? std::string(link.data(), static_cast<std::size_t>(n)) : std::string();
}

// When the process started, in clock ticks since boot; empty when there is
// no such process. Tells a process from a later one that got its number.
std::string StartTicks(const std::string& pid) {
    const std::string stat = FirstLine("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The fields after the name start with the third (state); the start time is the 22nd.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return {};
    }
    return field;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

struct Run {
    std::string machine, boot, pidNamespace, pid, start;
};

Run ThisRun() {
    const std::string pid = std::to_string(::getpid());
    return {MachineId(), BootId(), PidNamespace(), pid, StartTicks(pid)};
}

}  // namespace

const std::string& JobMarker::ForThisRun() {
    static const std::string mark = [] {
        const Run r = ThisRun();
        return r.machine + "/" + r.boot + "/" + r.pidNamespace + "/" + r.pid + "/" + r.start;
    }();
    return mark;
}

bool JobMarker::IsThisRun(const std::string& mark) {
    return mark == ForThisRun();
}

bool JobMarker::RunHasEnded(const std::string& mark) {
    const std::vector<std::string> f = Split(mark, '/');
    if (f.size() != 5) return false;
    const Run self = ThisRun();
    if (self.machine.empty() || f[0] != self.machine) return false;             // not ours to judge
    if (!self.boot.empty() && !f[1].empty() && f[1] != self.boot) return true;  // restarted since
    if (f[1] != self.boot || f[2].empty() || f[2] != self.pidNamespace) return false;
    if (f[3].empty() || f[3].find_first_not_of("0123456789") != std::string::npos) return false;
    return StartTicks(f[3]) != f[4];  // gone, or the number now belongs to another process
}

}  // namespace platform
