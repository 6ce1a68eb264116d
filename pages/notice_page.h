#pragma once

#include "pages/wizard_frame.h"

// Page 4: the warning before the transfer; puts Execute in place of Next.
class CNoticePage : public platform::CDialog {
public:
    explicit CNoticePage(WizardFrame* frame);

protected:
    void OnShowWindow(bool show) override;

private:
    WizardFrame* m_pFrame;
};
