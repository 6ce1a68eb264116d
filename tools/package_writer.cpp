/*
 * Assembles an update executable in an AtomicOutput: the program bytes without any old package,
 * then the block (header, the four texts, zeroed room for the integrity record and the gap, the
 * image), scrambled by BlockWriter by block offset, then a trailer of block length and marker.
 * Every size limit is checked before any file is opened. The image streams once, hashed and
 * written together, and its digest is patched into the reserved room afterwards with Rewrite. Both
 * public overloads feed the same Write, from a file or from memory.
 */
#include "tools/package_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "package/descramble.h"
#include "package/file_handle.h"
#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/package_reader.h"
#include "platform/sha256_digest.h"
#include "tools/atomic_output.h"

namespace packer {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kCopyChunk = 1 << 20;

// Streams plain block bytes to the output, scrambling them by block offset.
class BlockWriter {
public:
    explicit BlockWriter(std::FILE* out) : out_(out) {}
    // Works on a copy in scratch_, leaving the caller's bytes alone; offset_ advances by every
    // byte, zeros included, so each later byte is keyed by its true place in the block.
    bool Write(const std::uint8_t* data, std::size_t size) {
        scratch_.assign(data, data + size);
        package::Descramble(scratch_.data(), static_cast<std::int64_t>(size), offset_);
        offset_ += static_cast<std::int64_t>(size);
        return std::fwrite(scratch_.data(), 1, size, out_) == size;
    }
    bool Write(const std::string& s) {
        return Write(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    // Zero bytes, a chunk at a time: a gap may be almost 2 GiB.
    bool WriteZeros(std::int64_t count) {
        // The buffer is capped at 1 MiB: 2,500,000 zeros go out as 1,048,576, 1,048,576 and
        // 402,848 bytes; a count of 0 writes nothing.
        const std::vector<std::uint8_t> zeros(
            static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyChunk)));
        for (; count > 0; count -= static_cast<std::int64_t>(zeros.size())) {
            if (!Write(zeros.data(), std::min<std::size_t>(zeros.size(), std::size_t(count)))) {
                return false;
            }
        }
        return true;
    }
    // Overwrites plain bytes written earlier at blockOffset, then goes on at
    // the end again.
    bool Rewrite(std::int64_t blockStart, std::int64_t blockOffset, const std::uint8_t* data,
                 std::size_t size) {
        scratch_.assign(data, data + size);
        package::Descramble(scratch_.data(), static_cast<std::int64_t>(size), blockOffset);
        // The block starts right after the program bytes, hence blockStart + blockOffset; seeking
        // back to the end lets the trailer follow, and offset_ stays unchanged since nothing is
        // added.
        return std::fseek(out_, static_cast<long>(blockStart + blockOffset), SEEK_SET) == 0 &&
               std::fwrite(scratch_.data(), 1, size, out_) == size &&
               std::fseek(out_, 0, SEEK_END) == 0;
    }
    std::int64_t offset() const { return offset_; }

private:
    std::FILE* out_;
    std::int64_t offset_ = 0;
    std::vector<std::uint8_t> scratch_;
};

// Empty when path names a regular file, otherwise why it cannot be an input. A
// directory opens for reading too and would only fail later, with a
// misleading size.
std::string CheckInputFile(const std::string& what, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return "cannot read " + what + " " + path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return "cannot read " + what + " " + path + ": not a regular file";
    return {};
}

// The program part of programPath: its bytes without a package already appended.
std::int64_t ProgramLength(std::FILE* program) {
    // With a package already on the program, its block start is where the program ends, so
    // rebuilding replaces the old package.
    if (const auto block = package::LocatePackageBlock(program)) return block->blockStart;
    std::fseek(program, 0, SEEK_END);
    // ftell gives -1 on failure, which Write turns into an error.
    return std::ftell(program);
}

bool CopyBytes(std::FILE* from, std::FILE* to, std::int64_t length) {
    std::vector<std::uint8_t> buffer(kCopyChunk);
    while (length > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyChunk));
        // A short read leaves errno possibly unset, which failed reports as the input ending
        // early.
        if (std::fread(buffer.data(), 1, n, from) != n) return false;
        if (std::fwrite(buffer.data(), 1, n, to) != n) return false;
        length -= static_cast<std::int64_t>(n);
    }
    return true;
}

// The image source: a file streamed in chunks, or bytes in memory.
struct ImageSource {
    std::FILE* file = nullptr;
    std::span<const std::uint8_t> bytes;
    std::int64_t size = 0;
};

