#pragma once
// What screen readers are told beyond what Qt's own widgets report: the wizard
// window is a dialog, and a progress bar's value is the percentage that the
// program shows beside it (internal to the platform layer).

namespace platform {

// The dynamic property of a progress bar that holds its spoken percentage.
inline constexpr char kAccessibleValueProperty[] = "korvaneAccessibleValue";

// Once per process, after the application object and before the first widget.
void InstallAccessibility();

}  // namespace platform
