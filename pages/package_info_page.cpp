/*
 * Reads the package through the frame's open file when the page is created. The read problem is
 * kept in every case. The names, model key, licence and block start are kept, and the two text
 * fields filled, only when a package was found.
 */
#include "pages/package_info_page.h"

#include "package/package_reader.h"
#include "res/resource_ids.h"

CPackageInfoPage::CPackageInfoPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_PACKAGE_INFO, frame), m_pFrame(frame) {}

bool CPackageInfoPage::OnInitDialog() {
    package::PackageContents contents = package::ReadPackage(m_pFrame->GetPackageFile());
    m_readProblem = contents.problem;
    if (contents.status == package::ReadStatus::NoPackage) {
        // m_bLoaded stays false here and every kept string stays empty.
        return true;  // the fields keep their empty template text
    }
    m_bLoaded = contents.loaded();
    m_blockStart = contents.blockStart;
    m_szPrinterName = std::move(contents.printerName);
    m_szFirmwareVersion = std::move(contents.firmwareVersion);
    m_szModelKey = std::move(contents.modelKey);
    m_licenceText = std::move(contents.licenceText);
    GetDlgItem(res::IDC_PRINTER_NAME)->SetWindowText(m_szPrinterName);
    GetDlgItem(res::IDC_FIRMWARE_VERSION)->SetWindowText(m_szFirmwareVersion);
    return true;
}
