#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {
class CDialog;

inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_ICONHAND = 0x0010;  // the stop icon
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct MessageBoxRequest {
    const CDialog* owner = nullptr;
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned flags = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal message box and returns the button pressed. Every box of the
// program goes through here.
int ShowMessageBox(const CDialog* owner, std::string_view text, std::string_view caption,
                   unsigned flags);

// Replaces the handler that shows the boxes (tests record them instead); an
// empty handler restores the real box. Returns the handler that was in place.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
