// The printer list against a real private print scheduler: what the spooler
// enumeration reports, and how the port selection page filters and orders it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "platform/printer_enumeration.h"
#include "res/resource_ids.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_gap_meter.h"
#include "tests/support/update_fixture.h"

namespace platform {
void PrintTo(const PrinterInfo& p, std::ostream* os) {
    *os << "{" << p.printerName << ", " << p.portName << ", " << p.driverName << "}";
}
}  // namespace platform

namespace {

using namespace std::chrono_literals;
using testsupport::CupsSandbox;

TEST(PrinterEnumerationTest, ListsEveryQueueWithItsDeviceAndModel) {
    CupsSandbox cups;
    ASSERT_TRUE(cups.running());
    const std::vector<platform::PrinterInfo> queues{
        {"Alpha", "socket://127.0.0.1:9100", "Maker KV-7000"},
        {"Beta", "usb://Maker/KV-7000?serial=A1", "Maker ü-7 ドライバ"},
        {"Gamma", "lpd://127.0.0.1/" + std::string(600, 'q'), "Maker " + std::string(200, 'M')},
    };
    for (const auto& q : queues)
        ASSERT_TRUE(cups.AddQueue(q.printerName, q.portName, q.driverName));
    EXPECT_EQ(platform::EnumeratePrinters(), queues);
}

// A spooler without queues, one that is gone and one that takes the
// connection but never answers all give an empty list, in bounded time.
TEST(PrinterEnumerationTest, EmptyWithoutQueuesOrWithoutAnAnsweringScheduler) {
    CupsSandbox cups;
    ASSERT_TRUE(cups.running());
    EXPECT_TRUE(platform::EnumeratePrinters().empty());

    ASSERT_TRUE(cups.AddQueue("Alpha", "socket://127.0.0.1:9100", "Maker KV-7000"));
    cups.Freeze();
    EXPECT_TRUE(platform::EnumeratePrinters(500ms).empty());
    cups.Thaw();
    EXPECT_EQ(platform::EnumeratePrinters().size(), 1u);  // the same connection works again

    cups.Stop();
    EXPECT_TRUE(platform::EnumeratePrinters().empty());
    ASSERT_TRUE(cups.Start());
    EXPECT_EQ(platform::EnumeratePrinters().size(), 1u);
}

using Names = std::vector<std::string>;

constexpr int kPortPage = 2;

QAbstractButton* Button(const platform::CDialog& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)->widget());
}

// The wizard on its port selection page, with a private scheduler behind it.
// The port-kind options are delivered disabled; the tests enable them to reach
// the list.
class PrinterListPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cups_.running()); }

    void OpenOnPortPage(const std::string& modelKey = "KV-7") {
        packer::PackageContent content = testsupport::DemoContent();
        content.modelKey = modelKey;
        const std::string exe = dir_.File("fw");
        testsupport::PackUpdate(exe, content, testsupport::MakeImage(1024));
        dlg_ = std::make_unique<CWizardDlg>();
        dlg_->SetExePathForTesting(exe);
        ASSERT_TRUE(dlg_->Create());
        dlg_->ShowModeless();
        Button(*dlg_, res::IDC_NEXT)->click();
        Button(*dlg_->Page(1), res::IDC_AGREE)->click();
        Button(*dlg_, res::IDC_NEXT)->click();
        ASSERT_EQ(dlg_->CurrentPage(), kPortPage);
        page_ = dlg_->Page(kPortPage);
        list_ = qobject_cast<QListWidget*>(page_->GetDlgItem(res::IDC_PRINTER_LIST)->widget());
        page_->GetDlgItem(res::IDC_NETWORK_PORT)->EnableWindow(true);
        page_->GetDlgItem(res::IDC_LOCAL_PORT)->EnableWindow(true);
        platform::PumpMessages();
    }
    void Click(int radio) { Button(*page_, radio)->click(); }
    Names Entries() const {
        Names names;
        for (int i = 0; i < list_->count(); ++i)
            names.push_back(list_->item(i)->text().toStdString());
        return names;
    }
    // Selects an entry as the user does, with the mouse.
    void Select(int row) {
        const QRect rect = list_->visualItemRect(list_->item(row));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, rect.center());
    }
    bool NextEnabled() const { return dlg_->GetDlgItem(res::IDC_NEXT)->IsWindowEnabled(); }
    bool FieldEnabled() const { return page_->GetDlgItem(res::IDC_IP_ADDRESS)->IsWindowEnabled(); }

    CupsSandbox cups_;
    testsupport::TempDir dir_;
    testsupport::MessageBoxRecorder boxes_;
    std::unique_ptr<CWizardDlg> dlg_;
    platform::CDialog* page_ = nullptr;
    QListWidget* list_ = nullptr;
};

