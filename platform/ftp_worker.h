#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The thread on which the FTP client drives curl. curl blocks inside some
// calls (the wait for the server's final reply, for one); on this thread that
// never freezes the window.
class FtpWorker {
public:
    FtpWorker();  // throws std::system_error when no thread can be started
    ~FtpWorker();
    FtpWorker(const FtpWorker&) = delete;
    FtpWorker& operator=(const FtpWorker&) = delete;

    // Runs task on the worker thread and returns when it has finished,
    // processing pending UI events all the while, so the window keeps
    // painting. An exception thrown by the task is thrown again here.
    void Call(const std::function<void()>& task);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* task_ = nullptr;  // guarded by mutex_
    bool finished_ = false;                        // guarded by mutex_
    bool stopping_ = false;                        // guarded by mutex_
    std::exception_ptr error_;                     // guarded by mutex_
    std::thread thread_;
};

}  // namespace platform
