#include "platform/edit.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace platform {
namespace {

// The character a key press delivers to an edit box, or 0 for a key that
// delivers none.
unsigned CharacterOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Backspace:
            // With Ctrl the key deletes a word in Qt; typed, it is the DEL character.
            return (event.modifiers() & Qt::ControlModifier) ? 0x7F : 0x08;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return 0;
        default:
            break;
    }
    const int key = event.key();
    const auto mods = event.modifiers();
    if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<unsigned>(key - Qt::Key_A + 1);  // Ctrl+A = 0x01 ... Ctrl+Z = 0x1A
    }
    const QString text = event.text();
    if (text.isEmpty()) return 0;
    return text.at(0).unicode();
}

}  // namespace

struct CEdit::Filter : QObject {
    explicit Filter(CEdit& edit) : edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::InputMethod && !clearing_) {
            return Commit(watched, *static_cast<QInputMethodEvent*>(event));
        }
        if (event->type() != QEvent::KeyPress) return false;
        const unsigned ch = CharacterOf(*static_cast<QKeyEvent*>(event));
        return ch != 0 && !edit_.OnChar(ch);
    }
    // Committed text is typed into the box character by character, each
    // passing OnChar as a key's would; the composition itself is not shown.
    bool Commit(QObject* box, const QInputMethodEvent& event) {
        const QString text = event.commitString();
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(box, &key);
        }
        // Ends a composition the box may have shown.
        QInputMethodEvent cleared;
        clearing_ = true;
        QCoreApplication::sendEvent(box, &cleared);
        clearing_ = false;
        return true;
    }
    CEdit& edit_;
    bool clearing_ = false;
};

CEdit::CEdit() = default;
CEdit::~CEdit() {
    if (widget_ && filter_) widget_->removeEventFilter(filter_.get());
}

void CEdit::Attach(QWidget* widget) {
    if (widget_ && filter_) widget_->removeEventFilter(filter_.get());
    Control::Attach(widget);
    if (!filter_) filter_ = std::make_unique<Filter>(*this);
    if (widget_) widget_->installEventFilter(filter_.get());
}

void CEdit::EnableInputMethod(bool enable) {
    if (widget_) widget_->setAttribute(Qt::WA_InputMethodEnabled, enable);
}

bool CEdit::OnChar(unsigned) {
    return true;
}

}  // namespace platform
