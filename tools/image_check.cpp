/*
 * Streams a package's image out of the file in 1 MiB chunks, hashing each chunk with SHA-256 and
 * handing it to an optional sink, then compares the digest with the integrity record read
 * beforehand. The verdict follows the record's state first: only a present record is compared, and
 * an image cut short has no digest, which counts as damaged. VerdictText and Hex turn the result
 * into the words and hex that inspect prints.
 */
#include "tools/image_check.h"

#include <algorithm>
#include <vector>

#include "package/payload_reader.h"

namespace packer {
namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

std::optional<ImageCheck> CheckImage(const std::string& path, std::int64_t blockStart,
                                     const package::PackageHeader& header, const ImageSink& sink) {
    ImageCheck check;
    check.integrity = package::ReadIntegrityRecord(path, blockStart, header);
    package::PayloadReader reader;
    if (!reader.Open(path) || !reader.Seek(blockStart, header)) return std::nullopt;
    platform::Sha256Digest digest;
    std::vector<std::uint8_t> chunk(kChunk);
    bool whole = true;
    // Counts down payloadSize, reading min(left, 1 MiB) each pass: a 2,500,000-byte image is read
    // as 1,048,576, 1,048,576 and 402,848 bytes.
    for (std::int64_t left = header.payloadSize; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
        const std::span<std::uint8_t> part(chunk.data(), n);
        // A short read ends the loop but not the check: a verdict is still reached, only without a
        // digest.
        if (!reader.ReadChunk(part)) {
            whole = false;
            break;
        }
        digest.Update(part);
        // The sink sees each chunk after it is hashed; its refusal drops the whole result, unlike
        // a short read.
        if (sink && !sink(part)) return std::nullopt;
        left -= static_cast<std::int64_t>(n);
    }
    if (whole) check.digest = digest.Final();

    switch (check.integrity.state) {
        case package::IntegrityState::Absent:
            check.verdict = ImageVerdict::NoRecord;
            break;
        case package::IntegrityState::Damaged:
            check.verdict = ImageVerdict::Damaged;
            break;
        case package::IntegrityState::Present:
            // A present record with no digest, because the file ended inside the image, is Damaged
            // just like a mismatch.
            check.verdict = check.digest && std::equal(check.digest->begin(), check.digest->end(),
                                                       check.integrity.record.digest.begin(),
                                                       check.integrity.record.digest.end())
                                ? ImageVerdict::Verified
                                : ImageVerdict::Damaged;
            break;
    }
    return check;
}

const char* VerdictText(ImageVerdict verdict) {
    switch (verdict) {
        case ImageVerdict::Verified:
            return "image verified";
        case ImageVerdict::Damaged:
            return "image damaged";
        case ImageVerdict::NoRecord:
            break;
    }
    return "no integrity record";
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        // High nibble first: 0xA7 gives "a7".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace packer
