#pragma once

// The study tagging model.
//
// Ownership. The lists of these classes are reference lists (QList<T*>): the
// same category, property, file-tag, document-content, content-block and leaf
// objects are held by several lists and by tree-node records. Those objects
// live in the arena of their application (`TApplicationInfo::Own`), which
// frees them when the application is cleared or destroyed; leaves
// (`TLeafInfo`) are owned by their sequence. Destroying any of these classes
// frees its lists only. `TStudySection` also owns (and frees, last first) the
// `TChildeCTDObj` entries of its `ChildECTDsList`, not the objects they name.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"
#include "core/model/defineunit.h"
#include "core/xml/xmldom.h"

#include <QList>
#include <QString>
#include <QStringList>

class TLeafInfo;
class TSTFCategory;
class TSTFDocContent;
class TSTFContentBlock;
class TSTFFileTag;
class TSTFProperty;

// One study tagging file as read.
class TSTFLeafInfo : public TObject
{
public:
    QString LeafID;
    QString LeafOperation;
    int LeafIndex = 0;
    QString STFTitle;
    QString STFStudyID;
    QList<TSTFCategory*> STFCategoryList;
    QList<TSTFDocContent*> STFDocContentList;
    QList<TSTFContentBlock*> STFContentBlockList;
    QList<TLeafInfo*> STFLeafInfoList;
    bool GotDetailInfo = false;
    QString STFFileName;
    QString ParentSectAttr;
};

// A header category of a study tagging file or of a study.
class TSTFCategory : public TObject
{
public:
    QString Name;
    QString InfoType;
    QString Value;

    // The same category: all three texts equal, case-sensitively.
    bool IsSameCategory(const TSTFCategory& o) const
    {
        return Name == o.Name && InfoType == o.InfoType && Value == o.Value;
    }
};

// A property of a file tag, document content or content block.
class TSTFProperty : public TObject
{
public:
    QString Name;
    QString InfoType;
    QString Value;
};

// A file tag of a document content, or a leaf tag of a study leaf.
// `STFFileTagTitle` and `STFFileTagIndexInAll` are computed by the callers
// (`CapitalizeWords`, `GetTagTitleOrder`).
class TSTFFileTag : public TObject
{
public:
    QString Name;
    QString InfoType; // "ich-e3" stored as "ich", "fda" as "us" (by the reader)
    QString Value;
    QList<TSTFProperty*> STFPropertyList;
    int STFDocContentIndex = 0;
    int STFFileTagIndex = 0;
    QString STFFileTagTitle;
    int STFFileTagIndexInAll = 0;
};

// One "doc-content" of a study document.
class TSTFDocContent : public TObject
{
public:
    QString title;
    QString LinkHref;
    QString RelativeLinkHref;
    int FileTagIndex = 0;
    TLeafInfo* LinkLeafInfo = nullptr;                // not owned
    QList<TSTFProperty*> STFPropertyList;
    QList<TSTFFileTag*> STFFileTagList;
    TSTFFileTag* ActiveSTFFileTag = nullptr;          // not owned
    TSTFContentBlock* ParentContentBlock = nullptr;   // null at the top level; not owned
};

// One "content-block".
class TSTFContentBlock : public TObject
{
public:
    QString BlockTitle;
    QList<TSTFProperty*> STFPropertyList;
    QList<TSTFFileTag*> STFFileTagList;
    QList<TSTFDocContent*> STFDocContentList;
    QList<TSTFContentBlock*> STFContentBlockList;
};

// A "study" element inside a backbone section.
class TStudySection : public TObject
{
public:
    TStudySection() = default;
    ~TStudySection() override;

    QString StudyID;
    QString StudyTitle;
    QList<TSTFCategory*> STFCategoryList;
    QStringList RelatedStudyList;
    QList<TLeafInfo*> StudyLeafList;            // not owned
    TObjectList<TChildeCTDObj> ChildECTDsList;  // entries owned, their objects not
};

// The position of a "doc-content" element among its parent's children, and the
// element (jp regional restructuring). Allocated one at a time; the
// lists of these records are freed record by record by their user.
struct TDocContentRec
{
    int docIndex = 0;
    TXmlNode docContNode;
};
