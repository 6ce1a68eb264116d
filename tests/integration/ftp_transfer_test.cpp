// The main road end to end: a packed update executable, the real wizard
// clicked through (offscreen), a real FTP server on loopback, and the file
// that arrives compared with the image.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "res/resource_ids.h"
#include "tests/support/diagnostics_capture.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

using testsupport::FtpTestServer;
using testsupport::ProgressSample;
using testsupport::WizardDriver;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr auto kServerLag = std::chrono::seconds(10);  // the server's report after our last step

const std::string kTemplatePercent = "   0%　";  // the page's text before any run
const ProgressSample kBeforeRange{100, 0, kTemplatePercent};

const std::vector<std::string> kExpectedCommands = {
    "USER username",    "PASS trelvoxa",    "PWD", "PASV", "TYPE I",
    "STOR korvane.dat", "SIZE korvane.dat", "QUIT"};

struct ImageCase {
    const char* name;
    std::size_t size;
    std::int64_t payloadGap;            // filler between the licence and the image
    std::vector<ProgressSample> shown;  // what the page showed, in order
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

// The bar counts whole MiB, the position chunks: with a partial last chunk the
// bar is full one chunk early and stays full.
const ImageCase kImageCases[] = {
    {"one_byte", 1, 0, {kBeforeRange, {1, 0, kTemplatePercent}, {1, 1, "100%"}}},
    {"three_mib",
     3 * kMiB,
     0,
     {kBeforeRange, {3, 0, kTemplatePercent}, {3, 1, " 33%"}, {3, 2, " 66%"}, {3, 3, "100%"}}},
    {"two_and_a_half_mib",
     5 * kMiB / 2,
     0,
     {kBeforeRange, {2, 0, kTemplatePercent}, {2, 1, " 40%"}, {2, 2, " 80%"}, {2, 2, "100%"}}},
    // The image starts at an offset whose key index is not where the licence
    // ends, and its chunks straddle key positions.
    {"image_apart_from_licence",
     kMiB + 7,
     4099,
     {kBeforeRange, {1, 0, kTemplatePercent}, {1, 1, " 99%"}, {1, 1, "100%"}}},
};

class FtpTransferTest : public ::testing::TestWithParam<ImageCase> {
protected:
    std::string Pack(const std::vector<std::uint8_t>& image, std::int64_t gap = 0) {
        packer::PackageContent content = testsupport::DemoContent();
        content.payloadGap = gap;
        const std::string path = dir_.File("KorvaneUpdate.exe");
        testsupport::PackUpdate(path, content, image);
        return path;
    }

