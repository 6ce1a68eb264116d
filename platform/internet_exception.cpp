/*
 * Builds the FTP client's exception, carrying an error number and, optionally, the failed step and
 * a detail text.
 */
#include "platform/internet_exception.h"

namespace platform {

CInternetException::CInternetException(int errorCode, const std::string& message)
    : std::runtime_error(message), m_dwError(errorCode) {}

// step and detail are taken by value and moved into the members.
CInternetException::CInternetException(int errorCode, const std::string& message, std::string step,
                                       std::string detail)
    : std::runtime_error(message),
      m_dwError(errorCode),
      m_szStep(std::move(step)),
      m_szDetail(std::move(detail)) {}

}  // namespace platform
