/*
 * Finds leaf records that point at the same document address and marks them in the trees. Leaf
 * records are first copied into a snapshot, an index then groups the copies by address, a query
 * turns start entries into hits, and applying the hits writes the model and yields the list that
 * the tree marking reads. The search in between compares copied strings and passes record and leaf
 * pointers through without reading them, so a worker can run it on its own thread. A leaf is
 * identified by sequence number plus ID, so two records of one leaf count as one.
 */
#include "treeviews/samefile.h"

#include "core/common/commontext.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "treeviews/handlerhelpers.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

using namespace treehandlers;

// A study leaf is resolved through its document's link, so a plain record and a study record can
// yield the same leaf object. The result can be null for both kinds, and callers have to test it.
TLeafInfo* SameFileLeafOf(const TItemNodeInfo* record)
{
    if (!record)
        return nullptr;
    if (record->NodeType == ntLeaf)
        return record->LeafInfo;
    if (record->NodeType == ntSTFLeaf) {
        const TSTFDocContent* doc = StudyDoc(record);
        return doc ? doc->LinkLeafInfo : nullptr;
    }
    return nullptr;
}

QString CrossReferenceSuffix(const TLeafInfo* leaf)
{
    return QStringLiteral(" <") + T("str.cross.reference") + QStringLiteral(": ") + GetLeafRelativePath(leaf) +
           QStringLiteral(">");
}

namespace {

// Tests the kind only: a record that passes can still have no leaf, which MakeEntry reports by
// returning false.
bool IsLeafRecord(const TItemNodeInfo* r)
{
    return r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf);
}

bool MakeEntry(PItemNodeInfo r, const std::function<QString(const TLeafInfo*)>& addressOf, TSameFileEntry& e)
{
    TLeafInfo* leaf = SameFileLeafOf(r);
    if (!leaf)
        return false;
    e.Record = r;
    e.Leaf = leaf;
    e.ID = leaf->ID;
    // A leaf without a sequence gets an empty number, so its ID alone tells it apart.
    e.SequenceNumber = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
    // Candidates and starts both get their address here, by the same function, so the two sides
    // can be compared as plain strings.
    e.Address = addressOf ? addressOf(leaf) : leaf->url;
    e.HasHref = !leaf->xlink_href.isEmpty();
    return true;
}

void AddSequence(const TSubmissionInfo* s, const std::function<QString(const TLeafInfo*)>& addressOf,
                 std::vector<TSameFileEntry>& out)
{
    if (!s)
        return;
    for (PItemNodeInfo r : s->ItemNodeInfoList) {
        if (!IsLeafRecord(r))
            continue;
        // The entry is built in place and taken off again when the record has no leaf; the
        // reference is dead after that pop.
        TSameFileEntry& e = out.emplace_back();
        if (!MakeEntry(r, addressOf, e))
            out.pop_back();
    }
}

bool SameLeaf(const TSameFileEntry& a, const TSameFileEntry& b)
{
    return a.SequenceNumber == b.SequenceNumber && a.ID == b.ID;
}

QString KeyOf(const QString& seq, const QString& id)
{
    // The separator keeps the two parts apart: without it, sequence "1" with ID "23" and sequence
    // "12" with ID "3" would both give "123".
    return seq + QChar(0x1f) + id;
}

} // namespace

