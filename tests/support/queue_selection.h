#pragma once
// The wizard's spooler road as a user takes it once the port-kind options are
// offered: page 1 to the notice page by a queue picked from the list.

#include <string>

#include "tests/support/wizard_driver.h"

namespace testsupport {

// Next, agree, Next; enables the port-kind radios that the delivered template
// keeps disabled, clicks the network port kind, clicks the queue's entry in
// the list and Next. False (with a test failure) when a step does not get
// there, for instance when the queue is not listed once.
bool GoToNoticeByQueue(WizardDriver& wizard, const std::string& queue);
// The same on a wizard that runs as the program runs it.
bool GoToNoticeByQueue(CWizardDlg& dlg, const std::string& queue);

}  // namespace testsupport
