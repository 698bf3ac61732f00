#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

// Times the steps of one long command. While a clock runs, MarkStep ends the
// step begun by the mark before it (or by the clock's start) under the given name.
class TStepClock
{
public:
    struct Step
    {
        QString Name;
        double Ms = 0;
    };

    TStepClock();  // starts and becomes the running clock
    ~TStepClock(); // stops being the running clock
    TStepClock(const TStepClock&) = delete;
    TStepClock& operator=(const TStepClock&) = delete;

    void Mark(const QString& name);
    const QList<Step>& Steps() const { return m_steps; }
    double ElapsedMs() const { return static_cast<double>(m_timer.nsecsElapsed()) / 1e6; }
    // "name=ms name=ms ...", one decimal.
    QString Text() const;

private:
    QElapsedTimer m_timer;
    qint64 m_last = 0;
    QList<Step> m_steps;
    TStepClock* m_outer = nullptr;
};

// Ends a step of the running clock; nothing when none runs.
void MarkStep(const QString& name);