TSameFileSnapshot TakeSameFileSnapshot(const TApplicationInfo* app, const TSubmissionInfo* singleSequence,
                                       bool otherBackbone, const TItemNodeInfo* start,
                                       const std::function<QString(const TLeafInfo*)>& addressOf)
{
    TSameFileSnapshot snap;
    // With otherBackbone set, Entries stays empty; starts may still be filled below, but they find
    // no group and so no hits.
    if (!otherBackbone) {
        if (singleSequence) {
            snap.Entries.reserve(static_cast<size_t>(singleSequence->ItemNodeInfoList.size()));
            AddSequence(singleSequence, addressOf, snap.Entries);
        } else if (app) {
            // Room for every record at once: the copy of a large application is made on the UI thread.
            size_t records = 0;
            for (int i = 0; i < app->GetSubmissionCount(); ++i)
                if (const TSubmissionInfo* s = app->GetSubmissionByIndex(i))
                    records += static_cast<size_t>(s->ItemNodeInfoList.size());
            // The sum is an upper bound, because records that are not leaves are counted but not
            // copied.
            snap.Entries.reserve(records);
            for (int i = 0; i < app->GetSubmissionCount(); ++i)
                AddSequence(app->GetSubmissionByIndex(i), addressOf, snap.Entries);
        }
    }
    if (!start) {
        // The flag makes the search use Entries as its own starts, which saves a second copy of
        // every entry.
        snap.WholeApplication = true;
        return snap;
    }
    if (IsLeafRecord(start)) {
        TSameFileEntry e;
        // The cast is needed because the entry stores a mutable record pointer for the later apply
        // step; nothing is written through it here.
        if (MakeEntry(const_cast<PItemNodeInfo>(start), addressOf, e))
            snap.Starts.push_back(std::move(e));
    } else if (start->NodeType == ntSubmission && start->SubmInfo) {
        AddSequence(start->SubmInfo, addressOf, snap.Starts);
    }
    // A start of another kind arrives here with no starts and WholeApplication false, so the
    // search returns an empty list instead of matching everything.
    return snap;
}

// The index keeps a reference to entries and its slots hold positions in that vector, so the
// vector must outlive the index and keep its order and size.
TSameFileIndex::TSameFileIndex(const std::vector<TSameFileEntry>& entries) : m_entries(entries)
{
    // Per address: the distinct leaves (sequence and ID) among the candidates,
    // in the order of their first record. Most addresses have a few, looked
    // through in turn; a set of keys is made only for a group that grows large.
    constexpr size_t kScanned = 16;
    QHash<int, QSet<QString>> largeGroups;
    m_groupOf.reserve(static_cast<qsizetype>(entries.size()));
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const TSameFileEntry& e = entries[static_cast<size_t>(i)];
        // Entries without an href never become candidates. They can still be starts, since Find
        // does not test HasHref.
        if (!e.HasHref)
            continue;
        auto it = m_groupOf.find(e.Address);
        if (it == m_groupOf.end()) {
            // The group number is the size before the new group is appended, which is the position
            // the group then gets.
            it = m_groupOf.insert(e.Address, static_cast<int>(m_groups.size()));
            m_groups.emplace_back();
        }
        const int group = it.value();
        const QString key = KeyOf(e.SequenceNumber, e.ID);
        std::vector<Slot>& members = m_groups[static_cast<size_t>(group)];
        bool known = false;
        // The scan also serves a group of exactly 16, so it is what adds the 17th member; from 17
        // members on the key set is used.
        if (members.size() <= kScanned) {
            for (const Slot& slot : members)
                if (slot.Key == key) {
                    known = true;
                    break;
                }
        } else {
            QSet<QString>& keys = largeGroups[group];
            // The set is made on first use. The group already has 17 members then, so an empty set
            // can only mean that it has not been filled yet.
            if (keys.isEmpty())
                for (const Slot& slot : members)
                    keys.insert(slot.Key);
            known = keys.contains(key);
            if (!known)
                keys.insert(key);
        }
        // Only the first record of a leaf gets a slot, so a leaf that occurs as a plain and as a
        // study record is reported by whichever comes first in the snapshot.
        if (!known)
            members.push_back(Slot{key, i});
    }
}

QList<TSameFileHit> TSameFileIndex::Find(const TSameFileEntry& start) const
{
    QList<TSameFileHit> hits;
    const auto it = m_groupOf.constFind(start.Address);
    if (it == m_groupOf.constEnd())
        return hits;
    const QString own = KeyOf(start.SequenceNumber, start.ID);
    for (const Slot& slot : m_groups[static_cast<size_t>(it.value())]) {
        // Comparing keys instead of record pointers also leaves out other records of the start's
        // own leaf.
        if (slot.Key == own)
            continue;
        const TSameFileEntry& c = m_entries[static_cast<size_t>(slot.Entry)];
        hits.append(TSameFileHit{c.Record, c.Leaf, QString()});
    }
    return hits;
}

