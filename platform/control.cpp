/*
 * Carries out dialog-style control calls on whatever Qt widget the control wraps, choosing the
 * behaviour by the widget's concrete type. Text comes in through DecodeText and goes out as UTF-8
 * through toStdString. Every method does nothing, or returns an empty, zero or false value, when
 * no widget is attached. Disabling or hiding a control that holds the focus asks for the focus to
 * be repaired, and checking a radio button keeps the group's Tab stops in step.
 */
#include "platform/control.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/dialog_widget.h"
#include "platform/static_text.h"
#include "platform/text_codec.h"
#include "platform/text_view.h"

namespace platform {

void Control::SetWindowText(std::string_view text) {
    if (!widget_) return;
    // A text box lets its old text go first: a licence may be megabytes.
    if (auto* v = dynamic_cast<TextView*>(widget_)) {
        v->setPlainText(QString());
        // Only TextView is cleared before the new text is set; every other kind takes the decoded
        // text in one step.
        v->setPlainText(DecodeText(text));
        return;
    }
    const QString s = DecodeText(text);
    // The first type that matches wins, so StaticText is tested ahead of the Qt classes.
    if (auto* t = dynamic_cast<StaticText*>(widget_)) {
        t->SetText(s);
    } else if (auto* l = qobject_cast<QLabel*>(widget_)) {
        l->setText(s);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        b->setText(s);
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        e->setText(s);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) {
        m->setPlainText(s);
    } else {
        // Any other widget, such as a top-level window, takes the text as its title.
        widget_->setWindowTitle(s);
    }
}

std::string Control::GetWindowText() const {
    if (!widget_) return {};
    QString s;
    // A widget with no text of its own falls through to its window title, as in SetWindowText.
    if (auto* l = qobject_cast<QLabel*>(widget_)) {
        s = l->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        s = b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        s = e->text();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) {
        s = m->toPlainText();
    } else if (auto* v = dynamic_cast<TextView*>(widget_)) {
        s = v->toPlainText();
    } else {
        s = widget_->windowTitle();
    }
    return s.toStdString();
}

// The frame hides and greys its buttons in many places; a control that goes
// while it holds the focus hands it back to its window's dialog.
void Control::EnableWindow(bool enable) {
    if (!widget_) return;
    // Focus is tested before the change, because once the widget is disabled it no longer holds
    // the focus.
    const bool losesFocus = !enable && HoldsFocus(widget_);
    widget_->setEnabled(enable);
    if (losesFocus) RequestFocusRepair(widget_);
}

bool Control::IsWindowEnabled() const {
    return widget_ && widget_->isEnabled();
}

void Control::ShowWindow(bool show) {
    if (!widget_) return;
    // The same order as EnableWindow: test the focus, hide the widget, then repair the focus.
    const bool losesFocus = !show && HoldsFocus(widget_);
    widget_->setVisible(show);
    if (losesFocus) RequestFocusRepair(widget_);
}

bool Control::IsWindowVisible() const {
    // isVisible needs every ancestor to be shown; HasVisibleStyle asks only whether this widget
    // was itself hidden, so it is true on a page that has not been shown yet.
    return widget_ && widget_->isVisible();
}

bool Control::HasVisibleStyle() const {
    return widget_ && !widget_->isHidden();
}

Rect Control::GetWindowRect() const {
    if (!widget_) return {};
    // The geometry is relative to the parent widget, and MoveWindow takes the same coordinates
    // back.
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
    // For example, unchecking the checked radio in an exclusive group briefly turns exclusivity
    // off, clears the button, and turns it back on, leaving no button checked.
    if (exclusive && state == BST_UNCHECKED) group->setExclusive(false);
    b->setChecked(state == BST_CHECKED);
    if (exclusive && state == BST_UNCHECKED) group->setExclusive(true);
    // Tab stops at the group's checked button only, as in any dialog; Qt keeps
    // that up for the changes it makes itself, but not for an uncheck.
    if (group) {
        const QAbstractButton* checked = group->checkedButton();
        for (QAbstractButton* member : group->buttons()) {
            // With no checked button, every member keeps StrongFocus so Tab can still reach the
            // group; otherwise only the checked one does, and the rest take focus by click only.
            member->setFocusPolicy(!checked || member == checked ? Qt::StrongFocus
                                                                 : Qt::ClickFocus);
        }
    }
}

void Control::SetColors(unsigned text, unsigned background) {
    if (!widget_) return;
    QPalette palette = widget_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // fromRgb reads 0xRRGGBB, so 0x000000 on 0xFFFFFF is black on white. All three states get
        // the colours, so a disabled box keeps them too.
        palette.setColor(group, QPalette::Text, QColor::fromRgb(text));
        palette.setColor(group, QPalette::Base, QColor::fromRgb(background));
    }
    widget_->setPalette(palette);
}

bool Control::CanTakeFocus() const {
    // This is measured against the control's own window: the control counts as visible even while
    // the window is hidden, but not when it or any ancestor below the window is hidden.
    return widget_ && widget_->isEnabled() && widget_->isVisibleTo(widget_->window());
}

bool Control::HasFocus() const {
    // This compares with the window's focus widget, which Qt keeps even while the window is not
    // active.
    return widget_ && widget_->window()->focusWidget() == widget_;
}

void Control::SetAccessibleName(std::string_view name) {
    if (widget_) widget_->setAccessibleName(DecodeText(name));
}

void Control::SetAccessibleDescription(std::string_view description) {
    if (widget_) widget_->setAccessibleDescription(DecodeText(description));
}

std::string Control::GetAccessibleDescription() const {
    // The description is returned as UTF-8, whatever DecodeText read when it was set.
    return widget_ ? widget_->accessibleDescription().toStdString() : std::string();
}

int Control::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    // A widget that is not a button always reports unchecked.
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

}  // namespace platform
