#pragma once

#include "pages/wizard_frame.h"
#include "platform/edit.h"

// Page 2: the licence text, and the choice to agree before the wizard goes on.
class CLicensePage : public platform::CDialog {
public:
    explicit CLicensePage(WizardFrame* frame);

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    bool PreTranslateMessage(const platform::Message& msg) override;

private:
    void OnDisagree();
    void OnAgree();

    platform::CEdit m_editLicence;
    WizardFrame* m_pFrame;
};
