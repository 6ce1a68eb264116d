#pragma once
// What the wizard frame offers its pages and the transfer: the only link between
// pages. The frame implements it; a page never calls another page.

#include <string>

#include "package/package_source.h"
#include "platform/dialog.h"

class WizardFrame : public platform::CDialog {
public:
    using platform::CDialog::CDialog;

    // Frame buttons (res::IDC_NEXT, IDC_EXECUTE, IDC_REUPDATE, IDCANCEL).
    virtual void SwapButtons(int hideId, int showId) = 0;
    virtual void ShowButton(int id, bool show) = 0;
    virtual void EnableNextButton(bool enable) = 0;
    // The Close command of the window (close box, Alt+F4).
    virtual void EnableCloseCommand(bool enable) = 0;

    // Forwarded to the package information page.
    virtual std::string CopyModelKey() = 0;
    virtual const std::string* GetLicenceText() = 0;  // nullptr without a licence

    // Forwarded to the port selection page. The Get* ones leave `out` as it
    // was and return false when there is nothing to give.
    virtual bool GetSelectedPrinterName(std::string& out) = 0;
    virtual bool GetSelectedPortName(std::string& out) = 0;
    virtual bool IsIpAddressMode() = 0;
    virtual bool GetIpAddress(std::string& out) = 0;

    // The program's own file, open for the whole run: every read of the
    // package goes through it.
    virtual const package::PackageSource& GetPackageFile() = 0;
    virtual std::string CopyExePath() = 0;
    virtual std::string GetExeFileName() = 0;
    virtual std::string GetDatFileName() = 0;
    virtual bool GetTransferResult() = 0;
};
