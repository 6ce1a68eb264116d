#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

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

    // What a running task tells its caller (the bytes the server took, say).
    // Notices are not queued: the caller sees the latest one.
    using Notify = std::function<void(std::int64_t)>;
    using Task = std::function<void(const Notify&)>;

    // Runs task on the worker thread and returns when it has finished. The
    // calling thread meanwhile sleeps in its event loop (the window keeps
    // painting and input is handled) and is woken by the worker, for the end
    // of the task and for each notice, which it hands to onNotice. An
    // exception thrown by the task is thrown again here.
    //
    // A call made from an event handled during that wait is safe: tasks run
    // one at a time, in the order they were asked for, and every call returns
    // when its own task has finished.
    void Call(const Task& task, const std::function<void(std::int64_t)>& onNotice = {});

private:
    struct Job;

    void Loop();
    void WakeCallers();

    std::mutex mutex_;
    std::condition_variable work_;      // the worker waits for jobs
    std::condition_variable finished_;  // callers without an event loop wait here
    std::deque<Job*> jobs_;             // guarded by mutex_
    bool stopping_ = false;             // guarded by mutex_
    // The event loop of the thread that made the worker, when it has one.
    QAbstractEventDispatcher* callerLoop_ = nullptr;
    std::thread thread_;
};

}  // namespace platform
