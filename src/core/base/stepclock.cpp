/*
 * Splits elapsed time into named steps. Clocks nest like a stack: each remembers the running one
 * it displaced and restores it when destroyed, so MarkStep reaches the innermost.
 */
#include "core/base/stepclock.h"

namespace {

TStepClock*& Running()
{
    static TStepClock* clock = nullptr;
    return clock;
}

} // namespace

TStepClock::TStepClock() : m_outer(Running())
{
    m_timer.start();
    Running() = this;
}

TStepClock::~TStepClock()
{
    if (Running() == this)
        Running() = m_outer;
}

void TStepClock::Mark(const QString& name)
{
    const qint64 now = m_timer.nsecsElapsed();
    // Nanoseconds to milliseconds: marks at 2000000 and 5500000 ns give steps of 2.0 and 3.5.
    m_steps.append({name, static_cast<double>(now - m_last) / 1e6});
    m_last = now;
}

QString TStepClock::Text() const
{
    QString text;
    for (const Step& s : m_steps) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += s.Name + QLatin1Char('=') + QString::number(s.Ms, 'f', 1);
    }
    return text;
}

void MarkStep(const QString& name)
{
    if (TStepClock* clock = Running())
        clock->Mark(name);
}
