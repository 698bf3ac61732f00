// Loading an application: the folder scan into backbones and the build of the
// application model from them.

#include "parsing/dmparse.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/common/commonfile.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "parsing/displayformat.h"
#include "parsing/leafdrafts.h"
#include "parsing/readqueue.h"
#include "parsing/removexmlcomments.h"
#include "parsing/restructure.h"
#include "parsing/sequenceprefetch.h"
#include "parsing/viewworkers.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QGuiApplication>

#include <algorithm>
#include <exception>
#include <thread>

namespace {

// Each "%s" of a language text replaced by the next argument.
QString fillPercentS(QString text, const QStringList& args)
{
    // The search resumes behind each inserted argument, so a "%s" inside an argument is never
    // taken for a placeholder. With "%s is missing, %s times" and {"0003", "2"} the result is
    // "0003 is missing, 2 times". Surplus arguments are dropped and surplus placeholders stay in
    // the text.
    qsizetype from = 0;
    for (const QString& a : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, a);
        from = at + a.size();
    }
    return text;
}

// Callers append names straight to the result and cut prefixes by its length, so the path has to
// end in a slash. An empty path becomes "/".
QString WithSlash(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// Values in order, each left out when the text built so far already holds it.
QString JoinContained(const QStringList& values)
{
    // The test is a case-sensitive substring test, so the order of the values matters:
    // {"Alphanol", "Alpha"} gives "Alphanol", while {"Alpha", "Alphanol"} gives "Alpha, Alphanol".
    QString text;
    for (const QString& v : values) {
        if (v.isEmpty() || text.contains(v))
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += v;
    }
    return text;
}

// Workers that read the sequences' files ahead of a build: the build itself is
// the larger part, so a few keep it fed; none on a single core.
int PrefetchThreads()
{
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns the resulting
    // -1 into 0, which callers take as "do not read ahead". Four cores give 3 workers, sixteen
    // give 6.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 6);
}

// Compares exactly and with regard to case, so region codes must be in lower case, as the lists
// here write them. An empty region matches none of these lists.
bool RegionIn(const QString& region, std::initializer_list<const char*> list)
{
    for (const char* r : list)
        if (region == QLatin1String(r))
            return true;
    return false;
}

// What the workers that read a sequence's files ahead make of them: the leaves read
// as the reader reads them, for it to finish. The leaves get their container file
// as the reader would give them (the file they are in, kept by the documents).
// With `envelopes`, also the regional file's envelopes, as the application's read reads them.
TSequencePrefetch::TPrepare LeavesReadAhead(TDmParse& parser, const QString& ectdNum, bool nameKeys,
                                           bool containersHold, bool envelopes)
{
    // The parser is captured by reference and used on the workers, so it must outlive the prefetch
    // that runs this function. The other values are copied, since the caller's may be gone by
    // then.
    return [&parser, ectdNum, nameKeys, containersHold, envelopes](TSequencePrefetch::TFiles& files) {
        // A container_file attribute that is already there is kept; only leaves without one get
        // the name of the file they were found in.
        const auto stamp = [](const std::vector<const xmlNode*>& leaves, const QString& container) {
            for (const xmlNode* leaf : leaves) {
                TXmlNode X(const_cast<xmlNode*>(leaf));
                if (!X.HasAttribute(QStringLiteral("container_file")))
                    X.SetAttribute(QStringLiteral("container_file"), container);
            }
        };
        TXmlNode root = files.Index->DocumentElement();
        RemoveXMLComments(root);
        std::vector<const xmlNode*> leaves = TLeafDrafts::LeavesUnder(root.Raw());
        // The index's leaves are stamped before the regional ones join the list: once merged,
        // nothing in the list tells which file a leaf came from.
        stamp(leaves, files.Index->FileName());
        if (files.Regional) {
            TXmlNode regional = files.Regional->DocumentElement();
            RemoveXMLComments(regional);
            const std::vector<const xmlNode*> more = TLeafDrafts::LeavesUnder(regional.Raw());
            stamp(more, files.Regional->FileName());
            leaves.insert(leaves.end(), more.begin(), more.end());
        }
        files.Drafts = std::make_unique<TLeafDrafts>();
        files.Drafts->SetNameKeys(nameKeys);
        files.Drafts->SetContainersHold(containersHold);
        files.Drafts->Read(parser, std::move(leaves), 0, ectdNum, nullptr, files.ExistingFiles.get());
        if (envelopes && files.Regional)
            files.Envelopes = ReadEUEnvelopesAhead(parser, files.Regional->DocumentElement());
    };
}

} // namespace

