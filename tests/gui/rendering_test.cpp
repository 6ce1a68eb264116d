// The pages drawn at the common scale factors (QT_SCALE_FACTOR 1, 1.25, 1.5,
// 2) with the fonts the machine has: every text fits the rectangle of its
// control, and the bordered controls keep all four borders. A scale factor
// holds for a whole process, so each row runs the test again in a process of
// its own.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

constexpr char kScaleVariable[] = "KORVANE_TEST_SCALE_FACTOR";

struct Scale {
    const char* name;
    const char* factor;
};
void PrintTo(const Scale& s, std::ostream* os) {
    *os << s.factor;
}

std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// The rectangle a control's text is laid out in, in the control's coordinates.
QRect TextArea(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool radio = button->inherits("QRadioButton");
        if (radio) option.state |= QStyle::State_Off;
        return button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
            button);
    }
    return w->contentsRect();
}

QString TextOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    return qobject_cast<const QAbstractButton*>(w)->text();
}

// How many device pixels of a label's ink lie right of the pixels the label
// is painted into (Qt rounds each edge to a whole pixel). The text is drawn
// unclipped, at the label's own place between device pixels.
int InkOverflow(const QWidget& window, const QLabel& label, int flags) {
    const double ratio = window.devicePixelRatioF();
    const QRect area = label.contentsRect();
    const QPointF origin = QPointF(label.mapTo(&window, area.topLeft())) * ratio;
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const double right =
        std::round((label.mapTo(&window, QPoint(0, 0)).x() + label.width()) * ratio);
    constexpr int kSpare = 32;  // logical pixels beyond the area where ink could go
    QImage image(int(std::ceil((area.width() + kSpare) * ratio)),
                 int(std::ceil((area.height() + kSpare) * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(label.font());
        painter.setPen(Qt::black);
        painter.drawText(QRectF((origin - whole) / ratio, QSizeF(area.size())),
                         flags | Qt::TextDontClip, label.text());
    }
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = last + 1; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 250) last = x;
        }
    }
    return std::max(0, int(whole.x()) + last + 1 - int(right));
}

// Texts that do not fit, as "text (needed x needed in width x height)", or
// "text (ink N device pixels past the right edge)".
std::vector<std::string> Clipped(const QWidget& window) {
    std::vector<std::string> clipped;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))) {
            continue;
        }
        const QString text = TextOf(w);
        if (text.trimmed().isEmpty()) continue;
        const QRect area = TextArea(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        const int flags = (label && label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::AlignLeft |
                          Qt::AlignTop | Qt::TextShowMnemonic;
        const QRectF needed = QFontMetricsF(w->font()).boundingRect(QRectF(area), flags, text);
        if (needed.width() > area.width() || needed.height() > area.height()) {
            clipped.push_back(text.toStdString() + " (" + std::to_string(needed.width()) + " x " +
                              std::to_string(needed.height()) + " in " +
                              std::to_string(area.width()) + " x " + std::to_string(area.height()) +
                              ")");
        } else if (const int over = label ? InkOverflow(window, *label, flags) : 0) {
            clipped.push_back(text.toStdString() + " (ink " + std::to_string(over) +
                              " device pixels past the right edge)");
        }
    }
    return clipped;
}

// A border is kept when, within the outermost logical pixel on that side, a
// line of device pixels differs from the window's background along nearly all
// of its length (the frame's line lies there at any scale).
std::vector<std::string> LostBorders(const QWidget& window, const QImage& shot, QWidget* control,
                                     const std::string& what) {
    const double ratio = shot.devicePixelRatio();
    const QRect logical(control->mapTo(&window, QPoint(0, 0)), control->size());
    const int left = int(std::lround(logical.left() * ratio));
    const int top = int(std::lround(logical.top() * ratio));
    const int right = int(std::lround((logical.left() + logical.width()) * ratio)) - 1;
    const int bottom = int(std::lround((logical.top() + logical.height()) * ratio)) - 1;
    const int band = int(std::ceil(ratio));
    const QRgb background = window.palette().color(QPalette::Window).rgb();
    // The line from (x0, y0) along (dx, dy), count pixels, leaving out its ends.
    auto marked = [&](int x0, int y0, int dx, int dy, int count) {
        int differing = 0, looked = 0;
        for (int i = count / 10; i < count - count / 10; ++i, ++looked) {
            const QRgb pixel = shot.pixel(x0 + dx * i, y0 + dy * i);
            if (qAbs(qGray(pixel) - qGray(background)) > 24) ++differing;
        }
        return differing * 10 >= looked * 9;
    };
    auto side = [&](int x0, int y0, int dx, int dy, int stepX, int stepY, int count) {
        for (int k = 0; k < band; ++k) {
            if (marked(x0 + stepX * k, y0 + stepY * k, dx, dy, count)) return true;
        }
        return false;
    };
    std::vector<std::string> lost;
    const int width = right - left + 1, height = bottom - top + 1;
    if (!side(left, top, 1, 0, 0, 1, width)) lost.push_back(what + " top");
    if (!side(left, bottom, 1, 0, 0, -1, width)) lost.push_back(what + " bottom");
    if (!side(left, top, 0, 1, 1, 0, height)) lost.push_back(what + " left");
    if (!side(right, top, 0, 1, -1, 0, height)) lost.push_back(what + " right");
    return lost;
}

