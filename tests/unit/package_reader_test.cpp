// The full read, the header-only read and the payload reader on packages that
// are well formed and on every way a package can fail to be. A package that is
// not well formed counts as missing for both readers, both name the rule it
// breaks, and nothing is read past a buffer (the sanitizer build runs these too).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "package/file_source.h"
#include "package/package_check.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using package::PackageFault;
using package::PackageHeader;
using testsupport::PackageFixture;

// A named edit made to a default PackageFixture before it is written. The name also becomes the
// test's name through CaseName.
struct Case {
    const char* name;
    std::function<void(PackageFixture&)> change;
};

// gtest shows a failing parameter through a PrintTo found by argument lookup. Only the name is
// printed, since the std::function member has no readable form.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// All six header fields are compared with EXPECT rather than ASSERT, so every field that differs
// is reported, not just the first one.
void ExpectSameHeader(const PackageHeader& a, const PackageHeader& b) {
    EXPECT_EQ(a.payloadOffset, b.payloadOffset);
    EXPECT_EQ(a.payloadSize, b.payloadSize);
    EXPECT_EQ(a.printerNameLength, b.printerNameLength);
    EXPECT_EQ(a.firmwareVersionLength, b.firmwareVersionLength);
    EXPECT_EQ(a.modelKeyLength, b.modelKeyLength);
    EXPECT_EQ(a.licenceTextLength, b.licenceTextLength);
}

// The whole image through the payload reader in chunks of chunkSize.
std::string ReadImage(const std::string& path, std::int64_t blockStart, const PackageHeader& h,
                      std::size_t chunkSize) {
    package::PayloadReader reader;
    // The offset is measured from the block's start and not from the file's start, so right after
    // Seek it must equal the image's offset within the block.
    EXPECT_TRUE(reader.Open(path));
    EXPECT_TRUE(reader.Seek(blockStart, h));
    EXPECT_EQ(reader.BlockOffset(), h.payloadOffset);
    std::string image;
    std::vector<std::uint8_t> chunk;
    // Each pass asks for min(chunkSize, bytes left). For example, a 5000-byte image read in chunks
    // of 7 takes 714 reads of 7 bytes and a last read of 2.
    while (image.size() < std::size_t(h.payloadSize)) {
        chunk.resize(std::min(chunkSize, std::size_t(h.payloadSize) - image.size()));
        // A short read ends the loop so the test fails instead of spinning forever. The partial
        // image that is returned then differs from the expected one.
        if (!reader.ReadChunk(chunk)) {
            ADD_FAILURE() << "chunk at image byte " << image.size() << " came up short";
            break;
        }
        image.append(chunk.begin(), chunk.end());
    }
    return image;
}

// Starts from the header the fixture would truthfully write and changes one field through a
// pointer to member. Each case built on it therefore differs from a good header only in the values
// it names.
PackageHeader WithField(PackageFixture& f, std::int32_t PackageHeader::*field, std::int32_t value) {
    PackageHeader h = f.TrueHeader();
    h.*field = value;
    return h;
}

// A block that ends with the licence, whose length is then set to `length`;
// the image (one byte) is described at the block's start, so only the licence
// can be out of bounds.
PackageHeader LicenceLastWithLength(PackageFixture& f, std::int32_t length) {
    f.image.clear();
    PackageHeader h = WithField(f, &PackageHeader::licenceTextLength, length);
    // Offset 0 with size 1 puts the image on the block's first byte, which a block holding a
    // header always has, so the image check cannot fail first.
    h.payloadOffset = 0;
    h.payloadSize = 1;
    return h;
}

// The longest a short text may be. Texts one byte longer appear in kMalformed as ShortTextTooLong.
const std::string k255(255, 'n');

