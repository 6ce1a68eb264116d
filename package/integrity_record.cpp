/*
 * Finds, writes and parses the integrity record that sits after the licence text in the
 * descrambled block. ReadIntegrityRecord reads up to kMaxIntegrityRecordSize bytes from the
 * record's offset, never past the trailer. ParseIntegrityRecord then judges those bytes against
 * the room left before payloadOffset: no tag is Absent, a tag with an unusable field is Damaged,
 * and anything else is Present. The FILE* and path forms wrap a FileSource and call the source
 * form.
 */
#include "package/integrity_record.h"

#include <algorithm>
#include <cstring>

#include "package/file_source.h"
#include "package/package_reader.h"

namespace package {
namespace {

IntegrityRecordRead Damaged(std::string problem) {
    IntegrityRecordRead read;
    read.state = IntegrityState::Damaged;
    read.problem = {PackageFault::IntegrityRecordDamaged, std::move(problem)};
    return read;
}

}  // namespace

std::size_t DigestLength(std::int32_t algorithm) {
    // Any value outside the enumerators, such as 0 or 2, falls out of the switch to 0, and callers
    // read that as an unknown algorithm.
    switch (static_cast<DigestAlgorithm>(algorithm)) {
        case DigestAlgorithm::Sha256:
            return 32;
    }
    return 0;
}

std::int64_t IntegrityRecordOffset(const PackageHeader& h) {
    // Example: text lengths 10, 5, 8 and 100 put the record at 24 + 123 = 147. The 64-bit first
    // operand keeps the sum of four 32-bit lengths from overflowing.
    return std::int64_t{kHeaderSize} + h.printerNameLength + h.firmwareVersionLength +
           h.modelKeyLength + h.licenceTextLength;
}

std::vector<std::uint8_t> EncodeIntegrityRecord(const IntegrityRecord& record) {
    std::vector<std::uint8_t> bytes(kIntegrityFixedSize + record.digest.size());
    std::memcpy(bytes.data(), kIntegrityTag.data(), kIntegrityTag.size());
    StoreLe32(static_cast<std::int32_t>(record.algorithm), bytes.data() + 8);
    StoreLe32(static_cast<std::int32_t>(record.digest.size()), bytes.data() + 12);
    std::copy(record.digest.begin(), record.digest.end(), bytes.begin() + kIntegrityFixedSize);
    return bytes;
}

IntegrityRecordRead ParseIntegrityRecord(std::span<const std::uint8_t> bytes,
                                         std::int64_t gapLength) {
    if (bytes.size() < kIntegrityTag.size() ||
        std::memcmp(bytes.data(), kIntegrityTag.data(), kIntegrityTag.size()) != 0) {
        // Too few bytes for the tag, or a different tag, reads as no record at all, so the package
        // is used unchecked.
        return {};
    }
    // From here on the package says it has a record; anything amiss is damage.
    const std::string outside = "the integrity record runs past the gap before the image";
    // There must be room for the 16 fixed bytes before the algorithm and the length are loaded
    // from offsets 8 and 12.
    if (gapLength < std::int64_t{kIntegrityFixedSize} || bytes.size() < kIntegrityFixedSize) {
        return Damaged(outside);
    }
    const std::int32_t algorithm = LoadLe32(bytes.data() + 8);
    const std::int32_t length = LoadLe32(bytes.data() + 12);
    const std::size_t expected = DigestLength(algorithm);
    if (expected == 0) {
        return Damaged("unknown digest algorithm " + std::to_string(algorithm) +
                       " in the integrity record");
    }
    if (length < 0 || static_cast<std::size_t>(length) != expected) {
        return Damaged("the integrity record's digest length is " + std::to_string(length) +
                       ", not " + std::to_string(expected));
    }
    // For SHA-256 the record is 16 + 32 = 48 bytes, and it must fit both the gap before the image
    // and the bytes actually read.
    const std::size_t size = kIntegrityFixedSize + expected;
    if (gapLength < static_cast<std::int64_t>(size) || bytes.size() < size) {
        return Damaged(outside);
    }
    IntegrityRecordRead read;
    read.state = IntegrityState::Present;
    read.record.algorithm = static_cast<DigestAlgorithm>(algorithm);
    read.record.digest.assign(bytes.begin() + kIntegrityFixedSize, bytes.begin() + size);
    return read;
}

IntegrityRecordRead ReadIntegrityRecord(const PackageSource& source, std::int64_t blockStart,
                                        const PackageHeader& header) {
    const std::int64_t offset = IntegrityRecordOffset(header);
    // The block ends where the trailer begins.
    const auto fileSize = source.Size();
    if (!fileSize) return Damaged("the file cannot be read");
    // available counts the block bytes from the record's offset to the block's end and may be
    // negative. Fewer than 8 cannot hold the tag, so the record is Absent, not damaged.
    const std::int64_t blockEnd = *fileSize - std::int64_t{kTrailerSize};
    const std::int64_t available = blockEnd - blockStart - offset;
    if (available < std::int64_t{kIntegrityTag.size()}) return {};

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(
        std::min<std::int64_t>(available, std::int64_t{kMaxIntegrityRecordSize})));
    if (!ReadDescrambled(source, blockStart, offset, bytes)) {
        return Damaged("the file cannot be read where the integrity record belongs");
    }
    return ParseIntegrityRecord(bytes, std::int64_t{header.payloadOffset} - offset);
}

IntegrityRecordRead ReadIntegrityRecord(std::FILE* file, std::int64_t blockStart,
                                        const PackageHeader& header) {
    return ReadIntegrityRecord(FileSource(file), blockStart, header);
}

IntegrityRecordRead ReadIntegrityRecord(const std::string& path, std::int64_t blockStart,
                                        const PackageHeader& header) {
    const FileSource file(path);
    if (!file.IsOpen()) return Damaged("the file cannot be opened");
    return ReadIntegrityRecord(file, blockStart, header);
}

}  // namespace package
