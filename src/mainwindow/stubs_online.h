#pragma once

// Stand-ins for pieces the main window holds before they are built: the EAEU
// dossier file entry.

#include <QDateTime>
#include <QDialog>
#include <QString>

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
