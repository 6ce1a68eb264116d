#pragma once

#include "platform/dialog.h"

// Esc and Enter never act as dialog keys in the wizard: they neither close it
// nor press a button, while the focused control still gets them as keystrokes.
// The frame and the pages with focusable controls skip the dialog manager for
// them.
inline bool IsEscOrEnter(const platform::Message& msg) {
    return msg.message == platform::WM_KEYDOWN &&
           (msg.wParam == platform::VK_ESCAPE || msg.wParam == platform::VK_RETURN);
}
