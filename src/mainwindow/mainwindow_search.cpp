// The main window's deferred repaints and log clean-up, the same-file workers
// with their end events, and the search result pane: the worker's rows, their
// click, open, remove, clear, stop and export commands.

#include "mainwindow/mainwindow.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/exports/listexports.h"
#include "core/folders/folders.h"
#include "core/lang/savefiledialog.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/common/commontext.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/dialogs/frmsearch.h"
#include "mainwindow/logcleanup.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/popupstates.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/samefile.h"
#include "treeviews/searchengine.h"
#include "treeviews/searchthread.h"
#include "treeviews/treeimages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The key is taken as Latin-1 and looked up through a static call, so captions and messages can be
// fetched before a parser object exists.
QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// A null tree or a null node gives a null record, so callers pass either one unchecked and test
// just the result.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t && n ? t->GetNodeData<TItemNodeInfo>(n) : nullptr;
}

// The item data role, on column 0, under which a result row keeps the address of its node record
// as a quintptr. SearchRowRecord reads it back. The row does not own the record, so the address is
// good only while the tree keeps that node's data.
constexpr int kRecordRole = Qt::UserRole + 7;

// The UI side of a running search: everything the worker shows.
class TMainSearchSink final : public QObject, public ISearchSink
{
    Q_OBJECT
public:
    // The sink is a direct child of the window under a fixed object name. SinkOf, RunningSearch,
    // AddSearchHit and the remove commands find it by that name, so a change here must be made in
    // all of them.
    explicit TMainSearchSink(TFrmMain& frm) : QObject(&frm), f(frm) { setObjectName(QStringLiteral("SearchSink")); }

    // The search in progress, or null when there is none. StartSearchWorker sets it; the thread's
    // finished handler or StopBackgroundWorkers clears it.
    TSearchThread* Worker = nullptr;
    // The tree the current search walks, set by StartSearchWorker before the thread starts.
    // RestoreFocus needs it to know which tree to repaint.
    TVirtualStringTree* Tree = nullptr;
    // The node that had the focus when a search other than a study search began, so that the end
    // of the search can give the focus back.
    PVirtualNode Focused = nullptr;
    // The records of the leaf rows now in lvSearchResult, used to turn away a record that is hit
    // twice without scanning the list. Section rows are not entered here.
    QSet<PItemNodeInfo> Listed;
    // One row per document: the row of each listed leaf, by SearchLeafKey.
    QHash<QString, QTreeWidgetItem*> LeafRows;

    // Empties just the list this kind of search will fill. After a study search the document rows
    // of an earlier search are therefore still there, and so are Listed and LeafRows, which
    // describe them.
    void SearchStarted(bool study) override
    {
        f.pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
        if (study) {
            f.lvSearchResultSTF->clear();
        } else {
            f.lvSearchResult->clear();
            Listed.clear();
            // The list's clear() above has deleted the row items, so the pointers kept here must
            // go with them. Otherwise the next hit with the same key would reach a deleted row.
            LeafRows.clear();
            Focused = Tree ? Tree->FocusedNode() : nullptr;
            f.ShowStatusText(T("msg.searchthread.search.running"));
        }
    }
    void AddHit(TVirtualStringTree* tree, PVirtualNode node, bool study) override
    {
        f.AddSearchHit(tree, node, study);
    }
    void ShowLists(bool study)
    {
        f.lvSearchResult->setVisible(!study);
        f.lvSearchResultSTF->setVisible(study);
        f.lvSearchResultAnno->setVisible(false);
    }
    // Runs at the end of searches that are not study searches, whether completed or stopped. When
    // no node had the focus at the start, the focus stays where it is now and the tree is just
    // repainted.
    void RestoreFocus()
    {
        if (!Tree)
            return;
        if (Focused)
            Tree->SetFocusedNode(Focused);
        Tree->Invalidate();
    }
    void SearchCompleted(bool study) override
    {
        f.ShowStatusText(T("msg.searchthread.search.completed"));
        const QTreeWidget* list = study ? f.lvSearchResultSTF : f.lvSearchResult;
        // The figure counts rows, not hits: a document met under two nodes but merged into one row
        // by AddSearchHit counts once. Twelve rows give the caption followed by " [12]".
        f.pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption") + QStringLiteral(" [") +
                                      QString::number(list->topLevelItemCount()) + QStringLiteral("]"));
        ShowLists(study);
    }
    // Second step of a completed search: it brings the search commands back and wipes the
    // "completed" text that SearchCompleted put in the status bar.
    void SearchCompletedEnd(bool study) override
    {
        f.StopSearch = false;
        f.EnableSearchRelatedControls(true);
        if (!study)
            RestoreFocus();
        f.ShowStatusText(QString());
    }
    // A stopped search keeps the rows found so far and shows their list, but the tab caption stays
    // without the row count that SearchCompleted would add.
    void SearchStopped(bool study) override
    {
        f.SetSearchingLabelVisible(false);
        ShowLists(study);
        f.StopSearch = false;
        f.EnableSearchRelatedControls(true);
        f.ShowStatusText(T("msg.searchthread.search.stopped"));
        if (!study)
            RestoreFocus();
    }
    void SearchStoppedEnd(bool) override { f.ShowStatusText(QString()); }
    void SearchFinished() override
    {
        f.SetSearchingLabelVisible(false);
        f.isSearching = false;
    }

private:
    TFrmMain& f;
};

// Creates the sink on first use. The constructor gives it the name searched for here, so later
// calls find the same object and the window has one sink for its whole life.
TMainSearchSink* SinkOf(TFrmMain& f)
{
    auto* s = FindChildOf<TMainSearchSink>(&f, QStringLiteral("SearchSink"), Qt::FindDirectChildrenOnly);
    return s ? s : new TMainSearchSink(f);
}

// Gives an empty string while no application is loaded. Comparisons with codes such as "jp" then
// fail, so callers take their ordinary path without a null check of their own.
QString SafeRegion(const TDmParse* p)
{
    return p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
}

} // namespace

// ------------------------------------------------------------------ timers

void TFrmMain::Timer3Timer()
{
    // Stopping the timer first makes each start good for a single repaint, so several changes made
    // before it fires share one redraw of both trees.
    Timer3->stop();
    VSTeCTDTOC->Tree()->Invalidate();
    VSTeCTDSV->Tree()->Invalidate();
}

