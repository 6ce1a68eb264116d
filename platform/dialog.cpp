/*
 * Builds a dialog's Qt widgets from a numbered template and routes their events to the virtual
 * handlers of CDialog. Create converts template dialog units to pixels, makes one widget per
 * control, and wraps each numbered one in a Control found by GetDlgItem. It connects the widget's
 * Qt signals to SendNotify, which looks up the handlers MapNotify stored. The order is fixed:
 * labels, then DoDataExchange, then OnInitDialog, then ArrangeWindow sets stacking and Tab order
 * from the final layout. Impl holds the state shared by DoModal, EndDialog and RequestClose: the
 * running nested loop, the result code and the Close command flag.
 */
#include "platform/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <span>

#include "platform/dialog_widget.h"
#include "platform/icon_loader.h"
#include "platform/list_box_widget.h"
#include "platform/reading_order.h"
#include "platform/static_text.h"
#include "platform/text_codec.h"
#include "platform/text_view.h"
#include "res/dialog_template.h"

namespace platform {
namespace {

// The template's face has no match on Linux; these carry the same glyphs.
QFont DialogFont(const res::DialogTemplate& t) {
    QFont font;
    // The template's face comes first; Qt falls back along the list to the first family that is
    // installed.
    font.setFamilies({QString::fromUtf8(t.fontFace.data(), qsizetype(t.fontFace.size())),
                      "IPAPGothic", "Noto Sans CJK JP", "sans-serif"});
    font.setPointSize(t.fontPointSize);
    return font;
}

// Dialog units: a quarter of the font's average character width horizontally,
// an eighth of its height vertically. Each edge of a rectangle is converted on
// its own and rounded, so that a control's width is the distance between its
// edges; converting the size apart and truncating it took a pixel from texts
// that fill their template rectangle (the percentage lost its last pixel).
struct DialogUnits {
    int avgWidth;
    int height;
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics fm(font);
        const int width = fm.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The 52 letters span twice the average width per 26, so adding one and halving rounds
        // half up: a width of 390 gives 15, then 8.
        avgWidth = (width / 26 + 1) / 2;
        height = fm.height();
    }
    // With avgWidth 7, 10 units give 70 / 4 = 17.5, which lround makes 18 pixels.
    int X(int du) const { return int(std::lround(du * avgWidth / 4.0)); }
    int Y(int du) const { return int(std::lround(du * height / 8.0)); }
    QRect Rect(int x, int y, int cx, int cy) const {
        const int left = X(x), top = Y(y);
        // With avgWidth 7, x 10 and cx 10, left is X(10) = 18 and the right edge is X(20) = 35, so
        // the width is 17.
        return QRect(left, top, X(x + cx) - left, Y(y + cy) - top);
    }
};

using namespace res::style;

// Radios that follow one another share the QButtonGroup held in group; a control with WS_GROUP
// clears it, so the next radio opens a new exclusive group.
QWidget* MakeControl(const res::ControlTemplate& c, QWidget* parent, QButtonGroup*& group) {
    const QString text = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
    if (c.style & WS_GROUP) group = nullptr;
    switch (c.kind) {
        case res::ControlKind::PushButton: {
            auto* b = new QPushButton(text, parent);
            // No button becomes Qt's default or auto-default, so Enter is left to
            // PreTranslateMessage rather than pressing a button on its own.
            b->setAutoDefault(false);
            b->setDefault(false);
            return b;
        }
        case res::ControlKind::RadioButton: {
            // The group decides exclusivity; auto-exclusive is what makes Qt
            // report the button as a radio button rather than a check box.
            auto* r = new QRadioButton(text, parent);
            r->setAutoExclusive(true);
            if (!group) {
                group = new QButtonGroup(parent);
                group->setExclusive(true);
            }
            group->addButton(r);
            return r;
        }
        case res::ControlKind::Edit: {
            // A read-only multi-line edit becomes a TextView; every other multi-line edit stays
            // editable text.
            if ((c.style & ES_MULTILINE) && (c.style & ES_READONLY)) {
                // Shows a text of any size without a pause (a licence text).
                auto* v = new TextView(parent);
                v->setPlainText(text);
                // WS_VSCROLL keeps the scroll bar always shown; without it the bar appears only
                // when the text overflows.
                v->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
                return v;
            }
            if (c.style & ES_MULTILINE) {
                auto* e = new QPlainTextEdit(text, parent);
                e->setReadOnly(c.style & ES_READONLY);
                e->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
                // Tab moves the focus on instead of inserting a tab character, so the Tab chain
                // passes through the box.
                e->setTabChangesFocus(true);
                return e;
            }
            auto* e = new QLineEdit(text, parent);
            e->setReadOnly(c.style & ES_READONLY);
            return e;
        }
        case res::ControlKind::ListBox: {
            return new ListBoxWidget(parent);
        }
        case res::ControlKind::Static: {
            auto* l = new StaticText(text, parent);
            // The low four style bits select the static kind; only SS_LEFTNOWORDWRAP turns
            // wrapping off.
            l->setWordWrap((c.style & 0xF) != SS_LEFTNOWORDWRAP);
            return l;
        }
        case res::ControlKind::Progress: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            p->setRange(0, 100);  // the native control's default range
            p->setValue(0);
            return p;
        }
    }
    return nullptr;
}

