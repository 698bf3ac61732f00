#pragma once

// The shared vocabulary of the model (unit `DefineUnit`): the
// enumerations of kinds and states, the tree-node record `TItemNodeInfo` and
// the small holder classes such a record points to.
//
// Enumerations are plain enumerations of one byte each: code elsewhere stores
// and compares them by their order (the first value is 0), which the
// static_asserts below pin down.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// Tree handles: defined by the tree layer (src/platform/virtualtree).
struct TVirtualNode;
using PVirtualNode = TVirtualNode*;
class TVirtualStringTree;

// Model classes the node record refers to.
class TApplicationInfo;
class TSubmissionInfo;
class TSectionInfo;
class TLeafInfo;
class TSTFLeafInfo;
class TStudySection;

// ---------------------------------------------------------------- enumerations

enum TNodeType : quint8 {
    ntApplication,
    ntCurrent,
    ntSubmission,
    ntSection,
    ntLeaf,
    ntPhysicsFolder,
    ntPhysicsFile,
    ntTempLoading,
    ntSTFRoot,
    ntSTFCompositeSection,
    ntSTFSection,
    ntSTFLeaf,
    ntStudySection,
    ntStudyLeaf,
    ntCategory,
    ntCategoryDetail,
    ntAnnotation,
    ntAnnotationSearch,
    ntPhysicalNeES,
    ntReferedFile,
    ntNeeSSubmission,
    ntReferedSection,
    ntNodeExtension,
    ntMetaData,
    ntMetadataRoot
};
inline constexpr int TNodeTypeCount = ntMetadataRoot + 1;
static_assert(TNodeTypeCount == 25);

enum TBackboneType : quint8 { btApplication, btSubmission, btNeeSApp, btNeeSSubm, btNone };
inline constexpr int TBackboneTypeCount = btNone + 1;
static_assert(TBackboneTypeCount == 5);

enum TTOCViewType : quint8 { vtCurrentView, vtCumulativeView, vtHierarchicView, vtSequenceView };
inline constexpr int TTOCViewTypeCount = vtSequenceView + 1;
static_assert(TTOCViewTypeCount == 4);

enum TProtocolType : quint8 { ptWWW, ptDatabase, ptExcel, ptNone };
inline constexpr int TProtocolTypeCount = ptNone + 1;
static_assert(TProtocolTypeCount == 4);

enum TChecksumVerifyStatus : quint8 {
    cvsUnverified,
    cvsEmptyUrl,
    cvsFileNotFound,
    cvsVerifiedSucc,
    cvsVerifiedFailed
};
inline constexpr int TChecksumVerifyStatusCount = cvsVerifiedFailed + 1;
static_assert(TChecksumVerifyStatusCount == 5);

enum TChecksumVerifyItem : quint8 { cviLeafFile, cviBackboneFile };
inline constexpr int TChecksumVerifyItemCount = cviBackboneFile + 1;
static_assert(TChecksumVerifyItemCount == 2);

enum TDocType : quint8 { dtPDF, dtDOC, dtXML, dtImage, dtText, dtHTML, dtXPT, dtOTHER };
inline constexpr int TDocTypeCount = dtOTHER + 1;
static_assert(TDocTypeCount == 8);

enum TLifecycleModel : quint8 { lmCascade, lmDoNotCascade };
inline constexpr int TLifecycleModelCount = lmDoNotCascade + 1;
static_assert(TLifecycleModelCount == 2);

enum TSortType : quint8 { stSequence, stDate };
inline constexpr int TSortTypeCount = stDate + 1;
static_assert(TSortTypeCount == 2);

enum TViewType : quint8 { vtCurrent, vtCommon };
inline constexpr int TViewTypeCount = vtCommon + 1;
static_assert(TViewTypeCount == 2);

enum TInProcessType : quint8 { iptNormal, iptInProcess };
inline constexpr int TInProcessTypeCount = iptInProcess + 1;
static_assert(TInProcessTypeCount == 2);

enum TOrderOfLeafType : quint8 { oltDefault, oltFileName, oltLeafTitle };
inline constexpr int TOrderOfLeafTypeCount = oltLeafTitle + 1;
static_assert(TOrderOfLeafTypeCount == 3);

