#pragma once

#include "pages/wizard_frame.h"

// Page 5: runs the transfer and shows its progress.
class CTransferPage : public platform::CDialog {
public:
    explicit CTransferPage(WizardFrame* frame);

    // Performs the whole transfer; true on success.
    bool RunTransfer();

private:
    WizardFrame* m_pFrame;
};
