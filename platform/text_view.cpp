/*
 * A read-only, selectable, multi-line text box that lays out only what it needs. The text is cut
 * into pieces: a paragraph, or at most kPieceLength characters of one. Each piece is laid out on
 * demand into a cached QTextLayout. A Line is a piece start plus a wrapped-line index, and all
 * movement goes through NextLine and PreviousLine. The vertical bar counts characters: its value
 * is the start offset of the top line, and its maximum is the start of the last full screen, both
 * set by Relayout. Bar actions, keys and the wheel are turned into line moves, and anchor_ and
 * cursor_ hold the selection as text offsets.
 */
#include "platform/text_view.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

#include "platform/device_pixel_frame.h"

namespace platform {
namespace {

// Space between the frame and the text, as a text edit keeps it.
constexpr qreal kMargin = 4;
// Laid-out pieces kept for repainting and scrolling: enough for a few screens.
constexpr int kCachedCharacterLimit = 64 * 1024;
// When adding a piece would pass either limit, the whole cache is cleared rather than a single
// piece dropped. For example, with 60000 characters cached, a 5000-character piece clears
// everything first.
constexpr std::size_t kCachedPieceLimit = 256;

// What assistive technology reads of the box: a read-only, multi-line text
// with its selection, like the text edit it stands in for.
class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    // Gives out the text interface, so assistive tools can ask for the text and the selection.
    // Every other interface comes from the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? View()->toPlainText() : QAccessibleWidget::text(t);
    }

    // Only one selection exists, at index 0. Start and end are put in order because the anchor
    // lies after the cursor when selecting backwards.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || selectionCount() == 0) return;
        *start = std::min(View()->anchorPosition(), View()->cursorPosition());
        *end = std::max(View()->anchorPosition(), View()->cursorPosition());
    }
    int selectionCount() const override {
        return View()->anchorPosition() != View()->cursorPosition() ? 1 : 0;
    }
    void addSelection(int start, int end) override { View()->select(start, end); }
    // Removing the selection collapses it onto the cursor, so the cursor position is kept.
    void removeSelection(int) override {
        View()->select(View()->cursorPosition(), View()->cursorPosition());
    }
    void setSelection(int, int start, int end) override { View()->select(start, end); }
    int cursorPosition() const override { return View()->cursorPosition(); }
    void setCursorPosition(int position) override {
        View()->select(position, position);
        View()->scrollToOffset(position);
    }
    QString text(int start, int end) const override {
        return View()->toPlainText().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(View()->toPlainText().size()); }
    QRect characterRect(int) const override { return {}; }
    // The point comes in screen coordinates, but offsetAt expects viewport coordinates.
    int offsetAtPoint(const QPoint& point) const override {
        return View()->offsetAt(View()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { View()->scrollToOffset(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    TextView* View() const { return static_cast<TextView*>(widget()); }
};

// Qt asks this factory for each object that needs an accessible interface. Any object that is not
// a TextView gets null here.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
    auto* view = dynamic_cast<TextView*>(object);
    return view ? new TextViewAccessible(view) : nullptr;  // owned by the accessibility cache
}

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The function-local static installs the factory once per process, however many views are
    // created.
    static const bool factoryInstalled = (QAccessible::installFactory(AccessibleFor), true);
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, 0);
    // actionTriggered fires before the bar moves, so OnScrollAction can replace the bar's
    // character step with a position based on lines.
    connect(bar, &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(action); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        // When the user drags, the value is a character offset that may fall mid-line, so top_
        // becomes the line that contains it. ScrollTo and Relayout set settingValue_ so that the
        // exact line they chose is kept.
        if (!settingValue_) top_ = LineAt(value);
        viewport()->update();
    });
}

TextView::~TextView() = default;

