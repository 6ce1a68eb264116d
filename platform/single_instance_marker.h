#pragma once

#include <string>

namespace platform {

// A per-session marker that says "an instance is running": an exclusive,
// non-blocking lock on a file named after the marker in $XDG_RUNTIME_DIR (or the
// temp directory, with the user id in the name). The lock goes with the process,
// so a crash leaves nothing stale behind.
class SingleInstanceMarker {
public:
    explicit SingleInstanceMarker(const std::string& name);
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    // True when another process held the marker when this one was created.
    bool AlreadyExists() const { return alreadyExists_; }
    // Drops this process's hold on the marker (for the first instance: removes it).
    void Close();

    static std::string PathFor(const std::string& name);

private:
    int fd_ = -1;
    bool alreadyExists_ = false;
};

}  // namespace platform