// Replaces any fills still running. With fewer than two usable sequences, no spare core or no
// backbone manager, m_fillsAhead stays null and nothing is read ahead.
void TDmParse::StartSequenceFillsAhead(const QList<TSubmissionInfo*>& order)
{
    StopSequenceFillsAhead();
    const int threads = order.size() > 1 ? PrefetchThreads() : 0;
    if (threads < 1 || !BackboneInfoManager)
        return;
    std::vector<TSequencePrefetch::TSource> sources;
    sources.reserve(static_cast<size_t>(order.size()));
    for (const TSubmissionInfo* S : order)
        if (S && S->BackboneInfo)
            sources.push_back({S->BackboneInfo->BackboneUrl, S->BackboneInfo->BackboneRootUrl});
    // Null entries and submissions without a backbone were skipped above, so the list can be
    // shorter than the order given; reading ahead pays only when there is a second sequence.
    if (sources.size() < 2)
        return;
    // The leaves' file-name keys are made ahead when the trees order leaves by file name.
    // A fill uses the drafts only where its documents stay as read (AddSubNodesToNode):
    // the container_file attributes hold until the leaves are read.
    const TConfigItem* config = Config();
    const bool nameKeys = config && config->OrderOfLeafType == oltFileName;
    m_fillsAhead = std::make_unique<TSequencePrefetch>(std::move(sources), threads, 2 * threads + 2,
                                                       LeavesReadAhead(*this, BackboneInfoManager->EctdNum, nameKeys, true, false));
}

// Finishes the workers before the object goes, handing Finish a callback that processes pending
// events. May be called when nothing is running, as StartSequenceFillsAhead does each time it
// begins.
void TDmParse::StopSequenceFillsAhead()
{
    if (!m_fillsAhead)
        return;
    m_fillsAhead->Finish([this] { ProcessPendingEvents(); });
    m_fillsAhead.reset();
}

// ---------------------------------------------------------------- folder scan

void TDmParse::FillBackboneInfoList(const QString& RootPath)
{
    const qint64 start = GetTickCount();
    QString root = WithSlash(RootPath);
    TBackboneInfoManager& manager = *BackboneInfoManager;
    manager.ClearBackboneInfoList();
    IMainWindowServices* services = MainWindowServices();

    // A single sequence is registered from its own folder, then root moves up to the application
    // folder. With "D:/app/0001/" the parent is "D:/app/", and the 5 characters left over make
    // seqFolderName "0001/". That slash stays here, unlike in the application scan below, so
    // whoever compares folder names has to strip it.
    if (manager.BackboneType == btSubmission) {
        auto info = std::make_unique<TBackboneInfo>();
        info->BackboneUrl = root + QStringLiteral("index.xml");
        info->BackboneRootUrl = root;
        const QString sequenceRoot = root;
        root = WithSlash(GetParentFolderPath(root));
        info->seqFolderName = sequenceRoot.right(sequenceRoot.size() - root.size());
        // The manager takes ownership of the entry; SingleBackboneInfo is only a pointer into its
        // list and must not be deleted separately.
        manager.SingleBackboneInfo = manager.AddToBackboneInfoList(std::move(info));
        LogDebug(QStringLiteral("BackboneType: btSubmission, RootPath=") + root);
    }

    // In both modes root names the application folder by now. The closing slash is removed so that
    // the last path part is the folder's name.
    QString folder = root;
    folder.chop(1);
    ApplicationInfo->AppFolderName = GetLastPathPart(folder);
    // PhysicalFolderName keeps the name on disk, while AppFolderName may be replaced by an
    // application number or identifier as sequences are read. The physical name is the fallback
    // when AppFolderName ends up empty.
    ApplicationInfo->PhysicalFolderName = ApplicationInfo->AppFolderName;

    if (manager.BackboneType == btApplication) {
        QStringList names = QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The file system gives no order: sequence folders in name order.
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            const QString P = root + name;
            // Every subfolder is taken for a sequence, whatever its name; one without an index.xml
            // is reported and left out, and the scan goes on.
            if (!HasIndexXml(P)) {
                // The document path of the folder (its url in desktop mode).
                ReportBrokenSequence(LangText(QStringLiteral("log.index.xml.not.exist")), P);
                continue;
            }
            auto info = std::make_unique<TBackboneInfo>();
            info->seqFolderName = name;
            info->BackboneUrl = root + name + QStringLiteral("/index.xml");
            info->BackboneRootUrl = root + name + QLatin1Char('/');
            info->PrimaryApplicationRoot = ApplicationInfo->AppFolderName;
            manager.AddToBackboneInfoList(std::move(info));
            ProcessPendingEvents();
        }
        // The region tested is the one held before the build below reads any sequence. The extra
        // entry comes after the sequence folders and has only a BackboneUrl, which is the
        // application folder itself without a closing slash.
        if (ApplicationInfo->Region == QLatin1String("eaeu")) {
            auto info = std::make_unique<TBackboneInfo>();
            info->BackboneUrl = folder;
            manager.AddToBackboneInfoList(std::move(info));
        }
    }

    // The scan ends at 5 percent; the build moves the bar on from there and 20 is set once it
    // returns.
    services->SetLoadingProgress(5);
    LogInfo(QStringLiteral("Time of filling backbone info list is ") + ElapsedMsText(start));
    BuildInternalAppInfo();
    services->SetLoadingProgress(20);
    ProcessPendingEvents(true);
}

// ---------------------------------------------------------------- application build

