/*
 * On construction, swaps in the test's default FTP port and time limits. The destructor restores
 * the limits read at construction and sets the port back to 0.
 */
#include "tests/support/scoped_ftp_settings.h"

#include "platform/internet_session.h"

namespace testsupport {

ScopedFtpSettings::ScopedFtpSettings(int port, const platform::FtpTimeLimits& limits)
    : previous_(platform::CInternetSession::TimeLimits()) {
    platform::CInternetSession::SetDefaultFtpPortForTesting(port);
    platform::CInternetSession::SetTimeLimitsForTesting(limits);
}

ScopedFtpSettings::~ScopedFtpSettings() {
    platform::CInternetSession::SetDefaultFtpPortForTesting(0);
    platform::CInternetSession::SetTimeLimitsForTesting(previous_);
}

}  // namespace testsupport
