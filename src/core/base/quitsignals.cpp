/*
 * Moves SIGTERM and SIGINT out of signal context into the Qt event loop, where the stored callback
 * can do ordinary work. g_pipe links the two sides, and its read end doubles as the mark of
 * installation: while it is -1, re-applying does nothing and the query answers false. The pipe and
 * the notifier are made before the handlers are registered, so the first signal caught already has
 * somewhere to go.
 */
#include "core/base/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

std::function<void(int)>& handler()
{
    static std::function<void(int)> h;
    return h;
}

// Runs in the signal's context: only async-signal-safe calls.
extern "C" void onQuitSignal(int signal)
{
    // write may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_pipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

bool setHandler(int signal)
{
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(signal, &sa, nullptr) == 0;
}

bool handlerInPlace(int signal)
{
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0)
        return false;
    // sa_handler may share storage with sa_sigaction, so it is meaningful only without SA_SIGINFO.
    return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == onQuitSignal;
}

} // namespace

bool InstallQuitSignals(std::function<void(int signal)> onSignal)
{
    handler() = std::move(onSignal);
    if (g_pipe[0] >= 0)
        return true;
    // Non-blocking at both ends: the read loop below ends once the pipe is empty, and a full pipe
    // cannot hang the signal handler.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    // Owned by the application object; it lives as long as the pipe is read.
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) {
            if (handler())
                handler()(byte);
        }
    });
    return setHandler(SIGTERM) && setHandler(SIGINT);
}

void ReapplyQuitSignalHandlers()
{
    if (g_pipe[0] < 0)
        return;
    for (int signal : {SIGTERM, SIGINT})
        if (!handlerInPlace(signal))
            setHandler(signal);
}

bool QuitSignalHandlersInPlace()
{
    return g_pipe[0] >= 0 && handlerInPlace(SIGTERM) && handlerInPlace(SIGINT);
}

QString QuitSignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    default: return QStringLiteral("signal ") + QString::number(signal);
    }
}
