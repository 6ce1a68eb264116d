#include "platform/ui_session.h"

#include <curl/curl.h>
#include <QApplication>

#include "platform/accessibility.h"
#include "platform/dialog_widget.h"

namespace platform {

namespace {

// Key presses pass the dialogs' pre-translation before their receiver sees
// them. notify() runs once per event; Qt's own propagation to parents happens
// inside it, so no key is looked at twice.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
            type == QEvent::ShortcutOverride) {
            if (auto* widget = qobject_cast<QWidget*>(receiver)) {
                if (DropKeyForUnusableControl(widget)) return true;
                if (type == QEvent::KeyPress &&
                    PreTranslateKey(widget, *static_cast<QKeyEvent*>(event))) {
                    return true;
                }
            }
        }
        return QApplication::notify(receiver, event);
    }
};

}  // namespace

struct UiSession::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    Application app;
};

UiSession::UiSession(int& argc, char** argv) {
    // Before any thread: the FTP stand-in's worker threads rely on it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_ = std::make_unique<Impl>(argc, argv);
    // After the application: the factory installed last is asked first.
    InstallAccessibility();
    QApplication::setQuitOnLastWindowClosed(false);
}

UiSession::~UiSession() {
    impl_.reset();
    curl_global_cleanup();
}

}  // namespace platform
