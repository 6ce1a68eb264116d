// The integrity record: SHA-256 as the library gives it, the record read from
// real package files wherever it can lie or lie about itself, and packages
// with and without a record read alike by the readers that do not know it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "package/integrity_record.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "platform/sha256_digest.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using package::IntegrityState;
using package::PackageHeader;
using platform::Sha256Digest;
using testsupport::PackageFixture;

// Views the string's characters as unsigned bytes without copying, so text can be fed to
// Sha256Digest. The span is valid only while s lives; for a temporary such as message.substr(at,
// 63), that lasts until the end of the full expression that calls Update.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Renders a digest as lowercase hex, high nibble first, so it can be compared with the standard's
// strings. The byte 0xba becomes "ba" and 0x07 becomes "07".
std::string Hex(const Sha256Digest::Value& v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : v) out += {kDigits[b >> 4], kDigits[b & 15]};
    return out;
}

// Known answers from the SHA-256 standard's examples, whole and fed in pieces
// that straddle the 64-byte blocks.
TEST(Sha256Digest, GivesTheStandardsDigestsWholeAndInPieces) {
    // The four messages cover empty input, a short message that fits one block, a 56-byte message
    // whose padding (56 + 1 + 8 = 65 bytes) spills into a second block, and a million bytes.
    const std::pair<std::string, std::string> known[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : known) {
        // Only the first 20 characters go into the trace, so the million-byte message cannot flood
        // a failure report.
        SCOPED_TRACE(message.substr(0, 20));
        EXPECT_EQ(Hex(Sha256Digest::Of(Bytes(message))), digest);
        Sha256Digest pieces;
        // Pieces of 63 bytes never line up with the 64-byte blocks, so Update must carry partial
        // blocks from call to call. The empty message makes no Update call at all, which checks
        // Final on no input.
        for (std::size_t at = 0; at < message.size(); at += 63) {
            pieces.Update(Bytes(message.substr(at, 63)));
        }
        EXPECT_EQ(Hex(pieces.Final()), digest);
        // Final starts over.
        pieces.Update(Bytes(message));
        EXPECT_EQ(Hex(pieces.Final()), digest);
    }
}

