#pragma once

// The two progress windows: the loading window of long opens and exports,
// and the wait window of the study view build.

#include <QDialog>
#include <QTimer>
#include <QWidget>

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
