// Feeds arbitrary files to the package readers. Besides crashes and sanitizer
// reports it checks that the two readers agree with each other, and that what
// they and the payload reader deliver matches a plain in-memory parse of the
// same bytes: a package counts only when it is well formed, the rule the check
// names is the first one the bytes break, and in a package that counts every
// text and every image byte is the stored byte descrambled by its block offset.
// The integrity record after the licence text is parsed the same two ways.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/descramble.h"
#include "package/file_source.h"
#include "package/integrity_record.h"
#include "package/package_check.h"
#include "package/package_format.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "package_reader_fuzz: %s\n", what);
        std::abort();
    }
}

// The input lives in an anonymous in-memory file; the readers open it by path.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("package", 0)) {
        Check(fd_ >= 0, "memfd_create failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }

    void Fill(const std::uint8_t* data, std::size_t size) {
        Check(ftruncate(fd_, 0) == 0, "ftruncate failed");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0, "pwrite failed");
            done += static_cast<std::size_t>(n);
        }
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

std::int32_t Le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// Block bytes [offset, offset + length) of the input, descrambled.
std::string Plain(const std::uint8_t* data, std::int64_t blockStart, std::int64_t offset,
                  std::int64_t length) {
    std::string out(reinterpret_cast<const char*>(data + blockStart + offset),
                    static_cast<std::size_t>(length));
    package::Descramble(reinterpret_cast<std::uint8_t*>(out.data()), length, offset);
    return out;
}

struct Expected {
    package::PackageFault fault = package::PackageFault::None;
    std::int64_t blockStart = 0;
    package::PackageHeader header;
};

// Every condition a package must meet, in the order the rules are named,
// written out once more without the readers.
Expected ParseInMemory(const std::uint8_t* data, std::size_t size) {
    using F = package::PackageFault;
    const auto broken = [](F fault) {
        Expected e;
        e.fault = fault;
        return e;
    };
    const auto fileSize = static_cast<std::int64_t>(size);
    if (fileSize < 8 || std::memcmp(data + size - 8, "-abcdef-", 8) != 0)
        return broken(F::NoMarker);
    if (fileSize < 12) return broken(F::TrailerTruncated);
    const std::int64_t n = Le32(data + size - 12);
    if (n < 0) return broken(F::BlockLengthNegative);
    if (n + 12 > fileSize) return broken(F::BlockBeyondFile);
    if (n < 24) return broken(F::HeaderTruncated);
    Expected e;
    e.blockStart = fileSize - 12 - n;
    const std::string h = Plain(data, e.blockStart, 0, 24);
    const auto* hb = reinterpret_cast<const std::uint8_t*>(h.data());
    const std::int64_t f[6] = {Le32(hb),      Le32(hb + 4),  Le32(hb + 8),
                               Le32(hb + 12), Le32(hb + 16), Le32(hb + 20)};
    for (const std::int64_t v : f) {
        if (v < 0) return broken(F::HeaderValueNegative);
    }
    if (f[2] > 255 || f[3] > 255 || f[4] > 255) return broken(F::ShortTextTooLong);
    if (24 + f[2] + f[3] + f[4] + f[5] > n) return broken(F::TextsBeyondBlock);
    if (f[1] == 0) return broken(F::ImageEmpty);  // an empty image is no firmware
    if (f[0] + f[1] > n) return broken(F::ImageBeyondBlock);
    e.header = {Le32(hb), Le32(hb + 4), Le32(hb + 8), Le32(hb + 12), Le32(hb + 16), Le32(hb + 20)};
    return e;
}

// The integrity record, written out once more: a tag right after the licence
// text makes a record, which is usable only as SHA-256 (algorithm 1, 32 bytes)
// lying wholly before the image.
package::IntegrityState RecordInMemory(const std::uint8_t* data, std::size_t size,
                                       const Expected& e, std::string& digest) {
    const package::PackageHeader& h = e.header;
    const std::int64_t n = static_cast<std::int64_t>(size) - 12 - e.blockStart;
    const std::int64_t at = 24 + std::int64_t{h.printerNameLength} + h.firmwareVersionLength +
                            h.modelKeyLength + h.licenceTextLength;
    if (n - at < 8) return package::IntegrityState::Absent;
    const std::string r = Plain(data, e.blockStart, at, std::min<std::int64_t>(n - at, 48));
    if (r.compare(0, 8, "KVDIGEST") != 0) return package::IntegrityState::Absent;
    const std::int64_t gap = h.payloadOffset - at;
    const auto* rb = reinterpret_cast<const std::uint8_t*>(r.data());
    if (gap < 48 || r.size() < 48 || Le32(rb + 8) != 1 || Le32(rb + 12) != 32) {
        return package::IntegrityState::Damaged;
    }
    digest = r.substr(16, 32);
    return package::IntegrityState::Present;
}

