#pragma once
// A test fixture with the real wizard (offscreen) of a packed demo update,
// shown on its first page with its events processed. Message boxes are
// recorded, never shown.

#include <gtest/gtest.h>

#include "app/wizard_dlg.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class ShownWizardFixture : public ::testing::Test {
protected:
    // Fails the test when the wizard cannot be created.
    void SetUp() override;

    TempDir dir_;
    MessageBoxRecorder boxes_;
    CWizardDlg dlg_;
};

}  // namespace testsupport
