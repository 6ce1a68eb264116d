#pragma once
// Runs the current test again inside a private network namespace (loopback
// up, so port 21 is the test's own), if asked with a private D-Bus session
// bus too (where AT-SPI starts for the test alone).
//
// In a test body, before anything else:
//
//   KORVANE_IN_PRIVATE_SESSION(testsupport::SessionBus::Private, std::chrono::seconds(300));
//
// goes on only in the inner run; the outer one returns with the inner run's
// verdict, or skips the test where namespaces cannot be made.

#include <gtest/gtest.h>

#include <chrono>

namespace testsupport {

enum class PrivateSession {
    Inside,      // this is the inner run: the test goes on here
    Ran,         // the inner run has ended; its result is reported
    Unavailable  // namespaces cannot be made here
};

enum class SessionBus {
    None,    // the inner run has no session bus
    Private  // the inner run has a bus of its own
};

// The inner run is ended after `limit` (and then fails).
PrivateSession RunInPrivateSession(SessionBus bus, std::chrono::seconds limit);

}  // namespace testsupport

#define KORVANE_IN_PRIVATE_SESSION(bus, limit)                   \
    switch (::testsupport::RunInPrivateSession(bus, limit)) {    \
        case ::testsupport::PrivateSession::Ran:                 \
            return;                                              \
        case ::testsupport::PrivateSession::Unavailable:         \
            GTEST_SKIP() << "no private network namespace here"; \
        case ::testsupport::PrivateSession::Inside:              \
            break;                                               \
    }                                                            \
    static_assert(true, "a statement follows")
