// The wizard frame driven as a user would: real widgets (offscreen), a real
// packed executable, real key presses and close requests.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/wizard_dlg.h"
#include "package/package_check.h"
#include "platform/diagnostics.h"
#include "platform/event_pump.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::MessageBoxRecorder;

// Looks the control up by id and casts its widget to a button; the result is null when the widget
// is not a button, so every caller depends on the id naming one.
QAbstractButton* Button(const platform::CDialog& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)->widget());
}

std::string LabelText(const platform::CDialog& page, int id) {
    return page.GetDlgItem(id)->GetWindowText();
}

// Members are destroyed in reverse order: the dialog goes first, then the message-box recorder,
// then the temporary directory that holds the packed file. A test must call Open, or build its own
// dialog, before it touches the pages.
class WizardFrameTest : public ::testing::Test {
protected:
    // The path is set before Create. Pumping after ShowModeless lets pending events run, so page
    // contents and visibility are settled before the test reads them.
    void Open(const std::string& exePath) {
        dlg_.SetExePathForTesting(exePath);
        ASSERT_TRUE(dlg_.Create());
        dlg_.ShowModeless();
        platform::PumpMessages();
    }
    // Packs the update into "fw" in the temporary directory and returns that path, so it can go
    // straight into Open. A second call overwrites the same file.
    std::string Packed(const packer::PackageContent& content = testsupport::DemoContent()) {
        const std::string path = dir_.File("fw");
        testsupport::PackUpdate(path, content, testsupport::MakeImage(4096));
        return path;
    }
    // The tests check the page and the recorded boxes right after this returns, so the click's
    // handling has to finish inside click().
    void ClickNext() { Button(dlg_, res::IDC_NEXT)->click(); }

    testsupport::TempDir dir_;
    MessageBoxRecorder boxes_;
    CWizardDlg dlg_;
};

TEST_F(WizardFrameTest, PageOneShowsWhatThePackageIsFor) {
    Open(Packed());
    const platform::CDialog& page = *dlg_.Page(0);
    EXPECT_EQ(LabelText(page, res::IDC_PRINTER_NAME), "KV-7000 シリーズ");
    EXPECT_EQ(LabelText(page, res::IDC_FIRMWARE_VERSION), "Ver 2.31");
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(dlg_.CurrentPage(), 0);
    EXPECT_EQ(dlg_.widget()->windowTitle().toStdString(), "コルバネ");
}

// Each field is 255 bytes. The version is 252 'V' plus one 3-byte UTF-8 character (252 + 3 = 255),
// so a cut at a byte limit would split that character.
TEST_F(WizardFrameTest, LongestTextsAreShownWhole) {
    packer::PackageContent content = testsupport::DemoContent();
    content.printerName = std::string(255, 'P');
    content.firmwareVersion = std::string(252, 'V') + "版";  // 255 bytes, multibyte at the end
    Open(Packed(content));
    EXPECT_EQ(LabelText(*dlg_.Page(0), res::IDC_PRINTER_NAME), content.printerName);
    EXPECT_EQ(LabelText(*dlg_.Page(0), res::IDC_FIRMWARE_VERSION), content.firmwareVersion);
}

// The bytes are not valid UTF-8, and the label must show the converted text rather than the raw
// bytes.
TEST_F(WizardFrameTest, TextsThatAreNotUtf8AreReadAsCp932) {
    packer::PackageContent content = testsupport::DemoContent();
    content.printerName = "\x83\x76\x83\x8A\x83\x93\x83\x5E";  // "プリンタ" in CP932
    Open(Packed(content));
    EXPECT_EQ(LabelText(*dlg_.Page(0), res::IDC_PRINTER_NAME), "プリンタ");
}

// One way the starting file can lack a usable package. The name is also the test-name suffix
// through the instantiation's generator and PrintTo.
struct Missing {
    const char* name;
    // Makes the file the wizard starts from at path.
    std::function<void(const std::string& path)> make;
    package::PackageFault fault;  // the rule the log names
};

void PrintTo(const Missing& m, std::ostream* out) {
    *out << m.name;
}

// Adds parameter access to the frame fixture, so each row reuses Open, the recorder and the
// temporary directory.
class WithoutPackageTest : public WizardFrameTest, public ::testing::WithParamInterface<Missing> {};

