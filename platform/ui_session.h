#pragma once

#include <memory>

namespace platform {

// Keeps the UI toolkit running for its lifetime. One per process; tests create
// their own, the program gets one from RunApplication.
class UiSession {
public:
    UiSession(int& argc, char** argv);
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