void TextView::setPlainText(QString text) {
    text_ = std::move(text);
    // In place when the caller handed its text over: no second copy.
    if (text_.contains(QLatin1String("\r\n"))) {
        // Only \n ends a paragraph here, so CRLF is turned into \n before any offset or piece is
        // computed.
        text_.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    anchor_ = cursor_ = 0;
    top_ = Line{};
    Relayout();
    // Relayout has just set the bar's range from the new text. ScrollTo then puts the bar's value
    // and top_ together at the start.
    ScrollTo(Line{});
}

QString TextView::selectedText() const {
    const int from = std::min(anchor_, cursor_);
    return text_.mid(from, std::max(anchor_, cursor_) - from);
}

int TextView::firstVisibleOffset() const {
    return LineStart(top_);
}

void TextView::select(int anchor, int cursor) {
    const int size = int(text_.size());
    // Out-of-range offsets, for example from an accessibility client, are clamped. select(-5,
    // 1000) on a 10-character text selects 0..10.
    anchor_ = std::clamp(anchor, 0, size);
    cursor_ = std::clamp(cursor, 0, size);
    viewport()->update();
}

void TextView::scrollToOffset(int offset) {
    const int start = LineStart(LineAt(offset));
    const int top = firstVisibleOffset();
    // The line is in view when it starts at or after the top line and before the line just below
    // the screen. Otherwise it becomes the top line, and ScrollTo caps it at the bar's maximum.
    if (start >= top && start < LineStart(MoveLines(top_, LinesInView()))) return;  // in view
    ScrollTo(LineAt(offset));
}

// --- Pieces -----------------------------------------------------------------

// Where the piece that starts at `piece` ends: at its paragraph's end, or after
// kPieceLength characters (never between the halves of a surrogate pair).
int TextView::PieceEnd(int piece) const {
    const int size = int(text_.size());
    // The newline search stays inside the window. With a piece length L, a paragraph of 2.5 L
    // characters gives pieces at 0, L and 2L, and the last one ends at its newline, which it
    // excludes.
    const int window = std::min(kPieceLength, size - piece);
    const int newline = int(QStringView(text_).mid(piece, window).indexOf(QLatin1Char('\n')));
    if (newline >= 0) return piece + newline;
    int end = piece + window;
    // When the cut falls between a high and a low surrogate, the piece takes one more character.
    // The pair stays whole, and the next piece starts after it.
    if (end < size && text_.at(end).isLowSurrogate() && text_.at(end - 1).isHighSurrogate()) ++end;
    return end;
}

bool TextView::EndsParagraph(int end) const {
    // The end of the text also counts as the end of a paragraph.
    return end >= int(text_.size()) || text_.at(end) == QLatin1Char('\n');
}

int TextView::PieceContaining(int offset) const {
    offset = std::clamp(offset, 0, int(text_.size()));
    // The paragraph's pieces are counted from its start.
    int piece = offset == 0 ? 0 : int(text_.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
    for (;;) {
        const int end = PieceEnd(piece);
        // An offset exactly at a cut inside a paragraph belongs to the next piece. An offset at a
        // paragraph's end stays in that paragraph's last piece.
        if (offset < end || EndsParagraph(end)) return piece;
        piece = end;
    }
}

std::optional<int> TextView::NextPiece(int piece) const {
    const int end = PieceEnd(piece);
    if (end >= int(text_.size())) return std::nullopt;
    // After a paragraph's end, the newline is skipped. After a cut inside a paragraph, the next
    // piece starts right at the cut. A text that ends in \n therefore has a final empty piece at
    // its size.
    return EndsParagraph(end) ? end + 1 : end;
}

std::optional<int> TextView::PreviousPiece(int piece) const {
    if (piece <= 0) return std::nullopt;
    // The character before is the last of the previous piece, or the newline
    // that ends the previous paragraph (whose last piece holds its end).
    return PieceContaining(piece - 1);
}

std::shared_ptr<QTextLayout> TextView::Layout(int piece) const {
    // Layouts are shared, so a caller such as paintEvent keeps its layout alive even when a later
    // Layout call clears the cache.
    if (const auto found = layouts_.find(piece); found != layouts_.end()) return found->second;
    const int length = PieceEnd(piece) - piece;
    if (cachedCharacters_ + length > kCachedCharacterLimit ||
        layouts_.size() >= kCachedPieceLimit) {
        layouts_.clear();
        cachedCharacters_ = 0;
    }
    auto layout = std::make_shared<QTextLayout>(text_.mid(piece, length), font());
    QTextOption option;
    // Words too long for a line break anywhere, so no line is wider than the view; the horizontal
    // bar is always off.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Every line is given the viewport width less both margins. The cached layouts hold that
    // width, which is why Relayout clears them on a new width.
    const qreal width = LineWidth();
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        // Lines are stacked from y 0 within their piece. paintEvent subtracts a line's y to place
        // it on screen.
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    layouts_.emplace(piece, layout);
    cachedCharacters_ += length;
    return layout;
}

// --- Lines ------------------------------------------------------------------

TextView::Line TextView::LineAt(int offset) const {
    const int piece = PieceContaining(offset);
    const auto layout = Layout(piece);
    const int inPiece = offset - piece;
    int index = 0;
    // The line that holds an offset is the last one starting at or before it. Lines starting at 0,
    // 40 and 80 with an offset of 55 give index 1.
    while (index + 1 < layout->lineCount() && layout->lineAt(index + 1).textStart() <= inPiece) {
        ++index;
    }
    return Line{piece, index};
}

int TextView::LineStart(const Line& line) const {
    const auto layout = Layout(line.piece);
    // An index beyond the layout's lines, as with a layout that has none, maps to the piece start.
    // LineHeight gives the font height in that case.
    if (line.index >= layout->lineCount()) return line.piece;
    return line.piece + layout->lineAt(line.index).textStart();
}

qreal TextView::LineHeight(const Line& line) const {
    const auto layout = Layout(line.piece);
    if (line.index >= layout->lineCount()) return fontMetrics().height();
    return layout->lineAt(line.index).height();
}

std::optional<TextView::Line> TextView::NextLine(const Line& line) const {
    if (line.index + 1 < Layout(line.piece)->lineCount()) return Line{line.piece, line.index + 1};
    const auto next = NextPiece(line.piece);
    if (!next) return std::nullopt;
    return Line{*next, 0};
}

std::optional<TextView::Line> TextView::PreviousLine(const Line& line) const {
    if (line.index > 0) return Line{line.piece, line.index - 1};
    const auto previous = PreviousPiece(line.piece);
    if (!previous) return std::nullopt;
    // Stepping back from a piece's first line lands on the last wrapped line of the previous
    // piece.
    return Line{*previous, std::max(0, Layout(*previous)->lineCount() - 1)};
}

// Stops at the first or last line, so asking for more lines than exist ends there without error.
TextView::Line TextView::MoveLines(Line line, int count) const {
    for (; count > 0; --count) {
        const auto next = NextLine(line);
        if (!next) break;
        line = *next;
    }
    for (; count < 0; ++count) {
        const auto previous = PreviousLine(line);
        if (!previous) break;
        line = *previous;
    }
    return line;
}

qreal TextView::AvailableHeight() const {
    // At least 1, so a collapsed viewport still gives a positive height, and LineWidth likewise a
    // positive width.
    return std::max<qreal>(1, viewport()->height() - 2 * kMargin);
}

qreal TextView::LineWidth() const {
    return std::max<qreal>(1, viewport()->width() - 2 * kMargin);
}

int TextView::LinesInView() const {
    int lines = 0;
    qreal height = 0;
    std::optional<Line> line = top_;
    // Counts whole lines only: a partly visible last line is left out. At least 1 is returned, so
    // a page step always moves.
    while (line && height + LineHeight(*line) <= AvailableHeight()) {
        height += LineHeight(*line);
        ++lines;
        line = NextLine(*line);
    }
    return std::max(1, lines);
}

// --- Scrolling --------------------------------------------------------------

// New width or font: the pieces wrap anew, and the last screen starts elsewhere.
void TextView::Relayout() {
    layouts_.clear();
    cachedCharacters_ = 0;
    const int size = int(text_.size());
    Line first = LineAt(size);
    qreal height = LineHeight(first);
    while (const auto previous = PreviousLine(first)) {
        if (height + LineHeight(*previous) > AvailableHeight()) break;
        height += LineHeight(*previous);
        first = *previous;
    }
    const int last = LineStart(first);
    QScrollBar* bar = verticalScrollBar();
    settingValue_ = true;
    bar->setRange(0, last);
    // The page step is the number of characters on the last screen, so the handle's size shows a
    // screen's share of the text.
    bar->setPageStep(std::max(1, size - last));
    bar->setSingleStep(1);
    settingValue_ = false;
    // The bar may have kept an old value that is now clamped or mid-line, so top_ becomes the line
    // that contains it.
    top_ = LineAt(bar->value());
    viewport()->update();
}

void TextView::ScrollTo(const Line& line) {
    QScrollBar* bar = verticalScrollBar();
    const int offset = LineStart(line);
    // A line that starts past the last screen's start is swapped for the line at the maximum, so
    // the view never scrolls beyond a full last screen.
    top_ = offset <= bar->maximum() ? line : LineAt(bar->maximum());
    settingValue_ = true;
    bar->setValue(LineStart(top_));
    settingValue_ = false;
    viewport()->update();
}

// The bar's own steps count characters; a step here is a line, a page is the
// lines in view but one.
void TextView::OnScrollAction(int action) {
    int lines = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            lines = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            lines = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            lines = std::max(1, LinesInView() - 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            lines = -std::max(1, LinesInView() - 1);
            break;
        default:
            return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Calling setSliderPosition inside actionTriggered makes this the bar's new value in place of
    // the character step. It is capped at the maximum so the last screen stays full.
    bar->setSliderPosition(std::min(LineStart(MoveLines(top_, lines)), bar->maximum()));
}

// --- Events -----------------------------------------------------------------

bool TextView::event(QEvent* event) {
    // The frame is drawn after the base class has handled Paint, over what the scroll area drew,
    // aligned to device pixels.
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Paint) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        PaintFrameOnDevicePixels(*this, option);
    }
    return handled;
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int from = std::min(anchor_, cursor_);
    const int to = std::max(anchor_, cursor_);
    const qreal bottom = viewport()->height();
    qreal y = kMargin;
    std::optional<Line> line = top_;
    while (line && y < bottom) {
        const auto layout = Layout(line->piece);
        if (line->index < layout->lineCount()) {
            const QTextLine textLine = layout->lineAt(line->index);
            QList<QTextLayout::FormatRange> selection;
            // Selection offsets are absolute, so the range is made relative to the piece and
            // clipped to it. A selection 90..130 over a piece at 100 of length 50 gives start 0
            // and length 30.
            const int pieceEnd = line->piece + int(layout->text().size());
            if (from < to && from < pieceEnd && to > line->piece) {
                QTextLayout::FormatRange range;
                range.start = std::max(from, line->piece) - line->piece;
                range.length = std::min(to, pieceEnd) - line->piece - range.start;
                // The highlight uses inactive colours when the box has no focus, which is why
                // focus changes repaint.
                const QPalette::ColorGroup group =
                    hasFocus() ? QPalette::Active : QPalette::Inactive;
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
                range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
                selection.append(range);
            }
            const QRectF clip(0, y, viewport()->width(), textLine.height());
            // draw places the layout so that this line's own y lands at y. The clip keeps the
            // piece's other lines from being drawn here.
            layout->draw(&painter, QPointF(kMargin, y - textLine.y()), selection, clip);
            y += textLine.height();
        } else {
            // A line missing from its layout still takes one font height, the same as LineHeight
            // gives.
            y += fontMetrics().height();
        }
        line = NextLine(*line);
    }
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Wrapping depends on the viewport width, so every resize relayouts and recomputes the scroll
    // range.
    Relayout();
}

void TextView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Lays out again at the size the widget is shown with.
    Relayout();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) Relayout();
}

