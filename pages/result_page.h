#pragma once

#include "pages/wizard_frame.h"

// Page 6: reports how the transfer ended; offers Re-update and Exit.
class CResultPage : public platform::CDialog {
public:
    explicit CResultPage(WizardFrame* frame);

protected:
    void OnShowWindow(bool show) override;

private:
    WizardFrame* m_pFrame;
};