void TDmParse::LoadCodeListsOnce()
{
    // Needs A.Region to be set, as the title list is chosen by it. The flag set at the end is what
    // FoldReadSequence tests, so later sequences do not load the lists again. Without a
    // configuration the language is empty.
    TApplicationInfo& A = *ApplicationInfo;
    PromptTocLanguage(A.Region);
    ParseTitleList(A.Region);
    const TConfigItem* config = Config();
    const QString lang = config ? config->ApplicationLang : QString();
    A.LoadAllSubmissionTypes(lang);
    A.LoadAllSubmissionUnitTypes(lang);
    A.LoadAllProcedureTypes(lang);
    A.loadAllApplicationTypes(lang);
    A.loadAllRegulatoryActivityTypes(lang);
    isLoadType = true;
}

// Clears the model, then reads each backbone in list order on this thread while workers read files
// ahead. Each sequence is folded into the application's values and then listed; afterwards the
// database rows are committed, sequences from other folders are added, and the list is sorted. An
// exception ends the reading but not the method: captions, dates and contexts are still set from
// what was read.
void TDmParse::BuildInternalAppInfo()
{
    const qint64 start = GetTickCount();
    TApplicationInfo& A = *ApplicationInfo;
    TBackboneInfoManager& manager = *BackboneInfoManager;
    IMainWindowServices* services = MainWindowServices();
    const bool online = services->IsHandShakeProtocol();

    ClearApplicationInfo();
    // Follows the clearing of the application because submissions refer to their backbones by
    // plain pointer.
    manager.FreeRetiredBackbones();
    // The main tree's restructured cache files are read while the sequences
    // are; the view build takes them when the database finds no change.
    if (!online && DMDB && !DMDB->ApplicationId.isEmpty()) {
        const QString cacheFolder = GetTocCacheFolder() + DMDB->ApplicationId + QLatin1Char('/');
        // When the preload cannot start, the object is dropped again, so a non-null m_cachedFiles
        // means that a preload was started.
        m_cachedFiles = std::make_unique<TCachedFilesPreload>();
        // The view's backbone leaves are read ahead with them.
        if (!m_cachedFiles->Start(cacheFolder + QStringLiteral("Index_Restructure.xml"),
                                  cacheFolder + QStringLiteral("Region_Restructure.xml"), this, manager.EctdNum))
            m_cachedFiles.reset();
    }
    ForgetContainerNames();
    m_folderListings.clear();
    m_resolvedFolders.clear();
    QStringList versions; // module-1 versions met, compared without regard to case
    if (DMDB && DMDB->AddSequenceSqlList)
        DMDB->AddSequenceSqlList->Clear();
    // Read again with a sequence in progress (Add Sequence): the cache database keeps the application's own.
    bool adding = false;
    const int N = manager.GetBackboneInfoCount();
    // One backbone in process is enough to keep the whole read out of the database: neither the
    // single rows nor the commit below are made.
    for (int i = 0; i < N; ++i)
        if (const TBackboneInfo* B = manager.GetBackboneInfoByIndex(i); B && B->InProcessType == iptInProcess)
            adding = true;
    // Becomes true only when the whole try block has run. The lifecycle sink and the report of
    // missing sequences depend on it: after a broken-off read, sequences that were merely not
    // reached would be reported as missing.
    bool completed = false;
    m_read = TReadState();
    QStringList& broken = services->BrokenSubmissionsInfoList();
    // The list is not emptied here and may already hold the folder scan's reports. Remembering its
    // length lets m_read.Reports take just the ones this read adds.
    const qsizetype reportsFrom = broken.size();

    // The sequences' files are read ahead on workers; the model is built from
    // them here, in sequence order, as when each is read in turn.
    std::unique_ptr<TSequencePrefetch> prefetch;
    const int threads = N > 1 ? PrefetchThreads() : 0;
    if (threads > 0) {
        std::vector<TSequencePrefetch::TSource> sources;
        sources.reserve(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) {
            const TBackboneInfo* B = manager.GetBackboneInfoByIndex(i);
            if (B)
                sources.push_back({B->BackboneUrl, B->BackboneRootUrl});
        }
        // The workers also read the backbone's leaves ahead, as the reader would
        // read them, for it to finish. Nothing changes a container_file attribute
        // between the workers' reading and the reader's: the drafts may stand for them.
        const TSequencePrefetch::TPrepare prepare = LeavesReadAhead(*this, manager.EctdNum, false, true, true);
        prefetch = std::make_unique<TSequencePrefetch>(std::move(sources), threads, 2 * threads + 2, prepare);
    }
    // Puts the previous m_prefetch back however the method is left. It is declared after prefetch
    // and so destroyed before it, which keeps the member from pointing at a destroyed object.
    struct TPrefetchScope
    {
        TSequencePrefetch*& slot;
        TSequencePrefetch* outer;
        ~TPrefetchScope() { slot = outer; }
    } prefetchScope{m_prefetch, m_prefetch};
    m_prefetch = prefetch.get();
    // The found documents' set and the database rows are made on a thread of
    // their own, in sequence order, while the sequences are read.
    TReadQueue readQueue;
    struct TQueueScope
    {
        TReadQueue*& slot;
        TReadQueue* outer;
        TReadQueue& queue;
        TDmParse& parse;
        ~TQueueScope()
        {
            // The normal path has already finished the queue; this call serves the case where an
            // exception skipped that. Its jobs use this parser and the queue is a local, so it
            // must be done before the queue is destroyed. Exceptions are swallowed because one
            // leaving a destructor would end the program.
            try {
                queue.Finish([this] { parse.ProcessPendingEvents(); });
            } catch (...) {
            }
            slot = outer;
        }
    } queueScope{m_readQueue, m_readQueue, readQueue, *this};
    // The queue is used only together with the prefetch. Without one, m_readQueue keeps its
    // previous value, and if that is null the rows are added directly in the loop.
    if (prefetch) {
        m_readQueue = &readQueue;
        m_readExistingFiles.clear();
        m_readExistingTag = prefetch.get();
    }
    const std::function<void()> events = [this] { ProcessPendingEvents(); };

    try {
        QString W;
        for (int i = 0; i < N; ++i) {
            TBackboneInfo* B = manager.GetBackboneInfoByIndex(i);
            ProcessPendingEvents(true);
            // A backbone that yields no submission is passed over; it stays in the manager's list,
            // so there can be more backbones than submissions.
            std::unique_ptr<TSubmissionInfo> S = GetSubmissionInfoByBackboneInfo(B);
            if (!S)
                continue;
            S->MarkReadObjects();
            // Has to come before the submission is listed: it may replace SequenceNumber by the
            // number the primary application gives, and the listing refuses a number that is
            // already there.
            FoldReadSequence(B, S.get(), W, versions);

            // AddToSubmissionList may take the object out of S, so the pointer and the three
            // strings are fetched first. The strings are also what the queued job captures by
            // value, since it runs later on another thread, and the report of a dropped sequence
            // needs them too.
            TSubmissionInfo* raw = S.get();
            const QString indexFile = raw->BackboneInfo ? raw->BackboneInfo->BackboneUrl : QString();
            const QString regionalFile = raw->RegionXmlFileName;
            const QString number = raw->SequenceNumber;
            if (A.AddToSubmissionList(S)) {
                SubmissionInfo = raw;
                // A sequence added while the application is open is not the application's.
                if (!online && DMDB && !adding) {
                    if (m_readQueue)
                        m_readQueue->Add([this, indexFile, regionalFile, number] {
                            DMDB->Addsequence(indexFile, regionalFile, number);
                        });
                    else
                        DMDB->Addsequence(indexFile, regionalFile, number);
                }
            } else {
                // A sequence of that number is listed already: this one is dropped.
                m_read.Dropped = true;
                ReportBrokenSequence(fillPercentS(LangText(QStringLiteral("log.sequence.number.twice")), {number}),
                                     indexFile);
            }
            // The 15 points between 5 and 20 are shared among the sequences. With N = 10 the fifth
            // (i = 4) gives 5 + 6 = 11 and the last 5 + 13 = 18. Writing 15.0 matters: integer
            // division would give 0 for more than 15 sequences.
            services->SetLoadingProgress(5 + static_cast<int>(15.0 / N * i));
            ProcessPendingEvents();
        }

        m_read.Reports = broken.mid(reportsFrom);
        // All queued rows must be in place before the commit below sends them. The member is then
        // put back, so reads after this point no longer use the queue.
        readQueue.Finish(events);
        m_readQueue = queueScope.outer;

        // The workers stop before the rest reads any further file.
        m_prefetch = prefetchScope.outer;
        if (prefetch)
            prefetch->Finish([this] { ProcessPendingEvents(); });
        prefetch.reset();

        // The rows and their commit go to the database on a worker while the
        // window keeps processing its events (nothing else uses the database meanwhile).
        if (!online && DMDB && !adding)
            RunOnThreads(0, [this] { DMDB->execAddAddSequenceSqlStr(); });

        SetDtdVersionsRead(versions);

        // Sequences of the same US application kept in other application folders.
        if (A.ContainsUS33Sequence && manager.BackboneType == btApplication && N > 0 && OtherSequencesProvider) {
            TBackboneInfo* lastBackbone = manager.GetBackboneInfoByIndex(N - 1);
            const TSubmissionInfo* last = nullptr;
            // Looks for the submission made from the last backbone in the list, whose application
            // number is the key for the provider. If that backbone gave no submission, or its
            // submission was dropped as a duplicate, no other folders are asked.
            for (const TSubmissionInfo* s : A.SubmissionList)
                if (s->BackboneInfo == lastBackbone)
                    last = s;
            if (last) {
                const QString K = last->ApplicationNumber.trimmed();
                for (const TOtherSequenceRef& E : OtherSequencesProvider(K)) {
                    QString path = E.SequencePath;
                    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    // Closing slashes go first because the folder name is taken as the last four
                    // characters: "E:/other/0007/" becomes "E:/other/0007" and gives "0007".
                    while (path.endsWith(QLatin1Char('/')))
                        path.chop(1);
                    auto info = std::make_unique<TBackboneInfo>();
                    info->seqFolderName = path.right(4);
                    info->BackboneUrl = path + QStringLiteral("/index.xml");
                    info->BackboneRootUrl = path + QLatin1Char('/');
                    info->SequenceNumDescInPrimary = E.SequenceNum;
                    info->PrimaryApplicationRoot = A.AppFolderName;
                    TBackboneInfo* B = manager.AddToBackboneInfoList(std::move(info));
                    m_read.OtherSequences = true;
                    std::unique_ptr<TSubmissionInfo> S = GetSubmissionInfoByBackboneInfo(B);
                    if (!S)
                        continue;
                    // FoldReadSequence is not called for these sequences, so it takes no region,
                    // caption or version from them, and InProcessType has to be copied here.
                    S->InProcessType = B->InProcessType;
                    A.AddToSubmissionList(S);
                }
            }
        }
        completed = true;
        // Tells ReadAddedSequence whether it may build on this model. A dropped duplicate or a
        // sequence from another folder rules that out, and the next addition is then left to a
        // full read.
        m_read.Valid = !m_read.OtherSequences && !m_read.Dropped;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("BuildInternalAppInfo raise error, detail:\r\n") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogError(QStringLiteral("BuildInternalAppInfo raise error, detail:\r\nunknown error"));
    }

    if (completed && LifecycleModelSink)
        LifecycleModelSink(lmDoNotCascade);
    if (completed && manager.BackboneType == btApplication)
        ReportMissingReferencedSequences();

    // Sequences added from elsewhere can turn a single-sequence load into an application. This
    // comes after the missing-sequence report, which goes by the type before the change, and ahead
    // of the sort, which goes by the type after it.
    if (manager.GetBackboneInfoCount() > 1)
        manager.BackboneType = btApplication;
    if (manager.BackboneType == btApplication)
        A.SortSubmissions(stSequence);

    // Neither name should stay empty: without an AppFolderName both take the folder's name on
    // disk, otherwise only an empty caption is filled.
    if (A.AppFolderName.isEmpty()) {
        A.Caption = A.PhysicalFolderName;
        A.AppFolderName = A.PhysicalFolderName;
    } else if (A.Caption.isEmpty()) {
        A.Caption = A.AppFolderName;
    }

    // Relies on the sort putting the highest sequence first: with 0002, 0001, 0000 MaxSeqNum is
    // "0002", the maximum date comes from 0002 and the minimum from 0000. A single submission
    // supplies both dates. For the listed regions these values are not set here.
    if (!RegionIn(A.Region, {"eu", "au", "ch", "gc", "za", "th", "jo", "cn"}) && A.GetSubmissionCount() > 0) {
        const TSubmissionInfo* first = A.GetSubmissionByIndex(0);
        const TSubmissionInfo* last = A.GetSubmissionByIndex(A.GetSubmissionCount() - 1);
        A.MaxSeqNum = first->SequenceNumber;
        const QString minDate = getFormattedSubmissionDate(last->SubmissionDate);
        LogDebug(QStringLiteral("Min submission date: ") + minDate);
        manager.MinSubmissionDate = GetSubmissionDate(minDate);
        const QString maxDate = getFormattedSubmissionDate(first->SubmissionDate);
        LogDebug(QStringLiteral("Max submission date: ") + maxDate);
        manager.MaxSubmissionDate = GetSubmissionDate(maxDate);
    }
    UpdateContexts();
    LogDebug(QStringLiteral("Build Internal App Info ") + ElapsedMsText(start));
}