// Whatever stands where the package should be, page 1 stays empty and Next
// refuses; nothing blocks on opening it. The log says why, once.
TEST_P(WithoutPackageTest, NextSaysSoEveryTimeAndStays) {
    // The file is made before the sink is installed, so records holds only what the wizard logs.
    const std::string path = dir_.File("fw");
    GetParam().make(path);
    std::vector<platform::Diagnostics::Record> records;
    platform::Diagnostics::SetSinkForTesting(
        [&](const platform::Diagnostics::Record& r) { records.push_back(r); });
    // A null shared_ptr with a deleter acts as a scope guard. The deleter runs when the pointer is
    // destroyed, even when an ASSERT returns early, so the test sink never outlives this test.
    const std::shared_ptr<void> unhook(nullptr,
                                       [](void*) { platform::Diagnostics::SetSinkForTesting({}); });
    Open(path);
    EXPECT_EQ(LabelText(*dlg_.Page(0), res::IDC_PRINTER_NAME), "");
    EXPECT_EQ(LabelText(*dlg_.Page(0), res::IDC_FIRMWARE_VERSION), "");
    // Two presses: each one must bring its own box (the count grows 1, 2), while after the loop
    // the log still holds exactly one record.
    for (int press = 1; press <= 2; ++press) {
        ClickNext();
        ASSERT_EQ(boxes_.boxes().size(), size_t(press));
        const auto& box = boxes_.boxes().back();
        EXPECT_EQ(box.text, "データが見つかりません。");
        EXPECT_EQ(box.caption, "コルバネ");
        EXPECT_EQ(box.flags, platform::MB_OK);  // no icon
        EXPECT_EQ(dlg_.CurrentPage(), 0);
        EXPECT_TRUE(dlg_.Page(0)->IsWindowVisible());
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].area, platform::Diagnostics::Area::Package);
    EXPECT_EQ(records[0].level, platform::Diagnostics::Level::Failure);
    // rfind with position 0 is a starts-with check, so the record may carry detail after the
    // fault's text.
    EXPECT_EQ(records[0].text.rfind(
                  std::string("read package: ") + package::FaultText(GetParam().fault), 0),
              0u)
        << records[0].text;
}

