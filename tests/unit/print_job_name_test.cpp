// The job name the spooler is given: whole when it fits, cut between
// characters when it does not, and always UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "platform/print_job.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(PrintJobName, KeptWholeCutBetweenCharactersAndMadeUtf8) {
    struct Case {
        const char* what;
        std::string documentName;
        std::string jobName;
    };
    const Case cases[] = {
        {"short", "fw.exe-fw.dat", "fw.exe-fw.dat"},
        {"255 bytes exactly", Repeat("x", 255), Repeat("x", 255)},
        {"256 bytes", Repeat("x", 256), Repeat("x", 255)},
        // 84 three-byte characters fill 252 bytes; the 85th would end at 255.
        {"character ending at the limit", Repeat("あ", 85) + "z", Repeat("あ", 85)},
        {"character across the limit", "z" + Repeat("あ", 85), "z" + Repeat("あ", 84)},
        {"four-byte character across the limit", Repeat("x", 253) + "𝄞", Repeat("x", 253)},
        {"CP932 file name", "\x83\x76\x83\x8A\x83\x93\x83\x5E.exe", "プリンタ.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::PrintJob::JobNameFor(c.documentName), c.jobName) << c.what;
    }
}

}  // namespace
