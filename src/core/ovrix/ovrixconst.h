#pragma once

// The texts the review service uses for the states of notes, tasks and
// review statuses. Built-in values until the service's own texts are read.

#include "core/base/tobject.h"

#include <QString>

class TOvrixConst : public TObject
{
public:
    // Sets the built-in values.
    TOvrixConst();
    ~TOvrixConst() override;

    QString NoteCloseValue;            // "note_close"
    QString NoteOpenValue;             // "note_open"
    QString TaskCloseValue;            // "task_close"
    QString ReviewRtatusNotReviewed;   // "review_status_not_reviewed"
    QString ReviewRtatusNeedAttention; // "review_status_need_attention"
    QString ReviewRtatusQCPass;        // "review_status_qc_pass"
    QString RegulatoryApproved;        // "review_status_approved"

    // Takes the texts of the service's constants document: one child of the
    // root per constant, named as above (exact case), its text the value (an
    // empty text keeps the value before); a later child of the same name wins; other children are
    // ignored. A text without a root element changes nothing.
    void SetAllValueFromOvrix(const QString& XMLString);
};
