/*
 * Turns tree-node records of leaves and study leaves into bookmark objects, one at a time or as a
 * batch. Both public functions end in makeInfo, which rejects unsuitable records and fills the
 * fields; they differ in where the file size comes from. The batch collects the paths first, lets
 * several threads fill an array of sizes, and then builds the bookmarks one after another from
 * that array.
 */
#include "treeviews/bookmarkrecords.h"

#include "core/base/parallel.h"
#include "core/common/commonfile.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "parsing/displayformat.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

bool isBookmarkable(const TItemNodeInfo* rec)
{
    return rec && (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf);
}

} // namespace

namespace {

// A null size makes the function look the size up itself from OriginalURL. A given size of 0 or
// more is formatted as it stands, and a negative one yields the not-found text.
std::unique_ptr<TOfflineNodeInfo> makeInfo(const TItemNodeInfo* record, bool online, const qint64* size)
{
    if (!isBookmarkable(record))
        return nullptr;
    TLeafInfo* leaf = GetNodeDataLeaf(record);
    if (!leaf || leaf->operation == QLatin1String("delete"))
        return nullptr;
    auto info = std::make_unique<TOfflineNodeInfo>();
    info->BelongTovstTree = record->BelongTovstTree;
    info->SectionName = leaf->SectionValue;
    info->SequenceNumber = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
    info->DocumentTitle = leaf->title;
    info->LocalFileName = online ? GetLeafDocumentURL(leaf) : leaf->url;
    if (!size)
        info->FileSize = FormatFileSizeText(leaf->OriginalURL);
    else if (*size >= 0)
        info->FileSize = FormatSizeText(*size);
    else
        info->FileSize = FormatFileSizeText(QString()); // the not-found text
    info->DocImageIndex = GetImageIndex(leaf->url);
    info->LifecycleStatus = GetLeafLifecycleStatus(leaf);
    info->OriginalURL = leaf->OriginalURL;
    return info;
}

} // namespace

std::unique_ptr<TOfflineNodeInfo> NewOfflineNodeInfo(const TItemNodeInfo* record, bool online)
{
    return makeInfo(record, online, nullptr);
}

std::vector<std::unique_ptr<TOfflineNodeInfo>> NewOfflineNodeInfos(const QList<PItemNodeInfo>& records, bool online)
{
    // The sizes first, from the file system on a few threads; the rest reads the model here.
    std::vector<QString> paths(static_cast<size_t>(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        if (isBookmarkable(records[i]))
            if (const TLeafInfo* leaf = GetNodeDataLeaf(records[i]))
                paths[static_cast<size_t>(i)] = leaf->OriginalURL;
    // An entry with an empty path is skipped by the threads and stays -1, which makeInfo must see
    // as not found rather than as a file of 0 bytes.
    std::vector<qint64> sizes(paths.size(), -1);
    std::atomic<size_t> next{0};
    constexpr size_t kChunk = 256;
    const int helpers = paths.size() > 2 * kChunk ? 5 : 0;
    RunOnThreads(helpers, [&] {
        // Each fetch_add claims its own block of 256, so no two threads write the same element and
        // no lock is needed. With 600 paths the starts are 0, 256 and 512, the last block ends at
        // 600, and a claim of 768 ends the loop.
        for (size_t start = next.fetch_add(kChunk); start < paths.size(); start = next.fetch_add(kChunk))
            for (size_t i = start; i < std::min(paths.size(), start + kChunk); ++i)
                if (!paths[i].isEmpty())
                    sizes[i] = GetFileSizeByName(paths[i]);
    });
    std::vector<std::unique_ptr<TOfflineNodeInfo>> result;
    result.reserve(paths.size());
    // The sizes are indexed by record, not by result, because dropped records make the result
    // shorter than the input.
    for (qsizetype i = 0; i < records.size(); ++i)
        if (auto info = makeInfo(records[i], online, &sizes[static_cast<size_t>(i)]))
            result.push_back(std::move(info));
    return result;
}