// Adds one sequence to the application's values. Later sequences override earlier ones, so callers
// must pass them in reading order and keep the same W and versions from call to call; W carries
// the module-1 version of the last sequence that had a region.
void TDmParse::FoldReadSequence(const TBackboneInfo* B, TSubmissionInfo* S, QString& W, QStringList& versions)
{
    TApplicationInfo& A = *ApplicationInfo;
    if (!B->SequenceNumDescInPrimary.isEmpty())
        S->SequenceNumber = B->SequenceNumDescInPrimary;
    if (S->M1DTDVersion == QLatin1String("3.3") && S->Region == QLatin1String("us"))
        A.ContainsUS33Sequence = true;
    S->InProcessType = B->InProcessType;
    // A sequence without a region leaves the application's region and W as the one before set
    // them.
    if (!S->Region.isEmpty()) {
        A.Region = S->Region;
        W = S->M1DTDVersion;
    }
    if (!versions.contains(W, Qt::CaseInsensitive))
        versions.append(W);
    // The version is first this sequence's own, which is what the loading of the code lists tests,
    // and is then raised to W if lower. That matters for a sequence without a region: after one
    // with "3.3", an empty version becomes "3.3" again. The comparison is by text.
    A.RegionDtdVersion = S->M1DTDVersion;
    if (!isLoadType && !A.Region.isEmpty() && !A.RegionDtdVersion.isEmpty())
        LoadCodeListsOnce();
    if (A.RegionDtdVersion < W)
        A.RegionDtdVersion = W;
    // Runs after the code lists are loaded, because captions look up display texts for application
    // and procedure types.
    ApplyCaptionAndDrugNames(S);
}

