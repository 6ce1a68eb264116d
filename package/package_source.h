#pragma once
// Where the readers take a package's bytes from.

#include <cstdint>
#include <optional>
#include <span>

namespace package {

// Random access to the bytes of one open file. Every read names its offset, so
// any number of readers can share the one open file without sharing a position.
class PackageSource {
public:
    virtual ~PackageSource() = default;

    // The file's size in bytes; empty when the file is not open or cannot tell.
    virtual std::optional<std::int64_t> Size() const = 0;
    // Reads exactly buffer.size() bytes at offset. False when fewer arrive.
    virtual bool ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const = 0;
};

}  // namespace package
