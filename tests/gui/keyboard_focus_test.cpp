// The wizard by keyboard alone (real widgets, offscreen): where the focus is
// on every page however the page was reached, the Tab order on every page,
// and that no key ever reaches a hidden or disabled control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "platform/event_pump.h"
#include "res/resource_ids.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/shown_wizard_fixture.h"

namespace {

testsupport::FtpTestServer::Options Refusing() {
    testsupport::FtpTestServer::Options options;
    options.fault = "nothing-listening";
    return options;
}

class KeyboardTest : public testsupport::ShownWizardFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShownWizardFixture::SetUp());
        QApplication::setActiveWindow(dlg_.widget());
        platform::PumpMessages();
        const std::pair<int, const char*> frame[] = {{res::IDC_NEXT, "Next"},
                                                     {res::IDC_EXECUTE, "Execute"},
                                                     {res::IDC_REUPDATE, "Re-update"},
                                                     {res::IDCANCEL, "Exit"}};
        for (const auto& [id, name] : frame) names_[dlg_.GetDlgItem(id)->widget()] = name;
        const std::tuple<int, int, const char*> pages[] = {
            {1, res::IDC_LICENCE_TEXT, "licence text"},
            {1, res::IDC_DISAGREE, "disagree"},
            {1, res::IDC_AGREE, "agree"},
            {2, res::IDC_PRINTER_LIST, "printer list"},
            {2, res::IDC_NETWORK_PORT, "network port"},
            {2, res::IDC_LOCAL_PORT, "local port"},
            {2, res::IDC_IP_ADDRESS_MODE, "address option"},
            {2, res::IDC_IP_ADDRESS, "address field"},
            {4, res::IDC_PROGRESS, "progress bar"},
        };
        for (const auto& [page, id, name] : pages) {
            names_[dlg_.Page(page)->GetDlgItem(id)->widget()] = name;
        }
    }

    QWidget* FocusWidget() const { return dlg_.widget()->focusWidget(); }

    // The focused control by name; a hidden or disabled one is a failure.
    std::string Focused() const {
        QWidget* w = FocusWidget();
        if (!w) return "nothing";
        EXPECT_TRUE(w->isVisible()) << "focus on a hidden control";
        EXPECT_TRUE(w->isEnabled()) << "focus on a disabled control";
        const auto it = names_.find(w);
        return it == names_.end() ? "another control" : it->second;
    }

    // A key as the user presses it: to whatever holds the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = FocusWidget() ? FocusWidget() : dlg_.widget();
        QTest::keyClick(target, key, modifiers);
        platform::PumpMessages();
    }
    void Type(const char* text) {
        QTest::keyClicks(FocusWidget(), text);
        platform::PumpMessages();
    }
    bool NextEnabled() const { return dlg_.GetDlgItem(res::IDC_NEXT)->IsWindowEnabled(); }
    // From the first page by keys alone: Next, agree, Next, an address typed on
    // the port page, Tab to Next.
    void KeysToNextAfterTheAddress() {
        Press(Qt::Key_Space);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Down);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Space);
        Type("127.0.0.1");
        Press(Qt::Key_Tab);
    }

    // Connections are refused: every transfer here fails, quickly.
    testsupport::FtpTestServer refusing_{Refusing()};
    testsupport::ScopedFtpSettings settings_{refusing_.port()};
    std::map<QWidget*, std::string> names_;
};

// Page by page, as the user gets there, with nothing but keys.
TEST_F(KeyboardTest, FocusFollowsTheRuleOnEveryPageHoweverItWasReached) {
    struct Step {
        const char* how;
        std::function<void()> act;
        int page;
        const char* focused;
    };
    std::optional<std::string> duringTransfer;
    bool transferPageStayed = false;
    const std::vector<Step> steps = {
        {"start", [] {}, 0, "Next"},
        {"Space on Next", [&] { Press(Qt::Key_Space); }, 1, "licence text"},
        {"Tab to the choice", [&] { Press(Qt::Key_Tab); }, 1, "disagree"},
        {"Down agrees", [&] { Press(Qt::Key_Down); }, 1, "agree"},
        {"Tab to Next", [&] { Press(Qt::Key_Tab); }, 1, "Next"},
        {"Space on Next", [&] { Press(Qt::Key_Space); }, 2, "address field"},
        {"typed address", [&] { Type("127.0.0.1"); }, 2, "address field"},
        {"Tab to Next", [&] { Press(Qt::Key_Tab); }, 2, "Next"},
        {"Space on Next", [&] { Press(Qt::Key_Space); }, 3, "Execute"},
        {"Space on Execute: the transfer fails",
         [&] {
             QTimer::singleShot(0, [&] {
                 duringTransfer = Focused();
                 // Keys while the transfer runs change nothing.
                 for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter,
                                           Qt::Key_Escape, Qt::Key_Tab, Qt::Key_X}) {
                     Press(key);
                 }
                 transferPageStayed = dlg_.Page(4)->IsWindowVisible() &&
                                      !dlg_.IsCloseCommandEnabled() && Focused() == "progress bar";
             });
             Press(Qt::Key_Space);
         },
         5, "Exit"},
        {"Tab to Re-update", [&] { Press(Qt::Key_Tab); }, 5, "Re-update"},
        {"Space on Re-update", [&] { Press(Qt::Key_Space); }, 0, "Next"},
        {"Space on Next again", [&] { Press(Qt::Key_Space); }, 1, "licence text"},
        {"Shift+Tab to Exit", [&] { Press(Qt::Key_Tab, Qt::ShiftModifier); }, 1, "Exit"},
        {"Shift+Tab to the choice, which is back on disagree",
         [&] { Press(Qt::Key_Tab, Qt::ShiftModifier); }, 1, "disagree"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.how);
        step.act();
        EXPECT_EQ(dlg_.CurrentPage(), step.page);
        EXPECT_EQ(Focused(), step.focused);
    }
    // On the transfer page the focus sat on a control that acts on no key.
    EXPECT_EQ(duringTransfer, "progress bar");
    EXPECT_TRUE(transferPageStayed);
    EXPECT_EQ(boxes_.boxes().size(), 1u);  // the one failure message
}

