/*
 * Finds and reads the descrambled firmware image, either through a source the caller owns or
 * through a file the reader opens and owns itself. Open picks the source. Seek checks the header
 * against the block and sets where the image starts. Each ReadChunk then reads at BlockOffset and
 * moves the position on, so Seek must come between Open and the first chunk.
 */
#include "package/payload_reader.h"

#include "package/file_source.h"
#include "package/package_check.h"
#include "package/package_reader.h"

namespace package {

PayloadReader::PayloadReader() = default;
PayloadReader::~PayloadReader() = default;

bool PayloadReader::Open(const PackageSource& source) {
    // Closing first means a failed Open leaves the reader closed rather than still on its old
    // source.
    Close();
    if (!source.Size()) return false;
    source_ = &source;
    return true;
}

bool PayloadReader::Open(const std::string& path) {
    Close();
    auto file = std::make_unique<FileSource>(path);
    if (!file->IsOpen()) return false;
    owned_ = std::move(file);
    source_ = owned_.get();
    return true;
}

void PayloadReader::Close() {
    source_ = nullptr;
    owned_.reset();
}

bool PayloadReader::Seek(std::int64_t blockStart, const PackageHeader& header) {
    if (!source_ || blockStart < 0) return false;
    const auto size = source_->Size();
    if (!size) return false;
    // The block runs from blockStart to the trailer; the header must describe
    // an image inside it, by the same rules the readers apply.
    const std::int64_t blockLength = *size - std::int64_t{kTrailerSize} - blockStart;
    // A negative length means blockStart lies past the trailer; a true result from CheckHeader
    // also rejects the header.
    if (blockLength < 0 || CheckHeader(header, blockLength)) return false;
    blockStart_ = blockStart;
    base_ = header.payloadOffset;
    read_ = 0;
    return true;
}

bool PayloadReader::ReadChunk(std::span<std::uint8_t> chunk) {
    if (!source_ || !ReadDescrambled(*source_, blockStart_, BlockOffset(), chunk)) return false;
    // The position moves only after a full read, so a failed chunk can be read again at the same
    // offset.
    read_ += static_cast<std::int64_t>(chunk.size());
    return true;
}

}  // namespace package
