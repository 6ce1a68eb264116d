#include "package/payload_reader.h"

#include "package/descramble.h"

namespace package {

bool PayloadReader::Open(const std::string& path) {
    file_ = OpenForReading(path);
    return IsOpen();
}

bool PayloadReader::Seek(std::int64_t blockStart, const PackageHeader& header) {
    if (!file_) return false;
    const std::int64_t target = blockStart + header.payloadOffset;
    if (std::fseek(file_.get(), static_cast<long>(target), SEEK_SET) != 0) return false;
    const long position = std::ftell(file_.get());
    if (position < 0) return false;
    base_ = position - blockStart;
    read_ = 0;
    return true;
}

bool PayloadReader::ReadChunk(std::span<std::uint8_t> chunk) {
    if (!file_) return false;
    if (std::fread(chunk.data(), 1, chunk.size(), file_.get()) != chunk.size()) return false;
    Descramble(chunk.data(), static_cast<std::int64_t>(chunk.size()), BlockOffset());
    read_ += static_cast<std::int64_t>(chunk.size());
    return true;
}

}  // namespace package
