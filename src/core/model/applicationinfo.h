#pragma once

// The application and sequence model (TApplicationInfo and its
// kin), with the code-list entries it holds.
//
// Ownership (chosen so that a reload does not leak):
// - `TApplicationInfo` owns its sequences: `SubmissionList` is an owning list;
//   `ClearSubmissionList`, `DeleteSubmissionByIndex` and `Clear` free them
//   (`ExtractSubmissionByIndex` hands one back instead). Whoever refers to a
//   sequence, its sections, leaves or node records (trees, the main window's
//   lists, `TDmParse.SubmissionInfo`) must drop those references before the
//   application is cleared or the sequence deleted.
// - A sequence owns its sections (`OwnedSections`), leaves (`OwnedLeaves`) and
//   the node records of `ItemNodeInfoList` (`NewItemNodeInfo`/`AddItemNodeInfo`),
//   every envelope record (`EnvelopeList`), `JPHeader`, `TWEnvelope`,
//   `USAdmin`, `CAAdmin`, `KRAdmin`, `EAEUSubmInfo`, its `TProductName` entries
//   and the `TChildeCTDObj` entries of `SectionsList`. The model's own lists
//   (`SectionsList`, `ChildECTDsList`, `ItemNodeInfoList`, the region envelope
//   lists, ...) refer to those objects in document order.
// - A section owns its `TPropertyValueObject` entries and the `TChildeCTDObj`
//   entries of `ChildECTDsList` (not the objects they name). A leaf's two STF
//   lists are reference lists.
// - Objects shared between lists that belong to no single sequence (study
//   objects, sections and leaves of the merged current view, ...)
//   live in the application's arena (`Own`, `Adopt`) until `Clear` or the
//   application's destruction.
// - `TBackboneInfoManager` owns every backbone handed to it in a store apart
//   from `BackboneInfoList`: `ClearBackboneInfoList` and
//   `DeleteBackboneInfoIndex` only drop the list's references (sequences read
//   from the backbones keep referring to them); `FreeRetiredBackbones` frees
//   the stored backbones that are no longer listed (nor `SingleBackboneInfo`).
//   Call it right after the application has been cleared (the parser's
//   `BuildInternalAppInfo`), when no sequence refers to the retired ones any more.
//   The same holds for the title-language entries: the manager owns every
//   entry given to `AddToNodeTitleLangList` until it is destroyed;
//   `ClearNodeTitleLangList` frees none (the configuration's
//   `TocLangSettingList` may share them).
// - A title-language entry owns its `LangList` entries.
// - Not safe for use from several threads at once: the parser's model lock
//   guards the EAEU workers' additions.

#include "core/base/objectlist.h"
#include "core/base/stringlist.h"
#include "core/base/tobject.h"
#include "core/model/defineunit.h"
#include "core/model/envelopes.h"
#include "core/model/modelentries.h"
#include "core/xml/xmldom.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class TSTFProperty;
class TSTFFileTag;
class TStudySection;
class TBackboneInfo;

// ---------------------------------------------------------------- title languages

// The title-language choice of one region (also the configuration's saved
// choices). Owns the entries of `LangList`.
class TNodeTitleLanguage : public TObject
{
public:
    QString Region; // upper case, as the folder name under "NodeTitle"
    TObjectList<TNodeTitleLangPath> LangList;
    int SelectLangIndex = -1;
    QString LanguageCode;
    int LangListCount = 0;
    QString SelectLangFile;
    QString Reminder = QStringLiteral("1"); // "1": the choice is still to be asked
};

// ---------------------------------------------------------------- backbones

// One backbone file (`index.xml`) found on disk.
class TBackboneInfo : public TObject
{
public:
    QString BackboneRootUrl; // sequence folder with a trailing separator
    QString BackboneUrl;     // full path of its index.xml
    int BackboneFileSize = 0;
    TInProcessType InProcessType = iptNormal;
    QString seqFolderName;
    QString SequenceNumDescInPrimary;
    QString PrimaryApplicationRoot;
    QString EAEUNotBinFile;
    bool EAEUParsed = false;
};

