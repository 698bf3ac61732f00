// The current and cumulative view: the table of contents of all sequences of
// an application merged from the oldest to the newest, lifecycle-nested and
// shown under the current-view node. In the main tree the merged files are
// kept per application under the TOC cache folder and brought up to date from
// what the TOC cache database reports as changed.
//
// Cache files are written through a temporary file and renamed, and are only
// used when they parse as whole documents; anything else (a missing or cut-off
// file, a failed merge, a database error) leads to a full merge, and nothing
// is saved or recorded as current from a build that did not complete.

#include "parsing/dmparse.h"
#include "core/common/waitcursor.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "parsing/removexmlcomments.h"
#include "parsing/restructure.h"
#include "parsing/treeservices.h"
#include "parsing/leafdrafts.h"
#include "parsing/readqueue.h"
#include "parsing/viewworkers.h"
#include "parsing/xmlmerge.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUtf8StringView>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

namespace {

const QString kIndexAll = QStringLiteral("index_all.xml");
const QString kRegionAll = QStringLiteral("region_all.xml");
const QString kIndexRestructure = QStringLiteral("Index_Restructure.xml");
const QString kRegionRestructure = QStringLiteral("Region_Restructure.xml");

using TDocPtr = std::unique_ptr<TXmlDocument>;

QString Ms(const QElapsedTimer& timer)
{
    return QString::number(timer.elapsed()) + QStringLiteral("ms");
}

bool IsMainTree(const TVirtualStringTree* tree)
{
    if (!tree)
        return false;
    return tree == TreeServices().VSTeCTDTOC
        || tree->objectName().compare(QLatin1String("VSTeCTDTOC"), Qt::CaseInsensitive) == 0;
}

bool HasChildren(const TXmlDocument& doc)
{
    const TXmlNode root = doc.DocumentElement();
    return root && root.FirstChild();
}

bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Written to a temporary file and renamed into place.
bool SaveDocument(const TXmlDocument& doc, const QString& path, bool indent)
{
    if (doc.SaveToFile(path, indent))
        return true;
    LogError(QStringLiteral("Cannot write ") + path);
    return false;
}

// Writes and removes the cache folder's files in order on a thread of its
// own; every step waits for the writes before it.
class TCacheWriter
{
public:
    explicit TCacheWriter(std::function<void()> events) : m_events(std::move(events)) {}
    ~TCacheWriter() { Wait(); }
    TCacheWriter(const TCacheWriter&) = delete;
    TCacheWriter& operator=(const TCacheWriter&) = delete;

    // Written through a temporary file and renamed into place.
    void Write(const QString& path, QByteArray bytes)
    {
        Wait();
        m_task.Start([path, bytes = std::move(bytes), failed = m_failed] {
            if (!WriteFileBytes(path, bytes)) {
                *failed = true;
                LogError(QStringLiteral("Cannot write ") + path);
            }
        });
    }
    // Set once a write has failed.
    std::shared_ptr<std::atomic<bool>> Failures() const { return m_failed; }
    void Remove(const QString& path)
    {
        Wait();
        QFile::remove(path);
    }
    void Wait() { m_task.Wait(m_events); }

private:
    std::function<void()> m_events;
    std::shared_ptr<std::atomic<bool>> m_failed = std::make_shared<std::atomic<bool>>(false);
    TBackgroundTask m_task;
};

// The nested trees' texts: the backbone is written out on a thread of its own
// while the nodes are built (which only read it when every leaf is stamped),
// then its restructured file is written there. The application compresses
// both texts into its streams on a thread of its own, handed over when this
// is done, at the latest when this goes.
class TMergedTexts
{
public:
    explicit TMergedTexts(std::function<void()> events) : m_events(std::move(events)) {}
    ~TMergedTexts() { Finish(); }
    TMergedTexts(const TMergedTexts&) = delete;
    TMergedTexts& operator=(const TMergedTexts&) = delete;

    // `indexFile` empty: no file; `target` null: no streams. A null regional
    // text leaves that stream unchanged.
    // `stamped`: every leaf of `index` carries its container file.
    void Start(const TXmlDocument& index, bool stamped, const QString& indexFile, TApplicationInfo* target,
               QByteArray regional, bool hasRegional)
    {
        Finish();
        const bool withFile = !indexFile.isEmpty();
        const TXmlNode root = index.DocumentElement();
        QByteArray prolog;
        bool alongside = root && stamped;
        CallParallelIdle();
        alongside = alongside && (!withFile || SerialiseProlog(index, prolog));
        TDocumentText ready;
        if (!alongside)
            ready = SerialiseDocument(index, withFile, SerialiseThreads());
        m_target = target;
        m_hasRegional = hasRegional;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reading = alongside;
        }
        const TXmlDocument* doc = &index;
        m_task.Start([this, doc, alongside, withFile, indexFile, prolog = std::move(prolog), ready = std::move(ready),
                      regional = std::move(regional)]() mutable {
            TDocumentText text = std::move(ready);
            if (alongside) {
                try {
                    text.Root = SerialiseXmlBytes(doc->Raw(), doc->DocumentElement().Raw(), XML_SAVE_NO_DECL);
                } catch (...) {
                    text.Root.clear();
                }
                DoneReading();
                if (withFile && !text.Root.isEmpty()) {
                    text.File = std::move(prolog);
                    text.File += text.Root;
                    text.File += '\n';
                }
            }
            if (withFile) {
                if (!WriteFileBytes(indexFile, text.File))
                    LogError(QStringLiteral("Cannot write ") + indexFile);
                text.File.clear();
            }
            // Compressed later, on a thread the application holds.
            if (m_target) {
                m_backbone = std::move(text.Root);
                if (m_hasRegional)
                    m_regional = std::move(regional);
            }
        });
    }
    // True while the backbone document is still read here.
    bool Reading()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reading;
    }
    // Returns once the backbone document is no longer read here; it may then change.
    void ReleaseDocument()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_reading) {
            m_doneReading.wait_for(lock, std::chrono::milliseconds(15));
            if (!m_reading)
                break;
            if (m_events) {
                lock.unlock();
                m_events();
                lock.lock();
            }
        }
    }
    void Finish()
    {
        m_task.Wait(m_events);
        if (!m_target)
            return;
        m_target->MakeMergedStreamsLater(
            [backboneText = std::move(m_backbone), regionalText = std::move(m_regional),
             withRegional = m_hasRegional](QByteArray& backbone, QByteArray& regional) {
                backbone = Compress(backboneText);
                if (withRegional)
                    regional = Compress(regionalText);
            },
            m_hasRegional);
        m_backbone.clear();
        m_regional.clear();
        m_target = nullptr;
    }