void TFrmMain::Timer4Timer()
{
    // One repaint for each start, as with Timer3, here for the category view.
    Timer4->stop();
    VSTSTFCategoryView->Tree()->Invalidate();
}

void TFrmMain::tmrClearLogTimer()
{
    tmrClearLog->stop();
    // A folder set in LogFolderOverride replaces the default one completely. Without a
    // configuration item the clean-up runs with 30 as its term.
    const QString folder = LogFolderOverride.isEmpty() ? GetDataFolder() + QStringLiteral("logs/") : LogFolderOverride;
    ClearOldLogFiles(folder, m_configItem ? m_configItem->LogTerm : 30);
}

// ------------------------------------------------------------------ same-file workers

QString TFrmMain::SameFileAddress(const TLeafInfo* leaf) const
{
    // The address by which two leaves count as the same file. With a handshake message whose
    // FnGetToC is set it is the document URL, otherwise the leaf's own url field. A null leaf
    // gives an empty address.
    if (!leaf)
        return QString();
    if (m_handshakeMsg && m_handshakeMsg->FnGetToC)
        return GetLeafDocumentURL(leaf);
    return leaf->url;
}

namespace {

// How soon a build held back by the top-level expansion looks again.
constexpr int kSameFileRetryMs = 20;

// Gathers what the same-file search needs from the parser and copies it into a snapshot, which the
// workers then use instead of the live model. The synchronous build and both kinds of worker go
// through here, so they compare files by the same rules.
TSameFileSnapshot SnapshotOf(TFrmMain& f, const TItemNodeInfo* start)
{
    const TDmParse* p = f.Parser();
    // Without a parser or backbone manager the kind falls back to the application type, and the
    // application pointer may be null as well.
    const TBackboneType kind = p && p->BackboneInfoManager ? p->BackboneInfoManager->BackboneType : btApplication;
    const TApplicationInfo* app = p ? p->ApplicationInfo.get() : nullptr;
    // A single submission is passed on only for a submission backbone. For an application it stays
    // null, and for the remaining kinds the flag below is set instead.
    const TSubmissionInfo* single = kind == btSubmission && p ? p->SubmissionInfo : nullptr;
    const bool other = kind != btApplication && kind != btSubmission;
    return TakeSameFileSnapshot(app, single, other, start,
                                [&f](const TLeafInfo* leaf) { return f.SameFileAddress(leaf); });
}

} // namespace

// Builds the list at once on the calling thread, for windows that need the answer now, while the
// workers do the same job in the background. A null item is allowed and means there is no starting
// node.
void TFrmMain::BuildReferrencedFileList(QList<PItemNodeInfo>& ALeafList, const TItemNodeInfo* aItemNodeInfo)
{
    // Cleared before the type test, so a node of an unsuitable type leaves the caller with an
    // empty list and not with the result of an earlier call.
    ALeafList.clear();
    if (aItemNodeInfo && aItemNodeInfo->NodeType != ntLeaf && aItemNodeInfo->NodeType != ntSTFLeaf &&
        aItemNodeInfo->NodeType != ntSubmission)
        return;
    ApplySameFileHits(FindSameFileHits(SnapshotOf(*this, aItemNodeInfo)), ALeafList);
}

void TFrmMain::StartSameFileWorker(TVirtualStringTree* tree)
{
    // One build per tree at a time: a worker that has not begun yet serves
    // this request too, and takes its snapshot when it begins, so that it sees
    // every expansion made meanwhile.
    for (TThreadReferencedTheSameFile* w : std::as_const(threadList)) {
        // Neither running nor finished means that the worker is still waiting for
        // BeginSameFileWorker. Ten expansions in one command thus leave one waiting worker for the
        // tree, not ten.
        if (w->vstTree == tree && !w->isRunning() && !w->isFinished()) {
            threadRSEnd = false;
            return;
        }
    }
    auto* w = new TThreadReferencedTheSameFile();
    w->MainHandle = this;
    // The counter is shared with the folder view's worker, so no two workers carry the same
    // number, and an end event can be matched to its worker by number alone.
    w->Serial = ++SameFileSerial;
    w->vstTree = tree;
    w->aGloLeafList = &GloLeafList;
    // The list owns the worker from here on. It is deleted in WMReferencedSameFileDone or in
    // StopBackgroundWorkers.
    threadList.append(w);
    threadRSEnd = false;
    // Started once control returns to the event loop, so that the expansions
    // of one command share one build; while another build of the tree runs,
    // its end starts this one.
    const int serial = w->Serial;
    // The queued call carries the serial and not the pointer, because StopBackgroundWorkers may
    // delete the worker before the call runs. The lookup by serial then finds nothing and the call
    // ends quietly.
    QMetaObject::invokeMethod(
        this, [this, serial] { BeginSameFileWorker(serial); }, Qt::QueuedConnection);
}

// Reached from the queued call, from the retry timer and from the end of the previous build. More
// than one of them may come for the same worker, so a worker that is gone, running or finished is
// left alone.
void TFrmMain::BeginSameFileWorker(int serial)
{
    TThreadReferencedTheSameFile* w = nullptr;
    for (TThreadReferencedTheSameFile* x : std::as_const(threadList))
        if (x->Serial == serial)
            w = x;
    if (!w || w->isRunning() || w->isFinished())
        return;
    // Builds of one tree run one after another, while different trees may build at the same time.
    // Nothing is rescheduled here: WMReferencedSameFileDone looks for a waiting worker of its tree
    // and calls this method again.
    for (TThreadReferencedTheSameFile* x : std::as_const(threadList))
        if (x != w && x->vstTree == w->vstTree && x->isRunning())
            return;
    // While the top-level expansion fills node after node, one build after its
    // end sees every fill: the builds in between would each copy the whole
    // application on this thread only to be overtaken.
    if (VSTeCTDExpanding) {
        // Asks again every 20 ms until the expansion has ended. The chain also ends by itself when
        // the worker has been removed meanwhile, since its serial is no longer found.
        QTimer::singleShot(kSameFileRetryMs, this, [this, serial] { BeginSameFileWorker(serial); });
        return;
    }
    // Taken at the last moment and before start(), so the thread finds a complete copy that
    // includes the expansions made while it was waiting.
    w->Snapshot = SnapshotOf(*this, nullptr);
    w->start();
}

