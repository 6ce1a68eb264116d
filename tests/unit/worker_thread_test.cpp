// The worker that keeps the UI thread free: while a task blocks, the caller's
// events flow; a readable interrupt descriptor asks the task to give up; a
// task's exception reaches the caller.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/worker_thread.h"

namespace {

using namespace std::chrono_literals;
using platform::WorkerThread;

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void Signal() const { EXPECT_EQ(::write(fds_[1], "x", 1), 1); }

private:
    int fds_[2] = {-1, -1};
};

TEST(WorkerThread, BlockedTaskLeavesEventsFlowingAndGivesUpWhenInterrupted) {
    for (const WorkerThread::Input input :
         {WorkerThread::Input::Process, WorkerThread::Input::Defer}) {
        WorkerThread worker;
        Pipe interrupt;
        std::atomic<bool> giveUp{false};
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // The caller's own events go on while the task blocks; after a few
            // of them, something asks the task to give up.
            if (++ticks == 5) interrupt.Signal();
        });
        ticker.start(5);
        worker.Call(
            [&] {
                // Bounded, so that a missed interrupt fails instead of hanging.
                const auto end = std::chrono::steady_clock::now() + 20s;
                while (!giveUp.load() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(1ms);
                }
            },
            {interrupt.readEnd(), [&] { giveUp.store(true); }}, input);
        EXPECT_TRUE(giveUp.load());
        EXPECT_GE(ticks, 5);
    }
}

TEST(WorkerThread, TaskRunsOnItsOwnThreadAndItsExceptionReachesTheCaller) {
    WorkerThread worker;
    std::thread::id ran;
    worker.Call([&] { ran = std::this_thread::get_id(); });
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_THROW(worker.Call([] { throw std::runtime_error("refused"); }), std::runtime_error);
    // The thread is still there for the next task.
    bool again = false;
    worker.Call([&] { again = true; });
    EXPECT_TRUE(again);
}

}  // namespace
