// What a screen reader is told about each page, read through Qt's
// accessibility interfaces of the real widgets (offscreen): roles, names,
// labels, the bar's value, and the order in which the texts are met. The same
// tree seen over AT-SPI on a real display is tested in tests/integration.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QProgressBar>
#include <QWidget>

#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "platform/list_box.h"
#include "res/resource_ids.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/shown_wizard_fixture.h"
#include "transfer/transfer_page.h"

namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

struct Spoken {
    QAccessible::Role role;
    std::string name;
    bool operator==(const Spoken&) const = default;
};
void PrintTo(const Spoken& s, std::ostream* os) {
    *os << "{role " << s.role << ", \"" << s.name << "\"}";
}

class AccessibilityTest : public testsupport::ShownWizardFixture {
protected:
    QWidget* Control(int page, int id) const { return dlg_.Page(page)->GetDlgItem(id)->widget(); }
    Spoken SpokenOf(QWidget* w) const {
        QAccessibleInterface* iface = Accessible(w);
        return {iface->role(), iface->text(QAccessible::Name).toStdString()};
    }
};

TEST_F(AccessibilityTest, RolesAndNamesOfWindowAndControls) {
    struct Case {
        const char* what;
        QWidget* widget;
        Spoken spoken;
    };
    const Case cases[] = {
        {"window", dlg_.widget(), {QAccessible::Dialog, "コルバネ"}},
        {"licence text",
         Control(1, res::IDC_LICENCE_TEXT),
         {QAccessible::EditableText, "使用許諾"}},
        {"disagree", Control(1, res::IDC_DISAGREE), {QAccessible::RadioButton, "同意しません"}},
        {"agree", Control(1, res::IDC_AGREE), {QAccessible::RadioButton, "同意します"}},
        {"network port",
         Control(2, res::IDC_NETWORK_PORT),
         {QAccessible::RadioButton, "ネットワークポート"}},
        {"address option",
         Control(2, res::IDC_IP_ADDRESS_MODE),
         {QAccessible::RadioButton, "プリンタのIPアドレス指定"}},
        {"address field",
         Control(2, res::IDC_IP_ADDRESS),
         {QAccessible::EditableText, "プリンタのIPアドレス指定"}},
        {"printer list",
         Control(2, res::IDC_PRINTER_LIST),
         {QAccessible::List, "プリンタドライバ一覧："}},
        {"progress bar", Control(4, res::IDC_PROGRESS), {QAccessible::ProgressBar, "進行状況"}},
        {"Next", dlg_.GetDlgItem(res::IDC_NEXT)->widget(), {QAccessible::Button, "次へ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SpokenOf(c.widget), c.spoken);
    }
}

// The captions label their values, and a reader meets each caption with its
// value, row by row, not both captions first.
TEST_F(AccessibilityTest, PageOneCaptionsLabelTheirValuesInReadingOrder) {
    for (const auto& [id, caption] :
         {std::pair{res::IDC_PRINTER_NAME, "プリンタ名："},
          std::pair{res::IDC_FIRMWARE_VERSION, "ファームバージョン："}}) {
        SCOPED_TRACE(caption);
        const auto labels = Accessible(Control(0, id))->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), caption);
    }
    QAccessibleInterface* page = Accessible(dlg_.Page(0)->widget());
    std::vector<std::string> read;
    for (int i = 0; i < page->childCount(); ++i) {
        read.push_back(page->child(i)->text(QAccessible::Name).toStdString());
    }
    EXPECT_EQ(read,
              (std::vector<std::string>{"ファームウェアを更新します。", "プリンタ名：",
                                        "KV-7000 シリーズ", "ファームバージョン：", "Ver 2.31"}));
}

// A reader says the caption above the licence text and the printer list with
// them, as it says page 1's captions with their values.
TEST_F(AccessibilityTest, CaptionsAboveTheBoxesLabelThem) {
    struct Case {
        const char* what;
        int page, id;
        const char* caption;
    };
    const Case cases[] = {
        {"licence text", 1, res::IDC_LICENCE_TEXT, "使用許諾"},
        {"printer list", 2, res::IDC_PRINTER_LIST, "プリンタドライバ一覧："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto labels = Accessible(Control(c.page, c.id))->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->role(), QAccessible::StaticText);
        EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), c.caption);
    }
}

