// The FTP road without any test override of the port: the transfer asks for
// the default port and must reach a server on port 21. Port 21 needs a network
// of our own, so the test runs itself again inside a private network namespace
// (skipped where namespaces cannot be made).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

constexpr char kInsideMarker[] = "KORVANE_TEST_IN_PRIVATE_NETWORK";

std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

TEST(FtpDefaultPortTest, UploadReachesPort21) {
    if (!std::getenv(kInsideMarker)) {
        if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "no private network namespace here";
        }
        const std::string command = std::string("unshare -n sh -c 'ip link set lo up && ") +
                                    kInsideMarker + "=1 exec timeout 120 \"" + SelfPath() +
                                    "\" --gtest_filter=FtpDefaultPortTest.UploadReachesPort21'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }

    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    testsupport::FtpTestServer::Options options;
    options.port = 21;
    testsupport::FtpTestServer server(options);
    const std::string exe = dir.File("KorvaneUpdate.exe");
    const auto image = testsupport::MakeImage(1024 * 1024 + 17);
    testsupport::PackUpdate(exe, testsupport::DemoContent(), image);

    testsupport::WizardDriver wizard(exe);
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    wizard.Execute();
    EXPECT_TRUE(wizard.dlg().GetTransferResult());
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_TRUE(server.WaitForLine("received korvane.dat", std::chrono::seconds(10)));
    EXPECT_EQ(server.ReadFile("korvane.dat"), image);
}

}  // namespace