enum TOrderOfSTFFileTag : quint8 { olsDefault, olsTagName };
inline constexpr int TOrderOfSTFFileTagCount = olsTagName + 1;
static_assert(TOrderOfSTFFileTagCount == 2);

enum TLevelType : quint8 { ltFolder, ltFile };
inline constexpr int TLevelTypeCount = ltFile + 1;
static_assert(TLevelTypeCount == 2);

enum TShowApplistType : quint8 { altAll, altFavorites, altRecent };
inline constexpr int TShowApplistTypeCount = altRecent + 1;
static_assert(TShowApplistTypeCount == 3);

enum TOperationType : quint8 { optRemove, optUpdateTime, optUpdateFavorites };
inline constexpr int TOperationTypeCount = optUpdateFavorites + 1;
static_assert(TOperationTypeCount == 3);

enum TCachedVerType : quint8 { cvtToC, cvtSTF };
inline constexpr int TCachedVerTypeCount = cvtSTF + 1;
static_assert(TCachedVerTypeCount == 2);

enum TSaveFromType : quint8 { sftNew, sftReply, sftEdit };
inline constexpr int TSaveFromTypeCount = sftEdit + 1;
static_assert(TSaveFromTypeCount == 3);

enum TActionType : quint8 { atNone, atAdded, atDeleted };
inline constexpr int TActionTypeCount = atDeleted + 1;
static_assert(TActionTypeCount == 3);

enum TWhoIsOnTop : quint8 { wiOutline, wiCategory };
inline constexpr int TWhoIsOnTopCount = wiCategory + 1;
static_assert(TWhoIsOnTopCount == 2);

// ---------------------------------------------------------------- holder classes
// All derive from the root object class, have public fields in declaration
// order, and start zero, empty or false unless said otherwise.

// One typed child of a section, a study or a sequence's top level. Does not
// own `objeCTD`.
class TChildeCTDObj : public TObject
{
public:
    TChildeCTDObj() = default;
    TChildeCTDObj(TNodeType type, TObject* obj) : objType(type), objeCTD(obj) {}

    TNodeType objType = ntApplication;
    TObject* objeCTD = nullptr;
};

// The text of a placeholder child ("str.loading").
class TTempLoadingObject : public TObject
{
public:
    QString DisplayName;
    int ImageIndex = 0;
};

// One envelope field shown as a metadata node.
class TMetaDataInfo : public TObject
{
public:
    QString Element;
    QString Value;
    QString DisplayText;
};

// A folder of the folder view: full path and shown name.
class TPhysicsFolderInfo : public TObject
{
public:
    QString LongFolderName;
    QString FolderName;
};

// A file of the folder view, or a document opened outside the table of contents.
class TPhysicsFileInfo : public TObject
{
public:
    QString LongFileName;
    QString FileName;
    int FileSize = 0;
    bool referSameFile = false;
};

// One node of the NeeS cumulative view. Owns the entries of `ChildList` and
// frees them, last first, when it is destroyed.
class TNeESCumulative : public TObject
{
public:
    TNeESCumulative() = default;
    ~TNeESCumulative() override;

    QString SequenceNum;
    TObjectList<TNeESCumulative> ChildList;
    QString DisplayString;
    int LevelDepth = 0;
    TLevelType LevelType = ltFolder;
    QString ParentLevelDisplayStr;
    QString RelativePath;
    QString ABSPath;

    // Adds NewLevelObj to ChildList (which then owns it and NewLevelObj is left
    // null), except for a folder level (ltFolder) when ChildList already holds
    // an entry with the same DisplayString, LevelDepth, LevelType,
    // ParentLevelDisplayStr and RelativePath (exact comparison): then nothing
    // is added and the object stays with the caller. File levels are always
    // added. The result tells whether it was added.
    bool AddToChildList(std::unique_ptr<TNeESCumulative>& NewLevelObj);
};

// One regulatory activity of the activity view with its sequence numbers.
// Does not own `actSubmInfo`.
class TReguActListItem : public TObject
{
public:
    QString actTitle;
    QStringList actSequenceList;
    TSubmissionInfo* actSubmInfo = nullptr;

