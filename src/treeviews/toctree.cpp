/*
 * Drives a table-of-contents tree: it supplies row texts, hints, icons, sort order, lazy filling
 * and the coloured drawing of each row. Bind connects one handler object to a tree, after which
 * the tree's events lead into the methods here. Expanding a node that holds a loading placeholder
 * fills it through the parser or, for a study, by grouping its documents under file tags. Text,
 * hint and drawing share fields of the node record, above all displayText, and drawing takes the
 * text apart in the reverse of the order in which it was put together.
 */
#include "treeviews/toctree.h"
#include "treeviews/studyview.h"
#include "treeviews/handlerhelpers.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/treeimages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

using namespace treehandlers;

bool IsDelete(const TLeafInfo* leaf)
{
    return leaf && Is(leaf->operation, "delete");
}

// The tags that stand for a document: its own, else those of its content block.
const QList<TSTFFileTag*>* DocTags(const TSTFDocContent* d)
{
    if (!d)
        return nullptr;
    // A non-empty own list hides the block's tags entirely; the two are not merged. The block's
    // list is returned even when it is empty, so a caller has to cope with an empty list as well
    // as with null.
    if (!d->STFFileTagList.isEmpty())
        return &d->STFFileTagList;
    if (d->ParentContentBlock)
        return &d->ParentContentBlock->STFFileTagList;
    return nullptr;
}

// Natural order of two tags: digits as numbers, case-insensitive.
int NaturalTagCompare(const QString& a, const QString& b)
{
    return StrCmpLogical(a, b);
}

// The kr sort key of a section tag: the "m2-3" and "m3-2" families keep their
// backbone order among themselves (one key each), every other tag is its own key.
QString KrSortKey(const QString& tag)
{
    // "m2-3-s" and "m2-3-p" both become "m2-3" and so compare as equal, while "m2-5" stays "m2-5"
    // and sorts after them.
    for (const QLatin1String family : {QLatin1String("m2-3"), QLatin1String("m3-2")})
        if (tag.startsWith(family, Qt::CaseInsensitive))
            return family;
    return tag;
}

} // namespace

// ---------------------------------------------------------------- free helpers

QString GetLeafPathSuffix(const TLeafInfo* leaf, const QString& region)
{
    // The leading space is part of the suffix, so callers append it without a separator and an
    // empty result leaves no trace in the row.
    if (!leaf || Is(region, "eaeu") || leaf->relativePath.trimmed().isEmpty()
        || leaf->operation.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0)
        return QString();
    return QStringLiteral(" <") + leaf->relativePath + QLatin1Char('>');
}

// Joins sequence, date and type into one bracketed suffix, leaving out what is switched off or
// empty. DrawLeafNodeText looks for exactly this string at the end of a title, so a change of
// format here has to be made there too.
QString BuildLeafSuffix(const TItemNodeInfo* r, const TConfigItem* c)
{
    if (!r || !c)
        return QString();
    QString s = QStringLiteral(" <");
    if (c->ShowSequence && !r->colorSequenceText.isEmpty())
        s += r->colorSequenceText;
    if (c->ShowSubmissionDate && !r->colorSDateText.isEmpty())
        s += QLatin1Char('/') + r->colorSDateText;
    if (c->ShowSubmissionType && !r->colorSTypeText.isEmpty())
        s += QLatin1Char('/') + r->colorSTypeText;
    s += QLatin1Char('>');
    // With no part present the string is " <>" and is removed whole. With a date but no sequence
    // it reads " </2020-01-31>", and the next step drops the stray slash to give " <2020-01-31>".
    s.remove(QStringLiteral(" <>"));
    s.replace(QStringLiteral("</"), QStringLiteral("<"));
    return s;
}

// The lowest byte is red and the third is blue: 0x0000FF gives pure red, 0xFF0000 pure blue.
// Reading the number as RGB would swap the two.
QColor ConfigColor(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

// Sequence numbers are compared as text, so "0009" comes before "0010" because of the padding. A
// document without a leaf or a submission counts as an empty number and goes first.
int CompareStudyDocsBySequence(const TSTFDocContent* a, const TSTFDocContent* b)
{
    auto seq = [](const TSTFDocContent* d) {
        return d && d->LinkLeafInfo && d->LinkLeafInfo->SubmInfo ? d->LinkLeafInfo->SubmInfo->SequenceNumber
                                                                  : QString();
    };
    return QString::compare(seq(a), seq(b), Qt::CaseInsensitive);
}

// Properties take part by their number alone, not by their content. A null tag ends the loop
// before its first round and gives -1.
int IndexOfStudyFileTag(const TSTFFileTag* tag, const QList<TSTFFileTag*>& list)
{
    for (int i = 0; tag && i < list.size(); ++i)
        if (list[i]->Name == tag->Name && list[i]->InfoType == tag->InfoType
            && list[i]->STFPropertyList.size() == tag->STFPropertyList.size())
            return i;
    return -1;
}

// Looser than IndexOfStudyFileTag, since the number of properties is not compared: a document can
// belong to two groups whose tags differ in that number alone.
bool StudyDocHasFileTag(const TSTFFileTag* tag, const TSTFDocContent* doc)
{
    const QList<TSTFFileTag*>* tags = DocTags(doc);
    if (!tag || !tags)
        return false;
    return std::any_of(tags->begin(), tags->end(),
                       [&](const TSTFFileTag* t) { return t->Name == tag->Name && t->InfoType == tag->InfoType; });
}

// Returns the position of the first equal category, or -1 when there is none or the category is
// null.
int IndexOfStudyCategory(const TSTFCategory* category, const QList<TSTFCategory*>& list)
{
    for (int i = 0; category && i < list.size(); ++i)
        if (list[i]->IsSameCategory(*category))
            return i;
    return -1;
}

// Finds the listed document that this one modifies. Sequence number and ID have to agree together,
// because the same ID in another sequence would be a different leaf. A document that modifies
// nothing gives -1.
int IndexOfReplacedStudyDoc(const TSTFDocContent* doc, const QList<TSTFDocContent*>& list)
{
    if (!doc || !doc->LinkLeafInfo)
        return -1;
    const TLeafInfo* modified = GetModifiedLeaf(doc->LinkLeafInfo);
    if (!modified || !modified->SubmInfo)
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        const TLeafInfo* l = list[i]->LinkLeafInfo;
        if (l && l->SubmInfo && l->SubmInfo->SequenceNumber == modified->SubmInfo->SequenceNumber
            && l->ID == modified->ID)
            return i;
    }
    return -1;
}

// Returns the section itself when nothing matches, so a caller detects a miss by comparing the
// result with the section it passed in. The search covers direct children; a row already nested
// below another document is not found.
PVirtualNode FindStudyLeafNode(const TLeafInfo* leaf, PVirtualNode sectionNode, TVirtualStringTree* tree)
{
    if (!leaf || !tree || !sectionNode)
        return sectionNode;
    for (PVirtualNode c = tree->GetFirstChild(sectionNode); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        const TSTFDocContent* d = r && r->NodeType == ntSTFLeaf ? StudyDoc(r) : nullptr;
        const TLeafInfo* l = d ? d->LinkLeafInfo : nullptr;
        // ID, operation, address and sequence number must all agree. A leaf or a row without a
        // submission does not match.
        if (l && l->ID == leaf->ID && l->operation == leaf->operation && l->url == leaf->url && l->SubmInfo
            && leaf->SubmInfo && l->SubmInfo->SequenceNumber == leaf->SubmInfo->SequenceNumber)
            return c;
    }
    return sectionNode;
}

// ---------------------------------------------------------------- handlers

TTocTreeHandlers::TTocTreeHandlers()
    : isRemovingNonChildNodes(&m_removing), VSTeCTDExpanding(&m_expanding), isEmptyNodeAtXY(&m_emptyAtXY),
      isDblClickOnSTFComposite(&m_dblComposite), TocViewFiltered(&m_tocFiltered), threadRSEnd(&m_rsEnd)
{
}

// An activity tree has a view type of its own when AVViewType is set. Other trees, and an activity
// tree without that pointer, follow the main window.
TTOCViewType TTocTreeHandlers::ViewTypeOf(const TVirtualStringTree* tree) const
{
    if (AVViewType && IsActivityTree(tree))
        return *AVViewType;
    return S().TOCViewType();
}

// A supplied callback takes precedence over the main window's view type. This answer steers both
// the hiding of new nodes and the choice of study documents in ExpandSTFComposite.
bool TTocTreeHandlers::InCurrentView() const
{
    return IsCurrentViewChecked ? IsCurrentViewChecked() : S().TOCViewType() == vtCurrentView;
}

// Connects this object to one tree's events. The callbacks capture this, so the object has to
// outlive the tree or at least the tree's use of them. The tree is dereferenced at once and must
// not be null.
void TTocTreeHandlers::Bind(TVirtualStringTree* tree)
{
    tree->SetImages(ImageListTree());
    tree->SetAutoSort(true);
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        VSTeCTDTOCGetText(t, n, c, tt, s);
    };
    tree->OnGetImageIndex = [this](TVirtualStringTree* t, PVirtualNode n, TVTImageKind k, TColumnIndex c, bool& g,
                                   int& i) { VSTeCTDTOCGetImageIndex(t, n, k, c, g, i); };
    // SortKey and the comparison have to describe the same order: in the default order the key is
    // the very index that CompareNodes subtracts.
    tree->OnCompareNodes = [this](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex c, int& r) {
        VSTeCTDTOCCompareNodes(t, a, b, c, r);
    };
    tree->OnGetSortKey = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, qint64& key) {
        return SortKey(t, n, key);
    };
    tree->OnExpanded = [this](TVirtualStringTree* t, PVirtualNode n) { VSTeCTDTOCExpanded(t, n); };
    tree->OnKeyPress = [this](TVirtualStringTree* t, QChar& k) { VSTeCTDTOCKeyPress(t, k); };
    tree->OnMouseDown = [this](TVirtualStringTree* t, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        VSTeCTDTOCMouseDown(t, b, m, x, y);
    };
    tree->OnGetHint = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, QString& h) {
        VSTeCTDTOCGetHint(t, n, c, h);
    };
    tree->OnDrawText = [this](TVirtualStringTree* t, TVTCanvas& cv, PVirtualNode n, TColumnIndex c,
                              const QString& s, const QRect& r, bool& d) { VSTeCTDTOCDrawText(t, cv, n, c, s, r, d); };
    tree->OnBeforeItemPaint = [this](TVirtualStringTree* t, QPainter*, PVirtualNode n, const QRect&, bool&) {
        VSTeCTDTOCBeforeItemPaint(t, n);
    };
    // A freed study document's node is no longer named by its sequence's copy of the record.
    tree->OnFreeNode = [](TVirtualStringTree* t, PVirtualNode n) { ForgetStudyLeafNode(t, n); };
    // What the current view must not show, and an emptied container, are hidden
    // in the model before the node becomes a row.
    tree->OnInitNode = [this](TVirtualStringTree* t, PVirtualNode n) {
        Guarded("VSTeCTDTOCInitNode", [&] {
            const TConfigItem* config = S().ConfigItem();
            InitTocNodeVisibility(t, n, InCurrentView(), P().ApplicationInfo.get(),
                                  config && config->ShowEmptySections);
        });
    };
}

