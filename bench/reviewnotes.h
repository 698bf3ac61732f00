#pragma once

// The three review reports over a generated application: the test review
// service on 127.0.0.1 holds 9,000 notes and 9,000 tasks on its leaves; each
// report is shown (its read of the service included) and then filtered.

#include <QList>
#include <QString>

namespace bench {

struct ReviewNotesTiming
{
    QString report;     // "tasks", "notes", "search"
    double showMs = 0;  // shown, the service's answer read and listed
    double filterMs = 0; // one filter change or search
    int rows = 0;
    double serviceMs = 0; // of the show, what the test service took to answer
    double rssMb = 0;     // the bench's peak resident set after the report
};

struct ReviewNotesReport
{
    bool ok = false;
    QString error;
    int notes = 0, tasks = 0;
    QList<ReviewNotesTiming> timings;
    double rssMb = 0;
};

ReviewNotesReport RunReviewNotes(const QString& dir, int count = 9000);

} // namespace bench