QList<TSameFileHit> TSameFileIndex::Find(const std::vector<TSameFileEntry>& starts, const std::atomic_bool* stop) const
{
    // A leaf once listed is never listed again: each group keeps the slots not
    // listed yet (at most the start's own leaf stays behind each time).
    QHash<int, std::vector<Slot>> pending;
    QList<TSameFileHit> hits;
    for (const TSameFileEntry& s : starts) {
        // Relaxed order is enough, as the flag carries no other data with it; a late look costs
        // one more start at most.
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const auto it = m_groupOf.constFind(s.Address);
        if (it == m_groupOf.constEnd())
            continue;
        auto p = pending.find(it.value());
        // The group's slots are copied the first time a start reaches it, because slots are used
        // up below while the index itself must stay unchanged.
        if (p == pending.end())
            p = pending.insert(it.value(), m_groups[static_cast<size_t>(it.value())]);
        std::vector<Slot>& open = p.value();
        if (open.empty())
            continue;
        const QString own = KeyOf(s.SequenceNumber, s.ID);
        std::vector<Slot> kept;
        // Take a group of leaves A, B and C. Start A lists B and C and keeps A; start B then lists
        // A and keeps nothing; start C finds the group empty. Each leaf is listed once, and the
        // total work stays close to the number of slots.
        for (Slot& slot : open) {
            if (slot.Key == own) {
                kept.push_back(std::move(slot));
                continue;
            }
            const TSameFileEntry& c = m_entries[static_cast<size_t>(slot.Entry)];
            hits.append(TSameFileHit{c.Record, c.Leaf, QString()});
        }
        open = std::move(kept);
    }
    return hits;
}

QList<TSameFileHit> FindSameFileHits(const TSameFileSnapshot& snapshot, const std::atomic_bool* stop)
{
    // The index lives only for this call and refers into the snapshot, which therefore has to stay
    // unchanged until the query returns. The stop flag is polled by the query, not while the index
    // is built.
    const TSameFileIndex index(snapshot.Entries);
    return index.Find(snapshot.WholeApplication ? snapshot.Entries : snapshot.Starts, stop);
}

QList<TSameFileHit> FindSameFileHitsPairwise(const TSameFileSnapshot& snapshot)
{
    QList<TSameFileHit> hits;
    QList<const TSameFileEntry*> listed;
    const std::vector<TSameFileEntry>& entries = snapshot.Entries;
    // skip is the start's own position when the starts are the entries themselves. Separate starts
    // pass -1 and rely on SameLeaf to leave out their own leaf.
    const auto match = [&](const TSameFileEntry& s, int skip) {
        for (int j = 0; j < static_cast<int>(entries.size()); ++j) {
            if (j == skip)
                continue;
            const TSameFileEntry& c = entries[static_cast<size_t>(j)];
            if (!c.HasHref || c.Address != s.Address || SameLeaf(c, s))
                continue;
            // The address is part of the test, so a leaf key that occurs under two addresses may
            // be listed once for each. The index does the same, as it keeps its open slots per
            // address group.
            const bool dup = std::any_of(listed.begin(), listed.end(), [&](const TSameFileEntry* l) {
                return l->ID == c.ID && l->SequenceNumber == c.SequenceNumber && l->Address == c.Address;
            });
            if (dup)
                continue;
            listed.append(&c);
            hits.append(TSameFileHit{c.Record, c.Leaf, QString()});
        }
    };
    if (snapshot.WholeApplication) {
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            match(entries[static_cast<size_t>(i)], i);
    } else {
        for (const TSameFileEntry& s : snapshot.Starts)
            match(s, -1);
    }
    return hits;
}

// Replaces the list with the records of the hits, in hit order. Marks are only set here; those
// left by an earlier list are not cleared.
void ApplySameFileHits(const QList<TSameFileHit>& hits, QList<PItemNodeInfo>& list)
{
    list.clear();
    list.reserve(hits.size());
    // The fixed part of CrossReferenceSuffix, looked up once for the whole list. Both places must
    // build the same text, because MarkSameFileNodes writes displayText again with the other one.
    const QString label = QStringLiteral(" <") + T("str.cross.reference") + QStringLiteral(": ");
    for (const TSameFileHit& h : hits) {
        if (h.Leaf)
            h.Leaf->referSameFile = true;
        if (h.Record) {
            // The condition reads as "empty suffix and a leaf present"; with neither suffix nor
            // leaf the text becomes empty. The path is read here, not in the search, because it
            // comes from the live leaf.
            h.Record->displayText = h.Suffix.isEmpty() && h.Leaf ? label + GetLeafRelativePath(h.Leaf) + QLatin1Char('>')
                                                                  : h.Suffix;
            list.append(h.Record);
        }
    }
}