// ---------------------------------------------------------------- text

QString TTocTreeHandlers::DeletePrefix(TLeafInfo* leaf, bool twSequenceText) const
{
    const QString mark = T("str.delete.standard");
    // With the target found the result is "<mark 0003> Title", using the deleted leaf's number and
    // title. Without it the raw modified_file reference stands in the brackets and no title
    // follows, which is why NodeHint treats the two cases differently. The leaf must not be null.
    TLeafInfo* deleted = GetModifiedLeaf(leaf);
    if (deleted && deleted->SubmInfo) {
        QString seq = deleted->SubmInfo->SequenceNumber;
        // For tw the envelope's own sequence number replaces the general one in row texts.
        // NodeHint passes false and so shows the general number.
        if (twSequenceText && Is(deleted->SubmInfo->Region, "tw") && deleted->SubmInfo->TWEnvelope)
            seq = deleted->SubmInfo->TWEnvelope->SeqNumber;
        return QLatin1Char('<') + mark + QLatin1Char(' ') + seq + QStringLiteral("> ") + deleted->title;
    }
    return QLatin1Char('<') + mark + QLatin1Char(' ') + leaf->modified_file + QLatin1Char('>');
}

// Builds the row text for every node type and serves the text event, trees without a text handler
// and part of the hints. It is not a pure read: it refreshes nodeDisplayStr and displayText in the
// record and the application's display text in the main window. An unknown node type, or a record
// without its object, gives an empty text.
QString TTocTreeHandlers::NodeText(TVirtualStringTree* tree, PVirtualNode node, bool SequencesTree)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    const QString region = Region();
    switch (r->NodeType) {
    case ntApplication: {
        if (!r->AppInfo)
            return QString();
        const TApplicationInfo& a = *r->AppInfo;
        const QString& ar = a.Region;
        QString s;
        static const QStringList captionDrugs = {QStringLiteral("us"), QStringLiteral("tw"), QStringLiteral("au"),
                                                 QStringLiteral("th"), QStringLiteral("cn"), QStringLiteral("kr")};
        static const QStringList folderCountries = {QStringLiteral("eu"), QStringLiteral("ch"), QStringLiteral("gc"),
                                                    QStringLiteral("jo")};
        // "za" adds its drug names in the Sequences tree only.
        if (captionDrugs.contains(ar) || (Is(ar, "za") && SequencesTree)) {
            s = a.Caption;
            if (!a.DrugNames.trimmed().isEmpty())
                s += QLatin1Char(' ') + a.DrugNames;
        } else if (folderCountries.contains(ar)) {
            s = a.AppFolderName;
            const TGlobalFilter* f = S().GlobalFilter();
            if (f && !f->CountryFilterStr.isEmpty())
                s += QStringLiteral(" <") + f->CountryFilterStr + QLatin1Char('>');
        } else if (Is(ar, "ca")) {
            s = a.AppFolderName;
            if (!a.DrugNames.trimmed().isEmpty())
                s += QLatin1Char(' ') + a.DrugNames;
        } else {
            s = a.Caption;
        }
        // The main window and the record receive the same finished text, so asking for the
        // application row's text also refreshes what the window holds.
        S().SetAppDisplayInfo(s);
        r->nodeDisplayStr = s;
        return s;
    }
    case ntCurrent:
        if (IsActivityTree(tree)) {
            // "%s": the sequence the group's hint names; a text without a place is kept.
            QString text = T(ViewTypeOf(tree) != vtCurrentView ? "ectd.av.cumulative.view" : "ectd.av.current.view");
            const qsizetype at = text.indexOf(QStringLiteral("%s"));
            // A tree without an entry in m_activityHints yields an empty string, so the place
            // holder disappears instead of showing up in the row.
            if (at >= 0)
                text.replace(at, 2, m_activityHints.value(tree));
            return text;
        }
        return S().TOCViewType() == vtCumulativeView ? T("ectd.cumulative.view") : T("ectd.current.view");
    case ntSubmission:
        if (!r->SubmInfo)
            return QString();
        r->nodeDisplayStr = P().GetFormatSubmissionCaption(r->SubmInfo);
        return r->nodeDisplayStr;
    case ntTempLoading:
        return r->TempLoadingObject ? r->TempLoadingObject->DisplayName : QString();
    case ntSection: {
        if (!r->SectionInfo)
            return QString();
        const TSectionInfo& sec = *r->SectionInfo;
        if (Is(region, "jp")) {
            // The exact match has to come before the prefix test, or "m1" would be caught by it.
            // "m1" gives "1. Name", "m1-2" gives "[m1-2] Name", and a section outside m1 shows its
            // name alone.
            if (Is(sec.TagName, "m1"))
                return QStringLiteral("1. ") + sec.CompositeName;
            if (sec.TagName.startsWith(QLatin1String("m1")))
                return QLatin1Char('[') + sec.TagName + QStringLiteral("] ") + sec.CompositeName;
            return sec.CompositeName;
        }
        if (Is(region, "eaeu"))
            return sec.FriendlyName;
        // The title list applies below the current view node; elsewhere a ch section falls through
        // to its composite name. The section's own submission decides the region when there is
        // one.
        if (Is(region, "ch") && IsUnderCurrentView(tree, node)) {
            if (Is(sec.TagName, "node-extension"))
                return sec.CompositeName;
            return P().GetTitleFromTitleList(r->SectionInfo, sec.SubmInfo ? sec.SubmInfo->Region : region, true);
        }
        return sec.CompositeName;
    }
    case ntLeaf: {
        TLeafInfo* leaf = r->LeafInfo;
        if (!leaf)
            return QString();
        QString s;
        // Below the current view node the title is formatted by the configuration, which may add
        // the coloured suffix parts. Below a sequence the plain trimmed title is used.
        if (IsUnderCurrentView(tree, node)) {
            s = P().GetFormattedLeafTitle(r, S().ConfigItem());
            if (ViewTypeOf(tree) == vtCumulativeView && IsDelete(leaf)) {
                // The cut goes by length alone, so it relies on the formatted title of a deleted
                // leaf opening with this bracketed mark. A six-letter mark gives a length of 8,
                // and everything from the ninth character on follows the new prefix.
                const int markLen = (QLatin1Char('[') + T("str.delete.Upper") + QLatin1Char(']')).size();
                const QString prefix = DeletePrefix(leaf, true);
                // kr keeps the prefix alone and drops the formatted title. eaeu is built from the
                // leaf's own title and submission sequence and does not use the prefix at all.
                if (Is(region, "kr"))
                    s = prefix;
                else if (Is(region, "eaeu"))
                    s = QLatin1Char('<') + T("str.delete.standard") + QStringLiteral("> ") + leaf->title
                        + QStringLiteral(" <") + leaf->EAEU().SubmissionSequence + QStringLiteral("> ");
                else
                    s = prefix + s.mid(markLen);
            }
        } else {
            s = IsDelete(leaf) ? DeletePrefix(leaf, true) : leaf->title.trimmed();
        }
        // Section properties come first and the cross-reference text last. The drawing code cuts
        // both off the end by length, so neither their order nor anything appended after them can
        // change without changing it there.
        if (!leaf->parentSecProperties.isEmpty())
            s += leaf->parentSecProperties;
        // For a plain leaf displayText is read as it stands. Study documents further down build
        // theirs before using it.
        if (leaf->referSameFile)
            s += r->displayText;
        return s;
    }
    case ntSTFCompositeSection:
        return r->STFLeafInfo ? QLatin1Char('<') + r->STFLeafInfo->STFStudyID + QStringLiteral("> ")
                + r->STFLeafInfo->STFTitle
                              : QString();
    case ntSTFSection: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        const TSTFFileTag* tag = nullptr;
        if (!d->STFFileTagList.isEmpty()) {
            // value() gives null for an index outside the list, so a stale tag index leads to an
            // empty text instead of an out-of-range access.
            tag = d->STFFileTagList.value(r->STFFileTagIndex);
            if (!tag)
                return QString();
        } else if (d->ParentContentBlock) {
            // A block without tags and a missing block end in the same name, which is also the
            // name ExpandSTFComposite gives to the tag it makes for untagged documents.
            if (d->ParentContentBlock->STFFileTagList.isEmpty())
                return QStringLiteral("Study Documents");
            tag = d->ParentContentBlock->STFFileTagList.value(r->STFFileTagIndex);
            if (!tag)
                return QString();
        } else {
            return QStringLiteral("Study Documents");
        }
        // The catch-all type is not repeated in front of the name. Another type is: "[type] name".
        if (Is(tag->InfoType, "Study Documents"))
            return tag->Name;
        return QLatin1Char('[') + tag->InfoType + QStringLiteral("] ") + tag->Name;
    }
    case ntSTFLeaf: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        QString s = d->title.trimmed();
        // The document's own title wins; the linked leaf's title fills in when the first is blank.
        if (s.isEmpty() && d->LinkLeafInfo)
            s = d->LinkLeafInfo->title;
        // The first property alone is looked at. With type "us" and value "12" the row gains "
        // ([us] site-identifier: 12)".
        if (!d->STFPropertyList.isEmpty() && Is(d->STFPropertyList.first()->Name, "site-identifier")) {
            const TSTFProperty* p = d->STFPropertyList.first();
            s += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ")
                + p->Value + QLatin1Char(')');
        }
        if (TLeafInfo* leaf = d->LinkLeafInfo) {
            // A cross-referenced leaf gets no path here, since the cross-reference text below
            // already carries one.
            if (!leaf->referSameFile)
                s += GetLeafPathSuffix(leaf, region);
            if (!leaf->parentSecProperties.isEmpty())
                s += leaf->parentSecProperties;
            if (leaf->referSameFile) {
                // Kept in the record because NodeHint and the drawing code use it without
                // rebuilding it. The drawing code needs its exact length to cut it off the row
                // text, so the stored string and the appended one have to be the same.
                r->displayText = QStringLiteral(" <") + T("str.cross.reference") + QStringLiteral(": ")
                    + GetLeafRelativePath(leaf) + QLatin1Char('>');
                s += r->displayText;
            }
        }
        return s;
    }
    case ntStudySection:
        return r->StudySection ? r->StudySection->StudyID + QStringLiteral(": ") + r->StudySection->StudyTitle
                               : QString();
    case ntMetadataRoot:
        return r->MetaDataInfo ? r->MetaDataInfo->Element : QString();
    case ntMetaData:
        return MetaDataText(tree, node, r, SequencesTree);
    default:
        return QString();
    }
}

