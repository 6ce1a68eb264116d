// The wizard's pages as the user meets them, with the real frame and a packed
// update: which buttons each page leaves, the licence choice, the notice's
// Execute, the result texts, and a second pass after Re-update.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

#include "app/wizard_dlg.h"
#include "package/file_source.h"
#include "pages/result_page.h"
#include "platform/event_pump.h"
#include "platform/text_view.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

// These are expected texts of the result page. They are compared as exact strings, so they must
// match the resources byte for byte.
constexpr const char* kSpoolFailed = "ファーム更新データのスプールは失敗しました。";
constexpr const char* kSpoolOk = "ファーム更新データのスプールは正常に終了しました。";
constexpr const char* kTransferFailed = "ファーム更新データの転送は失敗しました。";
constexpr const char* kTransferOk = "ファーム更新データの転送は正常に終了しました。";
constexpr const char* kRestartNotice =
    "アップデートが終了したら自動的にプリンタが再起動します。\n"
    "アップデートが終了するまではプリンタの電源を切らないでください。";
constexpr const char* kCheckPrinter =
    "プリンタがレディ状態になっているか、正しく接続されているかを確認して、再度、実行してください"
    "。";

QAbstractButton* Button(const platform::CDialog& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)->widget());
}

// What the frame shows below the page.
struct Picture {
    // The field order is the order used by the brace-initialised expected pictures below, so
    // reordering fields silently changes what each one means.
    bool nextVisible, nextEnabled, executeVisible, reupdateVisible, exitVisible, closeEnabled;
    // The defaulted equality compares all six fields one by one, which lets EXPECT_EQ compare
    // whole pictures; PrintTo makes any mismatch readable.
    bool operator==(const Picture&) const = default;
};

// Next's two flags print as words, and the remaining four booleans print as 0 or 1 in field order.
void PrintTo(const Picture& p, std::ostream* os) {
    *os << "{next " << (p.nextVisible ? "shown" : "hidden") << "/"
        << (p.nextEnabled ? "enabled" : "disabled") << ", execute " << p.executeVisible
        << ", re-update " << p.reupdateVisible << ", exit " << p.exitVisible << ", close "
        << p.closeEnabled << "}";
}

// Also asserts, on every call, that OK is never given the visible style on any page.
Picture PictureOf(const platform::CDialog& frame) {
    EXPECT_FALSE(frame.GetDlgItem(res::IDC_OK)->HasVisibleStyle());  // never shown
    return {frame.GetDlgItem(res::IDC_NEXT)->HasVisibleStyle(),
            frame.GetDlgItem(res::IDC_NEXT)->IsWindowEnabled(),
            frame.GetDlgItem(res::IDC_EXECUTE)->HasVisibleStyle(),
            frame.GetDlgItem(res::IDC_REUPDATE)->HasVisibleStyle(),
            frame.GetDlgItem(res::IDCANCEL)->HasVisibleStyle(),
            frame.IsCloseCommandEnabled()};
}

//                             next   enabled exec   re-upd exit   close
constexpr Picture kInfo{true, true, false, false, true, true};
// Next is shown but disabled until Agree is chosen.
constexpr Picture kLicence{true, false, false, false, true, true};
constexpr Picture kLicenceAgreed{true, true, false, false, true, true};
// Next stays disabled until an address is typed.
constexpr Picture kPortEmpty{true, false, false, false, true, true};
constexpr Picture kPortUsable{true, true, false, false, true, true};
// Execute takes Next's place on the notice page.
constexpr Picture kNotice{false, true, true, false, true, true};
// While the transfer runs, Exit is hidden and the close command is disabled.
constexpr Picture kTransfer{false, true, false, false, false, false};
// Re-update replaces Next once the result is shown.
constexpr Picture kResult{false, true, false, true, true, true};

