/*
 * Reads package contents through a PackageSource, descrambling each range by its own block offset.
 * ReadPackage and ReadPackageHeader both start from CheckPackage, so they accept exactly the
 * packages it calls well formed. The FILE* and path forms wrap a FileSource and call the source
 * forms.
 */
#include "package/package_reader.h"

#include <new>

#include "package/descramble.h"
#include "package/file_source.h"

namespace package {
namespace {

// Reads a text of `length` bytes at block offset `at` and moves `at` past it.
bool ReadText(const PackageSource& source, std::int64_t blockStart, std::int64_t& at,
              std::int32_t length, std::string& out) {
    // A zero length gives an empty string and an empty read, which FileSource::ReadAt accepts.
    out.assign(static_cast<std::size_t>(length), '\0');
    if (!ReadDescrambled(source, blockStart, at,
                         std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()))) {
        return false;
    }
    at += length;
    return true;
}

}  // namespace

bool ReadDescrambled(const PackageSource& source, std::int64_t blockStart, std::int64_t blockOffset,
                     std::span<std::uint8_t> buffer) {
    if (blockStart < 0 || blockOffset < 0) return false;
    if (!source.ReadAt(blockStart + blockOffset, buffer)) return false;
    // Descrambling by blockOffset rather than 0 makes a read of any middle range match what a
    // whole-block read would give there.
    Descramble(buffer.data(), static_cast<std::int64_t>(buffer.size()), blockOffset);
    return true;
}

bool ReadDescrambled(std::FILE* file, std::span<std::uint8_t> buffer, std::int64_t blockStart) {
    const long position = std::ftell(file);
    if (position < 0) return false;
    // The stream position becomes a block offset. A position before blockStart gives a negative
    // offset, which is refused.
    if (!ReadDescrambled(FileSource(file), blockStart, position - blockStart, buffer)) {
        return false;
    }
    // Like a plain read, leave the stream after the bytes read.
    return std::fseek(file, position + static_cast<long>(buffer.size()), SEEK_SET) == 0;
}

std::optional<PackageBlock> LocatePackageBlock(const PackageSource& source) {
    const PackageCheck check = CheckTrailer(source);
    if (!check.wellFormed()) return std::nullopt;
    return PackageBlock{*check.blockStart, *check.blockLength};
}

std::optional<PackageBlock> LocatePackageBlock(std::FILE* file) {
    return LocatePackageBlock(FileSource(file));
}

PackageContents ReadPackage(const PackageSource& source) {
    PackageContents result;
    const PackageCheck check = CheckPackage(source);
    result.problem = check.problem;
    // A fileSize below zero means the size could not be told, which leaves the status NotOpened;
    // any later failure is NoPackage.
    if (check.fileSize < 0) return result;
    result.status = ReadStatus::NoPackage;
    if (!check.wellFormed()) return result;
    const std::int64_t start = *check.blockStart;
    const PackageHeader& h = *check.header;

    // The texts follow the header back to back.
    PackageContents read;
    std::int64_t at = kHeaderSize;
    // Reports the block offset of the text that failed, since at has already moved past every text
    // read before it.
    const auto unreadable = [&] {
        result.problem = {PackageFault::FileUnreadable,
                          "the texts cannot be read at block offset " + std::to_string(at)};
        return result;
    };
    if (!ReadText(source, start, at, h.printerNameLength, read.printerName) ||
        !ReadText(source, start, at, h.firmwareVersionLength, read.firmwareVersion) ||
        !ReadText(source, start, at, h.modelKeyLength, read.modelKey)) {
        return unreadable();
    }
    // Only the licence read is guarded against bad_alloc: the three short texts are at most 255
    // bytes each, while the licence is bounded only by the block.
    try {
        std::string licence;
        if (!ReadText(source, start, at, h.licenceTextLength, licence)) return unreadable();
        read.licenceText = std::move(licence);
    } catch (const std::bad_alloc&) {
        // No memory for the licence: the package still counts as loaded.
    }
    read.status = ReadStatus::Loaded;
    read.blockStart = start;
    read.header = h;
    // On success the result comes from read, so problem keeps its default None.
    return read;
}

PackageContents ReadPackage(const std::string& path) {
    return ReadPackage(FileSource(path));
}

bool ReadPackageHeader(const PackageSource& source, PackageHeader& header, std::int64_t& blockStart,
                       PackageProblem* problem) {
    const PackageCheck check = CheckPackage(source);
    if (problem) *problem = check.problem;
    if (!check.wellFormed()) return false;
    header = *check.header;
    blockStart = *check.blockStart;
    return true;
}

bool ReadPackageHeader(const std::string& path, PackageHeader& header, std::int64_t& blockStart,
                       PackageProblem* problem) {
    return ReadPackageHeader(FileSource(path), header, blockStart, problem);
}

}  // namespace package