// Versions are compared as text: {"2.3", "3.3"} gives the maximum "3.3" and marks the application
// as mixed. An empty list gives an empty maximum and no mix.
void TDmParse::SetDtdVersionsRead(const QStringList& versions)
{
    TApplicationInfo& A = *ApplicationInfo;
    A.IsMixedDtd = versions.size() > 1;
    QString maxVersion = versions.isEmpty() ? QString() : versions.first();
    for (const QString& v : versions)
        if (v > maxVersion)
            maxVersion = v;
    A.MaxRegionalDTDVersion = maxVersion;
}

// Reads just the newly added last sequence and refolds the ones already in memory, instead of
// reading them all again. False means the conditions do not hold and nothing was changed, so a
// full read is still possible. True means the model was updated, even if the added sequence could
// not be read and is absent from it.
bool TDmParse::ReadAddedSequence()
{
    TApplicationInfo& A = *ApplicationInfo;
    TBackboneInfoManager& manager = *BackboneInfoManager;
    IMainWindowServices* services = MainWindowServices();
    const int N = manager.GetBackboneInfoCount();
    TBackboneInfo* added = N > 1 ? manager.GetBackboneInfoByIndex(N - 1) : nullptr;
    // The model of the last read plus the sequence is that of a new read only when
    // that read kept every sequence it read and took none from other folders.
    if (!AddsIncrementally || !m_read.Valid || !added || added->InProcessType != iptInProcess
        || manager.BackboneType != btApplication || A.Region == QLatin1String("eaeu")
        || (OtherSequencesProvider && A.ContainsUS33Sequence))
        return false;
    QHash<const TBackboneInfo*, TSubmissionInfo*> byBackbone;
    for (TSubmissionInfo* S : A.SubmissionList)
        byBackbone.insert(S->BackboneInfo, S);
    // Every listed submission must belong to one of the earlier backbones. With 5 earlier
    // backbones, one of them unreadable, there are 4 submissions and known is 4, which passes; a
    // submission from a backbone outside the list would leave known too low.
    int known = 0;
    for (int i = 0; i < N - 1; ++i)
        known += byBackbone.contains(manager.GetBackboneInfoByIndex(i)) ? 1 : 0;
    if (known != A.GetSubmissionCount() || byBackbone.contains(added))
        return false;

    const qint64 start = GetTickCount();
    // What the cleared trees' builds made goes, as a new read frees it.
    for (TSubmissionInfo* R : A.SubmissionList)
        R->DropBuiltObjects();
    // The reports of the sequences read before come again, as a new read gives them.
    QStringList& broken = services->BrokenSubmissionsInfoList();
    // Copied because m_read.Reports is rewritten below from these and the added sequence's own;
    // otherwise the next addition would lose them.
    const QStringList before = m_read.Reports;
    broken += before;
    const qsizetype reportsFrom = broken.size();
    std::unique_ptr<TSubmissionInfo> S;
    try {
        S = GetSubmissionInfoByBackboneInfo(added);
        if (S)
            S->MarkReadObjects();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("BuildInternalAppInfo raise error, detail:\r\n") + QString::fromUtf8(e.what()));
    }
    m_read.Reports = before + broken.mid(reportsFrom);

    // The application's values folded over every sequence in reading order, from
    // what a new read starts with.
    A.ContainsUS33Sequence = false;
    A.IsMixedDtd = false;
    A.Caption.clear();
    A.MaxSeqNum.clear();
    A.Region.clear();
    A.RegionDtdVersion.clear();
    A.FolderName.clear();
    A.DrugNames.clear();
    A.MaxRegionalDTDVersion.clear();
    QString W;
    QStringList versions;
    // Goes by the backbone list rather than SubmissionList, which has been sorted since: the fold
    // depends on reading order. Backbones that gave no submission are skipped.
    for (int i = 0; i < N - 1; ++i)
        if (TSubmissionInfo* R = byBackbone.value(manager.GetBackboneInfoByIndex(i)))
            FoldReadSequence(R->BackboneInfo, R, W, versions);
    if (S) {
        FoldReadSequence(added, S.get(), W, versions);
        TSubmissionInfo* raw = S.get();
        const QString indexFile = added->BackboneUrl;
        const QString number = raw->SequenceNumber;
        if (A.AddToSubmissionList(S)) {
            SubmissionInfo = raw;
        } else {
            m_read.Dropped = true;
            ReportBrokenSequence(fillPercentS(LangText(QStringLiteral("log.sequence.number.twice")), {number}),
                                 indexFile);
            // ReportBrokenSequence appends two entries per report, the text and an empty one, so
            // the last two are this report.
            m_read.Reports.append(broken.mid(broken.size() - 2));
        }
    }
    SetDtdVersionsRead(versions);
    m_read.Valid = !m_read.Dropped;
    // These were gathered before the new sequence was part of the application, so they are dropped
    // and made anew when next needed.
    ForgetContainerNames();
    m_folderListings.clear();
    m_resolvedFolders.clear();
    m_containerSnapshot.clear();
    m_containerKeys.clear();
    m_containerIndex.clear();
    m_cachedFiles.reset();

    if (LifecycleModelSink)
        LifecycleModelSink(lmDoNotCascade);
    ReportMissingReferencedSequences();
    // The closing steps from here on repeat those of BuildInternalAppInfo, so that both ways give
    // the same model; a change to one belongs in the other as well.
    A.SortSubmissions(stSequence);
    if (A.AppFolderName.isEmpty()) {
        A.Caption = A.PhysicalFolderName;
        A.AppFolderName = A.PhysicalFolderName;
    } else if (A.Caption.isEmpty()) {
        A.Caption = A.AppFolderName;
    }
    if (!RegionIn(A.Region, {"eu", "au", "ch", "gc", "za", "th", "jo", "cn"}) && A.GetSubmissionCount() > 0) {
        const TSubmissionInfo* first = A.GetSubmissionByIndex(0);
        const TSubmissionInfo* last = A.GetSubmissionByIndex(A.GetSubmissionCount() - 1);
        A.MaxSeqNum = first->SequenceNumber;
        manager.MinSubmissionDate = GetSubmissionDate(getFormattedSubmissionDate(last->SubmissionDate));
        manager.MaxSubmissionDate = GetSubmissionDate(getFormattedSubmissionDate(first->SubmissionDate));
    }
    UpdateContexts();
    LogDebug(QStringLiteral("Added sequence read ") + ElapsedMsText(start));
    return true;
}

