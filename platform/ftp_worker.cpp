#include "platform/ftp_worker.h"

#include <chrono>
#include <utility>

#include "platform/event_pump.h"

namespace platform {
namespace {
// How long the UI thread sleeps between two looks at its event queue while it
// waits: short enough that painting and input never lag noticeably.
constexpr std::chrono::milliseconds kUiSlice{10};
}  // namespace

FtpWorker::FtpWorker() : thread_([this] { Loop(); }) {}

FtpWorker::~FtpWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FtpWorker::Loop() {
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

void FtpWorker::Call(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    task_ = &task;
    finished_ = false;
    wake_.notify_all();
    // Pump first: even a task that ends at once lets pending events through.
    do {
        lock.unlock();
        PumpMessages();
        lock.lock();
    } while (!wake_.wait_for(lock, kUiSlice, [this] { return finished_; }));
    finished_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace platform
