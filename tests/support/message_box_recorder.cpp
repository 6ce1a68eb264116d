/*
 * Installs a handler that appends each request to boxes_ and answers OK; destruction puts back the
 * previous handler.
 */
#include "tests/support/message_box_recorder.h"

namespace testsupport {

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
        boxes_.push_back(r);
        return platform::IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    platform::SetMessageBoxHandler(std::move(previous_));
}

}  // namespace testsupport