// Works as a chain of tests on the element name in which the first match returns, so order matters
// where a region has its own meaning for a name. A match usually gives "Element: translated
// value", often the element alone for an empty value, and what matches nothing shows the stored
// display text. Tree and node are needed for the "Code" rows, whose meaning depends on their
// parent.
QString TTocTreeHandlers::MetaDataText(TVirtualStringTree* tree, PVirtualNode node, const TItemNodeInfo* r,
                                       bool SequencesTree) const
{
    if (!r->MetaDataInfo)
        return QString();
    const QString& E = r->MetaDataInfo->Element;
    const QString& V = r->MetaDataInfo->Value;
    const QString& D = r->MetaDataInfo->DisplayText;
    const QString region = Region();
    TDmParse& p = P();
    TApplicationInfo* app = p.ApplicationInfo.get();
    const TSettings* settings = p.UserSettings.get();
    // Without a backbone manager the tree is treated as that of a whole application.
    const TBackboneType kind = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
    auto with = [&](const QString& x) { return E + QStringLiteral(": ") + x; };
    // For a single submission the region comes from the submission itself, falling back on the
    // application's. A backbone of any other kind shows the element name without a value.
    auto submissionType = [&]() {
        if (kind == btApplication)
            return with(p.getFormatedSubmissionType(V, region));
        if (kind == btSubmission)
            return with(p.getFormatedSubmissionType(V, p.SubmissionInfo ? p.SubmissionInfo->Region : region));
        return E;
    };
    if (Is(E, "Envelope"))
        return V.isEmpty() ? E : with(GetDestinationCodeValue(V));
    if (Is(E, "Submission Type"))
        return submissionType();
    // The Sequences tree's row; the table of contents shows its display text.
    if (Is(E, "Submission Mode") && SequencesTree) {
        if (V.isEmpty())
            return E;
        // eu codes are looked up in two parallel settings lists. Without settings the code itself
        // is shown.
        if (Is(region, "eu"))
            return with(settings ? GetDisplayByCode(settings->EUSubmModeNames, settings->EUSubmModeValue, V) : V);
        return with(V);
    }
    if (Is(E, "Language"))
        return V.isEmpty() ? E : with(GetLanguageName(V));
    if (Is(E, "Procedure Type")) {
        // tw passes even an empty value to its own table, while the other regions show the bare
        // element name for it.
        if (Is(region, "tw"))
            return with(app ? app->GetProcedureTypeDisplay(V) : V);
        return V.isEmpty() ? E : with(GetProcedureTypeValue(V));
    }
    if (Is(E, "Submission Unit Type")) {
        if (V.isEmpty())
            return E;
        if (Is(region, "jo"))
            return with(GetJOSubmissionUnitTypeDisplay(V));
        if (Is(region, "eu"))
            return with(GetEUSubmissionUnitTypeValue(V));
        if (Is(region, "tw"))
            return with(app ? app->GetSubmissionUnitTypeDisplay(V) : V);
        // Regions without a table of their own for unit types are formatted like a submission
        // type.
        return submissionType();
    }
    if (Is(E, "Agency")) {
        if (V.isEmpty())
            return E;
        if (Is(region, "eu"))
            return with(GetEUAgencyName(V));
        if (Is(region, "gc"))
            return with(GetGCAgencyName(V));
        return with(V);
    }
    // cn is left out because its own table further down handles the same element name; without the
    // exception this branch would return first.
    if (Is(E, "Application Type") && !Is(region, "cn"))
        return V.isEmpty() ? E : with(GetUSApplicationTypeDisplay(V));
    if (Is(E, "Data Type"))
        return V.isEmpty() ? E : with(GetEfficacyDataTypeDisplay(V));
    const TUS33Features* us33 = settings ? settings->US33Feature.get() : nullptr;
    if (Is(E, "Contact Type") || Is(E, "Telephone Number Type") || Is(E, "Submission Sub Type")
        || Is(E, "Form Type") || Is(E, "Supplement Effective Date Type")) {
        // The five elements share one feature table. If it is not loaded the raw value is shown,
        // so the row still carries its information.
        if (V.isEmpty() || !us33)
            return V.isEmpty() ? E : with(V);
        if (Is(E, "Contact Type"))
            return with(us33->GetUS33ApplicantContactTypeDisp(V));
        if (Is(E, "Telephone Number Type"))
            return with(us33->GetUS33TelephoneNumberTypeDisp(V));
        if (Is(E, "Submission Sub Type"))
            return with(us33->GetUS33SubmissionSubTypeDisp(V));
        if (Is(E, "Form Type"))
            return with(us33->GetUS33FormTypeDisp(V));
        return with(us33->GetUS33SupplementEffectiveDateTypeDisp(V));
    }
    if (Is(E, "Code")) {
        QString s = E;
        const TAU30Features* au = settings ? settings->AU30Feature.get() : nullptr;
        if (!V.isEmpty() && au) {
            // The same element name occurs under different parents, and the parent's element
            // decides which table translates the code. Under any other parent the element name
            // stays without a value.
            const TItemNodeInfo* parent = Rec(tree, tree->GetParent(node));
            const QString parentText = parent && parent->MetaDataInfo ? parent->MetaDataInfo->Element : QString();
            if (Is(parentText, "Reg Activity Lead"))
                s = with(au->GetRegAcitvityLeadDisplay(V));
            else if (Is(parentText, "Sequence Description"))
                s = with(au->GetSeqDescDisplay(V));
        }
        // For tw the stored display text overrides whatever the tables above produced.
        return Is(region, "tw") ? D : s;
    }
    if (Is(E, "Reg Activity Lead")) {
        const TTHFeatures* th = settings ? settings->THFeature.get() : nullptr;
        if (V.isEmpty() || !th)
            return E;
        // The table depends on the DTD version of the application. A version outside these three,
        // or a missing application, shows the element name alone.
        const QString version = app ? app->RegionDtdVersion : QString();
        if (Is(version, "0.91") || Is(version, "0.92"))
            return with(th->TH092Features.GetRegAcitvityLeadDisplay(V));
        if (Is(version, "1.0"))
            return with(th->TH10Features.GetRegAcitvityLeadDisplay(V));
        return E;
    }
    if (Is(region, "cn") && app) {
        // An empty cn value shows the stored display text if there is one and the element name
        // otherwise. This stands before the tests on names, so none of the tables below sees an
        // empty value.
        if (V.isEmpty())
            return D.isEmpty() ? E : D;
        // Each kind of row is accepted under its Chinese and its English label, and both lead to
        // the same table.
        if (E == QStringLiteral("申请类型") || Is(E, "Application Type"))
            return with(app->GetApplicationTypeDisplay(V));
        if (E == QStringLiteral("产品类型") || Is(E, "Product Type"))
            return with(app->GetProcedureTypeDisplay(V));
        if (E == QStringLiteral("注册行为类型") || Is(E, "Regulatory Activity Type"))
            return with(app->GetRegActivityTypeDisplay(V));
        if (E == QStringLiteral("序列类型") || Is(E, "Sequence Type"))
            return with(app->GetSubmissionUnitTypeDisplay(V));
        return with(V);
    }
    if (Is(region, "tw") && app) {
        if (Is(E, "Submission Objective") || E == QStringLiteral("送件目的") || E == QStringLiteral("送件程序種類"))
            return V.isEmpty() ? E : with(app->GetProcedureTypeDisplay(V));
        if (E == QStringLiteral("送件種類"))
            return with(app->GetSubmissionUnitTypeDisplay(V));
        // Tiers 1 to 5 are recognised in either language and share one table: "Submission Type
        // Tier 3" matches in the third round. A tier 6 would fall through to the display text.
        for (int i = 1; i <= 5; ++i)
            if (E == QStringLiteral("Submission Type Tier %1").arg(i) || E == QStringLiteral("送件類型%1").arg(i))
                return with(app->GetSubmissionTypeDisplay(V));
        return D;
    }
    return D;
}

// A node without a record leaves the text as the tree passed it in.
void TTocTreeHandlers::VSTeCTDTOCGetText(TVirtualStringTree* tree, PVirtualNode node, int, int, QString& text)
{
    Guarded("VSTeCTDTOCGetText", [&] {
        if (Rec(tree, node))
            text = NodeText(tree, node);
    });
}

// ---------------------------------------------------------------- hints

QString TTocTreeHandlers::MetaDataHint(const TItemNodeInfo* r) const
{
    // A shorter chain than MetaDataText: it uses few of the region tables, so a hint can show the
    // stored display text where the row shows a translated value.
    if (!r->MetaDataInfo)
        return QString();
    const QString& E = r->MetaDataInfo->Element;
    const QString& V = r->MetaDataInfo->Value;
    TDmParse& p = P();
    auto with = [&](const QString& x) { return E + QStringLiteral(": ") + x; };
    if (Is(E, "Envelope"))
        return V.isEmpty() ? E : with(GetDestinationCodeValue(V));
    if (Is(E, "Submission Type")) {
        const TBackboneType kind = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
        if (kind == btApplication)
            return with(p.getFormatedSubmissionType(V, Region()));
        if (kind == btSubmission)
            return with(p.getFormatedSubmissionType(V, p.SubmissionInfo ? p.SubmissionInfo->Region : Region()));
        return E;
    }
    if (Is(E, "Language"))
        return V.isEmpty() ? E : with(GetLanguageName(V));
    if (Is(E, "Procedure Type"))
        return V.isEmpty() ? E : with(GetProcedureTypeValue(V));
    if (Is(E, "Application Type"))
        return V.isEmpty() ? E : with(GetUSApplicationTypeDisplay(V));
    return r->MetaDataInfo->DisplayText;
}

// Follows NodeText closely but is not the same text. Hints leave out the tag in front of jp m1
// subsections and use the general sequence number for deleted leaves. Several node types simply
// pass on the row text, with the side effects NodeText has.
QString TTocTreeHandlers::NodeHint(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    const QString region = Region();
    switch (r->NodeType) {
    case ntApplication: {
        if (!r->AppInfo)
            return QString();
        const TApplicationInfo& a = *r->AppInfo;
        // us and tw show caption and drug names, and eu and ch add the country filter. ca and jp
        // show one field each, and a region not named here has no application hint.
        if (Is(a.Region, "us") || Is(a.Region, "tw"))
            return a.DrugNames.trimmed().isEmpty() ? a.Caption : a.Caption + QLatin1Char(' ') + a.DrugNames;
        if (Is(a.Region, "eu") || Is(a.Region, "ch")) {
            const TGlobalFilter* f = S().GlobalFilter();
            return f && !f->CountryFilterStr.isEmpty()
                ? a.AppFolderName + QStringLiteral(" <") + f->CountryFilterStr + QLatin1Char('>')
                : a.AppFolderName;
        }
        if (Is(a.Region, "ca"))
            return a.AppFolderName;
        if (Is(a.Region, "jp"))
            return a.Caption;
        return QString();
    }
    case ntCurrent:
        // An activity tree's hint names the kind of view without the sequence that its row text
        // mentions.
        if (IsActivityTree(tree))
            return ViewTypeOf(tree) == vtCumulativeView ? T("ectd.cumulative.view") : T("ectd.current.view");
        return NodeText(tree, node);
    case ntSubmission:
    case ntTempLoading:
    case ntStudySection:
    case ntMetadataRoot:
        return NodeText(tree, node);
    case ntSection: {
        if (!r->SectionInfo)
            return QString();
        const TSectionInfo& sec = *r->SectionInfo;
        if (Is(region, "jp"))
            return Is(sec.TagName, "m1") ? QStringLiteral("1. ") + sec.CompositeName : sec.CompositeName;
        if (Is(region, "ch") && IsUnderCurrentView(tree, node) && !Is(sec.TagName, "node-extension"))
            return P().GetTitleFromTitleList(r->SectionInfo, sec.SubmInfo ? sec.SubmInfo->Region : region, true);
        return sec.CompositeName;
    }
    case ntLeaf: {
        TLeafInfo* leaf = r->LeafInfo;
        if (!leaf)
            return QString();
        QString s;
        if (IsUnderCurrentView(tree, node)) {
            s = P().GetFormattedLeafTitle(r, S().ConfigItem());
            if (ViewTypeOf(tree) == vtCumulativeView && IsDelete(leaf)) {
                // With the deleted leaf known, the prefix already contains its title and replaces
                // the formatted text. Without it the prefix holds a file reference only, so the
                // rest of the formatted title is put behind it.
                if (GetModifiedLeaf(leaf)) {
                    s = DeletePrefix(leaf, false);
                } else {
                    const int markLen = (QLatin1Char('[') + T("str.delete.Upper") + QLatin1Char(']')).size();
                    s = DeletePrefix(leaf, false) + s.mid(markLen);
                }
            }
            if (!leaf->parentSecProperties.isEmpty())
                s += leaf->parentSecProperties;
        } else {
            s = IsDelete(leaf) ? DeletePrefix(leaf, false) : leaf->title.trimmed();
        }
        if (leaf->referSameFile)
            s += r->displayText;
        return s;
    }
    case ntSTFLeaf: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        QString s = d->title.trimmed();
        if (s.isEmpty() && d->LinkLeafInfo)
            s = d->LinkLeafInfo->title;
        if (!d->STFPropertyList.isEmpty() && Is(d->STFPropertyList.first()->Name, "site-identifier")) {
            const TSTFProperty* p = d->STFPropertyList.first();
            s += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ")
                + p->Value + QLatin1Char(')');
        }
        if (const TLeafInfo* leaf = d->LinkLeafInfo) {
            if (!leaf->referSameFile)
                s += GetLeafPathSuffix(leaf, region);
            if (!leaf->parentSecProperties.isEmpty())
                s += leaf->parentSecProperties;
            // The cross-reference text is the one NodeText stored in the record; it is not worked
            // out again here.
            if (leaf->referSameFile)
                s += r->displayText;
        }
        return s;
    }
    case ntMetaData:
        return MetaDataHint(r);
    default:
        return QString();
    }
}

