#include "tools/atomic_output.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace packer {
namespace {

std::string Describe(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The process's umask, read without changing it: umask() can only be asked by
// setting it, which would race with files created on other threads.
mode_t CurrentUmask() {
    if (const package::FileHandle status = package::OpenForReading("/proc/self/status")) {
        char line[256];
        unsigned mask = 0;
        while (std::fgets(line, sizeof line, status.get())) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
        }
    }
    return 022;
}

}  // namespace

AtomicOutput::~AtomicOutput() {
    Discard();
}

std::string AtomicOutput::Open(const std::string& finalPath, mode_t mode) {
    Discard();
    finalPath_ = finalPath;
    // mkstemp creates the name exclusively, so nothing planted there (a link
    // to some other file) is ever written through.
    std::string pattern = finalPath + ".partial-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Describe("cannot create " + finalPath, errno);
    tempPath_ = pattern;
    if (::fchmod(fd, mode & ~CurrentUmask()) != 0) {
        const int error = errno;
        ::close(fd);
        Discard();
        return Describe("cannot create " + finalPath, error);
    }
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
        const int error = errno;
        ::close(fd);
        Discard();
        return Describe("cannot create " + finalPath, error);
    }
    return {};
}

std::string AtomicOutput::Commit() {
    if (!file_) return "cannot write " + finalPath_ + ": the output is not open";
    // A write error may only surface at flush or close (a full disk, a quota).
    const bool written = std::fflush(file_.get()) == 0 && ::fsync(::fileno(file_.get())) == 0;
    int error = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    if (written && !closed) error = errno;
    if (!written || !closed) {
        Discard();
        return Describe("cannot write " + finalPath_, error);
    }
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        error = errno;
        Discard();
        return Describe("cannot create " + finalPath_, error);
    }
    tempPath_.clear();
    return {};
}

void AtomicOutput::Discard() {
    file_.reset();
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

}  // namespace packer
