#include "platform/progress_ctrl.h"

#include <QAccessible>
#include <QProgressBar>
#include <algorithm>

#include "platform/accessibility.h"

namespace platform {
namespace {
QProgressBar* Bar(QWidget* w) {
    return qobject_cast<QProgressBar*>(w);
}
}  // namespace

void CProgressCtrl::SetRange(int lower, int upper) {
    if (auto* b = Bar(widget_)) b->setRange(lower, upper);
}

void CProgressCtrl::SetPos(int position) {
    auto* b = Bar(widget_);
    if (!b) return;
    // The bar repaints at once on a new value, and on a real display that
    // waits for the display server; the paint is only scheduled instead, so a
    // transfer never waits for it.
    const bool updates = b->updatesEnabled();
    b->setUpdatesEnabled(false);
    // The bar ignores values outside its range; the native control clamps them.
    b->setValue(std::clamp(position, b->minimum(), b->maximum()));
    b->setUpdatesEnabled(updates);
    b->update();
}

int CProgressCtrl::GetPos() const {
    auto* b = Bar(widget_);
    return b ? b->value() : 0;
}

int CProgressCtrl::GetRangeUpper() const {
    auto* b = Bar(widget_);
    return b ? b->maximum() : 0;
}

int CProgressCtrl::GetRangeLower() const {
    auto* b = Bar(widget_);
    return b ? b->minimum() : 0;
}

void CProgressCtrl::SetAccessibleValue(int percent) {
    auto* b = Bar(widget_);
    if (!b) return;
    const int value = std::clamp(percent, 0, 100);
    if (b->property(kAccessibleValueProperty).toInt() == value) return;
    b->setProperty(kAccessibleValueProperty, value);
    QAccessibleValueChangeEvent changed(b, value);
    QAccessible::updateAccessibility(&changed);
}

int CProgressCtrl::GetAccessibleValue() const {
    auto* b = Bar(widget_);
    return b ? b->property(kAccessibleValueProperty).toInt() : 0;
}

}  // namespace platform