void TTocTreeHandlers::VSTeCTDTOCGetHint(TVirtualStringTree* tree, PVirtualNode node, int, QString& hint)
{
    Guarded("VSTeCTDTOCGetHint", [&] {
        if (Rec(tree, node))
            hint = NodeHint(tree, node);
    });
}

// ---------------------------------------------------------------- icons

namespace {

// The lifecycle state image of a leaf; -1 none.
int LeafStateImage(const TLeafInfo* leaf, bool withDelete)
{
    if (!leaf)
        return -1;
    // A current new leaf is the ordinary case and carries no mark. A status not yet computed has
    // none either, and since this test comes first it applies to a "delete" leaf as well.
    if ((Is(leaf->operation, "new") && leaf->Status == lcsCurrent) || leaf->Status == lcsNotComputed)
        return -1;
    if (withDelete && IsDelete(leaf))
        return TreeImage::LcDeleteLeaf;
    // VSTeCTDTOCBeforeItemPaint writes the lifecycle status into ImageIndex, so the status value
    // itself serves as the image number.
    return leaf->ImageIndex;
}

} // namespace

// Supplies the state icon: a flag for the application, open or closed pictures for containers and
// the lifecycle mark for documents. A result of -1 means no icon.
int TTocTreeHandlers::StateImage(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    switch (r->NodeType) {
    case ntApplication: {
        if (!r->AppInfo)
            return -1;
        const QString& g = r->AppInfo->Region;
        if (Is(g, "eu")) {
            // The eu flag depends on the loaded backbone as well as on the region, which keeps it
            // out of the table below.
            const TBackboneInfoManager* m = P().BackboneInfoManager.get();
            return m && m->isCroatia ? TreeImage::FlagEUCroatia : 40;
        }
        static const QList<QPair<QString, int>> flags = {
            {QStringLiteral("us"), 39}, {QStringLiteral("ca"), 41}, {QStringLiteral("jp"), 42},
            {QStringLiteral("ch"), 44}, {QStringLiteral("tw"), 45}, {QStringLiteral("gc"), 54},
            {QStringLiteral("za"), 55}, {QStringLiteral("au"), 57}, {QStringLiteral("th"), 58},
            {QStringLiteral("cn"), 59}, {QStringLiteral("jo"), 60}, {QStringLiteral("kr"), 61},
            {QStringLiteral("eaeu"), 62}};
        // The region is compared exactly, so a code in other letters or one missing from the table
        // gets no flag.
        for (const auto& f : flags)
            if (f.first == g)
                return f.second;
        return -1;
    }
    case ntCurrent:
    case ntSubmission:
        return tree->Expanded(node) ? TreeImage::SequenceOpen : TreeImage::SequenceClosed;
    case ntLeaf:
        return LeafStateImage(r->LeafInfo, true);
    case ntSTFCompositeSection: {
        QString module;
        // The search for the module starts at the parent, since the composite node stands below
        // the section that belongs to it.
        GetParentModuleName(tree, tree->GetParent(node), module);
        return Is(module, "m4-") ? TreeImage::StudyGroupM4 : TreeImage::StudyGroup;
    }
    case ntSTFSection:
    case ntStudySection:
        return tree->Expanded(node) ? TreeImage::SectionOpen : TreeImage::SectionClosed;
    case ntSTFLeaf: {
        // An index of -1 marks a study row without a document, so it is tested before the document
        // is looked up.
        if (r->STFDocContentIndex == -1)
            return -1;
        const TSTFDocContent* d = StudyDoc(r);
        // Passing false leaves out the special picture for "delete": a study document shows the
        // image of its lifecycle status.
        return d ? LeafStateImage(d->LinkLeafInfo, false) : -1;
    }
    default:
        return -1;
    }
}

// Supplies the icon beside the text: the file type for documents and a folder-like picture for
// sections. A "delete" leaf has none, whether it is a plain leaf or a study document.
int TTocTreeHandlers::NormalImage(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    switch (r->NodeType) {
    case ntLeaf: {
        const TLeafInfo* leaf = r->LeafInfo;
        if (!leaf || IsDelete(leaf))
            return -1;
        // A study tagging file is recognised before its address is looked at, or it would get the
        // icon of its file type.
        if (IsSTFLeafNode(tree, node))
            return TreeImage::StudyTaggingFile;
        // eaeu leaves name their file type in a field of their own; for the other regions the type
        // follows from the address.
        return P().GetImageIndex(Is(Region(), "eaeu") ? leaf->EAEU().EAEUFileType : leaf->url);
    }
    case ntSection: {
        const bool open = tree->Expanded(node);
        if (r->SectionInfo && Is(r->SectionInfo->TagName, "node-extension"))
            return open ? TreeImage::NodeExtensionOpen : TreeImage::NodeExtensionClosed;
        return open ? TreeImage::SectionOpen : TreeImage::SectionClosed;
    }
    case ntSTFLeaf: {
        if (r->STFDocContentIndex == -1)
            return -1;
        const TSTFDocContent* d = StudyDoc(r);
        if (!d || !d->LinkLeafInfo || IsDelete(d->LinkLeafInfo))
            return -1;
        return P().GetImageIndex(d->LinkLeafInfo->url);
    }
    case ntMetaData:
    case ntMetadataRoot:
        return TreeImage::MetaData;
    default:
        return -1;
    }
}

void TTocTreeHandlers::VSTeCTDTOCGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int, bool&,
                                               int& index)
{
    Guarded("VSTeCTDTOCGetImageIndex", [&] {
        if (!Rec(tree, node) || kind == ikOverlay)
            return;
        // A missing state icon leaves index as the tree passed it in, while a missing normal icon
        // is written as -1. Overlay requests returned above, so they do not change it either.
        const int i = kind == ikState ? StateImage(tree, node) : NormalImage(tree, node);
        if (i >= 0 || kind != ikState)
            index = i;
    });
}

void TTocTreeHandlers::VSTeCTDTOCBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTeCTDTOCBeforeItemPaint", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        TLeafInfo* leaf = r->NodeType == ntLeaf ? r->LeafInfo : r->NodeType == ntSTFLeaf ? GetNodeDataLeaf(r) : nullptr;
        if (!leaf)
            return;
        // Refreshes the status of the row about to be painted, so a lifecycle change shows at the
        // next repaint without a pass over the whole tree. StateImage reads both fields; until
        // they are set the leaf counts as not computed and shows no mark.
        const quint8 status = GetLeafLifecycleStatus(leaf);
        leaf->Status = status;
        leaf->ImageIndex = status;
    });
}

// ---------------------------------------------------------------- order

const TFileNameKey& TTocTreeHandlers::LeafNameKey(const TLeafInfo* leaf)
{
    // The keys of leaves long gone are not kept without end.
    if (m_leafNameKeys.size() > 1000000 && !m_leafNameKeys.count(leaf))
        m_leafNameKeys.clear();
    // The key holds its address: another with the same data has the same text.
    TLeafNameKey& k = m_leafNameKeys[leaf];
    // Comparing buffer and length avoids comparing characters in a sort that calls this for both
    // sides. Because the entry shares the buffer, that memory cannot be reused for another text
    // while the entry lives, and a new leaf at an old leaf's place has a different buffer. A fresh
    // entry has a null address and is worked out; a leaf whose own address is null is worked out
    // at every call.
    if (k.Url.constData() != leaf->url.constData() || k.Url.size() != leaf->url.size() || k.Url.isNull()) {
        k.Url = leaf->url;
        k.Key = LeafFileNameKey(leaf->url);
    }
    return k.Key;
}

namespace {

constexpr size_t kLeafNameKeysAheadFrom = 4096;
// Atomic, so the limit can be changed from one thread while another reads it. It is shared by all
// handler objects.
std::atomic<size_t> g_leafNameKeysAheadFrom{kLeafNameKeysAheadFrom};

} // namespace

void TTocTreeHandlers::SetLeafNameKeysAheadFrom(size_t leaves)
{
    // Zero restores the built-in limit, so the stored value is at least 1.
    g_leafNameKeysAheadFrom = leaves ? leaves : kLeafNameKeysAheadFrom;
}

