#pragma once

// Read-only queries about file types and their default programs, answered from
// the shared MIME database and the desktop's default-application lists
// (mimeapps.list, mimeinfo.cache) and desktop entries. Nothing is started.

#include <QString>
#include <QStringList>

// The MIME type registered for a file extension (with or without its point);
// empty when the database knows none.
QString MimeTypeForExtension(const QString& ext);
// True when name is a MIME type the database knows.
bool MimeTypeKnown(const QString& name);

// The desktop entry chosen as the default program of a MIME type (for example
// "org.gnome.Evince.desktop"); its aliases and parent types are tried after it.
// Empty when none is set or installed.
QString DefaultDesktopEntry(const QString& mimeType);
// Full path of an installed desktop entry; empty when not found.
QString FindDesktopEntryFile(const QString& entryName);

// The Exec line of a desktop entry split into program and arguments, with its
// field codes (%f, %U ...) removed; empty when the file has none.
QStringList ReadDesktopEntryExec(const QString& desktopFile);
// Splits an Exec value by the desktop-entry quoting rules and removes field codes.
QStringList SplitDesktopExec(const QString& exec);

// The installed desktop entries that open a MIME type, the default first,
// then the other associations of the type, its aliases and parent types
// (mimeapps.list "Added Associations", mimeinfo.cache), each once; entries
// the lists remove ("Removed Associations") and hidden ones are left out.
QStringList DesktopEntriesForMimeType(const QString& mimeType);
// The "Name" of a desktop entry; the file's base name when it has none.
QString DesktopEntryName(const QString& desktopFile);

// The program (full path when found on PATH) of the default application for
// files with the extension; empty when none.
QString DefaultProgramForExtension(const QString& ext);

// Stand-ins for the registry keys the program asks about:
// a file extension (".pdf") exists when its type has a default program; any
// other key when it names a known MIME type.
bool FileTypeKeyExists(const QString& key);
// The version of the system's web-browser component; empty here.
QString BrowserComponentVersion();
