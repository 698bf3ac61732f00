#pragma once

// The bookmarks file "offline-info.xml" of one application (or sequence):
// root "workspace", one "workspace-item" per bookmark in the order added,
// written without declaration and without indentation. A file that does not
// parse is logged, read as empty and never written over by an addition or a
// removal; clearing replaces it.

#include "core/model/defineunit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The four values that identify a bookmark (sequence, section, title,
// OriginalURL), joined for hashing.
QString OfflineNodeInfoKey(const TOfflineNodeInfo& info);

// Appends the bookmarks to the file in one write; creates the file when
// missing. False when the file is broken or cannot be written.
bool AppendOfflineWorkspaceItems(const QString& file, const QList<const TOfflineNodeInfo*>& items);
// The bookmarks of the file in file order; "lifecycle-status" -2 and
// "doc-image-index" -1 when not a whole number, "Leaf-OrginalURL" trimmed.
// `broken`, when given, tells whether the file exists but does not parse.
std::vector<std::unique_ptr<TOfflineNodeInfo>> ReadOfflineWorkspace(const QString& file, bool* broken = nullptr);
// Removes the first item whose values are those of `info`. False when none
// was removed (missing or broken file, no such item).
bool RemoveOfflineWorkspaceItem(const QString& file, const TOfflineNodeInfo& info);
// Removes every item; a broken file is replaced by an empty one. False when
// the file is missing or cannot be written.
bool ClearOfflineWorkspaceFile(const QString& file);

// A size text: ending in "B" with a number before its last two characters,
// or ending in "Bytes" with a number before them.
bool ParseSizeText(const QString& text);
// The comparer of the bookmark and search-result lists: texts[0] is the
// caption, texts[n] the n-th sub-item. Column 0 compares captions without
// case; other columns compare two size texts by value (in kilobytes) and any
// other texts without case. The result is multiplied by `descOrAsc`.
int CompareOfflineListTexts(const QStringList& item1, const QStringList& item2, int column, int descOrAsc);
