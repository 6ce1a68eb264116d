// The command line as an administrator meets it: the real program with
// arguments, as its own process, without a display. What it says about the
// update it carries, and every way a run is refused before anything is sent.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "package/integrity_record.h"
#include "package/package_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/cli_process.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using testsupport::CliProcess;
using testsupport::PackageFixture;

constexpr std::size_t kMiB = 1024 * 1024;

// The program reads no toolkit platform from the environment in this mode;
// the tests' own offscreen setting is removed so it could not hide a window.
const std::vector<std::string> kNoPlatform = {"QT_QPA_PLATFORM="};

// Every run gets 60 seconds and the emptied toolkit platform variable.
CliProcess::Result Korvane(const std::string& exe, const std::vector<std::string>& args) {
    return CliProcess::Run(exe, args, std::chrono::seconds(60), kNoPlatform);
}

class CommandLineTest : public ::testing::Test {
protected:
    // SetUp runs after the members below are initialised, so image_ already holds the image it
    // packs.
    void SetUp() override { testsupport::PackUpdate(exe_, testsupport::DemoContent(), image_); }
    testsupport::TempDir dir_;
    const std::string exe_ = dir_.File("korvane-kv7000");
    // 2 MiB plus 17 bytes is 2097169 bytes, the size info must report.
    const std::vector<std::uint8_t> image_ = testsupport::MakeImage(2 * kMiB + 17);
};

