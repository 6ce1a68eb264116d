/*
 * Puts widgets in reading order. Each widget's rectangle is first taken in the coordinates of
 * `reference`, and the list is sorted by top edge. Rows are then cut off one at a time, starting
 * at the topmost widget not yet placed, and each row is sorted by left edge. Stable sorts keep the
 * caller's order among equal edges.
 */
#include "platform/reading_order.h"

#include <QRect>
#include <QWidget>
#include <algorithm>

namespace platform {
namespace {

struct Placed {
    QWidget* widget;
    QRect rect;
};

bool MiddleWithin(const QRect& a, const QRect& b) {
    const int middle = a.top() + a.height() / 2;
    return middle >= b.top() && middle < b.top() + b.height();
}

bool SameRow(const QRect& a, const QRect& b) {
    return MiddleWithin(a, b) || MiddleWithin(b, a);
}

}  // namespace

std::vector<QWidget*> InReadingOrder(std::vector<QWidget*> widgets, const QWidget* reference) {
    std::vector<Placed> placed;
    placed.reserve(widgets.size());
    for (QWidget* w : widgets) {
        // A widget whose parent is `reference`, or which has no parent, keeps its own position.
        // Any other widget's position is mapped through its parent.
        const QPoint topLeft = w->parentWidget() && w->parentWidget() != reference
                                   ? w->parentWidget()->mapTo(reference, w->pos())
                                   : w->pos();
        placed.push_back({w, QRect(topLeft, w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });

    // Rows open with their topmost widget; each row is then read left to right.
    std::vector<QWidget*> ordered;
    ordered.reserve(placed.size());
    for (std::size_t first = 0; first < placed.size();) {
        std::size_t end = first + 1;
        while (end < placed.size() && SameRow(placed[first].rect, placed[end].rect)) ++end;
        std::stable_sort(
            placed.begin() + std::ptrdiff_t(first), placed.begin() + std::ptrdiff_t(end),
            [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (std::size_t i = first; i < end; ++i) ordered.push_back(placed[i].widget);
        first = end;
    }
    return ordered;
}

}  // namespace platform
