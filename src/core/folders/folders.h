#pragma once

// Where the program reads and writes its files. Paths use "/"; folder results
// end in "/". Nothing is cached: every call computes its path afresh.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// --- program folder (read-only data shipped beside the programs) ---
// The folder of the running program, or the override when one is set (tests).
QString GetExeFolder();
void SetAppDirOverride(const QString& folder);
QString GetAppDir();
QString GetLanguagesDir();
QString GetSystemDir();
QString GetNodeTitleDir();
QString GetSectionFilterSettingsDir();
QString GetDocsDir();
QString GetDocsLangDir(const QString& langCode);
QString GetHelpDir(const QString& langCode);
// Layout file of a window (a QWidget that is a window, or a frame: a widget with the
// dynamic property "isFrame" set), named by its objectName:
// "positions/<interface language>/<name>.xml"; empty for anything else.
QString GetFormPositionFileName(const QObject* window);
QString GetMetaDataIniFile(const QString& region, const QString& version, const QString& language);
QString GetMetaDataIniFileEx(const QString& region, const QString& version);
QString GetRegionMetaDataIniFile(const QString& region);
// A file name only, without folder.
QString GetSectionFilterSettingsFile(const QString& region);
QString GetSubjectMatterFilterFile(const QString& region, int kind);

// --- per-user data folder ---
QString GetAppDataPath();
QString GetDataFolder();
QString GetUserDataDir();
QString GetConfigXmlFile();
QString GetAppListFile();
// Empty when the folder or sequence name would leave the bookmarks folder.
QString GetOfflineInfoFile();
QString GetCacheFolder();
QString GetTocCacheFolder();
QString GetPimsFolder();

// --- program version ---
struct TFileVersionFixedInfo
{
    quint32 Signature = 0;
    quint32 StrucVersion = 0;
    quint32 FileVersionMS = 0;
    quint32 FileVersionLS = 0;
};
// Only the running programs carry version information here.
bool GetFileVersionFixedInfo(const QString& fileName, TFileVersionFixedInfo& info);
QString GetAppVersion();
QString GetAppVersionCompact();
// Data-folder name for a version: "TessaraCorvaneR" + major + minor + release.
QString DataFolderNameForVersion(int major, int minor, int release);

// --- folder tests and path pieces ---
bool HasIndexXml(const QString& folder);
bool IsSubmissionFolder(const QString& folder);
QStringList ListSequenceFolders(const QString& appFolder);
// True when the folder, or one folder directly in it, holds "submissionunit.xml" (eCTD 4.0).
bool IsEctd4Folder(const QString& folder);
QString GetParentFolderPath(const QString& folder);
QString GetLastPathName(const QString& path);
QString GetLastPathPart(const QString& path);
bool IsFourDigitText(const QString& text);
// True when the file's root element is "ectd:ectd".
bool IsEctdRootXml(const QString& path);
// A single path component taken from submission text: not empty, no separator, not "." or "..".
bool IsSafePathComponent(const QString& name);

// --- paths inside folders ---
// The absolute, cleaned path with symbolic links resolved; "\\" reads as "/".
// A part that does not exist is matched without regard to case when one entry
// of its folder has that name in other letters, as references are resolved.
QString ResolvedPath(const QString& path);
// True when path (a file or folder, existing or not) lies strictly inside
// root, both resolved.
bool IsPathInsideFolder(const QString& path, const QString& root);
// The folders the documents of an open submission may come from.
struct TDocumentRoots
{
    // Inside any of these.
    QStringList Folders;
    // Inside an eCTD application folder directly below any of these: one that
    // holds a sequence folder "0000".."9999" with an "index.xml".
    QStringList ApplicationParents;
    // Inside a folder "0000".."9999" directly below any of these.
    QStringList SequenceParents;
};
bool IsPathInsideFolder(const QString& path, const TDocumentRoots& roots);

// --- what the folder functions read of the running program ---
// The parser and the main window keep this up to date; tests set it directly.
struct TFolderContext
{
    // The configuration's interface language (ApplicationLang).
    QString InterfaceLanguage;
    // The open application's folder name, whether a whole application is open
    // (else a single sequence) and that sequence's number.
    QString AppFolderName;
    bool IsWholeApplication = true;
    QString SequenceNumber;
    // Section-title language code chosen for a region; empty when not set.
    std::function<QString(const QString& region)> NodeTitleLangCode;
};
TFolderContext& FolderContext();
