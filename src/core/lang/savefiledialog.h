#pragma once

// The program's save dialogs: each starts in the folder last used this run for
// its kind of file, else in the user's home folder; a name typed without an
// extension takes the chosen filter's.

#include <QString>
#include <QStringList>

class QWidget;

// kind: a word naming the kind of file ("export", "warnings", ...).
// filters: "HTML File (*.html);;Txt File (*.txt)"; selectedFilter, when not
// empty, is chosen first. Empty when cancelled.
QString GetSaveFileNameOfKind(QWidget* parent, const QString& kind, const QString& title,
                              const QString& proposedName, const QString& filters,
                              const QString& selectedFilter = QString());

// The same dialog, started in the given folder (kept by the caller).
QString GetSaveFileNameIn(QWidget* parent, const QString& startFolder, const QString& title,
                          const QString& proposedName, const QString& filters,
                          const QString& selectedFilter = QString());

// The pieces, also for callers whose tests answer in place of the dialog.
QString SaveDialogStartFolder(const QString& kind);
void RememberSaveFolder(const QString& kind, const QString& fileName);
// The name, with the filter's first extension ("*.html" -> ".html") appended
// when the name has none; filters "*" and "*.*" add nothing.
QString WithFilterExtension(const QString& fileName, const QString& filter);

// The one wording of a refused name: Nothing was written: "<name>" does not
// end in ".html", ".txt" or ".xls". The endings with their points.
QString UnknownFileEndingText(const QString& fileName, const QStringList& endings);