    // Appends this item to AReguActList unless an entry there has the same
    // non-empty actTitle (exact) or its actSequenceList already holds the sequence
    // number of this item's actSubmInfo (case-insensitive). True when appended.
    // The list refers to the item; it does not own it.
    bool AddToReguList(QList<TReguActListItem*>& AReguActList);
    // The same rule for an owning list: on success the list takes the item and
    // `item` is left null; when refused the item stays with the caller.
    static bool AddToReguList(TObjectList<TReguActListItem>& AReguActList,
                              std::unique_ptr<TReguActListItem>& item);

private:
    bool IsListedIn(const QList<TReguActListItem*>& list) const;
};

// One link found on a PDF page. `LinkDest` and `sender` are opaque handles of
// the PDF control (null after construction).
class TPDFLink : public TObject
{
public:
    QString SourceFile;
    int PDFPageIndex = -1;
    QString LinkType;
    QString LinkData;
    int DestPageIndex = -1;
    QString DestName;
    void* LinkDest = nullptr;
    void* sender = nullptr;
};

struct TItemNodeInfo;
using PItemNodeInfo = TItemNodeInfo*;

// One row of the studies list.
class TStudyListItem : public TObject
{
public:
    QString StudyID;
    QString StudyTitle;
    QString StudyType;
    PItemNodeInfo itemNodeInfo = nullptr;
    PVirtualNode studyNode = nullptr;
};

// One bookmarked or downloaded document of the offline workspace.
class TOfflineNodeInfo : public TObject
{
public:
    QString SectionName;
    QString SequenceNumber;
    QString DocumentTitle;
    QString LocalFileName;
    QString FileSize;
    int DocImageIndex = 0;
    int LifecycleStatus = 0;
    QString Location;
    QString OriginalURL;
    TVirtualStringTree* BelongTovstTree = nullptr;
};

// One US product name with its type ("established", "proprietary", "chemical", "code").
class TProductName : public TObject
{
public:
    QString ProdName;
    QString ProdType;
};

// Declared holder of an annotation reference; no component creates one.
class TAnnotationInfo : public TObject
{
public:
    QString AnnoID;
    QString AnnotationUrl;
    QString AnnotationSearchUrl;
    QString AnnoType;
    QString AppType;
    QString EctdNum;
    QString EctdSeqNum;
    QString LeafID;
    QString LeafTitle;
    QString SectionTitle;
};

// Declared holder of a validation result; no component creates one.
class TValidationResult : public TObject
{
public:
    QString Caption;
    QString ResultXML;
};

// ---------------------------------------------------------------- records

// Name, information type and value of a study category node.
struct TCategoryNode
{
    QString cgName;
    QString cgInfoType;
    QString cgValue;
};

// An owned part of a record, made when first asked for and copied with it.
template <class T>
class TRecordPart
{
public:
    TRecordPart() = default;
    TRecordPart(const TRecordPart& o) : m_part(o.m_part ? std::make_unique<T>(*o.m_part) : nullptr) {}
    TRecordPart(TRecordPart&&) noexcept = default;
    TRecordPart& operator=(const TRecordPart& o)
    {
        if (this != &o)
            m_part = o.m_part ? std::make_unique<T>(*o.m_part) : nullptr;
        return *this;
    }
    TRecordPart& operator=(TRecordPart&&) noexcept = default;
    ~TRecordPart() = default;

    // The part, or null when none was made.
    const T* Get() const { return m_part.get(); }
    // The part to set (made on the first call).
    T& Edit()
    {
        if (!m_part)
            m_part = std::make_unique<T>();
        return *m_part;
    }

private:
    std::unique_ptr<T> m_part;
};

// The fields of a node record that only study rows set (and two that nothing
// sets); a record holds them apart.
struct TItemNodeStudyInfo
{
    TCategoryNode CategoryNodeInfo;
    QString stfSectionFileTagName;
    TAnnotationInfo* AnnotationInfo = nullptr;
    TValidationResult* ValidationResult = nullptr;
};

