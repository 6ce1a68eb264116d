/*
 * When shown, the page puts Re-update in Execute's place, shows Cancel, and picks its result and
 * advice strings by outcome and by route, FTP or spooler. For example, a failed spooler run shows
 * IDS_SPOOL_FAILED with IDS_CHECK_PRINTER. When hidden, it puts Next back in Re-update's place.
 */
#include "pages/result_page.h"

#include "res/dialog_template.h"
#include "res/resource_ids.h"

CResultPage::CResultPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_RESULT, frame), m_pFrame(frame) {}

void CResultPage::OnShowWindow(bool show) {
    if (!show) {
        m_pFrame->SwapButtons(res::IDC_REUPDATE, res::IDC_NEXT);
        return;
    }
    m_pFrame->SwapButtons(res::IDC_EXECUTE, res::IDC_REUPDATE);
    m_pFrame->ShowButton(res::IDCANCEL, true);
    const bool ftp = m_pFrame->IsIpAddressMode();
    int text, advice;
    // Success pairs with the restart notice, and failure with the advice to check the printer.
    if (m_pFrame->GetTransferResult()) {
        text = ftp ? res::IDS_TRANSFER_OK : res::IDS_SPOOL_OK;
        advice = res::IDS_RESTART_NOTICE;
    } else {
        text = ftp ? res::IDS_TRANSFER_FAILED : res::IDS_SPOOL_FAILED;
        advice = res::IDS_CHECK_PRINTER;
    }
    GetDlgItem(res::IDC_RESULT_TEXT)->SetWindowText(res::LoadString(text));
    GetDlgItem(res::IDC_RESULT_ADVICE)->SetWindowText(res::LoadString(advice));
}
