/*
 * Reads a package through a stdio stream. The path constructor opens only regular files and keeps
 * ownership in owned_. file_ is the one stream every call reads through, whether owned or
 * borrowed.
 */
#include "package/file_source.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace package {

FileSource::FileSource(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    owned_ = OpenForReading(path);
    file_ = owned_.get();
}

std::optional<std::int64_t> FileSource::Size() const {
    // Seeking to the end to learn the size leaves the stream position there, so ReadAt always
    // seeks before it reads.
    if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(file_);
    if (size < 0) return std::nullopt;
    return std::int64_t{size};
}

bool FileSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const {
    if (!file_ || offset < 0 || offset > std::numeric_limits<long>::max()) return false;
    if (buffer.empty()) return true;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer.data(), 1, buffer.size(), file_) == buffer.size();
}

}  // namespace package