// The backbone set of the open application. See the ownership notes at the
// top of this file.
class TBackboneInfoManager : public TObject
{
public:
    TBackboneInfoManager() = default;
    ~TBackboneInfoManager() override;

    QList<TBackboneInfo*> BackboneInfoList; // references; the manager owns them
    QString BackbonePath;
    QString BackboneEncoding;
    TBackboneType BackboneType = btApplication;
    QString USBackboneTitleUrl;
    QString EUBackboneTitleUrl;
    QString CABackboneTitleUrl;
    QString JPBackboneTitleUrl;
    QString CHBackboneTitleURL;
    QString TWBackboneTitleURL;
    QString ZABackboneTitleURL;
    QString GCBackboneTitleURL;
    QString JOBackboneTitleURL;
    QString AUBackboneTitleURL;
    QString THBackboneTitleURL;
    QString CNBackboneTitleURL;
    QString KRBackboneTitleURL;
    QString EAEUBackboneTitleURL;
    QList<TNodeTitleLanguage*> NodeTitleLangList; // references; the manager owns them
    QString STFFileTagTitleURL;
    TBackboneInfo* SingleBackboneInfo = nullptr; // one of the manager's backbones
    QString OnlineHelpURL;
    QString ConfigDocsDir;
    QString ConfigSystemDir;
    QString ZipUrl;
    bool IsZip = false;
    QString ShortZipFileName;
    QString LocalZipFileName;
    QString ShortFolderName;
    QString LocalFolderName;
    QString PrefixUrl;
    bool DownloadNecessary = false;
    QString DescriptorUrl;
    QString AnnotationUrl;
    QString AnnotationSearchUrl;
    QString AnnotationPrivilege;
    QString CurrentUserID;
    QString CurrentUserName;
    QString CurrentUserDomains;
    QString SecureContentURL;
    QString AnnotationIndicationURL;
    QString MD5Id;
    QString EctdNum;
    QString EctdSeqNum;
    QString XmlLastTime;
    QString XmlCount;
    QString FileType;
    QString EctdFolderName;
    QString ReportProcessingUrl;
    QString OvrixWebServiceURL;
    QString OvrixECTDPath;
    QString OvrixECTDNum;
    QString OvrixEctdSeqNum;
    QString UserServiceServlet;
    QDateTime MinSubmissionDate;
    QDateTime MaxSubmissionDate;
    bool isCroatia = false;

    // Appends a new backbone (the manager takes it); returns it.
    TBackboneInfo* AddToBackboneInfoList(std::unique_ptr<TBackboneInfo> info);
    // Empties the list; frees nothing (see FreeRetiredBackbones).
    void ClearBackboneInfoList();
    // Removes one entry from the list; frees nothing. Out of range: nothing.
    void DeleteBackboneInfoIndex(int index);
    // Null when out of range.
    TBackboneInfo* GetBackboneInfoByIndex(int index) const;
    int GetBackboneInfoCount() const;
    // Frees the backbones the manager holds that are neither listed nor
    // `SingleBackboneInfo`; returns how many. Only when no sequence refers to them.
    int FreeRetiredBackbones();
    // Backbones held, listed or retired.
    int OwnedBackboneCount() const { return m_backbones.Count(); }

    // Appends a title-language entry (the manager takes it); returns it.
    TNodeTitleLanguage* AddToNodeTitleLangList(std::unique_ptr<TNodeTitleLanguage> lang);
    // Empties the list; frees nothing (entries live until the manager is destroyed).
    void ClearNodeTitleLangList();
    // The first entry whose Region equals the upper-cased region exactly; null when none.
    TNodeTitleLanguage* GetNodeTitleLang(const QString& region) const;

private:
    TObjectList<TBackboneInfo> m_backbones;
    TObjectList<TNodeTitleLanguage> m_nodeTitleLangs;
};

// ---------------------------------------------------------------- sections and leaves

// The fields of a section that only EAEU dossiers set. A section holds them
// apart, made when one is first set.
struct TSectionEAEUInfo
{
    QString EAEUFolder;
    QString EAEUParentCode;
    QString EAEUFileRange;
    QString EAEUFileTypeCode;
    QList<TLeafInfo*> EAEULeafList; // references
};

