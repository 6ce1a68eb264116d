#include "platform/ui_session.h"

#include <QApplication>
#include <curl/curl.h>

namespace platform {

struct UiSession::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

UiSession::UiSession(int& argc, char** argv) {
    // Before any thread: the FTP stand-in's worker threads rely on it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_ = std::make_unique<Impl>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

UiSession::~UiSession() {
    impl_.reset();
    curl_global_cleanup();
}

}  // namespace platform