class WizardPagesTest : public ::testing::Test {
protected:
    // The package is rebuilt for each test. Its licence has CRLF line breaks and a 60-character
    // middle line, and the licence box is expected to show the breaks as plain "\n".
    void SetUp() override {
        content_ = testsupport::DemoContent();
        content_.licenceText = "第1条\r\n" + std::string(60, 'L') + "\r\n" + "最終行";
        testsupport::PackUpdate(dir_.File("fw.exe"), content_, testsupport::MakeImage(4096));
        dlg_.SetExePathForTesting(dir_.File("fw.exe"));
        ASSERT_TRUE(dlg_.Create());
        dlg_.ShowModeless();
        platform::PumpMessages();
    }
    void Click(const platform::CDialog& dlg, int id) { Button(dlg, id)->click(); }
    void Next() { Click(dlg_, res::IDC_NEXT); }
    bool Checked(const platform::CDialog& page, int id) const {
        return page.GetDlgItem(id)->GetCheck() == platform::BST_CHECKED;
    }
    // Esc and Enter on the focused control leave the wizard where it is.
    void PressEscAndEnter(QWidget* target) {
        // For each key, the page and the picture are captured before the press and compared after
        // it, so any change in a button or the close command fails the check.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            const int page = dlg_.CurrentPage();
            const Picture before = PictureOf(dlg_);
            QTest::keyClick(target, key);
            EXPECT_TRUE(dlg_.widget()->isVisible()) << "key " << key;
            EXPECT_EQ(dlg_.CurrentPage(), page);
            EXPECT_EQ(PictureOf(dlg_), before);
        }
    }
    // Falls back to the dialog when no widget has focus, so keys always reach some target.
    QWidget* Focused() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : dlg_.widget();
    }
    QLineEdit* AddressField() const {
        return qobject_cast<QLineEdit*>(dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->widget());
    }
    // Returns null if the widget is not a TextView; the read-only test asserts that it is one.
    platform::TextView* LicenceBox() const {
        return dynamic_cast<platform::TextView*>(
            dlg_.Page(1)->GetDlgItem(res::IDC_LICENCE_TEXT)->widget());
    }

    testsupport::TempDir dir_;
    packer::PackageContent content_;
    testsupport::MessageBoxRecorder boxes_;
    CWizardDlg dlg_;
};

// The whole road twice: the second pass after Re-update starts as the first
// did, except that the typed address is kept.
TEST_F(WizardPagesTest, EveryPageLeavesItsButtonsAndReupdateStartsOver) {
    // The same road is walked twice. The ASSERT at the top shows that Re-update brought the wizard
    // back to page 0.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        ASSERT_EQ(dlg_.CurrentPage(), 0);
        EXPECT_EQ(PictureOf(dlg_), kInfo);
        PressEscAndEnter(Focused());

        Next();
        const platform::CDialog& licence = *dlg_.Page(1);
        EXPECT_EQ(PictureOf(dlg_), kLicence);
        EXPECT_TRUE(Checked(licence, res::IDC_DISAGREE));
        EXPECT_FALSE(Checked(licence, res::IDC_AGREE));
        LicenceBox()->setFocus();
        PressEscAndEnter(LicenceBox());
        EXPECT_EQ(LicenceBox()->toPlainText().toStdString(),
                  "第1条\n" + std::string(60, 'L') + "\n最終行");
        Click(licence, res::IDC_AGREE);
        EXPECT_EQ(PictureOf(dlg_), kLicenceAgreed);
        Click(licence, res::IDC_DISAGREE);
        EXPECT_EQ(PictureOf(dlg_), kLicence);
        Click(licence, res::IDC_AGREE);

        Next();
        ASSERT_EQ(dlg_.CurrentPage(), 2);
        // The address is typed only on the first pass; the second pass checks that the text was
        // kept through Re-update.
        if (pass == 1) {
            EXPECT_EQ(PictureOf(dlg_), kPortEmpty);
            AddressField()->setFocus();
            QTest::keyClicks(AddressField(), "127.0.0.1");
        }
        EXPECT_EQ(AddressField()->text().toStdString(), "127.0.0.1");
        EXPECT_EQ(PictureOf(dlg_), kPortUsable);
        PressEscAndEnter(AddressField());

        Next();
        EXPECT_EQ(PictureOf(dlg_), kNotice);
        PressEscAndEnter(Focused());

        // The transfer page's buttons, seen while the transfer runs (it lets
        // pending events through before it starts). Nothing listens for FTP
        // on the loopback address, so the transfer fails.
        std::optional<Picture> during;
        // The zero timer fires only when events are processed. Execute lets pending events through
        // before the transfer starts, so the lambda records the buttons mid-transfer. If it never
        // ran, during stays empty and the ASSERT below fails.
        QTimer::singleShot(0, [&] { during = PictureOf(dlg_); });
        Click(dlg_, res::IDC_EXECUTE);
        ASSERT_TRUE(during.has_value());
        EXPECT_EQ(*during, kTransfer);

        ASSERT_EQ(dlg_.CurrentPage(), 5);
        EXPECT_EQ(PictureOf(dlg_), kResult);
        const platform::CDialog& result = *dlg_.Page(5);
        // The expected text follows GetTransferResult, so the check holds whichever way the
        // transfer ends.
        EXPECT_EQ(result.GetDlgItem(res::IDC_RESULT_TEXT)->GetWindowText(),
                  dlg_.GetTransferResult() ? kTransferOk : kTransferFailed);
        EXPECT_EQ(result.GetDlgItem(res::IDC_RESULT_ADVICE)->GetWindowText(),
                  dlg_.GetTransferResult() ? kRestartNotice : kCheckPrinter);
        PressEscAndEnter(Focused());

        Click(dlg_, res::IDC_REUPDATE);
    }
}

