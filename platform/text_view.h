#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

class QTextLayout;

namespace platform {

// A read-only, scrollable, multi-line text box that shows a text of any size
// at once: only the lines in view are laid out. A text edit document would
// lay out a whole paragraph when any of it shows (seconds for a megabyte
// without a break opportunity) and keep an object per line (a hundred bytes
// for each of two million empty lines).
//
// The text is cut into pieces for layout: a paragraph, or a slice of at most
// kPieceLength characters of a longer one (such a paragraph then also breaks
// where a slice ends). The vertical scroll bar counts characters: its value is
// the offset of the first line in view, so its thumb follows the text however
// its lines are wrapped.
class TextView : public QAbstractScrollArea {
public:
    static constexpr int kPieceLength = 4096;

    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // Takes the text; "\r\n" and "\n" end a line. Scrolls back to the top.
    void setPlainText(QString text);
    // The text with every line ending as "\n".
    const QString& toPlainText() const { return text_; }
    bool isReadOnly() const { return true; }

    QString selectedText() const;
    // The selection runs from anchor to cursor (equal: nothing selected).
    void select(int anchor, int cursor);
    int anchorPosition() const { return anchor_; }
    int cursorPosition() const { return cursor_; }
    // Offset of the first character in view.
    int firstVisibleOffset() const;
    // Scrolls so that the line holding offset is in view.
    void scrollToOffset(int offset);
    // The character offset under a point of the viewport.
    int offsetAt(const QPoint& point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // One wrapped line: the piece it lies in and its index there.
    struct Line {
        int piece = 0;  // offset of the piece's first character
        int index = 0;
    };

    int PieceEnd(int piece) const;
    bool EndsParagraph(int end) const;
    int PieceContaining(int offset) const;
    std::optional<int> NextPiece(int piece) const;
    std::optional<int> PreviousPiece(int piece) const;
    std::shared_ptr<QTextLayout> Layout(int piece) const;

    Line LineAt(int offset) const;
    int LineStart(const Line& line) const;
    qreal LineHeight(const Line& line) const;
    std::optional<Line> NextLine(const Line& line) const;
    std::optional<Line> PreviousLine(const Line& line) const;
    Line MoveLines(Line line, int count) const;
    int LinesInView() const;
    qreal AvailableHeight() const;
    qreal LineWidth() const;

    void Relayout();
    void ScrollTo(const Line& line);
    void OnScrollAction(int action);

    QString text_;
    Line top_;
    int anchor_ = 0;  // selection: from anchor_ to cursor_
    int cursor_ = 0;
    int wheelRest_ = 0;
    bool settingValue_ = false;

    mutable std::unordered_map<int, std::shared_ptr<QTextLayout>> layouts_;
    mutable int cachedCharacters_ = 0;
};

}  // namespace platform
