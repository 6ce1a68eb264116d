#pragma once
// A real FTP server (pyftpdlib, run by /usr/bin/python3) on a free loopback
// port, for as long as the object lives, with an optional injected fault. See
// ftp_test_server.py for the faults and for what the server reports.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

class FtpTestServer {
public:
    struct Options {
        int port = 0;                       // 0: any free one
        std::string bind = "127.0.0.1";     // the loopback address to listen on
        std::string fault = "none";         // one of the script's FAULTS
        std::int64_t after = 1536 * 1024;   // bytes of data before the fault
        int rate = 20000;                   // slow-reading: bytes a second
        std::string password = "trelvoxa";  // the one the server accepts
        bool digest = true;                 // SHA-256 of each upload (slows QUIT)
        bool keepData = false;              // an upload outlives its control connection
        std::string truncatePath;           // cut this file when STOR arrives...
        std::int64_t truncateSize = 0;      // ...to this size
    };

    FtpTestServer();
    explicit FtpTestServer(const Options& options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int port() const { return port_; }
    // The login directory.
    const std::string& root() const { return root_.path(); }
    // The bytes of a file in the login directory; empty when it is missing.
    std::vector<std::uint8_t> ReadFile(const std::string& name) const;

    // Stops and continues the server process (SIGSTOP, SIGCONT): a client
    // waits on it meanwhile, as on a printer that is busy.
    void Pause();
    void Resume();

    // Every line the server printed so far.
    std::vector<std::string> Lines() const;
    // The commands the client sent, as "VERB ARG", in order.
    std::vector<std::string> Commands() const;
    // Waits until the nth line starting with prefix has been printed (at
    // most timeout) and returns it.
    std::optional<std::string> WaitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout, int nth = 1);

private:
    void ReadOutput(int fd);
    void Stop();

    TempDir root_;
    pid_t pid_ = -1;
    int lifeline_ = -1;  // write end of the server's stdin
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;  // guarded by mutex_
    bool ended_ = false;              // guarded by mutex_
};

}  // namespace testsupport