// Makes the file-name keys of the leaves below a node in one go on several threads, before sorting
// asks for them one at a time. It has no effect on the order itself: a key not prepared here is
// made by LeafNameKey when it is first needed.
void TTocTreeHandlers::PrepareLeafNameKeys(TVirtualStringTree* tree, PVirtualNode node)
{
    const TConfigItem* config = S().ConfigItem();
    // The keys are used in file-name order only. Past a million entries nothing is added here,
    // since LeafNameKey may then empty the cache at the next unknown leaf.
    if (!tree || !node || !config || config->OrderOfLeafType != oltFileName || m_leafNameKeys.size() > 1000000)
        return;
    std::vector<const TLeafInfo*> leaves;
    std::vector<QString> urls; // read here: the workers touch no leaf
    PVirtualNode n = tree->GetFirstChild(node);
    while (n) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo) {
            const TLeafInfo* leaf = r->LeafInfo;
            const auto it = m_leafNameKeys.find(leaf);
            // The same test as in LeafNameKey, so exactly those leaves are collected whose key
            // would otherwise be worked out there.
            if (it == m_leafNameKeys.end() || it->second.Url.constData() != leaf->url.constData()
                || it->second.Url.size() != leaf->url.size() || it->second.Url.isNull()) {
                leaves.push_back(leaf);
                urls.push_back(leaf->url);
            }
        }
        // Goes down to the first child whenever there is one, so the whole depth is covered
        // without recursion.
        if (PVirtualNode c = tree->GetFirstChild(n)) {
            n = c;
            continue;
        }
        // Climbs until a node with a next sibling turns up. Arriving back at the start node ends
        // the walk, so the start node's own siblings are not visited.
        while (n && n != node && !tree->GetNextSibling(n))
            n = tree->GetParent(n);
        n = n && n != node ? tree->GetNextSibling(n) : nullptr;
    }
    // A small number is left to LeafNameKey, where the cost of threads does not arise. The lower
    // bound of 1 makes an empty list return here.
    if (leaves.size() < std::max<size_t>(g_leafNameKeysAheadFrom.load(), 1))
        return;
    // Sized before the threads start: each writes its own slots and the vector does not grow, so
    // no lock is needed.
    std::vector<TFileNameKey> keys(leaves.size());
    std::atomic<size_t> next{0};
    constexpr size_t kBlock = 512;
    // One processor is left for the calling thread. Eight processors give 7, cut to 5; four give
    // 3. hardware_concurrency may return 0 when the number is unknown, and the resulting -1 is
    // raised to 0.
    const int helpers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 5);
    RunOnThreads(helpers, [&] {
        // Each thread draws the next block of 512 from the shared counter, so no index is handled
        // twice. With 5000 leaves the tenth block starts at 4608 and stops at 5000, and the next
        // start, 5120, ends the loop.
        for (size_t begin = next.fetch_add(kBlock); begin < keys.size(); begin = next.fetch_add(kBlock))
            for (size_t i = begin; i < std::min(keys.size(), begin + kBlock); ++i)
                keys[i] = FileNameKey(GetLastPathName(urls[i]), QStringLiteral("-"));
    });
    // As LeafNameKey keeps them, with the address each was made of (an address
    // changed meanwhile is worked out again by LeafNameKey).
    m_leafNameKeys.reserve(m_leafNameKeys.size() + leaves.size());
    // The map is written on this thread after the work is done, so the workers never touch it.
    // Moving an address keeps its buffer, which is what LeafNameKey compares, so the entries are
    // recognised as valid.
    for (size_t i = 0; i < leaves.size(); ++i) {
        TLeafNameKey& k = m_leafNameKeys[leaves[i]];
        k.Url = std::move(urls[i]);
        k.Key = std::move(keys[i]);
    }
}

// Compares siblings: below zero puts a first, above zero puts b first. Zero stands for equal and
// also for cases that cannot be decided, such as different node types or missing objects.
int TTocTreeHandlers::CompareNodes(TVirtualStringTree* tree, PVirtualNode a, PVirtualNode b)
{
    const TItemNodeInfo* r1 = Rec(tree, a);
    const TItemNodeInfo* r2 = Rec(tree, b);
    if (!r1 || !r2 || r1->NodeType != r2->NodeType)
        return 0;
    const TConfigItem* config = S().ConfigItem();
    const TOrderOfLeafType order = config ? config->OrderOfLeafType : oltDefault;
    switch (r1->NodeType) {
    case ntLeaf:
        // The default order is the position stored in the record. SortKey offers the same number
        // as a key, so both ways of sorting agree.
        if (order == oltDefault)
            return r1->orderIndex - r2->orderIndex;
        if (!r1->LeafInfo || !r2->LeafInfo)
            return 0;
        if (order == oltFileName) {
            const TFileNameKey k1 = LeafNameKey(r1->LeafInfo); // a copy: the second look-up may clear the keys
            return CompareFileNameKeys(k1, LeafNameKey(r2->LeafInfo));
        }
        // An order that is neither the default nor by file name compares the titles.
        return CompareNatural(r1->LeafInfo->title, r2->LeafInfo->title, QStringLiteral("."));
    case ntSTFLeaf: {
        if (!r1->STFLeafInfo || !r2->STFLeafInfo)
            return 0;
        // The index is the document's place in the study's list, which ExpandSTFComposite sorted
        // by sequence number.
        if (order == oltDefault)
            return r1->STFDocContentIndex - r2->STFDocContentIndex;
        const TSTFDocContent* d1 = StudyDoc(r1);
        const TSTFDocContent* d2 = StudyDoc(r2);
        if (!d1 || !d2)
            return 0;
        if (order == oltFileName) {
            if (!d1->LinkLeafInfo || !d2->LinkLeafInfo)
                return 0;
            // A copy, as for plain leaves: the second look-up may empty the cache and leave a
            // reference dangling.
            const TFileNameKey k1 = LeafNameKey(d1->LinkLeafInfo);
            return CompareFileNameKeys(k1, LeafNameKey(d2->LinkLeafInfo));
        }
        // Document titles are used when both are filled. If either is blank both sides switch to
        // the titles of their leaves, so one comparison does not mix the two sources.
        if (!d1->title.trimmed().isEmpty() && !d2->title.trimmed().isEmpty())
            return CompareNatural(d1->title, d2->title, QStringLiteral("."));
        if (d1->LinkLeafInfo && d2->LinkLeafInfo)
            return CompareNatural(d1->LinkLeafInfo->title, d2->LinkLeafInfo->title, QStringLiteral("."));
        return 0;
    }
    case ntSTFSection: {
        if (config && config->OrderOfSTFFileTag == olsTagName)
            return QString::compare(r1->Study().stfSectionFileTagName, r2->Study().stfSectionFileTagName, Qt::CaseInsensitive);
        const TSTFDocContent* d1 = StudyDoc(r1);
        const TSTFDocContent* d2 = StudyDoc(r2);
        // Groups whose documents take their tags from a content block compare as equal here, which
        // leaves them in the order in which they were added.
        if (!d1 || !d2 || d1->STFFileTagList.isEmpty() || d2->STFFileTagList.isEmpty())
            return 0;
        // Outside tag-name order the tags' own positions decide. An index outside its list gives
        // null and then counts as equal.
        const TSTFFileTag* t1 = d1->STFFileTagList.value(r1->STFFileTagIndex);
        const TSTFFileTag* t2 = d2->STFFileTagList.value(r2->STFFileTagIndex);
        return t1 && t2 ? t1->STFFileTagIndex - t2->STFFileTagIndex : 0;
    }
    case ntSection: {
        if (!r1->SectionInfo || !r2->SectionInfo)
            return 0;
        const TSectionInfo& s1 = *r1->SectionInfo;
        const TSectionInfo& s2 = *r2->SectionInfo;
        int result = 0;
        if (s1.TagName.startsWith(QLatin1String("m1"), Qt::CaseInsensitive)
            && s2.TagName.startsWith(QLatin1String("m1"), Qt::CaseInsensitive) && s1.SortingIndex != -1
            && s2.SortingIndex != -1)
            result = s2.SortingIndex - s1.SortingIndex;
        // A key per tag, so that the kr order is symmetric and transitive.
        if (Is(Region(), "kr"))
            result = NaturalTagCompare(KrSortKey(s1.TagName), KrSortKey(s2.TagName));
        // Each later rule overrides the earlier ones: two node extensions compare by friendly name
        // in every region, kr included.
        if (Is(s1.TagName, "node-extension") && Is(s2.TagName, "node-extension"))
            result = QString::compare(s1.FriendlyName, s2.FriendlyName, Qt::CaseInsensitive);
        return result;
    }
    default:
        return 0;
    }
}

// In the given order the leaves compare by their index alone: that index is
// their key. Any other node, or an index whose difference would not fit the
// comparison's result, has none.
bool TTocTreeHandlers::SortKey(TVirtualStringTree* tree, PVirtualNode node, qint64& key)
{
    // While nodes are being removed no key is given, just as VSTeCTDTOCCompareNodes then leaves
    // its result alone.
    if (*isRemovingNonChildNodes)
        return false;
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || r->NodeType != ntLeaf)
        return false;
    const TConfigItem* config = S().ConfigItem();
    // The other orders depend on file names or titles, which do not fit into a number.
    if ((config ? config->OrderOfLeafType : oltDefault) != oltDefault)
        return false;
    // Both indexes lie strictly within plus and minus 2^30, so their difference is at most 2^31 -
    // 2 and still fits an int. Beyond that the subtraction in CompareNodes could overflow and the
    // two ways of sorting would part.
    constexpr int bound = 1 << 30;
    if (r->orderIndex <= -bound || r->orderIndex >= bound)
        return false;
    key = r->orderIndex;
    return true;
}

void TTocTreeHandlers::VSTeCTDTOCCompareNodes(TVirtualStringTree* tree, PVirtualNode node1, PVirtualNode node2, int,
                                              int& result)
{
    // The result keeps the value the tree passed in, so no record is read while nodes are going
    // away.
    if (*isRemovingNonChildNodes)
        return;
    Guarded("VSTeCTDTOCCompareNodes", [&] { result = CompareNodes(tree, node1, node2); });
}

// ---------------------------------------------------------------- expansion

namespace {

// Fills that follow each other closely (the top-level expansion of an open)
// show their placeholder and status at most every 40 ms: every round of
// events repaints the window.
QElapsedTimer& FillEventsTimer()
{
    // One timer for all trees and handler objects, so fills in different trees share the same
    // interval.
    static QElapsedTimer timer;
    return timer;
}

} // namespace

