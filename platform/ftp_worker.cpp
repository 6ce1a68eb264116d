#include "platform/ftp_worker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <optional>
#include <utility>

namespace platform {

struct FtpWorker::Job {
    const Task* task = nullptr;
    bool finished = false;               // guarded by mutex_
    std::exception_ptr error;            // guarded by mutex_
    std::optional<std::int64_t> notice;  // the latest not yet handed on; guarded by mutex_
};

FtpWorker::FtpWorker()
    : callerLoop_(QCoreApplication::instance() ? QAbstractEventDispatcher::instance() : nullptr),
      thread_([this] { Loop(); }) {}

FtpWorker::~FtpWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    thread_.join();
}

void FtpWorker::WakeCallers() {
    finished_.notify_all();
    // Thread-safe, and remembered until the loop next looks: no wake-up is lost.
    if (callerLoop_) callerLoop_->wakeUp();
}

void FtpWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job* job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        const Notify notify = [this, job](std::int64_t value) {
            {
                std::lock_guard guard(mutex_);
                job->notice = value;
            }
            WakeCallers();
        };
        std::exception_ptr error;
        try {
            (*job->task)(notify);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        job->error = error;
        job->finished = true;  // from here on the caller may return and job be gone
        WakeCallers();
    }
}

void FtpWorker::Call(const Task& task, const std::function<void(std::int64_t)>& onNotice) {
    Job job;
    job.task = &task;
    // Only the thread that owns the event loop may sleep in it.
    const bool inEventLoop = callerLoop_ && callerLoop_->thread() == QThread::currentThread();
    std::exception_ptr noticeError;
    std::unique_lock lock(mutex_);
    jobs_.push_back(&job);
    work_.notify_all();
    for (;;) {
        if (job.notice) {
            const std::int64_t value = *std::exchange(job.notice, std::nullopt);
            lock.unlock();
            try {
                if (onNotice && !noticeError) onNotice(value);
            } catch (...) {
                // The task still uses job: wait for its end before throwing.
                noticeError = std::current_exception();
            }
            lock.lock();
            continue;
        }
        if (job.finished) break;
        if (inEventLoop) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            lock.lock();
        } else {
            finished_.wait(lock);
        }
    }
    const std::exception_ptr error = job.error;
    lock.unlock();
    if (error) std::rethrow_exception(error);
    if (noticeError) std::rethrow_exception(noticeError);
}

}  // namespace platform