// Every edit here leaves the package well formed. The cases sit at the boundaries: no program
// before the block, empty and 255-byte texts, a zero-length licence, a gap before the image, and
// the smallest and a larger image.
const Case kWellFormed[] = {
    {"typical", [](PackageFixture&) {}},
    {"block at file offset 0", [](PackageFixture& f) { f.program.clear(); }},
    {"all texts empty",
     [](PackageFixture& f) {
         // The chained assignment empties all four texts at once.
         f.printerName = f.firmwareVersion = f.modelKey = f.licenceText = "";
     }},
    {"image of one byte", [](PackageFixture& f) { f.image = "i"; }},
    {"licence length 0", [](PackageFixture& f) { f.licenceText.clear(); }},
    {"255-byte short texts",
     [](PackageFixture& f) { f.printerName = f.firmwareVersion = f.modelKey = k255; }},
    {"gap between licence and image", [](PackageFixture& f) { f.gap = std::string(37, 'g'); }},
    {"image of 5000 bytes",
     [](PackageFixture& f) {
         // 5000 bytes is more than one 7-byte chunk and less than one 1 MiB chunk, so the three
         // chunked reads below take very different numbers of calls.
         const auto bytes = testsupport::MakeImage(5000, 9);
         f.image.assign(bytes.begin(), bytes.end());
     }},
    {"texts with zero bytes and non-UTF-8 bytes",
     [](PackageFixture& f) {
         // The explicit lengths are needed because these literals hold zero bytes; without them
         // each string would end at its first zero byte.
         f.printerName = std::string("KV\0\x83\x56", 5);
         f.licenceText = std::string("\0\xff\n", 3);
     }},
    {"program that ends like a trailer",
     [](PackageFixture& f) { f.program = std::string("\x10\0\0\0-abcdef-", 12); }},
};

class WellFormedPackage : public ::testing::TestWithParam<Case> {};

