#pragma once
// The frame of a scroll area (a text box, a list) drawn on whole device pixels
// (internal to the platform layer).
//
// At a fractional scale factor a control's edges fall between device pixels.
// Qt clips the control to its edges rounded to whole pixels, while the style
// draws the frame line at the unrounded edge: a line that rounds outwards is
// clipped away, and the inner area, rounded the same way, covers a line that
// rounds inwards. A text box or a list would lose its top, left, bottom or
// right border at 1.25 and 1.5.

class QStyleOptionFrame;
class QWidget;

namespace platform {

// Paints the frame anew over what the style drew, with the style's colours,
// on the outermost device pixels the widget owns, as thick as the style's line
// at a whole scale factor (one pixel at 1 to 1.5, two at 2), and fills the
// rest of the frame band with the inner area's background. Call it from the
// widget's own paint event, after the base class painted.
void PaintFrameOnDevicePixels(QWidget& widget, const QStyleOptionFrame& option);

}  // namespace platform
