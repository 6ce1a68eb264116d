// The FTP path when things go wrong: a real FTP server that misbehaves on
// purpose, the real wizard clicked through. Every row must end in a failed
// transfer reported once, an unlocked frame, and no hang: the client's time
// limits are shortened so the slow rows take seconds.

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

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
constexpr auto kServerLag = std::chrono::seconds(10);

const platform::FtpTimeLimits kShortLimits{std::chrono::seconds(2), std::chrono::seconds(2),
                                           std::chrono::seconds(2)};

// What the server has to say about the upload once the client gave up.
enum class Upload {
    None,        // no file was ever stored
    Incomplete,  // the server saw a broken-off upload
    Complete,    // the server got all data (and then answered with an error)
    Any,         // the server cannot tell (its connection was cut under it)
};

struct FaultCase {
    const char* name;
    std::string fault;  // the server's fault, see ftp_test_server.py
    std::size_t imageSize;
    std::string password;  // the one the server accepts
    Upload upload;
    std::string waitLine;      // printed by the server while the client waits...
    bool truncateExe = false;  // the executable loses the image's end once STOR arrives
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const FaultCase kFaults[] = {
    {"nothing_listening", "nothing-listening", kMiB, "trelvoxa", Upload::None, ""},
    {"no_greeting", "no-greeting", kMiB, "trelvoxa", Upload::None, "command (connected)"},
    {"wrong_password", "none", kMiB, "another1", Upload::None, ""},
    {"stor_refused", "stor-refused", kMiB, "trelvoxa", Upload::None, ""},
    {"data_connection_dropped", "drop-data", 6 * kMiB, "trelvoxa", Upload::Incomplete, ""},
    {"control_connection_dropped", "drop-control", 6 * kMiB, "trelvoxa", Upload::Incomplete, ""},
    {"reply_451_instead_of_226", "reply-451", 2 * kMiB + 5, "trelvoxa", Upload::Complete, ""},
    {"reply_452_instead_of_226", "reply-452", 2 * kMiB + 5, "trelvoxa", Upload::Complete, ""},
    {"no_final_reply", "no-final-reply", 2 * kMiB + 5, "trelvoxa", Upload::Complete,
     "fault no-final-reply"},
    {"server_stops_reading", "stop-reading", 24 * kMiB, "trelvoxa", Upload::Any,
     "fault stop-reading"},
    {"executable_cut_short", "none", 3 * kMiB, "trelvoxa", Upload::Incomplete, "", true},
};

class FtpFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FtpFaultTest, EndsAsFailedTransferReportedOnce) {
    const FaultCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    const std::string exe = dir.File("KorvaneUpdate.exe");
    testsupport::PackUpdate(exe, testsupport::DemoContent(), testsupport::MakeImage(c.imageSize));

    FtpTestServer::Options options;
    options.fault = c.fault;
    options.password = c.password;
    if (c.truncateExe) {
        // The first chunk is still there, the second ends early.
        options.truncatePath = exe;
        options.truncateSize = std::int64_t(std::filesystem::file_size(exe)) - 12 -
                               std::int64_t(c.imageSize) + std::int64_t(kMiB + kMiB / 2);
    }
    FtpTestServer server(options);
    testsupport::ScopedFtpSettings settings(server.port(), kShortLimits);

    WizardDriver wizard(exe);
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    // The window must keep processing events through the client's waits:
    // something is dispatched after the server has shown that the client is
    // stuck in one.
    // A user who tries to close the window meanwhile changes nothing.
    bool pumpedWhileWaiting = false;
    const auto shown = wizard.Execute([&] {
        if (!c.waitLine.empty() && !pumpedWhileWaiting) {
            pumpedWhileWaiting =
                server.WaitForLine(c.waitLine, std::chrono::milliseconds(0)).has_value();
            if (pumpedWhileWaiting) wizard.dlg().RequestClose();
        }
    });
    EXPECT_TRUE(wizard.StayedLocked());
    EXPECT_TRUE(wizard.dlg().widget()->isVisible());

    EXPECT_FALSE(wizard.dlg().GetTransferResult());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "データの転送に失敗しました。");
    EXPECT_EQ(boxes.boxes()[0].caption, "コルバネ");
    EXPECT_EQ(boxes.boxes()[0].flags, platform::MB_OK | platform::MB_ICONHAND);
    EXPECT_EQ(boxes.boxes()[0].owner, wizard.dlg().Page(4));
    EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は失敗しました。");
    EXPECT_TRUE(wizard.IsUnlocked());
    if (!c.waitLine.empty()) {
        EXPECT_TRUE(pumpedWhileWaiting);
    }

    switch (c.upload) {
        case Upload::None:
            EXPECT_FALSE(server.WaitForLine("received", std::chrono::milliseconds(200)));
            EXPECT_FALSE(server.WaitForLine("incomplete", std::chrono::milliseconds(0)));
            break;
        case Upload::Incomplete:
            // Never a complete file on the printer, whatever the failure.
            EXPECT_TRUE(server.WaitForLine("incomplete korvane.dat", kServerLag));
            EXPECT_FALSE(server.WaitForLine("received", std::chrono::milliseconds(0)));
            break;
        case Upload::Complete:
            EXPECT_TRUE(server.WaitForLine("received korvane.dat", kServerLag));
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), (ProgressSample{2, 2, "100%"}));
            break;
        case Upload::Any:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FtpFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
