#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/payload_reader.h"

namespace platform {
class Sha256Digest;
}

// Compares a firmware image, given piece by piece in order, with the digest
// in its package's integrity record. Never throws: when the digest cannot be
// computed the image counts as not matching, so nothing unchecked goes out.
class ImageVerifier {
public:
    explicit ImageVerifier(const package::IntegrityRecord& record);
    ~ImageVerifier();
    ImageVerifier(const ImageVerifier&) = delete;
    ImageVerifier& operator=(const ImageVerifier&) = delete;

    void Update(std::span<const std::uint8_t> bytes);

    // True when the bytes given so far are the image the record describes.
    // Call once, after the last piece.
    bool Matches();

    enum class Result { Intact, Damaged, Stopped };

    // Reads the whole image through reader (opened by the caller) in slices
    // of sliceSize and checks it. afterSlice runs after every slice, so the
    // caller can keep its window live; when it answers false the check stops.
    // A file that ends inside the image is damaged.
    static Result Check(package::PayloadReader& reader, std::int64_t blockStart,
                        const package::PackageHeader& header,
                        const package::IntegrityRecord& record, std::size_t sliceSize,
                        const std::function<bool()>& afterSlice);

private:
    std::vector<std::uint8_t> expected_;
    std::unique_ptr<platform::Sha256Digest> digest_;  // null when it could not be made
};
