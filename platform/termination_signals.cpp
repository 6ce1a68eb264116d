#include "platform/termination_signals.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <memory>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_requested{0};
// [0] is read by waiters and never drained; [1] is written by the handler.
int g_pipe[2] = {-1, -1};

std::function<void(int)> g_handler;
std::unique_ptr<QSocketNotifier> g_notifier;

extern "C" void OnSignal(int signal) {
    int none = 0;
    if (g_requested.compare_exchange_strong(none, signal)) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
        errno = saved;
    }
}

void Deliver() {
    if (g_notifier) g_notifier->setEnabled(false);  // the descriptor stays readable
    if (g_handler) g_handler(g_requested.load());
}

}  // namespace

void TerminationSignals::Install() {
    if (g_pipe[0] >= 0) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their default
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

int TerminationSignals::Requested() {
    return g_requested.load();
}

int TerminationSignals::WakeDescriptor() {
    return g_pipe[0];
}

void TerminationSignals::SetHandler(std::function<void(int)> handler) {
    g_handler = std::move(handler);
    g_notifier.reset();
    if (!g_handler || g_pipe[0] < 0 || !QCoreApplication::instance()) return;
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    // A signal that arrived before anyone listened left the descriptor
    // readable: the notifier fires for it at the next event loop pass.
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] { Deliver(); });
}

void TerminationSignals::ResetForTesting() {
    g_notifier.reset();
    g_handler = nullptr;
    if (g_pipe[0] >= 0) {
        char drain[16];
        while (::read(g_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    g_requested.store(0);
}

std::string TerminationSignals::Name(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace platform
