#include "app/wizard_dlg.h"

#include "pages/dialog_keys.h"
#include "pages/license_page.h"
#include "pages/notice_page.h"
#include "pages/package_info_page.h"
#include "pages/port_select_page.h"
#include "pages/result_page.h"
#include "platform/diagnostics.h"
#include "platform/message_box.h"
#include "platform/own_executable.h"
#include "platform/termination_signals.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "transfer/transfer_page.h"

CWizardDlg::CWizardDlg() : WizardFrame(res::IDD_WIZARD, nullptr) {
    MapNotify(platform::Notify::Clicked, res::IDC_NEXT, [this] { OnNext(); });
    MapNotify(platform::Notify::Clicked, res::IDC_EXECUTE, [this] { OnExecute(); });
    MapNotify(platform::Notify::Clicked, res::IDC_REUPDATE, [this] { OnReupdate(); });
    MapNotify(platform::Notify::Clicked, res::IDCANCEL, [this] { OnCancel(); });
}

// Pages go first, in order; their windows are children of the frame's.
CWizardDlg::~CWizardDlg() {
    m_pages.clear();
}

std::string CWizardDlg::DatPathFor(const std::string& exePath) {
    const size_t slash = exePath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = exePath.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) return exePath.substr(0, dot + 1) + "dat";
    return exePath + "dat";
}

std::string CWizardDlg::FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CWizardDlg::OnInitDialog() {
    SetIcon(res::IDR_MAINFRAME);
    // The file and the paths come first: page 1 reads the package while it is
    // created. The file stays open to the end; the paths only give names.
    m_executable = ExecutableFile(m_exePathOverride.empty()
                                      ? platform::OwnExecutable::OpenRunning()
                                      : platform::OwnExecutable::Open(m_exePathOverride));
    m_szExePath = m_executable.Path();
    m_szDatPath = DatPathFor(m_szExePath);

    auto packageInfo = std::make_unique<CPackageInfoPage>(this);
    auto portSelect = std::make_unique<CPortSelectPage>(this);
    auto transfer = std::make_unique<CTransferPage>(this);
    m_pPackageInfo = packageInfo.get();
    m_pPortSelect = portSelect.get();
    m_pTransfer = transfer.get();
    m_pages.push_back(std::move(packageInfo));
    m_pages.push_back(std::make_unique<CLicensePage>(this));
    m_pages.push_back(std::move(portSelect));
    m_pages.push_back(std::make_unique<CNoticePage>(this));
    m_pages.push_back(std::move(transfer));
    m_pages.push_back(std::make_unique<CResultPage>(this));
    for (auto& page : m_pages) page->Create();
    // Once per run: Next repeats its message to the user, not to the log.
    if (!m_pPackageInfo->IsPackageLoaded()) {
        platform::Diagnostics::Failure(platform::Diagnostics::Area::Package, "read package",
                                       m_pPackageInfo->GetReadProblem().Text());
    }

    m_nCurrentPage = 0;
    m_pages[0]->ShowWindow(true);

    // Next, Execute and Re-update share one place; the pages keep at most one
    // of them visible.
    const platform::Rect next = GetDlgItem(res::IDC_NEXT)->GetWindowRect();
    GetDlgItem(res::IDC_EXECUTE)->MoveWindow(next);
    GetDlgItem(res::IDC_REUPDATE)->MoveWindow(next);
    PlaceFocus();
    return true;
}

void CWizardDlg::ShowPage(int index) {
    // The old page hides first, so the new page's show handler acts last.
    m_pages[size_t(m_nCurrentPage)]->ShowWindow(false);
    m_nCurrentPage = index;
    m_pages[size_t(m_nCurrentPage)]->ShowWindow(true);
    PlaceFocus();
}

// The focus rule: on every page a shown, enabled control of that page holds
// the focus, so that no key ever reaches a button the page has hidden (Space
// on a hidden Execute would start the whole upload again).
platform::Control* CWizardDlg::FocusTargetOf(int index) {
    switch (index) {
        case 0:
            return GetDlgItem(res::IDC_NEXT);
        case 1:  // the licence is read before the choice is made
            return Page(1)->GetDlgItem(res::IDC_LICENCE_TEXT);
        case 2:
            return Page(2)->GetDlgItem(IsIpAddressMode() ? res::IDC_IP_ADDRESS
                                                         : res::IDC_PRINTER_LIST);
        case 3:
            return GetDlgItem(res::IDC_EXECUTE);
        case 4:  // nothing there acts on a key
            return Page(4)->GetDlgItem(res::IDC_PROGRESS);
        default:
            return GetDlgItem(res::IDCANCEL);
    }
}

