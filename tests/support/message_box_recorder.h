#pragma once
// Records message boxes instead of showing them, for as long as it lives, and
// answers each at once with OK.

#include <vector>

#include "platform/message_box.h"

namespace testsupport {

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<platform::MessageBoxRequest>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

private:
    std::vector<platform::MessageBoxRequest> boxes_;
    platform::MessageBoxHandler previous_;
};

}  // namespace testsupport