// Starts the folder view's build for an application backbone outside the "jp" region. Unlike the
// tree builds, a request made while one is under way is dropped and not kept for later.
void TFrmMain::StartFolderViewSameFileWorker()
{
    const TDmParse* p = Parser();
    if (!p || !p->BackboneInfoManager || p->BackboneInfoManager->BackboneType != btApplication ||
        SafeRegion(p) == QLatin1String("jp") || aThreadFVReferencedSame)
        return;
    auto* w = new TThreadFVReferencedSameFile();
    w->Snapshot = SnapshotOf(*this, nullptr);
    w->MainHandle = this;
    w->Serial = ++SameFileSerial;
    w->vstFVTree = VSTFolder->Tree();
    // This pointer also serves as the "running" mark: a new build is refused until
    // WMFVReferencedSameFileDone or StopBackgroundWorkers sets it back to null.
    aThreadFVReferencedSame = w;
    threadFVRSEnd = false;
    w->start();
}

// Handles a worker's end on the window's thread: it joins the thread, applies the result, deletes
// the worker and starts the next waiting build of the same tree. An event whose serial is no
// longer listed is ignored.
void TFrmMain::WMReferencedSameFileDone(int serial)
{
    TThreadReferencedTheSameFile* w = nullptr;
    for (TThreadReferencedTheSameFile* x : std::as_const(threadList))
        if (x->Serial == serial)
            w = x;
    if (!w)
        return;
    // The event can arrive while the thread is still on its way out, and destroying a QThread that
    // is running ends the program, so it is joined before the delete below.
    w->wait();
    // A worker told to stop may hold a partial result, so it is thrown away.
    if (!w->Stop)
        w->Finish(SafeRegion(Parser()));
    // Kept aside because the worker is deleted before its tree is needed to find the next build.
    TVirtualStringTree* tree = w->vstTree;
    threadList.removeOne(w);
    delete w;
    // True only when no worker of any tree is left, including those still waiting to begin.
    threadRSEnd = threadList.isEmpty();
    // A request made while this one ran.
    for (TThreadReferencedTheSameFile* x : std::as_const(threadList))
        if (x->vstTree == tree && !x->isRunning() && !x->isFinished()) {
            BeginSameFileWorker(x->Serial);
            break;
        }
}

// The folder view's counterpart of the method above. There is a single worker, so the serial
// serves to reject an event left over from an earlier one.
void TFrmMain::WMFVReferencedSameFileDone(int serial)
{
    TThreadFVReferencedSameFile* w = aThreadFVReferencedSame;
    if (!w || w->Serial != serial)
        return;
    w->wait();
    if (!w->Stop)
        w->Finish();
    // Cleared so that the next request can start a build; until then StartFolderViewSameFileWorker
    // refuses.
    aThreadFVReferencedSame = nullptr;
    delete w;
    threadFVRSEnd = true;
}

// Ends the background work and returns only when the threads are joined and their objects deleted,
// so the model they belong to can be replaced afterwards. Calls still queued for
// BeginSameFileWorker are harmless then, as their serials are no longer listed.
void TFrmMain::StopBackgroundWorkers()
{
    StopVerification();
    if (TSearchThread* s = RunningSearch()) {
        s->StopAndJoin();
        // Cleared by hand together with the flags below. A finished call that is still queued then
        // sees that its worker is no longer the current one and does nothing.
        SinkOf(*this)->Worker = nullptr;
        delete s;
        isSearching = false;
        StopSearch = false;
        SetSearchingLabelVisible(false);
        EnableSearchRelatedControls(true);
    }
    // The stop flags are all set before the first wait, so the threads wind down side by side and
    // the total delay is about that of the slowest, not the sum.
    for (TThreadReferencedTheSameFile* w : std::as_const(threadList))
        w->Stop = true;
    if (aThreadFVReferencedSame)
        aThreadFVReferencedSame->Stop = true;
    for (TThreadReferencedTheSameFile* w : std::as_const(threadList)) {
        w->wait();
        delete w;
    }
    threadList.clear();
    threadRSEnd = true;
    if (aThreadFVReferencedSame) {
        aThreadFVReferencedSame->wait();
        delete aThreadFVReferencedSame;
        aThreadFVReferencedSame = nullptr;
    }
    threadFVRSEnd = true;
    // Their end events name workers that are gone.
    QCoreApplication::removePostedEvents(this, TSameFileDoneEvent::TocDone);
    QCoreApplication::removePostedEvents(this, TSameFileDoneEvent::FolderDone);
}

// Marks nodes from GloLeafList as it stands, the list that tree workers are given to work with. No
// build is started here, so nodes are marked by the latest finished one.
void TFrmMain::MarkCrossReferences(TVirtualStringTree* tree, PVirtualNode node)
{
    MarkSameFileNodes(tree, GloLeafList, SafeRegion(Parser()), node);
}

// Takes the end events of the same-file workers and leaves the rest to QMainWindow. The cast is
// valid only after the type test, and just the serial is used, so an event may safely outlive its
// worker.
bool TFrmMain::event(QEvent* e)
{
    if (e->type() == TSameFileDoneEvent::TocDone) {
        WMReferencedSameFileDone(static_cast<TSameFileDoneEvent*>(e)->Serial);
        return true;
    }
    if (e->type() == TSameFileDoneEvent::FolderDone) {
        WMFVReferencedSameFileDone(static_cast<TSameFileDoneEvent*>(e)->Serial);
        return true;
    }
    return QMainWindow::event(e);
}

// ------------------------------------------------------------------ search pane

void TFrmMain::SetSearchingLabelVisible(bool isVisible)
{
    btnStopSearchEx->setVisible(isVisible);
    lbSearching->setVisible(isVisible);
}

// Shows or hides the search commands for the current region. For "jp", "eaeu" and "kr" the two
// study commands stay hidden even with IsEnable true, while miSearch appears. The region is read
// at the time of the call, so call this again after another application is loaded.
void TFrmMain::EnableSearchRelatedControls(bool IsEnable)
{
    const QString region = SafeRegion(Parser());
    const bool studyHidden = region == QLatin1String("jp") || region == QLatin1String("eaeu") || region == QLatin1String("kr");
    miSearch->setVisible(IsEnable);
    StudySearch1->setVisible(IsEnable && !studyHidden);
    DisplayStudyList1->setVisible(IsEnable && !studyHidden);
    btnSearch->setEnabled(IsEnable);
}

// Looks for the sink without creating it, unlike SinkOf, so a mere question about the state
// changes nothing. No sink means that no search has been started yet.
TSearchThread* TFrmMain::RunningSearch() const
{
    auto* s = FindChildOf<TMainSearchSink>(this, QStringLiteral("SearchSink"), Qt::FindDirectChildrenOnly);
    return s ? s->Worker : nullptr;
}