// Replaces the loading placeholder of a sequence or current-view node with its real content. The
// caller has checked that the first child is the placeholder; it is used here without another
// test. An exception from the parser passes through to VSTeCTDTOCExpanded once the cleanup below
// has run.
void TTocTreeHandlers::FillLazy(TVirtualStringTree* tree, PVirtualNode node, const TItemNodeInfo* r)
{
    const PVirtualNode placeholder = tree->GetFirstChild(node);
    tree->InvalidateNode(placeholder);
    tree->Invalidate();
    QElapsedTimer& events = FillEventsTimer();
    // A timer that was never started is invalid, so the first fill handles events at once. The
    // restart comes after them, so the time they took does not count towards the next interval.
    if (!events.isValid() || events.elapsed() >= 40) {
        // User input is held back: a click handled here could expand or select nodes in the middle
        // of the fill.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        events.restart();
    }
    // While the top-level expansion runs it owns the status text.
    const bool ownStatus = !*VSTeCTDExpanding;
    const QString processing = T("msg.mainunit.processing.data");
    // Set only on a change, so a run of fills does not write the same text again and again.
    if (S().StatusText() != processing)
        S().SetStatusText(processing);
    const bool sequence = r->NodeType == ntSubmission;
    if (sequence)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Cleaning up in a destructor covers the normal return and an exception alike. In both cases
    // the placeholder goes, the status text is cleared if this fill owns it, and the wait cursor
    // is taken back as often as it was set.
    struct TAfterFill
    {
        TTocTreeHandlers* h;
        TVirtualStringTree* tree;
        PVirtualNode placeholder;
        bool sequence;
        bool ownStatus;
        ~TAfterFill()
        {
            // The fill may have replaced the children; delete the placeholder only when it is still there.
            for (PVirtualNode c = tree->GetFirstChild(tree->GetParent(placeholder)); c; c = tree->GetNextSibling(c))
                if (c == placeholder) {
                    // Finding the same pointer is not enough, since a node added by the fill may
                    // have been given the freed placeholder's memory. The node type tells the two
                    // apart.
                    const TItemNodeInfo* pr = tree->GetNodeData<TItemNodeInfo>(c);
                    if (pr && pr->NodeType == ntTempLoading)
                        tree->DeleteNode(c);
                    break;
                }
            if (ownStatus)
                h->S().SetStatusText(QString());
            if (sequence)
                QGuiApplication::restoreOverrideCursor();
        }
    } after{this, tree, placeholder, sequence, ownStatus};
    ++FillCount;
    TDmParse& p = P();
    const QString region = Region();
    if (sequence) {
        if (Is(region, "jp"))
            p.AddSubNodesToSubmissionNode(tree, node);
        else if (Is(region, "eaeu"))
            p.AddSubNodesToNodeEAEU(tree, node);
        else {
            // The leaves' file-name keys made ahead on the fill's workers, kept as LeafNameKey keeps them.
            struct TKeysAhead
            {
                // Takes the callback away when this branch ends, by an exception too, so the
                // parser does not keep a function that points to this object.
                TDmParse& p;
                ~TKeysAhead() { p.LeafNameKeysAhead = nullptr; }
            } keysAhead{p};
            p.LeafNameKeysAhead = [this](const TLeafInfo* leaf, TFileNameKey&& key) {
                // The same limit as in LeafNameKey, so the cache cannot grow without end by this
                // way either. The map has no lock, so calls to this function must not overlap.
                if (m_leafNameKeys.size() > 1000000 && !m_leafNameKeys.count(leaf))
                    m_leafNameKeys.clear();
                TLeafNameKey& k = m_leafNameKeys[leaf];
                k.Url = leaf->url;
                k.Key = std::move(key);
            };
            p.AddSubNodesToNode(tree, node);
        }
    } else {
        p.AddSubNodesToCurrentNode(tree, node, nullptr);
        // Has to follow the fill, since it walks the leaves that the fill added. Sequences get
        // their keys through the callback during the fill instead.
        PrepareLeafNameKeys(tree, node);
    }
}

// Fills a node at its first expansion and then applies what depends on its content: the same-file
// search, review marks and filters. Later expansions find real children and go straight to the
// filters.
void TTocTreeHandlers::VSTeCTDTOCExpanded(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTeCTDTOCExpanded", [&] {
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        r->BelongTovstTree = tree;
        const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
        // The placeholder as first child is the sign that a node has not been filled. Once it is
        // gone the same node is not filled again.
        const bool lazy = first && first->NodeType == ntTempLoading;
        const TGlobalFilter* filter = S().GlobalFilter();
        const bool filtered = filter && filter->Filtered;
        const QString region = Region();
        const TBackboneType kind =
            P().BackboneInfoManager ? P().BackboneInfoManager->BackboneType : btApplication;
        switch (r->NodeType) {
        case ntSubmission:
        case ntCurrent: {
            if (lazy) {
                try {
                    FillLazy(tree, node, r);
                } catch (const std::exception& e) {
                    // The placeholder is gone and the node keeps what the fill added.
                    LogRoutineError("TFrmMain", "VSTeCTDTOCExpanded", e);
                }
                // Sequences start the same-file search in every region but jp. The current view
                // also needs the backbone of a whole application.
                const bool worker = r->NodeType == ntSubmission ? !Is(region, "jp")
                                                                : kind == btApplication && !Is(region, "jp");
                if (worker && StartSameFileWorker) {
                    *threadRSEnd = false;
                    // The end flag is cleared before the start; cleared afterwards, it could wipe
                    // out the mark of a worker that had already finished.
                    StartSameFileWorker(tree);
                }
                if (Review.UserLoggedIn && UpdateReviewIndications)
                    UpdateReviewIndications(tree, nullptr);
            }
            if (filtered && DoAllFilters) {
                // A filter is applied at each expansion, not just after a fill. A sequence passes
                // its own node, the current view passes null.
                DoAllFilters(tree, r->NodeType == ntSubmission ? node : nullptr);
                *TocViewFiltered = true;
            }
            break;
        }
        case ntSTFCompositeSection:
            if (lazy)
                ExpandSTFComposite(tree, node);
            break;
        default:
            break;
        }
    });
}

// Reads the study's tagging files, collects their documents and builds one group row per file tag
// with the documents below. Rows refer to documents by their position in the study's list, so that
// list has to be complete and sorted before the first row is made. An exception ends the building
// but not the review update and repaint at the end.
void TTocTreeHandlers::ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* rec = Rec(tree, node);
    if (!rec || !rec->STFLeafInfo)
        return;
    TSTFLeafInfo* S0 = rec->STFLeafInfo;
    PItemNodeInfo P0 = Rec(tree, tree->GetParent(node));
    TDmParse& p = P();
    const QString region = Region();
    const TBackboneType kind = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
    try {
        // 1.-2. Documents of every version of the study's tagging file, newest first.
        S0->STFCategoryList.clear();
        // Both lists are built anew, so expanding the study again does not add its documents
        // twice.
        S0->STFDocContentList.clear();
        const bool currentView = InCurrentView();
        for (int i = S0->STFLeafInfoList.size() - 1; i >= 0; --i) {
            // Each version's file is parsed by its own address. A null result is an expected
            // outcome and skips that version alone.
            TSTFLeafInfo* parsed = p.ParseSTFLeafInfo(S0->STFLeafInfoList[i]->url, false);
            if (!parsed) {
                // An unreadable file is skipped; the study's other files are still read.
                LogDebug(QStringLiteral("Study tagging file skipped, it cannot be read: ")
                         + S0->STFLeafInfoList[i]->url);
                continue;
            }
            parsed->ParentSectAttr = S0->ParentSectAttr;
            // The newest version names the study. If that file cannot be read the title stays as
            // it was; older versions do not supply one.
            if (i == S0->STFLeafInfoList.size() - 1)
                S0->STFTitle = parsed->STFTitle;
            // Versions are read newest first, so of two equal categories the one from the newer
            // file is kept.
            for (TSTFCategory* c : parsed->STFCategoryList)
                if (IndexOfStudyCategory(c, S0->STFCategoryList) < 0)
                    S0->STFCategoryList.append(c);
            for (TSTFDocContent* d : parsed->STFDocContentList) {
                TLeafInfo* leaf = d->LinkLeafInfo;
                if (!leaf)
                    continue;
                // NodeText appends these properties to the document's row and the drawing code
                // colours them.
                leaf->parentSecProperties = parsed->ParentSectAttr;
                if (currentView) {
                    // Removes the replaced or deleted document if it is already in the list. One
                    // that is read later is dropped by its own status just below, so the order of
                    // reading does not decide what is left.
                    if (Is(leaf->operation, "replace") || Is(leaf->operation, "delete")) {
                        const int replaced = IndexOfReplacedStudyDoc(d, S0->STFDocContentList);
                        if (replaced >= 0)
                            S0->STFDocContentList.removeAt(replaced);
                    }
                    const quint8 status = GetLeafLifecycleStatus(leaf);
                    // A "delete" document is no content of its own in the current view. In other
                    // views this whole block is skipped and every version stays in the list.
                    if (Is(leaf->operation, "delete") || status == lcsDeleted || status == lcsReplaced)
                        continue;
                }
                S0->STFDocContentList.append(d);
            }
        }
        // 3.
        std::stable_sort(S0->STFDocContentList.begin(), S0->STFDocContentList.end(),
                         [](const TSTFDocContent* a, const TSTFDocContent* b) {
                             // Older sequences come first, and documents of one sequence keep
                             // their reading order. The rows depend on this: a modified document
                             // is looked up among rows that already exist, so it has to be added
                             // before the one that modifies it.
                             return CompareStudyDocsBySequence(a, b) < 0;
                         });
        // 4. The tags that make the groups.
        QList<TSTFFileTag*> tags;
        TApplicationInfo* app = p.ApplicationInfo.get();
        for (int i = 0; i < S0->STFDocContentList.size(); ++i) {
            TSTFDocContent* d = S0->STFDocContentList[i];
            // The same choice as in DocTags, except that an empty block list counts as no tags,
            // which sends the document to the made-up tag below.
            QList<TSTFFileTag*>* own = !d->STFFileTagList.isEmpty() ? &d->STFFileTagList
                : d->ParentContentBlock && !d->ParentContentBlock->STFFileTagList.isEmpty()
                ? &d->ParentContentBlock->STFFileTagList
                : nullptr;
            if (own) {
                for (int j = 0; j < own->size(); ++j) {
                    TSTFFileTag* t = own->at(j);
                    t->STFDocContentIndex = i;
                    // The first of several equal tags stands for the group. Document index and tag
                    // position together lead back to it, which is how NodeText finds the group's
                    // name. Later equal tags keep their old tag position, since no row refers to
                    // them.
                    if (IndexOfStudyFileTag(t, tags) < 0) {
                        t->STFFileTagIndex = j;
                        tags.append(t);
                    }
                }
            } else {
                // Created through the application, which owns it, and added to the document's own
                // list. From here on the document is treated like a tagged one, and a second
                // expansion finds the tag already present.
                TSTFFileTag* t = app->Own<TSTFFileTag>();
                t->Name = t->InfoType = t->Value = QStringLiteral("Study Documents");
                t->STFDocContentIndex = i;
                d->STFFileTagList.append(t);
                if (IndexOfStudyFileTag(t, tags) < 0) {
                    t->STFFileTagIndex = 0;
                    tags.append(t);
                }
            }
        }
        // 5.
        const TStringList& titles = p.STFFileTagTitleList;
        // Ordered by each tag's place in the title list. Tags of the same rank keep the order in
        // which the documents brought them.
        std::stable_sort(tags.begin(), tags.end(), [&](const TSTFFileTag* a, const TSTFFileTag* b) {
            return GetTagTitleOrder(titles, a->Name) < GetTagTitleOrder(titles, b->Name);
        });
        // 6. One group per tag, the documents below.
        tree->BeginUpdate();
        // EndUpdate runs even if building throws; otherwise the tree would stay locked against
        // updates. It runs at the end of the try block, so hiding, marking and filtering below
        // also happen within the update.
        struct TEnd
        {
            TVirtualStringTree* t;
            ~TEnd() { t->EndUpdate(); }
        } end{tree};
        for (const TSTFFileTag* t : tags) {
            const PVirtualNode section = tree->AddChild(node);
            TItemNodeInfo* sr = Rec(tree, section);
            sr->NodeType = ntSTFSection;
            sr->STFDocContentIndex = t->STFDocContentIndex;
            sr->STFFileTagIndex = t->STFFileTagIndex;
            sr->STFLeafInfo = S0;
            // CompareNodes sorts the groups by this copy when the configuration asks for tag
            // names.
            sr->EditStudy().stfSectionFileTagName = t->Name;
            sr->ParentItemNodeInfo = P0;
            sr->BelongToNode = section;
            sr->BelongTovstTree = tree;
            for (int j = 0; j < S0->STFDocContentList.size(); ++j) {
                TSTFDocContent* d = S0->STFDocContentList[j];
                // A document with several tags passes for several groups and gets a row in each of
                // them.
                if (!StudyDocHasFileTag(t, d))
                    continue;
                TLeafInfo* leaf = d->LinkLeafInfo;
                TLeafInfo* modified = nullptr;
                TLeafInfo* preceding = nullptr;
                // The leaf cannot be null here, because documents without one were left out when
                // the list was collected.
                const QString& op = leaf->operation;
                // Operations that act on an earlier document look for their target. For another
                // operation a status showing that a later version has touched the leaf leads to a
                // search for its preceding version.
                if (Is(op, "append") || Is(op, "replace") || Is(op, "delete")) {
                    modified = GetModifiedLeaf(leaf);
                } else {
                    const quint8 st = GetLeafLifecycleStatus(leaf);
                    if (st == lcsAppended || st == lcsReplaced || st == lcsDeleted || st == lcsAppendAppended)
                        preceding = GetPrecedingLeafVersion(leaf);
                }
                PVirtualNode parent = section;
                PVirtualNode found = nullptr;
                // A preceding version that has a row in this group becomes the parent. Otherwise
                // the result is the section itself and the row goes directly below it.
                if (preceding)
                    parent = FindStudyLeafNode(preceding, section, tree);
                else if (modified) {
                    const PVirtualNode f = FindStudyLeafNode(modified, section, tree);
                    // Getting the section back means that the target has no direct row in this
                    // group, so nothing is moved.
                    if (f != section)
                        found = f;
                }
                const PVirtualNode n = tree->AddChild(parent);
                TItemNodeInfo* lr = Rec(tree, n);
                lr->NodeType = ntSTFLeaf;
                lr->STFDocContentIndex = j;
                lr->STFLeafInfo = S0;
                lr->BelongTovstTree = tree;
                lr->BelongToNode = n;
                lr->ParentItemNodeInfo = P0;
                if (found) {
                    // The row that stands for the present state goes on top. After a replacement
                    // the older row moves below the new one; an appended or deleting document
                    // moves below the one it refers to.
                    if (Is(op, "replace"))
                        tree->MoveTo(found, n, amAddChildFirst);
                    else
                        tree->MoveTo(n, found, amAddChildFirst);
                }
                if (TSubmissionInfo* seq = leaf->SubmInfo) {
                    // The sequence keeps its own copy: the node's record dies with the node.
                    const bool listed = std::any_of(seq->ItemNodeInfoList.begin(), seq->ItemNodeInfoList.end(),
                                                    [&](PItemNodeInfo x) {
                                                        return x->NodeType == ntSTFLeaf && x->STFLeafInfo == S0
                                                            && x->STFDocContentIndex == j;
                                                    });
                    // A document shown in several groups, or expanded a second time, is entered in
                    // its sequence once.
                    if (!listed)
                        CopyItemNodeInfo(lr, seq->AddItemNodeInfo());
                }
            }
        }
        // 7.
        S0->GotDetailInfo = true;
        // Deleted only after the rows exist. If a step above throws, the placeholder is still
        // there and the next expansion counts as the first one again.
        const PVirtualNode first = tree->GetFirstChild(node);
        const TItemNodeInfo* fr = Rec(tree, first);
        if (fr && fr->NodeType == ntTempLoading)
            tree->DeleteNode(first);
        if (HideContentlessNodes)
            HideContentlessNodes(tree, node);
        // Runs after the rows are built, since it marks nodes in the tree. The conditions are
        // those for the current view's same-file search.
        if (kind == btApplication && !Is(region, "jp") && MarkSameFileNodes)
            MarkSameFileNodes(tree);
        const TGlobalFilter* filter = this->S().GlobalFilter();
        // The new rows have not passed the filter yet, so the filter runs over the tree again.
        if (filter && filter->Filtered && DoAllFilters)
            DoAllFilters(tree, nullptr);
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "VSTeCTDTOCExpanded", e);
    }
    // 8.
    if (Review.UserLoggedIn && UpdateReviewIndications) {
        // Has its own try block, so a failing review update is logged separately and the repaint
        // below still takes place.
        try {
            UpdateReviewIndications(tree, node);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("UpdateItemNodeInfoIndicationInfo exception:") + QString::fromUtf8(e.what()));
        }
    }
    tree->Invalidate();
}