// One table-of-contents section.
class TSectionInfo : public TObject
{
public:
    QString TagName;
    QString FriendlyName;
    QString CompositeName;
    TObjectList<TPropertyValueObject> PropertyValueObjectList; // owned
    TSubmissionInfo* SubmInfo = nullptr;                       // not owned
    bool IsM1SectionNode = false;
    bool EmptySection = false;
    bool HasEmptySection = false;
    // Path of tag names from the sequence node, made when asked: the path of
    // RelativePathParent (when set), "/", then RelativePathSegment. Each
    // section holds its own segment only, whatever its depth.
    QString RelativePath() const;
    void SetRelativePath(const TSectionInfo* parent, const QString& segment)
    {
        RelativePathParent = parent;
        RelativePathSegment = segment;
    }
    const TSectionInfo* RelativePathParent = nullptr;          // not owned
    QString RelativePathSegment;
    TSectionInfo* parentSectionInfo = nullptr;                 // not owned
    TObjectList<TChildeCTDObj> ChildECTDsList;                 // entries owned, objects not
    QList<TLeafInfo*> LeafNodesInStudyLvlList;
    int SortingIndex = -1;

    // The EAEU fields: empty when none was set.
    const TSectionEAEUInfo& EAEU() const
    {
        const TSectionEAEUInfo* part = m_eaeu.Get();
        return part ? *part : EmptyEAEU();
    }
    // The EAEU fields to set (made on the first call).
    TSectionEAEUInfo& EditEAEU() { return m_eaeu.Edit(); }
    bool HasEAEU() const { return m_eaeu.Get() != nullptr; }

private:
    static const TSectionEAEUInfo& EmptyEAEU();
    TRecordPart<TSectionEAEUInfo> m_eaeu;
};

// The fields of a leaf that only EAEU dossiers set (and three that nothing
// sets). A leaf holds them apart, made when one is first set.
struct TLeafEAEUInfo
{
    QString baseURL;
    QString indexPath;
    int refCnt = 0;
    QString RegistrationFileIndicator;
    QString DocId;
    QString DocName;
    QString DrugRegistrationDocCode;
    QString DrugRegistrationDocName;
    QString DrugRegistrationFileCode;
    QString DrugRegistrationFileName;
    QString DocCreationDate;
    QString DocValidityDate;
    QString BusinessEntityName;
    QString DrugAttributeEnumText;
    QString DrugAttributeKindEnumCode;
    QString AttributeKindName;
    QString AnyDetails;
    QString SubmissionSequence;
    QString OperationAtribute;
    QString xmlUrl;
    QString EAEUFileType;
    int EAEULeafNodeLevel = 0;
    int EAEUOrderIndex = 0;
    TLeafInfo* Parent = nullptr; // not owned
};

// One document leaf (61 fields, those of TLeafEAEUInfo among them).
class TLeafInfo : public TObject
{
public:
    // Texts and lists first, then the small fields, so that the record has few gaps.
    QString ID;
    QString checksum;
    QString checksum_type;
    QString operation;
    QString xlink_href;
    QString xlink_type;
    QString xlink_role;
    QString xlink_show;
    QString xlink_actuate;
    QString title;
    QString modified_file;
    QString url;
    QString containerFile;
    QString elementName;
    QString application_version;
    QString version;
    QString font_library;
    QString keywords;
    QString xmlns_xlink;
    QString xml_lang;
    QString SectionNodeName;
    QString SectionValue;
    QString SectionSpecificCountry;
    QString OwnerFileName;
    QString ActualChecksum;
    QString parentSecProperties;
    QString relativePath;
    QString OriginalURL;
    QList<TSTFProperty*> STFPropertyList; // references
    QList<TSTFFileTag*> STFFileTagList;   // references
    TSubmissionInfo* SubmInfo = nullptr;  // not owned
    TStudySection* StudySection = nullptr;
    int ImageIndex = 0;
    TChecksumVerifyStatus ChecksumVerifyStatus = cvsUnverified;
    TChecksumVerifyItem ChecksumVerifyItem = cviLeafFile;
    quint8 Status = 254; // lifecycle status code; 254 = not yet computed
    bool referSameFile = false;

