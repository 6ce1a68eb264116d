// The licence box with licences of every shape, through the real wizard: page 2
// shows the whole text at once, from its first line, and the keys, the wheel
// and the mouse reach every part of it. (How fast it shows is measured in
// bench/licence_page_bench.)

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "platform/text_view.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

struct Licence {
    const char* name;
    std::string bytes;
    std::string shown;  // the box's text
};

void PrintTo(const Licence& l, std::ostream* out) {
    *out << l.name;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The wizard of an update with a given licence text, on the licence page.
class LicencePageTest : public ::testing::Test {
protected:
    void Open(const std::string& licence) {
        packer::PackageContent content = testsupport::DemoContent();
        content.licenceText = licence;
        testsupport::PackUpdate(dir_.File("fw"), content, testsupport::MakeImage(100));
        dlg_.SetExePathForTesting(dir_.File("fw"));
        ASSERT_TRUE(dlg_.Create());
        dlg_.ShowModeless();
        platform::PumpMessages();
        qobject_cast<QAbstractButton*>(dlg_.GetDlgItem(res::IDC_NEXT)->widget())->click();
        platform::PumpMessages();
        box_ = dynamic_cast<platform::TextView*>(
            dlg_.Page(1)->GetDlgItem(res::IDC_LICENCE_TEXT)->widget());
        ASSERT_NE(box_, nullptr);
    }

    testsupport::TempDir dir_;
    testsupport::MessageBoxRecorder boxes_;
    CWizardDlg dlg_;
    platform::TextView* box_ = nullptr;
};

class LicenceBoxTest : public LicencePageTest, public ::testing::WithParamInterface<Licence> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(GetParam().bytes));
        box_->setFocus();
    }
    int Top() const { return box_->firstVisibleOffset(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(box_, key, modifiers);
    }
};

TEST_P(LicenceBoxTest, ShowsTheWholeTextFromItsFirstLineAndScrollsThroughIt) {
    const std::string& shown = GetParam().shown;
    ASSERT_EQ(dlg_.CurrentPage(), 1);
    EXPECT_TRUE(box_->isVisible());
    EXPECT_TRUE(box_->toPlainText().toStdString() == shown);
    EXPECT_EQ(Top(), 0);

    // Line by line down and back: each step moves by one whole line.
    Key(Qt::Key_Down);
    const int second = Top();
    EXPECT_GT(second, 0);
    Key(Qt::Key_Down);
    EXPECT_GT(Top(), second);
    Key(Qt::Key_Up);
    EXPECT_EQ(Top(), second);
    Key(Qt::Key_Up);
    EXPECT_EQ(Top(), 0);
    Key(Qt::Key_Up);  // nothing above the first line
    EXPECT_EQ(Top(), 0);

    // A page is more than a line, and a page back returns.
    Key(Qt::Key_PageDown);
    EXPECT_GT(Top(), second);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Top(), 0);

    // The end shows the last line at the bottom: nothing more below it.
    Key(Qt::Key_End);
    const int last = Top();
    EXPECT_EQ(last, box_->verticalScrollBar()->maximum());
    EXPECT_GT(last, int(box_->toPlainText().size()) / 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(Top(), last);
    Key(Qt::Key_Up);
    EXPECT_LT(Top(), last);

    // The wheel scrolls by lines, a notch at a time.
    Key(Qt::Key_Home);
    EXPECT_EQ(Top(), 0);
    QWheelEvent notch(QPointF(10, 10), box_->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box_->viewport(), &notch);
    EXPECT_GT(Top(), second);

    // Enter and typing change nothing in the read-only box.
    QTest::keyClicks(box_, "typed");
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(box_->toPlainText().toStdString() == shown);
    EXPECT_EQ(dlg_.CurrentPage(), 1);

    // The whole text can be selected and copied.
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == shown);
}

const std::string kWords = Repeat("Licensee shall not reverse engineer the firmware. ", 40);

INSTANTIATE_TEST_SUITE_P(
    Shapes, LicenceBoxTest,
    ::testing::Values(
        Licence{"OneMiBWithoutBreakOpportunities", std::string(kMiB, 'x'), std::string(kMiB, 'x')},
        Licence{"TwoMiBOfNewlines", std::string(2 * kMiB, '\n'), std::string(2 * kMiB, '\n')},
        // Paragraphs longer than a screen, with Windows line ends.
        Licence{"ParagraphsWithCrLf", Repeat(kWords + "\r\n\r\n", 20), Repeat(kWords + "\n\n", 20)},
        Licence{"JapaneseLines", Repeat("第1条　本ソフトウェアの使用を許諾します。\n", 400),
                Repeat("第1条　本ソフトウェアの使用を許諾します。\n", 400)}),
    [](const auto& info) { return std::string(info.param.name); });

// Dragging the mouse selects from where it was pressed to where it is let go.
using LicenceBoxMouseTest = LicencePageTest;

TEST_F(LicenceBoxMouseTest, DragSelectsTheTextBetween) {
    ASSERT_NO_FATAL_FAILURE(Open("first line\nsecond line\nthird line\n"));

    const int lineHeight = box_->fontMetrics().height();
    QWidget* area = box_->viewport();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(2, 4 + lineHeight / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(area->width() - 2, 4 + lineHeight * 3 / 2),
                     area->mapToGlobal(QPointF(area->width() - 2, 4 + lineHeight * 3 / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    EXPECT_EQ(box_->selectedText().toStdString(), "first line\nsecond line");
    EXPECT_TRUE(box_->hasFocus());

    // Assistive technology reads the same: a read-only text with its selection.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box_);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 34);
    EXPECT_EQ(text->text(0, 10).toStdString(), "first line");
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 22);
}

}  // namespace