// The plain record bytes, with each field settable.
std::string Record(const std::string& image, std::int32_t algorithm = 1, std::int32_t length = 32,
                   std::size_t digestBytes = 32) {
    // Builds the tag, then algorithm and length as 32-bit values with the low byte first.
    // Algorithm 1 is written as 01 00 00 00, and -1, through the unsigned cast, as ff ff ff ff.
    std::string r(package::kIntegrityTag);
    for (const std::int32_t v : {algorithm, length}) {
        for (int i = 0; i < 4; ++i)
            r += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
    const Sha256Digest::Value digest = Sha256Digest::Of(Bytes(image));
    std::string d(digest.begin(), digest.end());
    // resize either cuts the 32-byte digest short or pads it with 0x5a filler, so the stated
    // length and the bytes present can agree with each other while disagreeing with SHA-256. With
    // the defaults the record is 8 + 4 + 4 + 32 = 48 bytes, the tag taking the first 8.
    d.resize(digestBytes, '\x5a');
    return r + d;
}

// One scenario of the parameterized read test. change edits the fixture before it is written,
// state is the verdict expected, and problem must be found in the reported detail; an empty
// problem is found in any detail.
struct RecordCase {
    const char* name;
    std::function<void(PackageFixture&)> change;
    IntegrityState state;
    std::string problem;  // part of what is said about a damaged record
};

// Makes gtest print a case by its name instead of dumping the struct's bytes, which include a
// std::function.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kImage = "firmware image bytes, a few more than the record";

// Moves the image's start by delta (the stored header lies about the layout).
void ShiftImage(PackageFixture& f, std::int32_t delta) {
    // Starts from the header that the fixture's real layout implies and changes only
    // payloadOffset. The header written to the file then places the image delta bytes away from
    // where its bytes really are.
    PackageHeader h = f.TrueHeader();
    h.payloadOffset += delta;
    f.header = h;
}

// Absent is expected wherever the gap does not begin with the exact tag: no gap, zeros, a cut tag
// or other letter case. Present needs the whole record inside the gap, and any bytes after the
// record are ignored. Damaged covers a tag whose record does not fit before the image, and fields
// that disagree with SHA-256.
const RecordCase kRecordCases[] = {
    {"no_gap", [](PackageFixture&) {}, IntegrityState::Absent, ""},
    {"zero_filled_gap", [](PackageFixture& f) { f.gap = std::string(48, '\0'); },
     IntegrityState::Absent, ""},
    {"gap_too_short_for_a_tag", [](PackageFixture& f) { f.gap = "KVDIG"; }, IntegrityState::Absent,
     ""},
    {"tag_in_other_case", [](PackageFixture& f) { f.gap = "kvdigest" + Record(f.image).substr(8); },
     IntegrityState::Absent, ""},
    {"record", [](PackageFixture& f) { f.gap = Record(f.image); }, IntegrityState::Present, ""},
    {"record_then_filler",
     [](PackageFixture& f) { f.gap = Record(f.image) + std::string(99, '\0'); },
     IntegrityState::Present, ""},
    // An image that happens to begin with the tag, right after the licence.
    {"tag_only_then_the_image", [](PackageFixture& f) { f.gap = "KVDIGEST"; },
     IntegrityState::Damaged, "runs past the gap"},
    {"record_cut_by_the_image", [](PackageFixture& f) { f.gap = Record(f.image).substr(0, 30); },
     IntegrityState::Damaged, "runs past the gap"},
    {"image_starts_inside_the_record",
     [](PackageFixture& f) {
         // With the gap holding just the 48-byte record, moving the image's start back one byte
         // puts the record's last digest byte inside the image.
         f.gap = Record(f.image);
         ShiftImage(f, -1);
     },
     IntegrityState::Damaged, "runs past the gap"},
    {"image_starts_before_the_record",
     [](PackageFixture& f) {
         // Moving the start back 60 bytes puts it 12 bytes ahead of where the record begins, so by
         // the header even the tag lies past the image's start.
         f.gap = Record(f.image);
         ShiftImage(f, -60);
     },
     IntegrityState::Damaged, "runs past the gap"},
    {"record_at_the_end_of_the_block",
     [](PackageFixture& f) {
         // Twenty bytes hold the tag, both fields and 4 digest bytes. With only a one-byte image
         // after them, the 48 bytes the record needs run past the gap and the block.
         f.gap = Record(f.image).substr(0, 20);
         f.image = "i";  // the least image a package has
     },
     IntegrityState::Damaged, "runs past the gap"},
    {"unknown_algorithm", [](PackageFixture& f) { f.gap = Record(f.image, 2); },
     IntegrityState::Damaged, "unknown digest algorithm 2"},
    {"negative_algorithm", [](PackageFixture& f) { f.gap = Record(f.image, -1); },
     IntegrityState::Damaged, "unknown digest algorithm -1"},
    {"length_short_of_sha256", [](PackageFixture& f) { f.gap = Record(f.image, 1, 31, 31); },
     IntegrityState::Damaged, "digest length is 31, not 32"},
    {"length_past_sha256", [](PackageFixture& f) { f.gap = Record(f.image, 1, 64, 64); },
     IntegrityState::Damaged, "digest length is 64, not 32"},
    {"negative_length", [](PackageFixture& f) { f.gap = Record(f.image, 1, -32); },
     IntegrityState::Damaged, "digest length is -32"},
};

class IntegrityRecordReadTest : public ::testing::TestWithParam<RecordCase> {};

// Writes the fixture to a real file and finds the block with the same header reader the other
// readers use. The record is therefore judged against the offsets in the stored header, not
// against the fixture's true layout.
TEST_P(IntegrityRecordReadTest, FindsTheRecordOnlyWhereItBelongsAndTrustsNothingElse) {
    const RecordCase& c = GetParam();
    PackageFixture f;
    f.image = kImage;
    c.change(f);
    testsupport::TempDir dir;
    const std::string path = dir.File("update");
    f.WriteTo(path);

    // The record lives in packages that the readers take as they are.
    PackageHeader header;
    std::int64_t blockStart = 0;
    ASSERT_TRUE(package::ReadPackageHeader(path, header, blockStart));
    const package::IntegrityRecordRead read =
        package::ReadIntegrityRecord(path, blockStart, header);
    EXPECT_EQ(read.state, c.state) << read.problem.Text();
    // A present record must carry exactly the SHA-256 of the image bytes that were written, under
    // the SHA-256 algorithm value.
    if (c.state == IntegrityState::Present) {
        const Sha256Digest::Value digest = Sha256Digest::Of(Bytes(f.image));
        EXPECT_EQ(read.record.algorithm, package::DigestAlgorithm::Sha256);
        EXPECT_EQ(read.record.digest, std::vector<std::uint8_t>(digest.begin(), digest.end()));
    }
    // An empty expected problem matches at position 0, so for cases without one only the fault
    // below is really checked.
    EXPECT_NE(read.problem.detail.find(c.problem), std::string::npos) << read.problem.Text();
    // Absent and Present both carry PackageFault::None; only a damaged record reports
    // IntegrityRecordDamaged.
    EXPECT_EQ(read.problem.fault, c.state == IntegrityState::Damaged
                                      ? package::PackageFault::IntegrityRecordDamaged
                                      : package::PackageFault::None);
}

INSTANTIATE_TEST_SUITE_P(Records, IntegrityRecordReadTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that changed since its header was read: the record's bytes are gone.
TEST(IntegrityRecordRead, BytesMissingWhereTheHeaderPutsThemAreDamage) {
    PackageFixture f;
    f.gap = Record(f.image);
    testsupport::TempDir dir;
    const std::string path = dir.File("update");
    f.WriteTo(path);
    PackageHeader header;
    std::int64_t blockStart = 0;
    ASSERT_TRUE(package::ReadPackageHeader(path, header, blockStart));
    // The header read from the real file still places a record in its gap, so when the record's
    // bytes cannot be read from the other path the result is Damaged, not Absent.
    EXPECT_EQ(package::ReadIntegrityRecord(dir.File("gone"), blockStart, header).state,
              IntegrityState::Damaged);
}

// The writer puts the record after the licence text; the readers that know
// nothing of it read the same header fields, texts and image as from a
// package written without it.
class IntegrityRecordCompatibility
    : public ::testing::TestWithParam<std::tuple<std::int64_t, std::size_t>> {};

TEST_P(IntegrityRecordCompatibility, ReadersSeeTheSamePackageWithAndWithoutTheRecord) {
    // Each combination packs the same image twice: first with the record, as content has it by
    // default, then with integrityRecord turned off.
    const auto [gap, size] = GetParam();
    testsupport::TempDir dir;
    const std::vector<std::uint8_t> image = testsupport::MakeImage(size, 3);
    packer::PackageContent content = testsupport::DemoContent();
    content.payloadGap = gap;
    const std::string with = dir.File("with");
    const std::string without = dir.File("without");
    testsupport::PackUpdate(with, content, image);
    content.integrityRecord = false;
    testsupport::PackUpdate(without, content, image);

    // ReadPackage knows nothing of the record. Every field it returns must match between the two
    // files, except payloadOffset.
    const package::PackageContents a = package::ReadPackage(with);
    const package::PackageContents b = package::ReadPackage(without);
    ASSERT_TRUE(a.loaded() && b.loaded());
    EXPECT_EQ(a.blockStart, b.blockStart);
    EXPECT_EQ(a.printerName, b.printerName);
    EXPECT_EQ(a.firmwareVersion, b.firmwareVersion);
    EXPECT_EQ(a.modelKey, b.modelKey);
    EXPECT_EQ(a.licenceText, b.licenceText);
    EXPECT_EQ(a.header.payloadSize, b.header.payloadSize);
    EXPECT_EQ(a.header.licenceTextLength, b.header.licenceTextLength);
    // Only the image moved, by the record's 48 bytes.
    EXPECT_EQ(a.header.payloadOffset, b.header.payloadOffset + 48);

    // Reads the image back through PayloadReader in one chunk of exactly its size, for both files.
    // Record bytes taken for image bytes would show up as a mismatch here.
    for (const auto* p : {&with, &without}) {
        PackageHeader h;
        std::int64_t start = 0;
        ASSERT_TRUE(package::ReadPackageHeader(*p, h, start));
        package::PayloadReader reader;
        ASSERT_TRUE(reader.Open(*p) && reader.Seek(start, h));
        std::vector<std::uint8_t> read(image.size());
        EXPECT_TRUE(reader.ReadChunk(read));
        EXPECT_EQ(read, image);
    }

    const package::IntegrityRecordRead record =
        package::ReadIntegrityRecord(with, a.blockStart, a.header);
    ASSERT_EQ(record.state, IntegrityState::Present) << record.problem.Text();
    const Sha256Digest::Value digest = Sha256Digest::Of(image);
    EXPECT_EQ(record.record.digest, std::vector<std::uint8_t>(digest.begin(), digest.end()));
    // The package built without the record must read as Absent for both gap sizes, 0 and 4099.
    EXPECT_EQ(package::ReadIntegrityRecord(without, b.blockStart, b.header).state,
              IntegrityState::Absent);
}

INSTANTIATE_TEST_SUITE_P(GapsAndSizes, IntegrityRecordCompatibility,
                         ::testing::Combine(::testing::Values(std::int64_t{0}, std::int64_t{4099}),
                                            ::testing::Values(std::size_t{1},
                                                              std::size_t{(1 << 20) + 17})),
                         [](const auto& info) {
                             // Builds case names such as gap_4099_image_1048593, where 1048593 is
                             // (1 << 20) + 17.
                             return "gap_" + std::to_string(std::get<0>(info.param)) + "_image_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