// Takes ownership of the worker and starts it. Another search still in progress is stopped, joined
// and deleted first, so the sink serves one worker at a time.
void TFrmMain::StartSearchWorker(TSearchThread* worker)
{
    TMainSearchSink* sink = SinkOf(*this);
    if (sink->Worker && sink->Worker != worker) {
        sink->Worker->StopAndJoin();
        delete sink->Worker;
    }
    sink->Worker = worker;
    // The study flag is tested first, so IsTocView matters only for searches that are not study
    // searches.
    sink->Tree = worker->IsStudy ? worker->myVSTSTF : (worker->IsTocView ? worker->myVSTeCTD : worker->myVSTSequence);
    worker->Sink = sink;
    worker->UiContext = sink;
    worker->BatchSize = SearchBatchSize;
    isSearching = true;
    StopSearch = false;
    // With the sink as context the handler runs on the sink's thread, not on the worker's. The
    // comparison guards against a worker that was replaced or deleted meanwhile: its pointer is
    // compared but not followed.
    connect(worker, &QThread::finished, sink, [this, sink, worker] {
        if (sink->Worker == worker) {
            sink->Worker = nullptr;
            isSearching = false;
            worker->deleteLater();
        }
    });
    worker->start();
}

// Turns a hit into a row according to the type of its record. Study nodes go to the study list,
// leaves to the document list, and sections to either, depending on the kind of search. Node types
// not named here add nothing.
void TFrmMain::AddSearchHit(TVirtualStringTree* tree, PVirtualNode node, bool study)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return;
    // Set before the type is looked at, because the click and open commands later need to know
    // which tree the record came from.
    r->BelongTovstTree = tree;
    // Adds a row and ties record and node together. The record's address must be stored before
    // lvSearchResultGetSubItemImage is called, as that method reads it back from the row to choose
    // the icon.
    const auto row = [&](QTreeWidget* list, const QStringList& texts) {
        auto* item = new QTreeWidgetItem(texts);
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
        list->addTopLevelItem(item);
        r->BelongToNode = node;
        lvSearchResultGetSubItemImage(item);
        return item;
    };
    const QString appRegion = SafeRegion(Parser());
    switch (r->NodeType) {
    case ntSTFCompositeSection:
        if (r->STFLeafInfo)
            row(lvSearchResultSTF, {r->STFLeafInfo->STFStudyID, r->STFLeafInfo->STFTitle});
        return;
    case ntStudySection:
        if (r->StudySection)
            row(lvSearchResultSTF, {r->StudySection->StudyID, r->StudySection->StudyTitle});
        return;
    case ntSection: {
        if (!r->SectionInfo)
            return;
        if (!study) {
            // The sequence number is filled in only for a hit in the sequence view. A section
            // found in the table of contents leaves that column empty.
            const QString seq = tree == VSTeCTDSV->Tree() && r->SectionInfo->SubmInfo
                                    ? r->SectionInfo->SubmInfo->SequenceNumber
                                    : QString();
            row(lvSearchResult, {QString(), QString(), seq, r->SectionInfo->CompositeName, QString(), QString()});
        } else if (QStringList{"eu", "us", "ca", "au", "za", "gc", "jo", "ch", "th", "cn"}.contains(appRegion) &&
                   r->SectionInfo->TagName == QLatin1String("node-extension")) {
            // In a study search a section gives a row only when it is a node-extension and the
            // region is one of those listed above. Other sections are passed over.
            row(lvSearchResultSTF, {QStringLiteral("node-extension"), r->SectionInfo->CompositeName});
        }
        return;
    }
    case ntLeaf: {
        TLeafInfo* L = r->LeafInfo;
        if (!L)
            return;
        // The sink's tables answer the duplicate tests quickly. Without a sink the loops below do
        // the same by scanning the rows, which is why they carry "!sink" in their conditions.
        auto* sink = FindChildOf<TMainSearchSink>(this, QStringLiteral("SearchSink"), Qt::FindDirectChildrenOnly);
        if (sink ? sink->Listed.contains(r) : false)
            return;
        for (int i = 0; !sink && i < lvSearchResult->topLevelItemCount(); ++i)
            if (SearchRowRecord(lvSearchResult->topLevelItem(i)) == r)
                return;
        // A document found under the current view and under its sequence is
        // listed once, as the sequence's node.
        const QString key = SearchLeafKey(L);
        // A row with the same key stands for the same document even when it was reached through
        // another node, and so through another record.
        QTreeWidgetItem* listed = sink ? sink->LeafRows.value(key) : nullptr;
        for (int i = 0; !sink && !listed && i < lvSearchResult->topLevelItemCount(); ++i) {
            const PItemNodeInfo o = SearchRowRecord(lvSearchResult->topLevelItem(i));
            if (o && o->NodeType == ntLeaf && o->LeafInfo && SearchLeafKey(o->LeafInfo) == key)
                listed = lvSearchResult->topLevelItem(i);
        }
        if (listed) {
            const PItemNodeInfo o = SearchRowRecord(listed);
            // The row moves to the new node only when it now points under the current view and the
            // new node does not. Found first under the current view and then under its sequence,
            // the document's row is redirected; found in the reverse order, the row stays as it
            // is.
            if (o && o->BelongTovstTree == tree && IsUnderCurrentView(tree, o->BelongToNode) &&
                !IsUnderCurrentView(tree, node)) {
                // Only Listed has to change: the key and the row item are the same as before, so
                // the entry in LeafRows still holds.
                if (sink) {
                    sink->Listed.remove(o);
                    sink->Listed.insert(r);
                }
                listed->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
                r->BelongToNode = node;
            }
            return;
        }
        if (sink)
            sink->Listed.insert(r);
        const quint8 status = GetLeafLifecycleStatus(L);
        QTreeWidgetItem* item =
            row(lvSearchResult, {QString(), QString(), L->SubmInfo ? L->SubmInfo->SequenceNumber : QString(), L->title,
                                 GetLeafDocumentURL(L), GetLifecycleStatusStr(status)});
        if (sink)
            sink->LeafRows.insert(key, item);
        // The status doubles as the index of its picture, hence the bounds test. A current leaf
        // whose operation is "new" is the ordinary case and gets no icon.
        if (!(status == lcsCurrent && L->operation == QLatin1String("new")) && status < ImageListTree().size())
            item->setIcon(0, ImageListTree().at(status));
        // A hit in a hidden module shows that module again.
        QString module = GetNodeBelongingModule(tree, node);
        // Hits in the "cn" module are handled with the buttons of module 1.
        if (module == QLatin1String("cn"))
            module = QStringLiteral("m1");
        QToolButton* buttons[][3] = {{tbM1, tbM1sv, tbAVM1}, {tbM2, tbM2sv, tbAVM2}, {tbM3, tbM3sv, tbAVM3},
                                     {tbM4, tbM4sv, tbAVM4}, {tbM5, tbM5sv, tbAVM5}};
        for (int i = 0; i < 5; ++i) {
            // Index 0 stands for module 1, so "m3" matches at i = 2. A first button that is not
            // checked means the module is showing already and nothing has to be done.
            if (module != QStringLiteral("m%1").arg(i + 1) || !buttons[i][0] || !buttons[i][0]->isChecked())
                continue;
            for (QToolButton* b : buttons[i])
                if (b)
                    b->setChecked(false);
            // setChecked() does not emit clicked(), so the click handler is called directly, once
            // the module's three buttons agree.
            tbM1Click(buttons[i][0]);
        }
        return;
    }
    default:
        return;
    }
}

