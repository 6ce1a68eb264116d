#pragma once

namespace platform {

// Processes every pending UI event (input, paints, timers that are due) and
// returns as soon as none is left; never waits for a new one.
void PumpMessages();

}  // namespace platform
