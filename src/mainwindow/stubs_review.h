#pragma once

// The parts of the review client that the main window calls and that are
// not built yet.

#include "review/ovrixglobal.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>

// The review status report window (created at start, shown by review commands).
class TFrmReviewStatusReport : public QDialog
{
public:
    explicit TFrmReviewStatusReport(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmReviewStatusReport"));
    }
};
