#pragma once

// The application list file "applist.xml": reading it, recording opens,
// marks and removals, and the discovery of application folders that
// rewrites it. Nothing here needs a window; any thread may read and walk,
// while writes of one file are the caller's to serialise.

#include "core/appentry/providerapp.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TSettings;

// How a list file was found.
enum class TAppListFileState { Missing, Read, Broken };

// "last-modify-datetime": "mm-dd-yyyy" and, unless the time is midnight
// exactly, a blank and "hh:nn:ss" (24 hours).
QString FormatAppListModifyTime(const QDateTime& time);
// Reads that form, the date alone, or the date with the locale's long time.
QDateTime ParseAppListModifyTime(const QString& text);
// "yyyy-mm-dd hh:nn:ss" of a local time.
QString FormatAppListOpenedTime(const QDateTime& time);

// The entries of the file in file order. A file that does not parse is
// logged and read as empty (state Broken).
std::vector<std::unique_ptr<TProviderApp>> ReadAppListFile(const QString& file,
                                                           TAppListFileState* state = nullptr);

// Stamps the entry whose path equals `path` with `openedTime`, or appends a
// new entry described by `described`. Creates the file (and its folder) when
// missing. False when the file is broken (left untouched) or cannot be written.
// `added` tells whether a new entry was appended.
bool RecordOpenedAppInFile(const QString& file, const QString& path, const TProviderApp& described,
                           const QString& openedTime, bool* added = nullptr);

// Applies one removal kind to the first entry of each path: optRemove
// deletes it, optUpdateTime sets "openedtime" "0", optUpdateFavorites
// "isfavorites" "0". Saves once. False for a missing or broken file.
bool UpdateAppListEntries(const QString& file, const QStringList& paths, TOperationType operation);
// Sets "isfavorites" "1" on the first entry with the path. False for a
// missing or broken file or an unknown path.
bool MarkAppListFavorite(const QString& file, const QString& path);
// Remove All of the application list: the file is deleted (whatever it held).
bool DeleteAppListFile(const QString& file);

// The four ASCII digits of a sequence folder's name, nothing else.
bool IsSequenceFolderName(const QString& name);

// Every application folder below `folder` (with a trailing "/", once each,
// in walk order). Symbolic links to folders are not followed and unreadable
// folders are skipped. `stop`, when given, is tested between folders;
// `found` is called for each folder added.
QStringList FindApplicationFolders(const QString& folder, const std::atomic<bool>* stop = nullptr,
                                   const std::function<void()>& found = {});

// The entries a discovery writes, described by the folders' own files; the
// US "other-sequences" are attached to the entries of the applications they
// name. `stop` is tested between folders.
std::vector<std::unique_ptr<TProviderApp>> DescribeDiscoveredFolders(const QStringList& folders,
                                                                     const TSettings* settings = nullptr,
                                                                     const std::atomic<bool>* stop = nullptr);

// Writes the discovered entries as the new list. An entry found again keeps
// its "openedtime" and "isfavorites"; a favourite not found stays as it was;
// every other entry of the old list leaves it. A broken old file is replaced.
bool WriteDiscoveredAppList(const QString& file, const std::vector<std::unique_ptr<TProviderApp>>& discovered);

// The walk, the description and the write in one: the discovery without a window.
bool DiscoverAppList(const QString& folder, const QString& file, const TSettings* settings = nullptr,
                     const std::atomic<bool>* stop = nullptr, const std::function<void()>& found = {});
