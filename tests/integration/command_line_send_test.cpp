// `korvane send --to` end to end: the real program as its own process, real
// FTP servers on port 21 of loopback addresses. Port 21 needs a network of
// our own, so each test runs itself again inside a private network namespace
// (skipped where namespaces cannot be made).

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cli_process.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/private_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using testsupport::CliProcess;
using testsupport::FtpTestServer;

constexpr std::size_t kMiB = 1024 * 1024;
// Bounds each wait for a server log line. These waits run after the program has already exited, so
// the server may still be writing out how the upload ended.
constexpr auto kServerLag = std::chrono::seconds(10);
// Passed as extra environment to every run, so the child sees QT_QPA_PLATFORM set to empty.
const std::vector<std::string> kNoPlatform = {"QT_QPA_PLATFORM="};
// A test in its private network, with the program it starts.
constexpr auto kInnerRunLimit = std::chrono::seconds(300);

// Splits stdout at newlines and parses each line as JSON. A bad line or a non-object line is a
// non-fatal failure but is still pushed, as an empty object, so indices keep matching output
// lines.
std::vector<QJsonObject> JsonLines(const std::string& out) {
    std::vector<QJsonObject> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(doc.isObject()) << line;
        events.push_back(doc.object());
    }
    return events;
}

// Yields an empty string when the key is missing or its value is not a string, so a comparison
// fails rather than throws.
std::string Str(const QJsonObject& o, const char* key) {
    return o[key].toString().toStdString();
}

class CommandLineSendTest : public ::testing::Test {
protected:
    // Must run before the program is started: exe_ only carries an update once this writes it. The
    // image is kept in image_ for byte-for-byte comparison with what a server stored.
    std::string Pack(std::size_t imageSize) {
        image_ = testsupport::MakeImage(imageSize);
        testsupport::PackUpdate(exe_, testsupport::DemoContent(), image_);
        return exe_;
    }
    // Every server listens on port 21, which is why the tests need their own network. Separate
    // printers differ only by loopback address, and fault names the server's misbehaviour.
    static FtpTestServer::Options On(const std::string& address,
                                     const std::string& fault = "none") {
        FtpTestServer::Options options;
        options.port = 21;
        options.bind = address;
        options.fault = fault;
        return options;
    }

    testsupport::TempDir dir_;
    // Initialised after dir_ because it is declared after it, and it needs dir_ to exist to name a
    // file inside it.
    const std::string exe_ = dir_.File("korvane-kv7000");
    std::vector<std::uint8_t> image_;
};

TEST_F(CommandLineSendTest, OneAddressGetsTheImageByteForByteWithTheWizardsSteps) {
    // Must come before any server binds port 21 or the program starts, so that everything below
    // lives in the private network.
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, kInnerRunLimit);
    Pack(2 * kMiB + kMiB / 2);  // the wizard's 2.5 MiB case: 40, 80, 100 %
    FtpTestServer server(On("127.0.0.1"));

    // With --json, stdout carries one JSON event per line for JsonLines to parse.
    const auto r =
        CliProcess::Run(exe_, {"send", "--to", "127.0.0.1", "--accept-licence", "--json"},
                        std::chrono::seconds(120), kNoPlatform);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // ASSERT, because comparing the stored file is meaningless until the server says it has it.
    ASSERT_TRUE(server.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_EQ(server.ReadFile("korvane.dat"), image_);

    const std::vector<QJsonObject> events = JsonLines(r.out);
    // Six events are expected: start, three progress events, done and summary.
    ASSERT_EQ(events.size(), 6u) << r.out;
    EXPECT_EQ(Str(events[0], "event"), "start");
    EXPECT_EQ(Str(events[0], "target"), "127.0.0.1");
    EXPECT_EQ(Str(events[0], "road"), "ftp");
    // 2.5 MiB is 2621440 bytes. The percents below fit 1 MiB chunks: 1 of 2.5 MiB is 40 %, 2 is 80
    // %, and the last half chunk brings 100 %.
    EXPECT_EQ(events[0]["bytes"].toInteger(), 2 * 1024 * 1024 + 512 * 1024);
    EXPECT_EQ(events[0]["chunks"].toInt(), 3);
    const int percents[] = {40, 80, 100};
    for (int k = 0; k < 3; ++k) {
        // Progress events sit at indices 1 to 3, and their chunk numbers start at 1.
        const QJsonObject& p = events[1 + k];
        EXPECT_EQ(Str(p, "event"), "progress");
        EXPECT_EQ(p["chunk"].toInt(), k + 1);
        EXPECT_EQ(p["percent"].toInt(), percents[k]);
    }
    EXPECT_EQ(Str(events[4], "event"), "done");
    EXPECT_EQ(Str(events[5], "event"), "summary");
    EXPECT_EQ(events[5]["delivered"].toInt(), 1);
    EXPECT_EQ(events[5]["exit"].toInt(), 0);
    // The table goes to stderr with --json: stdout is events only.
    EXPECT_NE(r.err.find("1 of 1 delivered, 0 failed"), std::string::npos) << r.err;
}

