#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/executable_file.h"
#include "pages/wizard_frame.h"

class CPackageInfoPage;
class CPortSelectPage;
class CTransferPage;

// The main window: owns the six pages, shows one at a time above its buttons,
// moves between them and runs the transfer on Execute.
class CWizardDlg : public WizardFrame {
public:
    CWizardDlg();
    ~CWizardDlg() override;

    static constexpr int kPageCount = 6;

    // WizardFrame
    void SwapButtons(int hideId, int showId) override;
    void ShowButton(int id, bool show) override;
    void EnableNextButton(bool enable) override;
    void EnableCloseCommand(bool enable) override;
    std::string CopyModelKey() override;
    const std::string* GetLicenceText() override;
    bool GetSelectedPrinterName(std::string& out) override;
    bool GetSelectedPortName(std::string& out) override;
    bool IsIpAddressMode() override;
    bool GetIpAddress(std::string& out) override;
    const package::PackageSource& GetPackageFile() override { return m_executable; }
    std::string CopyExePath() override { return m_szExePath; }
    std::string GetExeFileName() override;
    std::string GetDatFileName() override;
    bool GetTransferResult() override { return m_bTransferResult; }

    // Asks page 1 for its package; without one, says so and answers false.
    bool CheckPackageLoaded();

    int CurrentPage() const { return m_nCurrentPage; }
    // True while the transfer page runs a transfer.
    bool IsTransferring() const { return m_bTransferring; }
    platform::CDialog* Page(int index) const { return m_pages.at(size_t(index)).get(); }

    // The dat path for an executable path: the file name's extension replaced
    // by "dat" (a name without one gets "dat" appended).
    static std::string DatPathFor(const std::string& exePath);
    // The part of a path after its last "/".
    static std::string FileNameOf(const std::string& path);

    // Tests start from an executable other than the running one; it is opened
    // once, like the running one, and held for the whole run.
    void SetExePathForTesting(std::string path) { m_exePathOverride = std::move(path); }

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const platform::Message& msg) override;
    void OnCancel() override;
    void OnFocusLost() override;

private:
    void OnNext();
    void OnExecute();
    void OnReupdate();
    void ShowPage(int index);
    // Gives the focus to the current page's control by the focus rule.
    void PlaceFocus();
    platform::Control* FocusTargetOf(int index);

    bool m_bTransferResult = false;
    bool m_bTransferring = false;
    ExecutableFile m_executable;
    std::string m_szExePath;
    std::string m_szDatPath;
    int m_nCurrentPage = 0;
    std::vector<std::unique_ptr<platform::CDialog>> m_pages;
    CPackageInfoPage* m_pPackageInfo = nullptr;
    CPortSelectPage* m_pPortSelect = nullptr;
    CTransferPage* m_pTransfer = nullptr;
    std::string m_exePathOverride;
};