std::string Write(const std::string& programPath, const PackageContent& c, const ImageSource& image,
                  const std::string& outputPath) {
    // The limits are enforced here for every caller, not only behind the command line's validator.
    for (const auto* text : {&c.printerName, &c.firmwareVersion, &c.modelKey}) {
        if (text->size() > package::kShortTextLimit) {
            return "text too long: printer name, firmware version and model key hold at most 255 "
                   "bytes";
        }
    }
    if (c.payloadGap < 0) return "the gap before the image cannot be negative";
    if (image.size == 0) return "the image is empty: an update needs at least one byte of firmware";
    // The gap is checked alone first, so adding it into payloadOffset below cannot overflow 64
    // bits.
    if (c.payloadGap > kInt32Max) {
        return "package too large: the block, the image and each text must stay below 2 GiB";
    }
    // The record sits after the header and the four texts: with texts of 10, 5 and 8 bytes and a
    // 1,000-byte licence, it starts at kHeaderSize + 1,023.
    const std::int64_t recordOffset =
        std::int64_t{package::kHeaderSize} + std::int64_t(c.printerName.size()) +
        std::int64_t(c.firmwareVersion.size()) + std::int64_t(c.modelKey.size()) +
        std::int64_t(c.licenceText.size());
    const std::int64_t recordSize =
        c.integrityRecord
            ? std::int64_t{package::kIntegrityFixedSize + platform::Sha256Digest::kSize}
            : 0;
    const std::int64_t payloadOffset = recordOffset + recordSize + c.payloadGap;
    const std::int64_t blockLength = payloadOffset + image.size;
    // The header and trailer store these as 32-bit values, so each must fit before anything is
    // written.
    if (image.size > kInt32Max || payloadOffset > kInt32Max || blockLength > kInt32Max) {
        return "package too large: the block, the image and each text must stay below 2 GiB";
    }

    if (std::string error = CheckInputFile("program file", programPath); !error.empty()) {
        return error;
    }
    const package::FileHandle program = package::OpenForReading(programPath);
    if (!program) return "cannot read program file " + programPath;
    const std::int64_t programLength = ProgramLength(program.get());
    // ProgramLength may leave the position anywhere, so the copy must start again at byte 0.
    if (programLength < 0 || std::fseek(program.get(), 0, SEEK_SET) != 0) {
        return "cannot read program file " + programPath;
    }

    AtomicOutput out;
    if (std::string error = out.Open(outputPath, 0755); !error.empty()) return error;
    std::FILE* f = out.file();

    // What went wrong with the last read or write, for the message.
    const auto failed = [&](const char* what) {
        // errno is saved first, as building the message could change it.
        const int error = errno;
        return std::string("cannot ") + what + " for " + outputPath + ": " +
               (error != 0 ? std::strerror(error) : "the input ended early");
    };
    // Cleared so a failure that sets no errno reads as the input ending early.
    errno = 0;
    if (!CopyBytes(program.get(), f, programLength)) return failed("copy the program bytes");

    package::PackageHeader header;
    header.payloadOffset = static_cast<std::int32_t>(payloadOffset);
    header.payloadSize = static_cast<std::int32_t>(image.size);
    header.printerNameLength = static_cast<std::int32_t>(c.printerName.size());
    header.firmwareVersionLength = static_cast<std::int32_t>(c.firmwareVersion.size());
    header.modelKeyLength = static_cast<std::int32_t>(c.modelKey.size());
    header.licenceTextLength = static_cast<std::int32_t>(c.licenceText.size());
    std::uint8_t headerBytes[package::kHeaderSize];
    package::EncodeHeader(header, headerBytes);

    // The record's room is held with zeros; its digest is known only once the
    // image has streamed past, and is written into the room then.
    BlockWriter block(f);
    bool ok = block.Write(headerBytes, sizeof headerBytes) && block.Write(c.printerName) &&
              block.Write(c.firmwareVersion) && block.Write(c.modelKey) &&
              block.Write(c.licenceText) && block.WriteZeros(recordSize + c.payloadGap);
    platform::Sha256Digest digest;
    const auto writeImage = [&](const std::uint8_t* data, std::size_t size) {
        digest.Update({data, size});
        return block.Write(data, size);
    };
    if (image.file) {
        std::vector<std::uint8_t> buffer(kCopyChunk);
        for (std::int64_t left = image.size; ok && left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunk));
            ok = std::fread(buffer.data(), 1, n, image.file) == n && writeImage(buffer.data(), n);
            left -= static_cast<std::int64_t>(n);
        }
    } else {
        for (std::size_t at = 0; ok && at < image.bytes.size(); at += kCopyChunk) {
            ok = writeImage(image.bytes.data() + at, std::min(kCopyChunk, image.bytes.size() - at));
        }
    }
    if (ok && c.integrityRecord) {
        const platform::Sha256Digest::Value value = digest.Final();
        const std::vector<std::uint8_t> record = package::EncodeIntegrityRecord(
            {package::DigestAlgorithm::Sha256, {value.begin(), value.end()}});
        // The block starts at programLength; the record's bytes replace the zeros at recordOffset.
        ok = block.Rewrite(programLength, recordOffset, record.data(), record.size());
    }
    if (!ok) return failed("write the package");

    std::uint8_t trailer[package::kTrailerSize];
    package::StoreLe32(static_cast<std::int32_t>(blockLength), trailer);
    std::memcpy(trailer + 4, package::kMarker.data(), package::kMarker.size());
    if (std::fwrite(trailer, 1, sizeof trailer, f) != sizeof trailer) {
        return failed("write the package");
    }
    // Only a complete file reaches the rename; any earlier return leaves the temporary file to be
    // removed.
    return out.Commit();
}

}  // namespace

std::string WritePackedExecutable(const std::string& programPath, const PackageContent& content,
                                  const std::string& imagePath, const std::string& outputPath) {
    if (std::string error = CheckInputFile("image file", imagePath); !error.empty()) return error;
    const package::FileHandle image = package::OpenForReading(imagePath);
    if (!image) return "cannot read image file " + imagePath;
    std::fseek(image.get(), 0, SEEK_END);
    const long size = std::ftell(image.get());
    std::fseek(image.get(), 0, SEEK_SET);
    if (size < 0) return "cannot read image file " + imagePath;
    // The image handle stays open until Write returns, which reads it from position 0 in chunks.
    return Write(programPath, content, ImageSource{image.get(), {}, size}, outputPath);
}

std::string WritePackedExecutable(const std::string& programPath, const PackageContent& content,
                                  std::span<const std::uint8_t> image,
                                  const std::string& outputPath) {
    // The same Write, with the bytes in memory and no file.
    return Write(programPath, content,
                 ImageSource{nullptr, image, static_cast<std::int64_t>(image.size())}, outputPath);
}

}  // namespace packer