TEST_F(CommandLineSendTest, ThreePrintersAtOnceOneFaultyTheOthersComplete) {
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, kInnerRunLimit);
    Pack(3 * kMiB + 5);
    // Three servers share port 21 on three loopback addresses. Only the middle one drops its data
    // connection.
    FtpTestServer good1(On("127.0.0.2"));
    FtpTestServer faulty(On("127.0.0.3", "drop-data"));
    FtpTestServer good2(On("127.0.0.4"));

    const auto r = CliProcess::Run(exe_,
                                   {"send", "--to", "127.0.0.2", "--to", "127.0.0.3", "--to",
                                    "127.0.0.4", "--parallel", "3", "--accept-licence"},
                                   std::chrono::seconds(120), kNoPlatform);
    // One failed target among delivered ones still makes the run exit 1.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ASSERT_TRUE(good1.WaitForLine("received korvane.dat", kServerLag));
    ASSERT_TRUE(good2.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_EQ(good1.ReadFile("korvane.dat"), image_);
    EXPECT_EQ(good2.ReadFile("korvane.dat"), image_);
    EXPECT_TRUE(faulty.WaitForLine("incomplete korvane.dat", kServerLag));
    // With no wait, only lines already logged count. It runs after the "incomplete" line was seen,
    // so the outcome is settled.
    EXPECT_FALSE(faulty.WaitForLine("received", std::chrono::milliseconds(0)));

    // The summary table (stdout): which failed and why.
    EXPECT_NE(r.out.find("127.0.0.2        delivered"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("127.0.0.4        delivered"), std::string::npos) << r.out;
    const std::size_t row = r.out.find("127.0.0.3        FAILED");
    ASSERT_NE(row, std::string::npos) << r.out;
    // Searching from the row's position ties the reason to text after the FAILED row, not to
    // anything printed before it.
    EXPECT_NE(r.out.find("upload:", row), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 of 3 delivered, 1 failed"), std::string::npos) << r.out;
}

// Rows of the wizard's FTP fault table that fail within the client's own time
// limits; through the command line each exits 1 with its reason, and no
// printer keeps a complete file of a failed upload.
struct FaultCase {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    std::string fault;
    // Set as the server's password. The wrong_password row gives it another one, so the program's
    // login is refused.
    std::string password;
    std::size_t imageSize;
    std::string reason;           // in the failed event's reason
    std::string step;             // of the one failure record on stderr
    bool allDataArrives = false;  // the server got the data, then answered with an error
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// allDataArrives is set only for the reply_451 and size_wrong rows, where the server takes every
// byte before answering wrongly.
const FaultCase kFaults[] = {
    {"nothing_listening", "nothing-listening", "trelvoxa", kMiB, "connect and log in", "connect"},
    {"wrong_password", "none", "another1", kMiB, "connect and log in", "login"},
    {"stor_refused", "stor-refused", "trelvoxa", kMiB, "open korvane.dat for writing", "STOR"},
    {"data_connection_dropped", "drop-data", "trelvoxa", 6 * kMiB, "upload", "data"},
    {"control_connection_dropped", "drop-control", "trelvoxa", 6 * kMiB, "upload", "data"},
    {"reply_451_instead_of_226", "reply-451", "trelvoxa", 2 * kMiB + 5, "end of upload",
     "final reply", true},
    {"size_reported_wrong", "size-wrong", "trelvoxa", 2 * kMiB + 5, "end of upload", "SIZE check",
     true},
    {"early_226", "early-226", "trelvoxa", 5 * kMiB, "upload", "data"},
};

class CommandLineFaultTest : public CommandLineSendTest,
                             public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CommandLineFaultTest, ExitsOneWithTheReason) {
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, kInnerRunLimit);
    const FaultCase& c = GetParam();
    Pack(c.imageSize);
    FtpTestServer::Options options = On("127.0.0.1", c.fault);
    // Replaces the default password from On for the wrong_password row.
    options.password = c.password;
    FtpTestServer server(options);

    const auto r =
        CliProcess::Run(exe_, {"send", "--to", "127.0.0.1", "--accept-licence", "--json"},
                        std::chrono::seconds(120), kNoPlatform);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<QJsonObject> events = JsonLines(r.out);
    // At least start, failed and summary. The failed event is second to last and the summary is
    // last.
    ASSERT_GE(events.size(), 3u) << r.out;
    const QJsonObject& failed = events[events.size() - 2];
    EXPECT_EQ(Str(failed, "event"), "failed") << r.out;
    // rfind with position 0 only matches at the start, so this checks that the reason begins with
    // c.reason.
    EXPECT_EQ(Str(failed, "reason").rfind(c.reason, 0), 0u) << Str(failed, "reason");
    EXPECT_EQ(events.back()["failed"].toInt(), 1);
    // stderr carries the one failure record, beside the table.
    const std::string record =
        "korvane: korvane.ftp: failed: " + c.step + ": FTP upload to 127.0.0.1: ";
    const std::size_t at = r.err.find(record);
    EXPECT_NE(at, std::string::npos) << r.err;
    // The first ": failed: " anywhere in stderr must be the one inside the record, so none comes
    // before it.
    EXPECT_EQ(r.err.find(": failed: "), r.err.find(": failed: ", at)) << r.err;
    // No further ": failed: " after the record, so stderr holds exactly one failure record.
    EXPECT_EQ(r.err.find(": failed: ", at + record.size()), std::string::npos) << r.err;
    // Skipped when all the data arrives, since there the server may hold the whole file before it
    // answers with an error.
    if (!c.allDataArrives) {
        // Nothing on the printer is a whole image.
        const auto received = server.WaitForLine("received korvane.dat ", std::chrono::seconds(2));
        if (received) {
            // "received korvane.dat " is 21 characters, so substr(21) starts at the count. stoll
            // stops at the next space.
            EXPECT_LT(std::stoll(received->substr(21)), std::int64_t(c.imageSize));
        }
    }
}

// Names each instance after its row, e.g.
// Faults/CommandLineFaultTest.ExitsOneWithTheReason/early_226.
INSTANTIATE_TEST_SUITE_P(Faults, CommandLineFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    int signal;
    int exitCode;
};

class CommandLineEndTest : public CommandLineSendTest,
                           public ::testing::WithParamInterface<EndCase> {};

// Only two uploads run at once, with three targets. The third address has no server and is never
// begun, which stderr must report.
TEST_P(CommandLineEndTest, SignalBreaksEveryUploadOff) {
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, kInnerRunLimit);
    const EndCase& c = GetParam();
    Pack(8 * kMiB);
    // Both servers read slowly after the first MiB: the uploads are in flight.
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        FtpTestServer::Options options = On(address, "slow-reading");
        // Reading slows down once 1 MiB has arrived, so each upload of the 8 MiB image stays in
        // flight.
        options.after = kMiB;
        servers.push_back(std::make_unique<FtpTestServer>(options));
    }
    CliProcess korvane(exe_,
                       {"send", "--to", "127.0.0.2", "--to", "127.0.0.3", "--to", "127.0.0.4",
                        "--parallel", "2", "--accept-licence"},
                       kNoPlatform);
    for (auto& server : servers) {
        // The signal is sent only after both servers report the slowdown, so it lands while both
        // uploads are mid-transfer.
        ASSERT_TRUE(server->WaitForLine("fault slow-reading", std::chrono::seconds(30)));
    }
    // The program gets 30 seconds after the signal to break off both uploads and exit.
    korvane.Signal(c.signal);
    const std::optional<int> code = korvane.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, c.exitCode) << korvane.Stderr();
    for (auto& server : servers) {
        // Each broken-off upload must leave only an incomplete file, never a received one.
        EXPECT_TRUE(server->WaitForLine("incomplete korvane.dat", kServerLag));
        EXPECT_FALSE(server->WaitForLine("received", std::chrono::milliseconds(0)));
    }
    const std::string err = korvane.Stderr();
    EXPECT_NE(err.find(std::string("interrupted by ") + c.name), std::string::npos) << err;
    EXPECT_NE(err.find("127.0.0.2"), std::string::npos) << err;
    // The third target counts as not started, since the parallel limit of 2 kept it waiting.
    EXPECT_NE(err.find("1 target(s) not started"), std::string::npos) << err;
}

// Exit code 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is 15, giving 143.
const EndCase kEnds[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};

INSTANTIATE_TEST_SUITE_P(Ends, CommandLineEndTest, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