// Each report takes two list entries: text and path joined by a carriage return, then an empty
// string. ReadAddedSequence counts on that number.
void TDmParse::ReportBrokenSequence(const QString& text, const QString& path)
{
    QStringList& broken = MainWindowServices()->BrokenSubmissionsInfoList();
    broken.append(text + QLatin1Char('\r') + path);
    broken.append(QString());
    LogWarn(text + QLatin1Char(' ') + path);
}

// Collects the folder names of the listed sequences, then checks the folder that each leaf's
// modified_file points into. Names are compared in lower case, and each absent folder is reported
// once with its number of references.
void TDmParse::ReportMissingReferencedSequences()
{
    const TApplicationInfo& A = *ApplicationInfo;
    QSet<QString> present;
    for (const TSubmissionInfo* s : A.SubmissionList)
        if (s->BackboneInfo) {
            QString folder = s->BackboneInfo->seqFolderName;
            while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
                folder.chop(1);
            present.insert(folder.toLower());
        }
    // Folder name as written in the first reference, and the count.
    QMap<QString, QPair<QString, int>> missing;
    for (const TSubmissionInfo* s : A.SubmissionList) {
        for (const TLeafInfo* leaf : s->OwnedLeaves) {
            if (leaf->modified_file.trimmed().isEmpty())
                continue;
            QString path = leaf->modified_file.trimmed();
            QString id;
            GetSeqAndModiLeafID(path, id);
            // A reference without a leaf ID (jp: a file path) names its folder the same way.
            if (id.isEmpty()) {
                path.replace(QLatin1Char('\\'), QLatin1Char('/'));
                // "../" has to go before "./": the other way round, "../0003/a.pdf" would become
                // ".0003/a.pdf" and name a folder that does not exist.
                path.remove(QStringLiteral("../"));
                path.remove(QStringLiteral("./"));
            }
            const QString folder = path.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
            // A path without a slash names a file and no sequence folder, so it says nothing about
            // a missing sequence.
            if (folder.isEmpty() || path.indexOf(QLatin1Char('/')) < 0 || present.contains(folder.toLower()))
                continue;
            // A new entry starts with an empty name and a count of 0. The map's lower-case keys
            // also put the reports in folder-name order.
            auto& entry = missing[folder.toLower()];
            if (entry.first.isEmpty())
                entry.first = folder;
            ++entry.second;
        }
    }
    // The application folder: the one of its first backbone.
    const TBackboneInfo* first = BackboneInfoManager->GetBackboneInfoByIndex(0);
    const QString root = first ? WithSlash(GetParentFolderPath(first->BackboneRootUrl)) : QString();
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        ReportBrokenSequence(fillPercentS(LangText(QStringLiteral("log.sequence.not.in.application")),
                                        {it->first, QString::number(it->second)}),
                             root + it->first);
}

