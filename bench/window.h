#pragma once

// The window benchmark: an application opened in the real main window (TFrmMain)
// under the platform Qt runs on (offscreen unless QT_QPA_PLATFORM says otherwise),
// through the same OpenApp a user's open runs. The open's own steps come from its
// step clock; after it the events are processed until the event loop is idle, and
// the table of contents' paints are timed.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace bench {

struct WindowOptions
{
    QString dir;
    bool noCache = false; // a first open: the application's cache rows and files removed first
};

struct WindowStep
{
    QString name;
    double ms = 0;
    double rssMb = 0; // peak resident set by the step's end (sampled every 20 ms during the open)
};

struct WindowResult
{
    bool ok = false;
    QString error;
    QList<WindowStep> steps;   // the open's steps, then idle, first_paint and sequences_tab
    double openMs = 0;         // OpenApp called until the event loop is idle after it
    double openAppMs = 0;      // OpenApp alone
    double firstPaintMs = 0;   // the first paint of the table of contents after its expansion
    int paintsDuringOpen = 0;  // paints of the table of contents while OpenApp ran
    double paintMsDuringOpen = 0;
    qint64 longestStallMs = -1; // the longest gap between event-loop turns (the open's stall monitor)
    int stallsOverThreshold = 0;
    int stallThresholdMs = 0;
    double rssMb = 0;
    bool cacheFilesFound = false;
    QStringList messages;      // message boxes the open asked for (answered OK)
    int modalWindows = 0;      // other modal windows the program showed (closed as soon as shown)
    int stopSignal = 0;        // SIGTERM or SIGINT ended the run early (the window closed as Exit closes it)

    // What the open shows.
    int sequences = 0;         // sequence nodes of the table of contents
    int tocNodes = 0;          // every node of the table of contents
    int viewSections = 0;      // section nodes under the current-view node
    int viewLeaves = 0;        // leaf nodes under it (the cumulative view)
    int viewCurrent = 0;       // of those, the ones the current view shows (not 6 or 16, not "delete")
    int sequenceViewNodes = 0; // nodes of the Sequences tree
    int rows = 0;              // rows of the table of contents' view (expanded items)
};

WindowResult RunWindow(const WindowOptions& options);

} // namespace bench
