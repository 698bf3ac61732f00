#pragma once

// Shared file and system functions: copying a file, file and folder sizes and
// their display texts, elapsed-time texts for the log, read-only queries of
// file types, the locale and network paths, and one list-box function.
// Sizes are 64-bit; 1 KB = 1024 bytes, 1 MB = 1024 KB.

#include <QLocale>
#include <QString>

#include <stdexcept>

class QListWidget;

// --- errors of CopyFileTo ---
class EFileError : public std::runtime_error
{
public:
    explicit EFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};
// "Cannot open file <source>"
class EFOpenError : public EFileError
{
public:
    using EFileError::EFileError;
};
// "Cannot create file <destination>"
class EFCreateError : public EFileError
{
public:
    using EFileError::EFileError;
};
// "Cannot read file <source>"
class EReadError : public EFileError
{
public:
    using EFileError::EFileError;
};
// "Cannot write file <destination>"
class EWriteError : public EFileError
{
public:
    using EFileError::EFileError;
};

// How a copy reaches the disk: flushed before CopyFileTo returns, or left to
// the system's write-back (the caller flushes the whole file system once,
// SyncFileSystemOf, when its last file is written).
enum class TCopySync { EachFile, Deferred };

// Copies source to destination in blocks of 8192 bytes (deferred: by the
// kernel where it can). A destination that is an existing folder receives the
// file under its own name; an existing file is replaced. The copy is written
// beside the destination (an unnamed file where the file system has them) and
// put in place only when complete, so a failed copy leaves the destination as
// it was and no temporary file behind. Throws the errors above.
void CopyFileTo(const QString& source, const QString& destination, TCopySync sync = TCopySync::EachFile);

// Writes back everything pending on the file system that holds path (a file
// or folder). False when the path cannot be opened or a write-back failed.
bool SyncFileSystemOf(const QString& path);

// The size of the file (a folder: 0); -1 when there is no such entry.
qint64 GetFileSizeByName(const QString& path);
// The sum of the sizes of the files directly in folder (subfolders do not
// count); 0 for a missing or empty folder.
qint64 GetFolderFilesSize(const QString& folder);

// Attribute bits of FileHasAttr.
enum TFileAttr : quint32 {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x400,
};
// True when every bit of attrs is set for path (a regular file carries
// faArchive); false when path does not exist.
bool FileHasAttr(const QString& path, quint32 attrs);

// "%n Bytes" (thousands separators, ".00" dropped) up to 1024 bytes,
// "%.1f KB" up to 1 MB, "%.1f MB" above; with the locale's separators.
QString FormatSizeText(qint64 size, const QLocale& locale = QLocale());
// The size text of a file; for a missing one empty in the online mode, else
// the language text "msg.mainunit.file.not.found".
QString FormatFileSizeText(const QString& path);
// The size text of GetFolderFilesSize; "0" when the folder does not exist.
QString FormatFolderSize(const QString& folder);

// Milliseconds of a steady clock.
qint64 GetTickCount();
// "<milliseconds since startTick>ms".
QString ElapsedMsText(qint64 startTick);

// --- platform queries (read-only) ---
enum class TLocaleItem {
    liDecimalSeparator,
    liThousandSeparator,
    liNegativeSign,
    liShortDateFormat,
    liLongDateFormat,
    liTimeFormat,
    liLanguageName,
    liCountryName,
    liLanguageCode,
    liCountryCode,
    liCurrencySymbol,
};
// The system locale's text for the item.
QString GetLocaleString(TLocaleItem item);
// A file extension (".pdf") exists when its file type has a default program;
// any other key when it names a known file type.
bool ClassesRootKeyExists(const QString& key);
// The program of the default application for files with the extension;
// empty when none is set.
QString GetShellOpenCommand(const QString& ext);
// A path on a network mount with the mount folder replaced by the share name
// ("//server/share/..."); any other path unchanged.
QString GetUNCPath(const QString& path);
// The same, from the text of a mount table (as /proc/self/mounts).
QString GetUNCPathFromMounts(const QString& path, const QString& mounts);
// No such component or system here: both false.
bool IsInternetExplorer8();
bool IsWindowsXP();

// The widest item text of the list, measured with its font, plus 22 pixels;
// the list scrolls horizontally over it. Returns that extent.
int SetListBoxHorizontalExtent(QListWidget* listBox);
