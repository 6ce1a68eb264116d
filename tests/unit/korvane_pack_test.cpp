// korvane-pack run as the vendor runs it: a real process on real files. Its
// outputs must be complete or absent, never half written, whatever goes wrong.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "package/integrity_record.h"
#include "package/package_check.h"
#include "package/package_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one korvane-pack run. exitCode stays -1 when the process did not start or did not
// finish in time.
struct Result {
    int exitCode = -1;
    bool crashed = false;
    std::string out;
    std::string err;
};

// Runs korvane-pack with args; the child may get a file size limit (bytes).
Result Pack(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    QProcess process;
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    if (fileSizeLimit != RLIM_INFINITY) {
        // The modifier runs in the child between fork and exec, so the file size limit binds
        // korvane-pack alone, not the test process. Writes past the limit then fail, which the
        // "File too large" case depends on.
        process.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(KORVANE_PACK_EXE, list);
    Result r;
    // Waits up to 30 s for the start and 120 s for the finish. A hung child is killed so it cannot
    // outlive the test, and the Result returned keeps exitCode -1.
    if (!process.waitForStarted(30'000) || !process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished(10'000);
        ADD_FAILURE() << "korvane-pack did not finish";
        return r;
    }
    // Output is collected only after the process has ended. A crash is recorded separately because
    // the exit code says nothing useful after a CrashExit.
    r.crashed = process.exitStatus() == QProcess::CrashExit;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

// Returns the whole file as bytes, or an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream truncates any existing file and is closed by the end of the statement, so
// the bytes are on disk before the next step.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects bare file names one level deep. The set makes comparisons ignore the order in which the
// directory lists its entries.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Inputs for a build: licence and image files in dir.
struct Inputs {
    // The default image has (3 << 20) + 7 = 3145735 bytes, which is not a power-of-two length. The
    // record cases rely on this default: the image's last byte sits 3145734 bytes after its start.
    explicit Inputs(const testsupport::TempDir& dir, std::size_t imageSize = (3 << 20) + 7)
        : licence(dir.File("licence.txt")), image(dir.File("image.bin")) {
        const auto bytes = testsupport::MakeImage(imageSize, 21);
        imageBytes.assign(bytes.begin(), bytes.end());
        WriteFile(licence, licenceText);
        WriteFile(image, imageBytes);
    }
    // The positions in this list are fixed: index 2 holds the program path and index 6 the
    // version. The in-place repack overwrites both by index.
    std::vector<std::string> BuildArgs(const std::string& output) const {
        return {"build",
                "--program",
                KORVANE_EXE,
                "--printer-name",
                "KV-7000 シリーズ",
                "--version",
                "Ver 2.31",
                "--model-key",
                "KV-7",
                "--licence",
                licence,
                "--image",
                image,
                "-o",
                output};
    }
    std::string licence;
    std::string image;
    // Multi-byte UTF-8 text, so its size in bytes differs from its character count; the expected
    // block size is computed from size().
    std::string licenceText = "使用許諾契約書\n\n条件をお読みください。\n";
    std::string imageBytes;
};

TEST(KorvanePack, BuildInspectAndExtractGiveBackTheImage) {
    testsupport::TempDir dir;
    const Inputs in(dir);
    const std::string update = dir.File("update");
    std::vector<std::string> args = in.BuildArgs(update);
    // A payload gap of 5 moves the image's start away from where the default layout would put it.
    args.insert(args.end(), {"--payload-gap", "5"});
    const Result built = Pack(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const std::string program = ReadFile(KORVANE_EXE);
    const std::string packed = ReadFile(update);
    // The package must begin with an unchanged copy of the program, with the block after it.
    EXPECT_EQ(packed.substr(0, program.size()), program);
    struct stat st {};
    ASSERT_EQ(::stat(update.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the update must stay executable";

    const Result shown = Pack({"inspect", update});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Inspect must quote the printer name, version and model key, call the package well formed and
    // show the licence text.
    for (const char* text : {"\"KV-7000 シリーズ\"", "\"Ver 2.31\"", "\"KV-7\"", "well formed",
                             "条件をお読みください。"}) {
        EXPECT_NE(shown.out.find(text), std::string::npos) << text << " not in\n" << shown.out;
    }

    const std::string image = dir.File("extracted.bin");
    const Result extracted = Pack({"extract", update, "-o", image});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    // Compared with == rather than EXPECT_EQ, so a failure does not print megabytes of image.
    EXPECT_TRUE(ReadFile(image) == in.imageBytes);
    // Exactly these four files are expected: build and extract must leave no temporary or extra
    // file.
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"licence.txt", "image.bin", "update", "extracted.bin"}));
}

TEST(KorvanePack, RepackingReplacesThePackageAndKeepsTheProgramOnce) {
    testsupport::TempDir dir;
    const Inputs in(dir);
    const std::string first = dir.File("first");
    ASSERT_EQ(Pack(in.BuildArgs(first)).exitCode, 0);

    const std::string second = dir.File("second");
    const std::string newImage = dir.File("new-image.bin");
    WriteFile(newImage, "a much smaller image");
    // The first package itself is passed as --program. The builder must take only the program part
    // from it and must not leave the old block behind the program.
    const std::vector<std::string> again = {"build",   "--program", first,      "--printer-name",
                                            "KV-8000", "--version", "Ver 3",    "--model-key",
                                            "KV-8",    "--licence", in.licence, "--image",
                                            newImage,  "-o",        second};
    ASSERT_EQ(Pack(again).exitCode, 0);

    const std::string program = ReadFile(KORVANE_EXE);
    const std::string packed = ReadFile(second);
    EXPECT_EQ(packed.substr(0, program.size()), program);
    const package::PackageContents c = package::ReadPackage(second);
    ASSERT_TRUE(c.loaded());
    // The new block starts right after the program, which proves the old block was dropped.
    EXPECT_EQ(c.blockStart, std::int64_t(program.size()));
    EXPECT_EQ(c.printerName, "KV-8000");
    // Header, texts, the 48-byte integrity record, image.
    const std::size_t block = 24 + 7 + 5 + 4 + in.licenceText.size() + 48 + 20;
    EXPECT_EQ(packed.size(), program.size() + block + 12);

    // In place: the output replaces the program it was read from.
    std::vector<std::string> inPlace = again;
    // Program and output are now the same file. "Ver 4" is as long as "Ver 3", so the expected
    // size stays the same.
    inPlace[2] = second;
    inPlace[6] = "Ver 4";
    ASSERT_EQ(Pack(inPlace).exitCode, 0);
    EXPECT_EQ(ReadFile(second).size(), program.size() + block + 12);
    EXPECT_EQ(package::ReadPackage(second).firmwareVersion, "Ver 4");
    // Five names are expected: licence.txt, image.bin, first, second and new-image.bin.
    EXPECT_EQ(Listing(dir.path()).size(), 5u) << "a temporary file was left behind";
}

TEST(KorvanePack, RefusesWhatAPackageCannotHoldAndLeavesNoOutput) {
    testsupport::TempDir dir;
    // The 4 MiB image is larger than the 1 MiB file size limit of the last case, so that build
    // fails partway through the copy.
    const Inputs in(dir, 4 << 20);
    // Sparse files: sizes past the format's 32-bit limits without the bytes.
    const std::string hugeImage = dir.File("huge-image.bin");
    const std::string hugeLicence = dir.File("huge-licence.txt");
    WriteFile(hugeImage, "");
    WriteFile(hugeLicence, "");
    const std::string emptyImage = dir.File("empty-image.bin");
    WriteFile(emptyImage, "");
    // 1 << 31 = 2147483648 bytes, one more than the largest signed 32-bit value. resize_file gives
    // the file that size without writing its bytes.
    fs::resize_file(hugeImage, std::uintmax_t{1} << 31);
    fs::resize_file(hugeLicence, std::uintmax_t{1} << 31);
    fs::create_directory(dir.File("a-directory"));
    std::string katakana;  // 86 characters, 258 bytes
    for (int i = 0; i < 86; ++i) katakana += "シ";

    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
        const char* message;   // part of what the tool must say
        rlim_t fileSizeLimit;  // for the child, or RLIM_INFINITY
    };
    // Returns an edit that overwrites the value after option when the option is present, and
    // appends option and value otherwise. For example, set("--payload-gap", "-1") appends both,
    // because BuildArgs has no gap.
    auto set = [](const char* option, std::string value) {
        return [option, value](std::vector<std::string>& args) {
            auto at = std::find(args.begin(), args.end(), option);
            if (at == args.end()) {
                args.insert(args.end(), {option, value});
            } else {
                *(at + 1) = value;
            }
        };
    };
    // Every case must fail without crashing, put the given message on stderr and leave the
    // directory listing as it was.
    const Case cases[] = {
        {"printer name of 256 bytes", set("--printer-name", std::string(256, 'n')),
         "--printer-name", RLIM_INFINITY},
        {"firmware version of 256 bytes", set("--version", std::string(256, '2')), "--version",
         RLIM_INFINITY},
        {"model key of 86 characters in 258 bytes", set("--model-key", katakana), "--model-key",
         RLIM_INFINITY},
        {"image of 2 GiB", set("--image", hugeImage), "2 GiB", RLIM_INFINITY},
        {"empty image", set("--image", emptyImage), "the image is empty", RLIM_INFINITY},
        {"licence of 2 GiB", set("--licence", hugeLicence), "licence file", RLIM_INFINITY},
        {"gap that pushes the image past 2 GiB", set("--payload-gap", "2147483000"), "2 GiB",
         RLIM_INFINITY},
        {"negative gap", set("--payload-gap", "-1"), "--payload-gap", RLIM_INFINITY},
        {"missing image", set("--image", dir.File("no-such-image")), "--image", RLIM_INFINITY},
        {"image that is a directory", set("--image", dir.File("a-directory")), "--image",
         RLIM_INFINITY},
        {"missing program", set("--program", dir.File("no-such-program")), "--program",
         RLIM_INFINITY},
        {"missing model key",
         [](std::vector<std::string>& args) {
             // Erases the option and its value together. BuildArgs always contains --model-key, so
             // at is a valid position.
             const auto at = std::find(args.begin(), args.end(), "--model-key");
             args.erase(at, at + 2);
         },
         "--model-key", RLIM_INFINITY},
        {"output in a missing directory", set("-o", dir.File("no-such-dir/update")),
         "cannot create", RLIM_INFINITY},
        {"output that is a directory", set("-o", dir.File("a-directory")), "cannot create",
         RLIM_INFINITY},
        // The disk fills up halfway: the write fails in the middle of the copy.
        {"file size limit reached while writing", [](std::vector<std::string>&) {},
         "File too large", 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // output stays the path update even when a case points -o elsewhere. The old-output round
        // and the cleanup work on this path only.
        const std::string output = dir.File("update");
        std::vector<std::string> args = in.BuildArgs(output);
        c.change(args);
        // When -o names the existing directory, the old-output round writes no old update first,
        // so both rounds run the same way.
        const bool toDirectory =
            *(std::find(args.begin(), args.end(), "-o") + 1) == dir.File("a-directory");
        // Each case runs once with no earlier output and once over an existing update, which must
        // come through the failed build byte for byte.
        for (const bool outputExists : {false, true}) {
            if (outputExists && !toDirectory) WriteFile(output, "the old update");
            // Taken after any old update is written, so the comparison catches only new files,
            // temporary ones included.
            const std::set<std::string> before = Listing(dir.path());
            const Result r = Pack(args, c.fileSizeLimit);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_FALSE(r.crashed);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(Listing(dir.path()), before) << "an output or temporary file appeared";
            if (outputExists && !toDirectory) {
                EXPECT_EQ(ReadFile(output), "the old update");
            }
            // Removes the old update so that the next round and the next case start from the same
            // directory.
            fs::remove(output);
        }
    }
}

struct MalformedCase {
    const char* name;
    std::function<void(testsupport::PackageFixture&)> change;
    package::PackageFault fault;  // the rule inspect names
    const char* detail;           // part of the figures it gives
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

using H = package::PackageHeader;
using F = package::PackageFault;

// Each case spoils one part of an otherwise valid fixture package. The trailing newline shows that
// the marker must end the file exactly, and the block length case expects its figure, 1 << 20 =
// 1048576, in the output.
const MalformedCase kMalformed[] = {
    {"wrong marker", [](auto& f) { f.marker[3] = 'X'; }, F::NoMarker, "-abcdef-"},
    {"newline after the marker", [](auto& f) { f.trailing = "\n"; }, F::NoMarker, "-abcdef-"},
    {"negative block length", [](auto& f) { f.blockLength = -3; }, F::BlockLengthNegative,
     "block length -3 is negative"},
    {"block longer than the file", [](auto& f) { f.blockLength = 1 << 20; }, F::BlockBeyondFile,
     "1048576-byte block does not fit"},
    {"negative model key length",
     [](auto& f) {
         // Built from the true header, so only modelKeyLength is wrong in what is written.
         H h = f.TrueHeader();
         h.modelKeyLength = -1;
         f.header = h;
     },
     F::HeaderValueNegative, "model key length -1 is negative"},
    {"printer name of 256 bytes", [](auto& f) { f.printerName = std::string(256, 'p'); },
     F::ShortTextTooLong, "printer name length 256"},
    {"licence past the block", [](auto& f) { f.blockBytes = 40; }, F::TextsBeyondBlock,
     "past the 40-byte block"},
    {"empty image",
     [](auto& f) {
         f.image.clear();
         f.gap = "gap";
     },
     F::ImageEmpty, ""},
    {"image past the block",
     [](auto& f) {
         // Claims one image byte more than the block holds.
         H h = f.TrueHeader();
         h.payloadSize += 1;
         f.header = h;
     },
     F::ImageBeyondBlock, "image ends at block offset"},
};

class KorvanePackMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Inspect must exit 1 and print the package line with the fault's text plus the case's figures.
// Extract of the same file must also exit 1 and must not create its output.
TEST_P(KorvanePackMalformed, InspectNamesTheRuleAndExtractWritesNothing) {
    const MalformedCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::PackageFixture f;
    c.change(f);
    const std::string path = dir.File("update");
    f.WriteTo(path);
    const Result shown = Pack({"inspect", path});
    EXPECT_EQ(shown.exitCode, 1);
    // The label and its padding must match inspect's output exactly, spaces included.
    const std::string verdict =
        std::string("package:                 not well formed: ") + package::FaultText(c.fault);
    EXPECT_NE(shown.out.find(verdict), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(c.detail), std::string::npos) << shown.out;

    const Result extracted = Pack({"extract", path, "-o", dir.File("image")});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir.File("image")));
}

INSTANTIATE_TEST_SUITE_P(Packages, KorvanePackMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

// A missing path and a directory both make inspect exit 1 with the path in its error message.
TEST(KorvanePack, InspectRefusesWhatIsNoFile) {
    testsupport::TempDir dir;
    for (const std::string& notAPackage : {dir.File("missing"), dir.path()}) {
        const Result r = Pack({"inspect", notAPackage});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(notAPackage), std::string::npos) << r.err;
    }
}

// The image's offset as the package header gives it; it is handed to FlipPackageBit together with
// the update's path.
std::int64_t ImageOffset(const std::string& path) {
    return package::ReadPackage(path).header.payloadOffset;
}

// Where the record starts, derived from the header by IntegrityRecordOffset.
std::int64_t RecordOffset(const std::string& path) {
    return package::IntegrityRecordOffset(package::ReadPackage(path).header);
}

struct RecordCase {
    const char* name;
    bool record;                                     // built with the record
    std::function<void(const std::string&)> damage;  // done to the built update
    const char* verdict;
    const char* recordLine;  // what inspect says of the record
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

// The record holds the algorithm at +8 and the digest from +16, so +16 + 31 is the digest's last
// byte. (3 << 20) + 6 is the last byte of the default 3145735-byte image. The expected algorithm
// 17 is 1 with its 0x10 bit set.
const RecordCase kRecordCases[] = {
    {"intact", true, [](const std::string&) {}, "image verified", "SHA-256 "},
    {"first image byte flipped", true,
     [](const auto& u) { testsupport::FlipPackageBit(u, ImageOffset(u)); }, "image damaged",
     "SHA-256 "},
    {"last image byte flipped", true,
     [](const auto& u) { testsupport::FlipPackageBit(u, ImageOffset(u) + (3 << 20) + 6); },
     "image damaged", "SHA-256 "},
    {"digest in the record flipped", true,
     [](const auto& u) { testsupport::FlipPackageBit(u, RecordOffset(u) + 16 + 31); },
     "image damaged", "SHA-256 "},
    {"algorithm in the record flipped", true,
     [](const auto& u) { testsupport::FlipPackageBit(u, RecordOffset(u) + 8); }, "image damaged",
     "damaged: unknown digest algorithm 17"},
    {"built without a record", false, [](const std::string&) {}, "no integrity record", "none"},
};

class KorvanePackRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(KorvanePackRecord, InspectAndExtractCheckTheImageAgainstIt) {
    const RecordCase& c = GetParam();
    testsupport::TempDir dir;
    const Inputs in(dir);
    const std::string update = dir.File("update");
    std::vector<std::string> args = in.BuildArgs(update);
    // Builds this package with no record at all.
    if (!c.record) args.push_back("--no-integrity-record");
    ASSERT_EQ(Pack(args).exitCode, 0);
    c.damage(update);
    // Only the verdict "image damaged" makes inspect and extract fail; a package without a record
    // still exits 0.
    const bool damaged = std::string(c.verdict) == "image damaged";

    const Result shown = Pack({"inspect", update});
    EXPECT_EQ(shown.exitCode, damaged ? 1 : 0) << shown.err;
    EXPECT_NE(shown.out.find(std::string("integrity check:         ") + c.verdict),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find(std::string("integrity record:        ") + c.recordLine),
              std::string::npos)
        << shown.out;
    if (std::string(c.name) == "intact") {
        // Takes an independent digest from the sha256sum tool; the first 64 characters of its
        // output are the hex digest.
        const std::string sha = [&] {
            QProcess p;
            p.start("sha256sum", {QString::fromStdString(in.image)});
            p.waitForFinished(60'000);
            return p.readAllStandardOutput().left(64).toStdString();
        }();
        // Fails early if sha256sum produced no full digest, instead of searching for a truncated
        // line.
        ASSERT_EQ(sha.size(), 64u);
        // The digest shown is the plain image's, as sha256sum computes it.
        for (const std::string& line :
             {"integrity record:        SHA-256 " + sha, "image SHA-256:           " + sha}) {
            EXPECT_NE(shown.out.find(line), std::string::npos) << shown.out;
        }
    }

    const std::string image = dir.File("image");
    const Result extracted = Pack({"extract", update, "-o", image});
    // A damaged image must leave the directory exactly as the build left it. Only with --force is
    // the image written, at its full length.
    if (damaged) {
        EXPECT_EQ(extracted.exitCode, 1);
        EXPECT_NE(extracted.err.find("image damaged"), std::string::npos) << extracted.err;
        EXPECT_EQ(Listing(dir.path()),
                  (std::set<std::string>{"licence.txt", "image.bin", "update"}))
            << "extract wrote something";
        // Told to, it writes what the file holds.
        const Result forced = Pack({"extract", update, "-o", image, "--force"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        // Only the length is checked, because after a flipped image bit the bytes differ from the
        // input.
        EXPECT_EQ(ReadFile(image).size(), in.imageBytes.size());
    } else {
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        EXPECT_TRUE(ReadFile(image) == in.imageBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Updates, KorvanePackRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(KorvanePack, StoppedWhileWritingLeavesTheWholeOutputOrNone) {
    testsupport::TempDir dir;
    // The image starts at 16 bytes and is then made 256 MiB by resize_file.
    const Inputs in(dir, 16);
    fs::resize_file(in.image, 256 << 20);  // sparse: quick to make, slow enough to write
    const std::string output = dir.File("update");
    // The process is driven directly rather than through Pack, so the test can stop it while it is
    // still running.
    QProcess process;
    QStringList args;
    for (const auto& a : in.BuildArgs(output)) args << QString::fromStdString(a);
    process.start(KORVANE_PACK_EXE, args);
    ASSERT_TRUE(process.waitForStarted(30'000));
    // Stop it once its temporary file exists, that is in the middle of writing
    // (or after it finished, if it was quicker than this loop).
    auto writing = [&] {
        for (const auto& name : Listing(dir.path())) {
            if (name.find(".partial-") != std::string::npos) return true;
        }
        return false;
    };
    // Polls every 5 ms, at most 2000 times (about 10 s), and gives up early once the process has
    // exited.
    for (int i = 0; i < 2000 && !writing() && process.state() != QProcess::NotRunning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // terminate sends SIGTERM. The tool must then leave either no output or a finished one, and no
    // temporary file.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(120'000));

    EXPECT_FALSE(writing()) << "the temporary file was left behind";
    // An output that exists must be whole: the program, the block up to the image's end
    // (payloadOffset + payloadSize), and 12 more bytes.
    if (fs::exists(output)) {
        const package::PackageContents c = package::ReadPackage(output);
        EXPECT_TRUE(c.loaded());
        EXPECT_EQ(fs::file_size(output), fs::file_size(KORVANE_EXE) +
                                             std::uintmax_t(c.header.payloadOffset) +
                                             std::uintmax_t(c.header.payloadSize) + 12);
    }
}

}  // namespace
