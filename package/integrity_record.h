#pragma once
// The integrity record: the digest of the plain firmware image, kept in the
// package block right after the licence text, in the gap before the image.
// Readers that do not know it never look there, so a package with a record
// reads exactly like one without.
//
// Plain layout at block offset R = 24 + the four text lengths (scrambled like
// every other block byte; integers 32-bit signed little-endian):
//
//   R + 0    8 bytes   tag "KVDIGEST"
//   R + 8    4 bytes   algorithm (1 = SHA-256)
//   R + 12   4 bytes   digest length in bytes (32 for SHA-256)
//   R + 16   length    digest of the payloadSize image bytes at payloadOffset
//
// The whole record lies before payloadOffset. A tag at R means the package
// has a record: when the rest of it cannot be trusted (unknown algorithm, a
// length that does not fit the algorithm, a record that runs into the image
// or past the block) the package counts as damaged, never as unchecked.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_check.h"
#include "package/package_format.h"
#include "package/package_source.h"

namespace package {

inline constexpr std::string_view kIntegrityTag = "KVDIGEST";
inline constexpr std::size_t kIntegrityFixedSize = 16;  // tag, algorithm, length

enum class DigestAlgorithm : std::int32_t {
    Sha256 = 1,
};

// The digest length of a known algorithm, 0 for an unknown one.
std::size_t DigestLength(std::int32_t algorithm);

// The longest digest any known algorithm gives; bounds what a reader reads.
inline constexpr std::size_t kMaxDigestLength = 32;
inline constexpr std::size_t kMaxIntegrityRecordSize = kIntegrityFixedSize + kMaxDigestLength;

struct IntegrityRecord {
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::vector<std::uint8_t> digest;
};

enum class IntegrityState {
    Absent,   // no tag where the record belongs: the package is used unchecked
    Present,  // a record that can be checked against the image
    Damaged,  // a tag, but the record is unusable: treat the image as damaged
};

struct IntegrityRecordRead {
    IntegrityState state = IntegrityState::Absent;
    IntegrityRecord record;  // when Present
    PackageProblem problem;  // when Damaged: IntegrityRecordDamaged, and what is wrong
};

// Block offset where the record belongs: the end of the licence text.
std::int64_t IntegrityRecordOffset(const PackageHeader& header);

// The record's plain bytes for writing.
std::vector<std::uint8_t> EncodeIntegrityRecord(const IntegrityRecord& record);

// Parses the plain bytes that the block holds at the record's offset (as many
// as there are, up to kMaxIntegrityRecordSize). gapLength is the room before
// the image: payloadOffset minus the record's offset, zero or less when there
// is no gap.
IntegrityRecordRead ParseIntegrityRecord(std::span<const std::uint8_t> bytes,
                                         std::int64_t gapLength);

// Reads the record of the well-formed package whose block starts at blockStart
// and whose header is given. Bytes that cannot be read where the block says
// they are make the package damaged.
IntegrityRecordRead ReadIntegrityRecord(const PackageSource& source, std::int64_t blockStart,
                                        const PackageHeader& header);
IntegrityRecordRead ReadIntegrityRecord(std::FILE* file, std::int64_t blockStart,
                                        const PackageHeader& header);
IntegrityRecordRead ReadIntegrityRecord(const std::string& path, std::int64_t blockStart,
                                        const PackageHeader& header);

}  // namespace package
