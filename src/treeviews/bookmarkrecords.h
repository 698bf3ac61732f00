#pragma once

// What "Add To Bookmarks" takes from a tree: the leaf and study-leaf records
// below a node, and the bookmark made of one record.

#include "core/model/defineunit.h"

#include <QList>

#include <memory>
#include <vector>

class TVirtualStringTree;

// Every visible leaf and study-leaf record below the node in tree order (the
// node itself when it is such a record without children). Nodes not loaded
// yet are loaded by expanding and collapsing them; each record taken names
// the tree in BelongTovstTree.
QList<PItemNodeInfo> CollectSubtreeBookmarkRecords(TVirtualStringTree* tree, PVirtualNode node);

// The bookmark of a leaf or study-leaf record whose leaf is not "delete";
// null for every other record. Online the local file is the document's
// server address (the leaf's url is left as it is).
std::unique_ptr<TOfflineNodeInfo> NewOfflineNodeInfo(const TItemNodeInfo* record, bool online);
// The bookmarks of the records in order (records that give none are left
// out); the file sizes are read on a few threads.
std::vector<std::unique_ptr<TOfflineNodeInfo>> NewOfflineNodeInfos(const QList<PItemNodeInfo>& records, bool online);
