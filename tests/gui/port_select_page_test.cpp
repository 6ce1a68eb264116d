// The port selection page in the real wizard, in the mode it opens in: the
// typed address decides Next. And the common-controls probe that may grey the
// address option. (The printer list, which needs a print scheduler, is tested
// with one in tests/integration.)

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <optional>
#include <string>

#include "app/wizard_dlg.h"
#include "pages/port_select_page.h"
#include "platform/event_pump.h"
#include "platform/module_registry.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using platform::DllVersionInfo;
using platform::ModuleExports;

constexpr int kPortPage = 2;

QAbstractButton* Button(const platform::CDialog& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)->widget());
}

class PortSelectPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        testsupport::PackUpdate(dir_->File("fw"), testsupport::DemoContent(),
                                testsupport::MakeImage(1024));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void OpenOnPortPage() {
        dlg_.SetExePathForTesting(dir_->File("fw"));
        ASSERT_TRUE(dlg_.Create());
        dlg_.ShowModeless();
        Button(dlg_, res::IDC_NEXT)->click();
        Button(*dlg_.Page(1), res::IDC_AGREE)->click();
        Button(dlg_, res::IDC_NEXT)->click();
        ASSERT_EQ(dlg_.CurrentPage(), kPortPage);
        page_ = dlg_.Page(kPortPage);
        field_ = qobject_cast<QLineEdit*>(page_->GetDlgItem(res::IDC_IP_ADDRESS)->widget());
        field_->setFocus();
        platform::PumpMessages();
    }
    bool NextEnabled() const { return dlg_.GetDlgItem(res::IDC_NEXT)->IsWindowEnabled(); }
    void Type(const char* keys) { QTest::keyClicks(field_, keys); }

    static testsupport::TempDir* dir_;
    testsupport::MessageBoxRecorder boxes_;
    CWizardDlg dlg_;
    platform::CDialog* page_ = nullptr;
    QLineEdit* field_ = nullptr;
};
testsupport::TempDir* PortSelectPageTest::dir_ = nullptr;

TEST_F(PortSelectPageTest, OpensInAddressModeAndNextFollowsTheTypedAddress) {
    OpenOnPortPage();
    EXPECT_EQ(page_->GetDlgItem(res::IDC_IP_ADDRESS_MODE)->GetCheck(), platform::BST_CHECKED);
    EXPECT_TRUE(page_->GetDlgItem(res::IDC_IP_ADDRESS_MODE)->IsWindowEnabled());
    EXPECT_FALSE(page_->GetDlgItem(res::IDC_NETWORK_PORT)->IsWindowEnabled());
    EXPECT_FALSE(page_->GetDlgItem(res::IDC_LOCAL_PORT)->IsWindowEnabled());
    EXPECT_TRUE(page_->GetDlgItem(res::IDC_IP_ADDRESS)->IsWindowEnabled());
    // No input method composes for the field: keys reach it as they are.
    EXPECT_FALSE(field_->testAttribute(Qt::WA_InputMethodEnabled));
    const auto* list =
        qobject_cast<QListWidget*>(page_->GetDlgItem(res::IDC_PRINTER_LIST)->widget());
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(dlg_.GetDlgItem(res::IDC_NEXT)->HasVisibleStyle());
    EXPECT_FALSE(NextEnabled());

    // The frame's questions in this mode: no printer, no port, no address yet.
    EXPECT_TRUE(dlg_.IsIpAddressMode());
    std::string printer = "keep", port = "keep", address = "keep";
    EXPECT_FALSE(dlg_.GetSelectedPrinterName(printer));
    EXPECT_FALSE(dlg_.GetSelectedPortName(port));
    EXPECT_FALSE(dlg_.GetIpAddress(address));
    EXPECT_EQ(printer + port + address, "keepkeepkeep");

    // Next follows every change of the text at once.
    Type("192.168.000.01");
    EXPECT_TRUE(NextEnabled());
    Type("0");
    EXPECT_TRUE(NextEnabled());
    EXPECT_TRUE(dlg_.GetIpAddress(address));
    EXPECT_EQ(address, "192.168.0.10");
    QTest::keyClick(field_, Qt::Key_Backspace);
    QTest::keyClick(field_, Qt::Key_Backspace);
    QTest::keyClick(field_, Qt::Key_Backspace);
    EXPECT_EQ(page_->GetDlgItem(res::IDC_IP_ADDRESS)->GetWindowText(), "192.168.000.");
    EXPECT_FALSE(NextEnabled());
    address = "keep";
    EXPECT_FALSE(dlg_.GetIpAddress(address));
    EXPECT_EQ(address, "keep");

    // Enter and Esc in the field press nothing, close nothing, type nothing.
    Type("7");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(field_, key);
        EXPECT_TRUE(dlg_.widget()->isVisible());
        EXPECT_EQ(dlg_.CurrentPage(), kPortPage);
    }
    EXPECT_EQ(page_->GetDlgItem(res::IDC_IP_ADDRESS)->GetWindowText(), "192.168.000.7");
    EXPECT_TRUE(NextEnabled());
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Puts a common controls module of its own in place for as long as it lives.
class CommonControlsStandIn {
public:
    explicit CommonControlsStandIn(std::optional<ModuleExports> module)
        : previous_(platform::ModuleRegistry::Replace(kName, std::move(module))) {}
    ~CommonControlsStandIn() { platform::ModuleRegistry::Replace(kName, std::move(previous_)); }
    CommonControlsStandIn(const CommonControlsStandIn&) = delete;
    CommonControlsStandIn& operator=(const CommonControlsStandIn&) = delete;

private:
    static constexpr const char* kName = "comctl32.dll";
    std::optional<ModuleExports> previous_;
};