// Names and labels for screen readers. A static text that labels a control
// becomes its buddy, which readers report as "labelled by"; any other label
// lends its text as the control's name.
void ApplyLabels(std::span<const res::ControlLabel> labels,
                 const std::vector<std::pair<std::string_view, QWidget*>>& shown,
                 const std::map<int, std::unique_ptr<Control>>& controls) {
    // Labels whose control id has no Control are skipped. The first shown control with the same
    // text that is not the target itself ends the search, and it becomes the buddy only when it is
    // a QLabel.
    for (const res::ControlLabel& label : labels) {
        const auto target = controls.find(label.controlId);
        if (target == controls.end()) continue;
        QWidget* labelled = target->second->widget();
        for (const auto& [text, widget] : shown) {
            if (text != label.text || widget == labelled) continue;
            if (auto* caption = qobject_cast<QLabel*>(widget)) caption->setBuddy(labelled);
            break;
        }
        // A QLabel target keeps its own text as its name.
        if (!qobject_cast<QLabel*>(labelled)) {
            labelled->setAccessibleName(
                QString::fromUtf8(label.text.data(), qsizetype(label.text.size())));
        }
    }
}

// Puts the children of a dialog in reading order: their stacking order, which
// screen readers follow, and the Tab chain. A child dialog's controls join the
// chain where the child dialog stands.
void ArrangeChildren(QWidget* dialog, std::vector<QWidget*>& chain) {
    std::vector<QWidget*> children;
    // Child top-level windows are left out; they have their own chain.
    for (QObject* child : dialog->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) children.push_back(w);
    }
    for (QWidget* w : InReadingOrder(std::move(children), dialog)) {
        // Raising each child in turn leaves the stacking order, and with it the children list, in
        // reading order.
        w->raise();
        if (dynamic_cast<DialogWidget*>(w)) {
            ArrangeChildren(w, chain);
        } else if (w->focusPolicy() != Qt::NoFocus) {
            chain.push_back(w);
        }
    }
}

void ArrangeWindow(QWidget* window) {
    std::vector<QWidget*> chain;
    ArrangeChildren(window, chain);
    // Links each control to the next, so Tab follows the chain built above.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool TakesTabFocus(const QWidget* w) {
    // Visibility is taken relative to the window, so this holds even before the window is on
    // screen.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window());
}

}  // namespace

struct CDialog::Impl {
    // QPointer turns null when the widget is deleted elsewhere, for example together with a parent
    // widget.
    QPointer<DialogWidget> window;
    std::map<int, std::unique_ptr<Control>> controls;
    // Set only while DoModal's nested loop runs; EndDialog quits it through this pointer.
    QEventLoop* loop = nullptr;
    int result = -1;
    bool closeEnabled = true;
};

