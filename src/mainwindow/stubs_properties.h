#pragma once

// The least of the properties, lists and reports windows that the main window
// creates at start, until they are built.

#include <QDialog>
#include <QString>

class TVirtualStringTree;

// The print list window; created hidden at start.
class TFrmPrintList : public QDialog
{
public:
    explicit TFrmPrintList(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmPrintList"));
    }
};

// The checksum report window; created hidden at start.
class TFrmVerifyResult : public QDialog
{
public:
    explicit TFrmVerifyResult(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmVerifyResult"));
    }
    QString DisplayCaption;
    void ClearAllEditValues() {}
};