// Identifies a document by its submission, leaf ID, address and operation. The same ID in two
// submissions gives two keys, and so two rows. The submission enters as a memory address, so keys
// are good only while the model stays loaded and must not be stored.
QString TFrmMain::SearchLeafKey(const TLeafInfo* leaf)
{
    if (!leaf)
        return QString();
    return QString::number(reinterpret_cast<quintptr>(leaf->SubmInfo)) + QLatin1Char('|') + leaf->ID +
           QLatin1Char('|') + GetLeafDocumentURL(leaf) + QLatin1Char('|') + leaf->operation;
}

// A null item, or a row without a stored record, gives null, so callers can pass currentItem()
// directly.
PItemNodeInfo TFrmMain::SearchRowRecord(const QTreeWidgetItem* item) const
{
    return item ? reinterpret_cast<PItemNodeInfo>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

// Finds the node for a record in the given tree, then selects, scrolls to and flashes it. It first
// looks for the record's own node, and failing that takes the first node in tree order whose
// contents match. False means that nothing was found and the selection is unchanged.
bool TFrmMain::MatchItemInfoToATreeV(PItemNodeInfo ItemNodeInfo, TVirtualStringTree* vstTree)
{
    if (!vstTree || !vstTree->GetFirst() || !ItemNodeInfo)
        return false;
    const TItemNodeInfo* g = ItemNodeInfo;
    const bool sequenceTree = vstTree == VSTeCTDSV->Tree();
    const auto select = [&](PVirtualNode n, TItemNodeInfo* r, bool byNames) {
        // The place found is written to the record passed in, whose row was clicked, while the
        // flash goes to the record of the node itself. These are two different records when the
        // match was made by content.
        ItemNodeInfo->BelongToNode = n;
        ItemNodeInfo->BelongTovstTree = vstTree;
        r->NeedFlash = true;
        // A section matched by its names leaves the keyboard focus where it was; other matches
        // move it to the tree.
        if (!byNames)
            if (QAbstractItemView* v = vstTree->View())
                v->setFocus();
        vstTree->ScrollIntoView(n);
        vstTree->SetFocusedNode(n);
        vstTree->SetSelected(n, true);
        vstTree->Invalidate();
        return true;
    };
    // A record of this tree's own node: that node (a document listed once, as its sequence's node).
    if (g->BelongTovstTree == vstTree && g->BelongToNode)
        for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n))
            if (n == g->BelongToNode && Rec(vstTree, n) == g)
                return select(n, Rec(vstTree, n), false);
    // Records of another tree are different objects, so pointers say nothing here and the contents
    // are compared.
    for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n)) {
        TItemNodeInfo* r = Rec(vstTree, n);
        if (!r || r->NodeType != g->NodeType)
            continue;
        bool match = false;
        bool byNames = false;
        switch (g->NodeType) {
        case ntLeaf:
            match = r->LeafInfo && g->LeafInfo && r->LeafInfo->ID == g->LeafInfo->ID &&
                    r->LeafInfo->url == g->LeafInfo->url && r->LeafInfo->operation == g->LeafInfo->operation;
            break;
        case ntSection: {
            const TSectionInfo* a = g->SectionInfo;
            const TSectionInfo* b = r->SectionInfo;
            if (!a || !b)
                break;
            // Tags may differ when the tree's section, once translated to its latest name, has the
            // tag of the record sought.
            if (a->TagName != b->TagName && m_dmParse->GetLatestSpecSectionName(b->TagName) != a->TagName)
                break;
            // With equally many properties on both sides, one pair equal in name, display name and
            // value makes the match, and the section names are not consulted.
            if (a->PropertyValueObjectList.Count() > 0 &&
                a->PropertyValueObjectList.Count() == b->PropertyValueObjectList.Count()) {
                for (const TPropertyValueObject* x : a->PropertyValueObjectList)
                    for (const TPropertyValueObject* y : b->PropertyValueObjectList)
                        if (x && y && x->PropertyName == y->PropertyName && x->DisplayName == y->DisplayName &&
                            x->Value == y->Value)
                            match = true;
                break;
            }
            byNames = true;
            match = a->FriendlyName == b->FriendlyName && a->CompositeName == b->CompositeName;
            // In the sequence view the same section can appear under several sequences, so the
            // names alone do not settle which node is meant and the sequence number must agree
            // too.
            if (match && sequenceTree)
                match = a->SubmInfo && b->SubmInfo && a->SubmInfo->SequenceNumber == b->SubmInfo->SequenceNumber;
            break;
        }
        case ntSubmission:
            match = r->SubmInfo && g->SubmInfo && r->SubmInfo->SequenceNumber == g->SubmInfo->SequenceNumber &&
                    r->SubmInfo->SubmissionType == g->SubmInfo->SubmissionType;
            break;
        default:
            break;
        }
        if (!match)
            continue;
        return select(n, r, byNames);
    }
    return false;
}