private:
    void DoneReading()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = false;
        m_doneReading.notify_all();
    }
    // The text as the stream keeps it: what a QString of it gives back.
    static QByteArray Compress(const QByteArray& text)
    {
        if (QUtf8StringView(text).isValidUtf8())
            return TApplicationInfo::CompressMergedUtf8(text);
        return TApplicationInfo::CompressMergedUtf8(QString::fromUtf8(text).toUtf8());
    }

    std::function<void()> m_events;
    TBackgroundTask m_task;
    std::mutex m_mutex;
    std::condition_variable m_doneReading;
    bool m_reading = false;
    TApplicationInfo* m_target = nullptr;
    bool m_hasRegional = false;
    QByteArray m_backbone; // the texts until Finish
    QByteArray m_regional;
};

class TTreeUpdate
{
public:
    explicit TTreeUpdate(TVirtualStringTree* tree) : m_tree(tree) { m_tree->BeginUpdate(); }
    ~TTreeUpdate()
    {
        m_tree->EndUpdate();
        m_tree->Invalidate();
    }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TVirtualStringTree* m_tree;
};

// What the merge and the nesting need of the parser and the open application.
TMergeContext MakeMergeContext(const TDmParse& parser, std::function<void()> events)
{
    TMergeContext ctx;
    const TApplicationInfo* open = parser.ApplicationInfo.get();
    if (open) {
        ctx.Region = open->Region.toLower();
        ctx.IsMixedDtd = open->IsMixedDtd;
        ctx.RegionDtdVersion = open->RegionDtdVersion;
        ctx.AppFolderName = open->AppFolderName;
    }
    ctx.TitleNames = TMergeContext::NamesOfTitleList(parser.TitleListOf(ctx.Region));
    const TDmParse* p = &parser;
    ctx.LatestSpecSectionName = [p](const QString& name) { return p->GetLatestSpecSectionName(name); };
    ctx.ProcessEvents = std::move(events);
    return ctx;
}

