/*
 * Implements the list box on a QListWidget found behind widget_; when the widget is absent or of
 * another kind, queries return 0, LB_ERR or empty text and changes do nothing. Changes made from
 * code run under a QSignalBlocker, so they raise no item or selection signals.
 */
#include "platform/list_box.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "platform/text_codec.h"

namespace platform {
namespace {
QListWidget* List(QWidget* w) {
    return qobject_cast<QListWidget*>(w);
}
}  // namespace

void CListBox::ResetContent() {
    if (auto* l = List(widget_)) {
        const QSignalBlocker quiet(l);
        l->clear();
    }
}

int CListBox::InsertString(int index, std::string_view text) {
    auto* l = List(widget_);
    if (!l) return LB_ERR;
    const QSignalBlocker quiet(l);
    // A negative index or one past the end appends: with 3 entries, index -1 or 7 inserts at row
    // 3, and 3 is returned.
    const int row = (index < 0 || index > l->count()) ? l->count() : index;
    l->insertItem(row, DecodeText(text));
    return row;
}

int CListBox::GetCount() const {
    auto* l = List(widget_);
    return l ? l->count() : 0;
}

int CListBox::GetCurSel() const {
    auto* l = List(widget_);
    if (!l) return LB_ERR;
    const QList<QListWidgetItem*> selected = l->selectedItems();
    return selected.isEmpty() ? LB_ERR : l->row(selected.front());
}

void CListBox::SetCurSel(int index) {
    auto* l = List(widget_);
    if (!l) return;
    const QSignalBlocker quiet(l);
    l->clearSelection();
    if (index >= 0 && index < l->count()) {
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
}

std::string CListBox::GetText(int index) const {
    auto* l = List(widget_);
    if (!l || index < 0 || index >= l->count()) return {};
    return l->item(index)->text().toStdString();
}

}  // namespace platform
