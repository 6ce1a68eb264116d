#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A thread that runs blocking work for the UI thread, one task at a time.
// The UI thread waits for each task while it goes on processing its events,
// so the window paints and answers however long the task blocks.
class WorkerThread {
public:
    // What the UI thread does with the user's input while it waits.
    enum class Input {
        Process,  // handled as usual (the caller has locked what must not be used)
        Defer,    // kept until the task has finished, then handled in order
    };

    WorkerThread();  // throws std::system_error when no thread can be started
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs task on the thread and returns when it has finished. While it
    // waits, the calling thread processes its pending events and calls
    // eachSlice (if given) every few milliseconds, from where it can ask the
    // task to give up. An exception thrown by the task is thrown again here.
    void Call(const std::function<void()>& task, const std::function<void()>& eachSlice = {},
              Input input = Input::Process);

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
