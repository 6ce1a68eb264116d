#pragma once

#include <QListWidget>

namespace platform {

// The widget behind a list box: a list of text entries whose frame stays
// whole at every scale factor.
class ListBoxWidget : public QListWidget {
public:
    explicit ListBoxWidget(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

}  // namespace platform
