#pragma once

#include <string>

namespace platform {

// The mark this program puts on each print job it creates: a job attribute
// that no other program sets, whose value names the run that created the job
// (machine, boot, process and the process's start). The spooler keeps it with
// the job, across its own restarts, and shows it to the job's owner.
//
// A held job carrying the mark of a run that has ended on this machine was
// left behind by a crash or a kill, and nobody will ever release or withdraw
// it. A mark of another machine, or of a run that still lives, is never taken
// for a leftover: another instance's job under way is not ours to touch.
class JobMarker {
public:
    JobMarker() = delete;

    static constexpr char kAttribute[] = "korvane-firmware-run";

    // The mark of this run.
    static const std::string& ForThisRun();

    // The mark names this run.
    static bool IsThisRun(const std::string& mark);

    // The mark names a run of this machine that has ended (its process is
    // gone, or the machine was restarted since). False for anything that
    // cannot be told for sure.
    static bool RunHasEnded(const std::string& mark);
};

}  // namespace platform
