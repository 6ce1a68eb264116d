#include "platform/single_instance_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform {

std::string SingleInstanceMarker::PathFor(const std::string& name) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/" + name + ".lock";
    }
    std::error_code error;
    auto temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    return (temp / (name + "-" + std::to_string(getuid()) + ".lock")).string();
}

SingleInstanceMarker::SingleInstanceMarker(const std::string& name) {
    fd_ = ::open(PathFor(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;  // no marker possible: run as if alone
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        alreadyExists_ = errno == EWOULDBLOCK;
        Close();
    }
}

SingleInstanceMarker::~SingleInstanceMarker() {
    Close();
}

void SingleInstanceMarker::Close() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

}  // namespace platform
