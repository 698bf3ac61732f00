#pragma once

// The review status report and My Document List in the real main window:
// the application opened as the window benchmark does, the Sequences tree
// fully expanded, the test review service on 127.0.0.1 holding a review status
// for every leaf and a document-list entry for the first 9,000 leaves; then
// the report's show (its refresh of the marks included) and one filter
// change, and the document list's show (its read of the service included).

#include <QString>

namespace bench {

struct ReviewListsReport
{
    bool ok = false;
    QString error;
    int leaves = 0;
    double reportShowMs = 0, reportFilterMs = 0, reportServiceMs = 0;
    double reportFillMs = 0, reportSortMs = 0; // of the show: every row listed, the first sort
    int reportRows = 0, reportFilteredRows = 0;
    double listShowMs = 0, listServiceMs = 0;
    int entries = 0, listRows = 0;
    double rssMb = 0;        // the bench's peak resident set: after the report, the document list
    double reportRssMb = 0, listRssMb = 0;
};

ReviewListsReport RunReviewLists(const QString& dir, int entries = 9000);

} // namespace bench
