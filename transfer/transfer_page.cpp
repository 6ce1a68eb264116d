#include "transfer/transfer_page.h"

#include <cstdio>

#include "package/package_reader.h"
#include "pages/dialog_keys.h"
#include "platform/diagnostics.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"
#include "platform/termination_signals.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"

CTransferPage::CTransferPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_TRANSFER, frame), m_pFrame(frame) {}

void CTransferPage::DoDataExchange() {
    DDX_Control(res::IDC_PERCENT, m_percentText);
    DDX_Control(res::IDC_PROGRESS, m_progress);
}

void CTransferPage::OnShowWindow(bool show) {
    // The status word follows the delivery path, on showing and on hiding.
    GetDlgItem(res::IDC_STATUS)
        ->SetWindowText(
            res::LoadString(m_pFrame->IsIpAddressMode() ? res::IDS_TRANSFERRED : res::IDS_SPOOLED));
    if (show) {
        m_szExeFileName = m_pFrame->GetExeFileName();
        m_szDatFileName = m_pFrame->GetDatFileName();
        // Nothing may start a second action or close the wizard mid-transfer.
        m_pFrame->ShowButton(res::IDCANCEL, false);
        m_pFrame->ShowButton(res::IDC_EXECUTE, false);
        m_pFrame->EnableCloseCommand(false);
    } else {
        m_pFrame->EnableCloseCommand(true);
        ShowPercent(0);
        m_progress.SetPos(0);
    }
}

bool CTransferPage::PreTranslateMessage(const platform::Message& msg) {
    return IsEscOrEnter(msg) ? false : platform::CDialog::PreTranslateMessage(msg);
}

bool CTransferPage::RunTransfer() {
    // Let the page that has just been shown paint before the blocking work.
    PumpMessages();
    package::PackageProblem problem;
    if (!package::ReadPackageHeader(m_pFrame->GetPackageFile(), m_header, m_blockStart, &problem)) {
        // Page 1 read the same file well: it changed since.
        platform::Diagnostics::Failure(platform::Diagnostics::Area::Package, "read package header",
                                       problem.Text());
        return false;
    }
    // Nothing is opened towards the printer before the image has been checked.
    if (!CheckImageIntegrity()) return false;
    if (!m_pFrame->IsIpAddressMode()) return SpoolTransfer();  // it has shown its own message
    if (FtpTransfer()) return true;
    // Broken off because the program is asked to end: no box waits for an answer.
    if (platform::TerminationSignals::Requested() != 0) return false;
    platform::ShowMessageBox(this, res::LoadString(res::IDS_FTP_FAILED_MSG),
                             res::LoadString(res::IDS_APP_NAME),
                             platform::MB_OK | platform::MB_ICONHAND);
    return false;
}

void CTransferPage::ShowPercent(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%3d%%", value);
    m_percentText.SetWindowText(text);
    m_progress.SetAccessibleValue(value);  // a screen reader hears what is shown
}

void CTransferPage::SetRange(int upper) {
    m_progress.SetRange(0, upper);
}

void CTransferPage::ShowChunk(int chunkCount, int percent) {
    m_progress.SetPos(chunkCount);
    ShowPercent(percent);
}

void CTransferPage::PumpMessages() {
    platform::PumpMessages();
}
