// The real program on a real X display (Xvfb with a window manager), used as
// a keyboard and screen-reader user would: real key events through the X
// server, and the accessibility tree read over AT-SPI as a screen reader reads
// it. Each test runs in a network namespace of its own (the FTP test server
// takes port 21, which the program uses) with a D-Bus session of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/atspi_probe.h"
#include "tests/support/child_process.h"
#include "tests/support/display_session.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/private_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::AccessibleNode;
using testsupport::SessionBus;

// Bounds against hanging, not measures: the program answers in far less.
constexpr auto kWait = 30s;
// The whole test in its private session, screen reader and all.
constexpr auto kInnerRunLimit = 300s;

constexpr char kTransferOk[] = "ファーム更新データの転送は正常に終了しました。";
constexpr char kRestartNotice[] =
    "アップデートが終了したら自動的にプリンタが再起動します。\n"
    "アップデートが終了するまではプリンタの電源を切らないでください。";

testsupport::FtpTestServer::Options OnPort21() {
    testsupport::FtpTestServer::Options options;
    options.port = 21;
    return options;
}

// What is said about a node, leaving out the parts Qt adds inside a control.
std::vector<std::string> Spoken(const std::vector<AccessibleNode>& tree) {
    std::vector<std::string> spoken;
    for (const AccessibleNode& node : tree) {
        if (node.role == "filler" || node.role == "scroll bar") continue;
        std::string line = node.role + ": " + node.name;
        if (!node.labelledBy.empty()) line += " <- " + node.labelledBy;
        spoken.push_back(line);
    }
    return spoken;
}

class RealDisplayTest : public ::testing::Test {
protected:
    // Packs an update with the image, starts it on the display and waits for
    // its window to take the focus.
    void Start(const std::vector<std::uint8_t>& image) {
        display_ = std::make_unique<testsupport::DisplaySession>();
        ASSERT_TRUE(display_->ready());
        const std::string exe = dir_.File("KorvaneUpdate");
        testsupport::PackUpdate(exe, testsupport::DemoContent(), image);
        const std::string runtime = dir_.File("runtime");
        ::mkdir(runtime.c_str(), 0700);
        program_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{exe},
            std::vector<std::string>{"DISPLAY=" + display_->display(), "QT_QPA_PLATFORM=xcb",
                                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                     "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime},
            dir_.File("korvane.log"));
        ASSERT_TRUE(program_->started());
        probe_ = std::make_unique<testsupport::AtspiProbe>(program_->pid());
        ASSERT_TRUE(probe_->WaitForFocus("push button", "次へ", kWait)) << Tree();
    }

    void Key(const std::string& keys) { display_->Key(keys); }

    // Presses keys, then waits until the focus is on the named control.
    void KeyThenFocus(const std::string& keys, const std::string& role, const std::string& name) {
        SCOPED_TRACE(keys + " -> " + role + " " + name);
        Key(keys);
        ASSERT_TRUE(probe_->WaitForFocus(role, name, kWait)) << Tree();
    }

    // From page 1 to the notice page by keys alone.
    void KeysToNotice() {
        KeyThenFocus("space", "text", "使用許諾");
        KeyThenFocus("Tab", "radio button", "同意しません");
        KeyThenFocus("Down", "radio button", "同意します");
        KeyThenFocus("Tab", "push button", "次へ");
        KeyThenFocus("space", "text", "プリンタのIPアドレス指定");
        display_->Type("127.0.0.1");
        KeyThenFocus("Tab", "push button", "次へ");
        KeyThenFocus("space", "push button", "実行");
    }

    std::string Tree() {
        std::ifstream log(dir_.File("korvane.log"));
        std::string text = "\nthe program said:\n" +
                           std::string(std::istreambuf_iterator<char>(log), {}) +
                           "\nthe tree now:\n";
        for (const AccessibleNode& node : probe_->Tree()) {
            std::ostringstream line;
            line << node;
            text += line.str() + "\n";
        }
        return text;
    }