void BuildReferrencedFileList(QList<PItemNodeInfo>& ALeafList, const TItemNodeInfo* aItemNodeInfo,
                              const TApplicationInfo* app, const TSubmissionInfo* singleSequence,
                              bool otherBackbone, const std::function<QString(const TLeafInfo*)>& addressOf)
{
    // Cleared before the kind test, so an unsuitable record leaves the caller with an empty list
    // and not the previous one.
    ALeafList.clear();
    // A null record passes this test on purpose of the rule that null means every leaf.
    if (aItemNodeInfo && !IsLeafRecord(aItemNodeInfo) && aItemNodeInfo->NodeType != ntSubmission)
        return;
    const TSameFileSnapshot snap = TakeSameFileSnapshot(app, singleSequence, otherBackbone, aItemNodeInfo, addressOf);
    ApplySameFileHits(FindSameFileHits(snap), ALeafList);
}

// Works in two passes: the first numbers the nodes in tree order and files each leaf node's
// position under its keys, the second looks up every listed record. Positions are appended in
// walking order, so each position list is ascending, as the binary search needs.
int MarkSameFileNodes(TVirtualStringTree* tree, const QList<PItemNodeInfo>& list, const QString& region,
                      PVirtualNode below)
{
    if (!tree || tree->TotalCount() == 0 || list.isEmpty())
        return 0;
    // The nodes in tree order, and where each leaf stands.
    std::vector<PVirtualNode> nodes;
    QHash<QString, std::vector<int>> byId, byHref, stfById;
    const auto add = [&](PVirtualNode n) {
        const TItemNodeInfo* r = Rec(tree, n);
        const int pos = static_cast<int>(nodes.size());
        // Nodes without a record are numbered too, so a position is always a valid index into
        // nodes.
        nodes.push_back(n);
        if (!r)
            return;
        if (r->NodeType == ntLeaf && r->LeafInfo) {
            const TLeafInfo* L = r->LeafInfo;
            const QString seq = L->SubmInfo ? L->SubmInfo->SequenceNumber : QString();
            byId[KeyOf(seq, L->ID)].push_back(pos);
            byHref[KeyOf(seq, L->xlink_href)].push_back(pos);
        } else if (r->NodeType == ntSTFLeaf) {
            if (const TLeafInfo* L = SameFileLeafOf(r)) {
                const QString key = KeyOf(L->SubmInfo ? L->SubmInfo->SequenceNumber : QString(), L->ID);
                // A study leaf is filed twice: byId serves the ordinary lookup, stfById the one
                // for "jp". It has no entry in byHref.
                byId[key].push_back(pos);
                stfById[key].push_back(pos);
            }
        }
    };
    if (below) {
        // The first node after the subtree: the next sibling of below, or of its nearest ancestor
        // that has one. Null means the subtree is the last of the tree, and the walk runs to the
        // tree's end.
        const PVirtualNode end = [&] {
            for (PVirtualNode p = below; p; p = tree->GetParent(p))
                if (PVirtualNode s = tree->GetNextSibling(p))
                    return s;
            return PVirtualNode(nullptr);
        }();
        for (PVirtualNode n = below; n && n != end; n = tree->GetNext(n))
            add(n);
    } else {
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            add(n);
    }
    const int count = static_cast<int>(nodes.size());
    if (count == 0)
        return 0;
    // The first position at or after from, wrapping around; -1 when none.
    const auto firstFrom = [](const std::vector<int>* v, int from) {
        if (!v || v->empty())
            return std::pair<int, int>{-1, -1};
        auto it = std::lower_bound(v->begin(), v->end(), from);
        if (it != v->end())
            return std::pair<int, int>{*it, 0};
        // The second number is 1 when the search had to wrap, so that wrapped positions can be
        // ranked behind the others.
        return std::pair<int, int>{v->front(), 1};
    };
    const auto lookup = [](const QHash<QString, std::vector<int>>& m, const QString& key) {
        const auto it = m.constFind(key);
        return it == m.constEnd() ? nullptr : &it.value();
    };
    const bool jp = region == QLatin1String("jp");
    int previous = -1;
    int marked = 0;
    for (PItemNodeInfo rec : list) {
        const TLeafInfo* L = SameFileLeafOf(rec);
        if (!L)
            continue;
        const QString seq = L->SubmInfo ? L->SubmInfo->SequenceNumber : QString();
        // Starting after the previous match lets repeated records move on: a leaf at positions 3
        // and 7 that is listed twice marks 3, then 7. The remainder brings the start back to 0
        // after the last node.
        const int from = previous < 0 ? 0 : (previous + 1) % count;
        std::pair<int, int> best{-1, -1};
        const auto consider = [&](const std::vector<int>* v) {
            const auto c = firstFrom(v, from);
            if (c.first < 0)
                return;
            // Order by distance from `from`, wrapping around.
            if (best.first < 0 || c.second < best.second || (c.second == best.second && c.first < best.first))
                best = c;
        };
        // Plain nodes are found by href and study nodes by ID, and the nearer of the two is taken.
        if (jp && IsM1Leaf(L)) {
            consider(lookup(byHref, KeyOf(seq, L->xlink_href)));
            consider(lookup(stfById, KeyOf(seq, L->ID)));
        } else {
            consider(lookup(byId, KeyOf(seq, L->ID)));
        }
        // A record without a node leaves previous as it is, so the next record searches from the
        // same place.
        if (best.first < 0)
            continue;
        previous = best.first;
        const PVirtualNode n = nodes[static_cast<size_t>(best.first)];
        TItemNodeInfo* r = Rec(tree, n);
        TLeafInfo* nodeLeaf = SameFileLeafOf(r);
        if (!nodeLeaf)
            continue;
        // The mark goes to the node's own leaf, which after a match by href can be another object
        // than the listed one.
        nodeLeaf->referSameFile = true;
        r->displayText = CrossReferenceSuffix(nodeLeaf);
        tree->InvalidateNode(n);
        // Counts matches, so a node reached again after wrapping is counted again.
        ++marked;
    }
    return marked;
}

