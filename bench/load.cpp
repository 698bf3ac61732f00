/*
 * Times the opening of one application without a window, then the commands run over the opened
 * application, and keeps counts that show whether the work was really done. Run walks a fixed
 * table in order: Scan finds the files, Parse measures the bare libxml2 cost, Setup creates the
 * Viewer, and the steps after it fill or reuse its parser, tree and filter engine, so their order
 * matters. A failed step ends the run, while one that does not apply is recorded and passed over.
 * Preparation and the freeing of parsed documents stay outside the step times. Counters mostly add
 * up in the LoadBench members, so an object serves one run; OperationsMatch and OutcomesMatch then
 * compare them with the generator's record.
 */
#include "load.h"

#include "core/appentry/applist.h"
#include "core/common/commoncontext.h"
#include "core/common/commonfile.h"
#include "core/common/offlineworkspace.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/programlog.h"
#include "core/model/configitem.h"
#include "treeviews/samefile.h"
#include "treeviews/searchthread.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmlparsepolicy.h"
#include "parsing/dmparse.h"
#include "treeviews/baselineexport.h"
#include "treeviews/tocexports.h"
#include "properties/verifychecksums.h"
#include "core/lang/messagedlg.h"
#include "core/exports/treeexports.h"
#include "core/exports/exportfile.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/activityview.h"
#include "treeviews/filterengine.h"
#include "treeviews/bookmarkrecords.h"
#include "treeviews/treeroutines.h"
#include "treeviews/filterlists.h"
#include "treeviews/folderview.h"
#include "treeviews/stfoutline.h"
#include "properties/frmsectionattr.h"
#include "properties/frmsubmissioninfolist.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmreguactivitylist.h"
#include "properties/lifecyclerows.h"
#include "properties/trackingtable.h"
#include "treeviews/studyview.h"
#include "treeviews/nodetests.h"
#include "properties/frmstudylist.h"
#include "core/base/quitsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// The peak over the life of the process, not the present use: it never falls, so a step's figure
// includes whatever earlier steps needed. It answers 0 when the system call fails.
double PeakRssMb()
{
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // For example, 524288 KB gives 512.0.
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KB on Linux
}

namespace {
// Number of the last quit signal, 0 while there was none. Nothing here sets it back, so once a
// signal has come, Run and WaitForChild both keep seeing it.
std::atomic<int> g_stopSignal{0};
}

// Registers a handler that records the signal and then passes it on. An empty onSignal is allowed:
// the signal is still recorded and StopSignal reports it.
void InstallStopSignals(std::function<void(int signal)> onSignal)
{
    InstallQuitSignals([onSignal = std::move(onSignal)](int signal) {
        // Stored before the callback runs, so that a callback asking StopSignal already gets the
        // number.
        g_stopSignal = signal;
        if (onSignal)
            onSignal(signal);
    });
}

int StopSignal()
{
    return g_stopSignal.load();
}

// Waits for a child process while still taking quit signals, and answers true only for a child
// that started, ended normally with exit code 0, and was not cut short by a signal. The wait is
// sliced into 100 ms pieces, so a signal is noticed about that soon.
bool WaitForChild(QProcess& child)
{
    // The events processed below may be the ones that see the child end: from
    // then on waitForFinished answers false, and the exit status tells.
    while (child.state() != QProcess::NotRunning && !child.waitForFinished(100)) {
        QCoreApplication::processEvents();
        if (StopSignal()) {
            // The child is asked to end first and killed only if it is still there after 10
            // seconds. The last wait, up to 5 seconds, collects the killed child, so the QProcess
            // is not left running when the caller drops it.
            child.terminate();
            if (!child.waitForFinished(10000))
                child.kill();
            child.waitForFinished(5000);
            return false;
        }
    }
    // The signal is asked again because it may have come during the last slice, after which the
    // loop ends without looking. A child that failed to start is also in the NotRunning state,
    // hence the separate error test.
    return !StopSignal() && child.error() != QProcess::FailedToStart && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
}

// What the main window holds while an application is open, headless.
struct LoadBench::Viewer
{
    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDMDB> db;
    std::unique_ptr<TDmParse> parser;
    std::unique_ptr<TVirtualStringTree> tree;
    std::unique_ptr<TVirtualStringTree> sequences; // the sequence tree of the subject pass
    // The current-view node inside tree, set by Tree. The tree owns it, so it is valid only as
    // long as the tree is not cleared.
    PVirtualNode current = nullptr;
    // Set once the program folder override is in place, so that the destructor removes only an
    // override this object made.
    bool ownsAppDir = false;
    // The filter passes over the view.
    TGlobalFilter filter;
    // The lists the filter engine works with. The engine's inputs hold pointers to these, to
    // filter and to hidden, so the steps change them in place and then run a pass; replacing the
    // objects would leave the engine with stale pointers.
    QStringList filteredSections, filteredReview;
    QList<PVirtualNode> onlySections, hidden;
    TFilterEngine engine;

    // Takes things down in the reverse of their dependence: the trees first, then the lifecycle
    // state, the parser, the database, the language and last the services. The program's globals
    // are withdrawn along the way, so nothing run after this object finds pointers into it.
    ~Viewer()
    {
        if (sequences)
            sequences->Clear();
        sequences.reset();
        if (tree)
            tree->Clear();
        tree.reset();
        if (TreeServices().VSTeCTDTOC == tree.get())
            TreeServices().VSTeCTDTOC = nullptr;
        // The hooks hold a pointer to the parser's EAEUAllLeafList, so they are emptied, and the
        // lifecycle index dropped, while the parser is still alive.
        LifecycleHooks() = TLifecycleHooks{};
        ResetLifecycleIndex();
        parser.reset();
        // The global is cleared only when it points to this database. When Setup failed before
        // registering it, the global is left as it was.
        if (DMDB == db.get())
            DMDB = nullptr;
        db.reset();
        lang.reset();
        if (MainWindowServices() == services.get())
            SetMainWindowServices(nullptr);
        services.reset();
        if (ownsAppDir)
            SetAppDirOverride(QString());
    }
};

LoadBench::LoadBench(LoadOptions options) : m_options(std::move(options)) {}

// Frees parsed documents that were not yet counted. They are kept as void pointers, so nothing but
// this loop and CountAndFreeParsed releases them.
LoadBench::~LoadBench()
{
    for (void* p : m_docs)
        xmlFreeDoc(static_cast<xmlDocPtr>(p));
    m_viewer.reset();
}

// Runs the table and returns one report for each step started. A Failed step is the last one
// reported, because later steps build on what earlier ones left in the viewer; a NotAvailable one
// does not stop the run. After a quit signal the reports so far are returned.
std::vector<StepReport> LoadBench::Run()
{
    // Each entry holds the name, the timed body and, for some, a preparation that runs before the
    // clock starts. The order is part of the design: "filter-reset" undoes "filter", and
    // "fill-sequences" comes before "search" so that the search also meets the leaves below the
    // sequences.
    const std::vector<Step> steps = {
        {"scan", [this] { return Scan(); }},
        {"parse", [this] { return Parse(); }},
        {"setup", [this] { return Setup(); }},
        {"read", [this] { return ReadSequences(); }},
        {"tree", [this] { return Tree(); }},
        {"views", [this] { return Views(); }},
        {"lifecycle", [this] { return Lifecycle(); }},
        {"filter", [this] { return Filter(false); }},
        {"filter-reset", [this] { return Filter(true); }},
        {"discover", [this] { return Discover(); }},
        {"bookmarks", [this] { return Bookmarks(); }},
        {"filter-subject", [this] { return SubjectFilter(); }, [this] { PrepareSubjectFilter(); }},
        {"filter-review", [this] { return ReviewFilter(); }, [this] { PrepareReviewFilter(); }},
        {"fill-sequences", [this] { return FillSequences(); }},
        {"search", [this] { return Search(); }},
        {"crossref-index", [this] { return CrossRefIndex(); }},
        {"crossref-leaf", [this] { return CrossRefLeaf(); }},
        {"link-target", [this] { return LinkTarget(); }, [this] { PrepareLinkTargets(); }},
        {"activity", [this] { return Activity(); }},
        {"folder-view", [this] { return FolderView(); }},
        {"study-outline", [this] { return StudyOutline(); }},
        {"lifecycle-list", [this] { return LifecycleList(); }},
        {"tracking-table", [this] { return TrackingTable(); }},
        {"activities-list", [this] { return ActivitiesList(); }},
        {"filter-subject-command", [this] { return SubjectMatterCommand(); }},
        {"section-only", [this] { return SectionOnly(); }},
        {"study-view", [this] { return StudyView(); }},
        {"study-list", [this] { return StudyList(); }, [this] { PrepareStudyList(); }},
        {"chronology", [this] { return Chronology(); }},
        {"section-attributes-list", [this] { return SectionAttributesList(); }},
        {"section-attributes-tree", [this] { return SectionAttributesTree(); }},
        {"export-toc", [this] { return ExportToc(); }},
        {"export-baseline", [this] { return ExportBaseline(); }, [this] { PrepareExportBaseline(); }},
        {"verify", [this] { return Verify(); }, [this] { PrepareVerify(); }},
        {"md5sum", [this] { return Md5sum(); }},
    };
    // The steps of the open itself: the others time commands over the opened application.
    static const QSet<QString> kOpenSteps = {"setup", "read", "tree", "views", "lifecycle"};
    std::vector<StepReport> reports;
    for (const Step& step : steps) {
        // A quit signal is taken between the steps (and while a step processes events).
        QCoreApplication::processEvents();
        // The steps return no status for a signal, so it is looked for here. A step already
        // running is finished and reported first.
        if (StopSignal())
            break;
        StepReport r;
        r.name = QString::fromLatin1(step.name);
        // The steps share this one member for their message, so it is emptied first; otherwise a
        // successful step would report the text of an earlier one that was not available.
        error.clear();
        // Runs before the timer starts, so trees, link lists and warm file caches made here do not
        // count in r.ms. A preparation has no status of its own: the step itself must notice that
        // something was not prepared.
        if (step.prepare)
            step.prepare();
        QElapsedTimer timer;
        timer.start();
        r.status = step.run();
        r.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        r.rssMb = PeakRssMb();
        r.error = error;
        if (r.name == "parse" && r.status == StepStatus::Done) {
            // The floor is the time libxml2 alone needs for the same files. It is kept apart from
            // openMs, which sums only setup, read, tree, views and lifecycle: with 40, 900, 30,
            // 200 and 60 ms, openMs is 1230 whatever the parse took.
            floorMs = r.ms;
            CountAndFreeParsed(); // outside the step's time
        } else if (kOpenSteps.contains(r.name) && r.status == StepStatus::Done) {
            openMs += r.ms;
        }
        reports.push_back(r);
        if (r.status == StepStatus::Failed)
            break;
    }
    // Does no harm after an earlier call: the list of documents was emptied then, so nothing is
    // counted or freed twice.
    CountAndFreeParsed();
    return reports;
}

