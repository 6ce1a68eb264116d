#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "package/file_handle.h"
#include "package/package_format.h"

namespace package {

// Streams the firmware image out of the executable, descrambled, in chunks of
// the caller's choosing. Each chunk is descrambled by its own block offset, so
// no state but the position is carried from one chunk to the next.
class PayloadReader {
public:
    // Opens the executable for reading. False when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Close() { file_.reset(); }

    // Positions the stream at the image's first byte (block start + payloadOffset).
    // False when the seek fails.
    bool Seek(std::int64_t blockStart, const PackageHeader& header);

    // Reads exactly chunk.size() bytes of the image at the current place and
    // descrambles them in place. False when the file delivers fewer bytes (the
    // chunk is then neither complete nor descrambled).
    bool ReadChunk(std::span<std::uint8_t> chunk);

    // Block offset of the next byte to read.
    std::int64_t BlockOffset() const { return base_ + read_; }

private:
    FileHandle file_;
    std::int64_t base_ = 0;  // block offset of the image's first byte
    std::int64_t read_ = 0;  // image bytes read so far
};

}  // namespace package
