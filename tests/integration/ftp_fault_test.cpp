// The FTP path when things go wrong: a real FTP server that misbehaves on
// purpose, the real wizard clicked through. Every row must end in a failed
// transfer reported once, an unlocked frame, and no hang: the client's time
// limits are shortened so the slow rows take seconds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/diagnostics_capture.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/private_session.h"
#include "tests/support/real_wizard.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"
#include "tests/support/xvfb_display.h"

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
    Cut,         // the server kept part of the data as if it were the whole file
    Any,         // the server cannot tell (its connection was cut under it)
};

struct FaultCase {
    const char* name;
    std::string fault;  // the server's fault, see ftp_test_server.py
    std::size_t imageSize;
    std::string password;  // the one the server accepts
    Upload upload;
    // The one failure record: its step, and a piece of its cause.
    std::string step;
    std::string cause;
    std::string waitLine;              // printed by the server while the client waits...
    bool truncateExe = false;          // the executable loses the image's end once STOR arrives
    std::int64_t after = 1536 * 1024;  // bytes of data before the server's fault
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const FaultCase kFaults[] = {
    {"nothing_listening", "nothing-listening", kMiB, "trelvoxa", Upload::None, "connect", "curl 7 ",
     ""},
    {"no_greeting", "no-greeting", kMiB, "trelvoxa", Upload::None, "connect", "curl 28 ",
     "command (connected)"},
    {"wrong_password", "none", kMiB, "another1", Upload::None, "login", "530", ""},
    {"stor_refused", "stor-refused", kMiB, "trelvoxa", Upload::None, "STOR", "550", ""},
    {"data_connection_dropped", "drop-data", 6 * kMiB, "trelvoxa", Upload::Incomplete, "data",
     "bytes handed out taken by the server", ""},
    {"control_connection_dropped", "drop-control", 6 * kMiB, "trelvoxa", Upload::Incomplete, "data",
     "bytes handed out taken by the server", ""},
    {"reply_451_instead_of_226", "reply-451", 2 * kMiB + 5, "trelvoxa", Upload::Complete,
     "final reply", "451", ""},
    {"reply_452_instead_of_226", "reply-452", 2 * kMiB + 5, "trelvoxa", Upload::Complete,
     "final reply", "452", ""},
    {"no_final_reply", "no-final-reply", 2 * kMiB + 5, "trelvoxa", Upload::Complete, "final reply",
     "curl 28 ", "fault no-final-reply"},
    {"server_stops_reading", "stop-reading", 24 * kMiB, "trelvoxa", Upload::Any, "stall limit",
     "took no data for 2.0 s", "fault stop-reading"},
    {"executable_cut_short", "none", 3 * kMiB, "trelvoxa", Upload::Incomplete, "read image",
     "ends inside the image", "", true},
    // The server answers 226 and closes while the rest of the image still
    // sits unread in the connection's buffers.
    {"early_226_small_image", "early-226", 100 * 1024, "trelvoxa", Upload::Cut, "data",
     "before the end", "", false, 64 * 1024},
    {"early_226", "early-226", 5 * kMiB, "trelvoxa", Upload::Cut, "data", "before the end", "",
     false, 5 * std::int64_t(kMiB) - 192 * 1024},
    // All data stored and 226, but SIZE says the file is not what was sent.
    {"size_reported_wrong", "size-wrong", 2 * kMiB + 5, "trelvoxa", Upload::Complete, "SIZE check",
     "the server stored", ""},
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
    options.after = c.after;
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
    const testsupport::DiagnosticsCapture log;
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

    // The log says why, once, in the step where it happened; never the password.
    const auto failures = log.Of(testsupport::DiagnosticsCapture::Level::Failure);
    ASSERT_EQ(failures.size(), 1u) << log.Text();
    EXPECT_EQ(failures[0].area, platform::Diagnostics::Area::Ftp);
    EXPECT_EQ(failures[0].text.rfind(c.step + ": FTP upload to 127.0.0.1: ", 0), 0u)
        << failures[0].text;
    EXPECT_NE(failures[0].text.find(c.cause), std::string::npos) << failures[0].text;
    EXPECT_EQ(log.Text().find("trelvoxa"), std::string::npos) << log.Text();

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
        case Upload::Cut: {
            const auto received = server.WaitForLine("received korvane.dat ", kServerLag);
            ASSERT_TRUE(received);
            EXPECT_LT(std::stoll(received->substr(21)), std::int64_t(c.imageSize)) << *received;
            break;
        }
        case Upload::Any:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FtpFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The image bytes a slow server has read so far, by its own account.
std::int64_t ServerRead(const FtpTestServer& server) {
    std::int64_t read = 0;
    for (const auto& line : server.Lines()) {
        if (line.rfind("read ", 0) == 0) read = std::stoll(line.substr(5));
    }
    return read;
}

// A printer that reads slowly but steadily is never failed: the bar follows
// what it has taken, and the wait for its final reply starts only once it has
// taken everything, long after the client handed the last byte over.
TEST(FtpSlowServerTest, SteadyButSlowReaderSucceedsWithTheBarFollowingIt) {
    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    const std::string exe = dir.File("KorvaneUpdate.exe");
    constexpr std::int64_t kSize = kMiB + 60 * 1024;
    const auto image = testsupport::MakeImage(kSize, 9);
    testsupport::PackUpdate(exe, testsupport::DemoContent(), image);
    FtpTestServer::Options options;
    options.fault = "slow-reading";
    // The last 120 KB at 20 KB/s: 6 s, three times every limit of the client.
    options.after = kSize - 120 * 1024;
    FtpTestServer server(options);
    testsupport::ScopedFtpSettings settings(server.port(), kShortLimits);

    WizardDriver wizard(exe);
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    std::int64_t readWhenFull = -1;  // what the server had read when the page said 100%
    const auto shown = wizard.Execute([&] {
        if (readWhenFull < 0 && wizard.TransferPageShows().percent == "100%") {
            readWhenFull = ServerRead(server);
        }
    });

    EXPECT_TRUE(wizard.dlg().GetTransferResult());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(shown, (std::vector<ProgressSample>{
                         {100, 0, "   0%　"}, {1, 0, "   0%　"}, {1, 1, " 94%"}, {1, 1, "100%"}}));
    // Only what the server's small buffers hold may be ahead of its reading.
    EXPECT_GE(readWhenFull, kSize - 64 * 1024);
    ASSERT_TRUE(server.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_EQ(server.ReadFile("korvane.dat"), image);
}

}  // namespace

namespace {

struct EndCase {
    const char* name;
    int signal;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

const EndCase kEnds[] = {
    {"sigterm", SIGTERM}, {"sigint", SIGINT}, {"sighup", SIGHUP}, {"sigkill", SIGKILL}};

// The program asked to end, or killed, in the middle of an upload: the real
// program on a real display (Xvfb), clicked through by mouse and keyboard,
// uploading to port 21 in a network of its own. The printer must see a
// broken-off upload, never a finished file; a program asked to end says how
// it ended (128 + the signal).
class FtpProgramEndedTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(FtpProgramEndedTest, UploadIsBrokenOffNeverFinished) {
    const EndCase& c = GetParam();
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb here";
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, std::chrono::seconds(120));

    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const std::string exe = dir.File("KorvaneUpdate");
    testsupport::PackUpdate(exe, testsupport::DemoContent(), testsupport::MakeImage(24 * kMiB));
    FtpTestServer::Options options;
    options.port = 21;
    options.fault = "slow-reading";  // still reading when the client goes: it sees how
    options.after = 2 * kMiB;
    // The data connection alone tells the server whether the file is whole.
    options.keepData = true;
    FtpTestServer server(options);
    testsupport::XvfbDisplay display;
    testsupport::RealWizard wizard(exe, display.name(), dir.path());

    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    wizard.Execute();
    ASSERT_TRUE(server.WaitForLine("fault slow-reading", std::chrono::seconds(30)));
    ::kill(wizard.pid(), c.signal);

    const auto status = wizard.WaitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "still running";
    if (c.signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal)
            << *status << "\n"
            << wizard.Output();
        // Its stderr says why the upload ended, once.
        const std::string output = wizard.Output();
        const std::string expected = "korvane.ftp: failed: signal: FTP upload to 127.0.0.1: ";
        const std::size_t record = output.find(expected);
        EXPECT_NE(record, std::string::npos) << output;
        EXPECT_EQ(output.find(": failed: "), output.find(": failed: ", record)) << output;
        EXPECT_EQ(output.find(": failed: ", record + expected.size()), std::string::npos) << output;
    }
    EXPECT_TRUE(server.WaitForLine("incomplete korvane.dat", kServerLag));
    EXPECT_FALSE(server.WaitForLine("received", std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Ends, FtpProgramEndedTest, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
