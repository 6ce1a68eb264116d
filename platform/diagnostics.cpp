#include "platform/diagnostics.h"

#include <syslog.h>

#include <QLoggingCategory>
#include <QString>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcPackage, "korvane.package")
Q_LOGGING_CATEGORY(lcFtp, "korvane.ftp")
Q_LOGGING_CATEGORY(lcSpool, "korvane.spool")
Q_LOGGING_CATEGORY(lcUi, "korvane.ui")

// Records come from the UI thread and from the transfer workers.
std::mutex g_mutex;
bool g_syslogOpen = false;
std::function<void(const Diagnostics::Record&)> g_sink;

const QLoggingCategory& CategoryOf(Diagnostics::Area area) {
    switch (area) {
        case Diagnostics::Area::Package:
            return lcPackage();
        case Diagnostics::Area::Ftp:
            return lcFtp();
        case Diagnostics::Area::Spool:
            return lcSpool();
        case Diagnostics::Area::Ui:
            break;
    }
    return lcUi();
}

// Our records bypass Qt's message handler: a test or another component may
// have replaced it, and its default format drops the category. The category
// still decides whether a record is wanted (QT_LOGGING_RULES).
void Write(Diagnostics::Area area, Diagnostics::Level level, std::string text) {
    const QLoggingCategory& category = CategoryOf(area);
    const bool failure = level == Diagnostics::Level::Failure;
    if (failure ? !category.isWarningEnabled() : !category.isInfoEnabled()) return;

    const std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "korvane: %s: %s%s\n", category.categoryName(), failure ? "failed: " : "",
                 text.c_str());
    if (g_syslogOpen) {
        syslog(failure ? LOG_WARNING : LOG_INFO, "%s: %s%s", category.categoryName(),
               failure ? "failed: " : "", text.c_str());
    }
    if (g_sink) g_sink({area, level, std::move(text)});
}

}  // namespace

void Diagnostics::Open(const char* ident) {
    const std::lock_guard lock(g_mutex);
    if (g_syslogOpen) return;
    // Info records are off in Qt's defaults for our categories; a finished
    // delivery is worth a line.
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.info=true"));
    openlog(ident, LOG_PID, LOG_USER);
    g_syslogOpen = true;
}

void Diagnostics::Failure(Area area, std::string_view step, std::string_view cause) {
    std::string text(step);
    if (!cause.empty()) text.append(": ").append(cause);
    Write(area, Level::Failure, std::move(text));
}

void Diagnostics::Info(Area area, std::string_view text) {
    Write(area, Level::Info, std::string(text));
}

const char* Diagnostics::CategoryName(Area area) {
    return CategoryOf(area).categoryName();
}

void Diagnostics::SetSinkForTesting(std::function<void(const Record&)> sink) {
    const std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

}  // namespace platform
