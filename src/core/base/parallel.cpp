#include "core/base/parallel.h"

#include <QCoreApplication>
#include <QThread>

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