// The node record of every submission tree (53 fields, four of them in TItemNodeStudyInfo).
// A value-initialised (or default-constructed) record is zero-filled: NodeType
// reads ntApplication, docType dtPDF, references null, flags false, texts empty
// and both STF indexes 0; a builder that needs -1 sets it. The record owns none
// of the objects it refers to (unless NeedFreeManually says its holder frees
// the record itself).
struct TItemNodeInfo
{
    // Declared widest first, so that the record has no gaps (the numbers are the fields' order).
    TApplicationInfo* AppInfo = nullptr;                // 2
    TSubmissionInfo* SubmInfo = nullptr;                // 3
    TSectionInfo* SectionInfo = nullptr;                // 4
    TLeafInfo* LeafInfo = nullptr;                      // 5
    TMetaDataInfo* MetaDataInfo = nullptr;              // 6
    TSTFLeafInfo* STFLeafInfo = nullptr;                // 7
    TPhysicsFolderInfo* PhysicsFolderInfo = nullptr;    // 8
    TPhysicsFileInfo* PhysicsFileInfo = nullptr;        // 9
    TTempLoadingObject* TempLoadingObject = nullptr;    // 10
    PItemNodeInfo ParentItemNodeInfo = nullptr;         // 11
    TStudySection* StudySection = nullptr;              // 15
    PVirtualNode BelongToNode = nullptr;                // 20
    QString ReviewStatus;                               // 24
    QString DocumentReviewStatus;                       // 27
    QString UserName;                                   // 29
    QString NotLeafInfo;                                // 32
    QString MyOpenNoteCount;                            // 35
    QString MyOpenTaskCount;                            // 36
    TNeESCumulative* ANeESObj = nullptr;                // 39
    TVirtualStringTree* BelongTovstTree = nullptr;      // 41
    QString displayText;                                // 43
    QString colorSequenceText;                          // 44
    QString colorSDateText;                             // 45
    QString colorSTypeText;                             // 46
    QString nodeDisplayStr;                             // 49
    int STFDocContentIndex = 0;                         // 13
    int STFFileTagIndex = 0;                            // 14
    int PDFPageCount = 0;                               // 34
    int orderIndex = 0;                                 // 42
    int iActiveDocID = 0;                               // 51
    TNodeType NodeType = ntApplication;                 // 1
    bool NeedFreeManually = false;                      // 12
    bool ShowBackMenu = false;                          // 19
    bool HasNotes = false;                              // 21
    bool HasTasks = false;                              // 22
    bool HasRegulatoryApproved = false;                 // 23
    bool DocumentHasNotes = false;                      // 25
    bool DocumentHasTasks = false;                      // 26
    bool CanBeFiltered = false;                         // 28
    bool ShowBackButton = false;                        // 30
    bool ShowForwardButton = false;                     // 31
    bool NeedFlash = false;                             // 33
    bool ShouldBeVisible = false;                       // 37
    bool UnderCurrentView = false;                      // 38
    bool isUnderCurrentView = false;                    // 40
    bool isRepeatSection = false;                       // 47
    bool tempNotFiltered = false;                       // 48
    TDocType docType = dtPDF;                           // 52
    bool hasRemovedRedundantLeafs = false;              // 53

    // Fields 16, 17, 18 and 50, held apart; read and set them through
    // Study() and EditStudy().
    TRecordPart<TItemNodeStudyInfo> StudyPart;

    // Those fields: empty texts and nulls when none was set.
    const TItemNodeStudyInfo& Study() const
    {
        const TItemNodeStudyInfo* part = StudyPart.Get();
        return part ? *part : EmptyStudy();
    }
    // Those fields to set (made on the first call).
    TItemNodeStudyInfo& EditStudy() { return StudyPart.Edit(); }
    bool HasStudy() const { return StudyPart.Get() != nullptr; }
    static const TItemNodeStudyInfo& EmptyStudy();
};

// One row of the promotional-material list.
struct TPromotionalMaterialRecord
{
    QString PMSectionTagName;
    QString PMSectionTitle;
    QString PMAudienceType;
    QString PMDocType;
    QString PMType;
    QString MaterialID;
    QString IssueDate;
    PVirtualNode PMSectionNode = nullptr;
    TVirtualStringTree* PMSectionTree = nullptr;
};

// `TDocContentRec` is declared in core/model/stfmodel.h.
