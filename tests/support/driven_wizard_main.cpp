// A test program: the real application (start-up, sweep of held print jobs,
// wizard, answer to termination signals) with a hand that drives the wizard
// down the spooler road. The tests pack it as korvane is packed, start it as
// a process of its own and signal it. What it does is read from KORVANE_DRIVE:
//
//   deliver:QUEUE  goes to the notice page by QUEUE and presses Execute; once
//                  the first chunk went to the spooler it prints "paused" and
//                  holds the transfer there until a signal arrives (at most
//                  60 s), then lets it go on.
//   report         prints "withdrawn before page 1: N" (how many sweeps of
//                  this run withdrew a job before the wizard showed) and
//                  closes the wizard.
//
// Message boxes are printed and answered at once.
#include <QAbstractButton>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/firmware_app.h"
#include "app/wizard_dlg.h"
#include "platform/held_job_sweeper.h"
#include "platform/message_box.h"
#include "platform/termination_signals.h"
#include "res/resource_ids.h"
#include "tests/support/queue_selection.h"

namespace {

using namespace std::chrono_literals;

constexpr int kTransferPage = 4;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class DrivenApp : public CFirmwareApp {
public:
    explicit DrivenApp(std::string drive) : drive_(std::move(drive)) {}

    bool InitInstance() override {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& box) {
            Say("box: " + box.text);
            return platform::IDOK;
        });
        // Runs once the wizard's own event loop runs, that is once it shows.
        QTimer::singleShot(0, [this] { Drive(); });
        return CFirmwareApp::InitInstance();
    }

private:
    CWizardDlg& Wizard() const { return *static_cast<CWizardDlg*>(m_pMainWnd); }

    void Drive() {
        if (drive_ == "report") {
            Say("withdrawn before page 1: " +
                std::to_string(platform::HeldJobSweeper::WithdrawalsForTesting()));
            Wizard().EndDialog(0);
        } else if (drive_.starts_with("deliver:")) {
            Deliver(drive_.substr(std::string("deliver:").size()));
        } else {
            Say("unknown drive: " + drive_);
            Wizard().EndDialog(0);
        }
    }

    void Deliver(const std::string& queue) {
        CWizardDlg& dlg = Wizard();
        if (!testsupport::GoToNoticeByQueue(dlg, queue)) {
            Say("did not get to the notice page");
            dlg.EndDialog(0);
            return;
        }
        const auto* bar = qobject_cast<const QProgressBar*>(
            dlg.Page(kTransferPage)->GetDlgItem(res::IDC_PROGRESS)->widget());
        QTimer pause;
        QObject::connect(&pause, &QTimer::timeout, [&] {
            if (bar->value() < 1) return;
            pause.stop();
            Say("paused");
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (platform::TerminationSignals::Requested() == 0 &&
                   std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(5ms);
            }
        });
        pause.start(5);
        Say("executing");
        // The transfer runs inside the click, as it does for the user.
        qobject_cast<QAbstractButton*>(dlg.GetDlgItem(res::IDC_EXECUTE)->widget())->click();
        Say(std::string("result: ") + (dlg.GetTransferResult() ? "delivered" : "failed"));
    }

    std::string drive_;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* drive = std::getenv("KORVANE_DRIVE");
    DrivenApp app(drive ? drive : "");
    return platform::RunApplication(app, argc, argv);
}
