#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// The program's own file, held open for the whole run. It is opened once at
// start through /proc/self/exe, which names the file that is running even after
// it was renamed, replaced or deleted on disk; every read of the package goes
// through this one descriptor, so the firmware shown is the firmware sent.
class OwnExecutable {
public:
    // The running program's file.
    static OwnExecutable OpenRunning();
    // Another file, opened the same way (tests start the wizard from a packed
    // file that is not running). Only a regular file is opened: a FIFO, a device
    // or a directory is refused without waiting on it.
    static OwnExecutable Open(const std::string& path);

    OwnExecutable() = default;
    ~OwnExecutable();
    OwnExecutable(OwnExecutable&& other) noexcept;
    OwnExecutable& operator=(OwnExecutable&& other) noexcept;
    OwnExecutable(const OwnExecutable&) = delete;
    OwnExecutable& operator=(const OwnExecutable&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The path the file was started from (or opened by); empty when unknown.
    const std::string& Path() const { return path_; }

    // The file's size; empty when it is not open.
    std::optional<std::int64_t> Size() const;
    // Reads exactly buffer.size() bytes at offset; false when fewer arrive.
    bool ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const;

private:
    OwnExecutable(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    static int OpenRegularFile(const std::string& path);
    void Reset();

    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
