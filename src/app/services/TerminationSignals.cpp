/*
 * Carries a termination signal from the handler to the Qt event loop over a socket pair, where a
 * notifier drains it and exits with code 0.
 */
#include "app/services/TerminationSignals.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace pellora::app {

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void quitOnTerminationSignals() {
    static bool installed = false;
    auto* application = QCoreApplication::instance();
    if (installed || !application) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
    // Set only once the pair exists, so a failed attempt can be repeated by a later call.
    installed = true;

    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [] {
        char buffer[16];
        // Reads until nothing is left; this ends only because the socket is non-blocking.
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::exit(0);
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace pellora::app
