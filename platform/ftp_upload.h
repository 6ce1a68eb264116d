#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/ftp_time_limits.h"

namespace platform {

class FtpWorker;

// Where and as whom to log in.
struct FtpLogin {
    std::string host;  // IPv4 address or host name
    int port = 21;
    std::string userName;
    std::string password;
    bool passive = true;  // PASV; otherwise PORT
};

// One FTP control connection with at most one upload on it, driven by curl on
// the worker thread. Every call is made on the UI thread, blocks until its
// step is done (processing UI events meanwhile) and throws CInternetException
// when the step fails. The upload is pushed chunk by chunk: curl's read
// callback pauses the transfer whenever it has handed out all it was given.
class FtpUpload {
public:
    FtpUpload(std::shared_ptr<FtpWorker> worker, const FtpTimeLimits& limits);
    ~FtpUpload();  // aborts an unfinished upload, then disconnects
    FtpUpload(const FtpUpload&) = delete;
    FtpUpload& operator=(const FtpUpload&) = delete;

    // Connects and logs in (USER, PASS, PWD); the connection is kept for Open.
    void Login(const FtpLogin& login);
    // Starts the store of remoteName, relative to the login directory, and
    // returns once the server has accepted it (PASV, TYPE, STOR).
    void Open(const std::string& remoteName, bool binary);
    // Returns once the server has taken every byte of data, or throws.
    void Write(std::span<const std::uint8_t> data);
    // Ends the data in order and waits for the server's final reply; an error
    // reply (451, 452, 5xx) throws.
    void Finish();
    // Ends an unfinished upload so the server cannot take it for a complete
    // file: the data connection is reset, not closed in order, and the control
    // connection dropped. Nothing happens when no upload is running.
    void Abort();
    // Aborts an unfinished upload and says goodbye (QUIT).
    void Disconnect();

private:
    struct Impl;
    std::shared_ptr<FtpWorker> worker_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
