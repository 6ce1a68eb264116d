#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QProgressBar>

#include "platform/dialog_widget.h"

namespace platform {
namespace {

// Qt's own interface reports the bar's position within its range; ours counts
// chunks against whole MiB, which a listener could not make sense of.
class AccessibleProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleProgressBar(QWidget* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(Percent()) + u'%';
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Percent(); }
    void setCurrentValue(const QVariant&) override {}  // the user cannot move it
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    int Percent() const { return widget()->property(kAccessibleValueProperty).toInt(); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* bar = qobject_cast<QProgressBar*>(object)) return new AccessibleProgressBar(bar);
    // A plain widget is a "filler" to a screen reader; the wizard's window is a dialog.
    if (auto* dialog = dynamic_cast<DialogWidget*>(object); dialog && dialog->isWindow()) {
        return new QAccessibleWidget(dialog, QAccessible::Dialog);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    QAccessible::installFactory(Factory);
}

}  // namespace platform
