#include "platform/ui_session.h"

#include <curl/curl.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <cstdlib>
#include <string_view>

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

namespace {

struct XcbCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbCloser>;

// The probe's connection stays open until the toolkit has its own: an X server
// whose last client leaves resets itself, and a connection made meanwhile fails.
XcbConnection& ProbeConnection() {
    static XcbConnection connection;
    return connection;
}

bool XDisplayReachable() {
    // What the toolkit's X platform does first; it aborts the process when it fails.
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) return false;
    ProbeConnection() = std::move(connection);
    return true;
}

bool WaylandReachable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) return false;
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !plugins.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
}

// The toolkit keeps pointers into its arguments for its whole life.
struct FixedArguments {
    explicit FixedArguments(const std::string& platform) : platformName(platform) {
        argv[argc++] = programName.data();
        if (!platformName.empty()) {
            argv[argc++] = platformOption.data();
            argv[argc++] = platformName.data();
        }
        argv[argc] = nullptr;
    }
    std::string programName = "korvane";
    std::string platformOption = "-platform";
    std::string platformName;
    int argc = 0;
    char* argv[4] = {};
};

}  // namespace

std::optional<std::string> UiSession::FindPlatform() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) {
        const std::string_view name(chosen);
        if (name.starts_with("xcb")) {
            if (!XDisplayReachable()) return std::nullopt;
        }
        return std::string();  // the toolkit takes it from the environment
    }
    if (WaylandReachable()) return std::string("wayland");
    if (XDisplayReachable()) return std::string("xcb");
    return std::nullopt;
}

struct UiSession::Impl {
    explicit Impl(const std::string& platform)
        : arguments(platform), app(arguments.argc, arguments.argv) {}
    FixedArguments arguments;
    Application app;
};

UiSession::UiSession() : UiSession(FindPlatform().value_or(std::string())) {}

UiSession::UiSession(const std::string& platform) {
    // Before any thread: the FTP stand-in's worker threads rely on it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_ = std::make_unique<Impl>(platform);
    ProbeConnection().reset();
    // After the application: the factory installed last is asked first.
    InstallAccessibility();
    QApplication::setQuitOnLastWindowClosed(false);
}

UiSession::~UiSession() {
    impl_.reset();
    curl_global_cleanup();
}

}  // namespace platform
