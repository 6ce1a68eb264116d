#pragma once

#include <memory>
#include <string>

#include "platform/ftp_time_limits.h"

namespace platform {

class CFtpConnection;
class FtpWorker;

inline constexpr unsigned long INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the system's proxy settings
inline constexpr int INTERNET_INVALID_PORT_NUMBER = 0;            // the service's default port
inline constexpr int INTERNET_DEFAULT_FTP_PORT = 21;

// The root of the FTP client: its connections run on a worker thread that
// the session owns (shared with them, so it outlives the last of them).
// Failures throw CInternetException. Only the preconfigured access type is
// offered: the system's proxy settings (the usual proxy environment) apply.
class CInternetSession {
public:
    explicit CInternetSession(const char* agent = nullptr, unsigned long context = 1,
                              unsigned long accessType = INTERNET_OPEN_TYPE_PRECONFIG,
                              const char* proxyName = nullptr, const char* proxyBypass = nullptr,
                              unsigned long flags = 0);
    ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // Connects to server and logs in. Port INTERNET_INVALID_PORT_NUMBER means
    // the FTP port, 21.
    std::unique_ptr<CFtpConnection> GetFtpConnection(const std::string& server,
                                                     const std::string& userName,
                                                     const std::string& password,
                                                     int port = INTERNET_INVALID_PORT_NUMBER,
                                                     bool passive = false);

    // After Close the session makes no more connections; those it made go on.
    void Close();

    // The limits every FTP wait obeys (see FtpTimeLimits).
    static FtpTimeLimits TimeLimits();

    // For tests: the port that stands for INTERNET_INVALID_PORT_NUMBER (0
    // restores 21), and shorter time limits, process-wide.
    static void SetDefaultFtpPortForTesting(int port);
    static void SetTimeLimitsForTesting(const FtpTimeLimits& limits);

private:
    std::shared_ptr<FtpWorker> worker_;
};

}  // namespace platform