struct Queue {
    const char* name;
    const char* uri;
    const char* model;
};
// The scheduler lists queues by name: A_ before B_, and so on.
const Queue kQueues[] = {
    {"A_net", "socket://127.0.0.1:9100", "MAKER KV-7000"},
    {"B_net", "ipp://127.0.0.1:631/printers/kv", "maker kv-7100 series"},
    {"C_other", "socket://127.0.0.1:9102", "Maker XP-100"},
    {"D_usb", "usb://Maker/KV-7000?serial=A1", "Maker KV-7000"},
    {"E_com", "lpd://127.0.0.1/com1", "Maker KV-7000"},
    {"F_lpt", "lpd://127.0.0.1/LPT1", "Maker KV-7000"},
    {"G_file", "file:/dev/null", "Maker KV-7000"},
    {"H_usbfile", "lpd://127.0.0.1/usbfile", "Maker KV-7000"},
    {"I_accent", "socket://127.0.0.1:9103", "Maker KV-ü7"},
    {"J_accent", "socket://127.0.0.1:9104", "Maker KV-Ü7"},
};

struct FilterCase {
    const char* key;  // the package's model key
    Names network;    // the list under "network port"
    Names local;      // the list under "local port"
};

TEST_F(PrinterListPageTest, ListHoldsMatchingQueuesOfTheChosenKindNewestFirst) {
    const FilterCase cases[] = {
        // Letters match whatever their case; the list reverses the spooler's order.
        {"KV-7", {"B_net", "A_net"}, {"F_lpt", "E_com", "D_usb"}},
        // Bytes beyond ASCII must match exactly.
        {"kv-ü7", {"I_accent"}, {}},
        // No key: every queue whose port passes.
        {"", {"J_accent", "I_accent", "C_other", "B_net", "A_net"}, {"F_lpt", "E_com", "D_usb"}},
    };
    for (const Queue& q : kQueues) ASSERT_TRUE(cups_.AddQueue(q.name, q.uri, q.model));
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string("model key \"") + c.key + "\"");
        OpenOnPortPage(c.key);
        for (const auto& [radio, expected] : {std::pair{res::IDC_NETWORK_PORT, c.network},
                                              std::pair{res::IDC_LOCAL_PORT, c.local}}) {
            Click(radio);
            EXPECT_EQ(Entries(), expected);
            EXPECT_FALSE(dlg_->IsIpAddressMode());
            EXPECT_FALSE(FieldEnabled());
            // Nothing is selected after a fill, so Next waits for a choice.
            EXPECT_EQ(list_->selectedItems().size(), 0);
            EXPECT_FALSE(NextEnabled());
            for (int row = 0; row < list_->count(); ++row) {
                Select(row);
                EXPECT_TRUE(NextEnabled());
                std::string printer, port;
                ASSERT_TRUE(dlg_->GetSelectedPrinterName(printer));
                ASSERT_TRUE(dlg_->GetSelectedPortName(port));
                EXPECT_EQ(printer, expected[size_t(row)]);
                // The port is the queue's own, its letters' case unchanged.
                const auto q = std::find_if(std::begin(kQueues), std::end(kQueues),
                                            [&](const Queue& q) { return q.name == printer; });
                EXPECT_EQ(port, q->uri);
            }
        }
    }
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(PrinterListPageTest, AddressOptionEmptiesTheListAndTheAddressDecidesAgain) {
    ASSERT_TRUE(cups_.AddQueue("KV", "socket://127.0.0.1:9100", "Maker KV-7000"));
    OpenOnPortPage();
    QTest::keyClicks(qobject_cast<QLineEdit*>(page_->GetDlgItem(res::IDC_IP_ADDRESS)->widget()),
                     "10.0.0.1");
    ASSERT_TRUE(NextEnabled());

    Click(res::IDC_NETWORK_PORT);
    EXPECT_EQ(Entries(), Names{"KV"});
    EXPECT_FALSE(NextEnabled());
    Select(0);
    EXPECT_TRUE(NextEnabled());

    Click(res::IDC_IP_ADDRESS_MODE);
    EXPECT_TRUE(dlg_->IsIpAddressMode());
    EXPECT_TRUE(FieldEnabled());
    EXPECT_TRUE(Entries().empty());
    std::string printer = "keep", port = "keep", address;
    EXPECT_FALSE(dlg_->GetSelectedPrinterName(printer));
    EXPECT_FALSE(dlg_->GetSelectedPortName(port));
    EXPECT_EQ(printer + port, "keepkeep");
    EXPECT_TRUE(NextEnabled());  // the address typed before is still there
    EXPECT_TRUE(dlg_->GetIpAddress(address));
    EXPECT_EQ(address, "10.0.0.1");
}

