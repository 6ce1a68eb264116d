// The FTP road without any test override of the port: the transfer asks for
// the default port and must reach a server on port 21. Port 21 needs a network
// of our own, so the test runs itself again inside a private network namespace
// (skipped where namespaces cannot be made).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/private_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

TEST(FtpDefaultPortTest, UploadReachesPort21) {
    KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::None, std::chrono::seconds(120));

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
