#pragma once

// Start-up checks and the update of an older installation, run by the
// program entry around the main window.

#include <QString>
#include <QStringList>

class TFrmMain;

// One required program data file: the folder it lies in (with a trailing
// "/") and its name below that folder as the messages show it.
struct TRequiredDataFile
{
    QString Folder;
    QString FileName;
};

// The required files in the order they are tested.
QList<TRequiredDataFile> RequiredDataFiles();

// Tests the required files in order; at the first missing one shows its error
// message and returns false.
bool CheckRequiredDataFiles();

// The message shown for a missing required file.
QString MissingDataFileMessage(const TRequiredDataFile& file, bool isDefaultLanguageFile);

// Release numbers ("2.10.0.1") compared part by part as numbers; a missing
// or non-numeric part counts 0. Negative, zero or positive as a < b, a == b, a > b.
int CompareReleaseNumbers(const QString& a, const QString& b);

// Whether a folder may be removed as an older installation: it holds the
// recorded program file and its "system" and "docs" folders, and it is not the
// home folder, "/", this program's data folder or program folder, nor a folder
// that holds one of them.
bool IsRemovableOldInstallationFolder(const QString& folder, const QString& programFile);

// The old-installation step: only when "config.xml" exists. Offers the
// removal of an older installation, resets an empty or old default home page,
// records this release and program path and writes "config.xml". Failures are
// ignored. programFile: this program's file path.
void UpdateOldInstallation(TFrmMain& frm, const QString& programFile);

// Moves a folder with everything in it to the trash; false on any failure.
bool DeleteFolderTree(const QString& path);

// The splash for one second: the built-in picture, or "splash.bmp" of the
// program folder when it exists.
void ShowSplash(int milliseconds = 1000);
