#include "platform/single_instance_marker.h"

#include "platform/diagnostics.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The user's own, and nobody else can add or replace entries in it.
bool IsPrivateDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0;
}

}  // namespace

std::vector<std::string> SingleInstanceMarker::PrivateDirectories() {
    std::vector<std::string> dirs;
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error || temp.empty()) temp = "/tmp";
    const std::string own = "korvane-" + std::to_string(::geteuid());
    dirs.push_back((temp / own).string());
    // Where another user has taken the name in the shared temp directory first.
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    }
    if (!cache.empty()) dirs.push_back(cache + "/" + own);
    return dirs;
}

SingleInstanceMarker::SingleInstanceMarker(const std::string& name) {
    const std::string fileName = name + ".lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && TryIn(runtime, fileName)) return;
    for (const std::string& dir : PrivateDirectories()) {
        // Made private; one that exists already is checked like any other.
        const std::string parent = dir.substr(0, dir.rfind('/'));
        ::mkdir(parent.c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
        if (TryIn(dir, fileName)) return;
    }
    // No marker can be made: the wizard runs, but a second start in this
    // session will not be held back.
    std::string tried = runtime && runtime[0] == '/' ? std::string(runtime) : std::string();
    for (const std::string& dir : PrivateDirectories()) tried += (tried.empty() ? "" : ", ") + dir;
    Diagnostics::Failure(Diagnostics::Area::Ui, "single-instance marker",
                         "no private directory to hold it (tried " + tried +
                             "); a second start will not be held back");
}

bool SingleInstanceMarker::TryIn(const std::string& dirPath, const std::string& fileName) {
    // The directory is checked through the descriptor that is then used, so it
    // cannot be swapped between the check and the use; a symlink is not followed.
    const Fd dir(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0 || !IsPrivateDirectory(st)) return false;

    Fd file(::openat(dir.get(), fileName.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return false;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return false;
        alreadyExists_ = true;  // the file closes with `file`
        return true;
    }
    fd_ = file.release();
    return true;
}

SingleInstanceMarker::~SingleInstanceMarker() {
    Close();
}

void SingleInstanceMarker::Close() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

}  // namespace platform
