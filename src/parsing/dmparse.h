#pragma once

// The parser (`TDmParse`, reached everywhere as `DmParse`) and the root of
// the loaded application: the scan of an opened folder into backbones, the
// build of the application model from them, the reading of one sequence, the
// section and leaf readers, and the first levels of the table-of-contents
// trees with their lazy sequence nodes.
//
// Paths are "/" paths; "\" in submission text is turned into "/". A
// reference whose exact name is missing on disk is looked up without regard
// to case (the submissions were written for such file systems).
//
// Ownership: the parser owns `UserSettings`, `ApplicationInfo`,
// `BackboneInfoManager` and the empty start sequence. `SubmissionInfo` is the
// empty start sequence until a build reads one, then the last sequence read
// (owned by the application); clearing the application points it back at the
// start sequence. Sections, leaves and node records made by the readers and
// fillers are owned by their sequence; placeholder texts by the parser.
//
// Everything runs in the UI thread; only the files of a build's sequences are
// read ahead on worker threads (sequenceprefetch.h).

#include "core/base/seams.h"
#include "core/base/stringlist.h"
#include "core/base/stringpool.h"
#include "core/common/commontext.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "core/xml/xmldom.h"
#include "parsing/dmparsetexts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TOvrixConst;
class TCachedFilesPreload;
class TLeafDrafts;
class TSequencePrefetch;
class TReadQueue;
struct TEnvelopeAhead;
class TEuEnvelope;
struct TSTFHeadersAhead;
struct TLeafDraft;
class TSettings;
class TSTFLeafInfo;
class TStudySection;
class TEnvelopeRecord;
class TVirtualStringTree;

// A sequence of the same US application kept in another application folder
// (an entry of the application list's other-sequences list).
struct TOtherSequenceRef
{
    QString SequencePath; // the sequence folder, without a trailing separator
    QString SequenceNum;
};

// What the structure check found in a regional root.
struct TRegionalShape
{
    QString Region;          // region code of the root's name
    bool HasModule1 = false; // module-1 content present
    int Module1Index = 1;    // position of the module-1 element among the root's children
    int ChildCount = 0;
};

class TDmParse : public TDmParseTexts
{
public:
    // Builds the run-long state; the first parser created becomes DmParse.
    TDmParse();
    ~TDmParse() override;

    // ---- run-long state ----
    bool SaveCompiledToc = true;
    bool DownloadSTFFinished = false;
    std::unique_ptr<TOvrixConst> OvrixConst;
    QString CachedDocsPath;
    QString CachedBackbonePath;
    TStringList AddSequenceNumberList;
    // "0000" .. "9999".
    QStringList arrSequences;
    TProtocolType HandshakeMsgProtocolType = ptNone;
    QString CompiledToCRegionalFileName;
    QString CompiledToCIndexFileName;
    bool SupportsFullTextSearch = false;
    QString FulltextSearchCallbackFnURL;
    std::unique_ptr<TSettings> UserSettings;
    TStringList ChildWindowsHandleList;
    TVirtualStringTree* TreeView = nullptr;
    std::unique_ptr<TApplicationInfo> ApplicationInfo;
    TSubmissionInfo* SubmissionInfo = nullptr; // see the ownership note above
    QString STFFileVersion = QStringLiteral("2.2");
    TStringList STFFileVersionList;
    std::unique_ptr<TBackboneInfoManager> BackboneInfoManager;
    bool NeedRebuildToc = false;
    QList<TLeafInfo*> EAEUAllLeafList; // references
    bool isLoadType = false;

    // ---- what TDmParseTexts reads ----
    TApplicationInfo* App() const override { return ApplicationInfo.get(); }
    TBackboneInfoManager* Backbones() const override { return BackboneInfoManager.get(); }
    TSettings* Settings() const override { return UserSettings.get(); }

