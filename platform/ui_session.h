#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Keeps the UI toolkit running for its lifetime. One per process; tests create
// their own, the program gets one from RunApplication.
//
// The toolkit never sees the program's command line: it would take options
// such as "-platform offscreen" from it (an invisible wizard). It starts with a
// fixed argument list on the platform that FindPlatform chose.
class UiSession {
public:
    // The toolkit platform to start on: the one QT_QPA_PLATFORM names (tests
    // run offscreen), else the desktop's display. Empty when the platform
    // needs a display and none can be reached, where the toolkit would abort.
    static std::optional<std::string> FindPlatform();

    // Starts on FindPlatform's choice (left to the toolkit when there is none).
    UiSession();
    // Starts on the given platform; empty: the toolkit's own choice.
    explicit UiSession(const std::string& platform);
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