// ---------------------------------------------------------------- keys and mouse

void TTocTreeHandlers::VSTeCTDTOCKeyPress(TVirtualStringTree* tree, QChar& key)
{
    Guarded("VSTeCTDTOCKeyPress", [&] {
        // Enter is the only key handled; other keys pass without any effect here.
        if (key != QChar(13))
            return;
        TItemNodeInfo* r = Rec(tree, tree->FocusedNode());
        // These are the node types that can be opened as a document. Containers and metadata rows
        // ignore Enter.
        if (!r
            || (r->NodeType != ntLeaf && r->NodeType != ntPhysicsFile && r->NodeType != ntSTFCompositeSection
                && r->NodeType != ntSTFLeaf))
            return;
        r->BelongTovstTree = tree;
        *isDblClickOnSTFComposite = r->NodeType == ntSTFCompositeSection;
        // A missing callback counts as "not open", so the document is opened in the normal way.
        const int page = GetOpenedPageIndex ? GetOpenedPageIndex(r) : -1;
        if (page >= 0) {
            try {
                if (ActivateContentTab)
                    ActivateContentTab(page);
                // An open page is brought to the front and nothing is loaded. If that throws, the
                // error is logged and control goes on to open the document anew.
                return;
            } catch (const std::exception& e) {
                LogRoutineError("TFrmMain", "VSTeCTDTOCKeyPress", e);
            }
        }
        // The record belongs to a node of the tree, which frees it; the flag tells the receiver
        // not to.
        r->NeedFreeManually = false;
        if (OpenDocFile)
            OpenDocFile(r);
    });
}

void TTocTreeHandlers::VSTeCTDTOCMouseDown(TVirtualStringTree* tree, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                           int y)
{
    Guarded("VSTeCTDTOCMouseDown", [&] {
        const PVirtualNode node = tree->GetNodeAt(x, y);
        *isEmptyNodeAtXY = node == nullptr;
        if (!node) {
            // A click beside the rows removes the focus, so Enter afterwards finds no document to
            // open.
            tree->SetFocusedNode(nullptr);
            return;
        }
        // The button is not looked at, so a right click also moves selection and focus to the row
        // under the pointer.
        tree->SetSelected(node, true);
        tree->SetFocusedNode(node);
        const TItemNodeInfo* r = Rec(tree, node);
        if (r && r->NodeType == ntApplication && SetExpandButtonsEnabled)
            SetExpandButtonsEnabled(false);
    });
}

// ---------------------------------------------------------------- drawing

void TTocTreeHandlers::MarkRepeatSections(TVirtualStringTree* tree, PVirtualNode parent)
{
    // The second pass only sets marks, so old ones have to be cleared first or a section would
    // stay marked after its neighbour had gone.
    for (PVirtualNode c = tree->GetFirstChild(parent); c; c = tree->GetNextSibling(c)) {
        TItemNodeInfo* r = Rec(tree, c);
        if (r && r->NodeType == ntSection)
            r->isRepeatSection = false;
    }
    // Compares neighbours in pairs. Three equal sections in a row are marked by the pairs 1-2 and
    // 2-3, while equal sections with another one between them are not marked.
    for (PVirtualNode c = tree->GetFirstChild(parent); c; c = tree->GetNextSibling(c)) {
        TItemNodeInfo* a = Rec(tree, c);
        TItemNodeInfo* b = Rec(tree, tree->GetNextSibling(c));
        if (a && b && a->NodeType == ntSection && b->NodeType == ntSection && a->SectionInfo && b->SectionInfo
            && a->SectionInfo->TagName == b->SectionInfo->TagName && !Is(a->SectionInfo->TagName, "node-extension"))
            a->isRepeatSection = b->isRepeatSection = true;
    }
}

// Prepares a row for its review state before the text is written. It changes the caller's font,
// fill area and text offset, so it has to be called before filling and writing, and once per
// painting.
void TTocTreeHandlers::ReviewMarks(QPainter* p, QFont& font, const TItemNodeInfo* r, const QRect& cell, QRect& rect,
                                   int& x, bool leaf) const
{
    if (Review.OvrixWebServiceURL.isEmpty() || !Review.UserLoggedIn || !Review.isUserHasPrivilege)
        return;
    // The underline for tasks is independent of the status glyph, which is why it is set before
    // the status display can end the method.
    if (!Is(Review.createTask, "0") && r->HasTasks)
        font.setUnderline(true);
    if (Is(Review.reviewStatus, "0"))
        return;
    int glyph = -1;
    if (r->ReviewStatus == Review.NeedAttention)
        glyph = NotesImage::NeedAttention;
    else if (r->ReviewStatus == Review.QCPass)
        glyph = NotesImage::QCPass;
    else if (r->ReviewStatus == Review.Approved)
        glyph = leaf ? NotesImage::Approved : NotesImage::QCPass;
    // A status matching none of the three leaves area and offset unchanged, so the text starts at
    // its usual place.
    if (glyph < 0)
        return;
    // The left edge moves by 18 and the right edge by 20, so an area of width 50 starting at 100
    // becomes one of width 52 starting at 118. The glyph takes up the space gained and the text
    // moves 16 to the right.
    rect.adjust(18, 0, 20, 0);
    ImageListNotes().value(glyph).paint(p, QRect(cell.left() - 2, cell.top() + 1, 16, 16));
    x += 16;
}

