#pragma once

// The least of the tree-view windows that the main window creates at start,
// until they are built.

#include <QDialog>
#include <QString>

class TVirtualStringTree;

// The cross-reference window.
class TFrmReferrencedSF : public QDialog
{
public:
    explicit TFrmReferrencedSF(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmReferrencedSF"));
    }
};

// The search window; created hidden at start with the two trees it searches.
class TfrmSearch : public QDialog
{
public:
    explicit TfrmSearch(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("frmSearch"));
    }
    TVirtualStringTree* myVSTeCTD = nullptr;
    TVirtualStringTree* myVSTSequence = nullptr;
};
