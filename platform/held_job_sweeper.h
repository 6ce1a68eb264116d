#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace platform {

class AbortFlag;
class SpoolerConnection;

// Withdraws the print jobs this program left held: those of an earlier run
// that ended without withdrawing them (a crash, a kill), and those of this run
// whose withdrawal failed (the spooler did not answer). Such a job never
// reaches the printer by accident, also not when someone releases held jobs.
//
// Only jobs carrying this program's mark (JobMarker) are touched, only those
// of the user running it, only while they are held, and never one that a run
// of the program is still delivering.
//
// While an object lives, a thread of its own sweeps at once, again every
// kRetryInterval until a sweep found nothing left to withdraw, and again
// whenever a job of this run is abandoned. It never waits on the UI thread.
class HeldJobSweeper {
public:
    static constexpr std::chrono::milliseconds kSweepLimit{2000};
    static constexpr std::chrono::milliseconds kRetryInterval{2000};

    HeldJobSweeper();   // starts sweeping; throws std::system_error without a thread
    ~HeldJobSweeper();  // ends within a wait slice, whatever the spooler does
    HeldJobSweeper(const HeldJobSweeper&) = delete;
    HeldJobSweeper& operator=(const HeldJobSweeper&) = delete;

    // Waits up to `limit` for the first sweep to end; true when it ended
    // (whether or not the spooler answered).
    bool WaitForFirstSweep(std::chrono::milliseconds limit);

    // One sweep over a connected spooler, on the calling thread. True when
    // nothing of ours is left held.
    static bool SweepOnce(SpoolerConnection& spooler);

    // A job of this run is being created, and then delivered: no sweep
    // touches it (nor any job of this run while one is being created, as its
    // number is not known yet) until it is given up. Created(0): creating
    // failed. Given up while it may still be held (its withdrawal failed), the
    // running sweepers are woken to withdraw it.
    static void StartCreating();
    static void Created(int jobId);
    static void GiveUp(int jobId, bool mayStillBeHeld);

    // How many sweeps of this process withdrew at least one job (tests).
    static int WithdrawalsForTesting();

private:
    void Loop();

    // Guarded by the process-wide lock of the jobs under delivery, whose
    // changes wake the thread.
    bool stopping_ = false;
    bool firstSweepDone_ = false;
    const std::unique_ptr<AbortFlag> abort_;  // set when stopping: ends any wait
    std::thread thread_;
};

}  // namespace platform
