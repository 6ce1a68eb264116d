#pragma once

#include <chrono>

namespace platform {

// How long the FTP client waits before it gives up; no step waits forever.
struct FtpTimeLimits {
    // Connecting, the server's greeting and the login.
    std::chrono::seconds connectAndLogin{30};
    // No byte of the upload accepted for this long (a server that stopped reading).
    std::chrono::seconds noProgress{60};
    // Any reply of the server, the one after the last byte in particular: a
    // printer may check or flash the image before it answers.
    std::chrono::seconds finalReply{120};
};

}  // namespace platform
