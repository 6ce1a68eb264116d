#pragma once

#include <chrono>

namespace platform {

// How long the FTP client waits before it gives up; no step waits forever.
struct FtpTimeLimits {
    // Connecting, the server's greeting and the login.
    std::chrono::seconds connectAndLogin{30};
    // No further byte of the upload acknowledged by the server for this long
    // (a server that stopped reading). A slow server that keeps taking data
    // never runs out of it.
    std::chrono::seconds noProgress{60};
    // Any reply of the server, the one after the last byte in particular
    // (counted from the moment the server has taken every byte): a printer
    // may check or flash the image before it answers.
    std::chrono::seconds finalReply{120};
};

}  // namespace platform