// Six rows: a plain program, two malformed packages and three paths that cannot be read as a file.
INSTANTIATE_TEST_SUITE_P(
    Files, WithoutPackageTest,
    ::testing::Values(
        Missing{"PlainProgram", [](const std::string& path) { fs::copy_file(KORVANE_EXE, path); },
                package::PackageFault::NoMarker},
        // An empty image is no firmware, however well the rest is formed.
        Missing{"EmptyImage",
                [](const std::string& path) {
                    testsupport::PackageFixture f;
                    f.image.clear();
                    f.WriteTo(path);
                },
                package::PackageFault::ImageEmpty},
        Missing{"LicenceBeyondTheBlock",
                [](const std::string& path) {
                    testsupport::PackageFixture f;
                    // Makes the block one byte shorter than the size of PlainBlock minus the
                    // image, so the texts reach a single byte past its end.
                    f.blockBytes = f.PlainBlock().size() - f.image.size() - 1;
                    f.WriteTo(path);
                },
                package::PackageFault::TextsBeyondBlock},
        Missing{"NoFile", [](const std::string&) {}, package::PackageFault::FileUnreadable},
        Missing{"Directory", [](const std::string& path) { fs::create_directory(path); },
                package::PackageFault::FileUnreadable},
        Missing{"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                package::PackageFault::FileUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardFrameTest, NextMovesOnePageAndHidesTheOld) {
    Open(Packed());
    ClickNext();
    EXPECT_EQ(dlg_.CurrentPage(), 1);
    EXPECT_FALSE(dlg_.Page(0)->IsWindowVisible());
    EXPECT_TRUE(dlg_.Page(1)->IsWindowVisible());
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Execute and Re-update sit exactly where Next is, so swapping them looks like one button changing
// its label.
TEST_F(WizardFrameTest, ExecuteAndReupdateShareNextsPlaceAndOkNeverShows) {
    Open(Packed());
    const QRect next = Button(dlg_, res::IDC_NEXT)->geometry();
    EXPECT_EQ(Button(dlg_, res::IDC_EXECUTE)->geometry(), next);
    EXPECT_EQ(Button(dlg_, res::IDC_REUPDATE)->geometry(), next);
    EXPECT_TRUE(Button(dlg_, res::IDC_OK)->isHidden());
}

// The key goes to the focused widget, or to the dialog when nothing has focus. Each press must
// leave the window open and the page unchanged.
TEST_F(WizardFrameTest, EscAndEnterCloseNothingAndPressNothing) {
    Open(Packed());
    for (int page = 0; page < 3; ++page) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QWidget* target =
                QApplication::focusWidget() ? QApplication::focusWidget() : dlg_.widget();
            QTest::keyClick(target, key);
            EXPECT_TRUE(dlg_.widget()->isVisible()) << "page " << page << " key " << key;
            EXPECT_EQ(dlg_.CurrentPage(), page);
            EXPECT_TRUE(dlg_.Page(page)->IsWindowVisible());
        }
        // Agree has to be checked, or Next would not leave the licence page.
        if (page == 1) {
            Button(*dlg_.Page(1), res::IDC_AGREE)->click();  // to let Next go on
        }
        // The loop stops on page 2 because clicking Next there would move on to the notice page.
        if (page == 2) break;
        ClickNext();
    }
}

// Without the frame's own rule the dialog machinery would act on the keys: a
// check that the test above would notice a regression.
TEST(DialogKeysTest, PlainDialogIsClosedByEsc) {
    // The same template without the wizard frame's key rule shows the default behaviour that the
    // frame suppresses.
    platform::CDialog plain(res::IDD_WIZARD, nullptr);
    ASSERT_TRUE(plain.Create());
    plain.ShowModeless();
    QTest::keyClick(plain.widget(), Qt::Key_Escape);
    EXPECT_FALSE(plain.widget()->isVisible());
}

// DoModal does not return until the dialog ends, so the action is queued with a zero timer. It
// runs once the modal loop processes events, and it is what ends the run.
int RunModalAndThen(CWizardDlg& dlg, const std::function<void()>& action) {
    QTimer::singleShot(0, action);
    return dlg.DoModal();
}

// Each dialog lives in its own block, so it is destroyed before the next modal run starts. Both
// ways of ending must return IDCANCEL.
TEST_F(WizardFrameTest, ExitAndTheCloseBoxEndTheModalRun) {
    const std::string exe = Packed();
    {
        CWizardDlg dlg;
        dlg.SetExePathForTesting(exe);
        EXPECT_EQ(RunModalAndThen(dlg, [&] { Button(dlg, res::IDCANCEL)->click(); }),
                  platform::IDCANCEL);
    }
    {
        CWizardDlg dlg;
        dlg.SetExePathForTesting(exe);
        EXPECT_EQ(RunModalAndThen(dlg, [&] { dlg.widget()->close(); }), platform::IDCANCEL);
    }
}

// Two separate guards are checked. While Exit is hidden, a close request is ignored. With Exit
// shown again, disabling the close command also keeps the window open.
TEST_F(WizardFrameTest, CloseRequestDoesNothingWhileExitIsHidden) {
    Open(Packed());
    dlg_.ShowButton(res::IDCANCEL, false);  // as during the transfer
    dlg_.widget()->close();
    platform::PumpMessages();
    EXPECT_TRUE(dlg_.widget()->isVisible());
    dlg_.ShowButton(res::IDCANCEL, true);
    dlg_.EnableCloseCommand(false);
    dlg_.widget()->close();
    EXPECT_TRUE(dlg_.widget()->isVisible());
}

// SwapButtons puts Re-update in Next's place, as the result page would. Clicking it from page 1
// must still go straight to page 0.
TEST_F(WizardFrameTest, ReupdateLeadsBackToPageOneWithoutCheck) {
    Open(Packed());
    ClickNext();
    dlg_.SwapButtons(res::IDC_NEXT, res::IDC_REUPDATE);
    Button(dlg_, res::IDC_REUPDATE)->click();
    EXPECT_EQ(dlg_.CurrentPage(), 0);
    EXPECT_TRUE(dlg_.Page(0)->IsWindowVisible());
    EXPECT_FALSE(dlg_.Page(1)->IsWindowVisible());
}

}  // namespace