QString TextOf(const TStringList& list)
{
    return list.ToStringList().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Sequence numbers in merge order: oldest first.
QStringList MergeOrder(const std::unique_ptr<TStringList>& list)
{
    QStringList numbers = list ? list->ToStringList() : QStringList();
    std::sort(numbers.begin(), numbers.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return numbers;
}

// The merge of one build: the sequences of `app`, sorted newest first, into
// one backbone and one regional document.
class TViewMerge
{
public:
    TViewMerge(TApplicationInfo& app, TMergeContext& ctx) : m_app(app), m_ctx(ctx) { Reset(); }

    TDocPtr Index;
    TDocPtr Regional;
    // Every leaf of Index as the cache file's read ahead found it (false: not known).
    bool IndexStampedAsRead = false;

    void Reset()
    {
        Index = std::make_unique<TXmlDocument>();
        Regional = std::make_unique<TXmlDocument>();
        IndexStampedAsRead = false;
        m_indexStamped = false;
        m_regionalStamped = false;
    }
    int Count() const { return m_app.GetSubmissionCount(); }
    TSubmissionInfo* Oldest() const { return m_app.GetSubmissionByIndex(Count() - 1); }
    static QString BackboneOf(const TSubmissionInfo* S)
    {
        return S && S->BackboneInfo ? S->BackboneInfo->BackboneUrl : QString();
    }

    // The oldest sequence's files, comments removed. False when its backbone
    // cannot be read.
    bool LoadOldest()
    {
        const TSubmissionInfo* S = Oldest();
        const QString backbone = BackboneOf(S);
        if (!Index->LoadFromFile(backbone)) {
            LogError(QStringLiteral("TDmParse.AddSubNodesToCurrentNode() error message: cannot read ") + backbone);
            return false;
        }
        RemoveXMLComments(Index->DocumentElement());
        const QString regional = S->RegionXmlFileName;
        if (FileExists(regional) && Regional->LoadFromFile(regional))
            RemoveXMLComments(Regional->DocumentElement());
        return true;
    }

    // Every newer sequence into the oldest one's documents.
    void MergeAll()
    {
        const int n = Count();
        if (n == 1) {
            MergeBackbone(nullptr);
            MergeRegional(nullptr);
            return;
        }
        const double step = 70.0 / n;
        // The files are read ahead on other threads, stamped as the merge
        // would stamp them, and merged here in sequence order.
        std::vector<TDocumentPrefetch::TRequest> requests;
        for (int i = n - 2; i >= 0; --i) {
            const TSubmissionInfo* S = m_app.GetSubmissionByIndex(i);
            requests.push_back({BackboneOf(S), true, true, false});
            requests.push_back({S->RegionXmlFileName, true, true, false});
        }
        const int threads = TDocumentPrefetch::ThreadsFor(int(requests.size()));
        TDocumentPrefetch prefetch(std::move(requests), threads, 4 * threads + 2);
        const auto events = [this] { m_ctx.Yield(); };
        for (int i = n - 2; i >= 0; --i) {
            const TSubmissionInfo* S = m_app.GetSubmissionByIndex(i);
            TDocumentPrefetch::TResult backbone = prefetch.TakeNext(events);
            TDocumentPrefetch::TResult regional = prefetch.TakeNext(events);
            MergeSequence(S, backbone, regional, [&prefetch](TDocPtr doc) { prefetch.Dispose(std::move(doc)); });
            const int k = n - (i + 1);
            MainWindowServices()->SetLoadingProgress(int(step * k) + 22);
        }
    }

    // The sequences at `from` down to the newest merged into a merge of the older
    // ones, as MergeAll merges them.
    void MergeNewest(int from)
    {
        for (int i = from; i >= 0; --i) {
            const TSubmissionInfo* S = m_app.GetSubmissionByIndex(i);
            TDocumentPrefetch::TResult backbone = TDocumentPrefetch::Load({BackboneOf(S), true, true, false});
            TDocumentPrefetch::TResult regional = TDocumentPrefetch::Load({S->RegionXmlFileName, true, true, false});
            MergeSequence(S, backbone, regional, [](TDocPtr) {});
        }
    }

    // The jp merge: comments stay, the regional files are joined block-wise.
    void MergeAllJP()
    {
        const TSubmissionInfo* oldest = Oldest();
        const QString backbone = BackboneOf(oldest);
        if (FileExists(backbone))
            Index->LoadFromFile(backbone);
        else
            LogError(QStringLiteral("File not Exists :") + backbone);
        if (FileExists(oldest->RegionXmlFileName))
            Regional->LoadFromFile(oldest->RegionXmlFileName);
        else
            LogError(QStringLiteral("File not Exists :") + oldest->RegionXmlFileName);
        const int n = Count();
        if (n == 1) {
            MergeBackbone(nullptr);
            MergeJPRegional(nullptr);
            return;
        }
        for (int i = n - 2; i >= 0; --i) {
            const TSubmissionInfo* S = m_app.GetSubmissionByIndex(i);
            const QString path = BackboneOf(S);
            if (FileExists(path)) {
                TXmlDocument work;
                work.LoadFromFile(path);
                MergeBackbone(&work);
            } else {
                MergeBackbone(nullptr);
                LogError(QStringLiteral("File not Exists :") + path);
            }
            if (FileExists(S->RegionXmlFileName)) {
                TXmlDocument work;
                work.LoadFromFile(S->RegionXmlFileName);
                MergeJPRegional(&work);
            }
        }
    }

    // The cached merge: whole documents only. The regional file is required
    // when any sequence has a regional file. With `drafts`, the leaves read
    // ahead in the preloaded documents are handed out with them (backbone, regional).
    bool LoadCached(const QString& indexPath, const QString& regionalPath, TCachedFilesPreload* preload = nullptr,
                    std::array<std::unique_ptr<TLeafDrafts>, 2>* drafts = nullptr)
    {
        TDocPtr index = std::make_unique<TXmlDocument>();
        TDocPtr regional = std::make_unique<TXmlDocument>();
        std::array<std::unique_ptr<TLeafDrafts>, 2> readAhead;
        // Ended before the documents they read go.
        struct TEndDrafts
        {
            std::array<std::unique_ptr<TLeafDrafts>, 2>& drafts;
            ~TEndDrafts()
            {
                for (std::unique_ptr<TLeafDrafts>& d : drafts) {
                    if (d) {
                        d->Cancel();
                        d->Wait(nullptr);
                    }
                }
            }
        } endDrafts{readAhead};
        const auto events = [this] { m_ctx.Yield(); };
        bool indexLoaded = false;
        bool regionalLoaded = false;
        const QString regionalName = Oldest()->RegionXmlFileName;
        IndexStampedAsRead = false;
        bool stamped = false;
        if (preload && preload->Take(indexPath, regionalPath, index, regional, regionalLoaded, events, &stamped)) {
            // Read while the sequences were read.
            indexLoaded = true;
            readAhead[0] = preload->TakeDrafts(false);
            readAhead[1] = preload->TakeDrafts(true);
            index->SetFileName(BackboneOf(Oldest()));
            regional->SetFileName(regionalName);
        } else {
            // The regional file is read beside the backbone.
            TBackgroundTask regionalTask;
            regionalTask.Start([&regional, &regionalLoaded, &regionalPath, &regionalName] {
                regionalLoaded = LoadWholeDocument(*regional, regionalPath, regionalName);
            });
            indexLoaded = LoadWholeDocument(*index, indexPath, BackboneOf(Oldest()));
            regionalTask.Wait(events);
        }
        if (!indexLoaded) {
            LogError(QStringLiteral("File Not Exists : ") + indexPath);
            return false;
        }
        if (!regionalLoaded) {
            if (AnyRegionalFile()) {
                LogError(QStringLiteral("File Not Exists : ") + regionalPath);
                return false;
            }
            if (readAhead[1]) {
                readAhead[1]->Cancel();
                readAhead[1]->Wait(nullptr);
                readAhead[1].reset();
            }
            regional = std::make_unique<TXmlDocument>();
        }
        Index = std::move(index);
        Regional = std::move(regional);
        IndexStampedAsRead = stamped;
        // Every leaf of a cached merge carries its container file.
        m_indexStamped = true;
        m_regionalStamped = true;
        if (drafts) {
            (*drafts)[0] = std::move(readAhead[0]);
            (*drafts)[1] = std::move(readAhead[1]);
        }
        return true;
    }

    // The changes the database reports, applied to the cached merge.
    void ApplyChanges(TDMDB& db)
    {
        const QString missingLog = QStringLiteral("File Not Exists : ");
        {
            const std::unique_ptr<TStringList> list = db.GetIndexUpdateSeqList();
            if (list && list->Count() > 0) {
                TWaitCursor wait;
                LogDebug(QStringLiteral("indexUpdateList:") + TextOf(*list));
                const QStringList numbers = MergeOrder(list);
                for (const QString& number : numbers)
                    RemoveLeafsByContainerFile(Index->DocumentElement(), db.GetDelSeqIndexFilePath(number));
                for (const QString& number : numbers) {
                    for (int i = Count() - 1; i >= 0; --i) {
                        const TSubmissionInfo* S = m_app.GetSubmissionByIndex(i);
                        if (S->SequenceNumber != number)
                            continue;
                        const QString path = BackboneOf(S);
                        if (FileExists(path)) {
                            TXmlDocument work;
                            work.LoadFromFile(path);
                            RemoveXMLComments(work.DocumentElement());
                            MergeBackbone(&work);
                        } else {
                            LogError(missingLog + path);
                        }
                    }
                }
            }
        }
        {
            const std::unique_ptr<TStringList> list = db.GetRegionUpdateSeqList();
            if (list && list->Count() > 0) {
                TWaitCursor wait;
                LogDebug(QStringLiteral("RegionUpdateList :") + TextOf(*list));
                const QStringList numbers = MergeOrder(list);
                for (const QString& number : numbers) {
                    LogDebug(QStringLiteral("DeleteLeafNodeBySequenceNumber :") + number);
                    RemoveLeafsByContainerFile(Regional->DocumentElement(), db.GetDelSeqRegionFilePath(number));
                }
                for (const QString& number : numbers) {
                    const TSubmissionInfo* S = FirstWithNumber(number);
                    if (!S)
                        continue;
                    LogDebug(QStringLiteral("mergeRegionXml :") + number);
                    MergeRegionalFile(S->RegionXmlFileName);
                }
            }
        }
        MainWindowServices()->SetLoadingProgress(55);
        {
            const std::unique_ptr<TStringList> list = db.GetAddSeqList();
            if (list && list->Count() > 0) {
                TWaitCursor wait;
                LogDebug(QStringLiteral("AddSequenceList :") + TextOf(*list));
                for (const QString& number : MergeOrder(list)) {
                    const TSubmissionInfo* S = FirstWithNumber(number);
                    if (!S)
                        continue;
                    const QString path = BackboneOf(S);
                    // A merge saved before the database recorded it must not hold the sequence twice.
                    RemoveLeafsByContainerFile(Index->DocumentElement(), path);
                    RemoveLeafsByContainerFile(Regional->DocumentElement(), S->RegionXmlFileName);
                    if (FileExists(path)) {
                        TXmlDocument work;
                        work.LoadFromFile(path);
                        RemoveXMLComments(work.DocumentElement());
                        MergeBackbone(&work);
                    } else {
                        LogError(QStringLiteral("File not Exists :") + path);
                    }
                    MergeRegionalFile(S->RegionXmlFileName);
                }
            }
        }
        MainWindowServices()->SetLoadingProgress(75);
        {
            const std::unique_ptr<TStringList> list = db.GetDelSeqList();
            if (list && list->Count() > 0) {
                TWaitCursor wait;
                LogDebug(QStringLiteral("DelSequenceList :") + TextOf(*list));
                for (const QString& number : MergeOrder(list)) {
                    RemoveLeafsByContainerFile(Index->DocumentElement(), db.GetDelSeqIndexFilePath(number));
                    RemoveLeafsByContainerFile(Regional->DocumentElement(), db.GetDelSeqRegionFilePath(number));
                }
            }
        }
        MainWindowServices()->SetLoadingProgress(95);
    }

    bool AnyRegionalFile() const
    {
        for (int i = 0; i < Count(); ++i)
            if (FileExists(m_app.GetSubmissionByIndex(i)->RegionXmlFileName))
                return true;
        return false;
    }

private:
    // One newer sequence's files, as read, into the merge.
    void MergeSequence(const TSubmissionInfo* S, TDocumentPrefetch::TResult& backbone,
                       TDocumentPrefetch::TResult& regional, const std::function<void(TDocPtr)>& dispose)
    {
        // The files as read go once merged: their nodes move into the merge.
        struct TMoving
        {
            TMergeContext& ctx;
            ~TMoving() { ctx.MoveSourceNodes = false; }
        } moving{m_ctx};
        m_ctx.MoveSourceNodes = true;
        if (backbone.Exists) {
            if (!backbone.Loaded)
                LogError(QStringLiteral("Cannot read ") + BackboneOf(S));
            MergeBackbone(backbone.Doc.get());
            dispose(std::move(backbone.Doc));
        } else {
            MergeBackbone(nullptr);
            LogError(QStringLiteral("File not Exists :") + BackboneOf(S));
        }
        if (regional.Exists) {
            if (!Regional->IsEmpty()) {
                MergeRegional(regional.Doc.get());
                dispose(std::move(regional.Doc));
            } else {
                // The file as read is the new destination.
                Regional = std::move(regional.Doc);
                m_regionalStamped = false;
                MergeRegional(nullptr);
            }
        } else {
            MergeRegional(nullptr);
        }
    }

    const TSubmissionInfo* FirstWithNumber(const QString& number) const
    {
        for (int i = Count() - 1; i >= 0; --i)
            if (m_app.GetSubmissionByIndex(i)->SequenceNumber == number)
                return m_app.GetSubmissionByIndex(i);
        return nullptr;
    }
    void MergeRegionalFile(const QString& path)
    {
        if (FileExists(path)) {
            TXmlDocument work;
            work.LoadFromFile(path);
            RemoveXMLComments(work.DocumentElement());
            MergeRegional(&work);
        } else {
            LogError(QStringLiteral("File not Exists :") + path);
        }
    }
    // After the first merge the destination is stamped throughout.
    void MergeBackbone(TXmlDocument* source)
    {
        m_ctx.DestinationStamped = m_indexStamped;
        MergeRootChildren(Index.get(), source, m_ctx);
        m_indexStamped = true;
    }
    void MergeRegional(TXmlDocument* source)
    {
        m_ctx.DestinationStamped = m_regionalStamped;
        MergeRegionalXml(Regional.get(), source, m_ctx);
        m_regionalStamped = true;
    }
    void MergeJPRegional(TXmlDocument* source)
    {
        m_ctx.DestinationStamped = m_regionalStamped;
        MergeAdminXml(Regional.get(), source, m_ctx);
        m_regionalStamped = true;
    }

    TApplicationInfo& m_app;
    TMergeContext& m_ctx;
    bool m_indexStamped = false;
    bool m_regionalStamped = false;
};

} // namespace

namespace {

// True when UpdateLatestSpecSectionName would rename a section below `root`.
bool RenamesSpecSections(const TDmParseTexts& texts, const TXmlNode& root)
{
    for (const TXmlNode& child : root.ChildNodes()) {
        if (!child.IsElement() || child.NodeName() == QLatin1String("leaf") || child.ChildCount() == 0)
            continue;
        const QString name = child.NodeName();
        if (!name.startsWith(QLatin1String("m1"), Qt::CaseInsensitive))
            continue;
        if (texts.GetLatestSpecSectionName(name) != name || RenamesSpecSections(texts, child))
            return true;
    }
    return false;
}

} // namespace

void TDmParse::AddSubNodesToCurrentNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode)
{
    AddSubNodesToCurrentNode(TreeView, ParentNode, nullptr);
}

void TDmParse::AddSubNodesToCurrentNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode,
                                        TApplicationInfo* SpecialAppInfo)
{
    if (!TreeView || !ParentNode)
        return;
    const PItemNodeInfo parentRecord = TreeView->GetNodeData<TItemNodeInfo>(ParentNode);
    if (!parentRecord || parentRecord->NodeType != ntCurrent)
        return;
    bool restructure = true;
    TTreeUpdate update(TreeView);
    TApplicationInfo* app = SpecialAppInfo ? SpecialAppInfo : ApplicationInfo.get();
    if (!app)
        return;
    app->SortSubmissions(stSequence);
    if (app->GetSubmissionCount() < 1)
        return;
    if (app->Region.compare(QLatin1String("eaeu"), Qt::CaseInsensitive) == 0) {
        AddEAEUCurrentView(TreeView, ParentNode, *app);
        return;
    }
    m_folderListings.clear();
    m_resolvedFolders.clear();
    // The leaves are those the reader read: the documents it found need no new look-up.
    struct TReadFilesScope
    {
        TDmParse& parse;
        const QSet<QString>* outer;
        ~TReadFilesScope()
        {
            parse.m_existingFiles = outer;
            if (!parse.m_readExistingFiles.isEmpty()) {
                auto found = std::make_shared<QSet<QString>>(std::move(parse.m_readExistingFiles));
                parse.m_readExistingFiles = QSet<QString>();
                parse.Releases().Add([found] { *found = QSet<QString>(); });
            }
            parse.m_readExistingTag = nullptr;
        }
    } readFilesScope{*this, m_existingFiles};
    if (!m_readExistingFiles.isEmpty())
        m_existingFiles = &m_readExistingFiles;

    const QString region = app->Region.toLower();
    const bool mainTree = IsMainTree(TreeView);
    const bool online = MainWindowServices()->IsHandShakeProtocol();
    const bool sameCount = ApplicationInfo && ApplicationInfo->GetSubmissionCount() == app->GetSubmissionCount();
    const bool wwwToc = sameCount && HandshakeMsgProtocolType == ptWWW;

    TMergeContext ctx = MakeMergeContext(*this, [this] { ProcessPendingEvents(); });
    int currentCount = -1; // the database's current rows, once counted
    try {
        if (DMDB)
            ctx.CurrentViewCount = currentCount = DMDB->GetSquenceCurrentCount();
    } catch (const std::exception& e) {
        LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
    }
    TViewMerge merge(*app, ctx);
    // Documents read whole from the cache files, with nothing merged into them,
    // hold only their own nodes and texts: once built they are freed on a
    // thread of their own, after everything declared below has let them go.
    struct TReleaseDocuments
    {
        TViewMerge& merge;
        TReadQueue* queue = nullptr;
        ~TReleaseDocuments()
        {
            if (!queue)
                return;
            auto index = std::make_shared<TDocPtr>(std::move(merge.Index));
            auto regional = std::make_shared<TDocPtr>(std::move(merge.Regional));
            queue->Add([index, regional] {
                index->reset();
                regional->reset();
            });
        }
    } releaseDocuments{merge};
    auto wholeFiles = [&] { releaseDocuments.queue = &Releases(); };
    // The backbone's leaves read ahead with the preloaded cache files: they
    // read merge.Index and end before it changes or goes.
    struct TCachedDrafts
    {
        std::array<std::unique_ptr<TLeafDrafts>, 2> drafts; // backbone, regional
        void End(const std::function<void()>& events, int which = -1)
        {
            for (int i = 0; i < 2; ++i) {
                std::unique_ptr<TLeafDrafts>& d = drafts[size_t(i)];
                if (!d || (which >= 0 && which != i))
                    continue;
                d->Cancel();
                d->Wait(events);
                d.reset();
            }
        }
        // The leaves were read ahead before the reading's documents were all
        // found: their documents are looked up in those on threads of their own.
        void LookUp(const QSet<QString>* existing)
        {
            for (size_t i = 0; i < 2; ++i)
                if (drafts[i])
                    drafts[i]->LookUp(existing, i == 0 ? 4 : 1);
        }
        TLeafDrafts* Index() const { return drafts[0].get(); }
        TLeafDrafts* Regional() const { return drafts[1].get(); }
        ~TCachedDrafts() { End(nullptr); }
    } cachedDrafts;
    TSubmissionInfo* oldest = merge.Oldest();
    const std::function<void()> events = [this] { ProcessPendingEvents(); };
    // The main tree's cache files read ahead are taken below or not wanted.
    struct TDropReadAhead
    {
        std::unique_ptr<TCachedFilesPreload>& files;
        const std::function<void()>& events;
        bool mainTree;
        ~TDropReadAhead()
        {
            if (mainTree && files) {
                files->Drop(events);
                files.reset();
            }
        }
    } dropReadAhead{m_cachedFiles, events, mainTree};
    // The merged files are known to hold the sequences' merge once written.
    struct TSavedMergeRecord
    {
        TDmParse& parser;
        QString folder;
        QStringList sequences;
        std::shared_ptr<std::atomic<bool>> failed;
        ~TSavedMergeRecord()
        {
            if (folder.isEmpty() || (failed && *failed))
                return;
            parser.m_savedMergeFolder = folder;
            parser.m_savedMergeSequences = sequences;
        }
    } savedRecord{*this, QString(), QStringList(), nullptr};
    // Both finish before the merged documents go.
    TCacheWriter writer(events);
    savedRecord.failed = writer.Failures();
    TMergedTexts texts(events);

    // ---- compiled files of the online table of contents
    bool compiledLoaded = false;
    if (wwwToc && QFileInfo(CompiledToCIndexFileName).size() > 0
        && QFileInfo(CompiledToCRegionalFileName).size() > 0) {
        compiledLoaded =
            LoadWholeDocument(*merge.Index, CompiledToCIndexFileName, CompiledToCIndexFileName)
            && LoadWholeDocument(*merge.Regional, CompiledToCRegionalFileName, CompiledToCRegionalFileName);
        if (!compiledLoaded) {
            LogError(QStringLiteral("Cannot read the compiled table of contents: ") + CompiledToCIndexFileName);
            merge.Reset();
        }
    }

    bool useCache = false; // the cache folder's files and the database are kept up to date
    QString cacheFolder;
    if (!compiledLoaded) {
        QElapsedTimer timer;
        timer.start();
        if (region == QLatin1String("jp")) {
            try {
                merge.MergeAllJP();
            } catch (const std::exception& e) {
                LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
                return;
            }
        } else {
            if (!merge.LoadOldest())
                return;
            // Sequences added in progress (Add Sequence) are never cached; the
            // cache's merge of the others is merged onto when they are the newest.
            int added = 0;
            bool addedNewest = true;
            for (int i = 0; mainTree && i < app->GetSubmissionCount(); ++i) {
                if (app->GetSubmissionByIndex(i)->InProcessType != iptInProcess)
                    continue;
                addedNewest = addedNewest && i == added;
                ++added;
            }
            useCache = mainTree && !online && DMDB && !DMDB->ApplicationId.isEmpty() && added == 0;
            if (useCache) {
                // Known again once this build has brought the merged files up to date.
                m_savedMergeFolder.clear();
                m_savedMergeSequences.clear();
            }
            auto mergeOntoSaved = [&]() -> bool {
                if (!AddsIncrementally || online || !addedNewest || added >= app->GetSubmissionCount() || !DMDB
                    || DMDB->ApplicationId.isEmpty() || m_savedMergeFolder.isEmpty()
                    || m_savedMergeFolder != GetTocCacheFolder() + DMDB->ApplicationId + QLatin1Char('/'))
                    return false;
                QStringList others;
                for (int i = added; i < app->GetSubmissionCount(); ++i)
                    others.append(app->GetSubmissionByIndex(i)->SequenceNumber);
                if (others != m_savedMergeSequences)
                    return false;
                try {
                    if (!merge.LoadCached(m_savedMergeFolder + kIndexAll, m_savedMergeFolder + kRegionAll))
                        return false;
                    merge.MergeNewest(added - 1);
                } catch (const std::exception& e) {
                    LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
                    return false;
                }
                return true;
            };
            if (useCache) {
                cacheFolder = GetTocCacheFolder() + DMDB->ApplicationId + QLatin1Char('/');
                if (!QDir().mkpath(cacheFolder)) {
                    LogError(QStringLiteral("Cannot create ") + cacheFolder);
                    useCache = false;
                }
            }
            // The merge from scratch, from the oldest sequence's files on. Its
            // documents hold only their own copies of what was merged into them:
            // they are freed beside the build as the cache files are.
            auto fullMerge = [&]() -> bool {
                try {
                    merge.Reset();
                    if (!merge.LoadOldest())
                        return false;
                    merge.MergeAll();
                    wholeFiles();
                    return true;
                } catch (const std::exception& e) {
                    LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
                    return false;
                }
            };
            // Earlier restructured files no longer match once the merged files change.
            // The texts are taken now; the files are written beside the nesting.
            auto saveMerged = [&] {
                writer.Remove(cacheFolder + kIndexRestructure);
                writer.Remove(cacheFolder + kRegionRestructure);
                QByteArray indexFile, regionalFile;
                if (HasChildren(*merge.Index))
                    indexFile = SerialiseDocument(*merge.Index, true, SerialiseThreads()).File;
                if (HasChildren(*merge.Regional))
                    regionalFile = SerialiseDocument(*merge.Regional, true, SerialiseThreads()).File;
                if (HasChildren(*merge.Index))
                    writer.Write(cacheFolder + kIndexAll, std::move(indexFile));
                else
                    writer.Remove(cacheFolder + kIndexAll);
                if (HasChildren(*merge.Regional))
                    writer.Write(cacheFolder + kRegionAll, std::move(regionalFile));
                else
                    writer.Remove(cacheFolder + kRegionAll);
            };
            // The database records the merge as current once its files are on disk.
            auto recordCurrent = [&] {
                writer.Wait();
                DMDB->UpdateSeqFromCurr();
            };

            if (added > 0) {
                if (!mergeOntoSaved() && !fullMerge())
                    return;
            } else if (!useCache) {
                if (!fullMerge())
                    return;
            } else {
                bool done = false;
                try {
                    if ((currentCount >= 0 ? currentCount : DMDB->GetSquenceCurrentCount()) < 1) {
                        if (!fullMerge())
                            return;
                        LogDebug(QStringLiteral("-- mergeXml cost seconds: ") + Ms(timer));
                        saveMerged();
                        done = true;
                    } else if (DMDB->CheckChange(currentCount)) {
                        LogDebug(QStringLiteral("There are differences cache."));
                        if (merge.LoadCached(cacheFolder + kIndexAll, cacheFolder + kRegionAll)) {
                            merge.ApplyChanges(*DMDB);
                        } else if (!fullMerge()) {
                            return;
                        }
                        saveMerged();
                        recordCurrent();
                        LogDebug(QStringLiteral("-- CheckChange mergeXml cost seconds: ") + Ms(timer));
                        done = true;
                    } else {
                        if (merge.LoadCached(cacheFolder + kIndexRestructure, cacheFolder + kRegionRestructure,
                                             m_cachedFiles.get(), &cachedDrafts.drafts)) {
                            restructure = false;
                            wholeFiles();
                            cachedDrafts.LookUp(m_existingFiles);
                            MainWindowServices()->SetLoadingProgress(95);
                        } else if (merge.LoadCached(cacheFolder + kIndexAll, cacheFolder + kRegionAll)) {
                            wholeFiles();
                            LogDebug(QStringLiteral("The restructured files are missing; nesting the merged files."));
                        } else {
                            if (!fullMerge())
                                return;
                            saveMerged();
                        }
                        recordCurrent();
                        LogDebug(QStringLiteral("-- CheckChange mergeXml cost seconds: ") + Ms(timer));
                        done = true;
                    }
                } catch (const std::exception& e) {
                    LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
                }
                if (done) {
                    savedRecord.folder = cacheFolder;
                    for (int i = 0; i < app->GetSubmissionCount(); ++i)
                        savedRecord.sequences.append(app->GetSubmissionByIndex(i)->SequenceNumber);
                } else {
                    // Neither the files nor the database are touched: they still agree.
                    cachedDrafts.End(events);
                    releaseDocuments.queue = nullptr;
                    useCache = false;
                    restructure = true;
                    if (!fullMerge())
                        return;
                }
            }
        }

        // ---- compiled save
        if (wwwToc && SaveCompiledToc) {
            if (!CompiledToCIndexFileName.trimmed().isEmpty())
                SaveDocument(*merge.Index, CompiledToCIndexFileName, true);
            if (!CompiledToCRegionalFileName.trimmed().isEmpty())
                SaveDocument(*merge.Regional, CompiledToCRegionalFileName, true);
        }
    }

    // ---- shaping the trees
    TXmlNode backboneRoot = merge.Index->DocumentElement();
    if (backboneRoot.IsNull())
        return;
    TXmlNode regionalRoot = HasChildren(*merge.Regional) ? merge.Regional->DocumentElement() : TXmlNode();
    const bool jp = region == QLatin1String("jp");
    // Every leaf stamped: building the nodes only reads the backbone.
    bool backboneStamped = false;

    try {
        const TConfigItem* config = Config();
        const bool logical = config && config->ShowSectionInLogical;
        const bool renames = app->GetSubmissionCount() > 1 && regionalRoot;
        // Leaves read ahead are of the documents as loaded: not once those are reshaped.
        if (logical || restructure || jp)
            cachedDrafts.End(events);
        if (cachedDrafts.Regional()
            && ((ApplicationInfo && ApplicationInfo->Region == QLatin1String("us"))
                || (renames && RenamesSpecSections(*this, regionalRoot))))
            cachedDrafts.End(events, 1);
        if (renames)
            UpdateLatestSpecSectionName(regionalRoot);
        if (logical) {
            QElapsedTimer timer;
            timer.start();
            TStringList reorderList;
            try {
                ::RestructureSectionLogical(backboneRoot, reorderList);
                ::ReorderLogicalSection(backboneRoot, reorderList);
                if (regionalRoot && !jp) {
                    ::RestructureSectionLogical(regionalRoot, reorderList);
                    ::ReorderLogicalSection(regionalRoot, reorderList);
                }
            } catch (const std::exception& e) {
                LogError(QStringLiteral("An error was occured when reset section logical: ") + QString::fromUtf8(e.what()));
            }
            LogDebug(QStringLiteral("-- RestructureSectionLogical cost seconds: ") + Ms(timer));
        }
        if (restructure) {
            QElapsedTimer timer;
            timer.start();
            RestructureMergedXML(backboneRoot, ctx);
            if (regionalRoot) {
                if (jp)
                    RestructureMergedJPRegionXML(regionalRoot, ctx);
                else
                    RestructureMergedXML(regionalRoot, ctx);
            }
            LogDebug(QStringLiteral("-- RestructureMergedXML cost seconds: ") + Ms(timer));
        }
        // Trees read unchanged from the restructured files are not written again.
        // One serialisation gives the file and the stream; the files are written
        // and the streams compressed while the nodes are built.
        const bool saveRestructured = !jp && useCache && (restructure || logical);
        const bool keepStreams = mainTree && !online && ApplicationInfo;
        if (saveRestructured || keepStreams || releaseDocuments.queue)
            backboneStamped = (merge.IndexStampedAsRead && !logical && !restructure)
                || EveryLeafStampedOnThreads(backboneRoot.Raw(), SerialiseThreads());
        if (saveRestructured || keepStreams) {
            TDocumentText regionalText;
            if (regionalRoot)
                regionalText = SerialiseDocument(*merge.Regional, saveRestructured, SerialiseThreads());
            if (saveRestructured) {
                if (regionalRoot)
                    writer.Write(cacheFolder + kRegionRestructure, std::move(regionalText.File));
                else
                    writer.Remove(cacheFolder + kRegionRestructure);
            }
            texts.Start(*merge.Index, backboneStamped, saveRestructured ? cacheFolder + kIndexRestructure : QString(),
                        keepStreams ? ApplicationInfo.get() : nullptr, std::move(regionalText.Root),
                        bool(regionalRoot));
        }
    } catch (const std::exception& e) {
        LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
        if (useCache) {
            // Never leave a half-shaped tree to be loaded as the finished one.
            texts.Finish();
            writer.Remove(cacheFolder + kIndexRestructure);
            writer.Remove(cacheFolder + kRegionRestructure);
        }
        return;
    }

    // The leaves of each of modules 2 to 5 are read ahead on workers while the
    // module before it is built; those of module 1 just before it is.
    const QString ectdNum = BackboneInfoManager ? BackboneInfoManager->EctdNum : QString();
    const QList<TXmlNode> backboneModules = backboneRoot.ChildElements();
    std::vector<std::unique_ptr<TLeafDrafts>> moduleDrafts(static_cast<size_t>(backboneModules.size()));
    auto startDrafts = [&](int i) {
        if (cachedDrafts.Index() || i < 1 || i >= backboneModules.size())
            return;
        std::vector<const xmlNode*> leaves = TLeafDrafts::LeavesUnder(backboneModules[i].Raw());
        const int threads = TLeafDrafts::ThreadsFor(leaves.size());
        if (threads < 1)
            return;
        auto drafts = std::make_unique<TLeafDrafts>();
        drafts->Start(*this, std::move(leaves), threads, ectdNum, m_existingFiles);
        moduleDrafts[static_cast<size_t>(i)] = std::move(drafts);
    };
    startDrafts(1);
    struct TDraftScope
    {
        TLeafDrafts*& slot;
        TLeafDrafts* outer;
        ~TDraftScope() { slot = outer; }
    } draftScope{m_leafDrafts, m_leafDrafts};

    // ---- module 1
    try {
        if (regionalRoot) {
            const TRegionalShape shape = CheckRegionalStructure(regionalRoot);
            const int s = shape.Module1Index;
            if (shape.HasModule1 && !jp && s < shape.ChildCount) {
                if (ApplicationInfo && ApplicationInfo->Region == QLatin1String("us"))
                    USFormsStep(regionalRoot, true);
                const TXmlNode X = regionalRoot.ChildElements().value(s);
                TLeafDrafts drafts;
                if (TLeafDrafts* ahead = cachedDrafts.Regional()) {
                    ahead->Wait(events);
                    m_leafDrafts = ahead;
                    LogDebug(QStringLiteral("-- The regional leaves were read ahead with the cached files."));
                } else {
                    std::vector<const xmlNode*> leaves = TLeafDrafts::LeavesUnder(X.Raw());
                    const int threads = TLeafDrafts::ThreadsFor(leaves.size());
                    if (threads > 0) {
                        drafts.Read(*this, std::move(leaves), threads, ectdNum, events, m_existingFiles);
                        m_leafDrafts = &drafts;
                    }
                }
                TSectionInfo* section = nullptr;
                PItemNodeInfo record = nullptr;
                if (PVirtualNode node = AddSectionNode(TreeView, ParentNode, X, oldest, section, record)) {
                    record->ParentItemNodeInfo = nullptr;
                    AddLeafAndSectionNodes(TreeView, X, record, section, oldest, node);
                }
                m_leafDrafts = draftScope.outer;
                cachedDrafts.End(events, 1);
                // The nodes hold what they need: the module's elements go now,
                // or with the document when that is freed beside the build.
                if (!releaseDocuments.queue)
                    regionalRoot.RemoveChild(X);
            } else if (shape.HasModule1 && jp && s < shape.ChildCount) {
                const TXmlNode X = regionalRoot.ChildElements().value(s);
                const TXmlNode content = X.FirstChildElement();
                if (content)
                    AddJPModule1Nodes(TreeView, ParentNode, content, oldest);
            }
        }

        // ---- modules 2 to 5
        QElapsedTimer timer;
        timer.start();
        const QList<TXmlNode>& children = backboneModules;
        QList<TXmlNode> done;
        if (cachedDrafts.Index()) {
            cachedDrafts.Index()->Wait(events);
            LogDebug(QStringLiteral("-- The backbone's leaves were read ahead with the cached files."));
        }
        for (int i = 1; i < children.size(); ++i) {
            ProcessPendingEvents();
            const TXmlNode& X = children[i];
            TLeafDrafts* drafts =
                cachedDrafts.Index() ? cachedDrafts.Index() : moduleDrafts[static_cast<size_t>(i)].get();
            if (drafts)
                drafts->Wait(events);
            m_leafDrafts = drafts;
            startDrafts(i + 1);
            TSectionInfo* section = nullptr;
            PItemNodeInfo record = nullptr;
            if (PVirtualNode node = AddSectionNode(TreeView, ParentNode, X, oldest, section, record)) {
                record->ParentItemNodeInfo = nullptr;
                AddLeafAndSectionNodes(TreeView, X, record, section, oldest, node);
            }
            m_leafDrafts = draftScope.outer;
            moduleDrafts[static_cast<size_t>(i)].reset();
            // The nodes hold what they need: the module's elements go now, or
            // once the backbone's text is written, without waiting for it.
            done.append(X);
            if (!texts.Reading() || i + 1 == children.size()) {
                texts.ReleaseDocument();
                for (const TXmlNode& module : done) {
                    if (!releaseDocuments.queue || !backboneStamped || module.Raw()->parent != backboneRoot.Raw()) {
                        backboneRoot.RemoveChild(module);
                        continue;
                    }
                    // Only read here from now on: freed beside the build, before the document.
                    xmlNode* raw = module.Raw();
                    xmlUnlinkNode(raw);
                    releaseDocuments.queue->Add([raw] { xmlFreeNode(raw); });
                }
                done.clear();
            }
        }
        LogDebug(QStringLiteral("-- m2 to m5 nodes cost seconds: ") + Ms(timer));
    } catch (const std::exception& e) {
        LogRoutineError("TDmParse", "AddSubNodesToCurrentNode", e);
    }
}

// ---------------------------------------------------------------- nesting hooks

void TDmParse::RestructureSectionLogical(TXmlNode& parent)
{
    TStringList reorderList;
    ::RestructureSectionLogical(parent, reorderList);
    ::ReorderLogicalSection(parent, reorderList);
}

QString TDmParse::GetKRLeafModifyFile(TLeafInfo* L)
{
    if (!L || !ApplicationInfo)
        return QString();
    const TMergeContext ctx = MakeMergeContext(*this, [this] { ProcessPendingEvents(true); });
    return ::GetKRLeafModifyFile(L, ApplicationInfo.get(), ctx);
}
