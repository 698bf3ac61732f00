/*
 * Scans one folder, takes the date from a fixed position in each log file's name and removes the
 * files that are too old. A name that does not fit is skipped, and an exception ends the scan with
 * the count reached so far.
 */
#include "mainwindow/logcleanup.h"

#include "core/base/log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

int ClearOldLogFiles(const QString& folder, int logTerm, const QDateTime& now)
{
    int deleted = 0;
    try {
        QString dir = folder;
        // An empty folder name stays empty and returns 0 below; adding the slash would turn it
        // into the root folder.
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        const QDir d(dir);
        if (dir.isEmpty() || !d.exists())
            return 0;
        const QDate today = now.date();
        const QFileInfoList entries =
            d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& fi : entries) {
            if (fi.isSymLink() || !fi.isFile())
                continue;
            const QString name = fi.fileName();
            if (!name.toUpper().contains(QLatin1String(".LOG")))
                continue;
            // Counted from zero, so fourteen characters come before the date.
            const QString text = name.mid(14, 10);
            if (text.size() != 10)
                continue;
            const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                continue;
            // With a term of 30, a file dated 30 days ago stays and one of 31 days goes.
            if (date.daysTo(today) > logTerm) {
                if (QFile::remove(fi.absoluteFilePath()))
                    ++deleted;
                LogInfo(QStringLiteral("delete log file : ") + dir + name);
            }
        }
    } catch (...) {
    }
    return deleted;
}
