#pragma once
// Drives the real wizard (offscreen) as a user would: clicks, typed address,
// Execute. While the transfer runs it samples the transfer page's progress
// controls each time UI events are processed.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"

namespace testsupport {

// What the transfer page shows at one moment.
struct ProgressSample {
    int upper = 0;        // the bar's range is 0..upper
    int position = 0;     // the bar's position
    std::string percent;  // the percentage text

    bool operator==(const ProgressSample&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ProgressSample& s);

class WizardDriver {
public:
    explicit WizardDriver(const std::string& exePath);

    CWizardDlg& dlg() { return dlg_; }

    // From page 1 to the notice page: Next, agree, Next, type the address,
    // Next. False (with a test failure) when some step does not get there.
    bool GoToNotice(const std::string& address);

    // Clicks Execute and returns once the result page is shown. Returns each
    // distinct state the progress controls showed while the transfer page was
    // visible, in order. onTick runs at every sample.
    std::vector<ProgressSample> Execute(const std::function<void()>& onTick = {});

    // Re-update on the result page: back to page 1.
    void Reupdate();

    std::string ResultText() const;
    std::string ResultAdvice() const;
    // The frame after a run: Exit and Re-update shown, Close enabled.
    bool IsUnlocked() const;
    // Whether, at every sample of the last Execute, the frame was locked:
    // none of its buttons shown and Close greyed.
    bool StayedLocked() const { return stayedLocked_; }
    ProgressSample TransferPageShows() const;

private:
    bool Click(int id);

    bool IsLocked() const;

    CWizardDlg dlg_;
    bool stayedLocked_ = true;
};

}  // namespace testsupport
