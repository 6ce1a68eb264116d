/*
 * Opens the running program's file, or a named file, read-only as a descriptor the object owns,
 * keeping the path beside it. Only regular files are kept: anything else leaves the descriptor at
 * -1, and then Size gives nothing and ReadAt fails. Moves hand the descriptor over and leave -1
 * behind, so the moved-from object closes nothing.
 */
#include "platform/own_executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/module_path.h"

namespace platform {

int OwnExecutable::OpenRegularFile(const std::string& path) {
    // Non-blocking: opening a FIFO must not wait for a writer. Reads go by
    // pread, where the flag changes nothing for a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

OwnExecutable OwnExecutable::OpenRunning() {
    // Opening /proc/self/exe reaches the running file even when its path has since changed or been
    // removed; the path is only the name reported beside it.
    return OwnExecutable(OpenRegularFile("/proc/self/exe"), ModuleFileName());
}

OwnExecutable OwnExecutable::Open(const std::string& path) {
    // Devices are refused before they are opened: opening one can have effects.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return OwnExecutable(-1, path);
    return OwnExecutable(OpenRegularFile(path), path);
}

OwnExecutable::~OwnExecutable() {
    Reset();
}

OwnExecutable::OwnExecutable(OwnExecutable&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OwnExecutable& OwnExecutable::operator=(OwnExecutable&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void OwnExecutable::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::int64_t> OwnExecutable::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return std::int64_t{st.st_size};
}

bool OwnExecutable::ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const {
    if (fd_ < 0 || offset < 0) return false;
    std::size_t done = 0;
    while (done < buffer.size()) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
        // EINTR retries, while an error or end of file (0) before the span is full fails the whole
        // read.
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
