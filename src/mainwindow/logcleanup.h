#pragma once

// The clean-up of old program logs, once per start.

#include <QDateTime>
#include <QString>

// Deletes every regular file of folder whose name, upper-cased, contains
// ".LOG" and whose characters 15 to 24 read as a "yyyy-mm-dd" date more than
// logTerm whole days before now; each deletion is logged. Other entries are
// left alone; nothing is raised. Returns the number of files deleted.
int ClearOldLogFiles(const QString& folder, int logTerm, const QDateTime& now = QDateTime::currentDateTime());
