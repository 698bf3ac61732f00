#pragma once

// The review marks of the Sequences tree in the real main window: the
// application opened as the window benchmark does, the tree fully expanded,
// the test review service on 127.0.0.1 holding a review status for every leaf
// and a note and a task on one leaf in ten; then the one-tree refresh of the
// tree (fill, three queries, merges) and the repaint of its visible rows with
// and without the marks.

#include <QString>

namespace bench {

struct ReviewWindowReport
{
    bool ok = false;
    QString error;
    int nodes = 0, leaves = 0, items = 0;
    int marked = 0;          // leaves whose record got a status other than "not reviewed"
    double refreshMs = 0;    // the one-tree refresh
    double fillMs = 0;       // a whole-tree fill alone
    double serviceMs = 0;    // of which the test service took to answer
    double paintMarkedMs = 0, paintPlainMs = 0; // one repaint of the visible rows, median of the runs
    int rows = 0;            // visible rows painted
    // The has-notes filter button of the table of contents' tool bar, pressed and released.
    double filterPressMs = 0, filterReleaseMs = 0;
    int filterShownLeaves = 0; // leaves of the Sequences tree left visible while it is down
    double rssMb = 0;         // the bench's peak resident set: after the refresh, the paints, the filter
    double paintRssMb = 0, filterRssMb = 0;
};

ReviewWindowReport RunReviewWindow(const QString& dir);

} // namespace bench
