#pragma once

// The bookmark that "Add To Bookmarks" makes of a leaf or study-leaf record.

#include "core/model/defineunit.h"

#include <QList>

#include <memory>
#include <vector>

// The bookmark of a leaf or study-leaf record whose leaf is not "delete";
// null for every other record. Online the local file is the document's
// server address (the leaf's url is left as it is).
std::unique_ptr<TOfflineNodeInfo> NewOfflineNodeInfo(const TItemNodeInfo* record, bool online);
// The bookmarks of the records in order (records that give none are left
// out); the file sizes are read on a few threads.
std::vector<std::unique_ptr<TOfflineNodeInfo>> NewOfflineNodeInfos(const QList<PItemNodeInfo>& records, bool online);
