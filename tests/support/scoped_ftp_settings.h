#pragma once
// Points the FTP client's default port at a test server and shortens its time
// limits, for as long as the object lives.

#include "platform/ftp_time_limits.h"

namespace testsupport {

class ScopedFtpSettings {
public:
    explicit ScopedFtpSettings(int port, const platform::FtpTimeLimits& limits = {});
    ~ScopedFtpSettings();
    ScopedFtpSettings(const ScopedFtpSettings&) = delete;
    ScopedFtpSettings& operator=(const ScopedFtpSettings&) = delete;

private:
    platform::FtpTimeLimits previous_;
};

}  // namespace testsupport
