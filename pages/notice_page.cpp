/*
 * Whenever the page is shown, it has the frame hide Next and show Execute instead.
 */
#include "pages/notice_page.h"

#include "res/resource_ids.h"

CNoticePage::CNoticePage(WizardFrame* frame)
    : platform::CDialog(res::IDD_NOTICE, frame), m_pFrame(frame) {}

void CNoticePage::OnShowWindow(bool show) {
    if (show) m_pFrame->SwapButtons(res::IDC_NEXT, res::IDC_EXECUTE);
}