TEST_F(WizardPagesTest, LicenceBoxIsReadOnlyScrollableBlackOnWhite) {
    Next();
    platform::TextView* box = LicenceBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The Inactive Base is checked too, so the box stays white when focus leaves it.
    EXPECT_EQ(box->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(box->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(box->palette().color(QPalette::Inactive, QPalette::Base), QColor(Qt::white));
    box->setFocus();
    // Typing and Delete are sent with focus in the box, and the text must come out unchanged.
    QTest::keyClicks(box, "typed");
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->toPlainText().toStdString(), "第1条\n" + std::string(60, 'L') + "\n最終行");
}

// A frame stand-in for the result page alone: the real frame reaches the
// successful and the spooler results only with a server or a print queue.
class ResultFrame : public WizardFrame {
public:
    // Built on the wizard template, so it has the frame's buttons under the same ids the result
    // page uses.
    ResultFrame() : WizardFrame(res::IDD_WIZARD, nullptr) {}
    bool result = false;
    bool ipMode = false;
    package::FileSource noFile{std::string()};

    void SwapButtons(int hideId, int showId) override {
        GetDlgItem(hideId)->ShowWindow(false);
        GetDlgItem(showId)->ShowWindow(true);
    }
    void ShowButton(int id, bool show) override { GetDlgItem(id)->ShowWindow(show); }
    void EnableNextButton(bool enable) override { GetDlgItem(res::IDC_NEXT)->EnableWindow(enable); }
    // Passes straight to CDialog, so the close command really toggles.
    void EnableCloseCommand(bool enable) override { platform::CDialog::EnableCloseCommand(enable); }
    std::string CopyModelKey() override { return {}; }
    const std::string* GetLicenceText() override { return nullptr; }
    bool GetSelectedPrinterName(std::string&) override { return false; }
    bool GetSelectedPortName(std::string&) override { return false; }
    // ipMode picks between the FTP texts and the spooler texts.
    bool IsIpAddressMode() override { return ipMode; }
    bool GetIpAddress(std::string&) override { return false; }
    // A FileSource with an empty path stands in for a package; no case here needs one.
    const package::PackageSource& GetPackageFile() override { return noFile; }
    std::string CopyExePath() override { return {}; }
    std::string GetExeFileName() override { return {}; }
    std::string GetDatFileName() override { return {}; }
    bool GetTransferResult() override { return result; }
};

TEST(ResultPageTest, TextsFollowTheResultAndTheDeliveryPath) {
    struct Case {
        bool result, ipMode;
        const char* text;
        const char* advice;
    };
    // The four rows cover every combination of result and delivery path.
    const Case cases[] = {
        {true, true, kTransferOk, kRestartNotice},
        {true, false, kSpoolOk, kRestartNotice},
        {false, true, kTransferFailed, kCheckPrinter},
        {false, false, kSpoolFailed, kCheckPrinter},
    };
    // The frame is created before the page, because the page is built on top of it.
    ResultFrame frame;
    ASSERT_TRUE(frame.Create());
    CResultPage page(&frame);
    ASSERT_TRUE(page.Create());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.result ? "success" : "failure") +
                     (c.ipMode ? ", FTP" : ", spooler"));
        // As the transfer page leaves the frame.
        frame.ShowButton(res::IDC_NEXT, false);
        // Execute and Exit are hidden as the transfer page leaves them, so showing the result page
        // must bring Exit and Re-update back itself.
        frame.ShowButton(res::IDC_EXECUTE, false);
        frame.ShowButton(res::IDCANCEL, false);
        // Both flags are set before ShowWindow, because the page reads them when it is shown.
        frame.result = c.result;
        frame.ipMode = c.ipMode;
        page.ShowWindow(true);
        EXPECT_EQ(page.GetDlgItem(res::IDC_RESULT_TEXT)->GetWindowText(), c.text);
        EXPECT_EQ(page.GetDlgItem(res::IDC_RESULT_ADVICE)->GetWindowText(), c.advice);
        EXPECT_TRUE(frame.GetDlgItem(res::IDC_REUPDATE)->HasVisibleStyle());
        EXPECT_TRUE(frame.GetDlgItem(res::IDCANCEL)->HasVisibleStyle());
        EXPECT_FALSE(frame.GetDlgItem(res::IDC_EXECUTE)->HasVisibleStyle());
        EXPECT_FALSE(frame.GetDlgItem(res::IDC_NEXT)->HasVisibleStyle());
        // Leaving (Re-update) puts Next back in Re-update's place.
        page.ShowWindow(false);
        // Hiding the page swaps back, so Next becomes visible again and Re-update is hidden.
        EXPECT_TRUE(frame.GetDlgItem(res::IDC_NEXT)->HasVisibleStyle());
        EXPECT_FALSE(frame.GetDlgItem(res::IDC_REUPDATE)->HasVisibleStyle());
    }
}

}  // namespace
