#include "platform/control.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/text_codec.h"

namespace platform {

void Control::SetWindowText(std::string_view text) {
    if (!widget_) return;
    const QString s = DecodeText(text);
    if (auto* l = qobject_cast<QLabel*>(widget_)) {
        l->setText(s);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        b->setText(s);
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        e->setText(s);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) {
        m->setPlainText(s);
    } else {
        widget_->setWindowTitle(s);
    }
}

std::string Control::GetWindowText() const {
    if (!widget_) return {};
    QString s;
    if (auto* l = qobject_cast<QLabel*>(widget_)) {
        s = l->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        s = b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        s = e->text();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) {
        s = m->toPlainText();
    } else {
        s = widget_->windowTitle();
    }
    return s.toStdString();
}

void Control::EnableWindow(bool enable) {
    if (widget_) widget_->setEnabled(enable);
}

bool Control::IsWindowEnabled() const {
    return widget_ && widget_->isEnabled();
}

void Control::ShowWindow(bool show) {
    if (widget_) widget_->setVisible(show);
}

bool Control::IsWindowVisible() const {
    return widget_ && widget_->isVisible();
}

bool Control::HasVisibleStyle() const {
    return widget_ && !widget_->isHidden();
}

Rect Control::GetWindowRect() const {
    if (!widget_) return {};
    const QRect r = widget_->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Control::MoveWindow(const Rect& rect) {
    if (widget_) widget_->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

void Control::SetCheck(int state) {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    if (!b) return;
    // An exclusive group refuses to uncheck its checked button; the native
    // control has no such rule.
    QButtonGroup* group = b->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive && state == BST_UNCHECKED) group->setExclusive(false);
    b->setChecked(state == BST_CHECKED);
    if (exclusive && state == BST_UNCHECKED) group->setExclusive(true);
}

void Control::SetColors(unsigned text, unsigned background) {
    if (!widget_) return;
    QPalette palette = widget_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, QColor::fromRgb(text));
        palette.setColor(group, QPalette::Base, QColor::fromRgb(background));
    }
    widget_->setPalette(palette);
}

int Control::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

}  // namespace platform
