// The FTP client on its own (CInternetSession, CFtpConnection, CInternetFile)
// against a real FTP server: what the wizard's road does not exercise.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftp_connection.h"
#include "platform/ftp_worker.h"
#include "platform/internet_exception.h"
#include "platform/internet_file.h"
#include "platform/internet_session.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/update_fixture.h"

namespace {

using testsupport::FtpTestServer;

constexpr auto kServerLag = std::chrono::seconds(10);

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::unique_ptr<platform::CFtpConnection> Connect(platform::CInternetSession& session,
                                                  const FtpTestServer& server, bool passive) {
    return session.GetFtpConnection("127.0.0.1", "username", "trelvoxa", server.port(), passive);
}

TEST(FtpClientTest, UploadsInPassiveAndActiveMode) {
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpTestServer server;
        const auto data = testsupport::MakeImage(300 * 1024 + 1, 3);
        platform::CInternetSession session;
        auto connection = Connect(session, server, passive);
        auto file = connection->OpenFile("korvane.dat");
        file->Write(data.data(), 100 * 1024);
        file->Write(data.data() + 100 * 1024, data.size() - 100 * 1024);
        file->Close();
        connection->Close();

        ASSERT_TRUE(server.WaitForLine("command QUIT", kServerLag));
        EXPECT_EQ(server.ReadFile("korvane.dat"), data);
        const auto commands = server.Commands();
        EXPECT_TRUE(Contains(commands, "TYPE I"));
        EXPECT_EQ(Contains(commands, "PASV"), passive);
        EXPECT_EQ(std::any_of(commands.begin(), commands.end(),
                              [](const std::string& c) { return c.rfind("PORT ", 0) == 0; }),
                  !passive);
    }
}

// A remote file that is let go without Close is an upload broken off: the
// server must not keep it as a complete file.
TEST(FtpClientTest, FileReleasedWithoutCloseIsAborted) {
    FtpTestServer server;
    const auto data = testsupport::MakeImage(256 * 1024, 4);
    platform::CInternetSession session;
    auto connection = Connect(session, server, true);
    {
        auto file = connection->OpenFile("korvane.dat");
        file->Write(data.data(), data.size());
    }
    EXPECT_TRUE(server.WaitForLine("incomplete korvane.dat", kServerLag));
    EXPECT_FALSE(server.WaitForLine("received", std::chrono::milliseconds(0)));
    // The connection went down with the upload; it cannot store again.
    EXPECT_THROW(connection->OpenFile("korvane.dat"), platform::CInternetException);
}

// The stored size is asked for after the final reply; a server that does not
// know SIZE cannot confirm it, and the upload stands on its final reply.
TEST(FtpClientTest, ServerWithoutSizeIsNotFailedForIt) {
    FtpTestServer::Options options;
    options.fault = "no-size";
    FtpTestServer server(options);
    const auto data = testsupport::MakeImage(200 * 1024 + 3, 6);
    platform::CInternetSession session;
    auto connection = Connect(session, server, true);
    auto file = connection->OpenFile("korvane.dat");
    file->Write(data.data(), data.size());
    EXPECT_NO_THROW(file->Close());
    connection->Close();
    ASSERT_TRUE(server.WaitForLine("command QUIT", kServerLag));
    EXPECT_TRUE(Contains(server.Commands(), "SIZE korvane.dat"));
    EXPECT_EQ(server.ReadFile("korvane.dat"), data);
}

TEST(FtpClientTest, OnlyWritingIsOfferedAndAClosedSessionConnectsNoMore) {
    FtpTestServer server;
    platform::CInternetSession session;
    auto connection = Connect(session, server, true);
    EXPECT_THROW(connection->OpenFile("korvane.dat", platform::GENERIC_READ),
                 platform::CInternetException);
    session.Close();
    EXPECT_THROW(Connect(session, server, true), platform::CInternetException);
    // What the session made before goes on.
    auto file = connection->OpenFile("korvane.dat");
    file->Close();
    EXPECT_TRUE(server.WaitForLine("received korvane.dat 0 ", kServerLag));
}

}  // namespace

namespace {

// A call made from an event handled while another call waits (here: from the
// first call's notice) must neither disturb the first nor hang: it runs after
// the first task, and each call returns when its own task is done.
TEST(FtpWorkerTest, CallMadeWhileAnotherWaitsRunsAfterItAndBothReturn) {
    platform::FtpWorker worker;
    std::mutex mutex;
    std::vector<std::string> order;
    const auto log = [&](const char* what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    worker.Call(
        [&](const platform::FtpWorker::Notify& notify) {
            notify(1);
            // Still busy while the caller handles the notice.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            log("first task");
        },
        [&](std::int64_t) {
            EXPECT_THROW(worker.Call([&](const platform::FtpWorker::Notify&) {
                log("second task");
                throw platform::CInternetException(1, "the second task fails");
            }),
                         platform::CInternetException);
            log("second call returned");
        });
    log("first call returned");
    EXPECT_EQ(order, (std::vector<std::string>{"first task", "second task", "second call returned",
                                               "first call returned"}));
}

}  // namespace