// The printer list's entries are read with their names, the selected one as
// selected, and the focus on the entry the arrows moved to.
TEST_F(AccessibilityTest, PrinterListEntriesAreReadWithSelectionAndFocus) {
    platform::CListBox list;
    list.Attach(Control(2, res::IDC_PRINTER_LIST));
    dlg_.Page(0)->ShowWindow(false);
    dlg_.Page(2)->ShowWindow(true);  // the page fills its list as it shows
    list.InsertString(-1, "KV7000");
    list.InsertString(-1, "KV7000-office");
    platform::PumpMessages();
    list.widget()->setFocus();
    list.SetCurSel(1);
    platform::PumpMessages();
    ASSERT_TRUE(list.HasFocus());

    QAccessibleInterface* iface = Accessible(list.widget());
    ASSERT_EQ(iface->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* entry = iface->child(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->role(), QAccessible::ListItem);
        EXPECT_EQ(entry->text(QAccessible::Name).toStdString(), list.GetText(i));
        EXPECT_EQ(entry->state().selected, i == 1);
        EXPECT_EQ(entry->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(entry), i);
        EXPECT_EQ(iface->child(i), entry);  // the same entry each time
    }
    EXPECT_EQ(iface->focusChild(), iface->child(1));
    EXPECT_TRUE(iface->child(1)->state().focused);

    // A list filled anew reads its new entries.
    list.ResetContent();
    list.InsertString(-1, "KV7000-lab");
    ASSERT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name).toStdString(), "KV7000-lab");
}

// The bar's range counts whole MiB and its position chunks; what is heard is
// the percentage shown beside it.
TEST_F(AccessibilityTest, ProgressBarValueIsThePercentageShown) {
    auto& page = static_cast<CTransferPage&>(*dlg_.Page(4));
    auto* bar = qobject_cast<QProgressBar*>(Control(4, res::IDC_PROGRESS));
    bar->setRange(0, 2);
    bar->setValue(2);  // full after the second of three chunks
    page.ShowPercent(80);
    QAccessibleValueInterface* value = Accessible(bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 80);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(page.GetDlgItem(res::IDC_PERCENT)->GetWindowText(), " 80%");
}

// The result page has no control of its own: the button that takes the focus
// carries the page's text, so a reader says it as the page appears. Page 1's
// text goes with Next the same way, and leaves with the page.
TEST_F(AccessibilityTest, FocusedButtonCarriesTheTextOfAPageWithoutControls) {
    testsupport::FtpTestServer::Options refusing;
    refusing.fault = "nothing-listening";
    testsupport::FtpTestServer server(refusing);
    testsupport::ScopedFtpSettings settings(server.port());
    platform::Control& next = *dlg_.GetDlgItem(res::IDC_NEXT);
    platform::Control& exit = *dlg_.GetDlgItem(res::IDCANCEL);
    EXPECT_EQ(next.GetAccessibleDescription(),
              "ファームウェアを更新します。\nプリンタ名：\nKV-7000 シリーズ\n"
              "ファームバージョン：\nVer 2.31");

    auto click = [](platform::Control& c) {
        qobject_cast<QAbstractButton*>(c.widget())->click();
        platform::PumpMessages();
    };
    click(next);
    EXPECT_EQ(next.GetAccessibleDescription(), "");  // the licence text speaks for itself
    click(*dlg_.Page(1)->GetDlgItem(res::IDC_AGREE));
    click(next);
    dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->SetWindowText("127.0.0.1");
    click(next);
    EXPECT_EQ(dlg_.GetDlgItem(res::IDC_EXECUTE)->GetAccessibleDescription(),
              "印刷中にファームアップデートは絶対にしないでください。\n"
              "また、アップデート中はプリンタの電源を絶対に切らないでください。\n"
              "よろしければ、実行してください。");
    click(*dlg_.GetDlgItem(res::IDC_EXECUTE));
    ASSERT_EQ(dlg_.CurrentPage(), 5);
    EXPECT_TRUE(exit.HasFocus());
    EXPECT_EQ(exit.GetAccessibleDescription(),
              "ファーム更新データの転送は失敗しました。\n"
              "プリンタがレディ状態になっているか、正しく接続されているかを確認して、再度、"
              "実行してください。");
    EXPECT_EQ(dlg_.GetDlgItem(res::IDC_EXECUTE)->GetAccessibleDescription(), "");
    EXPECT_EQ(Accessible(exit.widget())->text(QAccessible::Description).toStdString(),
              exit.GetAccessibleDescription());
}

}  // namespace