// ---------------------------------------------------------------- caption and drug names

void TDmParse::ApplyCaptionAndDrugNames(TSubmissionInfo* S)
{
    // The three stages run in turn and a later one may overwrite an earlier caption. Most
    // assignments are made only for non-empty values, so a sequence lacking a value usually leaves
    // what an earlier sequence gave.
    TApplicationInfo& A = *ApplicationInfo;
    const QString number = S->ApplicationNumber;

    // Stage 1: by the application's region.
    if (RegionIn(A.Region, {"ch", "us", "gc", "au", "jo"})) {
        if (!number.isEmpty()) {
            A.Caption = number;
            A.AppFolderName = number;
        }
    } else if (A.Region == QLatin1String("tw")) {
        const QString inns = GetTWINNS(S->TWEnvelope.get());
        if (!inns.isEmpty())
            A.Caption = inns;
        if (A.Caption.isEmpty())
            A.Caption = number;
    } else if (A.Region == QLatin1String("ca")) {
        if (!S->SubmissionIdentifier.isEmpty()) {
            A.Caption = S->SubmissionIdentifier;
            A.AppFolderName = S->SubmissionIdentifier;
            if (!S->ProductNameString.isEmpty())
                A.DrugNames = S->ProductNameString;
        }
    } else if (A.Region == QLatin1String("eu")) {
        SpecialBuildForEUApplicationRootCaption(S);
    } else if (A.Region == QLatin1String("jp")) {
        const QString docId = GetJPDocID(S);
        // Unlike the other branches this one assigns without a check, so a sequence with neither
        // document ID nor number empties both names; the build fills them from the folder name at
        // the end.
        A.Caption = docId.isEmpty() ? number : docId;
        A.AppFolderName = A.Caption;
    }

    // Stage 2: by the sequence's region.
    if (S->Region == QLatin1String("cn")) {
        const TEnvelopeRecord* E = S->EnvelopeList.First();
        if (!E) {
            if (A.Caption.isEmpty())
                A.Caption = number;
        } else {
            QString appType, productType, productNumber;
            GetCNEnvelopeCaptionFields(E, appType, productType, productNumber);
            const QString D = A.GetApplicationTypeDisplay(appType);
            // An application type "T", number "12", procedure type "P" and product number "7" give
            // "T 12;P 7". A type without a display text leaves the caption alone.
            if (!D.isEmpty())
                A.Caption = D + QLatin1Char(' ') + number + QLatin1Char(';') + A.GetProcedureTypeDisplay(productType)
                    + QLatin1Char(' ') + productNumber;
        }
    } else if (S->Region == QLatin1String("za")) {
        // nothing
    } else if (S->Region == QLatin1String("eaeu")) {
        A.Caption = number + QLatin1Char(' ') + GetEAEUUnifiedCountryCode(S);
    } else {
        // A known type puts its text before the number and replaces the bare number of stage 1,
        // for example "NDA 123456". Otherwise the number only fills an empty caption.
        const QString T = GetUSApplicationTypeDisplay(S->ApplicationType);
        if (!T.isEmpty())
            A.Caption = T + QLatin1Char(' ') + number;
        else if (A.Caption.isEmpty())
            A.Caption = number;
    }

    // Stage 3.
    if (RegionIn(A.Region, {"us", "au", "th"})) {
        const QString drugs = BuildDrugNames(S);
        if (!drugs.isEmpty())
            A.DrugNames = drugs;
    } else if (A.Region == QLatin1String("kr")) {
        // For this region the folder name wins over whatever caption stage 2 has set.
        if (!A.AppFolderName.isEmpty())
            A.Caption = A.AppFolderName;
        if (!S->ProductNameString.isEmpty())
            A.DrugNames = S->ProductNameString;
    }
}

