#include "platform/worker_thread.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <chrono>
#include <memory>
#include <utility>

namespace platform {
namespace {

// Without an event loop to sleep in, how often the interrupt is looked at.
constexpr std::chrono::milliseconds kBareSlice{500};

bool Readable(int descriptor) {
    pollfd p{descriptor, POLLIN, 0};
    return descriptor >= 0 && ::poll(&p, 1, 0) > 0;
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
        if (onFinished_) onFinished_();
        wake_.notify_all();
    }
}

void WorkerThread::Call(const std::function<void()>& task, const Interrupt& interrupt,
                        Input input) {
    if (!QCoreApplication::instance()) {
        {
            std::lock_guard lock(mutex_);
            task_ = &task;
            finished_ = false;
        }
        wake_.notify_all();
        WaitWithoutEvents(interrupt);
    } else {
        QEventLoop loop;
        // A plain pointer: a QPointer may not be read on another thread. The
        // loop outlives the worker's post (this call waits for finished_,
        // set under the same lock), and Qt drops a call posted to an object
        // that is gone.
        QEventLoop* const waiting = &loop;
        // A descriptor of our own: one notifier per descriptor.
        std::unique_ptr<QSocketNotifier> notifier;
        int watched = interrupt.descriptor >= 0 ? ::dup(interrupt.descriptor) : -1;
        if (watched >= 0) {
            notifier = std::make_unique<QSocketNotifier>(watched, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
                notifier->setEnabled(false);  // it stays readable
                if (interrupt.onReadable) interrupt.onReadable();
            });
        }
        {
            std::lock_guard lock(mutex_);
            task_ = &task;
            finished_ = false;
            // Runs on the worker: wakes the loop with a queued call.
            onFinished_ = [waiting] {
                // By name: the queued call carries no data of ours across
                // threads, only Qt's own, whose locking is out of sight of a
                // thread checker for an uninstrumented Qt.
                QMetaObject::invokeMethod(waiting, "quit", Qt::QueuedConnection);
            };
        }
        wake_.notify_all();
        // The quit may be queued before the loop runs: it is delivered then.
        loop.exec(input == Input::Defer ? QEventLoop::ExcludeUserInputEvents
                                        : QEventLoop::AllEvents);
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finished_; });
        onFinished_ = nullptr;
        lock.unlock();
        notifier.reset();
        if (watched >= 0) ::close(watched);
    }
    std::lock_guard lock(mutex_);
    finished_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void WorkerThread::WaitWithoutEvents(const Interrupt& interrupt) {
    bool interrupted = false;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kBareSlice, [this] { return finished_; })) {
        if (!interrupted && Readable(interrupt.descriptor)) {
            interrupted = true;
            lock.unlock();
            if (interrupt.onReadable) interrupt.onReadable();
            lock.lock();
        }
    }
}

}  // namespace platform