// A later pass in list mode (the build with the port-kind options) opens the
// port page on the printer list.
TEST_F(KeyboardTest, PortPageInListModeFocusesThePrinterList) {
    Press(Qt::Key_Space);
    dlg_.Page(1)->GetDlgItem(res::IDC_AGREE)->SetCheck(platform::BST_CHECKED);
    dlg_.EnableNextButton(true);
    for (const int id : {res::IDC_NETWORK_PORT, res::IDC_LOCAL_PORT}) {
        dlg_.Page(2)->GetDlgItem(id)->EnableWindow(true);
    }
    dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS_MODE)->SetCheck(platform::BST_UNCHECKED);
    dlg_.Page(2)->GetDlgItem(res::IDC_NETWORK_PORT)->SetCheck(platform::BST_CHECKED);
    qobject_cast<QAbstractButton*>(dlg_.GetDlgItem(res::IDC_NEXT)->widget())->click();
    platform::PumpMessages();
    ASSERT_EQ(dlg_.CurrentPage(), 2);
    EXPECT_EQ(Focused(), "printer list");
    // The arrows move the choice among the port options, as clicks do.
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), "network port");
    Press(Qt::Key_Down);
    EXPECT_EQ(Focused(), "local port");
    EXPECT_EQ(dlg_.Page(2)->GetDlgItem(res::IDC_LOCAL_PORT)->GetCheck(), platform::BST_CHECKED);
    Press(Qt::Key_Down);
    EXPECT_EQ(Focused(), "address option");
    EXPECT_TRUE(dlg_.IsIpAddressMode());
    EXPECT_TRUE(dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->IsWindowEnabled());
}

// Tab runs through each page as the screen shows it, then the button row from
// left to right, and round again.
TEST_F(KeyboardTest, TabOrderFollowsTheScreen) {
    auto tabs = [&](int count) {
        std::vector<std::string> seen{Focused()};
        for (int i = 0; i < count; ++i) {
            Press(Qt::Key_Tab);
            seen.push_back(Focused());
        }
        return seen;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(tabs(2), (Names{"Next", "Exit", "Next"}));
    Press(Qt::Key_Space);
    // Next is disabled until the user agrees; the unchecked option is no stop.
    EXPECT_EQ(tabs(3), (Names{"licence text", "disagree", "Exit", "licence text"}));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Down);
    EXPECT_EQ(tabs(3), (Names{"agree", "Next", "Exit", "licence text"}));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    Type("127.0.0.1");
    EXPECT_EQ(tabs(5), (Names{"address field", "Next", "Exit", "printer list", "address option",
                              "address field"}));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    EXPECT_EQ(tabs(2), (Names{"Execute", "Exit", "Execute"}));
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), "Exit");
}

// The frame greys Next while the typed address is not one: the focus does not
// stay on the greyed button but goes back to the page's own control.
TEST_F(KeyboardTest, FocusLeavesAControlThatIsDisabledOrHidden) {
    KeysToNextAfterTheAddress();
    ASSERT_EQ(Focused(), "Next");
    dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->SetWindowText("1.2");  // as by a paste
    EXPECT_FALSE(NextEnabled());
    platform::PumpMessages();
    EXPECT_EQ(Focused(), "address field");

    // A page's show handler hides the focused button itself.
    dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->SetWindowText("127.0.0.1");
    Press(Qt::Key_Tab);
    ASSERT_EQ(Focused(), "Next");
    dlg_.ShowButton(res::IDC_NEXT, false);
    platform::PumpMessages();
    EXPECT_EQ(Focused(), "address field");
}

// Whatever held the focus before, a key meant for a hidden or disabled button
// presses nothing: Space on the hidden Execute after a transfer starts no
// second one.
TEST_F(KeyboardTest, KeysNeverReachAHiddenOrDisabledButton) {
    KeysToNextAfterTheAddress();
    Press(Qt::Key_Space);
    Press(Qt::Key_Space);  // Execute: the transfer fails
    ASSERT_EQ(dlg_.CurrentPage(), 5);
    ASSERT_EQ(boxes_.boxes().size(), 1u);

    QWidget* execute = dlg_.GetDlgItem(res::IDC_EXECUTE)->widget();
    ASSERT_TRUE(execute->isHidden());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(execute, key);
        platform::PumpMessages();
    }
    EXPECT_EQ(dlg_.CurrentPage(), 5);
    EXPECT_EQ(boxes_.boxes().size(), 1u);  // no second transfer, no second failure
    EXPECT_EQ(Focused(), "Exit");

    // Enter on the result page presses nothing either; the wizard stays.
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    EXPECT_EQ(dlg_.CurrentPage(), 5);
    EXPECT_TRUE(dlg_.widget()->isVisible());

    QWidget* next = dlg_.GetDlgItem(res::IDC_NEXT)->widget();
    dlg_.ShowButton(res::IDC_NEXT, true);
    dlg_.EnableNextButton(false);
    QTest::keyClick(next, Qt::Key_Space);
    platform::PumpMessages();
    EXPECT_EQ(dlg_.CurrentPage(), 5);
}

}  // namespace
