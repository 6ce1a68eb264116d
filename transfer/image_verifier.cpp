/*
 * Hashes an image piece by piece with SHA-256 and compares the final value with the record's
 * digest. Check drives this: it seeks the reader to the image and feeds it slices of one reused
 * buffer. Any exception from the digest drops it, so Matches then answers false.
 */
#include "transfer/image_verifier.h"

#include <algorithm>
#include <exception>

#include "platform/sha256_digest.h"

ImageVerifier::ImageVerifier(const package::IntegrityRecord& record) : expected_(record.digest) {
    // The record's parser lets only SHA-256 through.
    try {
        // Any other algorithm leaves digest_ null, so Matches answers false and the image counts
        // as damaged.
        if (record.algorithm == package::DigestAlgorithm::Sha256) {
            digest_ = std::make_unique<platform::Sha256Digest>();
        }
    } catch (const std::exception&) {
        digest_.reset();
    }
}

ImageVerifier::~ImageVerifier() = default;

void ImageVerifier::Update(std::span<const std::uint8_t> bytes) {
    if (!digest_) return;
    try {
        digest_->Update(bytes);
    } catch (const std::exception&) {
        digest_.reset();
    }
}

bool ImageVerifier::Matches() {
    if (!digest_) return false;
    try {
        const platform::Sha256Digest::Value value = digest_->Final();
        // Comparing both ranges also fails when the recorded digest is not 32 bytes long.
        return std::equal(value.begin(), value.end(), expected_.begin(), expected_.end());
    } catch (const std::exception&) {
        digest_.reset();
        return false;
    }
}

ImageVerifier::Result ImageVerifier::Check(package::PayloadReader& reader, std::int64_t blockStart,
                                           const package::PackageHeader& header,
                                           const package::IntegrityRecord& record,
                                           std::size_t sliceSize,
                                           const std::function<bool()>& afterSlice) {
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(sliceSize);
    } catch (const std::bad_alloc&) {
        return Result::Damaged;
    }
    if (!reader.Seek(blockStart, header)) return Result::Damaged;
    ImageVerifier verifier(record);
    const auto slice = static_cast<std::int64_t>(sliceSize);
    // Example: a 2.5 MiB image with 1 MiB slices reads 1 MiB, 1 MiB, then 0.5 MiB. An image size
    // of zero or less reads nothing and goes straight to Matches.
    for (std::int64_t left = header.payloadSize; left > 0;) {
        const std::span<std::uint8_t> part(buffer.data(),
                                           static_cast<std::size_t>(std::min(left, slice)));
        if (!reader.ReadChunk(part)) return Result::Damaged;
        verifier.Update(part);
        left -= static_cast<std::int64_t>(part.size());
        if (afterSlice && !afterSlice()) return Result::Stopped;
    }
    return verifier.Matches() ? Result::Intact : Result::Damaged;
}
