/*
 * Rebuilds each file's relative path under the target folder and stops at the first copy that
 * fails; a folder without files is not recreated.
 */
#pragma once

// Copies a folder's files, sub-folders included, into `to` (made as needed).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

inline bool CopyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an existing target ends the copy.
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}