TEST_F(CommandLineTest, VersionNamesTheProgramAndItsUpdateWithoutADisplay) {
    const auto r = Korvane(exe_, {"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "korvane 0.1\nupdate: KV-7000 シリーズ, firmware Ver 2.31\n");

    // KORVANE_EXE is the built program with no package appended. It still answers --version,
    // reporting no update.
    const auto bare = Korvane(KORVANE_EXE, {"--version"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("update: none"), std::string::npos) << bare.out;
}

TEST_F(CommandLineTest, HelpListsCommandsAndExitCodes) {
    const auto r = Korvane(exe_, {"--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* text :
         {"info", "licence", "send", "Exit codes:", "130", "must not target the same printer"}) {
        // Streaming text prints which expected word is missing.
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    // Each command has its own help, which lists the send options.
    const auto send = Korvane(exe_, {"send", "--help"});
    EXPECT_EQ(send.exitCode, 0);
    for (const char* text : {"--to", "--queue", "--accept-licence", "--parallel", "--json"}) {
        EXPECT_NE(send.out.find(text), std::string::npos) << text << "\n" << send.out;
    }
}

TEST_F(CommandLineTest, InfoTellsWhatTheUpdateIsForAsTextAndJson) {
    const auto text = Korvane(exe_, {"info"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("printer name:      KV-7000 シリーズ\n"), std::string::npos)
        << text.out;
    // 2 * 1048576 + 17 = 2097169, matching the image built by the fixture.
    EXPECT_NE(text.out.find("image size:        2097169 bytes\n"), std::string::npos);
    EXPECT_NE(text.out.find("image:             verified\n"), std::string::npos);

    const auto json = Korvane(exe_, {"info", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["printer_name"].toString().toStdString(), "KV-7000 シリーズ");
    EXPECT_EQ(o["firmware_version"].toString().toStdString(), "Ver 2.31");
    EXPECT_EQ(o["model_key"].toString().toStdString(), "KV-7");
    EXPECT_EQ(o["image_bytes"].toInteger(), 2 * 1024 * 1024 + 17);
    EXPECT_EQ(o["image"].toString().toStdString(), "verified");
}

TEST_F(CommandLineTest, PackageTextsInCp932ComeOutAsUtf8) {
    packer::PackageContent content = testsupport::DemoContent();
    content.printerName = "KV-7000 \x83\x56\x83\x8a\x81\x5b\x83\x59";  // シリーズ in CP932
    content.licenceText = "\x8e\x67\x97\x70\x8b\x96\x91\xf8\n";        // 使用許諾 in CP932
    // Packed without an integrity record, so info reports the image as unchecked instead of
    // verified.
    content.integrityRecord = false;
    const std::string exe = dir_.File("korvane-cp932");
    // A separate file, so the fixture's exe_ stays as it was.
    testsupport::PackUpdate(exe, content, image_);

    const auto info = Korvane(exe, {"info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("KV-7000 シリーズ"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("image:             no integrity record"), std::string::npos);
    const auto licence = Korvane(exe, {"licence"});
    EXPECT_EQ(licence.exitCode, 0);
    // The licence is converted from CP932 and printed whole, newline included.
    EXPECT_EQ(licence.out, "使用許諾\n");
}

TEST_F(CommandLineTest, LicencePrintsTheTextAsItIs) {
    const auto r = Korvane(exe_, {"licence"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, testsupport::DemoContent().licenceText);
}

TEST_F(CommandLineTest, DamagedImageIsRefusedBeforeAnythingIsSent) {
    package::PackageHeader header;
    std::int64_t blockStart = 0;
    // Reads the header only to learn where the image starts inside the file.
    ASSERT_TRUE(package::ReadPackageHeader(exe_, header, blockStart));
    // Flips one bit 1000 bytes into the 2 MiB image, so the image no longer matches its integrity
    // record.
    testsupport::FlipPackageBit(exe_, header.payloadOffset + 1000);

    const auto info = Korvane(exe_, {"info"});
    // Exit code 3 marks a package that cannot be used.
    EXPECT_EQ(info.exitCode, 3);
    EXPECT_NE(info.out.find("image:             damaged"), std::string::npos) << info.out;

    // 127.0.0.1 port 21 holds no server here; the refusal comes first anyway.
    const auto send = Korvane(exe_, {"send", "--to", "127.0.0.1", "--accept-licence"});
    EXPECT_EQ(send.exitCode, 3);
    EXPECT_NE(send.err.find("damaged"), std::string::npos) << send.err;
    // The message also tells the user that no upload took place.
    EXPECT_NE(send.err.find("nothing was sent"), std::string::npos) << send.err;
}

TEST_F(CommandLineTest, ProgramWithoutPackageSaysSo) {
    // Each command that needs the package fails alike on a program that has none.
    for (const char* command : {"info", "licence"}) {
        const auto r = Korvane(KORVANE_EXE, {command});
        EXPECT_EQ(r.exitCode, 3) << command;
        EXPECT_NE(r.err.find("carries no update package"), std::string::npos) << r.err;
    }
}

// A package the program cannot use, and what the log must say about it.
struct BadPackageCase {
    const char* name;
    // Makes the update at path (the packed demo update is there already).
    std::function<void(const std::string& path)> make;
    // Matched as a prefix, after "korvane: korvane.package: failed: ".
    std::string logged;  // the start of the one package record
};

// Prints a case by its name instead of its bytes.
void PrintTo(const BadPackageCase& c, std::ostream* out) {
    *out << c.name;
}

// The running program with a hand-made package appended.
void WithFixture(const std::string& path, const std::function<void(PackageFixture&)>& change) {
    // Starts from a whole copy of the built program's bytes. The change then edits the package
    // fields before everything is written to path.
    PackageFixture f;
    std::ifstream program(KORVANE_EXE, std::ios::binary);
    f.program.assign(std::istreambuf_iterator<char>(program), {});
    change(f);
    f.WriteTo(path);
    // Replaces all permissions with owner read, write and execute, so the written file can be run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Reads the package at path and returns the integrity record's offset for its header. A bit 8
// bytes past it is flipped by one case below.
std::int64_t BlockOffsetOfRecord(const std::string& path) {
    return package::IntegrityRecordOffset(package::ReadPackage(path).header);
}

const BadPackageCase kBadPackages[] = {
    {"no package",
     [](const std::string& path) {
         // A plain copy of the program, overwriting the packed update, so no package marker is
         // found.
         std::filesystem::copy_file(KORVANE_EXE, path,
                                    std::filesystem::copy_options::overwrite_existing);
     },
     "read package: no marker"},
    {"empty image",
     [](const std::string& path) { WithFixture(path, [](PackageFixture& f) { f.image.clear(); }); },
     "read package: image length zero"},
    {"licence beyond the block",
     [](const std::string& path) {
         WithFixture(path, [](PackageFixture& f) {
             // The block is made one byte shorter than the plain block minus the image. With a
             // 900-byte plain block and a 600-byte image, it becomes 299, so the texts run past
             // the block's end.
             f.blockBytes = f.PlainBlock().size() - f.image.size() - 1;
         });
     },
     "read package: texts beyond the block: the texts end at block offset"},
    {"image byte flipped",
     [](const std::string& path) {
         // Flips a bit 9 bytes into the image; the header and record stay intact.
         testsupport::FlipPackageBit(path, package::ReadPackage(path).header.payloadOffset + 9);
     },
     "check image: image does not match its integrity record"},
    {"record algorithm flipped",
     [](const std::string& path) {
         testsupport::FlipPackageBit(path, BlockOffsetOfRecord(path) + 8);
     },
     "check image: integrity record damaged: unknown digest algorithm 17"},
};

class CommandLineBadPackageTest : public CommandLineTest,
                                  public ::testing::WithParamInterface<BadPackageCase> {};

// Whatever the user is told, the log names the rule the package breaks, once
// per run, and nothing else about the package.
TEST_P(CommandLineBadPackageTest, LeavesOnePackageRecordNamingTheRule) {
    // Rebuilds exe_ over the update SetUp packed, before either run.
    GetParam().make(exe_);
    // 127.0.0.1 port 21 holds no server here; the package is refused first.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info"},
          std::vector<std::string>{"send", "--to", "127.0.0.1", "--accept-licence"}}) {
        // Failure messages say which of the two runs they belong to.
        SCOPED_TRACE(args[0]);
        const auto r = Korvane(exe_, args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        std::vector<std::string> records;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            // Keeps only the lines of the package log. Other log lines on stderr are ignored.
            if (line.find("korvane.package") != std::string::npos) records.push_back(line);
        }
        // Exactly one package record per run, whether info or send was run.
        ASSERT_EQ(records.size(), 1u) << r.err;
        EXPECT_EQ(records[0].rfind("korvane: korvane.package: failed: " + GetParam().logged, 0), 0u)
            << records[0];
    }
}

// These names hold spaces, which gtest does not allow in test names, so they pass through
// CaseName.
INSTANTIATE_TEST_SUITE_P(Packages, CommandLineBadPackageTest, ::testing::ValuesIn(kBadPackages),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // 2 marks a usage error and 4 a licence not accepted.
    int exitCode;
    std::string said;  // on stderr
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

const UsageCase kUsage[] = {
    // Toolkit options are not passed on: no hidden wizard, a usage error.
    {"toolkit_platform_option", {"-platform", "offscreen"}, 2, "--help"},
    {"unknown_option", {"--frobnicate"}, 2, "--help"},
    {"unknown_command", {"flash"}, 2, "--help"},
    {"options_without_command", {"--json"}, 2, "--help"},
    {"send_without_target", {"send", "--accept-licence"}, 2, "--to ADDRESS"},
    {"three_numbers", {"send", "--to", "10.0.0", "--accept-licence"}, 2, "not an IPv4 address"},
    {"number_over_255",
     {"send", "--to", "10.0.0.256", "--accept-licence"},
     2,
     "not an IPv4 address"},
    {"port_given", {"send", "--to", "10.0.0.1:21", "--accept-licence"}, 2, "not an IPv4 address"},
    {"host_name",
     {"send", "--to", "printer.example", "--accept-licence"},
     2,
     "not an IPv4 address"},
    {"five_numbers", {"send", "--to", "10.0.0.1.5", "--accept-licence"}, 2, "not an IPv4 address"},
    {"same_printer_twice",
     {"send", "--to", "10.0.0.1", "--to", "010.000.000.001", "--accept-licence"},
     2,
     "given twice"},
    {"address_and_queue",
     {"send", "--to", "10.0.0.1", "--queue", "KV7000", "--accept-licence"},
     2,
     "excludes"},
    {"parallel_zero",
     {"send", "--to", "10.0.0.1", "--parallel", "0", "--accept-licence"},
     2,
     "--parallel"},
    {"licence_not_accepted", {"send", "--to", "10.0.0.1"}, 4, "korvane licence"},
};

class CommandLineUsageTest : public CommandLineTest,
                             public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLineUsageTest, RefusedWithItsCodeAndNothingSent) {
    const UsageCase& c = GetParam();
    const auto r = Korvane(exe_, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // Nothing reaches stdout: a refused run prints only to stderr.
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Usage, CommandLineUsageTest, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
