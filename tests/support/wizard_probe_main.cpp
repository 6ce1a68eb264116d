// The real wizard in a program of its own that finds its package the way the
// delivered program does: through its own running file, not a test path. The
// tests pack it with an update, start it as a process (from anywhere, however
// deep), and it clicks itself through to the FTP transfer.
//
//   wizard_probe PORT ACTION [FILE]
//
// After page 1 was shown and before Execute, ACTION is done to its own file on
// disk: keep, rename (moved aside), replace (FILE renamed over it), delete, or
// fifo (deleted and a FIFO made in its place). It prints what the wizard showed
// and how the transfer ended, one "key value" per line.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui_session.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/wizard_driver.h"

namespace {

bool Act(const std::string& action, const std::string& path, const char* file) {
    if (action == "keep") return true;
    if (action == "rename") return std::rename(path.c_str(), (path + ".moved").c_str()) == 0;
    if (action == "replace") return file && std::rename(file, path.c_str()) == 0;
    if (action == "delete") return ::unlink(path.c_str()) == 0;
    if (action == "fifo") return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT ACTION [FILE]\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::UiSession session;
    testsupport::MessageBoxRecorder boxes;
    testsupport::ScopedFtpSettings ftp(std::atoi(argv[1]));

    testsupport::WizardDriver wizard("");  // no test path: the running file
    CWizardDlg& dlg = wizard.dlg();
    const platform::CDialog& page1 = *dlg.Page(0);
    std::printf("path %s\n", dlg.CopyExePath().c_str());
    std::printf("exe %s\n", dlg.GetExeFileName().c_str());
    std::printf("dat %s\n", dlg.GetDatFileName().c_str());
    std::printf("printer %s\n", page1.GetDlgItem(res::IDC_PRINTER_NAME)->GetWindowText().c_str());
    std::printf("version %s\n",
                page1.GetDlgItem(res::IDC_FIRMWARE_VERSION)->GetWindowText().c_str());
    std::fflush(stdout);

    if (!wizard.GoToNotice("127.0.0.1")) {
        std::printf("result no-notice-page\n");
        return 1;
    }
    if (!Act(argv[2], dlg.CopyExePath(), argc > 3 ? argv[3] : nullptr)) {
        std::printf("result action-failed\n");
        return 1;
    }
    wizard.Execute();
    std::printf("result %s\n", dlg.GetTransferResult() ? "ok" : "failed");
    std::printf("boxes %zu\n", boxes.boxes().size());
    return 0;
}
