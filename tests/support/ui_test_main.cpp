// Test main: the UI toolkit runs offscreen for every test executable, so GUI
// and integration tests can build real dialogs without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui_session.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::UiSession session;
    return RUN_ALL_TESTS();
}