// Collects the sequence folders and, for each, its index.xml followed by the regional files that
// exist. The entries come sorted by name, so both lists run in sequence order. Finding no sequence
// at all is a failure, but a sequence without a regional file is accepted.
StepStatus LoadBench::Scan()
{
    const QDir root(m_options.dir);
    if (!root.exists()) {
        error = "no such folder: " + m_options.dir;
        return StepStatus::Failed;
    }
    static const QRegularExpression fourDigits("^\\d{4}$");
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only names of exactly four digits are sequences: "0003" is taken, while "util" or
        // "00031" is passed over.
        if (!fourDigits.match(name).hasMatch())
            continue;
        const QString seq = root.filePath(name);
        if (!QFileInfo::exists(seq + "/index.xml"))
            continue;
        sequences.append(seq);
        xmlFiles.append(seq + "/index.xml");
        const QDir m1(seq + "/m1");
        for (const QString& region : m1.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // The regional file carries the name of its folder, so m1/eu is searched for
            // eu-regional.xml and m1/us for us-regional.xml.
            const QString regional = m1.filePath(region) + "/" + region + "-regional.xml";
            if (QFileInfo::exists(regional))
                xmlFiles.append(regional);
        }
    }
    if (sequences.isEmpty()) {
        error = "no sequence folder with an index.xml in " + m_options.dir;
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Parses every file found and keeps the documents in memory. Freeing them here would add to the
// measured time; Run has that done after the clock is read. A file that cannot be parsed only
// raises parseErrors, and the step still counts as done.
StepStatus LoadBench::Parse()
{
    m_docs.reserve(static_cast<size_t>(xmlFiles.size()));
    // The readers' parse policy: the same files count as broken here as in the open.
    InitXmlParsePolicy();
    for (const QString& path : xmlFiles) {
        xmlDocPtr doc = xmlReadFile(QFile::encodeName(path).constData(), nullptr,
                                    XmlPolicyOptions(XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!doc)
            ++parseErrors;
        else
            m_docs.push_back(doc);
    }
    return StepStatus::Done;
}

// Creates the viewer and the surroundings the main window would give it: program folder, services,
// log level, language, parser and database. It then registers the application and sets the parser
// up for reading a whole application. A failure leaves a partly filled viewer, which the
// destructor can take down because each member is tested or reset on its own.
StepStatus LoadBench::Setup()
{
    m_viewer = std::make_unique<Viewer>();
    Viewer& v = *m_viewer;
    // The program folder: the build's bin folder, where this program and the program data lie.
    if (QCoreApplication::instance()) {
        // Must come before the first path is asked for, because the template database, the
        // language folder and the cache are all looked up after this.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        v.ownsAppDir = true;
    }
    if (!QFileInfo::exists(TDMDB::TemplateFileName())) {
        error = "no template database " + TDMDB::TemplateFileName();
        return StepStatus::Failed;
    }
    v.services = std::make_unique<THeadlessMainWindowServices>();
    // Registered before the parser, the language and the database are created, so that whatever
    // they ask of the main window meets the headless services.
    SetMainWindowServices(v.services.get());
    // The program log at the configuration's level, as the main window sets it at its start.
    if (const TConfigItem* config = v.services->ConfigItem())
        SetRootLogLevel(config->LogLevelStr);
    v.lang = std::make_unique<TDmLang>();
    const QString langFile = GetLanguagesDir() + QStringLiteral("language_en.xml");
    if (QFileInfo::exists(langFile))
        v.lang->LoadLangFile(langFile);
    v.parser = std::make_unique<TDmParse>();
    // The parser is expected to have become the program's global one on creation. When the global
    // names another, the readers would fill that one instead of this viewer's, so the step stops.
    if (DmParse != v.parser.get()) {
        error = "another parser is alive";
        return StepStatus::Failed;
    }
    v.db = std::make_unique<TDMDB>();
    if (!v.db->conDB.Connected()) {
        error = "cannot open the TOC cache database " + TDMDB::DatabaseFileName();
        return StepStatus::Failed;
    }
    DMDB = v.db.get();
    // Lends the lifecycle code the parser's own list, by pointer. The parser must therefore
    // outlive the hooks.
    LifecycleHooks().EAEUAllLeafList = &v.parser->EAEUAllLeafList;

    // Desktop open of a whole application: registered in the TOC cache database.
    const QString app = QDir::cleanPath(QFileInfo(m_options.dir).absoluteFilePath());
    v.db->ApplicationId.clear();
    v.db->AddApplication(app);
    // The application is registered once to learn its id, because both the database records and
    // the cache folder are found by that id. Only after both are removed is the id emptied and the
    // application registered again as a new one.
    if (m_options.noCache) {
        // A first open: nothing recorded, no merged files.
        v.db->ClearCacheDB(v.db->ApplicationId);
        QDir(GetTocCacheFolder() + v.db->ApplicationId).removeRecursively();
        v.db->ApplicationId.clear();
        v.db->AddApplication(app);
    }
    // Tells a reader of the results which kind of open was measured: true when merged files from
    // an earlier open are there to be used. It is asked after the clearing above, so that a
    // noCache run reports what the reading will really meet.
    cacheFilesFound = QFileInfo::exists(GetTocCacheFolder() + v.db->ApplicationId + QStringLiteral("/index_all.xml"));
    v.parser->BackboneInfoManager->BackboneType = btApplication;
    v.parser->isLoadType = false;
    v.services->BrokenSubmissionsInfoList().clear();
    v.services->ShowLoading(true);
    return StepStatus::Done;
}

// Has the parser read every sequence into its ApplicationInfo, which nearly all later steps use.
// The number of sequences read is kept for OutcomesMatch.
StepStatus LoadBench::ReadSequences()
{
    Viewer& v = *m_viewer;
    const QString app = QDir::cleanPath(QFileInfo(m_options.dir).absoluteFilePath());
    v.parser->FillBackboneInfoList(app); // runs BuildInternalAppInfo
    // Lifecycle lookups go through an index over the leaves. It is dropped here so that the next
    // status asked for is worked out from the records just read.
    ResetLifecycleIndex();
    modelSequences = v.parser->ApplicationInfo->GetSubmissionCount();
    if (modelSequences < 1) {
        error = "the parser read no sequence";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Creates the table-of-contents tree and puts the application into it with its lazy nodes still
// unfilled. Views does the filling, so the two costs are seen apart.
StepStatus LoadBench::Tree()
{
    Viewer& v = *m_viewer;
    v.tree = std::make_unique<TVirtualStringTree>();
    v.tree->setObjectName(QStringLiteral("VSTeCTDTOC"));
    // Registered before the application is added, so that code reaching the tree through
    // TreeServices finds this one.
    TreeServices().VSTeCTDTOC = v.tree.get();
    v.parser->AddApplicationToTreeView(v.tree.get(), nullptr);
    // The first top node is the application and its first child the current view. The sequences
    // follow as that child's siblings, which is why GetNextSibling(v.current) marks the end of the
    // view in the walks below.
    v.current = v.tree->GetFirstChild(v.tree->GetFirstChild(nullptr));
    if (!v.current) {
        error = "no current-view node";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

StepStatus LoadBench::Views()
{
    Viewer& v = *m_viewer;
    // The expansion handler: the current-view node through AddSubNodesToCurrentNode. The
    // same tree is the cumulative view (the current view hides leaves while painting).
    if (!FillLazyNode(*v.parser, v.tree.get(), v.current)) {
        error = "the current-view node was not filled";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Works out the lifecycle status of every leaf in the current view, stores it on the leaf and
// counts it. Because the first lookup comes after the index was reset, the cost of building the
// index again falls into this step.
StepStatus LoadBench::Lifecycle()
{
    Viewer& v = *m_viewer;
    TVirtualStringTree& t = *v.tree;
    // Pre-order over the current-view node's subtree, as the painting of the current view meets it.
    const PVirtualNode end = t.GetNextSibling(v.current);
    // GetNext goes through the whole tree in pre-order, so the walk has to stop at the sibling
    // after the view. When there is none, end is null and the walk runs to the last node.
    for (PVirtualNode n = t.GetNext(v.current); n && n != end; n = t.GetNext(n)) {
        TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r)
            continue;
        if (r->NodeType == ntSection) {
            ++viewSections;
            continue;
        }
        if (r->NodeType != ntLeaf || !r->LeafInfo)
            continue;
        TLeafInfo* L = r->LeafInfo;
        const quint8 status = GetLeafLifecycleStatus(L);
        L->Status = status;
        ++viewLeaves;
        ++statusCounts[status];
        // A leaf is current unless it was deleted, was replaced, or is itself a delete. Appended
        // leaves pass and count as current, which is the same rule OutcomesMatch applies to the
        // expected outcomes.
        if (status != lcsDeleted && status != lcsReplaced && L->operation != QLatin1String("delete"))
            ++viewCurrent;
    }
    if (viewLeaves == 0) {
        error = "the view holds no leaf";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

namespace {

// Counts the leaf elements among node, its following siblings and their descendants, and adds each
// one's operation to ops. A leaf whose operation is missing or unknown still counts in leaves, so
// the sum of ops can be lower than leaves.
void CountLeaves(xmlNodePtr node, int& leaves, std::array<int, 4>& ops)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // The name is compared without a namespace prefix, so leaves of the backbone and of the
        // regional files are found alike.
        if (xmlStrcmp(n->name, BAD_CAST "leaf") == 0) {
            ++leaves;
            xmlChar* op = xmlGetProp(n, BAD_CAST "operation");
            Operation o;
            if (op && ParseOperation(QString::fromUtf8(reinterpret_cast<const char*>(op)), o))
                ++ops[static_cast<int>(o)];
            // xmlGetProp returns a copy that the caller has to free. It is null when the attribute
            // is absent, which xmlFree accepts.
            xmlFree(op);
            // A leaf's own children are not searched: the recursion only goes down through the
            // elements that are not leaves.
            continue;
        }
        CountLeaves(n->children, leaves, ops);
    }
}

} // namespace

// Turns the parsed documents into the leaf and operation counts and releases them. The counts are
// added to what is there, so each document may pass only once, which emptying the list ensures.
void LoadBench::CountAndFreeParsed()
{
    for (void* p : m_docs) {
        xmlDocPtr doc = static_cast<xmlDocPtr>(p);
        CountLeaves(xmlDocGetRootElement(doc), leaves, operationCounts);
        xmlFreeDoc(doc);
    }
    m_docs.clear();
    // Hand the floor's freed blocks back now, so that consolidating them is
    // not charged to the next step.
    malloc_trim(0);
}

// Writes the application list for the folder that holds the application folder, so the other
// applications lying beside it are part of the work and of the time.
StepStatus LoadBench::Discover()
{
    if (!m_viewer)
        return StepStatus::NotAvailable;
    QDir holder(m_options.dir);
    holder.cdUp();
    const QString file = GetAppListFile();
    if (!DiscoverAppList(holder.absolutePath(), file, m_viewer->parser->UserSettings.get())) {
        error = "the application list was not written: " + file;
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Bookmarks every record of the current view, writes them in one go and reads them back. Both
// numbers are kept, so a caller can see whether the file gave back as many as were written.
StepStatus LoadBench::Bookmarks()
{
    if (!m_viewer || !m_viewer->current)
        return StepStatus::NotAvailable;
    const QString file = GetOfflineInfoFile();
    if (file.isEmpty()) {
        error = "no bookmarks file for the application";
        return StepStatus::Failed;
    }
    // Starts from no file: appending to an old one would add its entries to the read-back count
    // and its size to the time.
    QFile::remove(file);
    // As the command does: the records, the bookmarks without duplicates, one write.
    QList<PItemNodeInfo> records;
    AddSubtreeToBookmarks(m_viewer->tree.get(), m_viewer->current, [&records](PItemNodeInfo rec) { records << rec; });
    std::vector<std::unique_ptr<TOfflineNodeInfo>> made;
    QSet<QString> keys;
    // The first record with a given key is kept and later ones are dropped, so the order of the
    // view survives. With the keys A, B, A, C three bookmarks are written: A, B and C.
    for (auto& info : NewOfflineNodeInfos(records, false))
        if (QString key = OfflineNodeInfoKey(*info); !keys.contains(key)) {
            keys.insert(std::move(key));
            made.push_back(std::move(info));
        }
    // Plain pointers for the writer; made owns the objects and must stay alive until the append
    // has returned.
    QList<const TOfflineNodeInfo*> items;
    for (const auto& info : made)
        items << info.get();
    if (!AppendOfflineWorkspaceItems(file, items)) {
        error = "the bookmarks file was not written: " + file;
        return StepStatus::Failed;
    }
    bookmarksWritten = static_cast<int>(items.size());
    bookmarksRead = static_cast<int>(ReadOfflineWorkspace(file).size());
    // Not left behind: a later open of the application would read them all.
    QFile::remove(file);
    return StepStatus::Done;
}

// Compares the raw XML counts with the generator's: the number of leaves and each of the four
// operation counts must agree. It needs the parse step to have finished and its documents to have
// been counted.
bool OperationsMatch(const LoadBench& load, const Expected& expected)
{
    return load.leaves == static_cast<int>(expected.leaves.size()) && load.operationCounts == expected.operationCounts;
}

// Compares the loaded view with the generator's record: sequences read, leaves in the view and
// leaves still current. It needs the steps up to lifecycle to have finished.
bool OutcomesMatch(const LoadBench& load, const Expected& expected)
{
    // The view's module 1 comes from the regional files: the backbone's leaf that
    // names its sequence's regional file is no node of it.
    int shown = 0;
    int current = 0;
    for (const ExpectedLeaf& leaf : expected.leaves) {
        // Both tests are needed: the id ending alone could also match a leaf inside a regional
        // file. With 1000 expected leaves, 10 of them such backbone entries, the view should hold
        // 990.
        if (leaf.container == QLatin1String("index.xml") && leaf.id.endsWith(QLatin1String("-m1-regional")))
            continue;
        ++shown;
        // An appended leaf is still shown beside the one that appends to it, so it belongs to the
        // current ones.
        if (leaf.outcome == Outcome::Current || leaf.outcome == Outcome::Appended)
            ++current;
    }
    return load.modelSequences == expected.sequences && load.viewLeaves == shown && load.viewCurrent == current;
}

} // namespace bench

namespace bench {

// Module 3 sections under the current-view node that show (with their ancestors).
static int ShownModule3Sections(TVirtualStringTree& t, PVirtualNode current)
{
    // Looks only at the direct children of the current view, where the modules lie. A section
    // counts when both it and the view node are visible.
    int shown = 0;
    for (PVirtualNode n = t.GetFirstChild(current); n; n = t.GetNextSibling(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName.startsWith(QLatin1String("m3"))
            && t.IsVisible(n) && t.IsVisible(current))
            ++shown;
    }
    return shown;
}

// One body for two steps: with reset false it hides module 3 and some sequences, with reset true
// it lifts that again. Both run the same engine pass and check the result by looking at module 3.
// The reset check needs an application that has a module 3 section.
StepStatus LoadBench::Filter(bool reset)
{
    Viewer& v = *m_viewer;
    TFilterEngine& e = v.engine;
    TGlobalFilter& f = v.filter;
    if (!reset) {
        // The types the open lists, module 3 off and every tenth sequence hidden.
        const TApplicationInfo& app = *v.parser->ApplicationInfo;
        f.SubmissionTypeFilters.clear();
        // Every submission adds its types, so the type filter holds all those that occur. The
        // sequences at positions 0, 10, 20 and so on are put on the sequence list: with 25
        // sequences that makes 3.
        for (int i = 0; i < app.GetSubmissionCount(); ++i) {
            AddSubmissionTypesOf(app.GetSubmissionByIndex(i), f.SubmissionTypeFilters);
            if (i % 10 == 0)
                f.SequenceFilters.append(app.GetSubmissionByIndex(i)->SequenceNumber);
        }
        f.Module3Filter = true;
        f.Filtered = true;
        // The engine keeps these pointers beyond this step. Every later filter step relies on them
        // and only changes the lists and flags, so this step has to run before any of those.
        e.Inputs.Filter = &f;
        e.Inputs.FilteredSectionsNameList = &v.filteredSections;
        e.Inputs.FilteredReviewNameList = &v.filteredReview;
        e.Inputs.aOnlySectionList = &v.onlySections;
        e.Inputs.App = v.parser->ApplicationInfo.get();
        e.Inputs.Backbone = btApplication;
        e.Inputs.TOCViewType = vtCurrentView;
        e.Inputs.ShowEmptySections = false;
        e.HiddenLists[0] = &v.hidden;
    } else {
        // What the reset leaves: no module, sequence or section filter.
        f.Module3Filter = false;
        f.SequenceFilters.clear();
        f.Filtered = false;
    }
    e.DoAllFilters(v.tree.get(), 0);
    const int m3 = ShownModule3Sections(*v.tree, v.current);
    if (!reset && m3 != 0) {
        error = "module 3 still shows after the filter";
        return StepStatus::Failed;
    }
    if (reset && m3 == 0) {
        error = "module 3 stays hidden after the reset";
        return StepStatus::Failed;
    }
    // Overwritten by each pass, so after both steps it holds the count left by the reset.
    filterHidden = static_cast<int>(v.hidden.size());
    return StepStatus::Done;
}

namespace {

// Stands in for the search window: it counts the hits and ignores the other notices. It is a
// QObject because the search takes the same object as its UI context.
class CountingSink : public QObject, public ISearchSink
{
public:
    int Hits = 0;
    void SearchStarted(bool) override {}
    void AddHit(TVirtualStringTree*, PVirtualNode, bool) override { ++Hits; }
    void SearchCompleted(bool) override {}
    void SearchCompletedEnd(bool) override {}
    void SearchStopped(bool) override {}
    void SearchStoppedEnd(bool) override {}
    void SearchFinished() override {}
};

} // namespace

// Fills each sequence node as opening it would. The application's other children, such as the
// current view, are of another type and are left alone.
StepStatus LoadBench::FillSequences()
{
    Viewer& v = *m_viewer;
    TVirtualStringTree& t = *v.tree;
    const PVirtualNode app = t.GetFirstChild(nullptr);
    for (PVirtualNode n = t.GetFirstChild(app); n; n = t.GetNextSibling(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSubmission)
            FillLazyNode(*v.parser, &t, n);
    }
    return StepStatus::Done;
}

// Runs the search worker over the table-of-contents tree and waits for its end while this thread
// keeps handling events. No hit is a valid answer, since the criterion may match nothing; a search
// that visited no node is a failure.
StepStatus LoadBench::Search()
{
    Viewer& v = *m_viewer;
    if (!QCoreApplication::instance()) {
        error = "the search worker needs an event loop";
        return StepStatus::Failed;
    }
    // Declared before the worker so that it is destroyed after it, because the worker holds
    // pointers to it.
    CountingSink sink;
    TSearchThread w;
    w.IsTocView = true;
    w.myVSTeCTD = v.tree.get();
    w.searchCriteria = searchCriterion;
    w.SearcheRepOrDel = true;
    w.Criteria.IncludeSections = true;
    w.Sink = &sink;
    w.UiContext = &sink;
    w.CompletionWaitMs = 0;
    w.start();
    // A plain wait here could block for good: the worker needs this thread's event loop to hand
    // over its hits. Each round handles events for up to 5 ms and then looks again.
    while (!w.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.wait();
    searchVisited = w.Visited();
    searchHits = sink.Hits;
    if (searchVisited == 0) {
        error = "the search visited no node";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the list of regulatory activities, then collects the members of the activity around the
// submission at index 0 and fills a tree for it. An application without activities is reported as
// not available.
StepStatus LoadBench::Activity()
{
    Viewer& v = *m_viewer;
    const TApplicationInfo& app = *v.parser->ApplicationInfo;
    TObjectList<TReguActListItem> list;
    BuildReguActivityList(app, *v.parser, list);
    activityRows = list.Count();
    if (activityRows == 0) {
        error = "no regulatory activity";
        return StepStatus::NotAvailable;
    }
    TSubmissionInfo* newest = app.GetSubmissionByIndex(0);
    if (!newest) {
        error = "no sequence";
        return StepStatus::Failed;
    }
    TActivityRecord act;
    CollectActivityMembers(app, *v.parser, act, newest);
    const TActivityCaption caption = GetActivityCaption(act, newest, app, *v.parser);
    activityMembers = act.Count();
    // The group's tree, filled as its expansion does.
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    const PVirtualNode root = tree.AddChild(nullptr);
    TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(root);
    r->NodeType = ntCurrent;
    r->AppInfo = act.App();
    v.parser->AddTempLoadingNode(&tree, root, true);
    v.parser->AddSubNodesToCurrentNode(&tree, root, act.App());
    activityNodes = tree.TotalCount();
    tree.Clear();
    // The root was added by hand and counts as one node, so fewer than 2 means that the fill
    // brought nothing.
    if (caption.Caption.isEmpty() || activityNodes < 2) {
        error = "the activity tree was not filled";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the revision rows for every leaf of the current view. The step's time is the sum over all
// leaves; the slowest single leaf and the longest row list are kept too, because a long chain of
// versions would be lost in the average.
StepStatus LoadBench::LifecycleList()
{
    Viewer& v = *m_viewer;
    TVirtualStringTree& t = *v.tree;
    const QString region = v.parser->ApplicationInfo->Region;
    QElapsedTimer leafTimer;
    // "View Revisions" on every leaf of the current view in turn.
    const PVirtualNode end = t.GetNextSibling(v.current);
    for (PVirtualNode n = t.GetNext(v.current); n && n != end; n = t.GetNext(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntLeaf || !r->LeafInfo)
            continue;
        leafTimer.start();
        const TLifecycleRows rows = BuildLifecycleRows(GetLifecycleLeafList(r->LeafInfo), r->LeafInfo, region, false);
        lifecycleSlowestMs = std::max(lifecycleSlowestMs, static_cast<double>(leafTimer.nsecsElapsed()) / 1e6);
        lifecycleRowsMax = std::max(lifecycleRowsMax, static_cast<int>(rows.Rows.size()));
        ++lifecycleLeaves;
    }
    if (lifecycleLeaves == 0 || lifecycleRowsMax < 1) {
        error = "no revisions rows";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the tracking table with all its countries and reads one envelope from it. Only the EU
// region has this table, so other regions are reported as not available.
StepStatus LoadBench::TrackingTable()
{
    Viewer& v = *m_viewer;
    const TApplicationInfo& app = *v.parser->ApplicationInfo;
    if (app.Region != QLatin1String("eu")) {
        error = "not an EU application";
        return StepStatus::NotAvailable;
    }
    const TTrackingTable table = BuildTrackingTable(app, true, GetAllEUCountries(app, nullptr));
    trackingRows = static_cast<int>(table.Rows.size());
    trackingCountries = static_cast<int>(table.Countries.size());
    // The first row's first envelope, as the window shows it.
    const QList<const TEnvelopeRecord*> envelopes =
        table.Rows.isEmpty() ? QList<const TEnvelopeRecord*>{} : TrackingEnvelopes(table.Rows[0].Submission);
    // An application without rows or envelopes gives an empty record here. Its empty applicant
    // then fails the check below, so no index is used on an empty list.
    const TTrackingEnvelope shown = envelopes.isEmpty() ? TTrackingEnvelope{} : TrackingEnvelopeOf(envelopes[0]);
    if (trackingRows != app.SubmissionList.Count() || trackingCountries < 1 || shown.Applicant.isEmpty()) {
        error = "the tracking table was not filled";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the text cells of the activities window for every row.
StepStatus LoadBench::ActivitiesList()
{
    Viewer& v = *m_viewer;
    const TApplicationInfo& app = *v.parser->ApplicationInfo;
    TObjectList<TReguActListItem> list;
    BuildReguActivityList(app, *v.parser, list);
    if (list.Count() == 0) {
        error = "no regulatory activity";
        return StepStatus::NotAvailable;
    }
    int cells = 0;
    for (int i = 0; i < list.Count(); ++i)
        cells += static_cast<int>(ReguActivityRowTexts(*list[i], &app, QLatin1Char('/')).size());
    // Each row has four texts, so 6 activities must give 24.
    if (cells != 4 * list.Count()) {
        error = "the activity rows lack texts";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Times the cross-reference list for the whole application: the file entries are copied into a
// snapshot, the hits are searched in that snapshot, and the matching records are collected.
StepStatus LoadBench::CrossRefIndex()
{
    Viewer& v = *m_viewer;
    const TSameFileSnapshot snap = TakeSameFileSnapshot(v.parser->ApplicationInfo.get(), nullptr, false, nullptr);
    crossRefRecords = static_cast<int>(snap.Entries.size());
    QList<PItemNodeInfo> list;
    ApplySameFileHits(FindSameFileHits(snap), list);
    crossRefListed = static_cast<int>(list.size());
    return StepStatus::Done;
}

// Times single lookups: the index is built once and then asked for every entry. crossRefLeafHits
// is the sum of all answers, so a file shared by several leaves is counted once for each lookup
// that finds it.
StepStatus LoadBench::CrossRefLeaf()
{
    Viewer& v = *m_viewer;
    const TSameFileSnapshot snap = TakeSameFileSnapshot(v.parser->ApplicationInfo.get(), nullptr, false, nullptr);
    const TSameFileIndex index(snap.Entries);
    crossRefLeafHits = 0;
    for (const TSameFileEntry& e : snap.Entries)
        crossRefLeafHits += static_cast<int>(index.Find(e).size());
    return StepStatus::Done;
}

void LoadBench::PrepareLinkTargets()
{
    // Document addresses spread over the application: 100 distinct, each asked 100 times.
    linkTargets.clear();
    QStringList pool;
    for (const TSubmissionInfo* s : m_viewer->parser->ApplicationInfo->SubmissionList)
        for (const TItemNodeInfo* r : s->ItemNodeInfoList)
            if (r && r->NodeType == ntLeaf && r->LeafInfo && !r->LeafInfo->url.isEmpty())
                pool << r->LeafInfo->url;
    if (pool.isEmpty())
        return;
    // The step spreads the picks over the whole pool. With 1050 addresses it is 10, so positions
    // 0, 10 up to 990 are taken and the 100 rounds give 10000 targets. With 60 addresses the
    // quotient is 0, the step is raised to 1, and all 60 are used.
    const int step = std::max<int>(1, static_cast<int>(pool.size() / 100));
    QStringList distinct;
    for (int i = 0; i < pool.size() && distinct.size() < 100; i += step)
        distinct << pool[i];
    for (int round = 0; round < 100; ++round)
        linkTargets << distinct;
}

// Resolves every prepared address and counts the records found and the replaced ones for which a
// newer version exists. Repeated addresses count each time. With no prepared address the loop does
// nothing and the step is still done.
StepStatus LoadBench::LinkTarget()
{
    // As the link handler resolves a go-to target: the record, its lifecycle status and,
    // for a replaced document, the newest version.
    linkTargetsFound = linkTargetsReplaced = 0;
    for (const QString& target : std::as_const(linkTargets)) {
        PItemNodeInfo rec = FindItemNodeInfoByPath(target);
        if (!rec)
            continue;
        ++linkTargetsFound;
        TLeafInfo* leaf = rec->LeafInfo;
        if (!leaf)
            continue;
        if (GetLeafLifecycleStatus(leaf) == lcsReplaced) {
            const QList<TLeafInfo*> versions = GetLifecycleLeafList(leaf);
            // Searched from the end of the list, so the last leaf with the operation "replace" is
            // taken and the search stops there.
            for (int i = versions.size() - 1; i >= 0; --i)
                if (versions[i] && versions[i]->operation.toLower() == QLatin1String("replace")) {
                    ++linkTargetsReplaced;
                    break;
                }
        }
    }
    return StepStatus::Done;
}

// Visible sections below the current view whose tag starts with prefix (the
// section and every ancestor visible).
static int ShownSections(TVirtualStringTree& t, PVirtualNode current, const QString& prefix)
{
    int shown = 0;
    for (PVirtualNode n = t.GetFirstChild(current); n; n = t.GetNext(n)) {
        bool below = false;
        // Climbs from the node towards the root to see whether it still lies below current.
        // Pre-order keeps a subtree together, so the first node outside it ends the walk.
        for (PVirtualNode a = t.GetParent(n); a && !below; a = t.GetParent(a))
            below = a == current;
        if (!below)
            break;
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntSection || !r->SectionInfo || !r->SectionInfo->TagName.startsWith(prefix))
            continue;
        bool visible = true;
        // IsVisible speaks for the node alone, so all ancestors are asked too: a section with its
        // own flag on does not show under a hidden parent.
        for (PVirtualNode a = n; a && visible; a = t.GetParent(a))
            visible = t.IsVisible(a);
        shown += visible ? 1 : 0;
    }
    return shown;
}

// Leaves below the current view in a section whose tag starts with prefix.
static int LeavesInSections(TVirtualStringTree& t, PVirtualNode current, const QString& prefix)
{
    int leaves = 0;
    const PVirtualNode end = t.GetNextSibling(current);
    for (PVirtualNode n = t.GetNext(current); n && n != end; n = t.GetNext(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntLeaf)
            continue;
        // Climbs from the leaf up to the view and stops at the first matching section. A leaf
        // below nested m5 sections therefore counts once, not once for each level.
        for (PVirtualNode a = t.GetParent(n); a && a != current; a = t.GetParent(a)) {
            const TItemNodeInfo* s = t.GetNodeData<TItemNodeInfo>(a);
            if (s && s->NodeType == ntSection && s->SectionInfo && s->SectionInfo->TagName.startsWith(prefix)) {
                ++leaves;
                break;
            }
        }
    }
    return leaves;
}

// Does what choosing the clinical subject does: it drops the earlier filters, reads a list of
// section names from a file and runs both filter passes. The listed names are the ones to hide, so
// afterwards module 5 must show and module 3 must not.
StepStatus LoadBench::SubjectMatterCommand()
{
    Viewer& v = *m_viewer;
    TFilterEngine& e = v.engine;
    TGlobalFilter& f = v.filter;
    // The reset: no filter, no review list, no section-only view.
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = f.Module5Filter = false;
    f.SequenceFilters.clear();
    f.Filtered = false;
    v.filteredSections.clear();
    // Filled by the has-notes step; left in place, it would narrow this view as well.
    v.filteredReview.clear();
    v.onlySections.clear();
    ClearSectionOnlyMarks(v.tree.get());
    e.Inputs.TocSectionOnly = e.Inputs.SeqSectionOnly = false;
    // The clinical subject shows module 5: without a module 5 document there is nothing to show.
    if (LeavesInSections(*v.tree, v.current, QStringLiteral("m5")) == 0) {
        error = "no module 5 document";
        return StepStatus::NotAvailable;
    }
    // A clinical file of 100 names: the sections of modules 1 to 4 the view has, then names it lacks.
    QStringList names;
    // The first names are tags that really occur, each once, so the filter has something to hide.
    // The rest is filled up with made-up ones: with 37 found, m2-none-0 to m2-none-62 follow. The
    // fixed size of 100 keeps the lookup cost alike across applications.
    for (PVirtualNode n = v.tree->GetFirst(); n && names.size() < 100; n = v.tree->GetNext(n)) {
        const TItemNodeInfo* r = v.tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSection && r->SectionInfo && !r->SectionInfo->TagName.startsWith(QLatin1String("m5"))
            && r->SectionInfo->TagName.startsWith(QLatin1Char('m')) && !names.contains(r->SectionInfo->TagName))
            names.append(r->SectionInfo->TagName);
    }
    for (int i = 0; names.size() < 100; ++i)
        names.append(QStringLiteral("m2-none-%1").arg(i));
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/clinical.xml");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            error = "cannot write the subject-matter file";
            return StepStatus::Failed;
        }
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<subject-matter>\n  <clinical>\n");
        for (const QString& n : std::as_const(names))
            out.write("    <" + n.toUtf8() + "/>\n");
        out.write("  </clinical>\n</subject-matter>\n");
    }
    LoadSubjectMatterFilterFile(v.filteredSections, file);
    if (v.filteredSections.size() != 100) {
        error = "the subject-matter file did not read back";
        return StepStatus::Failed;
    }
    // On only during the passes, because it tells the engine to go by the subject's section names.
    // It is turned off again before any check can return, so a later pass does not start in this
    // mode.
    e.Inputs.isBuildingSM = true;
    e.Inputs.ShowEmptySections = false;
    // Both full passes: the table of contents and the sequence tree's (the
    // same headless tree stands for both).
    e.DoAllFilters(v.tree.get(), 0);
    e.DoAllFilters(v.tree.get(), 1);
    e.Inputs.isBuildingSM = false;
    // Set after the passes, so they have no part in the result. They record which modules the
    // chosen subject leaves off.
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = true;
    f.Module5Filter = false;
    f.Filtered = true;
    if (ShownSections(*v.tree, v.current, QStringLiteral("m5")) == 0) {
        error = "module 5 hidden by the clinical subject";
        return StepStatus::Failed;
    }
    if (ShownSections(*v.tree, v.current, QStringLiteral("m3")) != 0) {
        error = "module 3 still shows under the clinical subject";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Shows a single section: it picks the first module 3 section of the view, marks it and runs one
// pass, after which module 3 must show and module 5 must not.
StepStatus LoadBench::SectionOnly()
{
    Viewer& v = *m_viewer;
    TFilterEngine& e = v.engine;
    TGlobalFilter& f = v.filter;
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = f.Module5Filter = false;
    f.Filtered = false;
    v.filteredSections.clear();
    PVirtualNode section = nullptr;
    for (PVirtualNode n = v.tree->GetFirstChild(v.current); n && !section; n = v.tree->GetNextSibling(n)) {
        const TItemNodeInfo* r = v.tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName.startsWith(QLatin1String("m3")))
            section = n;
    }
    if (!section) {
        error = "no module-3 section in the view";
        return StepStatus::Failed;
    }
    ClearSectionOnlyMarks(v.tree.get());
    BuildSectionOnlyList(section, v.tree.get(), v.filteredSections, v.onlySections);
    e.Inputs.TocSectionOnly = true;
    e.DoAllFilters(v.tree.get(), 0);
    // Taken before the clean-up below, so that the inputs and marks are put back whether or not
    // the check holds.
    const bool alone = ShownSections(*v.tree, v.current, QStringLiteral("m3")) > 0
                    && ShownSections(*v.tree, v.current, QStringLiteral("m5")) == 0;
    e.Inputs.TocSectionOnly = false;
    // No further pass follows, so the nodes keep the visibility of the last one. A new step that
    // needs the whole view has to reset the filter and run a pass first.
    v.onlySections.clear();
    ClearSectionOnlyMarks(v.tree.get());
    if (!alone) {
        error = "the section does not show alone";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

} // namespace bench

namespace bench {

namespace {

// Visible sections of tree whose tag starts with prefix (and whose ancestors show).
int ShownSections(TVirtualStringTree& t, const QString& prefix)
{
    // Unlike the version that takes a current node, this one walks the whole tree, because a
    // sequence tree has no current view to start from.
    int shown = 0;
    for (PVirtualNode n = t.GetFirst(); n; n = t.GetNext(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntSection || !r->SectionInfo || !r->SectionInfo->TagName.startsWith(prefix))
            continue;
        bool visible = true;
        for (PVirtualNode a = n; a && visible; a = t.GetParent(a))
            visible = t.IsVisible(a);
        shown += visible ? 1 : 0;
    }
    return shown;
}

} // namespace

// Builds the sequence tree with every sequence already filled, loads the section names of the
// quality subject and clears the earlier filter, so that the step measures only the two passes.
void LoadBench::PrepareSubjectFilter()
{
    Viewer& v = *m_viewer;
    if (!v.parser)
        return;
    v.sequences = std::make_unique<TVirtualStringTree>();
    v.sequences->setObjectName(QStringLiteral("VSTeCTDSV"));
    v.parser->AddSubmissionsToSequenceView(v.sequences.get(), nullptr);
    TVirtualStringTree& sv = *v.sequences;
    const PVirtualNode app = sv.GetFirst();
    for (PVirtualNode s = app ? sv.GetFirstChild(app) : nullptr; s; s = sv.GetNextSibling(s)) {
        // The expansion's fill: the placeholder goes, the sequence's sections come.
        for (PVirtualNode c = sv.GetFirstChild(s); c;) {
            // The next sibling is fetched first because deleting c makes it unusable.
            const PVirtualNode next = sv.GetNextSibling(c);
            const TItemNodeInfo* r = sv.GetNodeData<TItemNodeInfo>(c);
            if (r && r->NodeType == ntTempLoading)
                sv.DeleteNode(c);
            c = next;
        }
        v.parser->AddSubNodesToNode(&sv, s);
    }
    const QString region = v.parser->ApplicationInfo->Region;
    LoadSubjectMatterFilterFile(v.filteredSections, GetSubjectMatterFilterFile(region, 1));
    // The subject command resets the filter first.
    TGlobalFilter& f = v.filter;
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = f.Module5Filter = false;
    f.SequenceFilters.clear();
    f.Filtered = false;
}

// Applies the quality subject to both trees and checks each of them: module 3 must show and module
// 5 must be gone. Two empty inputs are refused first, since a pass without a tree or without names
// would prove nothing.
StepStatus LoadBench::SubjectFilter()
{
    Viewer& v = *m_viewer;
    if (!v.sequences || !v.sequences->GetFirst()) {
        error = "no sequence tree";
        return StepStatus::Failed;
    }
    if (v.filteredSections.isEmpty()) {
        error = "no quality subject names";
        return StepStatus::Failed;
    }
    TFilterEngine& e = v.engine;
    e.Inputs.isBuildingSM = true;
    // No hidden list is kept for the second pass; only the one of the first tree is recorded, in
    // the viewer.
    e.HiddenLists[1] = nullptr;
    e.DoAllFilters(v.tree.get(), 0);
    e.DoAllFilters(v.sequences.get(), 1);
    e.Inputs.isBuildingSM = false;
    TVirtualStringTree& sv = *v.sequences;
    if (ShownSections(sv, QStringLiteral("m3")) == 0 || ShownSections(*v.tree, QStringLiteral("m3")) == 0) {
        error = "the quality subject hides module 3";
        return StepStatus::Failed;
    }
    if (ShownSections(sv, QStringLiteral("m5")) != 0 || ShownSections(*v.tree, QStringLiteral("m5")) != 0) {
        error = "module 5 still shows under the quality subject";
        return StepStatus::Failed;
    }
    // Counts the sections of both trees whose own flag is off. Sections that are out of sight only
    // because a parent is hidden are not included.
    subjectHidden = 0;
    for (TVirtualStringTree* t : {v.tree.get(), v.sequences.get()})
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            if (const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntSection && !t->IsVisible(n))
                ++subjectHidden;
    return StepStatus::Done;
}

// Marks every tenth leaf as having notes and clears the others, so the result does not depend on
// notes the application may have. The subject's names are dropped too, so that only the review
// list narrows the view. With 25 leaves, numbers 0, 10 and 20 are marked.
void LoadBench::PrepareReviewFilter()
{
    Viewer& v = *m_viewer;
    if (!v.tree)
        return;
    v.filteredSections.clear();
    int i = 0;
    for (PVirtualNode n = v.tree->GetFirst(); n; n = v.tree->GetNext(n))
        if (TItemNodeInfo* r = v.tree->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntLeaf)
            r->HasNotes = (i++ % 10) == 0;
}

// Collects the leaves with notes into the review list, runs one pass with the matching toggle on,
// and looks for both effects: a marked leaf that shows and an unmarked one that does not. One
// alone would also come from a filter that hides nothing or everything.
StepStatus LoadBench::ReviewFilter()
{
    Viewer& v = *m_viewer;
    TReviewListInputs in;
    in.HasNote = true;
    FillReviewList(in, v.tree.get(), v.filteredReview);
    TFilterEngine& e = v.engine;
    e.Inputs.Toggles = TReviewToggles{};
    e.Inputs.Toggles.HasNote = true;
    e.DoAllFilters(v.tree.get(), 0);
    // The toggles are put back at once, so later passes are not limited to leaves with notes.
    e.Inputs.Toggles = TReviewToggles{};
    reviewListed = static_cast<int>(v.filteredReview.size());
    // A noted leaf of the current view shows; an unnoted one does not.
    bool notedShown = false, plainHidden = false;
    for (PVirtualNode n = v.tree->GetFirst(); n; n = v.tree->GetNext(n)) {
        const TItemNodeInfo* r = v.tree->GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntLeaf)
            continue;
        if (r->HasNotes && v.tree->IsVisible(n))
            notedShown = true;
        if (!r->HasNotes && !v.tree->IsVisible(n))
            plainHidden = true;
    }
    if (reviewListed == 0 || !notedShown || !plainHidden) {
        error = "the has-notes list does not narrow the view";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the folder view from the application folder on disk into a tree of its own, with node
// texts supplied by the handlers.
StepStatus LoadBench::FolderView()
{
    Viewer& v = *m_viewer;
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    TFolderTreeHandlers h;
    h.Parser = v.parser.get();
    tree.OnGetText = [&h](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        h.VSTFolderGetText(t, n, c, tt, s);
    };
    // The builder reports through six flag pointers. Nothing here uses the answers; the array only
    // gives the pointers something to point to.
    bool flags[6] = {};
    TFolderViewInputs in;
    in.Region = v.parser->ApplicationInfo->Region;
    in.BackboneType = btApplication;
    BuildFolderViewTree(&tree, QFileInfo(m_options.dir).absoluteFilePath(), in,
                        TTocPdfFlags{&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5]});
    folderNodes = tree.TotalCount();
    tree.Clear();
    if (folderNodes < 2) {
        error = "the folder view is empty";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Counts the study tagging files in the current view. The study steps use it to tell "this
// application has no studies" (not available) from "the studies were not built" (failed).
int LoadBench::StudyTaggingFiles() const
{
    const TVirtualStringTree& t = *m_viewer->tree;
    int files = 0;
    const PVirtualNode end = t.GetNextSibling(m_viewer->current);
    for (PVirtualNode n = t.GetNext(m_viewer->current); n && n != end; n = t.GetNext(n)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && IsSTFLeafInfo(r->LeafInfo))
            ++files;
    }
    return files;
}

// Builds the outline of studies from the current view. The root is made by hand as an application
// node, because the builder adds its levels below a given node.
StepStatus LoadBench::StudyOutline()
{
    Viewer& v = *m_viewer;
    if (StudyTaggingFiles() == 0) {
        error = "no study tagging file";
        return StepStatus::NotAvailable;
    }
    TVirtualStringTree outline;
    outline.SetNodeDataType<TItemNodeInfo>();
    const PVirtualNode root = outline.AddChild(nullptr);
    outline.GetNodeData<TItemNodeInfo>(root)->NodeType = ntApplication;
    TSTFOutlineBuilder b;
    b.Parser = v.parser.get();
    b.ProcessEvents = false;
    b.BuildSTFOutlineLevel(v.tree.get(), &outline, v.current, nullptr, root);
    outlineNodes = outline.TotalCount();
    for (PVirtualNode n = outline.GetFirst(); n; n = outline.GetNext(n))
        if (outline.GetNodeData<TItemNodeInfo>(n)->NodeType == ntSTFCompositeSection)
            ++outlineStudies;
    outline.Clear();
    if (outlineStudies == 0) {
        error = "no study in the outline";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the study view in two stages: first the outline from the table of contents, then the
// category tree from that outline. Both trees are local, so the shared tree is only read.
StepStatus LoadBench::StudyView()
{
    Viewer& v = *m_viewer;
    if (StudyTaggingFiles() == 0) {
        error = "no study tagging file";
        return StepStatus::NotAvailable;
    }
    TVirtualStringTree outline, category;
    outline.SetNodeDataType<TItemNodeInfo>();
    category.SetNodeDataType<TItemNodeInfo>();
    TStudyViewHandlers h;
    h.Parser = v.parser.get();
    h.ProcessEvents = false;
    {
        bool building = true;
        h.BuildingStudyView = &building;
        h.BuildSTFViewTree(v.tree.get(), nullptr, &outline);
        h.BuildSTFTreeCategoryView(&outline, &category);
        ResetSTFCompositeNodes(&category, *v.parser);
        // The handlers keep the address of a variable of this block, so it is withdrawn before the
        // variable ends.
        h.BuildingStudyView = nullptr;
    }
    studyViewNodes = outline.TotalCount();
    studyCategoryNodes = category.TotalCount();
    for (PVirtualNode n = category.GetFirst(); n; n = category.GetNext(n))
        if (category.GetNodeData<TItemNodeInfo>(n)->NodeType == ntSTFCompositeSection)
            ++studyCategoryStudies;
    if (studyCategoryStudies == 0) {
        error = "no study in the category tree";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the outline the study list reads its rows from. This is done outside the time because
// "study-view" already measures that work.
void LoadBench::PrepareStudyList()
{
    Viewer& v = *m_viewer;
    m_studyOutline = std::make_unique<TVirtualStringTree>();
    m_studyOutline->SetNodeDataType<TItemNodeInfo>();
    TStudyViewHandlers h;
    h.Parser = v.parser.get();
    h.ProcessEvents = false;
    h.BuildSTFViewTree(v.tree.get(), nullptr, m_studyOutline.get());
}

// Fills the rows of the study list, builds their texts and runs one search. The outline made in
// the preparation is released on both ways out, so its memory does not weigh on later steps.
StepStatus LoadBench::StudyList()
{
    Viewer& v = *m_viewer;
    if (StudyTaggingFiles() == 0) {
        m_studyOutline.reset();
        error = "no study tagging file";
        return StepStatus::NotAvailable;
    }
    TStudyViewHandlers h;
    h.Parser = v.parser.get();
    TObjectList<TStudyListItem> rows;
    h.FillStudyListItems(m_studyOutline.get(), rows);
    // Decided once over all rows, because the study identifier is shown or hidden for the whole
    // list and not row by row.
    const bool hide = StudyListHidesStudyID(rows);
    for (int i = 0; i < rows.Count(); ++i)
        studyListCells += static_cast<int>(StudyRowTexts(rows[i], hide).size());
    studyListRows = rows.Count();
    // One search: a study identifier's digits, both study types.
    studyListHits = static_cast<int>(SearchStudyList(rows, QStringLiteral("1"), true, true).size());
    m_studyOutline.reset();
    if (studyListRows == 0) {
        error = "no study row";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Builds the chronology report. It must have exactly one row per sequence; any other count is a
// failure.
StepStatus LoadBench::Chronology()
{
    const TApplicationInfo* app = m_viewer->parser->ApplicationInfo.get();
    const TChronologyReport report = ChronologyReportRows(app, app->Region);
    chronologyRows = report.List.Items.size();
    if (chronologyRows != app->GetSubmissionCount()) {
        error = "the report has no row for every sequence";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

StepStatus LoadBench::SectionAttributesList()
{
    QList<PItemNodeInfo> list;
    BuildSectionAttributeList(list);
    sectionAttributeRecords = list.size(); // none is an answer too (an application without attributes)
    return StepStatus::Done;
}

// Builds the section attributes window's tree and checks that it holds every record once. An
// application without attributes passes, with 0 nodes, 0 groups and 0 records.
StepStatus LoadBench::SectionAttributesTree()
{
    TFrmSectionAttr frm;
    BuildSectionAttributeList(frm.ASectionList);
    frm.BuildSectionAttrTree();
    TVirtualStringTree* t = frm.vstSectionAttr->Tree();
    sectionAttributeNodes = t->TotalCount();
    for (PVirtualNode n = t->GetFirstChild(nullptr); n; n = t->GetNextSibling(n))
        ++sectionAttributeGroups;
    // The top nodes are groups and the records lie below them, so 3 groups with 12 records must
    // give 15 nodes.
    if (sectionAttributeNodes != sectionAttributeGroups + frm.ASectionList.size()) {
        error = "the section attributes tree lost records";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

namespace {

// Applies each batch where the worker hands it on (nothing else reads the entries meanwhile).
class TBenchVerifySink : public TVerifySink
{
public:
    // Writes each outcome to its entry straight away. Verify reads the entries only after the
    // worker has ended, so no lock is needed.
    void VerifyBatch(quint64, int, int, const QString&, QList<TVerifyOutcome> outcomes) override
    {
        for (const TVerifyOutcome& o : outcomes) {
            ApplyVerifyOutcome(o);
            if (o.Row)
                ++rows;
        }
    }
    void VerifyDone(quint64, bool c, const QDateTime&, const QDateTime&) override { canceled = c; }
    int rows = 0;
    bool canceled = false;
};

// The existing files behind the leaves of a subtree, found with the same list rules as Verify.
// Leaves without a file, as deletes can be, are left out: md5sum ends with an error code for a
// missing file, which would void the comparison.
QStringList VerifyFiles(TVirtualStringTree* tree, PVirtualNode node)
{
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    AddSubtreeLeavesToVerifyList(tree, node, [&list](TLeafInfo* leaf) { list.AddToVerifyList(leaf); });
    QStringList files;
    for (const TLeafInfo* e : items)
        if (QFileInfo(e->url).isFile())
            files << e->url;
    return files;
}

} // namespace

// Writes the table of contents as HTML into a temporary folder that goes away with the step; only
// the file's size is kept.
StepStatus LoadBench::ExportToc()
{
    if (!m_viewer || !m_viewer->tree || !m_viewer->tree->GetFirst())
        return StepStatus::NotAvailable;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("toc.html"));
    TTocTreeExportServices services(nullptr);
    SetTreeExportServices(&services);
    ExportPrompts().MessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
        return mrNo; // the file is not opened
    };
    const bool written = ExportTocViewToHtml(file, m_viewer->tree->GetFirst(), m_viewer->tree.get());
    // The prompts and the services are global, and the services object lives on this stack. Both
    // are withdrawn before any return, so no later export reaches a destroyed object.
    ResetExportPrompts();
    SetTreeExportServices(nullptr);
    exportTocBytes = QFileInfo(file).size();
    if (!written || exportTocBytes == 0) {
        error = "the table of contents was not written";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Measures what a plain cp needs for the documents the baseline export will place, and leaves the
// copy for ExportBaseline to compare with. Any trouble leaves baselineCpMs at 0, which means there
// is no time to compare against.
void LoadBench::PrepareExportBaseline()
{
    baselineCpMs = 0;
    baselineCopied = 0;
    m_baselineTargets.clear();
    if (!m_viewer || !m_viewer->parser || !m_viewer->parser->ApplicationInfo)
        return;
    // The documents the export places (shown, with a file), below the application folder.
    const TApplicationInfo* app = m_viewer->parser->ApplicationInfo.get();
    QStringList sources, files;
    QSet<QString> seen, modules;
    QString base;
    for (int i = 0; i < app->GetSubmissionCount(); ++i)
        for (const PItemNodeInfo rec : app->GetSubmissionByIndex(i)->ItemNodeInfoList) {
            TLeafInfo* leaf = rec && rec->NodeType == ntLeaf ? rec->LeafInfo : nullptr;
            if (!leaf || leaf->url.trimmed().isEmpty() || leaf->operation == QLatin1String("delete"))
                continue;
            const quint8 status = GetLeafLifecycleStatus(leaf);
            // The same selection as the current view: deleted and replaced documents are out, as
            // are leaves whose file is not on disk.
            if (status == lcsDeleted || status == lcsReplaced || !QFileInfo(leaf->url).isFile())
                continue;
            const QString relative = QString(leaf->relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString module = BaselineModuleFolder(leaf->relativePath);
            const QString url = QString(leaf->url).replace(QLatin1Char('\\'), QLatin1Char('/'));
            // The address must end with the relative path, because the folder in front of it is
            // found by cutting that path off. A module name with a slash cannot serve as the name
            // of a single link.
            if (module.isEmpty() || module.contains(QLatin1Char('/')) || !url.endsWith(QLatin1Char('/') + relative))
                continue;
            const QString from = url.chopped(relative.size());
            if (base.isEmpty())
                base = from;
            // All links lead to one base folder, so a document below another one could not be
            // reached through them. With the base /data/app/ and the relative path 0003/m5/a.pdf,
            // a module folder m5 gives the target m5/0003/m5/a.pdf.
            if (from != base)
                continue;
            const QString target = module + QLatin1Char('/') + relative;
            // Two leaves can share one file; it is copied once, so the totals count files and not
            // leaves.
            if (seen.contains(target))
                continue;
            seen.insert(target);
            modules.insert(module);
            sources << target;
            files << leaf->url;
        }
    m_baselineTargets = sources;
    m_baselineCopy = std::make_unique<QTemporaryDir>();
    m_baselineOut = std::make_unique<QTemporaryDir>();
    // cp --parents gives each file its path below the working folder: there,
    // every module folder M leads to the application folder, so M/P is copied to DEST/M/P.
    QTemporaryDir farm;
    for (const QString& module : std::as_const(modules))
        QFile::link(base, farm.filePath(module));
    QTemporaryFile list;
    const QString dest = m_baselineCopy->filePath(QStringLiteral("copy"));
    if (!farm.isValid() || !list.open() || !QDir().mkpath(dest))
        return;
    QByteArray buffer(1 << 20, '\0');
    for (const QString& f : std::as_const(sources)) {
        list.write(QFile::encodeName(f));
        // The names are separated by a zero byte, which no file name can contain, so xargs -0
        // keeps names with blanks or line breaks whole.
        list.write("\0", 1);
    }
    for (const QString& f : std::as_const(files)) {
        QFile file(f); // warm cache, as the export finds it
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
    }
    // The child reads the list by its file name, so the buffered part has to be on file before it
    // starts.
    list.flush();
    SyncFileSystemOf(dest); // both start with nothing left to write back
    QProcess cp, flush;
    cp.setWorkingDirectory(farm.path());
    cp.setStandardInputFile(list.fileName());
    cp.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    cp.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("cp"), QStringLiteral("--parents"),
                                       QStringLiteral("-t"), dest});
    const bool copied = cp.waitForStarted() && cp.waitForFinished(-1) && cp.exitCode() == 0;
    // The flush is inside the measured time: without it cp would seem done while its data still
    // waits in memory.
    flush.start(QStringLiteral("sync"), {QStringLiteral("-f"), dest});
    const bool flushed = flush.waitForStarted() && flush.waitForFinished(-1) && flush.exitCode() == 0;
    baselineCpMs = copied && flushed ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : 0;
    // Counted from the files present and not from the exit code, so a partial copy is seen as
    // such.
    for (const QString& f : std::as_const(sources))
        if (QFileInfo(QDir(dest).filePath(f)).isFile())
            ++baselineCopied;
    SyncFileSystemOf(dest);
}

// Exports the current view as a baseline sequence and keeps the export's own figures. Problems
// with single documents only raise a count; the step fails when the sequence as a whole was not
// written.
StepStatus LoadBench::ExportBaseline()
{
    if (!m_viewer || !m_viewer->parser || !m_viewer->parser->ApplicationInfo || !m_baselineOut)
        return StepStatus::NotAvailable;
    const TBaselineExportResult result =
        ExportCurrentView(m_baselineOut->path() + QLatin1Char('/'), *m_viewer->parser, false, {});
    baselineWritten = result.Written;
    baselineDocuments = result.Documents;
    baselineProblems = static_cast<int>(result.Problems.size());
    baselineDocumentsMs = result.DocumentsMs;
    baselineXmlMs = result.XmlMs;
    baselineMatched = 0;
    const QDir copy(m_baselineCopy->filePath(QStringLiteral("copy")));
    for (const QString& f : std::as_const(m_baselineTargets)) {
        const QFileInfo a(copy.filePath(f)), b(QDir(result.Root).filePath(f));
        // A document matches when it lies at the same place in both results with the same size.
        // The contents are not compared.
        if (a.isFile() && b.isFile() && a.size() == b.size())
            ++baselineMatched;
    }
    if (!result.Written) {
        error = "the baseline sequence was not written: " + result.Problems.join(QStringLiteral("; "));
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// Reads each file once and drops the data, so that Verify and Md5sum both find the files in the
// system's cache and the disk does not favour the later one.
void LoadBench::PrepareVerify()
{
    if (!m_viewer || !m_viewer->current)
        return;
    QByteArray buffer(1 << 20, '\0');
    for (const QString& f : VerifyFiles(m_viewer->tree.get(), m_viewer->current)) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
    }
}

// Checks the MD5 sums of all leaves in the current view with the program's own worker. A wrong sum
// does not fail the step: it shows as a gap between verifyEntries and verifyMatched plus
// verifyDeletes. Only a canceled or empty run is a failure.
StepStatus LoadBench::Verify()
{
    if (!m_viewer || !m_viewer->current)
        return StepStatus::NotAvailable;
    QElapsedTimer timer;
    timer.start();
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    AddSubtreeLeavesToVerifyList(m_viewer->tree.get(), m_viewer->current,
                                 [&list](TLeafInfo* leaf) { list.AddToVerifyList(leaf); });
    // The worker gets the stop flag and the sink from here, so both are declared before it and
    // outlive it. Nothing sets the flag, so the worker runs through all tasks.
    std::atomic<bool> stop{false};
    TBenchVerifySink sink;
    TValidateThread worker(MakeVerifyTasks(items), &sink, stop, 1, VerifyThreadCount());
    worker.start();
    worker.wait();
    verifyMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    verifyEntries = static_cast<int>(items.size());
    qint64 bytes = 0;
    for (const TLeafInfo* e : items) {
        // A delete leaf is counted as a delete whatever its check said, so verifyMatched covers
        // only the leaves that bring a document.
        if (e->operation == QLatin1String("delete"))
            ++verifyDeletes;
        else if (e->ChecksumVerifyStatus == cvsVerifiedSucc)
            ++verifyMatched;
        if (e->ChecksumVerifyStatus == cvsVerifiedSucc)
            bytes += QFileInfo(e->url).size();
    }
    // The size of the files whose sum matched, in units of 1048576 bytes: 5242880 bytes give 5.0.
    verifyMb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (sink.canceled || verifyEntries == 0) {
        error = "the verification did not run to its end";
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

// The yardstick for Verify: the md5sum tool over the same files, with its output thrown away. Each
// way it can go wrong, such as a tool that is not installed, gives not available, since it says
// nothing about the program being measured.
StepStatus LoadBench::Md5sum()
{
    if (!m_viewer || !m_viewer->current)
        return StepStatus::NotAvailable;
    const QStringList files = VerifyFiles(m_viewer->tree.get(), m_viewer->current);
    QTemporaryFile list;
    if (!list.open())
        return StepStatus::NotAvailable;
    for (const QString& f : files) {
        list.write(QFile::encodeName(f));
        list.write("\0", 1);
    }
    list.flush();
    QProcess p;
    p.setStandardInputFile(list.fileName());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("md5sum")});
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0)
        return StepStatus::NotAvailable;
    // The clock starts just before the process does, so starting xargs and md5sum is included, but
    // making the file list is not.
    md5sumMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return StepStatus::Done;
}

} // namespace bench
