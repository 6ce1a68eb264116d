/*
 * Gives the list box widget its own accessibility interfaces and a frame painted on device pixels.
 * A factory installed by the first widget made answers for each ListBoxWidget with a widget
 * interface that reports the list's relations. That interface hands out one cached interface per
 * entry, tied to its entry by a persistent model index. Entry interfaces watch the list only
 * through a guarded pointer, so they turn invalid instead of touching a list or row that is gone.
 */
#include "platform/list_box_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyleOptionFrame>

#include <vector>

#include "platform/device_pixel_frame.h"

namespace platform {
namespace {

// One entry of the list, as a reader meets it.
class ListEntryAccessible : public QAccessibleInterface {
public:
    ListEntryAccessible(QListWidget* list, const QModelIndex& index) : list_(list), index_(index) {}

    // Turns false once the list is destroyed (the QPointer goes null) or the entry's row is
    // removed (the persistent index goes invalid).
    bool isValid() const override { return list_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? index_.data().toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State s;
        // An invalid entry reports only that, so the calls below never meet a null list or a dead
        // index.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = s.focusable = true;
        s.selected = list_->selectionModel()->isSelected(index_);
        s.focused = list_->hasFocus() && list_->currentIndex() == index_;
        s.disabled = !list_->isEnabled();
        // Offscreen when the entry's rectangle lies wholly outside the viewport, for instance when
        // it has been scrolled out of view.
        s.offscreen = !list_->visualRect(index_).intersects(list_->viewport()->rect());
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = list_->visualRect(index_);
        // visualRect is in viewport coordinates, and readers expect screen coordinates, so the
        // top-left corner is mapped to global.
        return QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

private:
    QPointer<QListWidget> list_;
    QPersistentModelIndex index_;
};

// The list with its entries. Qt's own interface for item views reports no
// relations, so a reader would not hear the caption that labels the list;
// this one is a widget's interface, which does.
class ListBoxAccessible : public QAccessibleWidget {
public:
    explicit ListBoxAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Entries were registered with the accessibility cache, so they are removed through it rather
    // than deleted directly.
    ~ListBoxAccessible() override {
        for (const Entry& e : entries_) QAccessible::deleteAccessibleInterface(e.id);
    }

    int childCount() const override { return List()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return EntryFor(List()->model()->index(index, 0));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const Entry& e : entries_) {
            if (e.index.isValid() && QAccessible::accessibleInterface(e.id) == child) {
                return e.index.row();
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Screen coordinates come in; indexAt wants viewport coordinates.
        const QModelIndex index = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? EntryFor(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = List()->currentIndex();
        return List()->hasFocus() && current.isValid() ? EntryFor(current) : nullptr;
    }

private:
    struct Entry {
        QPersistentModelIndex index;
        QAccessible::Id id;
    };

    QListWidget* List() const { return static_cast<QListWidget*>(widget()); }

    // The same interface for an entry each time it is asked for, so a reader
    // can follow it; entries gone from the list are let go.
    QAccessibleInterface* EntryFor(const QModelIndex& index) const {
        // Pruning first means that interfaces for removed rows are unregistered here, on the next
        // lookup, rather than at the moment their row goes.
        std::erase_if(entries_, [](const Entry& e) {
            if (e.index.isValid()) return false;
            QAccessible::deleteAccessibleInterface(e.id);
            return true;
        });
        for (const Entry& e : entries_) {
            if (e.index == index) return QAccessible::accessibleInterface(e.id);
        }
        auto* entry = new ListEntryAccessible(List(), index);  // owned by the cache
        // The persistent index follows the entry as rows above it are inserted or removed, so a
        // later lookup by its new row still finds this interface.
        entries_.push_back(
            {QPersistentModelIndex(index), QAccessible::registerAccessibleInterface(entry)});
        return entry;
    }

    mutable std::vector<Entry> entries_;
};

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
    auto* list = dynamic_cast<ListBoxWidget*>(object);
    return list ? new ListBoxAccessible(list) : nullptr;  // owned by the accessibility cache
}

}  // namespace

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent) {
    // The function-local static installs the factory once per process, the first time a list box
    // is made.
    static const bool factoryInstalled = (QAccessible::installFactory(AccessibleFor), true);
    (void)factoryInstalled;
    setSelectionMode(QAbstractItemView::SingleSelection);
}

bool ListBoxWidget::event(QEvent* event) {
    // The frame is painted after the base class has painted, so the list's own painting does not
    // cover it.
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Paint) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        PaintFrameOnDevicePixels(*this, option);
    }
    return handled;
}

}  // namespace platform
