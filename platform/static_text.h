#pragma once

#include <QLabel>

namespace platform {

// The widget behind a static text control.
//
// The template's face is not on this system, and the face that stands in for
// it sets digits wider than its average letter, of which dialog units are
// made: "100%" needs 32.8 pixels of IPAPGothic at 12 pixels where its
// rectangle of 18 units (7-pixel units) gives 32, and hinting only widens the
// digits (34 pixels). A text that runs over its rectangle is therefore set a
// few per cent narrower, as little as makes it fit; a text that would need
// more keeps its face and is cut as before, and one that can wrap wraps.
class StaticText : public QLabel {
public:
    // The narrowest setting, in per cent of the face's width.
    static constexpr int kNarrowest = 90;

    StaticText(const QString& text, QWidget* parent);

    // Sets the text and fits it to the rectangle.
    void SetText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Fits(const QFont& font) const;
    void Fit();

    bool fitting_ = false;
};

}  // namespace platform