    // ---- main-window answers the build needs (set by the main window) ----
    // The other sequences of the US application K in the application list.
    std::function<QList<TOtherSequenceRef>(const QString& applicationNumber)> OtherSequencesProvider;
    // Receives lmDoNotCascade when a build completes without error.
    std::function<void(TLifecycleModel)> LifecycleModelSink;
    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("TDmParse.OtherSequencesProvider"), OtherSequencesProvider),
                SeamOf(QStringLiteral("TDmParse.LifecycleModelSink"), LifecycleModelSink),
                SeamOf(QStringLiteral("TDmParse.TocLanguagePrompt"), TocLanguagePrompt)};
    }

    // ---- application loading ----
    // Empties the application (frees its sequences); SubmissionInfo goes back
    // to the empty start sequence.
    void ClearApplicationInfo();
    // Fills the backbone list from the folder, then runs BuildInternalAppInfo.
    void FillBackboneInfoList(const QString& RootPath);
    // Builds the application from the current backbone list.
    void BuildInternalAppInfo();
    // Reads only the last backbone, a sequence added in progress, into the model
    // built by the last read: the model a new read of every backbone gives. False
    // (nothing read) when only a new read gives it.
    bool ReadAddedSequence();
    // Off: an added sequence reads every sequence again (the result the read of
    // the added sequence alone and its merge onto the saved merge must equal).
    bool AddsIncrementally = true;
    // One broken sequence: the opening warnings get the text, a carriage
    // return and the path, then an empty line; the log gets a warning. Every
    // reading failure that leaves out a sequence, or part of one, comes here.
    static void ReportBrokenSequence(const QString& text, const QString& path);
    // One report for each sequence folder that modified-file references of the
    // loaded sequences name but the application lacks, with their count.
    void ReportMissingReferencedSequences();
    // Drug names of a sequence (us, au, th; else empty). Sets the sequence's
    // ProductNameString for us.
    QString BuildDrugNames(TSubmissionInfo* S);

    // ---- one sequence ----
    // A new sequence, or null when the backbone file is missing or unreadable
    // or the regional file exists but is unreadable.
    std::unique_ptr<TSubmissionInfo> GetSubmissionInfoByBackboneInfo(TBackboneInfo* BackboneInfo);
    // Full path of the regional file named by the index root; empty when none.
    // Sets the sequence's RegionXmlCheckSum.
    QString getModule1FileName(const TXmlNode& rootNode, TSubmissionInfo* SubmInfo);
    // The empty regional root for a path the table knows: region and root
    // element made in doc; both empty otherwise.
    static void CreateEmptyRegionalRoot(const QString& path, QString& region, TXmlNode& root, TXmlDocument& doc);
    // Region code of a regional root element name ("us" for any unknown name).
    static QString RegionOfRootName(const QString& rootName);
    // Module-1 content element names of a region (two for ca).
    static QStringList Module1ElementNames(const QString& region);
    // Region and structure check of a regional root.
    static TRegionalShape CheckRegionalStructure(const TXmlNode& regionalRoot);
    // The first sequence of the application whose backbone file or regional
    // file is that file; null when none.
    TSubmissionInfo* GetSubmissionByContainerFile(const QString& ContainerFileName) const;
    // "2019-03-07" -> that date at midnight; anything else a null date.
    static QDateTime GetSubmissionDate(const QString& submDateStr);
    // Base folder joined with a relative reference, "." and ".." resolved.
    static QString GetAbsolutePathEx(const QString& BasePath, const QString& RelativePath);
    // Folder part of a file path with a trailing "/".
    static QString GetFileFolder(const QString& FileName);
    // The sequence number relative path of a local document path
    // ("/x/app/0003/m1/eu/a.pdf" -> "0003/m1/eu/a.pdf").
    QString GetRelativePathFromURL(const QString& url) const;
    // The same with the application's number given (BackboneInfoManager's EctdNum).
    static QString RelativePathFromURL(const QString& url, const QString& ectdNum);
    // The path of an existing file or folder, found without regard to case
    // when the exact name is missing; the path unchanged when none matches.
    QString ResolveExistingPath(const QString& path) const;

    // ---- section and leaf readers ----
    std::unique_ptr<TLeafInfo> ReadLeafInfo(TXmlNode X, TSubmissionInfo* Q0);
    // The same, with `stf` set to IsSTFLeafInfo of the leaf.
    std::unique_ptr<TLeafInfo> ReadLeafInfo(TXmlNode X, TSubmissionInfo* Q0, bool& stf);
    // What ReadLeafInfo reads of the element alone, with container file K:
    // no model, no look-up on disk. Safe on any thread while the document
    // does not change.
    void ReadLeafElement(const TXmlNode& X, const QString& K, const QString& ectdNum, TLeafDraft& D) const;
    std::unique_ptr<TLeafInfo> GetLeafInfoByLeafNode(TXmlNode leafNode);
    std::unique_ptr<TSectionInfo> ReadSectionInfo(const TXmlNode& X, TSubmissionInfo* Q);
    // The texts the readers share between the leaves and sections they make
    // (equal values, one buffer), for as long as the application is loaded.
    TStringPool& ReadTexts() const { return m_readTexts; }
    // TagName and "_" + each non-empty property value.
    QString GetSectionPathSegment(const TSectionInfo* section) const;
    // Region the readers use for a sequence (or none).
    QString ReaderRegion(const TSubmissionInfo* Q) const;
    // GetTitleFromTitleList(name, region, false), shared in ReadTexts: the
    // section readers' last answers are held while their title list stays unchanged.
    QString SectionTitleOf(const QString& name, const QString& region);

    // ---- table-of-contents trees ----
    // The trees' records are TItemNodeInfo; the root builders set that type
    // (which clears the tree). ParentNode is not used: the tree is cleared first.
    void AddApplicationToTreeView(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    void AddSingleSubmissionToTreeView(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    void AddSubmissionsToSequenceView(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    // Sequence node from the sequence's files.
    void AddSubNodesToNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    // Until the stop, the sequence nodes that AddSubNodesToNode fills take their sequences'
    // files read ahead on workers, as the read of the sequences does: the order given is
    // the order in which they will be filled. A new start replaces the one before.
    void StartSequenceFillsAhead(const QList<TSubmissionInfo*>& order);
    void StopSequenceFillsAhead();
    // Off: every sequence node's fill reads its files itself, as one fill alone does
    // (the result the read-ahead fills must equal).
    bool FillsReadAhead = true;
    // While set, takes the file-name order's keys that the fills' workers made of the
    // leaves' paths, for each leaf whose document is that path (the tree's sort uses them).
    std::function<void(const TLeafInfo*, TFileNameKey&&)> LeafNameKeysAhead;
    // Sequence node from its prepared item list.
    void AddSubNodesToSubmissionNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    void AddLeafAndSectionNodes(TVirtualStringTree* TreeView, const TXmlNode& X, PItemNodeInfo ParentRecord,
                                TSectionInfo* ParentSection, TSubmissionInfo* S, PVirtualNode ParentNode);
    void BuildSectionItemList(const TXmlNode& X, PItemNodeInfo ParentRecord, TSectionInfo* ParentSection,
                              TSubmissionInfo* S);
    // A placeholder child ("str.loading", with "..." when asked).
    PVirtualNode AddTempLoadingNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode, bool withDots = false);

    // ---- members a test parser may replace (virtual) ----
    // Current and cumulative view of the current-view node: merges the
    // sequences (or reads the cache files) and adds the nested tree.
    virtual void AddSubNodesToCurrentNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    // Runs the regional envelope reader of a region; firstChild is the root's
    // first child (jp: the root itself). An unknown region reads nothing.
    virtual void ReadRegionalEnvelope(const QString& region, const TXmlNode& firstChild, const TXmlNode& regionalRoot,
                                      TSubmissionInfo* S);
    // The region's fix-ups of the envelope after the reader (afterReader) and
    // after the whole sequence was read (tw sequence number, jp document ID).
    virtual void RegionalSequenceFixups(TSubmissionInfo* S, bool afterReader);
    // The envelope of that element read ahead with that module-1 version, into
    // `out` (null when its reader made none); false when none was read ahead.
    bool TakeEnvelopeAhead(const TXmlNode& element, const QString& version, std::unique_ptr<TEuEnvelope>& out);
    // Envelope texts the captions need: the jp document ID, the EAEU unified
    // country code, the cn caption fields (false without a cn envelope) and
    // the product names of an au or th envelope.
    virtual QString GetJPDocID(const TSubmissionInfo* S) const;
    virtual QString GetEAEUUnifiedCountryCode(const TSubmissionInfo* S) const;
    virtual bool GetCNEnvelopeCaptionFields(const TEnvelopeRecord* E, QString& ApplicationType,
                                            QString& ProductType, QString& ProductNumber) const;
    virtual QStringList GetEnvelopeProductNames(const TEnvelopeRecord* E, const TSubmissionInfo* S) const;
    // Adds the envelope metadata nodes of the sequence's region under a sequence node.
    virtual void AddEnvelopeNodesByRegion(TVirtualStringTree* TreeView, PVirtualNode ParentNode,
                                          TSubmissionInfo* S);
    // Adds an EU country envelope record for a "Specific" section's country,
    // once per country.
    virtual void AddEUCountryEnvelope(TSubmissionInfo* S, const QString& country);
    // Joins repeated sibling sections and reorders them (logical view).
    virtual void RestructureSectionLogical(TXmlNode& parent);
    // The file of the kr leaf that a leaf modifies; empty when none.
    virtual QString GetKRLeafModifyFile(TLeafInfo* L);
    // Reads a study element; the result lives in the application's arena; null when none.
    virtual TStudySection* ParseStudySection(const TXmlNode& study, TSubmissionInfo* S);
    // Reads a study tagging file (header only when asked); arena-owned; null when unreadable.
    virtual TSTFLeafInfo* ParseSTFLeafInfo(const QString& url, bool headerOnly);
    // Reads the headers of these study tagging files ahead, on a few threads,
    // for the header-only reads that follow until ForgetSTFHeaders (a build
    // over many studies). A file not found as named is read when asked for.
    void ReadSTFHeadersAhead(const QStringList& urls);
    void ForgetSTFHeaders();
    bool HasSTFHeadersAhead() const { return m_stfHeaders != nullptr; }
    // Every version of L's document, by sequence number ascending (the
    // lifecycle list of the model, see GetLifecycleLeafList there).
    virtual QList<TLeafInfo*> GetLifecycleLeafList(TLeafInfo* L);
    // jp module-1: builds the section records of the content element, and adds its tree.
    virtual void BuildJPModule1Items(const TXmlNode& content, TSubmissionInfo* S);
    virtual void AddJPModule1Nodes(TVirtualStringTree* TreeView, PVirtualNode ParentNode, const TXmlNode& content,
                                   TSubmissionInfo* S);

    // ---- study tagging files, study valid values and links between documents (stfreader.cpp, hyperlinks.cpp) ----
    // The version readers of a study tagging file; arena-owned results.
    class TSTFLeafInfo* ParseSTFLeafInfo22(const TXmlNode& rootNode, bool HeaderOnly);
    class TSTFLeafInfo* ParseSTFLeafInfo10(const TXmlNode& rootNode, bool HeaderOnly);
    // A "doc-content" appended to the list; anything else is ignored.
    void ParseDocContentNode(const TXmlNode& Node, QList<class TSTFDocContent*>& DocContentList,
                             class TSTFContentBlock* ParentContentBlock);
    // A "content-block" with all it holds (inner blocks first); anything else is ignored.
    void ParseContentBlockNode(const TXmlNode& Node, QList<class TSTFContentBlock*>& ContentBlockList,
                               QList<class TSTFDocContent*>& DocContentList);
    // Arena-owned; null for an element of another name.
    class TSTFFileTag* ParseSTFFileTagNode(const TXmlNode& Node);
    class TSTFProperty* ParseSTFPropertyNode(const TXmlNode& Node);
    class TSTFCategory* ParseSTFCategoryNode(const TXmlNode& Node);
    // One "study-leaf" (owned by the sequence, else by the arena).
    TLeafInfo* ParseStudyLeaf(const TXmlNode& Node, TSubmissionInfo* SubmInfo);
    // The study valid values; the caller owns the result. A failure of the
    // last fall-back reading throws std::runtime_error.
    std::unique_ptr<class TValidValueObject> ParseValidValueObject();
    std::unique_ptr<class TValidValueObject> ParseValidValueObject33();
    std::unique_ptr<class TValidValueObject> ParseValidValueObjectExt(const QString& VVFileName);
    // The leaf a study file's link denotes; null when none.
    TLeafInfo* GetLeafInfoByHref(const QString& OwnerFileName, const QString& LinkHref) const;
    // Only decimal digits, between "0000" and "9999" in text order.
    static bool IsSequenceNum(const QString& strSeqNum);
    // Absolute form of a file name, "." and ".." folded.
    static QString GetFullPathNameEx(const QString& FileName);
    // The section filter settings file of the application's region.
    QString GetSectionFilterSettingsFileFullName() const;

    // ---- EAEU dossiers (eaeu.cpp, eaeu_split.cpp, eaeu_tree.cpp) ----
    std::shared_ptr<struct TEAEUState> EAEUState; // model lock of the running load, shared with its workers
    int EAEUWaitLimitSeconds = 1800;              // bound of the wait for the workers
    void FillBackboneInfoListEAEU(const QString& RootPath);
    void ParseEAEUMetaData(TSubmissionInfo* SubmInfo);
    void AddSubNodesToNodeEAEU(TVirtualStringTree* TreeView, PVirtualNode ParentNode);
    // currentView: the table of contents' current view, whose sections take
    // every sequence's documents grouped by lifecycle; otherwise a sequence
    // node's sections take that sequence's own documents.
    void AddEAEUSectionToTreeView(const TXmlDocument& XMLDoc, TVirtualStringTree* TreeView,
                                  TSectionInfo* ParentSectionInfo, PVirtualNode ParentNode, TSubmissionInfo* SubmInfo,
                                  bool currentView = false);
    void BuildEAEUSectionTree(const TXmlNode& X, TSectionInfo* ParentSectionInfo, PVirtualNode ParentNode,
                              TSubmissionInfo* SubmInfo, TVirtualStringTree* TreeView, bool currentView = false);
    // The current view of an EAEU application: the section tree of its last sequence.
    void AddEAEUCurrentView(TVirtualStringTree* TreeView, PVirtualNode ParentNode, TApplicationInfo& app);
    QList<QList<TLeafInfo*>> GroupingEAEULeafsByOperation(const QList<TLeafInfo*>& aLeafsList);
    void SetEAEULeafLevel(QList<TLeafInfo*>& aLeafsList);
    void EAEUUpdateChildrenLevel(QList<TLeafInfo*>& aLeafsList, TLeafInfo* ParentNode);

    // Current view of a chosen application (null: the open one); see dmparse_currentview.cpp.
    void AddSubNodesToCurrentNode(TVirtualStringTree* TreeView, PVirtualNode ParentNode,
                                  TApplicationInfo* SpecialAppInfo);

    // ---- jp regional content tree (jpcontenttree.cpp) ----
    // A leaf of a doc-content element (S may be null); adds "container_file" when missing.
    std::unique_ptr<TLeafInfo> ReadJPLeaf(TXmlNode D, TSubmissionInfo* S);
    std::unique_ptr<TSectionInfo> MakeJPSection(const TXmlNode& C, TSubmissionInfo* S);
    std::unique_ptr<TSectionInfo> MakeJPTreeSection(TVirtualStringTree* TreeView, PVirtualNode ParentNode,
                                                    TSubmissionInfo* S, const TXmlNode& C);
    void AddJPContentToTree(TVirtualStringTree* TreeView, const TXmlNode& E, PItemNodeInfo ParentRecord,
                            TSectionInfo* ParentSection, TSubmissionInfo* S, PVirtualNode ParentNode);
    void AddJPContentToModel(const TXmlNode& E, PItemNodeInfo ParentRecord, TSectionInfo* ParentSection,
                             TSubmissionInfo* S);

    // A language text (the key when no language module exists).
    static QString LangText(const QString& key);

private:
    void UpdateContexts();
    void ProcessPendingEvents(bool force = false);
    void ApplyCaptionAndDrugNames(TSubmissionInfo* S);
    void LoadCodeListsOnce();
    void USFormsStep(TXmlNode& regionalRoot, bool onlyMatchingApplication);
    void AddTypedChildNodes(TVirtualStringTree* tree, PVirtualNode parent, const TObjectList<TChildeCTDObj>& list);
    PVirtualNode AddSectionNode(TVirtualStringTree* tree, PVirtualNode parent, const TXmlNode& X, TSubmissionInfo* S,
                                TSectionInfo*& section, PItemNodeInfo& record);
    QString ContainerFileOf(const QString& K);

    // One read sequence's values into the application's, in reading order.
    void FoldReadSequence(const TBackboneInfo* B, TSubmissionInfo* S, QString& W, QStringList& versions);
    void SetDtdVersionsRead(const QStringList& versions);
    // What the last read of the sequences leaves for reading one more alone.
    struct TReadState
    {
        bool Valid = false;          // read to the end
        bool Dropped = false;        // a sequence was left out for its number
        bool OtherSequences = false; // sequences of other folders were read
        QStringList Reports;         // the sequences' reports, in order
    };
    TReadState m_read;
    // The merged files of the cache folder: the merge of these sequences (empty: unknown).
    QString m_savedMergeFolder;
    QStringList m_savedMergeSequences;

    std::unique_ptr<TSubmissionInfo> m_startSubmissionInfo;
    std::unique_ptr<TTempLoadingObject> m_loadingText;
    std::unique_ptr<TTempLoadingObject> m_loadingDotsText;
    // When events were last processed, on a coarse clock read per element (ms).
    qint64 m_eventsAt = 0;

    // Container-file look-up: file -> first sequence, rebuilt when the
    // application's sequence list changes.
    mutable QList<const TSubmissionInfo*> m_containerSnapshot;
    // The files each entry of the snapshot was indexed under, as the sequence names them.
    struct TContainerFiles
    {
        bool HasBackbone = false;
        QString Backbone;
        QString Regional;
    };
    mutable QList<TContainerFiles> m_containerKeys;
    mutable QHash<QString, TSubmissionInfo*> m_containerIndex;
    mutable quint64 m_containerRevision = 0; // SubmissionList.Revision() of the index
    // Backbone and regional files read ahead during a build (null outside one).
    TSequencePrefetch* m_prefetch = nullptr;
    // Work of that build handed to a thread of its own, in order (null outside one).
    TReadQueue* m_readQueue = nullptr;
    // Envelopes of the regional file being read that were read ahead (null: none).
    std::vector<TEnvelopeAhead>* m_envelopesAhead = nullptr;
    // The sequences' files read ahead for the sequence nodes' fills (null: none).
    std::unique_ptr<TSequencePrefetch> m_fillsAhead;
    // Leaves of the document being read that were read ahead (null: none).
    TLeafDrafts* m_leafDrafts = nullptr;
    // The current view's cache files read while the sequences are read.
    std::unique_ptr<TCachedFilesPreload> m_cachedFiles;
    // What the builds are done with, freed on a thread of its own in the order
    // handed over (see ReleaseLater).
    std::unique_ptr<TReadQueue> m_releases;
    // Queues the freeing of what only the work holds; nothing else may use it.
    TReadQueue& Releases();
    // Documents of the sequence being read known to exist (read ahead; null: none).
    const QSet<QString>* m_existingFiles = nullptr;
    // Documents the reader's workers found on disk for the open application's
    // sequences, for the view builds that read the same leaves again; the build
    // that filled it (m_prefetch) tags it, and the current view build drops it when done.
    QSet<QString> m_readExistingFiles;
    const void* m_readExistingTag = nullptr;
    // Study tagging file headers read ahead (null: none).
    std::shared_ptr<TSTFHeadersAhead> m_stfHeaders;
    mutable TStringPool m_readTexts;
    // Resolved container names of ReadLeafInfo step 2.
    QHash<QString, QString> m_containerNames;
    // ReadLeafInfo step 2 of the last container met: consecutive leaves mostly share
    // it. Holds while the names above and the sequence list are unchanged.
    struct TLastContainer
    {
        bool Valid = false;
        QString Key;                        // the container as the leaf names it
        QString Name;                       // ContainerFileOf of it
        TSubmissionInfo* Sequence = nullptr; // GetSubmissionByContainerFile of Name
        quint64 Revision = 0;               // SubmissionList.Revision() then
        qsizetype Count = 0;                // SubmissionList.Count() then
    };
    TLastContainer m_lastContainer;
    void ForgetContainerNames();
    // SectionTitleOf's answers, by the name's text buffer.
    struct TTitleMemo
    {
        bool Valid = false;
        QString Name;
        QString Region;
        const TStringList* List = nullptr; // the region's title list (null: none)
        quint64 Revision = 0;              // List->Revision() then
        QString Title;
    };
    std::array<TTitleMemo, 256> m_titleMemo;
    // An element's name as written (NodeName), shared in ReadTexts: the section
    // reader's last ones, by the name's bytes.
    QString SharedElementName(const _xmlNode* element);
    struct TNameMemo
    {
        bool Valid = false;
        bool HasPrefix = false;
        QByteArray Prefix;
        QByteArray Local;
        QString Name;
    };
    std::array<TNameMemo, 256> m_nameMemo;
    // Drops both: their texts are of the pool being cleared.
    void ForgetReaderMemos();
    // Folder listings for the look-up without regard to case: folder -> lower-case name -> name.
    mutable QHash<QString, QHash<QString, QString>> m_folderListings;
    // Folder -> the folder found on disk (empty: none).
    mutable QHash<QString, QString> m_resolvedFolders;
    QString ResolveFolder(const QString& folder) const;
    QString FindInFolder(const QString& folder, const QString& name) const;
};

// The program's one parser; null before it is created.
extern TDmParse* DmParse;
