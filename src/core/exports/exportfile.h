#pragma once

// What every export shares: writing the lines of a text or HTML export,
// HTML escaping, the workbook's file name, placing a copied document inside
// the export folder, and the question whether to open the exported file.

#include "core/common/commonfile.h"
#include "core/lang/messagedlg.h"

#include <QString>
#include <QStringList>

#include <functional>

// The message dialog and the desktop's "open" as the exports use them.
// Tests replace them; the defaults are TESSARAMessageDlg and ShellOpen.
struct TExportPrompts
{
    std::function<int(const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons buttons,
                      bool showClose)>
        MessageDlg;
    std::function<bool(const QString& fileName)> OpenFile;
};
TExportPrompts& ExportPrompts();
// Back to the defaults.
void ResetExportPrompts();

// A common language text (empty while no language module exists).
QString ExportCommonStr(const QString& key);

// Saves the lines as UTF-16 little-endian with a byte-order mark, each line
// ended by CR LF, replacing an existing file. False when it cannot be written.
bool SaveExportLines(const QString& fileName, const QStringList& lines);
// The bytes SaveExportLines writes.
QByteArray ExportLinesBytes(const QStringList& lines);

// "&", "<", ">", '"' and "'" written as character references; for texts and
// attribute values alike.
QString HtmlEscape(const QString& text);

// Workbooks are written in the ".xlsx" format: a name ending in ".xls" (any
// letter case) gets ".xlsx" instead; any other name is kept.
QString WorkbookFileName(const QString& fileName);

// Where a document with the given relative path goes inside the export
// folder. False, and target left empty, when the path is empty, absolute
// ("/x", "C:x", "\\server") or has a ".." part, so that it would leave the folder.
// Backslashes count as separators.
bool ExportDocumentTarget(const QString& exportFolder, const QString& relativePath, QString& target);

enum class TPlaceDocumentResult { Placed, SourceMissing, Refused, Failed };

// Places one document of an export under exportFolder + relativePath, making
// the folders on the way: downloaded from the address by `download` in the
// online mode, else copied with CopyFileTo when the file exists (a missing
// file is skipped silently; `sync` says how the copy reaches the disk). A
// refused path or a failed copy or download is logged and, when `problems` is
// given, added to it as one line.
TPlaceDocumentResult PlaceExportedDocument(const QString& exportFolder, const QString& relativePath,
                                           const QString& sourceFile, bool online, const QString& address,
                                           const std::function<bool(const QString& address, const QString& target)>& download,
                                           QStringList* problems, TCopySync sync = TCopySync::EachFile);

// Tells the user which documents could not be placed (nothing when none).
void ReportExportProblems(const QStringList& problems);

// Asks "msg.open.exported.file" and, on Yes, opens the file with the
// desktop's program.
void OpenExportedFile(const QString& fileName);