// Paints a document row in pieces: title, coloured suffix parts and review marks. The offset and
// the filled area go back to the caller, which uses them to place the section properties, the
// cross-reference and a note highlight. The leaf must not be null.
void TTocTreeHandlers::DrawLeafNodeText(QPainter* p, const QFont& baseFont, TVirtualStringTree* tree,
                                        PVirtualNode node, TItemNodeInfo* r, TLeafInfo* leaf, const QString& text,
                                        const QRect& cell, int& x, QRect& rect, const QColor& paintColour)
{
    const QPalette pal = tree->View() ? tree->View()->palette() : QGuiApplication::palette();
    QFont font = baseFont;
    const QFontMetrics fm0(font);
    // Four pixels of margin on either side: a text 120 wide gets an area of 128 that starts 4 to
    // the left of the cell.
    rect = QRect(cell.left() - 4, cell.top(), fm0.horizontalAdvance(text) + 8, cell.height());
    auto write = [&](const QString& s, int at, const QColor& colour) {
        p->setFont(font);
        p->setPen(colour);
        // The very wide rectangle keeps the text from being cut at the cell's width. Horizontal
        // placing comes from the offset alone.
        p->drawText(QRect(cell.left() + at, cell.top(), 100000, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, s);
    };
    // The focused row is written whole in white on the highlight colour, without coloured parts.
    // The caller then skips its own coloured pieces as well.
    if (tree->FocusedNode() == node) {
        ReviewMarks(p, font, r, cell, rect, x, true);
        p->fillRect(rect, pal.color(QPalette::Highlight));
        write(text, x, kWhite);
        return;
    }
    const TConfigItem* config = S().ConfigItem();
    const QString suffix = BuildLeafSuffix(r, config);
    ReviewMarks(p, font, r, cell, rect, x, true);
    p->fillRect(rect, kWhite);
    QString title = text;
    // Undoes NodeText from the end: first the cross-reference, then the section properties, then
    // the suffix. Cutting in another order would remove the wrong characters. An empty part has
    // length 0 and cuts nothing.
    if (leaf->referSameFile)
        title.chop(r->displayText.size());
    title.chop(leaf->parentSecProperties.size());
    if (text.contains(suffix) && title.endsWith(suffix))
        title.chop(suffix.size());
    // The colour the tree's paint-text handler chose (in progress, checksum), else black.
    QColor titleColour = paintColour.isValid() ? paintColour : kBlack;
    if (Is(Region(), "cn") && r->NodeType == ntLeaf && config) {
        // A leaf without a language and a study tagging file count as being in the main language.
        // In cn this choice replaces the colour passed in by the caller.
        const bool main = leaf->xml_lang == config->DocMainLangStr || IsSTFLeafNode(tree, node)
            || leaf->xml_lang.isEmpty();
        titleColour = ConfigColor(main ? config->ColorDocMainLang : config->ColorDocOtherLang);
    }
    write(title, x, titleColour);
    if (suffix.trimmed().isEmpty() || !config)
        return;
    const QFontMetrics fm(font);
    // The suffix starts where the shortened title ends, measured in the font that was used to
    // write it.
    const int base = x + fm.horizontalAdvance(title);
    // The pieces of the suffix in reading order.
    struct TPiece
    {
        QString Text;
        QColor Colour;
    };
    // Repeats the layout of BuildLeafSuffix so that each value can have its own colour. Sequence
    // "0001" and type "new" without a date give the pieces " <", "0001", "/", "new" and ">".
    QList<TPiece> pieces{{QStringLiteral(" <"), kBlack}};
    bool any = false;
    auto add = [&](bool shown, const QString& value, int colour) {
        if (!shown || value.isEmpty())
            return;
        if (any)
            pieces.append({QStringLiteral("/"), kBlack});
        pieces.append({value, ConfigColor(colour)});
        any = true;
    };
    add(config->ShowSequence, r->colorSequenceText, config->ColorSequence);
    add(config->ShowSubmissionDate, r->colorSDateText, config->ColorSDate);
    add(config->ShowSubmissionType, r->colorSTypeText, config->ColorSType);
    pieces.append({QStringLiteral(">"), kBlack});
    QString before;
    for (const TPiece& piece : pieces) {
        // Each piece is placed by the width of all the text before it, not by adding up single
        // widths, so rounding does not pile up along the row.
        write(piece.Text, base + fm.horizontalAdvance(before), piece.Colour);
        before += piece.Text;
    }
}

// Paints a row's text by node type and tells the tree through defaultDraw whether it still has to
// draw. Returning early without clearing that flag leaves the row to the tree's own drawing.
void TTocTreeHandlers::VSTeCTDTOCDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int,
                                          const QString& text, const QRect& cell, bool& defaultDraw)
{
    Guarded("VSTeCTDTOCDrawText", [&] {
        TItemNodeInfo* r = Rec(tree, node);
        QPainter* p = canvas.Painter;
        if (!r || !p)
            return;
        p->save();
        // Restores the painter on every way out, including the early returns, so pen and font do
        // not leak into the next row.
        struct TRestore
        {
            QPainter* p;
            ~TRestore() { p->restore(); }
        } restore{p};
        const QPalette pal = tree->View() ? tree->View()->palette() : QGuiApplication::palette();
        QFont font = canvas.Font;
        const QFontMetrics fm(font);
        const int width = fm.horizontalAdvance(text);
        const QRect wide(cell.left() - 4, cell.top(), width + 8, cell.height());
        QRect rect(cell.left(), cell.top(), width + 4, cell.height());
        int x = 0;
        auto write = [&](const QString& s, int at, const QColor& colour) {
            p->setFont(font);
            p->setPen(colour);
            p->drawText(QRect(cell.left() + at, cell.top(), 100000, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        s);
        };
        const bool focused = tree->FocusedNode() == node;
        // 1. One-time flash.
        if (r->NeedFlash) {
            r->NeedFlash = false;
            p->fillRect(wide, kYellow);
            write(text, 0, kBlack);
            defaultDraw = false;
            if (StartFlashTimer)
                StartFlashTimer();
        }
        // 2.
        TLeafInfo* leaf = r->NodeType == ntLeaf ? r->LeafInfo
            : r->NodeType == ntSTFLeaf && r->STFLeafInfo && r->STFDocContentIndex >= 0 ? GetNodeDataLeaf(r)
                                                                                         : nullptr;
        // Review colours on containers are shown for a single submission. Document rows have their
        // own test further down and do not depend on this flag.
        const bool reviewOnSingle = Review.UserLoggedIn && P().BackboneInfoManager
            && P().BackboneInfoManager->BackboneType == btSubmission;
        auto fillAndWrite = [&](const QColor& brush, const QColor& colour, const QRect& area) {
            // Works on a copy, because ReviewMarks moves the area and the caller's rectangle
            // should stay as it was.
            QRect a = area;
            QColor fill = brush, ink = colour;
            if (reviewOnSingle) {
                // A note overrides the colours the caller asked for, so an in-progress sequence
                // with a note is not shown in red. The tree's selection, not its focus, decides
                // between the two note colours.
                if (!Is(Review.reviewNote, "0") && r->HasNotes) {
                    const bool selected = tree->Selected(node);
                    fill = selected ? pal.color(QPalette::Highlight) : kYellow;
                    ink = selected ? kYellow : kBlue;
                }
                // A status glyph moves the filled area to its right, the note highlight too.
                ReviewMarks(p, font, r, cell, a, x, false);
            }
            p->fillRect(a, fill);
            write(text, x, ink);
            defaultDraw = false;
        };
        switch (r->NodeType) {
        case ntLeaf:
        case ntSTFLeaf: {
            if (!leaf)
                return;
            QRect leafRect;
            // The tree's font colour is passed on when a paint-text handler may have set it for a
            // plain leaf. Otherwise an invalid colour is passed, which DrawLeafNodeText turns into
            // black.
            DrawLeafNodeText(p, font, tree, node, r, leaf, text, cell, x, leafRect,
                             tree->OnPaintText && r->NodeType == ntLeaf && leaf->SubmInfo ? canvas.FontColor : QColor());
            const QString props = leaf->parentSecProperties;
            const QString cross = leaf->referSameFile ? r->displayText : QString();
            if (!props.isEmpty() && !focused) {
                // For "Doc <0001> [a] <x>" with properties " [a]" and cross-reference " <x>", 18 -
                // 4 - 4 leaves the first 10 characters. The last 8 characters cut to 4 give the
                // properties, written in the gap that DrawLeafNodeText left open.
                const QString rest = text.left(text.size() - props.size() - cross.size());
                write(text.right(props.size() + cross.size()).left(props.size()), x + fm.horizontalAdvance(rest),
                      kGreen);
                if (!cross.isEmpty())
                    write(text.right(cross.size()), x + fm.horizontalAdvance(rest + props), kFuchsia);
            } else if (!cross.isEmpty() && !focused) {
                // Without properties the cross-reference follows directly on the rest of the text.
                // Offsets include x, so a review glyph shifts this piece as well.
                write(text.right(cross.size()), x + fm.horizontalAdvance(text.left(text.size() - cross.size())),
                      kFuchsia);
            }
            if (!Review.OvrixWebServiceURL.isEmpty() && Review.UserLoggedIn && Review.isUserHasPrivilege
                && !Is(Review.reviewNote, "0") && r->HasNotes) {
                // A note covers what was drawn before: the area is filled again and the whole text
                // written in one colour. It has to stay the last step, or the coloured pieces
                // would show on top of it.
                const bool sel = tree->Selected(node);
                p->fillRect(leafRect, sel ? pal.color(QPalette::Highlight) : kYellow);
                write(text, x, sel ? kYellow : kBlue);
            }
            defaultDraw = false;
            break;
        }
        case ntSubmission: {
            // A sequence in progress is red with or without the focus; only the background
            // changes.
            const bool inProgress = r->SubmInfo && r->SubmInfo->InProcessType == iptInProcess;
            if (focused)
                fillAndWrite(pal.color(QPalette::Highlight), inProgress ? kRed : kWhite, rect);
            else
                fillAndWrite(kWhite, inProgress ? kRed : kBlack, rect);
            break;
        }
        case ntSection: {
            // Recomputed at every paint, so a mark does not outlive its neighbour.
            auto sameTag = [&](PVirtualNode other) {
                const TItemNodeInfo* o = Rec(tree, other);
                return o && o->NodeType == ntSection && o->SectionInfo && r->SectionInfo
                    && o->SectionInfo->TagName == r->SectionInfo->TagName
                    && !Is(r->SectionInfo->TagName, "node-extension");
            };
            // Looks at the direct neighbours on both sides, so the first and the last of a run are
            // marked too. This gives the same result as MarkRepeatSections without needing it to
            // have run.
            r->isRepeatSection = sameTag(tree->GetNextSibling(node)) || sameTag(tree->GetPreviousSibling(node));
            if (r->isRepeatSection) {
                // A focused repeated section is left to the tree's default drawing, since
                // defaultDraw has not been cleared at this point.
                if (focused)
                    return;
                const TConfigItem* c = S().ConfigItem();
                fillAndWrite(kWhite, c ? ConfigColor(c->ColorRepeatSections) : kBlack, wide);
                break;
            }
            if (focused)
                fillAndWrite(pal.color(QPalette::Highlight), kWhite, rect);
            else
                fillAndWrite(kWhite, kBlack, rect);
            break;
        }
        case ntSTFCompositeSection:
            if (focused)
                fillAndWrite(pal.color(QPalette::Highlight), kWhite, rect);
            else
                fillAndWrite(kWhite, kBlack, rect);
            break;
        case ntSTFSection: {
            const TSTFDocContent* d = StudyDoc(r);
            const TSTFFileTag* t = d && !d->STFFileTagList.isEmpty() ? d->STFFileTagList.value(r->STFFileTagIndex)
                                                                     : nullptr;
            // Only the colour is set here. defaultDraw stays untouched, so the tree writes the
            // text itself.
            if (t && t->STFFileTagIndexInAll > 9900)
                canvas.FontColor = kRed;
            break;
        }
        case ntMetaData: {
            if (!r->MetaDataInfo)
                return;
            const QString element = r->MetaDataInfo->Element;
            const QRect area(cell.left() - 4, cell.top(), width + 4, cell.height());
            p->fillRect(area, focused ? pal.color(QPalette::Highlight) : kWhite);
            write(element, 0, focused ? kWhite : kBlack);
            // The row text is split by the length of the element name: for "Language: English" the
            // first 8 characters are drawn in the main colour and ": English" in navy. A text no
            // longer than the name has no second part.
            const QString rest = text.size() > element.size() ? text.right(text.size() - element.size()) : QString();
            if (!rest.trimmed().isEmpty())
                write(rest, fm.horizontalAdvance(element), kNavy);
            defaultDraw = false;
            break;
        }
        default:
            break;
        }
    });
}
