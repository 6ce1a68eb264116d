#include "tools/package_inspection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "package/file_handle.h"

namespace packer {
namespace {

using package::PackageHeader;

std::string Why(const PackageHeader& h, std::int64_t blockLength) {
    const std::pair<const char*, std::int32_t> fields[] = {
        {"payload offset", h.payloadOffset},
        {"payload size", h.payloadSize},
        {"printer name length", h.printerNameLength},
        {"firmware version length", h.firmwareVersionLength},
        {"model key length", h.modelKeyLength},
        {"licence text length", h.licenceTextLength}};
    for (const auto& [name, value] : fields) {
        if (value < 0) return std::string(name) + " " + std::to_string(value) + " is negative";
    }
    for (const auto& [name, value] : {fields[2], fields[3], fields[4]}) {
        if (value > static_cast<std::int32_t>(package::kShortTextLimit)) {
            return std::string(name) + " " + std::to_string(value) + " is over 255 bytes";
        }
    }
    const std::int64_t textsEnd = std::int64_t{package::kHeaderSize} + h.printerNameLength +
                                  h.firmwareVersionLength + h.modelKeyLength + h.licenceTextLength;
    if (textsEnd > blockLength) {
        return "the texts end at block offset " + std::to_string(textsEnd) + ", past the " +
               std::to_string(blockLength) + "-byte block";
    }
    if (h.payloadSize == 0) return "the image is empty";
    const std::int64_t imageEnd = std::int64_t{h.payloadOffset} + h.payloadSize;
    if (imageEnd > blockLength) {
        return "the image ends at block offset " + std::to_string(imageEnd) + ", past the " +
               std::to_string(blockLength) + "-byte block";
    }
    return {};
}

// Fills everything but contents; returns the first problem found.
std::string Examine(std::FILE* file, PackageInspection& out) {
    if (std::fseek(file, 0, SEEK_END) != 0) return "the file cannot be read";
    out.fileSize = std::ftell(file);
    const auto trailerSize = static_cast<std::int64_t>(package::kTrailerSize);
    const std::int64_t tail = std::min<std::int64_t>(out.fileSize, package::kMarker.size());
    if (tail > 0) {
        out.lastBytes.resize(static_cast<std::size_t>(tail));
        if (std::fseek(file, -static_cast<long>(tail), SEEK_END) != 0 ||
            std::fread(out.lastBytes.data(), 1, out.lastBytes.size(), file) !=
                out.lastBytes.size()) {
            return "the file cannot be read";
        }
    }
    if (out.lastBytes != package::kMarker) {
        return "the last 8 bytes are not the marker \"" + std::string(package::kMarker) + "\"";
    }
    if (out.fileSize < trailerSize) {
        return "the file is shorter than the " + std::to_string(trailerSize) + "-byte trailer";
    }
    std::uint8_t n[4];
    if (std::fseek(file, -static_cast<long>(trailerSize), SEEK_END) != 0 ||
        std::fread(n, 1, 4, file) != 4) {
        return "the file cannot be read";
    }
    const auto length =
        static_cast<std::int32_t>(std::uint32_t{n[0]} | std::uint32_t{n[1]} << 8 |
                                  std::uint32_t{n[2]} << 16 | std::uint32_t{n[3]} << 24);
    out.blockLength = length;
    if (length < 0) return "the block length " + std::to_string(length) + " is negative";
    if (length + trailerSize > out.fileSize) {
        return "the " + std::to_string(length) + "-byte block does not fit the " +
               std::to_string(out.fileSize) + "-byte file";
    }
    out.blockStart = out.fileSize - trailerSize - length;
    if (length < static_cast<std::int64_t>(package::kHeaderSize)) {
        return "the " + std::to_string(length) + "-byte block cannot hold the 24-byte header";
    }
    std::uint8_t bytes[package::kHeaderSize];
    if (std::fseek(file, static_cast<long>(*out.blockStart), SEEK_SET) != 0 ||
        !package::ReadDescrambled(file, bytes, *out.blockStart)) {
        return "the file cannot be read";
    }
    out.header = package::DecodeHeader(bytes);
    return Why(*out.header, length);
}

// Length of the UTF-8 sequence at s[i], or 0 when it is not valid there.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0)
        n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
        n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
        n = 4, cp = b & 0x07;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end are not text.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

PackageInspection InspectPackage(const std::string& path) {
    PackageInspection out;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.problem = "not a regular file";
        return out;
    }
    out.contents = package::ReadPackage(path);
    const package::FileHandle file = package::OpenForReading(path);
    if (!file || out.contents.status == package::ReadStatus::NotOpened) {
        out.problem = std::string("the file cannot be opened: ") + std::strerror(errno);
        return out;
    }
    const std::string problem = Examine(file.get(), out);
    if (!out.wellFormed()) {
        out.problem = problem.empty() ? "the package cannot be read in full" : problem;
    }
    return out;
}

std::string Printable(const std::string& bytes, bool keepLayout) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8Length(bytes, i);
        const bool layout = keepLayout && (b == '\n' || b == '\t' || b == '\r');
        if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F) && !layout)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace packer
