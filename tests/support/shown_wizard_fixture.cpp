#include "tests/support/shown_wizard_fixture.h"

#include "platform/event_pump.h"
#include "tests/support/update_fixture.h"

namespace testsupport {

// Packs a 4096-byte image into dir_/fw. If Create fails, ASSERT_TRUE ends SetUp before the wizard
// is shown.
void ShownWizardFixture::SetUp() {
    PackUpdate(dir_.File("fw"), DemoContent(), MakeImage(4096));
    dlg_.SetExePathForTesting(dir_.File("fw"));
    ASSERT_TRUE(dlg_.Create());
    dlg_.ShowModeless();
    platform::PumpMessages();
}

}  // namespace testsupport
