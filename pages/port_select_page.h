#pragma once

#include <string>
#include <vector>

#include "pages/ip_address_edit.h"
#include "pages/wizard_frame.h"
#include "platform/list_box.h"

// Page 3: where the image goes, a typed IPv4 address (FTP) or an installed
// queue picked from a list (spooler). Decides whether Next is enabled while it
// is shown and answers the frame's questions about the choice.
class CPortSelectPage : public platform::CDialog {
public:
    explicit CPortSelectPage(WizardFrame* frame);

    // The selected list entry's printer name / port name; false, with `out`
    // left as it was, when nothing is selected.
    bool GetSelectedPrinterName(std::string& out) const;
    bool GetSelectedPortName(std::string& out) const;
    bool IsIpAddressMode() const;
    // The typed address written plainly; false, `out` untouched, when the text
    // is not an address.
    bool GetIpAddress(std::string& out) const;

    // The common controls' version as text; kNotInstalled when no usable
    // version was found.
    static void GetBrowserVersion(std::string& text);
    static constexpr const char* kNotInstalled = "NOT INSTALL";

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    bool PreTranslateMessage(const platform::Message& msg) override;

private:
    void FillPrinterList();
    void ClearPrinterList();
    void UpdateNextForList();
    void UpdateNextForIpAddress();
    void OnPortKindClicked();
    void OnIpAddressModeClicked();

    std::string m_versionText;
    CIpAddressEdit m_ipEdit;
    platform::CListBox m_printerList;
    WizardFrame* m_pFrame;
    std::vector<std::string> m_portNames;  // entry i is the port of list entry i
};