// One package must come out the same through the full read, the header-only read and the payload
// reader.
TEST_P(WellFormedPackage, IsReadWholeByEveryReader) {
    const Case& c = GetParam();
    testsupport::TempDir dir;
    PackageFixture f;
    c.change(f);
    const std::string path = dir.File("update");
    f.WriteTo(path);
    // The fixture writes the program bytes first, so the block must start exactly where they end;
    // for "block at file offset 0" that is 0.
    const std::int64_t expectedStart = std::int64_t(f.program.size());

    const package::PackageContents full = package::ReadPackage(path);
    ASSERT_TRUE(full.loaded()) << full.problem.Text();
    // Being loaded is not enough: a success must also carry no fault.
    EXPECT_EQ(full.problem.fault, PackageFault::None);
    EXPECT_EQ(full.blockStart, expectedStart);
    ExpectSameHeader(full.header, f.TrueHeader());
    EXPECT_EQ(full.printerName, f.printerName);
    EXPECT_EQ(full.firmwareVersion, f.firmwareVersion);
    EXPECT_EQ(full.modelKey, f.modelKey);
    // The licence is optional in the result, but a good package must yield it even when it is
    // empty, as in "licence length 0".
    ASSERT_TRUE(full.licenceText.has_value());
    EXPECT_EQ(*full.licenceText, f.licenceText);
    // Callers hand the texts on as C strings: each must end in a zero byte.
    EXPECT_EQ(full.printerName.c_str()[full.printerName.size()], '\0');
    EXPECT_EQ(full.licenceText->c_str()[full.licenceText->size()], '\0');

    PackageHeader header;
    std::int64_t blockStart = -1;
    // The header-only read must find the same block start and header as the full read, since the
    // payload reader is driven by its results.
    ASSERT_TRUE(package::ReadPackageHeader(path, header, blockStart));
    EXPECT_EQ(blockStart, full.blockStart);
    ExpectSameHeader(header, full.header);

    // Chunks of 1 byte, of 7 bytes (which divides none of the image sizes evenly) and of 1 MiB,
    // which is larger than any image in this table and so reads the whole image in one call.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        EXPECT_EQ(ReadImage(path, blockStart, header, chunk), f.image) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, WellFormedPackage, ::testing::ValuesIn(kWellFormed),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

// Like Case, but it also carries the fault every reader must report and a piece of text its detail
// must contain.
struct MalformedCase {
    const char* name;
    std::function<void(PackageFixture&)> change;
    // An empty detail is found at position 0 of any string, so cases that give none check only the
    // fault.
    PackageFault fault;       // the rule it breaks
    const char* detail = "";  // part of the figures that show it
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

using H = PackageHeader;
using F = PackageFault;

// Each case breaks one rule: marker, trailer length, header size, negative or overlong header
// values, texts or image outside the block, or an empty image.
const MalformedCase kMalformed[] = {
    {"marker differs in its first byte", [](PackageFixture& f) { f.marker[0] = '+'; }, F::NoMarker},
    {"marker differs in its last byte", [](PackageFixture& f) { f.marker[7] = '_'; }, F::NoMarker},
    {"marker in other case", [](PackageFixture& f) { f.marker = "-ABCDEF-"; }, F::NoMarker},
    {"marker followed by a newline", [](PackageFixture& f) { f.trailing = "\n"; }, F::NoMarker},
    {"marker followed by a zero byte", [](PackageFixture& f) { f.trailing = std::string(1, '\0'); },
     F::NoMarker},
    {"marker with a terminator in its place",
     [](PackageFixture& f) { f.marker = std::string("-abcdef\0", 8); }, F::NoMarker},
    {"block length negative", [](PackageFixture& f) { f.blockLength = -1; }, F::BlockLengthNegative,
     "block length -1"},
    {"block length most negative", [](PackageFixture& f) { f.blockLength = INT32_MIN; },
     F::BlockLengthNegative, "-2147483648"},
    {"block reaches before the file",
     [](PackageFixture& f) { f.blockLength = std::int32_t(f.Bytes().size()) - 11; },
     F::BlockBeyondFile},
    {"block length of the largest value", [](PackageFixture& f) { f.blockLength = INT32_MAX; },
     F::BlockBeyondFile, "2147483647-byte block"},
    {"block too short for the header",
     [](PackageFixture& f) {
         // With no program the block starts at the file's start, so only its size, which is too
         // small for a header, is wrong.
         f.program.clear();
         f.blockBytes = 23;
     },
     F::HeaderTruncated, "23-byte block"},
    {"negative payload offset",
     [](PackageFixture& f) { f.header = WithField(f, &H::payloadOffset, -1); },
     F::HeaderValueNegative, "payload offset -1"},
    {"negative payload size",
     [](PackageFixture& f) { f.header = WithField(f, &H::payloadSize, -20); },
     F::HeaderValueNegative, "payload size -20"},
    {"negative printer name length",
     [](PackageFixture& f) { f.header = WithField(f, &H::printerNameLength, -1); },
     F::HeaderValueNegative, "printer name length -1"},
    {"negative firmware version length",
     [](PackageFixture& f) { f.header = WithField(f, &H::firmwareVersionLength, INT32_MIN); },
     F::HeaderValueNegative, "firmware version length -2147483648"},
    {"negative model key length",
     [](PackageFixture& f) { f.header = WithField(f, &H::modelKeyLength, -4); },
     F::HeaderValueNegative, "model key length -4"},
    {"negative licence length",
     [](PackageFixture& f) { f.header = WithField(f, &H::licenceTextLength, -1); },
     F::HeaderValueNegative, "licence text length -1"},
    {"printer name of 256 bytes", [](PackageFixture& f) { f.printerName = std::string(256, 'n'); },
     F::ShortTextTooLong, "printer name length 256"},
    {"firmware version of 256 bytes",
     [](PackageFixture& f) { f.firmwareVersion = std::string(256, 'v'); }, F::ShortTextTooLong,
     "firmware version length 256"},
    {"model key of 256 bytes", [](PackageFixture& f) { f.modelKey = std::string(256, 'k'); },
     F::ShortTextTooLong, "model key length 256"},
    {"licence reaches beyond the block",
     [](PackageFixture& f) { f.header = LicenceLastWithLength(f, 1 << 20); }, F::TextsBeyondBlock},
    {"licence reaches beyond the block by one byte",
     [](PackageFixture& f) {
         // The image is cleared, so the licence is the block's last part, and one byte more than
         // its real length reaches exactly one byte past the block.
         f.header = LicenceLastWithLength(f, std::int32_t(f.licenceText.size()) + 1);
     },
     F::TextsBeyondBlock},
    {"licence length of the largest value",
     [](PackageFixture& f) { f.header = WithField(f, &H::licenceTextLength, INT32_MAX); },
     F::TextsBeyondBlock},
    {"texts whose sum passes the 32-bit range",
     [](PackageFixture& f) {
         // The licence and printer name lengths alone sum to 2147483837, past INT32_MAX. The
         // detail's 2147483873 can only appear if the reader adds them in a type wider than 32
         // bits.
         PackageHeader h = WithField(f, &H::licenceTextLength, INT32_MAX - 10);
         h.printerNameLength = 200;
         f.header = h;
     },
     F::TextsBeyondBlock, "block offset 2147483873"},
    {"block cut inside the texts", [](PackageFixture& f) { f.blockBytes = 30; },
     F::TextsBeyondBlock, "past the 30-byte block"},
    {"block cut inside the licence",
     [](PackageFixture& f) { f.blockBytes = f.PlainBlock().size() - f.image.size() - 2; },
     F::TextsBeyondBlock},
    {"image beyond the block by one byte",
     [](PackageFixture& f) {
         // The image is last in the block, so claiming one byte more than it holds ends one byte
         // past the block.
         f.header = WithField(f, &H::payloadSize, std::int32_t(f.image.size()) + 1);
     },
     F::ImageBeyondBlock},
    {"image offset beyond the block",
     [](PackageFixture& f) { f.header = WithField(f, &H::payloadOffset, 1 << 30); },
     F::ImageBeyondBlock},
    {"image offset and size past the 32-bit range together",
     [](PackageFixture& f) {
         // INT32_MAX + INT32_MAX = 4294967294, as the detail expects. In 32-bit arithmetic this
         // sum would wrap.
         PackageHeader h = WithField(f, &H::payloadOffset, INT32_MAX);
         h.payloadSize = INT32_MAX;
         f.header = h;
     },
     F::ImageBeyondBlock, "block offset 4294967294"},
    {"block cut inside the image",
     [](PackageFixture& f) { f.blockBytes = f.PlainBlock().size() - 1; }, F::ImageBeyondBlock},
    // An empty image is no firmware: sent, it would report an update that
    // never happened.
    {"empty image", [](PackageFixture& f) { f.image.clear(); }, F::ImageEmpty},
    {"empty image at the end of a gap",
     [](PackageFixture& f) {
         // The empty image still sits after 40 gap bytes, so ImageEmpty must be decided by the
         // size alone and not by where the image sits.
         f.image.clear();
         f.gap = std::string(40, 'g');
     },
     F::ImageEmpty},
};

class MalformedPackage : public ::testing::TestWithParam<MalformedCase> {};

// The same damaged file goes through the check, the full read, the header-only read and, where it
// applies, the payload reader.
TEST_P(MalformedPackage, CountsAsMissingAndEveryReaderNamesTheRuleItBreaks) {
    const MalformedCase& c = GetParam();
    PackageFixture f;
    c.change(f);
    testsupport::TempDir dir;
    const std::string path = dir.File("update");
    f.WriteTo(path);

    // CheckPackage works on a FileSource and returns the fault, a detail text and whatever header
    // and block start it managed to recover.
    const package::PackageCheck check = package::CheckPackage(package::FileSource(path));
    EXPECT_EQ(check.problem.fault, c.fault) << check.problem.Text();
    EXPECT_NE(check.problem.detail.find(c.detail), std::string::npos) << check.problem.Text();

    const package::PackageContents full = package::ReadPackage(path);
    // The file opens, but it counts as no package at all, with every text empty and no licence.
    EXPECT_EQ(full.status, package::ReadStatus::NoPackage);
    EXPECT_EQ(full.problem.fault, c.fault) << full.problem.Text();
    EXPECT_EQ(full.printerName, "");
    EXPECT_EQ(full.firmwareVersion, "");
    EXPECT_EQ(full.modelKey, "");
    EXPECT_FALSE(full.licenceText.has_value());

    // A failed header read leaves the caller's header and block start alone.
    PackageHeader header;
    // 12345 and -7 differ from anything the read could store, so any write to the header or block
    // start would show.
    header.payloadSize = 12345;
    std::int64_t blockStart = -7;
    package::PackageProblem problem;
    EXPECT_FALSE(package::ReadPackageHeader(path, header, blockStart, &problem));
    EXPECT_EQ(problem.fault, c.fault) << problem.Text();
    EXPECT_EQ(header.payloadSize, 12345);
    EXPECT_EQ(blockStart, -7);

    // Handed the header the file holds, the payload reader refuses it too.
    if (check.header && check.blockStart) {
        package::PayloadReader reader;
        // This runs only for cases where the check got far enough to recover both the header and
        // the block start. Opening the file still succeeds; it is Seek that must refuse.
        ASSERT_TRUE(reader.Open(path));
        EXPECT_FALSE(reader.Seek(*check.blockStart, *check.header));
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, MalformedPackage, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

// Raw bytes written as they are, for files too small or too odd for the fixture to build.
struct TinyCase {
    const char* name;
    std::string bytes;
    PackageFault fault;
};

void PrintTo(const TinyCase& c, std::ostream* out) {
    *out << c.name;
}

// A trailer is a 4-byte length followed by the 8-byte marker, 12 bytes in all. Fewer than 8 bytes
// cannot hold the marker, and fewer than 12 cannot hold the trailer. N 0 leaves a block with no
// room for a header, and N 24 asks for bytes before a trailer that has nothing in front of it.
const TinyCase kTiny[] = {
    {"empty", "", F::NoMarker},
    {"seven bytes of the marker", "abcdef-", F::NoMarker},
    {"marker alone", "-abcdef-", F::TrailerTruncated},
    {"eleven bytes ending in the marker", std::string("\0\0\0-abcdef-", 11), F::TrailerTruncated},
    {"trailer alone with N 0", std::string("\0\0\0\0-abcdef-", 12), F::HeaderTruncated},
    {"trailer alone with N 24", std::string("\x18\0\0\0-abcdef-", 12), F::BlockBeyondFile},
};

class TinyFile : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinyFile, CountsAsMissingForTheRuleItBreaks) {
    const TinyCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File("tiny");
    {
        // Written in binary mode so the zero bytes and the exact length reach the file unchanged.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
    }
    const package::PackageContents full = package::ReadPackage(path);
    EXPECT_EQ(full.status, package::ReadStatus::NoPackage);
    EXPECT_EQ(full.problem.fault, c.fault) << full.problem.Text();
    PackageHeader header;
    std::int64_t blockStart = 0;
    // The header-only read must reject the file as well.
    EXPECT_FALSE(package::ReadPackageHeader(path, header, blockStart));
}

INSTANTIATE_TEST_SUITE_P(Files, TinyFile, ::testing::ValuesIn(kTiny),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(PackageReaders, NeverOpenWhatIsNotARegularFile) {
    testsupport::TempDir dir;
    // None of these is opened: a FIFO would wait for a writer forever.
    const std::string fifo = dir.File("fifo");
    // Mode 0600 with ASSERT: without the FIFO the loop would test only two of its three paths.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, a directory and a FIFO must each give NotOpened with FileUnreadable from the
    // full read, and a failure from the header read and from PayloadReader::Open.
    for (const std::string& notAFile : {dir.File("does-not-exist"), dir.path(), fifo}) {
        SCOPED_TRACE(notAFile);
        const package::PackageContents full = package::ReadPackage(notAFile);
        EXPECT_EQ(full.status, package::ReadStatus::NotOpened);
        EXPECT_EQ(full.problem.fault, PackageFault::FileUnreadable);
        PackageHeader header;
        std::int64_t blockStart = 0;
        EXPECT_FALSE(package::ReadPackageHeader(notAFile, header, blockStart));
        package::PayloadReader reader;
        EXPECT_FALSE(reader.Open(notAFile));
    }
}

TEST(PackageReaders, ReadWhatTheWriterPacked) {
    testsupport::TempDir dir;
    const std::string path = dir.File("korvane-update");
    packer::PackageContent content = testsupport::DemoContent();
    // The 3-byte gap moves where the image starts; the check below requires that this offset not
    // be a multiple of 16.
    content.payloadGap = 3;
    // (3 << 20) + 5 = 3145733 bytes, so the 1 MiB chunked read below takes three full chunks and a
    // last chunk of 5 bytes.
    const std::vector<std::uint8_t> image = testsupport::MakeImage((3 << 20) + 5);
    testsupport::PackUpdate(path, content, image);

    const package::PackageContents full = package::ReadPackage(path);
    ASSERT_TRUE(full.loaded());
    EXPECT_EQ(full.printerName, content.printerName);
    EXPECT_EQ(full.firmwareVersion, content.firmwareVersion);
    EXPECT_EQ(full.modelKey, content.modelKey);
    EXPECT_EQ(full.licenceText, content.licenceText);
    // The image starts at an offset that is not a multiple of 16, so a reader
    // that restarted the key at the image would fail here.
    EXPECT_NE(full.header.payloadOffset % 16, 0);
    const std::string read = ReadImage(path, full.blockStart, full.header, 1 << 20);
    // Using EXPECT_TRUE on == keeps a failure from printing both 3 MiB strings, as EXPECT_EQ
    // would.
    EXPECT_TRUE(read == std::string(image.begin(), image.end()));
}

TEST(PayloadReader, ReportsAShortReadInsteadOfDescramblingGarbage) {
    testsupport::TempDir dir;
    PackageFixture f;
    const std::string path = dir.File("update");
    f.WriteTo(path);
    PackageHeader header;
    std::int64_t blockStart = 0;
    ASSERT_TRUE(package::ReadPackageHeader(path, header, blockStart));

    // Asking for more than the file holds (as when the file shrank after the
    // header read) fails instead of handing on a partly filled chunk.
    package::PayloadReader reader;
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(reader.Seek(blockStart, header));
    // The buffer is the size of the whole file, which is more than is left after the seek to the
    // image's start.
    std::vector<std::uint8_t> tooMuch(f.Bytes().size());
    EXPECT_FALSE(reader.ReadChunk(tooMuch));
    // The failed read must not move the reader: it still stands at the image's start.
    EXPECT_EQ(reader.BlockOffset(), header.payloadOffset);
}

}  // namespace
