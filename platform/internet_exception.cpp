#include "platform/internet_exception.h"

namespace platform {

CInternetException::CInternetException(int errorCode, const std::string& message)
    : std::runtime_error(message), m_dwError(errorCode) {}

}  // namespace platform
