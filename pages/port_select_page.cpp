#include "pages/port_select_page.h"

#include "res/resource_ids.h"

CPortSelectPage::CPortSelectPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_PORT_SELECT, frame), m_pFrame(frame) {}

bool CPortSelectPage::GetSelectedPrinterName(std::string&) const { return false; }
bool CPortSelectPage::GetSelectedPortName(std::string&) const { return false; }
bool CPortSelectPage::IsIpAddressMode() const { return true; }
bool CPortSelectPage::GetIpAddress(std::string&) const { return false; }
