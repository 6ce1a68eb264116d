#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A way to ask a worker's task to give up: `onReadable` runs on the waiting
// thread once `descriptor` becomes readable (it may be so already).
struct WorkerInterrupt {
    int descriptor = -1;
    std::function<void()> onReadable;
};

// A thread that runs blocking work for the UI thread, one task at a time.
// The UI thread waits for each task in its event loop, so the window paints
// and answers however long the task blocks; it wakes only for its events and
// when the task ends (no polling).
class WorkerThread {
public:
    // What the UI thread does with the user's input while it waits.
    enum class Input {
        Process,  // handled as usual (the caller has locked what must not be used)
        Defer,    // kept until the task has finished, then handled in order
    };

    using Interrupt = WorkerInterrupt;

    WorkerThread();  // throws std::system_error when no thread can be started
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs task on the thread and returns when it has finished; meanwhile the
    // calling thread processes its events. An exception thrown by the task is
    // thrown again here.
    void Call(const std::function<void()>& task, const Interrupt& interrupt = {},
              Input input = Input::Process);

private:
    void Loop();
    void WaitWithoutEvents(const Interrupt& interrupt);

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* task_ = nullptr;  // guarded by mutex_
    std::function<void()> onFinished_;             // guarded by mutex_
    bool finished_ = false;                        // guarded by mutex_
    bool stopping_ = false;                        // guarded by mutex_
    std::exception_ptr error_;                     // guarded by mutex_
    std::thread thread_;
};

}  // namespace platform
