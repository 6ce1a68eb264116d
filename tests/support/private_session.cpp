/*
 * Reruns the current test as a child in its own network namespace, with only loopback up and
 * optionally under a fresh D-Bus session. An environment marker tells the rerun that it is inside.
 * The result is Inside for that rerun and Unavailable when unshare -n cannot work. Otherwise it is
 * Ran, after expecting the rerun to exit with 0.
 */
#include "tests/support/private_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {
namespace {

constexpr char kInsideMarker[] = "KORVANE_TEST_IN_PRIVATE_SESSION";

std::string SelfPath() {
    char path[4096];
    // readlink does not add a terminator, so the length n is used; a failure gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

}  // namespace

PrivateSession RunInPrivateSession(SessionBus bus, std::chrono::seconds limit) {
    if (std::getenv(kInsideMarker)) return PrivateSession::Inside;
    // A trial unshare tells whether namespaces can be made here at all.
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) return PrivateSession::Unavailable;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    // timeout bounds the whole rerun to limit seconds.
    const std::string command = std::string("unshare -n sh -c 'ip link set lo up && ") +
                                kInsideMarker + "=1 exec timeout " + std::to_string(limit.count()) +
                                (bus == SessionBus::Private ? " dbus-run-session --" : "") + " \"" +
                                SelfPath() + "\" --gtest_filter=" + filter + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return PrivateSession::Ran;
}

}  // namespace testsupport
