#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// step is done (the UI thread sleeps in its event loop meanwhile) and throws
// CInternetException when the step fails. curl's read callback pauses the
// transfer whenever it has handed out all it was given.
//
// The data connection is set to reset, not close in order, from the moment it
// exists until the upload has ended well: a broken-off upload, even by a
// killed process, never looks like a complete file to the server. Progress is
// what the server's side has acknowledged, not what was written into the
// socket; so is the no-progress limit.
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
    // Returns once every byte of data is in the data connection, or throws.
    void Write(std::span<const std::uint8_t> data);

    // Fills the start of the span with the next bytes of a streamed upload and
    // says how many; 0 or less breaks the upload off. Called on the worker.
    using Source = std::function<std::ptrdiff_t(std::span<std::uint8_t>)>;
    // Sends size bytes pulled from source straight into curl's buffer (no
    // copy of ours) and returns once the server has acknowledged all of them.
    // onTaken gets the bytes acknowledged so far, on this thread: at least
    // each time another step bytes are taken, and at the end.
    void WriteFrom(std::int64_t size, const Source& source, std::int64_t step,
                   const std::function<void(std::int64_t)>& onTaken);

    // Waits until the server has acknowledged every byte, ends the data in
    // order and waits for the server's final reply; an error reply (451, 452,
    // 5xx) throws. Then asks the server for the stored file's size: a server
    // that reports another size than was sent fails the upload (one that
    // does not know SIZE does not).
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