// Brings the node of the clicked row into view, changing the page on the left if need be. The
// table of contents and the sequence view keep their page and are searched by
// MatchItemInfoToATreeV; from other pages the tree recorded in the hit decides.
void TFrmMain::lvSearchResultClick()
{
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    if (!toc->GetFirst())
        return;
    // A running search ends first; its calls are served meanwhile.
    while (RunningSearch())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Read only after the wait, since the search can still add rows and the user can still change
    // the selection while events are being served.
    QTreeWidgetItem* item = lvSearchResult->currentItem();
    if (!item || !item->isSelected())
        return;
    if (!pnlAllLeft->isVisible())
        sbtnRecoverPCLeftClick();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PItemNodeInfo r = SearchRowRecord(item);
    if (r) {
        QWidget* page = pcLeft->currentWidget();
        // For "jp" the table of contents is used whichever page is open.
        if (SafeRegion(Parser()) == QLatin1String("jp")) {
            pcLeft->setCurrentWidget(tsTOC);
            MatchItemInfoToATreeV(r, toc);
        } else if (page == tsTOC) {
            MatchItemInfoToATreeV(r, toc);
        } else if (page == tsSequenceView) {
            bool expanding = false;
            // Matching walks the nodes present in the tree, so the top level is expanded first to
            // bring the sequences' contents within reach.
            ExpandTopLevelNodes(VSTeCTDSV->Tree(), expanding);
            MatchItemInfoToATreeV(r, VSTeCTDSV->Tree());
        } else {
            // A hit that does not come from the table of contents is taken to belong to the
            // sequence view.
            TVirtualStringTree* holder = r->BelongTovstTree == toc ? toc : VSTeCTDSV->Tree();
            pcLeft->setCurrentWidget(holder == toc ? tsTOC : tsSequenceView);
            if (r->BelongToNode) {
                // The node's record and the row's record can differ, because MatchItemInfoToATreeV
                // may have pointed the latter at a node matched by content. Both are marked for
                // the flash.
                if (TItemNodeInfo* nr = Rec(holder, r->BelongToNode))
                    nr->NeedFlash = true;
                r->NeedFlash = true;
                holder->ScrollIntoView(r->BelongToNode);
                holder->SetFocusedNode(r->BelongToNode);
                holder->SetSelected(r->BelongToNode, true);
                holder->Invalidate();
            }
        }
    }
    QApplication::restoreOverrideCursor();
}

void TFrmMain::lvSearchResultDblClick(QTreeWidget* list)
{
    if (!VSTeCTDTOC->Tree()->GetFirst() || !list)
        return;
    if (PItemNodeInfo r = SearchRowRecord(list->currentItem()))
        OpenOrActivateDocument(r);
}

// Study rows are shown in the study view only, and straight through the node stored in the record,
// without a search by content.
void TFrmMain::lvSearchResultSTFClick()
{
    TVirtualStringTree* stf = VSTSTF->Tree();
    QTreeWidgetItem* item = lvSearchResultSTF->currentItem();
    if (!stf->GetFirst() || !item || !item->isSelected())
        return;
    if (!pnlAllLeft->isVisible())
        sbtnRecoverPCLeftClick();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (PItemNodeInfo r = SearchRowRecord(item)) {
        pcLeft->setCurrentWidget(tsStudyView);
        r->NeedFlash = true;
        if (r->BelongToNode) {
            if (TItemNodeInfo* nr = Rec(stf, r->BelongToNode))
                nr->NeedFlash = true;
            stf->SetSelected(r->BelongToNode, true);
            stf->SetFocusedNode(r->BelongToNode);
            stf->ScrollIntoView(r->BelongToNode);
        }
    }
    QApplication::restoreOverrideCursor();
}

void TFrmMain::mniOpenSRClick()
{
    QTreeWidgetItem* item = lvSearchResult->currentItem();
    if (PItemNodeInfo r = SearchRowRecord(item))
        OpenOrActivateDocument(r);
}

void TFrmMain::mniOpenSTFSRClick()
{
    if (!VSTSTF->Tree()->GetFirst())
        return;
    if (PItemNodeInfo r = SearchRowRecord(lvSearchResultSTF->currentItem()))
        OpenOrActivateDocument(r);
}

namespace {

// Takes the row out of the sink's tables before deleting it. The record has to be read while the
// item exists, and an entry left in LeafRows would point to a deleted row. A later hit can list
// the document again.
void RemoveRow(TFrmMain& f, QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    if (auto* sink = FindChildOf<TMainSearchSink>(&f, QStringLiteral("SearchSink"), Qt::FindDirectChildrenOnly)) {
        sink->Listed.remove(f.SearchRowRecord(item));
        // The row does not carry its key, so the entry is found by its value. erase() returns the
        // next position, which keeps the loop valid while it removes.
        for (auto it = sink->LeafRows.begin(); it != sink->LeafRows.end();)
            it = it.value() == item ? sink->LeafRows.erase(it) : std::next(it);
    }
    delete item;
    f.pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption") + QStringLiteral(" [") +
                                  QString::number(list->topLevelItemCount()) + QStringLiteral("]"));
}

void RemoveAll(TFrmMain& f, QTreeWidget* list)
{
    list->clear();
    if (auto* sink = FindChildOf<TMainSearchSink>(&f, QStringLiteral("SearchSink"), Qt::FindDirectChildrenOnly)) {
        // When lvSearchResult is cleared its items are deleted, so the tables that refer to them
        // are emptied in the same step.
        sink->Listed.clear();
        sink->LeafRows.clear();
    }
    f.pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
}

} // namespace

void TFrmMain::mniRemoveSRClick() { RemoveRow(*this, lvSearchResult); }
void TFrmMain::mniRemoveAllSRClick() { RemoveAll(*this, lvSearchResult); }
void TFrmMain::mniRemoveSTFSRClick() { RemoveRow(*this, lvSearchResultSTF); }
void TFrmMain::mniRemoveAllSTFSRClick() { RemoveAll(*this, lvSearchResultSTF); }

