#pragma once

#include <string>

#include "pages/wizard_frame.h"

// Page 3: where the image goes, a typed IPv4 address or an installed queue.
class CPortSelectPage : public platform::CDialog {
public:
    explicit CPortSelectPage(WizardFrame* frame);

    bool GetSelectedPrinterName(std::string& out) const;
    bool GetSelectedPortName(std::string& out) const;
    bool IsIpAddressMode() const;
    bool GetIpAddress(std::string& out) const;

private:
    WizardFrame* m_pFrame;
};
