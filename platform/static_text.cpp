/*
 * Narrows the label's font, one stretch step at a time down to kNarrowest, until the plain text
 * fits the contents rectangle. SetText, resizes and font changes all call Fit again. The fitting_
 * flag stops the font that Fit sets itself from starting another fit.
 */
#include "platform/static_text.h"

#include <QEvent>
#include <QFontMetricsF>

namespace platform {

StaticText::StaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void StaticText::SetText(const QString& text) {
    setText(text);
    Fit();
}

void StaticText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void StaticText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !fitting_) Fit();
}

bool StaticText::Fits(const QFont& font) const {
    const QRectF area(contentsRect());
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    return QFontMetricsF(font).boundingRect(area, flags, text()).width() <= area.width();
}

void StaticText::Fit() {
    QFont full = font();
    full.setStretch(QFont::AnyStretch);
    int stretch = QFont::AnyStretch;
    if (!text().isEmpty() && !Fits(full)) {
        // Tries 99, 98 and so on down to 90 per cent of Unstretched (100), and keeps the widest
        // that fits. If none fits, stretch stays AnyStretch, and the text is cut or wrapped as a
        // plain label would do it.
        for (int narrower = QFont::Unstretched - 1; narrower >= kNarrowest; --narrower) {
            QFont candidate = full;
            candidate.setStretch(narrower);
            if (Fits(candidate)) {
                stretch = narrower;
                break;
            }
        }
    }
    // Returns early when the label already has this stretch, so no setFont call and no FontChange
    // event follow.
    if (font().stretch() == stretch) return;
    // Only the width is set here, so the rest still follows the dialog's font.
    QFont width;
    if (stretch != QFont::AnyStretch) width.setStretch(stretch);
    fitting_ = true;
    setFont(width);
    fitting_ = false;
}

}  // namespace platform
