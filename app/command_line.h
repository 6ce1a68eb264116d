#pragma once

// The program's face for administrators and scripts: started with arguments,
// it runs without a window and without a display, delivers the update it
// carries to one printer or many, and says what happened on stdout and
// stderr. Without arguments the wizard runs instead.
class CommandLine {
public:
    // Exit codes, documented in --help and the README.
    static constexpr int kSuccess = 0;         // every target got the whole image
    static constexpr int kDeliveryFailed = 1;  // at least one target did not
    static constexpr int kUsageError = 2;      // unknown option, bad address, ...
    static constexpr int kNoPackage = 3;       // no well-formed package, or a damaged image
    static constexpr int kLicenceNotAccepted = 4;
    // A run ended by a signal returns 128 + the signal (130 SIGINT, 143 SIGTERM).

    static constexpr int kDefaultParallel = 4;

    // The whole run, from the process's arguments to its exit status.
    static int Run(int argc, char** argv);
};
