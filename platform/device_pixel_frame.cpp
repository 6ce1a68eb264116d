#include "platform/device_pixel_frame.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>
#include <array>

namespace platform {
namespace {

// The device pixels a logical rectangle is painted into: Qt rounds each edge.
QRect DevicePixels(const QTransform& toDevice, const QRect& logical) {
    const QRectF exact = toDevice.mapRect(QRectF(logical));
    const int left = qRound(exact.left()), top = qRound(exact.top());
    return QRect(left, top, qRound(exact.right()) - left, qRound(exact.bottom()) - top);
}

// The colour of each side of the style's frame: left, top, right, bottom; a
// transparent colour where the style draws no line.
std::array<QColor, 4> FrameColours(QWidget& widget, const QStyleOptionFrame& option) {
    constexpr int kSize = 16;
    QImage sample(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    sample.fill(Qt::transparent);
    {
        QPainter painter(&sample);
        QStyleOptionFrame at1 = option;
        at1.rect = sample.rect();
        widget.style()->drawControl(QStyle::CE_ShapedFrame, &at1, &painter, &widget);
    }
    constexpr int kMiddle = kSize / 2, kLast = kSize - 1;
    return {sample.pixelColor(0, kMiddle), sample.pixelColor(kMiddle, 0),
            sample.pixelColor(kLast, kMiddle), sample.pixelColor(kMiddle, kLast)};
}

}  // namespace

void PaintFrameOnDevicePixels(QWidget& widget, const QStyleOptionFrame& option) {
    QPainter painter(&widget);
    const QTransform toDevice = painter.deviceTransform();
    const QRect outer = DevicePixels(toDevice, widget.rect());
    // The inner area (viewport and scroll bars) covers these pixels.
    QRect inner = DevicePixels(toDevice, widget.contentsRect());
    if (inner.isEmpty()) inner = QRect(outer.center(), QSize(0, 0));
    const auto colours = FrameColours(widget, option);

    // From here on coordinates are device pixels.
    painter.setWorldTransform(toDevice.inverted());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRegion(QRegion(outer).subtracted(QRegion(inner)));
    painter.fillRect(outer, option.palette.brush(QPalette::Base));

    const int line = std::max(1, int(toDevice.m11()));
    const int left = std::min(line, inner.left() - outer.left());
    const int top = std::min(line, inner.top() - outer.top());
    const int right = std::min(line, outer.right() - inner.right());
    const int bottom = std::min(line, outer.bottom() - inner.bottom());
    // Top and bottom run the full width; left and right between them.
    if (colours[1].alpha()) {
        painter.fillRect(outer.left(), outer.top(), outer.width(), top, colours[1]);
    }
    if (colours[3].alpha()) {
        painter.fillRect(outer.left(), outer.bottom() + 1 - bottom, outer.width(), bottom,
                         colours[3]);
    }
    const int sideTop = outer.top() + top, sideHeight = outer.height() - top - bottom;
    if (colours[0].alpha()) painter.fillRect(outer.left(), sideTop, left, sideHeight, colours[0]);
    if (colours[2].alpha()) {
        painter.fillRect(outer.right() + 1 - right, sideTop, right, sideHeight, colours[2]);
    }
}

}  // namespace platform
