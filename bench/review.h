#pragma once

// The review answers of a generated application: the test review service on
// 127.0.0.1 holds a review status for every leaf and notes and tasks on one
// leaf in ten; the client facade asks the three application-wide indication
// queries, as the first indications of an online open do.

#include <QString>

namespace bench {

struct ReviewReport
{
    bool ok = false;
    QString error;
    int leaves = 0;
    int notes = 0, tasks = 0, statuses = 0;       // records held by the service
    int noteMarks = 0, taskMarks = 0, statusMarks = 0; // records in the answers
    double ms = 0;                                 // the three queries
    double serviceMs = 0;                          // of which the test service took to answer
    double rssMb = 0;
};

ReviewReport RunReviewAnswers(const QString& dir);

} // namespace bench
