#pragma once
// An output file that appears under its final name only when it is complete.
// The bytes go to a fresh temporary file beside it (same directory, so the final
// rename is atomic); Commit flushes it to disk and renames it into place. Until
// then the final name is untouched, and the temporary file is removed when the
// object goes without a commit.

#include <sys/types.h>

#include <string>

#include "package/file_handle.h"

namespace packer {

class AtomicOutput {
public:
    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Creates the temporary file for finalPath. Returns what went wrong, or an
    // empty string.
    std::string Open(const std::string& finalPath, mode_t mode);

    std::FILE* file() const { return file_.get(); }
    const std::string& tempPath() const { return tempPath_; }

    // Flushes, syncs, closes and renames the file into place. Returns what went
    // wrong, or an empty string; on failure nothing is left behind.
    std::string Commit();

private:
    void Discard();

    std::string finalPath_;
    std::string tempPath_;
    package::FileHandle file_;
};

}  // namespace packer
