#include "transfer/transfer_page.h"

#include "res/resource_ids.h"

CTransferPage::CTransferPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_TRANSFER, frame), m_pFrame(frame) {}

bool CTransferPage::RunTransfer() { return false; }
