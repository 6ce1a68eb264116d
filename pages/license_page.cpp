/*
 * Runs the licence page. While it is shown, Next stays disabled until Agree is clicked. Each
 * showing resets the choice to Disagree and reloads the frame's licence text. Hiding the page
 * always enables Next again for the pages that follow.
 */
#include "pages/license_page.h"

#include "pages/dialog_keys.h"
#include "res/resource_ids.h"

CLicensePage::CLicensePage(WizardFrame* frame)
    : platform::CDialog(res::IDD_LICENSE, frame), m_pFrame(frame) {
    MapNotify(platform::Notify::Clicked, res::IDC_DISAGREE, [this] { OnDisagree(); });
    MapNotify(platform::Notify::Clicked, res::IDC_AGREE, [this] { OnAgree(); });
}

void CLicensePage::DoDataExchange() {
    DDX_Control(res::IDC_LICENCE_TEXT, m_editLicence);
}

bool CLicensePage::OnInitDialog() {
    // Black text on white, not the grey that read-only boxes get by default.
    m_editLicence.SetColors(0x000000, 0xFFFFFF);
    return true;
}

void CLicensePage::OnShowWindow(bool show) {
    if (!show) {
        // Next is given back whatever was chosen, so the page left behind does not hold it
        // disabled.
        m_pFrame->EnableNextButton(true);
        return;
    }
    m_pFrame->EnableNextButton(false);
    GetDlgItem(res::IDC_DISAGREE)->SetCheck(platform::BST_CHECKED);
    GetDlgItem(res::IDC_AGREE)->SetCheck(platform::BST_UNCHECKED);
    const std::string* licence = m_pFrame->GetLicenceText();
    // A view, not a copy: the licence may be megabytes.
    m_editLicence.SetWindowText(licence ? std::string_view(*licence) : std::string_view());
}

bool CLicensePage::PreTranslateMessage(const platform::Message& msg) {
    // Returning false lets Esc and Enter reach the focused control unhandled.
    return IsEscOrEnter(msg) ? false : platform::CDialog::PreTranslateMessage(msg);
}

void CLicensePage::OnDisagree() {
    m_pFrame->EnableNextButton(false);
}
void CLicensePage::OnAgree() {
    m_pFrame->EnableNextButton(true);
}
