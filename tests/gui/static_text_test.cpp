// Static texts in the face that stands in for the template's: a text that runs
// a little over its rectangle is set narrower until it fits, anything else
// keeps the dialog's face. Checked on the real controls of the wizard.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <string>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "platform/static_text.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "tests/support/shown_wizard_fixture.h"

namespace {

using StaticTextTest = testsupport::ShownWizardFixture;

// In this order, on the same controls: each row also shows that the one
// before it left nothing behind.
TEST_F(StaticTextTest, TextSetNarrowerOnlyAsFarAsItNeedsToFit) {
    struct Case {
        const char* what;
        int page, id;
        std::string text;
        bool narrower;
    };
    const Case cases[] = {
        {"a full percentage runs just over", 4, res::IDC_PERCENT, "100%", true},
        {"a shorter one fits again in the dialog's face", 4, res::IDC_PERCENT, " 88%", false},
        {"the template's text", 4, res::IDC_PERCENT, "   0%　", false},
        {"back at a full percentage", 4, res::IDC_PERCENT, "100%", true},
        {"far too long is cut, not squeezed", 4, res::IDC_PERCENT, "1000000%", false},
        {"a long text wraps instead", 5, res::IDC_RESULT_ADVICE,
         std::string(res::LoadString(res::IDS_CHECK_PRINTER)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Control& control = *dlg_.Page(c.page)->GetDlgItem(c.id);
        control.SetWindowText(c.text);
        const auto* label = qobject_cast<const QLabel*>(control.widget());
        ASSERT_NE(label, nullptr);
        const QFont page = dlg_.Page(c.page)->widget()->font();
        const QFont shown = label->font();
        EXPECT_EQ(shown.families(), page.families());
        EXPECT_EQ(shown.pointSize(), page.pointSize());
        const qreal width = QFontMetricsF(shown).horizontalAdvance(label->text());
        if (c.narrower) {
            EXPECT_GE(shown.stretch(), platform::StaticText::kNarrowest);
            EXPECT_LT(shown.stretch(), QFont::Unstretched);
            EXPECT_LE(width, label->contentsRect().width());
            // Not narrower than it needs: a step wider would not fit.
            QFont wider = shown;
            wider.setStretch(shown.stretch() + 1);
            EXPECT_GT(QFontMetricsF(wider).horizontalAdvance(label->text()),
                      label->contentsRect().width());
        } else {
            EXPECT_EQ(shown.stretch(), page.stretch());
        }
    }
}

// A wider rectangle gives the face back; a narrower one sets it narrower.
TEST_F(StaticTextTest, RectangleChangeFitsTheTextAgain) {
    dlg_.Page(0)->ShowWindow(false);
    dlg_.Page(4)->ShowWindow(true);  // a hidden widget hears of its new size when shown
    platform::Control& percent = *dlg_.Page(4)->GetDlgItem(res::IDC_PERCENT);
    percent.SetWindowText("100%");
    QWidget& label = *percent.widget();
    const int stretch = label.font().stretch();
    ASSERT_LT(stretch, QFont::Unstretched);
    const QRect rect = label.geometry();
    label.resize(rect.width() + 2, rect.height());
    EXPECT_EQ(label.font().stretch(), dlg_.Page(4)->widget()->font().stretch());
    label.resize(rect.size());
    EXPECT_EQ(label.font().stretch(), stretch);
}

}  // namespace
