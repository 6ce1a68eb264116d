// The mark on our print jobs tells a run that has ended from one that may
// still deliver its job, and never claims to know about another machine.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/job_marker.h"
#include "tests/support/job_mark_fields.h"

namespace {

using platform::JobMarker;
using testsupport::JoinMark;
using testsupport::MarkFields;

// The mark a process that has already ended would have set.
std::string MarkOfAnEndedProcess() {
    std::vector<std::string> f = MarkFields(JobMarker::ForThisRun());
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    f[3] = std::to_string(child);
    return JoinMark(f);
}

TEST(JobMarker, TellsEndedRunsOfThisMachineAndNothingElse) {
    const std::string self = JobMarker::ForThisRun();
    ASSERT_EQ(MarkFields(self).size(), 5u) << self;
    EXPECT_TRUE(JobMarker::IsThisRun(self));
    EXPECT_FALSE(JobMarker::RunHasEnded(self));

    struct Case {
        const char* what;
        std::string mark;
        bool ended;
    };
    std::vector<std::string> otherMachine = MarkFields(self);
    otherMachine[0] = "0123456789abcdef0123456789abcdef";
    std::vector<std::string> earlierBoot = MarkFields(self);
    earlierBoot[1] = "00000000-0000-0000-0000-000000000000";
    std::vector<std::string> laterProcess = MarkFields(self);  // same number, another start
    laterProcess[4] = "1";
    std::vector<std::string> otherNamespace = MarkFields(MarkOfAnEndedProcess());
    otherNamespace[2] = "pid:[1]";
    const Case cases[] = {
        {"process that ended", MarkOfAnEndedProcess(), true},
        {"machine restarted since", JoinMark(earlierBoot), true},
        {"process number taken by a later process", JoinMark(laterProcess), true},
        {"another machine", JoinMark(otherMachine), false},
        {"another process name space", JoinMark(otherNamespace), false},
        {"not a mark", "fw.exe-fw.dat", false},
        {"empty", "", false},
        {"number that is no number",
         JoinMark({MarkFields(self)[0], MarkFields(self)[1], MarkFields(self)[2], "../1", "2"}),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobMarker::RunHasEnded(c.mark), c.ended) << c.what << ": " << c.mark;
        EXPECT_FALSE(JobMarker::IsThisRun(c.mark)) << c.what;
    }
}

}  // namespace