    // The EAEU fields: empty texts, zeros and null when none was set.
    const TLeafEAEUInfo& EAEU() const
    {
        const TLeafEAEUInfo* part = m_eaeu.Get();
        return part ? *part : EmptyEAEU();
    }
    // The EAEU fields to set (made on the first call).
    TLeafEAEUInfo& EditEAEU() { return m_eaeu.Edit(); }
    bool HasEAEU() const { return m_eaeu.Get() != nullptr; }

private:
    static const TLeafEAEUInfo& EmptyEAEU();
    TRecordPart<TLeafEAEUInfo> m_eaeu;
};

// ---------------------------------------------------------------- sequence

// One sequence. See the ownership notes at the top of this file.
class TSubmissionInfo : public TObject
{
public:
    TSubmissionInfo();
    ~TSubmissionInfo() override;

    TObjectList<TEnvelopeRecord> EnvelopeList; // owns every envelope record of the sequence
    TBackboneInfo* BackboneInfo = nullptr;     // not owned
    TViewType ViewType = vtCurrent;
    QString RegionXmlFileName;
    QString RegionXmlCheckSum;
    QString ApplicationNumber;
    QString ApplicationType;
    QString CompanyName;
    TObjectList<TProductName> ProductNameList;
    QString ProductNameString;
    QStringList RelatedSeqNumberList;
    QString SequenceNumber;
    QString SubmissionDate;
    QString SubmissionType;
    QString SequenceDescription;
    QString Region;
    QList<TEnvelopeRecord*> GCEnvelopeList; // the region's records again (references)
    QList<TEnvelopeRecord*> ZAEnvelopeList;
    QList<TEnvelopeRecord*> EuEnvelopeList;
    QList<TEnvelopeRecord*> CHEnvelopeList;
    QList<TEnvelopeRecord*> AUEnvelopeList;
    QList<TEnvelopeRecord*> THEnvelopeList;
    QList<TEnvelopeRecord*> JOEnvelopeList;
    QString AUDataType;
    QString AUSubmissionNum;
    QList<PItemNodeInfo> ItemNodeInfoList; // references; see NewItemNodeInfo
    QString Applicant;
    QString SubmissionIdentifier;
    TInProcessType InProcessType = iptNormal;
    QString DTDVersion;
    QString M1DTDVersion;
    QString VVVersion;
    std::unique_ptr<TJPHeader> JPHeader;
    std::unique_ptr<TTWEnvelope> TWEnvelope;
    bool ShowCoverLetterMenu = true;
    bool ShowAppForms = true;
    TObjectList<TChildeCTDObj> SectionsList; // entries owned, the sections not
    QString dossierType;
    QString regulatoryActivityLead;
    std::unique_ptr<TUSAdmin> USAdmin;
    std::unique_ptr<TCAAdmin> CAAdmin;
    std::unique_ptr<TKRAdmin> KRAdmin;
    std::unique_ptr<TEAEUSubmission> EAEUSubmInfo;
    QString EAEUXMLNotBinary;

    // --- owning stores  ---
    TObjectList<TSectionInfo> OwnedSections;
    TObjectList<TLeafInfo> OwnedLeaves;

    // A new section or leaf owned by this sequence (not linked anywhere).
    TSectionInfo* NewSectionInfo() { return OwnedSections.Emplace(); }
    TLeafInfo* NewLeafInfo() { return OwnedLeaves.Emplace(); }
    TSectionInfo* AdoptSectionInfo(std::unique_ptr<TSectionInfo> s) { return OwnedSections.Add(std::move(s)); }
    TLeafInfo* AdoptLeafInfo(std::unique_ptr<TLeafInfo> l) { return OwnedLeaves.Add(std::move(l)); }
    // A new zero-filled node record owned by this sequence; AddItemNodeInfo
    // also appends it to ItemNodeInfoList.
    PItemNodeInfo NewItemNodeInfo();
    PItemNodeInfo AddItemNodeInfo();
    int OwnedItemNodeInfoCount() const { return static_cast<int>(m_itemNodeInfos.Count()); }
    // The read's sections, leaves and node records are those made so far; the
    // ones the trees' builds add later are freed by DropBuiltObjects (when their
    // nodes are gone).
    void MarkReadObjects();
    void DropBuiltObjects();

private:
    // The node records in blocks of growing size: one allocation for many
    // records, each record staying where it was made.
    class TItemNodeStore
    {
    public:
        TItemNodeStore() = default;
        TItemNodeStore(const TItemNodeStore&) = delete;
        TItemNodeStore& operator=(const TItemNodeStore&) = delete;
        ~TItemNodeStore() { Clear(); }
        size_t Count() const { return m_count; }
        TItemNodeInfo* Add();
        void RemoveLast();
        void Clear();

