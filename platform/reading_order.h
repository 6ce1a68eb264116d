#pragma once
// The order in which a reader meets the controls of a window: rows from top to
// bottom, left to right within a row (internal to the platform layer).

#include <vector>

class QWidget;

namespace platform {

// Sorts widgets by their places relative to `reference`. Two widgets share a
// row when the vertical middle of either lies within the other's height, so a
// caption and the field beside it stay together although their tops differ.
std::vector<QWidget*> InReadingOrder(std::vector<QWidget*> widgets, const QWidget* reference);

}  // namespace platform