    testsupport::TempDir dir_;
    testsupport::MessageBoxRecorder boxes_;
    FtpTestServer server_;
    testsupport::ScopedFtpSettings settings_{server_.port()};
};

TEST_P(FtpTransferTest, ImageArrivesWholeWithProgressPerChunk) {
    const ImageCase& c = GetParam();
    const std::vector<std::uint8_t> image = testsupport::MakeImage(c.size, 7);
    WizardDriver wizard(Pack(image, c.payloadGap));
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    const testsupport::DiagnosticsCapture log;

    // The status word beside the percentage names the FTP road while shown.
    const platform::Control& status = *wizard.dlg().Page(4)->GetDlgItem(res::IDC_STATUS);
    std::set<std::string> statusShown;
    const std::vector<ProgressSample> shown = wizard.Execute([&] {
        if (status.IsWindowVisible()) statusShown.insert(status.GetWindowText());
    });

    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(statusShown, std::set<std::string>{"　　転送完了"});
    EXPECT_EQ(status.GetWindowText(), "　　転送完了");
    EXPECT_TRUE(wizard.StayedLocked());
    EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は正常に終了しました。");
    EXPECT_EQ(wizard.ResultAdvice(),
              "アップデートが終了したら自動的にプリンタが再起動します。\n"
              "アップデートが終了するまではプリンタの電源を切らないでください。");
    EXPECT_TRUE(wizard.dlg().GetTransferResult());
    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_TRUE(wizard.IsUnlocked());
    // Hidden again, the page is reset for the next run.
    EXPECT_EQ(wizard.TransferPageShows(), (ProgressSample{c.shown.back().upper, 0, "  0%"}));

    ASSERT_TRUE(server_.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_EQ(server_.ReadFile("korvane.dat"), image);
    ASSERT_TRUE(server_.WaitForLine("command QUIT", kServerLag));
    EXPECT_EQ(server_.Commands(), kExpectedCommands);

    // One line in the log for the delivery: where, how much, how fast.
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u) << log.Text();
    EXPECT_EQ(records[0].area, platform::Diagnostics::Area::Ftp);
    EXPECT_EQ(records[0].level, platform::Diagnostics::Level::Info);
    EXPECT_EQ(records[0].text.rfind(
                  "FTP upload to 127.0.0.1 delivered: " + std::to_string(c.size) + " bytes in ", 0),
              0u)
        << records[0].text;
    EXPECT_NE(records[0].text.find(" MB/s)"), std::string::npos) << records[0].text;
}

INSTANTIATE_TEST_SUITE_P(Images, FtpTransferTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Re-update runs the whole transfer again, header read included, from the file
// that was started: an update repacked over it on disk in between changes
// nothing, so what page 1 shows is still what is sent.
TEST(FtpTransferAgainTest, ReupdateSendsTheStartedUpdateAgain) {
    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    FtpTestServer server;
    testsupport::ScopedFtpSettings settings(server.port());
    const std::string exe = dir.File("KorvaneUpdate.exe");
    const auto first = testsupport::MakeImage(kMiB + 100, 1);
    const auto second = testsupport::MakeImage(2 * kMiB + 3, 2);
    testsupport::PackUpdate(exe, testsupport::DemoContent(), first);

    WizardDriver wizard(exe);
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    wizard.Execute();
    ASSERT_TRUE(server.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_EQ(server.ReadFile("korvane.dat"), first);

    testsupport::PackUpdate(exe, testsupport::DemoContent(), second);
    wizard.Reupdate();
    ASSERT_TRUE(wizard.GoToNotice(""));  // the address is still typed in
    const std::vector<ProgressSample> shown = wizard.Execute();

    // The page starts where the last run left it, not at the template's text.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (ProgressSample{1, 0, "  0%"}));
    EXPECT_EQ(shown.back(), (ProgressSample{1, 1, "100%"}));
    EXPECT_TRUE(wizard.dlg().GetTransferResult());
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_TRUE(server.WaitForLine("received korvane.dat", kServerLag, 2));
    EXPECT_EQ(server.ReadFile("korvane.dat"), first);
    // A login of its own for each run.
    ASSERT_TRUE(server.WaitForLine("command QUIT", kServerLag, 2));
    EXPECT_EQ(server.Commands().size(), 2 * kExpectedCommands.size());
}

}  // namespace

namespace {

// The kernel takes 0.0.0.0 for this computer, so an update typed for a printer
// would go to whatever listens here. Every address of "this network" (0.x.x.x)
// fails like an unreachable one, and nothing reaches the local server.
TEST(FtpTransferAddressTest, ThisNetworkAddressesFailLikeUnreachableOnes) {
    testsupport::TempDir dir;
    const std::string exe = dir.File("KorvaneUpdate.exe");
    testsupport::PackUpdate(exe, testsupport::DemoContent(), testsupport::MakeImage(5000, 4));
    FtpTestServer server;
    testsupport::ScopedFtpSettings settings(server.port());
    for (const char* typed : {"0.0.0.0", "000.000.000.000", "0.1.2.3"}) {
        SCOPED_TRACE(typed);
        testsupport::MessageBoxRecorder boxes;
        WizardDriver wizard(exe);
        ASSERT_TRUE(wizard.GoToNotice(typed));
        wizard.Execute();

        EXPECT_FALSE(wizard.dlg().GetTransferResult());
        EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は失敗しました。");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "データの転送に失敗しました。");
        EXPECT_EQ(boxes.boxes()[0].flags, platform::MB_OK | platform::MB_ICONHAND);
    }
    EXPECT_EQ(server.Commands(), std::vector<std::string>{});
    EXPECT_TRUE(server.ReadFile("korvane.dat").empty());
}

}  // namespace