class RenderingTest : public ::testing::TestWithParam<Scale> {};

TEST_P(RenderingTest, TextsFitAndBorderedControlsKeepFourBorders) {
    const char* inner = std::getenv(kScaleVariable);
    if (!inner) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string command = std::string("QT_SCALE_FACTOR=") + GetParam().factor + " " +
                                    kScaleVariable + "=" + GetParam().factor + " \"" + SelfPath() +
                                    "\" --gtest_filter=" + test->test_suite_name() + "." +
                                    test->name();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }
    if (std::string(inner) != GetParam().factor) GTEST_SKIP() << "another row's process";

    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    testsupport::PackUpdate(dir.File("fw"), testsupport::DemoContent(), testsupport::MakeImage(64));
    CWizardDlg dlg;
    dlg.SetExePathForTesting(dir.File("fw"));
    ASSERT_TRUE(dlg.Create());
    dlg.ShowModeless();
    QWidget& window = *dlg.widget();
    ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), std::stod(inner));

    // Every page with its longest texts; the buttons of the frame with it.
    auto show = [&](int page) {
        for (int i = 0; i < CWizardDlg::kPageCount; ++i) {
            if (i != page) dlg.Page(i)->widget()->hide();
        }
        dlg.Page(page)->widget()->show();
        dlg.ShowButton(res::IDC_EXECUTE, page == 3);
        dlg.ShowButton(res::IDC_REUPDATE, page == 5);
        dlg.ShowButton(res::IDC_NEXT, page < 3);
        platform::PumpMessages();
    };
    struct Bordered {
        int page, id;
        const char* what;
    };
    const Bordered bordered[] = {{1, res::IDC_LICENCE_TEXT, "licence text"},
                                 {2, res::IDC_PRINTER_LIST, "printer list"},
                                 {2, res::IDC_IP_ADDRESS, "address field"},
                                 {4, res::IDC_PROGRESS, "progress bar"}};
    std::vector<std::string> clipped, lost;
    for (int page = 0; page < CWizardDlg::kPageCount; ++page) {
        show(page);
        std::vector<std::vector<std::pair<int, std::string>>> variants{{}};
        if (page == 4) {
            variants = {{{res::IDC_PERCENT, "   0%　"}, {res::IDC_STATUS, "スプール完了"}},
                        {{res::IDC_PERCENT, "100%"}, {res::IDC_STATUS, "　　転送完了"}},
                        {{res::IDC_PERCENT, " 88%"}}};
        } else if (page == 5) {
            for (const int text : {res::IDS_SPOOL_FAILED, res::IDS_SPOOL_OK,
                                   res::IDS_TRANSFER_FAILED, res::IDS_TRANSFER_OK}) {
                for (const int advice : {res::IDS_RESTART_NOTICE, res::IDS_CHECK_PRINTER}) {
                    variants.push_back(
                        {{res::IDC_RESULT_TEXT, std::string(res::LoadString(text))},
                         {res::IDC_RESULT_ADVICE, std::string(res::LoadString(advice))}});
                }
            }
        }
        for (const auto& variant : variants) {
            for (const auto& [id, text] : variant)
                dlg.Page(page)->GetDlgItem(id)->SetWindowText(text);
            platform::PumpMessages();
            for (const std::string& c : Clipped(window)) {
                clipped.push_back("page " + std::to_string(page + 1) + ": " + c);
            }
        }
        const QImage shot = window.grab().toImage();
        for (const Bordered& b : bordered) {
            if (b.page != page) continue;
            for (const std::string& l :
                 LostBorders(window, shot, dlg.Page(page)->GetDlgItem(b.id)->widget(), b.what)) {
                lost.push_back(l);
            }
        }
    }
    EXPECT_EQ(clipped, std::vector<std::string>{});
    EXPECT_EQ(lost, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scales, RenderingTest,
                         ::testing::Values(Scale{"x1", "1"}, Scale{"x1_25", "1.25"},
                                           Scale{"x1_5", "1.5"}, Scale{"x2", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