void TextView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // Copy leaves the clipboard alone when nothing is selected.
    if (event == QKeySequence::Copy) {
        if (anchor_ != cursor_) QApplication::clipboard()->setText(selectedText());
    } else if (event == QKeySequence::SelectAll) {
        anchor_ = 0;
        cursor_ = int(text_.size());
        viewport()->update();
    } else {
        switch (event->key()) {
            case Qt::Key_Down:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            case Qt::Key_Up:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                break;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                break;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                break;
            case Qt::Key_Home:
                bar->triggerAction(QAbstractSlider::SliderToMinimum);
                break;
            case Qt::Key_End:
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
                break;  // an ordinary key to a read-only box: nothing changes
            default:
                // Other keys are ignored, so they go on to the parent widget.
                event->ignore();
                return;
        }
    }
    event->accept();
}

void TextView::wheelEvent(QWheelEvent* event) {
    // 120 units are one notch; fine-grained wheels send parts of one.
    wheelRest_ += event->angleDelta().y();
    // Integer division keeps the sign of the remainder. 180 units give 1 notch and leave 60, while
    // -50 gives 0 notches and keeps -50. A positive delta scrolls up, hence the minus sign below.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    if (notches != 0) {
        QScrollBar* bar = verticalScrollBar();
        const Line target = MoveLines(top_, -notches * QApplication::wheelScrollLines());
        bar->setValue(std::min(LineStart(target), bar->maximum()));
    }
    event->accept();
}

int TextView::offsetAt(const QPoint& point) const {
    qreal y = kMargin;
    Line line = top_;
    for (;;) {
        const qreal height = LineHeight(line);
        const auto next = NextLine(line);
        // Walks down from top_ by line heights. A point below the last line picks that line, and a
        // point above the first picks top_.
        if (point.y() < y + height || !next) break;
        y += height;
        line = *next;
    }
    const auto layout = Layout(line.piece);
    if (line.index >= layout->lineCount()) return line.piece;
    const QTextLine textLine = layout->lineAt(line.index);
    // xToCursor gives a position within the piece's text, so adding the piece start turns it into
    // an offset in the whole text.
    return line.piece + textLine.xToCursor(point.x() - kMargin);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    cursor_ = offsetAt(event->position().toPoint());
    // Shift keeps the old anchor, so the click extends the selection instead of starting a new
    // one.
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
    viewport()->update();
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // Dragging past an edge scrolls on, a line per move.
    if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.y() > viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    cursor_ = offsetAt(at);
    viewport()->update();
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the selection switches between its active and inactive highlight colours.
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace platform
