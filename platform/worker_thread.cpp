#include "platform/worker_thread.h"

#include <QCoreApplication>
#include <chrono>
#include <utility>

namespace platform {
namespace {

// How long the UI thread sleeps between two looks at its event queue while it
// waits: short enough that painting and input never lag noticeably.
constexpr std::chrono::milliseconds kUiSlice{10};

void ProcessEvents(WorkerThread::Input input) {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(input == WorkerThread::Input::Defer
                                        ? QEventLoop::ExcludeUserInputEvents
                                        : QEventLoop::AllEvents);
}

}  // namespace

WorkerThread::WorkerThread() : thread_([this] { Loop(); }) {}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WorkerThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || task_ != nullptr; });
        if (task_ == nullptr) return;
        const std::function<void()>* task = task_;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*task)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        task_ = nullptr;
        error_ = error;
        finished_ = true;
        wake_.notify_all();
    }
}

void WorkerThread::Call(const std::function<void()>& task, const std::function<void()>& eachSlice,
                        Input input) {
    std::unique_lock lock(mutex_);
    task_ = &task;
    finished_ = false;
    wake_.notify_all();
    // Events first: even a task that ends at once lets pending ones through.
    do {
        lock.unlock();
        ProcessEvents(input);
        if (eachSlice) eachSlice();
        lock.lock();
    } while (!wake_.wait_for(lock, kUiSlice, [this] { return finished_; }));
    finished_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace platform