void MarkReferencedFiles(TVirtualStringTree* folderTree, const QList<PItemNodeInfo>& list)
{
    if (!folderTree)
        return;
    QSet<QString> urls;
    // Uses the leaf's url even when the hits were grouped by another address, since that is what a
    // physical file's name is compared with.
    for (PItemNodeInfo r : list)
        if (const TLeafInfo* L = SameFileLeafOf(r))
            urls.insert(L->url);
    for (PVirtualNode n = folderTree->GetFirst(); n; n = folderTree->GetNext(n)) {
        TItemNodeInfo* r = Rec(folderTree, n);
        if (!r || r->NodeType != ntPhysicsFile || !r->PhysicsFileInfo)
            continue;
        // Assigning the result both sets and clears the mark, so an empty list unmarks every file.
        // The names must be equal character for character, case and slashes included.
        r->PhysicsFileInfo->referSameFile = urls.contains(r->PhysicsFileInfo->LongFileName);
    }
    folderTree->Invalidate();
}

// ---------------------------------------------------------------- workers

void TSameFileWorkerBase::run()
{
    // A worker stopped before it began skips the search but still posts its end event, so the
    // receiver can count on that event.
    if (!Stop.load())
        Hits = FindSameFileHits(Snapshot, &Stop);
    // Posted after Hits is complete, so the receiver can read Hits without a lock. The event must
    // be on the heap, because Qt's event queue takes ownership of it.
    if (MainHandle)
        QCoreApplication::postEvent(MainHandle, new TSameFileDoneEvent(m_doneType, Serial));
}

void TThreadReferencedTheSameFile::Finish(const QString& region)
{
    QList<PItemNodeInfo> list;
    ApplySameFileHits(Hits, list);
    // The shared list is optional and is replaced as a whole; the marking below uses the local
    // copy.
    if (aGloLeafList)
        *aGloLeafList = list;
    MarkSameFileNodes(vstTree, list, region);
}

void TThreadFVReferencedSameFile::Finish()
{
    QList<PItemNodeInfo> list;
    ApplySameFileHits(Hits, list);
    MarkReferencedFiles(vstFVTree, list);
}