CDialog::CDialog(int templateId, CDialog* parent)
    : impl_(std::make_unique<Impl>()), templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
    // If the widget is already gone, data() is null and the delete does nothing.
    delete impl_->window.data();  // the parent may still hold the child widget
}

QWidget* CDialog::widget() const {
    return impl_->window.data();
}
bool CDialog::HasWindow() const {
    return !impl_->window.isNull();
}

bool CDialog::Create() {
    const res::DialogTemplate* t = res::FindDialogTemplate(templateId_);
    // A second Create on a dialog that has a window fails rather than building another.
    if (!t || HasWindow()) return false;

    QWidget* parentWidget = parent_ ? parent_->widget() : nullptr;
    auto* window = new DialogWidget(*this, parentWidget);
    impl_->window = window;
    const QFont font = DialogFont(*t);
    window->setFont(font);
    const DialogUnits du(font);
    window->setFixedSize(du.X(t->cx), du.Y(t->cy));
    if (!parentWidget) {
        window->setWindowTitle(QString::fromUtf8(t->caption.data(), qsizetype(t->caption.size())));
        window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    } else {
        // A page sits at its parent's origin and stays hidden until ShowWindow shows it.
        window->move(0, 0);
        window->hide();
    }
    window->setAutoFillBackground(parentWidget != nullptr);

    QButtonGroup* group = nullptr;
    std::vector<std::pair<std::string_view, QWidget*>> shown;
    for (const res::ControlTemplate& c : t->controls) {
        QWidget* w = MakeControl(c, window, group);
        // Every control is recorded, numbered or not, so that ApplyLabels can find captions with
        // id -1.
        shown.emplace_back(c.text, w);
        w->setGeometry(du.Rect(c.x, c.y, c.cx, c.cy));
        w->setEnabled(!(c.style & WS_DISABLED));
        w->setVisible(c.style & WS_VISIBLE);
        // Radios stay focusable without WS_TABSTOP; static texts never take focus.
        w->setFocusPolicy((c.style & WS_TABSTOP) || c.kind == res::ControlKind::RadioButton
                              ? Qt::StrongFocus
                              : Qt::NoFocus);
        if (c.kind == res::ControlKind::Static) w->setFocusPolicy(Qt::NoFocus);
        const int id = c.id;
        // Unnumbered controls get no Control and raise no notifications.
        if (id == -1) continue;
        auto control = std::make_unique<Control>();
        control->Attach(w);
        impl_->controls[id] = std::move(control);

        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // clicked fires on user clicks and click(), not on setChecked, so setting a check from
            // code stays silent. The window is the connection's context, so the lambdas go away
            // with it.
            QObject::connect(b, &QAbstractButton::clicked, window,
                             [this, id] { SendNotify(Notify::Clicked, id); });
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QObject::connect(e, &QLineEdit::textChanged, window,
                             [this, id] { SendNotify(Notify::EditChange, id); });
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            QObject::connect(m, &QPlainTextEdit::textChanged, window,
                             [this, id] { SendNotify(Notify::EditChange, id); });
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            QObject::connect(l, &QListWidget::itemSelectionChanged, window,
                             [this, id] { SendNotify(Notify::SelectionChange, id); });
        }
    }
    ApplyLabels(t->labels, shown, impl_->controls);
    // Members bound in DoDataExchange are ready for OnInitDialog.
    DoDataExchange();
    OnInitDialog();
    // After OnInitDialog: the frame creates its pages and moves its buttons there.
    ArrangeWindow(window->window());
    return true;
}

void CDialog::ShowModeless() {
    if (!HasWindow() && !Create()) return;
    impl_->window->show();
    impl_->window->raise();
    impl_->window->activateWindow();
}

int CDialog::DoModal() {
    if (!HasWindow() && !Create()) return -1;
    // Reset so the code of an earlier run is never returned.
    impl_->result = -1;
    QEventLoop loop;
    impl_->loop = &loop;
    ShowModeless();
    loop.exec();
    impl_->loop = nullptr;
    // The widget may have been deleted during the loop, so the QPointer is checked first.
    if (impl_->window) impl_->window->hide();
    return impl_->result;
}

