#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every failure of the FTP client (CInternetSession, CFtpConnection,
// CInternetFile) is thrown as one of these, by value.
class CInternetException : public std::runtime_error {
public:
    CInternetException(int errorCode, const std::string& message);
    // step: where the exchange with the server stopped ("connect", "login",
    // "PASV", "TYPE", "STOR", "data", "stall limit", "final reply", "SIZE
    // check", "signal"); detail: the whole account for the log (curl's code
    // and text, the server's last reply, the bytes it took, the time waited).
    // Neither ever holds the password.
    CInternetException(int errorCode, const std::string& message, std::string step,
                       std::string detail);

    // The client's own error number (nonzero), for diagnostics.
    int GetErrorCode() const { return m_dwError; }
    std::string GetErrorMessage() const { return what(); }
    // Empty when the client could not tell the step.
    const std::string& GetStep() const { return m_szStep; }
    // The message when there is no more to say.
    std::string GetDetail() const { return m_szDetail.empty() ? what() : m_szDetail; }

private:
    int m_dwError;
    std::string m_szStep;
    std::string m_szDetail;
};

}  // namespace platform