void TFrmMain::lvSearchResultSTFColumnClick(int column)
{
    if (!VSTSTF->Tree()->GetFirst())
        return;
    nSortColIndex = column;
    // A second click on the same column turns the order round, and another column starts
    // ascending. Clicking column 1, then 1 again, then 0 gives ascending, descending, ascending.
    nSortDescOrAsc = column == nOriginalIndex ? -nSortDescOrAsc : 1;
    lvSearchResultSTF->sortItems(column, nSortDescOrAsc > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    nOriginalIndex = column;
}

// One button serves two pages: on the briefcase page it clears the offline workspace, elsewhere
// the search results. Either way an empty list ends the command before the user is asked.
void TFrmMain::ToolButton10Click()
{
    if (pcBottom->currentWidget() == tsMyBriefcase) {
        if (lvOfflineList->topLevelItemCount() == 0)
            return;
        if (MainMessageDlg(T("msg.mainunit.confirm.clear.mybriefcase"), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) !=
            mrOk)
            return;
        ClearOfflineWorkspace(); // the bookmarks file and the list
        return;
    }
    if (lvSearchResult->topLevelItemCount() == 0 && lvSearchResultSTF->topLevelItemCount() == 0)
        return;
    if (MainMessageDlg(T("msg.mainunit.confirm.clear.searchresult"), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) !=
        mrOk)
        return;
    // isVisibleTo() tells which list is switched on within the page, even when the page itself is
    // not on screen. Just that list is cleared, although the question above is asked when either
    // has rows.
    if (lvSearchResult->isVisibleTo(tsSearchResults))
        RemoveAll(*this, lvSearchResult);
    if (lvSearchResultSTF->isVisibleTo(tsSearchResults))
        RemoveAll(*this, lvSearchResultSTF);
    pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
}

// Only asks the search to stop and does not wait for it. The worker reports its end through the
// sink, which resets the flags and controls. StopBackgroundWorkers is the one that waits.
void TFrmMain::btnStopSearchExClick()
{
    if (TSearchThread* s = RunningSearch()) {
        s->StopSearch = true;
        StopSearch = true;
    }
    QCoreApplication::processEvents();
}

void TFrmMain::sbtnExportSRClick()
{
    if (lvSearchResult->topLevelItemCount() == 0 && lvSearchResultSTF->topLevelItemCount() == 0) {
        MainMessageDlg(T("str.no.search.result"), mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    const QTreeWidget* list = lvSearchResult->isVisibleTo(tsSearchResults) ? lvSearchResult : lvSearchResultSTF;
    // The proposed name carries the time to the minute, so two exports within one minute propose
    // the same name.
    const QString proposed =
        QStringLiteral("Search Results ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"));
    // A hook, when set, supplies the name in place of the dialog. An empty name from either one
    // ends the command without an export.
    const QString fileName =
        SaveSearchResultsHook
            ? SaveSearchResultsHook(proposed)
            : GetSaveFileNameOfKind(this, QStringLiteral("report"), T("msg.mainunit.mi.save.title"), proposed,
                                    QStringLiteral("HTML Files (*.html);;Txt File (*.txt);;Excel File (*.xls)"));
    if (fileName.isEmpty())
        return;
    // The ending alone picks the format, and in lower case, so "Report.HTML" is written as HTML. A
    // name with another ending brings a warning and no file.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".html")))
        ExportListViewToHtml(fileName, list, AppDisplayInfo());
    else if (lower.endsWith(QLatin1String(".txt")))
        ExportListViewToText(fileName, list, AppDisplayInfo());
    else if (lower.endsWith(QLatin1String(".xls")))
        ExportListViewToExcel(fileName, list, AppDisplayInfo());
    else
        MainMessageDlg(UnknownFileEndingText(fileName, {QStringLiteral(".html"), QStringLiteral(".txt"),
                                                        QStringLiteral(".xls")}),
                       mtWarning, TMsgDlgButtons{mbOK});
}

namespace {

void SearchResultPopup(TFrmMain& f, TPopupMenuKind kind, QMenu* menu, QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    TPopupMenuContext c;
    // The menu gets a target only if the current row is selected as well, since a list can keep a
    // current row after the selection is gone. Otherwise the state is computed from an untouched
    // context.
    if (const PItemNodeInfo r = item && item->isSelected() ? f.SearchRowRecord(item) : nullptr) {
        c.HasTarget = true;
        c.Kind = r->NodeType;
        c.Leaf = GetNodeDataLeaf(r);
    }
    ApplyPopupMenuState(kind, menu, ComputePopupMenuState(kind, c));
}

} // namespace

void TFrmMain::PMSearchResultPopup()
{
    SearchResultPopup(*this, TPopupMenuKind::SearchResult, PMSearchResult, lvSearchResult);
}

void TFrmMain::PMSTFSearchResultPopup()
{
    SearchResultPopup(*this, TPopupMenuKind::StudySearchResult, PMSTFSearchResult, lvSearchResultSTF);
}

// Puts the node's picture in column 1; column 0 is kept for the lifecycle status icon set in
// AddSearchHit. A missing or out-of-range index leaves the row without a picture.
void TFrmMain::lvSearchResultGetSubItemImage(QTreeWidgetItem* item)
{
    const std::optional<int> image = SearchResultSubItemImage(SearchRowRecord(item), 0, SafeRegion(Parser()));
    if (item && image && *image >= 0 && *image < ImageListTree().size())
        item->setIcon(1, ImageListTree().at(*image));
}

// ------------------------------------------------------------------ the search window

void TFrmMain::ShowSearchWindow(int page, bool* isTocView, const QString& region, const QStringList* sequences)
{
    // The window is created on first use and then kept, so what was set in it is still there the
    // next time. Its trees are handed over once, at creation.
    if (!FrmSearch) {
        FrmSearch = new TfrmSearch(this, this);
        FrmSearch->myVSTeCTD = VSTeCTDTOC->Tree();
        FrmSearch->myVSTSequence = VSTeCTDSV->Tree();
    }
    TfrmSearch& s = *FrmSearch;
    // A negative page keeps the page last used. Null pointers for isTocView and sequences likewise
    // leave the window's present values alone, while the region is set each time.
    if (page >= 0) {
        s.PageControl1->setCurrentIndex(page);
        s.PageControl1Change();
    }
    if (isTocView)
        s.IsTocView = *isTocView;
    s.Region = region;
    if (sequences)
        s.InitSubmissionList(*sequences);
    // Without a hook the window runs modally, so this call returns only after it has been closed.
    if (SearchWindowShowHook)
        SearchWindowShowHook(s);
    else
        s.exec();
}

void TFrmMain::BindSearchCommands()
{
    // The navigation's search commands show this window; its page changes
    // and clicks reach the same-file workers and the cross-reference window.
    ViewBuilders.ShowSearch = [this](int page, bool* isTocView, const QString& region, const QStringList* sequences) {
        ShowSearchWindow(page, isTocView, region, sequences);
    };
    ViewBuilders.StartFolderSameFileWorker = [this] { StartFolderViewSameFileWorker(); };
    // Stays true until the end event has been handled, which is a little longer than the thread
    // itself runs.
    ViewBuilders.FolderSameFileWorkerRunning = [this] { return aThreadFVReferencedSame != nullptr; };
    // Refills the cross-reference window for another record. It neither shows the window nor
    // reports an empty list, which is what ShowCrossReferences is for.
    ViewBuilders.ShowCrossReferences = [this](PItemNodeInfo r, const QString& fromTag) {
        if (!FrmReferrencedSF || !r)
            return;
        TFrmReferrencedSF& w = *FrmReferrencedSF;
        w.DisplayInfo = AppDisplayInfo();
        w.fromTag = fromTag;
        w.vstTree = r->BelongTovstTree ? r->BelongTovstTree : VSTeCTDTOC->Tree();
        BuildReferrencedFileList(w.ALeafList, r);
        w.AddLeafInfoToLV();
    };
    connect(LeafListreferrencedsamefile1, &QAction::triggered, this, [this] { LeafListreferrencedsamefile1Click(); });
}

// ------------------------------------------------------------------ the cross-reference window

void TFrmMain::ShowCrossReferences(PItemNodeInfo record, const QString& fromTag, TVirtualStringTree* tree)
{
    // Builds the list for the record, marks the trees and then shows the window or a message that
    // nothing was found. A null record is allowed and builds the list without a starting node.
    if (!FrmReferrencedSF)
        return;
    TFrmReferrencedSF& w = *FrmReferrencedSF;
    try {
        w.DisplayInfo = AppDisplayInfo();
        w.fromTag = fromTag;
        // The tree passed in comes first, then the record's own tree, then the table of contents.
        w.vstTree = tree ? tree : record && record->BelongTovstTree ? record->BelongTovstTree : VSTeCTDTOC->Tree();
        BuildReferrencedFileList(w.ALeafList, record);
        // The new suffixes show in the trees at once.
        MarkSameFileNodes(w.vstTree, w.ALeafList, SafeRegion(Parser()));
    } catch (const std::exception& e) {
        // A failure while building or marking is logged and ends the command, so the window is not
        // brought up with a half-built list.
        LogDebug(QStringLiteral("Error occured in btnReferenceListClick(). Error msg: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (w.ALeafList.isEmpty()) {
        MainMessageDlg(T("msg.no.reference.same.file"), mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    if (w.isVisible())
        w.AddLeafInfoToLV();
    else
        w.show();
}

void TFrmMain::LeafListreferrencedsamefile1Click()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowCrossReferences(nullptr, QString(), VSTeCTDTOC->Tree());
    QApplication::restoreOverrideCursor();
}

// ------------------------------------------------------------------ small routines

void TFrmMain::ClearGlobalFilteredNodes()
{
    GlobleFilterdList.clear();
    GlobleFilterdListSV.clear();
    GlobleFilterdListAV.clear();
}

void TFrmMain::ClearTempNotFilteredMarks(TVirtualStringTree* tree)
{
    if (!tree)
        return;
    // GetNext() leads through the whole tree and not just its top level, so nested nodes lose the
    // mark too.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (TItemNodeInfo* r = Rec(tree, n))
            r->tempNotFiltered = false;
}

void TFrmMain::ClearViewSectionOnlyFilterStatus(TVirtualStringTree* vstTree)
{
    // A tree other than the table of contents is taken as the sequence view. The two section lists
    // below are common to both, so they are emptied in either case.
    if (vstTree == VSTeCTDTOC->Tree())
        TocSectionOnly = false;
    else
        SeqSectionOnly = false;
    FilteredSectionsNameList.clear();
    aOnlySectionList.clear();
    ClearTempNotFilteredMarks(vstTree);
}

// Finds the buttons by object name, as the window may hold several with the same one, and skips
// those that IsOwnControl does not accept. Buttons outside a tool bar have no action and are
// hidden directly.
void TFrmMain::HideOVRIXToolButtons()
{
    for (const char* name : {"tbtnFNotReviewed", "tbtnHasNote", "tbtnHasTask", "tbtnMyAll", "tbtnApprovedView",
                             "tbtnApprovedView2", "tbtnFNotReviewed2", "tbtnHasNote2", "tbtnHasTask2", "tbtnMyAll2"})
        for (QToolButton* b : findChildren<QToolButton*>(QString::fromLatin1(name))) {
            if (!IsOwnControl(b))
                continue;
            // A tool bar's widget is hidden through its action.
            QAction* a = nullptr;
            if (auto* bar = qobject_cast<QToolBar*>(b->parentWidget()))
                for (QAction* x : bar->actions())
                    if (bar->widgetForAction(x) == b)
                        a = x;
            if (a)
                a->setVisible(false);
            else
                b->setVisible(false);
        }
    for (QToolBar* bar : {tlbTOCAnnotation, tlbSVAnnotation})
        if (bar)
            bar->setVisible(false);
    // A menu's entry in its parent is drawn from its menuAction(), so hiding that removes the
    // entry.
    if (Collaboration1)
        Collaboration1->menuAction()->setVisible(false);
}

// A width at least that of the box is used as given. A smaller one grows to the longest text plus
// 10: with a box of 120, a Width of 80 and texts of 100 and 150, the list becomes 160 wide.
void TFrmMain::SetComboDropDownWidth(QComboBox* ComboBox, int Width)
{
    if (!ComboBox)
        return;
    if (Width < ComboBox->width()) {
        const QFontMetrics fm(ComboBox->font());
        for (int i = 0; i < ComboBox->count(); ++i)
            Width = qMax(Width, fm.horizontalAdvance(ComboBox->itemText(i)));
        Width += 10;
    }
    ComboBox->view()->setMinimumWidth(Width);
}

void TFrmMain::OpenNeeSTocPdf(int index)
{
    if (index < 0 || index > 5)
        return;
    // Index 0 gives "ctd-toc.pdf" and index 3 gives "m3-toc.pdf". The name is compared exactly,
    // including case, with the files in the cumulative view.
    const QString name = index == 0 ? QStringLiteral("ctd-toc.pdf") : QStringLiteral("m%1-toc.pdf").arg(index);
    TVirtualStringTree* t = vstNeESCumulativeView->Tree();
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
        TItemNodeInfo* r = Rec(t, n);
        if (!r || r->NodeType != ntPhysicsFile || !r->PhysicsFileInfo || r->PhysicsFileInfo->FileName != name)
            continue;
        t->SetSelected(n, true);
        t->SetFocusedNode(n);
        r->BelongTovstTree = t;
        OpenOrActivateDocument(r);
    }
}

#include "mainwindow_search.moc"
