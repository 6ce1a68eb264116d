#include "platform/list_box_widget.h"

#include <QEvent>
#include <QStyleOptionFrame>

#include "platform/device_pixel_frame.h"

namespace platform {

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

bool ListBoxWidget::event(QEvent* event) {
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Paint) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        PaintFrameOnDevicePixels(*this, option);
    }
    return handled;
}

}  // namespace platform
