#pragma once

#include <string>
#include <vector>

namespace platform {

// A per-session marker that says "an instance is running": an exclusive,
// non-blocking lock on a file named after the marker. The lock goes with the
// process, so a crash leaves nothing stale behind.
//
// The file lies in $XDG_RUNTIME_DIR when that is a directory of the user's own
// that only the user can write to; otherwise in a private directory of the
// user's (made with mode 0700; see PrivateDirectories). A directory or lock
// file that another user owns, or a symlink in their place, is never used.
// When no marker can be made the wizard runs anyway: one window too many is
// better than none.
class SingleInstanceMarker {
public:
    explicit SingleInstanceMarker(const std::string& name);
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    // True when another process held the marker when this one was created.
    bool AlreadyExists() const { return alreadyExists_; }
    // True while this process holds the marker.
    bool IsHeld() const { return fd_ >= 0; }
    // Drops this process's hold on the marker (for the first instance: removes it).
    void Close();

    // The private directories tried, in order, when the runtime directory
    // cannot serve: "korvane-<uid>" in the temp directory, then in the user's
    // cache directory.
    static std::vector<std::string> PrivateDirectories();

private:
    // Takes or tests the marker in the directory at dirPath; false when the
    // directory or the lock file there cannot serve.
    bool TryIn(const std::string& dirPath, const std::string& fileName);

    int fd_ = -1;
    bool alreadyExists_ = false;
};

}  // namespace platform