// Returns the drug names for the regions us, au and th, and an empty text for others or a null
// submission. For us it also writes ProductNameString into the submission, so the call is not a
// pure query.
QString TDmParse::BuildDrugNames(TSubmissionInfo* S)
{
    if (!S)
        return QString();
    const QString& region = ApplicationInfo->Region;
    if (region == QLatin1String("us")) {
        QStringList established, code, chemical, proprietary;
        for (const TProductName* p : S->ProductNameList) {
            if (p->ProdType == QLatin1String("established"))
                established << p->ProdName;
            else if (p->ProdType == QLatin1String("code"))
                code << p->ProdName;
            else if (p->ProdType == QLatin1String("chemical"))
                chemical << p->ProdName;
            else if (p->ProdType == QLatin1String("proprietary"))
                proprietary << p->ProdName;
        }
        const QString E = JoinContained(established);
        const QString C = JoinContained(code);
        const QString H = JoinContained(chemical);
        const QString P = JoinContained(proprietary);
        // One kind of non-proprietary name is used, the first present of established, code and
        // chemical; they are not mixed.
        const QString N = !E.isEmpty() ? E : (!C.isEmpty() ? C : H);
        auto combine = [](const QString& p, const QString& n) {
            // Proprietary "Brand" and other name "base" give "Brand (base)". If both are the same
            // apart from outer spaces the name appears once, and if one is empty the other stands
            // alone.
            if (!p.isEmpty() && !n.isEmpty())
                return p.trimmed() != n.trimmed() ? p + QStringLiteral(" (") + n + QLatin1Char(')') : p;
            return !p.isEmpty() ? p : n;
        };
        S->ProductNameString = combine(P, N);
        // The returned text treats a name of nothing but spaces as absent, while the stored one
        // above takes it as it is.
        return combine(P, N.trimmed().isEmpty() ? QString() : N);
    }
    if (region == QLatin1String("au") || region == QLatin1String("th")) {
        const QList<TEnvelopeRecord*>& records = region == QLatin1String("au") ? S->AUEnvelopeList : S->THEnvelopeList;
        QStringList names;
        for (const TEnvelopeRecord* E : records)
            names << GetEnvelopeProductNames(E, S);
        // Names are joined over all the envelopes, so envelopes repeating the same product add it
        // only once.
        return JoinContained(names);
    }
    return QString();
}
