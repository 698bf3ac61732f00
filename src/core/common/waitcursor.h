#pragma once

#include <QCursor>
#include <QGuiApplication>

// The hourglass for the time of a piece of work; restored on every way out. Without a GUI
// application (headless runs) it does nothing.
class TWaitCursor
{
public:
    enum TStart { Now, Later };

    explicit TWaitCursor(TStart start = Now)
    {
        if (start == Now)
            Show();
    }
    ~TWaitCursor() { Restore(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    void Show()
    {
        if (!m_set && qGuiApp) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    // Back to the normal cursor before the end of the scope (a window about to show).
    void Restore()
    {
        if (m_set) {
            QGuiApplication::restoreOverrideCursor();
            m_set = false;
        }
    }

private:
    bool m_set = false;
};