bool SameHeader(const package::PackageHeader& a, const package::PackageHeader& b) {
    return a.payloadOffset == b.payloadOffset && a.payloadSize == b.payloadSize &&
           a.printerNameLength == b.printerNameLength &&
           a.firmwareVersionLength == b.firmwareVersionLength &&
           a.modelKeyLength == b.modelKeyLength && a.licenceTextLength == b.licenceTextLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Fill(data, size);

    // The record's parser on raw bytes: the first four give the gap.
    if (size >= 4) {
        const std::span<const std::uint8_t> bytes(data + 4, std::min<std::size_t>(size - 4, 48));
        const package::IntegrityRecordRead parsed =
            package::ParseIntegrityRecord(bytes, Le32(data));
        const bool tagged = bytes.size() >= 8 && std::memcmp(bytes.data(), "KVDIGEST", 8) == 0;
        Check(tagged == (parsed.state != package::IntegrityState::Absent), "tag not honoured");
        Check(parsed.state != package::IntegrityState::Present ||
                  (parsed.record.digest.size() == 32 && Le32(data) >= 48),
              "record accepted that does not fit");
    }

    const Expected expected = ParseInMemory(data, size);
    const bool wellFormed = expected.fault == package::PackageFault::None;
    const package::PackageCheck check = package::CheckPackage(package::FileSource(file.path()));
    const package::PackageContents contents = package::ReadPackage(file.path());
    package::PackageHeader header;
    std::int64_t blockStart = -1;
    package::PackageProblem headerProblem;
    const bool headerRead =
        package::ReadPackageHeader(file.path(), header, blockStart, &headerProblem);

    Check(check.problem.fault == expected.fault, "the check names another rule");
    Check(contents.status != package::ReadStatus::NotOpened, "the file did not open");
    Check(contents.loaded() == wellFormed, "full read disagrees with the format");
    Check(headerRead == wellFormed, "header read disagrees with the format");
    Check(contents.problem.fault == expected.fault && headerProblem.fault == expected.fault,
          "a reader names another rule than the check");
    if (!wellFormed) return 0;

    const package::PackageHeader& h = expected.header;
    const std::int64_t start = expected.blockStart;
    Check(contents.blockStart == start && blockStart == start, "wrong block start");
    Check(SameHeader(contents.header, h) && SameHeader(header, h), "wrong header");
    std::int64_t at = 24;
    for (const auto& [text, length] :
         {std::pair{&contents.printerName, h.printerNameLength},
          std::pair{&contents.firmwareVersion, h.firmwareVersionLength},
          std::pair{&contents.modelKey, h.modelKeyLength}}) {
        Check(*text == Plain(data, start, at, length), "wrong short text");
        at += length;
    }
    Check(contents.licenceText &&
              *contents.licenceText == Plain(data, start, at, h.licenceTextLength),
          "wrong licence text");

    std::string digest;
    const package::IntegrityState state = RecordInMemory(data, size, expected, digest);
    const package::IntegrityRecordRead record = package::ReadIntegrityRecord(file.path(), start, h);
    Check(record.state == state, "integrity record read disagrees with the format");
    Check(state != package::IntegrityState::Present ||
              std::string(record.record.digest.begin(), record.record.digest.end()) == digest,
          "wrong digest in the integrity record");

    // The image in chunks whose size the input picks, as the transfer reads it.
    package::PayloadReader reader;
    Check(reader.Open(file.path()) && reader.Seek(blockStart, header), "payload seek failed");
    const std::size_t chunkSize = 1 + (size > 0 ? data[0] % 61 : 0);
    const std::string image = Plain(data, start, h.payloadOffset, h.payloadSize);
    std::vector<std::uint8_t> chunk;
    for (std::size_t done = 0; done < image.size();) {
        chunk.resize(std::min(chunkSize, image.size() - done));
        Check(reader.BlockOffset() == h.payloadOffset + static_cast<std::int64_t>(done),
              "payload block offset drifted");
        Check(reader.ReadChunk(chunk), "payload chunk came up short");
        Check(std::memcmp(chunk.data(), image.data() + done, chunk.size()) == 0,
              "wrong payload bytes");
        done += chunk.size();
    }
    return 0;
}