TEST_F(PrinterListPageTest, EveryShowingInListModeReadsTheQueuesAgain) {
    ASSERT_TRUE(cups_.AddQueue("KV1", "socket://127.0.0.1:9100", "Maker KV-7000"));
    OpenOnPortPage();
    Click(res::IDC_NETWORK_PORT);
    Select(0);
    ASSERT_TRUE(NextEnabled());
    ASSERT_TRUE(cups_.AddQueue("KV2", "socket://127.0.0.1:9101", "Maker KV-7000"));
    page_->ShowWindow(false);
    page_->ShowWindow(true);
    EXPECT_EQ(Entries(), (Names{"KV2", "KV1"}));
    EXPECT_EQ(list_->selectedItems().size(), 0);
    EXPECT_FALSE(NextEnabled());
}

TEST_F(PrinterListPageTest, PortKindClickOnTheHiddenPageDoesNothing) {
    ASSERT_TRUE(cups_.AddQueue("KV", "socket://127.0.0.1:9100", "Maker KV-7000"));
    OpenOnPortPage();
    QTest::keyClicks(qobject_cast<QLineEdit*>(page_->GetDlgItem(res::IDC_IP_ADDRESS)->widget()),
                     "10.0.0.1");
    Button(*dlg_, res::IDC_NEXT)->click();  // on to the notice page
    ASSERT_FALSE(page_->IsWindowVisible());
    Click(res::IDC_NETWORK_PORT);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(FieldEnabled());
    EXPECT_TRUE(dlg_->GetDlgItem(res::IDC_EXECUTE)->HasVisibleStyle());
    EXPECT_FALSE(dlg_->GetDlgItem(res::IDC_NEXT)->HasVisibleStyle());
}

// A scheduler that takes the connection and never answers: the window goes on
// answering while the list waits for it, and the list stays empty.
TEST_F(PrinterListPageTest, FrozenSchedulerKeepsTheWindowAnsweringAndGivesAnEmptyList) {
    ASSERT_TRUE(cups_.AddQueue("KV", "socket://127.0.0.1:9100", "Maker KV-7000"));
    OpenOnPortPage();
    cups_.Freeze();
    QElapsedTimer fill;
    std::chrono::milliseconds gap{};
    {
        const testsupport::UiGapMeter meter;
        fill.start();
        Click(res::IDC_NETWORK_PORT);
        gap = meter.LongestGap();
    }
    RecordProperty("list_fill_ms", static_cast<int>(fill.elapsed()));
    RecordProperty("longest_ui_gap_ms", static_cast<int>(gap.count()));
    // The list waits for the scheduler until its time limit; a window that
    // waited with it would show one gap as long as the whole fill.
    EXPECT_LT(gap * 4, std::chrono::milliseconds(fill.elapsed()));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(boxes_.boxes().empty());

    cups_.Thaw();
    Click(res::IDC_NETWORK_PORT);
    EXPECT_EQ(Entries(), Names{"KV"});
}

TEST_F(PrinterListPageTest, SchedulerThatIsGoneGivesAnEmptyListAndNoMessage) {
    ASSERT_TRUE(cups_.AddQueue("KV", "socket://127.0.0.1:9100", "Maker KV-7000"));
    OpenOnPortPage();
    cups_.Stop();
    Click(res::IDC_LOCAL_PORT);
    EXPECT_TRUE(Entries().empty());
    Click(res::IDC_NETWORK_PORT);
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(boxes_.boxes().empty());
    ASSERT_TRUE(cups_.Start());
    Click(res::IDC_NETWORK_PORT);
    EXPECT_EQ(Entries(), Names{"KV"});
}

}  // namespace
