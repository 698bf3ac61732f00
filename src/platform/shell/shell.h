#pragma once

// The desktop's programs for files and web addresses, and file operations.
// Programs are always started with their arguments as a list, never through
// a command interpreter.

#include <QString>
#include <QStringList>

// A program and its arguments.
struct TShellCommand
{
    QString Program;
    QStringList Arguments;
    bool IsEmpty() const { return Program.isEmpty(); }
};

// The address ShellOpen hands to the desktop: web and mail addresses
// ("http", "https", "ftp", "mailto") and "file" URLs as they are; any other
// text is a local path. Empty for an empty text.
QString ShellOpenTarget(const QString& fileOrUrl);
// "Open": the file or address in the desktop's default program.
bool ShellOpen(const QString& fileOrUrl);
// Starts a program, detached; false when it cannot be started.
bool ShellStart(const TShellCommand& command, const QString& workingDir = QString());

// "print" and "printto": the file to the default printer or the one named.
TShellCommand PrintCommand(const QString& file, const QString& printer = QString());
bool ShellPrint(const QString& file, const QString& printer = QString());
// The end of a program run to its finish.
struct TShellRunResult
{
    bool Started = false;  // false: the program is not on the search path or did not start
    bool TimedOut = false; // killed after the time-out
    int ExitCode = -1;
    QString Message;       // what the program wrote to its error output (else its output)
};
// Runs the program and waits for its end, at most `timeoutMs`.
TShellRunResult ShellRunAndWait(const TShellCommand& command, int timeoutMs);

// Shows a file or folder selected in the file manager (the FileManager1
// service over D-Bus); ShellLocate opens the containing folder when the
// service cannot be reached.
TShellCommand LocateCommand(const QString& path);
bool ShellLocate(const QString& path);

// File operations on files and folders (folders with their contents).
// Copy and move put each source into targetFolder under its own name,
// replacing what is there; a failed file copy leaves no partial target.
// Delete removes each path, or moves it to the trash when toTrash is set.
// Each returns true when every item succeeded.
bool ShellCopyFiles(const QStringList& sources, const QString& targetFolder);
bool ShellMoveFiles(const QStringList& sources, const QString& targetFolder);
bool ShellDeleteFiles(const QStringList& paths, bool toTrash = false);
