#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/package_check.h"
#include "pages/wizard_frame.h"

// Page 1: reads the package once, when its window is created, and shows the
// printer name and firmware version. Holds the loaded flag, model key and
// licence text for the rest of the run.
class CPackageInfoPage : public platform::CDialog {
public:
    explicit CPackageInfoPage(WizardFrame* frame);

    bool IsPackageLoaded() const { return m_bLoaded; }
    std::string CopyModelKey() const { return m_szModelKey; }
    const std::string* GetLicenceText() const { return m_licenceText ? &*m_licenceText : nullptr; }
    // Why the package is not loaded: the rule it breaks.
    const package::PackageProblem& GetReadProblem() const { return m_readProblem; }

protected:
    bool OnInitDialog() override;

private:
    WizardFrame* m_pFrame;
    std::string m_szPrinterName;
    std::string m_szFirmwareVersion;
    std::string m_szModelKey;
    std::optional<std::string> m_licenceText;
    bool m_bLoaded = false;
    std::int64_t m_blockStart = 0;
    package::PackageProblem m_readProblem;
};
