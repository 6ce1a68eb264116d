/*
 * Builds a QIcon from icon resource images, adding one pixmap per image; each pixel is one
 * character that picks a palette colour.
 */
#include "platform/icon_loader.h"

#include <QImage>
#include <QPixmap>

#include "res/dialog_template.h"

namespace platform {

QIcon LoadIconResource(int id) {
    QIcon icon;
    for (const res::IconImage& image : res::LoadIcon(id)) {
        QImage pixels(image.size, image.size, QImage::Format_ARGB32);
        for (int y = 0; y < image.size; ++y) {
            for (int x = 0; x < image.size; ++x) {
                const char digit = image.pixels[static_cast<size_t>(y * image.size + x)];
                // A digit or lowercase letter gives the palette index, e.g. '7' is 7 and 'c' is
                // 12.
                const int index = digit <= '9' ? digit - '0' : digit - 'a' + 10;
                // Index 15 is fully transparent; any other index is the palette colour made fully
                // opaque.
                const QRgb rgb =
                    index == 15 ? qRgba(0, 0, 0, 0) : (0xFF000000u | image.palette[size_t(index)]);
                pixels.setPixel(x, y, rgb);
            }
        }
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

}  // namespace platform
