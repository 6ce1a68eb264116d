#pragma once
// A package source over a stdio stream: a file opened by its path (the packer,
// the tests) or a stream the caller already holds.

#include <cstdio>
#include <string>

#include "package/file_handle.h"
#include "package/package_source.h"

namespace package {

class FileSource : public PackageSource {
public:
    // Opens path for reading when it names a regular file; a FIFO, a device or
    // a directory is never opened (opening a FIFO would wait for a writer).
    explicit FileSource(const std::string& path);
    // Reads through a stream the caller keeps open for the source's lifetime.
    explicit FileSource(std::FILE* borrowed) : file_(borrowed) {}

    bool IsOpen() const { return file_ != nullptr; }

    std::optional<std::int64_t> Size() const override;
    bool ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const override;

private:
    FileHandle owned_;
    std::FILE* file_ = nullptr;
};

}  // namespace package
