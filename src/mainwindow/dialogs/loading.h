#pragma once

// The two progress windows: the loading window of long opens and exports,
// and the wait window of the study view build.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

// A turning busy picture drawn by the program.
class TAnimatedPicture : public QWidget
{
public:
    explicit TAnimatedPicture(QWidget* parent = nullptr);
    void Start();
    void Stop();
    bool Animated() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

class TFrmLoading : public QDialog
{
public:
    explicit TFrmLoading(QWidget* parent = nullptr);

    // LblStatus := text + "%", repainted at once.
    void SetStatusText(const QString& text);

    TAnimatedPicture* imgLoading = nullptr;
    QLabel* lblText = nullptr;
    QProgressBar* pb1 = nullptr;
    QLabel* LblStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class TFrmWait : public QDialog
{
public:
    explicit TFrmWait(QWidget* parent = nullptr);

    TAnimatedPicture* imgWait = nullptr;
    QLabel* lblText = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Logs every stretch longer than a threshold in which the UI thread handled
// no events: a short heartbeat timer whose late firings are those stretches.
class TStallMonitor : public QObject
{
public:
    explicit TStallMonitor(int thresholdMs, QObject* parent = nullptr);
    // The monitor that CORVANE_STALL_LOG asks for (threshold in milliseconds);
    // null when the variable is unset or not a positive number.
    static TStallMonitor* FromEnvironment(QObject* parent = nullptr);

    int ThresholdMs() const { return m_threshold; }
    // Since the last ResetStatistics: the longest stretch seen and the number
    // of stretches over the threshold.
    qint64 LongestMs() const { return m_longest; }
    int StallCount() const { return m_count; }
    void ResetStatistics();
    // One event-loop turn; the heartbeat calls it.
    void Beat();
    // Writes a line of the stall log to the program log, whatever its level.
    static void Write(const QString& text);

    // Text appended to each log line (for example the open's progress).
    std::function<QString()> Context;

private:
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_count = 0;
    int m_threshold = 0;
};

// While it lives, user input to one window (mouse, keys, wheel, shortcuts,
// context menus, close requests) is dropped; other windows, such as the
// loading window and message boxes, still get theirs. Painting and timers go on.
class TUserInputBlocker : public QObject
{
public:
    explicit TUserInputBlocker(QWidget* window);
    ~TUserInputBlocker() override;

    // True when the event is user input for the blocked window.
    bool Blocks(QObject* receiver, const QEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};
