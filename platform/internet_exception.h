#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every failure of the FTP client (CInternetSession, CFtpConnection,
// CInternetFile) is thrown as one of these, by value.
class CInternetException : public std::runtime_error {
public:
    CInternetException(int errorCode, const std::string& message);

    // The client's own error number (nonzero), for diagnostics.
    int GetErrorCode() const { return m_dwError; }
    std::string GetErrorMessage() const { return what(); }

private:
    int m_dwError;
};

}  // namespace platform