    private:
        struct TBlock
        {
            std::unique_ptr<std::byte[]> Bytes;
            size_t Capacity = 0;
            size_t Used = 0;
            TItemNodeInfo* At(size_t i) { return reinterpret_cast<TItemNodeInfo*>(Bytes.get()) + i; }
        };
        std::vector<TBlock> m_blocks;
        size_t m_count = 0;
    };
    TItemNodeStore m_itemNodeInfos;
    int m_readSections = -1;
    int m_readLeaves = -1;
    int m_readItemNodeInfos = -1;
    int m_readItemNodeInfoList = -1;
};

// ---------------------------------------------------------------- application

enum class TCodeListKind { ApplicationTypes, ProcedureTypes, RegulatoryActivityTypes, SubmissionTypes, SubmissionUnitTypes };

class TApplicationInfo : public TObject
{
public:
    TApplicationInfo();
    ~TApplicationInfo() override;

    TObjectList<TSubmissionInfo> SubmissionList; // owns the sequences
    QByteArray BackBoneStream;
    QByteArray RegionalStream;
    TStringList AllSubmissionTypes{true};         // TSubmissionType objects, owned
    TStringList AllProcedureTypes{true};          // TCodeDisplay objects, owned
    TStringList AllApplicationTypes{true};        // TCodeDisplay objects, owned
    TStringList AllRegulatoryActivityTypes{true}; // TCodeDisplay objects, owned
    TStringList AllSubmissionUnitTypes{true};     // TSubmissionType objects, owned
    bool IsMixedDtd = false;
    QString MaxSeqNum;
    QString Region;
    QString RegionDtdVersion;
    QString Caption;
    QString FolderName;
    QString DrugNames;
    QString AppFolderName;
    QString PhysicalFolderName;
    QString AUECTDNumber;
    QString AUSubmissionNumber;
    bool ContainSTF = false;
    bool ContainsUS33Sequence = false;
    QString MaxRegionalDTDVersion;

    // --- submission list ---
    // Appends the sequence unless one with exactly the same SequenceNumber is
    // listed: true and `s` moved in; false and `s` left with the caller.
    bool AddToSubmissionList(std::unique_ptr<TSubmissionInfo>& s);
    // Frees every sequence.
    void ClearSubmissionList();
    // Frees one sequence; out of range: nothing.
    void DeleteSubmissionByIndex(int index);
    // Removes one sequence and hands it back; null when out of range.
    std::unique_ptr<TSubmissionInfo> ExtractSubmissionByIndex(int index);
    // Null when out of range.
    TSubmissionInfo* GetSubmissionByIndex(int index) const;
    int GetSubmissionCount() const { return SubmissionList.Count(); }
    const TObjectList<TSubmissionInfo>& GetSubmissionList() const { return SubmissionList; }
    int GetIndexBySubmission(const TSubmissionInfo* s) const;
    // The first sequence whose SequenceNumber equals the text exactly; null when none.
    TSubmissionInfo* GetSubmissionBySequenceNum(const QString& sequenceNum) const;
    // stSequence: SequenceNumber descending (case-insensitive text order).
    // stDate: SubmissionDate descending (case-insensitive, untrimmed) when the
    // trimmed dates differ, else SequenceNumber descending.
    void SortSubmissions(TSortType sortType);

    // --- code lists ---
    TStringList& GetAllApplicationTypes() { return AllApplicationTypes; }
    TStringList& GetAllProcedureTypes() { return AllProcedureTypes; }
    TStringList& GetAllRegulatoryActivityTypes() { return AllRegulatoryActivityTypes; }
    TStringList& GetAllSubmissionTypes() { return AllSubmissionTypes; }
    TStringList& GetAllSubmissionUnitTypes() { return AllSubmissionUnitTypes; }

