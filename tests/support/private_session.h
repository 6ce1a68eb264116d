#pragma once
// Runs the current test again inside a private network namespace (loopback
// up, so port 21 is the test's own) with a private D-Bus session bus (where
// AT-SPI starts for the test alone).

namespace testsupport {

enum class PrivateSession {
    Inside,      // this is the inner run: the test goes on here
    Ran,         // the inner run has ended; its result is reported
    Unavailable  // namespaces cannot be made here
};

PrivateSession RunInPrivateSession();

}  // namespace testsupport