void CWizardDlg::PlaceFocus() {
    platform::CDialog& page = *m_pages[size_t(m_nCurrentPage)];
    platform::Control* target = FocusTargetOf(m_nCurrentPage);
    // A page without a control of its own is read out with the frame button
    // that takes the focus: a screen reader then says the page's text.
    for (const int id : {res::IDC_NEXT, res::IDC_EXECUTE, res::IDC_REUPDATE, res::IDCANCEL}) {
        platform::Control* button = GetDlgItem(id);
        button->SetAccessibleDescription(button == target ? page.GetStaticTexts() : std::string());
    }
    if (target && target->CanTakeFocus()) {
        GotoDlgCtrl(target);
    } else if (!page.GotoFirstTabStop()) {
        GotoFirstTabStop();
    }
}

void CWizardDlg::OnFocusLost() {
    PlaceFocus();
}

void CWizardDlg::OnNext() {
    if (!CheckPackageLoaded()) return;
    ShowPage(m_nCurrentPage < kPageCount - 1 ? m_nCurrentPage + 1 : m_nCurrentPage);
}

void CWizardDlg::OnExecute() {
    OnNext();
    m_bTransferring = true;
    m_bTransferResult = m_pTransfer->RunTransfer();
    m_bTransferring = false;
    // Asked to end during the transfer: it has been broken off; say nothing more.
    if (platform::TerminationSignals::Requested() != 0) {
        EndDialog(-1);
        return;
    }
    OnNext();
}

void CWizardDlg::OnReupdate() {
    ShowPage(0);
}

void CWizardDlg::OnCancel() {
    // Exit is hidden only while the transfer runs: then nothing may end the wizard.
    if (GetDlgItem(res::IDCANCEL)->HasVisibleStyle()) WizardFrame::OnCancel();
}

bool CWizardDlg::PreTranslateMessage(const platform::Message& msg) {
    return IsEscOrEnter(msg) ? false : WizardFrame::PreTranslateMessage(msg);
}

bool CWizardDlg::CheckPackageLoaded() {
    if (m_pPackageInfo->IsPackageLoaded()) return true;
    platform::ShowMessageBox(this, res::LoadString(res::IDS_NO_DATA),
                             res::LoadString(res::IDS_APP_NAME), platform::MB_OK);
    return false;
}

void CWizardDlg::SwapButtons(int hideId, int showId) {
    GetDlgItem(hideId)->ShowWindow(false);
    GetDlgItem(showId)->ShowWindow(true);
}

void CWizardDlg::ShowButton(int id, bool show) {
    GetDlgItem(id)->ShowWindow(show);
}

void CWizardDlg::EnableNextButton(bool enable) {
    GetDlgItem(res::IDC_NEXT)->EnableWindow(enable);
}

void CWizardDlg::EnableCloseCommand(bool enable) {
    platform::CDialog::EnableCloseCommand(enable);
}

std::string CWizardDlg::CopyModelKey() {
    return m_pPackageInfo->CopyModelKey();
}

const std::string* CWizardDlg::GetLicenceText() {
    return m_pPackageInfo->GetLicenceText();
}

bool CWizardDlg::GetSelectedPrinterName(std::string& out) {
    return m_pPortSelect->GetSelectedPrinterName(out);
}

bool CWizardDlg::GetSelectedPortName(std::string& out) {
    return m_pPortSelect->GetSelectedPortName(out);
}

bool CWizardDlg::IsIpAddressMode() {
    return m_pPortSelect->IsIpAddressMode();
}

bool CWizardDlg::GetIpAddress(std::string& out) {
    return m_pPortSelect->GetIpAddress(out);
}

std::string CWizardDlg::GetExeFileName() {
    return FileNameOf(m_szExePath);
}

std::string CWizardDlg::GetDatFileName() {
    return FileNameOf(m_szDatPath);
}