    bool WaitForPage(const std::vector<std::string>& spoken) {
        return probe_->WaitFor([&](const auto& nodes) { return Spoken(nodes) == spoken; }, kWait);
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::DisplaySession> display_;
    std::unique_ptr<testsupport::ChildProcess> program_;
    std::unique_ptr<testsupport::AtspiProbe> probe_;
};

// A whole update with Tab, arrows, Space and the typed address, to the test
// FTP server. Keys pressed while the transfer runs, and Enter and Space on
// the result page, start nothing: the printer sees one upload.
TEST_F(RealDisplayTest, WholeUpdateByKeysUploadsOnce) {
    KORVANE_IN_PRIVATE_SESSION(SessionBus::Private, kInnerRunLimit);
    testsupport::FtpTestServer server(OnPort21());
    const std::vector<std::uint8_t> image = testsupport::MakeImage(3 * 1024 * 1024 + 5);
    ASSERT_NO_FATAL_FAILURE(Start(image));
    ASSERT_NO_FATAL_FAILURE(KeysToNotice());

    // The printer is busy: the transfer page stays up while keys are pressed.
    server.Pause();
    KeyThenFocus("space", "progress bar", "進行状況");
    for (const char* keys : {"space", "Return", "Tab", "shift+Tab", "Escape", "alt+F4", "x"}) {
        KeyThenFocus(keys, "progress bar", "進行状況");
    }
    server.Resume();

    // The result is read out as the page appears: Exit takes the focus with
    // the page's text as its description.
    ASSERT_TRUE(probe_->WaitForFocus("push button", "終了", kWait)) << Tree();
    EXPECT_TRUE(WaitForPage({"dialog: コルバネ", std::string("label: ") + kTransferOk,
                             std::string("label: ") + kRestartNotice, "push button: 再アップデート",
                             "push button: 終了"}))
        << Tree();
    const std::optional<AccessibleNode> exit = probe_->Focused();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->description, std::string(kTransferOk) + "\n" + kRestartNotice);
    KeyThenFocus("Return", "push button", "終了");
    Key("space");  // Exit
    const std::optional<int> status = program_->WaitForExit(kWait);
    ASSERT_TRUE(status) << Tree();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    ASSERT_TRUE(server.WaitForLine("command QUIT", kWait))
        << ::testing::PrintToString(server.Lines());
    int uploads = 0;
    for (const std::string& command : server.Commands()) uploads += command == "STOR korvane.dat";
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(server.ReadFile("korvane.dat"), image);
}

// Page by page, what a screen reader finds: a dialog named by the caption,
// roles and names of the controls, captions joined to what they label, the
// notice read out with Execute, the bar's value as the percentage shown. (The
// result page is read in the test above.) The program is ended mid-transfer.
TEST_F(RealDisplayTest, ScreenReaderFindsRolesNamesAndLabels) {
    KORVANE_IN_PRIVATE_SESSION(SessionBus::Private, kInnerRunLimit);
    testsupport::FtpTestServer::Options stalling = OnPort21();
    stalling.fault = "stop-reading";
    stalling.after = 2 * 1024 * 1024;
    testsupport::FtpTestServer server(stalling);
    ASSERT_NO_FATAL_FAILURE(Start(testsupport::MakeImage(32 * 1024 * 1024)));

    EXPECT_TRUE(WaitForPage(
        {"dialog: コルバネ", "label: ファームウェアを更新します。", "label: プリンタ名：",
         "label: KV-7000 シリーズ <- プリンタ名：", "label: ファームバージョン：",
         "label: Ver 2.31 <- ファームバージョン：", "push button: 次へ", "push button: 終了"}))
        << Tree();

    KeyThenFocus("space", "text", "使用許諾");
    EXPECT_TRUE(WaitForPage({"dialog: コルバネ", "label: 使用許諾", "text: 使用許諾 <- 使用許諾",
                             "radio button: 同意しません", "radio button: 同意します",
                             "push button: 次へ", "push button: 終了"}))
        << Tree();

    KeyThenFocus("Tab", "radio button", "同意しません");
    KeyThenFocus("Down", "radio button", "同意します");
    KeyThenFocus("Tab", "push button", "次へ");
    KeyThenFocus("space", "text", "プリンタのIPアドレス指定");
    EXPECT_TRUE(WaitForPage(
        {"dialog: コルバネ", "label: ファーム更新するポートを選択してください。",
         "label: プリンタドライバ一覧：", "list: プリンタドライバ一覧： <- プリンタドライバ一覧：",
         "radio button: ネットワークポート", "radio button: ローカルポート",
         "radio button: プリンタのIPアドレス指定", "text: プリンタのIPアドレス指定",
         "push button: 次へ", "push button: 終了"}))
        << Tree();

    display_->Type("127.0.0.1");
    KeyThenFocus("Tab", "push button", "次へ");
    KeyThenFocus("space", "push button", "実行");
    EXPECT_TRUE(WaitForPage(
        {"dialog: コルバネ", "label: 印刷中にファームアップデートは絶対にしないでください。",
         "label: また、アップデート中はプリンタの電源を絶対に切らないでください。",
         "label: よろしければ、実行してください。", "push button: 実行", "push button: 終了"}))
        << Tree();
    const std::optional<AccessibleNode> execute = probe_->Focused();
    ASSERT_TRUE(execute);
    EXPECT_NE(execute->description.find("電源を絶対に切らないでください"), std::string::npos);

    // The printer stops reading in the middle of the image: the bar's
    // position counts chunks against whole MiB, its value is the percentage
    // shown beside it.
    KeyThenFocus("space", "progress bar", "進行状況");
    std::vector<AccessibleNode> tree;
    const bool valueIsShownPercent = probe_->WaitFor(
        [](const std::vector<AccessibleNode>& nodes) {
            std::string percent, value;
            for (const AccessibleNode& node : nodes) {
                if (node.role == "label" && node.name.find('%') != std::string::npos) {
                    percent = node.name;
                }
                if (node.role == "progress bar") value = node.value;
            }
            if (percent.empty() || value.empty()) return false;
            const int shown = std::stoi(percent);
            return shown > 0 && shown < 100 && value == std::to_string(shown) + "/0/100";
        },
        kWait, &tree);
    EXPECT_TRUE(valueIsShownPercent) << Tree();
}

}  // namespace
