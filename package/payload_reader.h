#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "package/package_format.h"
#include "package/package_source.h"

namespace package {

class FileSource;

// Streams the firmware image out of the executable, descrambled, in chunks of
// the caller's choosing. Each chunk is descrambled by its own block offset, so
// no state but the position is carried from one chunk to the next.
class PayloadReader {
public:
    PayloadReader();
    ~PayloadReader();
    PayloadReader(const PayloadReader&) = delete;
    PayloadReader& operator=(const PayloadReader&) = delete;

    // Reads through source, which must outlive the reader (or its Close). False
    // when the source is not open.
    bool Open(const PackageSource& source);
    // Opens the file at path for reading. False when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return source_ != nullptr; }
    void Close();

    // Places the reader at the image's first byte (block start + payloadOffset).
    // False when the reader is not open, or the header, read against the block
    // between blockStart and the trailer, is not well formed (CheckHeader).
    bool Seek(std::int64_t blockStart, const PackageHeader& header);

    // Reads exactly chunk.size() bytes of the image at the current place and
    // descrambles them in place. False when the file delivers fewer bytes (the
    // chunk is then neither complete nor descrambled).
    bool ReadChunk(std::span<std::uint8_t> chunk);

    // Block offset of the next byte to read.
    std::int64_t BlockOffset() const { return base_ + read_; }

private:
    std::unique_ptr<FileSource> owned_;
    const PackageSource* source_ = nullptr;
    std::int64_t blockStart_ = 0;
    std::int64_t base_ = 0;  // block offset of the image's first byte
    std::int64_t read_ = 0;  // image bytes read so far
};

}  // namespace package
