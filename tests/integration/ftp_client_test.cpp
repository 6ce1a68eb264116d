// The FTP client on its own (CInternetSession, CFtpConnection, CInternetFile)
// against a real FTP server: what the wizard's road does not exercise.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ftp_connection.h"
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
