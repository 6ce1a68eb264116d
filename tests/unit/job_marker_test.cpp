// The mark on our print jobs tells a run that has ended from one that may
// still deliver its job, and never claims to know about another machine.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/job_marker.h"

namespace {

using platform::JobMarker;

std::vector<std::string> Fields(const std::string& mark) {
    std::vector<std::string> f(1);
    for (const char c : mark) {
        if (c == '/') {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

std::string Join(const std::vector<std::string>& f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "/" : "") + f[i];
    return out;
}

// The mark a process that has already ended would have set.
std::string MarkOfAnEndedProcess() {
    std::vector<std::string> f = Fields(JobMarker::ForThisRun());
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    f[3] = std::to_string(child);
    return Join(f);
}

TEST(JobMarker, TellsEndedRunsOfThisMachineAndNothingElse) {
    const std::string self = JobMarker::ForThisRun();
    ASSERT_EQ(Fields(self).size(), 5u) << self;
    EXPECT_TRUE(JobMarker::IsThisRun(self));
    EXPECT_FALSE(JobMarker::RunHasEnded(self));

    struct Case {
        const char* what;
        std::string mark;
        bool ended;
    };
    std::vector<std::string> otherMachine = Fields(self);
    otherMachine[0] = "0123456789abcdef0123456789abcdef";
    std::vector<std::string> earlierBoot = Fields(self);
    earlierBoot[1] = "00000000-0000-0000-0000-000000000000";
    std::vector<std::string> laterProcess = Fields(self);  // same number, another start
    laterProcess[4] = "1";
    std::vector<std::string> otherNamespace = Fields(MarkOfAnEndedProcess());
    otherNamespace[2] = "pid:[1]";
    const Case cases[] = {
        {"process that ended", MarkOfAnEndedProcess(), true},
        {"machine restarted since", Join(earlierBoot), true},
        {"process number taken by a later process", Join(laterProcess), true},
        {"another machine", Join(otherMachine), false},
        {"another process name space", Join(otherNamespace), false},
        {"not a mark", "fw.exe-fw.dat", false},
        {"empty", "", false},
        {"number that is no number",
         Join({Fields(self)[0], Fields(self)[1], Fields(self)[2], "../1", "2"}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobMarker::RunHasEnded(c.mark), c.ended) << c.what << ": " << c.mark;
        EXPECT_FALSE(JobMarker::IsThisRun(c.mark)) << c.what;
    }
}

}  // namespace
