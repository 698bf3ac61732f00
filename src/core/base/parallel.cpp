/*
 * Keeps one idle callback for the process and hands it out only on the application object's
 * thread; also lowers a thread's scheduling priority where the system is Linux.
 */
#include "core/base/parallel.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

std::function<void()>& Idle()
{
    static std::function<void()> idle;
    return idle;
}

} // namespace

const std::function<void()>* ParallelIdleOfThisThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!Idle() || !app || QThread::currentThread() != app->thread())
        return nullptr;
    return &Idle();
}

void SetParallelIdle(std::function<void()> idle)
{
    Idle() = std::move(idle);
}

void LowerThisThreadsPriority()
{
#if defined(Q_OS_LINUX)
    // Per thread on Linux, and inherited by the threads it starts.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int now = getpriority(PRIO_PROCESS, tid);
    // A higher nice value yields more: 0 becomes 10, 12 stops at 19, the top of the range.
    if (now < 19)
        setpriority(PRIO_PROCESS, tid, std::min(19, now + 10));
#endif
}