    // The Display of the first entry whose Code equals the code, both
    // upper-cased; the code itself when none matches.
    QString GetApplicationTypeDisplay(const QString& code) const;
    QString GetProcedureTypeDisplay(const QString& code) const;
    QString GetRegActivityTypeDisplay(const QString& code) const;
    QString GetSubmissionTypeDisplay(const QString& code) const;
    QString GetSubmissionUnitTypeDisplay(const QString& code) const;

    // Refill a code list from its file (see CodeListFile). The language code
    // argument is not used: the section-title language of the region is
    // (FolderContext().NodeTitleLangCode).
    void loadAllApplicationTypes(const QString& langCode = QString());
    void LoadAllProcedureTypes(const QString& langCode = QString());
    void loadAllRegulatoryActivityTypes(const QString& langCode = QString());
    void LoadAllSubmissionTypes(const QString& langCode = QString());
    void LoadAllSubmissionUnitTypes(const QString& langCode = QString());

    // The code-list file a loader reads: under GetSystemDir(), the list's
    // folder, Region, then RegionDtdVersion: the language file (stem +
    // language code + ".xml") when it exists, else the plain file; with
    // IsMixedDtd (not for application types) the file in the region folder's
    // "mixed" subfolder instead. Empty when the chosen file does not exist.
    QString CodeListFile(TCodeListKind kind) const;

    // --- merged streams ---
    // Keep the XML text of the node, compressed; a null node leaves the stream unchanged.
    void SaveMergedXMLToStream(const TXmlNode& node);
    void SaveMergedRegionalXMLToStream(const TXmlNode& node);
    // The decompressed XML text; empty when the stream is empty or damaged.
    QString GetUnzippedBackboneStream() const;
    QString GetUnzippedRegionalStream() const;
    // Makes the streams on a thread of their own: `work` fills the backbone stream and,
    // when `withRegional`, the regional one. The streams hold them once
    // SettleMergedStreams has returned; the operations above call it first.
    void MakeMergedStreamsLater(std::function<void(QByteArray& backbone, QByteArray& regional)> work,
                                bool withRegional);
    // Waits for the streams MakeMergedStreamsLater makes, if any, and takes them.
    void SettleMergedStreams() const;
    // Stream format: the byte count of the UTF-8 text as a 32-bit
    // little-endian integer, then the text in zlib format (RFC 1950), level 9.
    static QByteArray CompressMergedText(const QString& text);
    // The same from the UTF-8 bytes of the text; safe on any thread.
    static QByteArray CompressMergedUtf8(const QByteArray& utf8);
    // False (and empty text) when the data are damaged.
    static bool DecompressMergedText(const QByteArray& data, QString& text);

    // --- lifecycle ---
    // What TDmParse.ClearApplicationInfo does, freeing as well:
    // frees the sequences and the arena; ContainsUS33Sequence and IsMixedDtd
    // false; Caption, MaxSeqNum, Region, RegionDtdVersion, FolderName,
    // DrugNames and MaxRegionalDTDVersion empty. The code lists and streams
    // stay.
    void Clear();

    // The arena: objects that live as long as this application's load.
    template <class T, class... A>
    T* Own(A&&... args)
    {
        static_assert(std::is_base_of_v<TObject, T>, "arena objects derive from TObject");
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = p.get();
        m_arena.push_back(std::move(p));
        return raw;
    }
    template <class T>
    T* Adopt(std::unique_ptr<T> obj)
    {
        static_assert(std::is_base_of_v<TObject, T>, "arena objects derive from TObject");
        T* raw = obj.get();
        if (raw)
            m_arena.push_back(std::move(obj));
        return raw;
    }
    int OwnedObjectCount() const { return static_cast<int>(m_arena.size()); }
    // Frees the arena only (Clear does it too).
    void ClearOwnedObjects();

private:
    void LoadCodeList(TCodeListKind kind, TStringList& list);

    std::vector<std::unique_ptr<TObject>> m_arena;
    struct TMergedStreamsJob;
    mutable std::unique_ptr<TMergedStreamsJob> m_streamsJob;
};