ModuleExports Reporting(std::uint32_t major, std::uint32_t minor) {
    return {{"DllGetVersion", [=](DllVersionInfo& info) {
                 info.dwMajorVersion = major;
                 info.dwMinorVersion = minor;
                 return platform::S_OK;
             }}};
}

struct ProbeCase {
    const char* what;
    std::optional<ModuleExports> module;
    const char* text;
    bool greyed;  // radio 1002 disabled
};

TEST(BrowserVersionProbeTest, TextAndWhetherTheAddressOptionIsGreyed) {
    const ProbeCase cases[] = {
        {"no library", std::nullopt, "NOT INSTALL", true},
        {"no export", ModuleExports{{"DllInstall", Reporting(6, 0).begin()->second}}, "NOT INSTALL",
         true},
        {"failing call",
         ModuleExports{{"DllGetVersion",
                        [](DllVersionInfo& info) {
                            info.dwMajorVersion = 6;  // filled in, yet the call failed
                            return platform::E_FAIL;
                        }}},
         "NOT INSTALL", true},
        {"4.0", Reporting(4, 0), "NOT INSTALL", true},
        {"4.70", Reporting(4, 70), "NOT INSTALL", true},
        {"4.71", Reporting(4, 71), "Microsoft(R) Internet Explorer 4.0", false},
        {"4.72", Reporting(4, 72), "Microsoft(R) Internet Explorer 4.01", false},
        {"5.0", Reporting(5, 0), "Microsoft(R) Windows 2000 and Internet Explorer 5.0", false},
        {"5.81", Reporting(5, 81), "Internet Explorer 5.81", false},
        {"6.0", Reporting(6, 0), "Internet Explorer 6.0", false},
        // Only the low 16 bits of each number make the key.
        {"0x10004.0", Reporting(0x10004, 0), "NOT INSTALL", true},
    };
    testsupport::MessageBoxRecorder boxes;
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CommonControlsStandIn standIn(c.module);
        std::string text = "untouched";
        CPortSelectPage::GetBrowserVersion(text);
        EXPECT_EQ(text, c.text);

        CWizardDlg dlg;
        dlg.SetExePathForTesting(KORVANE_EXE);
        ASSERT_TRUE(dlg.Create());
        const platform::CDialog& page = *dlg.Page(kPortPage);
        EXPECT_EQ(page.GetDlgItem(res::IDC_IP_ADDRESS_MODE)->IsWindowEnabled(), !c.greyed);
        // Greyed or not, the option stays chosen and the address can be typed.
        EXPECT_EQ(page.GetDlgItem(res::IDC_IP_ADDRESS_MODE)->GetCheck(), platform::BST_CHECKED);
        EXPECT_TRUE(page.GetDlgItem(res::IDC_IP_ADDRESS)->IsWindowEnabled());
        EXPECT_TRUE(dlg.IsIpAddressMode());
    }
    // The module the program ships with reports the toolkit it runs on.
    std::string text;
    CPortSelectPage::GetBrowserVersion(text);
    EXPECT_EQ(text.rfind("Internet Explorer " + std::string(qVersion()).substr(0, 2), 0), 0u)
        << text;
}

}  // namespace