void CDialog::EndDialog(int result) {
    impl_->result = result;
    // Outside a modal run, ending only hides the dialog.
    if (impl_->loop) {
        impl_->loop->quit();
    } else {
        ShowWindow(false);
    }
}

void CDialog::ShowWindow(bool show) {
    QWidget* w = widget();
    // isHidden() equal to !show means the state already matches: show true on a shown widget
    // returns here, so OnShowWindow is not called.
    if (!w || w->isHidden() != show) return;  // no change, no handler
    // Whether the focus is lost is decided before the widget is hidden, and the repair is
    // requested only after OnShowWindow ran.
    const bool losesFocus = !show && HoldsFocus(w);
    w->setVisible(show);
    OnShowWindow(show);
    if (losesFocus) RequestFocusRepair(w);
}

bool CDialog::IsWindowVisible() const {
    const QWidget* w = widget();
    return w && w->isVisible();
}

Control* CDialog::GetDlgItem(int id) const {
    const auto it = impl_->controls.find(id);
    return it == impl_->controls.end() ? nullptr : it->second.get();
}

void CDialog::GotoDlgCtrl(Control* control) {
    if (control && control->widget()) control->widget()->setFocus(Qt::OtherFocusReason);
}

bool CDialog::GotoFirstTabStop() {
    QWidget* dialog = widget();
    if (!dialog) return false;
    QWidget* window = dialog->window();
    // Walks the focus chain ArrangeWindow set in reading order, from the window until it comes
    // back round, taking the first control inside this dialog.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (dialog->isAncestorOf(w) && TakesTabFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

std::string CDialog::GetStaticTexts() const {
    std::string texts;
    const QWidget* dialog = widget();
    if (!dialog) return texts;
    // The children stand in reading order since Create.
    for (QObject* child : dialog->children()) {
        // Only direct QLabel children count; a child page's texts are not included.
        const auto* label = qobject_cast<const QLabel*>(child);
        if (!label || !label->isVisibleTo(dialog) || label->text().trimmed().isEmpty()) continue;
        if (!texts.empty()) texts += '\n';
        texts += label->text().toStdString();
    }
    return texts;
}

void CDialog::EnableCloseCommand(bool enable) {
    impl_->closeEnabled = enable;
}
bool CDialog::IsCloseCommandEnabled() const {
    return impl_->closeEnabled;
}

void CDialog::SetIcon(int iconId) {
    if (QWidget* w = widget()) w->setWindowIcon(LoadIconResource(iconId));
}

void CDialog::SendNotify(enum Notify code, int controlId) {
    // The key is the pair of code and control id; a pair without a handler does nothing.
    const auto it = messageMap_.find({static_cast<int>(code), controlId});
    if (it != messageMap_.end()) it->second();
}

void CDialog::RequestClose() {
    // While the Close command is greyed the request is dropped.
    if (impl_->closeEnabled) OnCancel();
}

bool CDialog::PreTranslateMessage(const Message& msg) {
    // The dialog manager's own keys.
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.wParam == VK_ESCAPE) {
        OnCancel();
        return true;
    }
    if (msg.wParam == VK_RETURN) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // Enter presses a focused push button only when it belongs to this dialog; in every other
        // case Enter confirms with OnOK.
        if (button && DialogWidget::DialogOf(button) == this) {
            button->click();
        } else {
            OnOK();
        }
        return true;
    }
    return false;
}

void CDialog::MapNotify(enum Notify code, int controlId, std::function<void()> handler) {
    // Mapping the same code and id again replaces the earlier handler.
    messageMap_[{static_cast<int>(code), controlId}] = std::move(handler);
}

void CDialog::DDX_Control(int controlId, Control& control) {
    // An unknown id leaves the member unattached.
    if (Control* c = GetDlgItem(controlId)) control.Attach(c->widget());
}

}  // namespace platform
