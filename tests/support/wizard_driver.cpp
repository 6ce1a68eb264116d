/*
 * Wraps a real wizard built from a packed executable path and steps it as a user would, pumping
 * messages after each click so that the next call sees the resulting page. Execute runs a
 * zero-interval timer during the Execute click. Each time the transfer lets UI events run, the
 * driver records the frame's lock state and the progress controls. That state belongs to the last
 * Execute and is reset when it starts.
 */
#include "tests/support/wizard_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "platform/event_pump.h"
#include "res/resource_ids.h"

namespace testsupport {
namespace {

constexpr int kNoticePage = 3;
constexpr int kTransferPage = 4;
constexpr int kResultPage = 5;

QAbstractButton* Button(const platform::CDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id)->widget());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProgressSample& s) {
    // Prints a sample in failure messages as, for instance, {0..100 at 40, "40%"}.
    return out << "{0.." << s.upper << " at " << s.position << ", \"" << s.percent << "\"}";
}

WizardDriver::WizardDriver(const std::string& exePath) {
    dlg_.SetExePathForTesting(exePath);
    // EXPECT_TRUE does not stop the constructor, so a failed Create still goes on to ShowModeless,
    // with the failure recorded.
    EXPECT_TRUE(dlg_.Create());
    dlg_.ShowModeless();
    platform::PumpMessages();
}

bool WizardDriver::Click(int id) {
    QAbstractButton* button = Button(dlg_, id);
    if (!button->isVisible() || !button->isEnabled()) {
        ADD_FAILURE() << "button " << id << " cannot be clicked on page " << dlg_.CurrentPage();
        return false;
    }
    button->click();
    platform::PumpMessages();
    return true;
}

bool WizardDriver::GoToNotice(const std::string& address) {
    if (!Click(res::IDC_NEXT)) return false;
    // The agree control is clicked directly, without Click's visible-and-enabled check.
    Button(*dlg_.Page(1), res::IDC_AGREE)->click();
    if (!Click(res::IDC_NEXT)) return false;
    QWidget* edit = dlg_.Page(2)->GetDlgItem(res::IDC_IP_ADDRESS)->widget();
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromStdString(address));
    if (!Click(res::IDC_NEXT)) return false;
    EXPECT_EQ(dlg_.CurrentPage(), kNoticePage);
    return dlg_.CurrentPage() == kNoticePage;
}

std::vector<ProgressSample> WizardDriver::Execute(const std::function<void()>& onTick) {
    std::vector<ProgressSample> samples;
    stayedLocked_ = true;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (onTick) onTick();
        // Samples are taken only while the transfer page is visible. If it never appears, the
        // result is empty and StayedLocked stays true.
        if (!dlg_.Page(kTransferPage)->IsWindowVisible()) return;
        stayedLocked_ = stayedLocked_ && IsLocked();
        const ProgressSample now = TransferPageShows();
        // A sample is added only when it differs from the previous one, so a bar that holds still
        // for many ticks appears once.
        if (samples.empty() || samples.back() != now) samples.push_back(now);
    });
    sampler.start();
    // The whole transfer runs inside this click, as it does for a user.
    Click(res::IDC_EXECUTE);
    sampler.stop();
    EXPECT_EQ(dlg_.CurrentPage(), kResultPage);
    return samples;
}

void WizardDriver::Reupdate() {
    Click(res::IDC_REUPDATE);
    EXPECT_EQ(dlg_.CurrentPage(), 0);
}

std::string WizardDriver::ResultText() const {
    return dlg_.Page(kResultPage)->GetDlgItem(res::IDC_RESULT_TEXT)->GetWindowText();
}

std::string WizardDriver::ResultAdvice() const {
    return dlg_.Page(kResultPage)->GetDlgItem(res::IDC_RESULT_ADVICE)->GetWindowText();
}

// IsUnlocked and IsLocked are not opposites: a frame with Exit shown but Close disabled is
// neither.
bool WizardDriver::IsUnlocked() const {
    return dlg_.GetDlgItem(res::IDCANCEL)->IsWindowVisible() &&
           dlg_.GetDlgItem(res::IDC_REUPDATE)->IsWindowVisible() && dlg_.IsCloseCommandEnabled();
}

bool WizardDriver::IsLocked() const {
    for (const int id : {res::IDCANCEL, res::IDC_NEXT, res::IDC_EXECUTE, res::IDC_REUPDATE}) {
        if (dlg_.GetDlgItem(id)->IsWindowVisible()) return false;
    }
    return !dlg_.IsCloseCommandEnabled();
}

ProgressSample WizardDriver::TransferPageShows() const {
    const platform::CDialog& page = *dlg_.Page(kTransferPage);
    const auto* bar =
        qobject_cast<const QProgressBar*>(page.GetDlgItem(res::IDC_PROGRESS)->widget());
    return {bar->maximum(), bar->value(), page.GetDlgItem(res::IDC_PERCENT)->GetWindowText()};
}

}  // namespace testsupport
