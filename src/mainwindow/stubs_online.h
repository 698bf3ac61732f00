#pragma once

// Stand-ins for pieces the main window holds before they are built: the PDF
// links window and the EAEU dossier file entry.

#include <QDateTime>
#include <QDialog>
#include <QString>

// The PDF links window.
class TFrmPDFLinks : public QDialog
{
public:
    explicit TFrmPDFLinks(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmPDFLinks"));
    }
};

// One EAEU dossier file of a folder.
class TEAEUXmlFile
{
public:
    QString FilePath;
    QString SequenceNumber;
    qint64 FileSize = 0;
    QDateTime LastModifyTime;
    bool IsValid = false;
};
