#include "platform/module_path.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The kernel answers readlink on /proc/self/exe only for paths of up to 4096
// bytes. /proc/self/maps has no such limit: it names the file of every mapping,
// the executable's among them, found by its device and inode.
std::string FromMappings() {
    struct stat exe {};
    if (::stat("/proc/self/exe", &exe) != 0) return {};
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        unsigned long long inode = 0;
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2) continue;
        if (inode != exe.st_ino || major != ::major(exe.st_dev) || minor != ::minor(exe.st_dev)) {
            continue;
        }
        std::string listed;
        std::getline(fields >> std::ws, listed);
        // The one character the listing escapes in a name is the newline.
        std::string path;
        for (std::size_t at = 0; at < listed.size(); ++at) {
            if (listed.compare(at, 4, "\\012") == 0) {
                path += '\n';
                at += 3;
            } else {
                path += listed[at];
            }
        }
        return path;
    }
    return {};
}

}  // namespace

std::string ModuleFileName() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    return FromMappings();
}

}  // namespace platform
