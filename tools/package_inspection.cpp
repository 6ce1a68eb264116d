/*
 * Builds a PackageInspection by running the format's check over the opened file and then the full
 * read, keeping every field the check found and taking the full read's problem when the check
 * passed but the read did not. Printable walks the bytes, copying each valid UTF-8 sequence whole
 * and escaping everything else one byte at a time, with Utf8Length measuring each sequence.
 */
#include "tools/package_inspection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "package/file_source.h"

namespace packer {
namespace {

namespace fs = std::filesystem;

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
    // A sequence cut off by the end of the string is invalid: a trailing E2 82 gives 0.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end are not text.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 2-byte minimum 0x80, so it is refused as overlong; ED A0 80
    // decodes to 0xD800, a surrogate.
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

PackageInspection InspectPackage(const std::string& path) {
    PackageInspection out;
    std::error_code error;
    // The error_code forms do not throw; a path that does not exist falls through, so opening it
    // reports errno.
    if (fs::exists(path, error) && !fs::is_regular_file(path, error)) {
        out.problem.detail = "not a regular file";
        return out;
    }
    const package::FileSource file(path);
    if (!file.IsOpen()) {
        out.problem.detail = std::string("the file cannot be opened: ") + std::strerror(errno);
        return out;
    }
    // Assigns only the PackageCheck base part; contents is filled by the next line.
    static_cast<package::PackageCheck&>(out) = package::CheckPackage(file);
    out.contents = package::ReadPackage(file);
    // Well formed, yet the texts could not be read: the full read says why.
    if (out.PackageCheck::wellFormed() && !out.contents.loaded()) {
        out.problem = out.contents.problem;
    }
    return out;
}

std::string Printable(const std::string& bytes, bool keepLayout) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8Length(bytes, i);
        const bool layout = keepLayout && (b == '\n' || b == '\t' || b == '\r');
        // Escapes invalid bytes and single-byte controls, DEL included, unless kept as layout;
        // only one byte is consumed, so decoding resumes at the next.
        if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F) && !layout)) {
            char escaped[5];
            // Five bytes hold a backslash, an x, two digits and the terminating NUL.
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
