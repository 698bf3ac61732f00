/*
 * Decides which tree rows are shown, builds their text and hints, paints them, and fills sequence
 * and study nodes on expansion. Bind connects the tree's events to the handlers. A leaf is hidden
 * by its lifecycle code, which is recomputed and stored in the leaf on each test; a container is
 * hidden when no child would show, so children are decided or predicted first. A loading row as
 * first child marks an unfilled node: expanding a sequence fills it, then applies the empty-node
 * rule, review marks and filters, in that order.
 */
#include "treeviews/seqtree.h"
#include "treeviews/handlerhelpers.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "parsing/regionalreaders.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"
#include "treeviews/treeroutines.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QThread>

#include <algorithm>
#include <exception>

namespace {

using namespace treehandlers;

bool IsDelete(const TLeafInfo* leaf)
{
    // A missing leaf counts as not deleted, and the case of the operation is ignored.
    return leaf && leaf->operation.toLower() == QLatin1String("delete");
}

// The tag list that stands for a content: its own, else its parent block's.
const QList<TSTFFileTag*>* EffectiveTags(const TSTFDocContent* d)
{
    if (!d)
        return nullptr;
    // An empty list without a parent block is returned as it is, so null comes back only for a
    // null content.
    if (!d->STFFileTagList.isEmpty() || !d->ParentContentBlock)
        return &d->STFFileTagList;
    return &d->ParentContentBlock->STFFileTagList;
}

// Leaf-showing node: the record's leaf, or a study leaf's linked leaf.
TLeafInfo* ShownLeaf(const TItemNodeInfo* r)
{
    if (!r)
        return nullptr;
    if (r->NodeType == ntLeaf)
        return r->LeafInfo;
    // An index of -1 means that the study row points to no content. Callers take the null result
    // as "not a leaf row" and leave the row alone or judge it as a container.
    if (r->NodeType == ntSTFLeaf && r->STFDocContentIndex != -1)
        return GetNodeDataLeaf(r);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- lifecycle visibility

quint8 StoreLeafLifecycleCode(TLeafInfo* leaf)
{
    if (!leaf)
        return lcsNotComputed;
    const quint8 code = GetLeafLifecycleStatus(leaf);
    // Both fields take the same code, so each visibility test or paint also refreshes what other
    // readers of this leaf record see.
    leaf->Status = code;
    leaf->ImageIndex = code;
    return code;
}

// Besides answering, this stores the lifecycle code in the leaf. Rows outside the current-view
// branch are never hidden by it, and their code is not touched here.
bool TocLeafHiddenByLifecycle(TVirtualStringTree* tree, PVirtualNode node, bool currentView,
                              const TApplicationInfo* app)
{
    const TItemNodeInfo* r = Rec(tree, node);
    TLeafInfo* leaf = ShownLeaf(r);
    if (!leaf || !IsUnderCurrentView(tree, node))
        return false;
    quint8 code = StoreLeafLifecycleCode(leaf);
    // Only this local copy is changed; the leaf keeps the not-computed code.
    if (code == lcsNotComputed)
        code = lcsCurrent;
    // In the current view the deleting leaf goes as well as the leaf it deletes.
    if (currentView && (code == lcsDeleted || code == lcsReplaced || IsDelete(leaf)))
        return true;
    // Sequence numbers are compared as text, which orders them rightly only at equal width: "0009"
    // is below "0010", but "9" is not below "10".
    if (app && Is(app->Region, "jp") && Is(leaf->operation, "new") && leaf->SubmInfo
        && leaf->SubmInfo->SequenceNumber < app->MaxSeqNum) {
        const TItemNodeInfo* parent = Rec(tree, tree->GetParent(node));
        const bool parentIsLeaf = parent && parent->NodeType == ntLeaf;
        // A current leaf of an older sequence goes in either view; any other code goes only in the
        // current view and only when the row is not nested under a leaf. With a highest sequence
        // of "0003", a new, current leaf of "0001" is hidden even when currentView is false.
        if (code == lcsCurrent || (currentView && !parentIsLeaf))
            return true;
    }
    return false;
}

// Unlike the table-of-contents rule, this one does not ask whether the row lies under the
// current-view node, and its "jp" part ignores the lifecycle code.
bool ActivityLeafHiddenByLifecycle(TVirtualStringTree* tree, PVirtualNode node, bool activityCurrentView,
                                   bool tocCurrentView, const TApplicationInfo* app)
{
    const TItemNodeInfo* r = Rec(tree, node);
    TLeafInfo* leaf = ShownLeaf(r);
    if (!leaf)
        return false;
    const quint8 code = StoreLeafLifecycleCode(leaf);
    if (activityCurrentView && (code == lcsDeleted || code == lcsReplaced || IsDelete(leaf)))
        return true;
    if (app && Is(app->Region, "jp") && tocCurrentView && Is(leaf->operation, "new") && leaf->SubmInfo
        && leaf->SubmInfo->SequenceNumber < app->MaxSeqNum) {
        const TItemNodeInfo* parent = Rec(tree, tree->GetParent(node));
        // A leaf nested under another leaf stays, so the history below a shown leaf is kept.
        return !(parent && parent->NodeType == ntLeaf);
    }
    return false;
}

// Sets the visibility both ways, so a leaf hidden earlier is shown again when the rule no longer
// applies. Containers are left as they are.
void ApplyActivityLifecycleVisibility(TVirtualStringTree* tree, PVirtualNode node, bool activityCurrentView,
                                      bool tocCurrentView, const TApplicationInfo* app)
{
    if (!ShownLeaf(Rec(tree, node)))
        return;
    tree->SetVisible(node, !ActivityLeafHiddenByLifecycle(tree, node, activityCurrentView, tocCurrentView, app));
}

namespace {

// Declared ahead because this function and EmptyTocContainer call each other, one tree level
// deeper each time.
bool WouldShowTocNode(TVirtualStringTree* tree, PVirtualNode node, bool currentView, const TApplicationInfo* app);

// The empty-container rule judged on what the children's initialisation
// would leave shown, without initialising them.
bool EmptyTocContainer(TVirtualStringTree* tree, PVirtualNode node, const TItemNodeInfo* r, bool currentView,
                       const TApplicationInfo* app)
{
    // Without children only the section types count as empty. A childless sequence, for instance,
    // is kept.
    if (tree->ChildCount(node) == 0)
        return r->NodeType == ntSection || r->NodeType == ntSTFCompositeSection || r->NodeType == ntSTFSection;
    // These types stay whatever their children do. Any other type that has children, a sequence
    // included, is empty when none of them would show.
    if (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf || r->NodeType == ntCurrent
        || r->NodeType == ntApplication)
        return false;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
        if (WouldShowTocNode(tree, c, currentView, app))
            return false;
    return true;
}

// Whether the node is shown once initialised (empty sections not shown); stops
// at the first shown child, so a filled container costs a path, not a subtree.
bool WouldShowTocNode(TVirtualStringTree* tree, PVirtualNode node, bool currentView, const TApplicationInfo* app)
{
    // For a hidden or an initialised node the present state is already the answer, so only
    // visible, untouched nodes are predicted.
    if (!tree->IsVisible(node) || node->Has(vsInitialized))
        return tree->IsVisible(node);
    const TItemNodeInfo* r = Rec(tree, node);
    // A loading row counts as shown. Otherwise a container that has not been filled yet would be
    // judged empty and hidden before its content could be loaded.
    if (!r || r->NodeType == ntTempLoading)
        return true;
    if (ShownLeaf(r))
        return !TocLeafHiddenByLifecycle(tree, node, currentView, app);
    return !EmptyTocContainer(tree, node, r, currentView, app);
}

} // namespace

// This only takes visibility away; it never shows a node again. Leaves follow the lifecycle rule,
// containers the empty-container rule.
void InitTocNodeVisibility(TVirtualStringTree* tree, PVirtualNode node, bool currentView,
                           const TApplicationInfo* app, bool showEmptySections)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return;
    if (ShownLeaf(r)) {
        // A leaf a filter hid before it was first shown stays hidden.
        if (tree->IsVisible(node) && TocLeafHiddenByLifecycle(tree, node, currentView, app))
            tree->SetVisible(node, false);
        return;
    }
    // With empty sections wanted, containers need no test at all. One that is already hidden stays
    // so, and its children are not looked at.
    if (showEmptySections || r->NodeType == ntTempLoading || !tree->IsVisible(node))
        return;
    // A shown container's children stay uninitialised: each takes its own rule
    // when it becomes a row. A hidden one's are decided now (an empty subtree is small).
    if (!EmptyTocContainer(tree, node, r, currentView, app))
        return;
    tree->SetVisible(node, false);
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
        if (!c->Has(vsInitialized))
            tree->ReinitNode(c, false);
}

// Applies the rules again after a change of view or settings, and only below the current-view
// node; without that node nothing happens.
void ReapplyTocLifecycleVisibility(TVirtualStringTree* tree, bool currentView, const TApplicationInfo* app,
                                   bool showEmptySections, bool& removing)
{
    const PVirtualNode current = GetCurrentViewNode(tree);
    if (!current)
        return;
    // The nodes are gathered before anything is initialised or hidden, so that the changes below
    // do not disturb the iteration.
    std::vector<PVirtualNode> nodes;
    tree->IterateSubtree(current, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        // Nodes not yet initialised are left out, since they take the rule when they are
        // initialised.
        if (n != current && n->Has(vsInitialized))
            nodes.push_back(n);
    });
    // The children of a judged container are decided first (their own rule at initialisation).
    for (const PVirtualNode n : nodes)
        for (PVirtualNode c = tree->GetFirstChild(n); c; c = tree->GetNextSibling(c))
            if (!c->Has(vsInitialized))
                tree->ReinitNode(c, false);
    // Deepest nodes first, so that a container is judged after its children.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        const PVirtualNode n = *it;
        // A node may have been removed while an earlier one was handled. Rows that are hidden, or
        // whose parent is hidden, need no decision.
        if (n->Has(vsDeleted) || !tree->IsVisible(n) || !tree->IsVisible(tree->GetParent(n)))
            continue;
        if (ShownLeaf(Rec(tree, n))) {
            if (TocLeafHiddenByLifecycle(tree, n, currentView, app))
                tree->SetVisible(n, false);
        } else {
            HideEmptySectionNode(tree, n, showEmptySections, removing);
        }
    }
}

// ---------------------------------------------------------------- handlers

TSeqTreeHandlers::TSeqTreeHandlers()
    : isBuildingHierarchical(&m_building), isRemovingNonChildNodes(&m_removing),
      isDblClickOnSTFComposite(&m_dblComposite), isForFilter(&m_forFilter), SeqViewFiltered(&m_filtered)
{
}

// All conditions must hold: a table of contents, a service address, a logged-in user and the
// privilege. The leaf painter and the notes mark depend on this, so review can be pointed to only
// after it returned true.
bool TSeqTreeHandlers::ReviewOn() const
{
    return Toc && !Toc->Review.OvrixWebServiceURL.isEmpty() && Toc->Review.UserLoggedIn
        && Toc->Review.isUserHasPrivilege;
}

// The handlers capture this object, so it must live as long as the tree can raise these events.
// OnPaintText is not set here, although the leaf painter looks whether the tree has one.
void TSeqTreeHandlers::Bind(TVirtualStringTree* tree)
{
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        VSTeCTDSVGetText(t, n, c, tt, s);
    };
    tree->OnGetHint = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, QString& h) {
        VSTeCTDSVGetHint(t, n, c, h);
    };
    tree->OnDrawText = [this](TVirtualStringTree* t, TVTCanvas& cv, PVirtualNode n, TColumnIndex c,
                              const QString& s, const QRect& r, bool& d) { VSTeCTDSVDrawText(t, cv, n, c, s, r, d); };
    tree->OnExpanding = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) { VSTeCTDSVExpanding(t, n, a); };
    tree->OnCollapsing = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) { VSTeCTDSVCollapsing(t, n, a); };
    tree->OnExpanded = [this](TVirtualStringTree* t, PVirtualNode n) { VSTeCTDSVExpanded(t, n); };
    tree->OnBeforeItemPaint = [this](TVirtualStringTree* t, QPainter*, PVirtualNode n, const QRect&, bool&) {
        VSTeCTDSVBeforeItemPaint(t, n);
    };
}

// ---------------------------------------------------------------- text

QString TSeqTreeHandlers::DeleteText(const TLeafInfo* leaf, bool twSequenceNumber) const
{
    const QString mark = T("str.delete.standard");
    // The cast only serves the parameter type of GetModifiedLeaf.
    TLeafInfo* deleted = GetModifiedLeaf(const_cast<TLeafInfo*>(leaf));
    if (deleted && deleted->SubmInfo) {
        QString seq = deleted->SubmInfo->SequenceNumber;
        // For "tw" the row shows the envelope's sequence number instead of the general one. Leaf
        // hints pass false and keep the general number.
        if (twSequenceNumber && Is(deleted->SubmInfo->Region, "tw") && deleted->SubmInfo->TWEnvelope)
            seq = deleted->SubmInfo->TWEnvelope->SeqNumber;
        // With mark M, sequence 0003 and title Protocol the text is "<M 0003> Protocol".
        return QLatin1Char('<') + mark + QLatin1Char(' ') + seq + QStringLiteral("> ") + deleted->title;
    }
    // When the deleted leaf or its sequence cannot be found, the raw reference stands in for the
    // number and no title follows.
    return QLatin1Char('<') + mark + QLatin1Char(' ') + leaf->modified_file + QLatin1Char('>');
}

QString TSeqTreeHandlers::LeafText(TVirtualStringTree*, PVirtualNode, TItemNodeInfo* r, bool hint)
{
    const TLeafInfo* leaf = r->LeafInfo;
    if (!leaf)
        return QString();
    if (IsDelete(leaf))
        return DeleteText(leaf, !hint);
    // The painter splits the row text again by the lengths of its parts, counted from the end. The
    // order title, path suffix, section properties, same-file text must therefore stay the same
    // here and in VSTeCTDSVDrawText.
    QString s = leaf->title.trimmed() + GetLeafPathSuffix(leaf, Region());
    if (!leaf->parentSecProperties.isEmpty())
        s += leaf->parentSecProperties;
    if (leaf->referSameFile)
        s += r->displayText;
    return s;
}

QString TSeqTreeHandlers::StudyLeafText(const TItemNodeInfo* r, bool hint) const
{
    const TSTFDocContent* d = StudyDoc(r);
    if (!d)
        return QString();
    QString s = d->title;
    // A blank title in the study file falls back to the title of the linked leaf.
    if (s.trimmed().isEmpty() && d->LinkLeafInfo)
        s = d->LinkLeafInfo->title;
    // Only the first property is looked at. With type x and value 012 it adds " ([x]
    // site-identifier: 012)".
    if (!d->STFPropertyList.isEmpty() && Is(d->STFPropertyList.first()->Name, "site-identifier")) {
        const TSTFProperty* p = d->STFPropertyList.first();
        s += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] site-identifier: ") + p->Value
            + QLatin1Char(')');
    }
    if (const TLeafInfo* leaf = d->LinkLeafInfo) {
        // In a row the delete text replaces everything built so far. The hint keeps the title and
        // gets the path suffix instead.
        if (!hint && IsDelete(leaf))
            return DeleteText(leaf, true);
        s += GetLeafPathSuffix(leaf, Region());
    }
    return s;
}

QString TSeqTreeHandlers::NodeText(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    switch (r->NodeType) {
    case ntLeaf:
        return LeafText(tree, node, r, false);
    case ntSTFLeaf:
        return StudyLeafText(r, false);
    case ntApplication:
    case ntSubmission:
    case ntSection:
    case ntTempLoading:
    case ntSTFCompositeSection:
    case ntSTFSection:
    case ntStudySection:
    case ntMetaData:
    case ntMetadataRoot:
        // Same rules as the table of contents (no current-view node here).
        return Toc ? Toc->NodeText(tree, node, true) : QString();
    // The current-view node and unknown types have no text in this tree.
    default:
        return QString();
    }
}

// Types without a rule of their own fall through to the row text, so a change in NodeText also
// changes their hints.
QString TSeqTreeHandlers::NodeHint(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    switch (r->NodeType) {
    case ntApplication: {
        if (!r->AppInfo)
            return QString();
        const TApplicationInfo& a = *r->AppInfo;
        if (Is(a.Region, "us") || Is(a.Region, "tw"))
            return a.DrugNames.trimmed().isEmpty() ? a.Caption : a.Caption + QLatin1Char(' ') + a.DrugNames;
        // The country filter is added only when one is set: folder a1 with filter de gives "a1
        // <de>".
        if (Is(a.Region, "eu") || Is(a.Region, "ch")) {
            const TGlobalFilter* f = S().GlobalFilter();
            return f && !f->CountryFilterStr.isEmpty()
                ? a.AppFolderName + QStringLiteral(" <") + f->CountryFilterStr + QLatin1Char('>')
                : a.AppFolderName;
        }
        if (Is(a.Region, "ca"))
            return a.AppFolderName;
        return a.Caption;
    }
    case ntSection: {
        if (!r->SectionInfo)
            return QString();
        // The number is put in front only for the "m1" section of "jp".
        if (Is(Region(), "jp") && Is(r->SectionInfo->TagName, "m1"))
            return QStringLiteral("1. ") + r->SectionInfo->CompositeName;
        return r->SectionInfo->CompositeName;
    }
    case ntLeaf:
        return LeafText(tree, node, r, true);
    case ntSTFLeaf:
        return StudyLeafText(r, true);
    case ntMetaData:
        return Toc ? Toc->NodeHint(tree, node) : QString();
    case ntSTFCompositeSection:
    // Study containers deliberately give an empty hint instead of falling back to the row text.
    case ntSTFSection:
        return QString();
    default:
        return NodeText(tree, node);
    }
}

void TSeqTreeHandlers::VSTeCTDSVGetText(TVirtualStringTree* tree, PVirtualNode node, int, int, QString& text)
{
    Guarded("VSTeCTDSVGetText", [&] { text = NodeText(tree, node); });
}

void TSeqTreeHandlers::VSTeCTDSVGetHint(TVirtualStringTree* tree, PVirtualNode node, int, QString& hint)
{
    Guarded("VSTeCTDSVGetHint", [&] {
        // Records may be incomplete while the tree is being built, so the hint is left as it came
        // in.
        if (*isBuildingHierarchical)
            return;
        hint = NodeHint(tree, node);
    });
}

// ---------------------------------------------------------------- drawing

void TSeqTreeHandlers::VSTeCTDSVDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int,
                                         const QString& text, const QRect& cell, bool& defaultDraw)
{
    // defaultDraw is cleared only where this code has painted the row itself. An early return
    // leaves it as it came, so the tree can draw the row.
    Guarded("VSTeCTDSVDrawText", [&] {
        TItemNodeInfo* r = Rec(tree, node);
        QPainter* p = canvas.Painter;
        if (!r || !p)
            return;
        p->save();
        // The destructor restores the painter on each way out, including the early returns in the
        // switch below.
        struct TRestore
        {
            QPainter* p;
            ~TRestore() { p->restore(); }
        } restore{p};
        const QPalette pal = tree->View() ? tree->View()->palette() : QGuiApplication::palette();
        const QColor highlight = pal.color(QPalette::Highlight);
        QFont font = canvas.Font;
        // Measures with the font as it stands at the call, the same one write uses, so measured
        // and painted positions agree.
        auto width = [&](const QString& s) { return QFontMetrics(font).horizontalAdvance(s); };
        int x = 0;
        auto write = [&](const QString& s, int at, const QColor& colour) {
            p->setFont(font);
            p->setPen(colour);
            // The offset counts from the cell's left edge. The very wide rectangle keeps long text
            // from being clipped at its right side.
            p->drawText(QRect(cell.left() + at, cell.top(), 100000, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        s);
        };
        const bool focused = tree->FocusedNode() == node;
        const bool selected = tree->Selected(node);
        const TTocReviewState* review = Toc ? &Toc->Review : nullptr;
        // Reads review without a test, so callers must have made sure that it is not null.
        auto statusImage = [&](QRect& rect) {
            int glyph = -1;
            if (r->ReviewStatus == review->NeedAttention)
                glyph = NotesImage::NeedAttention;
            else if (r->ReviewStatus == review->QCPass)
                glyph = NotesImage::QCPass;
            else if (r->ReviewStatus == review->Approved)
                glyph = NotesImage::Approved;
            if (glyph < 0)
                return;
            // Moves the left edge by 18 and the right edge by 20, which leaves room for the
            // picture: edges 96 and 200 become 114 and 220.
            rect.adjust(18, 0, 20, 0);
            ImageListNotes().value(glyph).paint(p, QRect(cell.left() - 2, cell.top() + 1, 16, 16));
            // Text written at x from now on starts behind the 16-pixel picture.
            x += 16;
        };
        QColor brush = kWhite, pen = kBlack;
        // Section painter (sections, sequences, study composites and sections).
        auto sectionPainter = [&](QRect& rect) {
            // Sections ask only for the login, whereas leaves need everything ReviewOn tests.
            if (!review || !review->UserLoggedIn)
                return;
            if (!Is(review->reviewNote, "0") && r->HasNotes) {
                brush = selected ? highlight : kYellow;
                pen = selected ? kYellow : kBlue;
            }
            if (!Is(review->createTask, "0") && r->HasTasks)
                font.setUnderline(true);
            if (!Is(review->reviewStatus, "0"))
                statusImage(rect);
        };
        // Leaf painter; returns the rectangle it filled.
        auto leafPainter = [&](int extra, const QString& suffix, const TLeafInfo* leaf, int extraRight) {
            pen = focused ? kWhite : kBlack;
            if (focused)
                brush = highlight;
            // The fill starts 4 pixels before the cell and is 8 wider than the text, so a text of
            // 100 pixels gets a background of 108.
            QRect rect(cell.left() - 4, cell.top(), width(text) + 8 + extraRight, cell.height());
            if (ReviewOn()) {
                if (!Is(review->createTask, "0") && r->HasTasks)
                    font.setUnderline(true);
                // The picture has to be handled before the fill, because it moves both the
                // rectangle and the text start.
                if (!Is(review->reviewStatus, "0"))
                    statusImage(rect);
            }
            p->fillRect(rect, brush);
            // A focused row is written in one piece and one colour; the coloured parts apply only
            // without focus.
            if (focused) {
                write(text, x, pen);
                return rect;
            }
            // Cuts the tail parts off: 12 characters with an extra of 8 leave the first 4. The
            // lower bound of 0 matters because QString::left returns the whole text for a negative
            // count.
            const QString main = text.left(std::max(0, int(text.size()) - extra));
            // The colour the tree's paint-text handler chose (in progress, checksum).
            QColor mainPen = tree->OnPaintText && r->NodeType == ntLeaf && leaf && leaf->SubmInfo ? canvas.FontColor : pen;
            const TConfigItem* config = S().ConfigItem();
            // For "cn" the document language decides the colour and overrides the one chosen
            // above. A row that IsSTFLeafNode accepts counts as main language whatever its own
            // language is.
            if (Is(Region(), "cn") && r->NodeType == ntLeaf && leaf && config)
                mainPen = ConfigColor(leaf->xml_lang == config->DocMainLangStr || IsSTFLeafNode(tree, node)
                                          ? config->ColorDocMainLang
                                          : config->ColorDocOtherLang);
            write(main, x, mainPen);
            if (!suffix.isEmpty())
                write(suffix, x + width(main), config ? ConfigColor(config->ColorSequence) : kBlack);
            return rect;
        };
        // Fills the row again and writes the whole text over the coloured parts, so it has to come
        // after all other painting of the row.
        auto notesMark = [&](const QRect& rect) {
            if (!ReviewOn() || Is(review->reviewNote, "0") || !r->HasNotes)
                return;
            p->fillRect(rect, selected ? highlight : kYellow);
            write(text, x, selected ? kYellow : kBlue);
        };

        // 1. One-time flash.
        if (r->NeedFlash) {
            // Cleared before painting, so that a failure below cannot make the row flash again at
            // each paint.
            r->NeedFlash = false;
            try {
                // The brush stays yellow after this block, because the leaf painter fills the row
                // again and would otherwise wipe out the flash on a row without focus.
                brush = kYellow;
                p->fillRect(QRect(cell.left() - 4, cell.top(), width(text) + 8, cell.height()), kYellow);
                write(text, 0, kBlack);
                defaultDraw = false;
                if (StartFlashTimer)
                    StartFlashTimer();
            } catch (...) {
            }
        }
        // 2. By node type.
        switch (r->NodeType) {
        case ntLeaf: {
            const TLeafInfo* leaf = r->LeafInfo;
            if (!leaf)
                return;
            const QString suffix = GetLeafPathSuffix(leaf, Region());
            const QString cross = leaf->referSameFile ? r->displayText : QString();
            const QString props = leaf->parentSecProperties;
            // The three tail lengths form extra. In a text of 25 characters with a suffix of 6,
            // properties of 4 and same-file text of 5, extra is 15 and the main part is the first
            // 10.
            const QRect rect = leafPainter(r->displayText.size() + props.size() + suffix.size(), suffix, leaf, 0);
            if (!focused) {
                const QString main = text.left(std::max(0, int(text.size() - r->displayText.size() - props.size()
                                                                - suffix.size())));
                if (!props.isEmpty()) {
                    // The leaf painter has written the title and suffix, so the properties start
                    // right behind these two.
                    write(props, x + width(main + suffix), kGreen);
                    if (leaf->referSameFile)
                        write(text.right(cross.size()), x + width(main + suffix + props), kFuchsia);
                } else if (leaf->referSameFile) {
                    // Without properties the same-file text follows directly, and its place is
                    // measured from all the text before it.
                    write(text.right(cross.size()), x + width(text.left(text.size() - cross.size())), kFuchsia);
                }
            }
            notesMark(rect);
            defaultDraw = false;
            break;
        }
        case ntSTFLeaf: {
            if (!r->STFLeafInfo)
                return;
            const TSTFDocContent* d = StudyDoc(r);
            const QString suffix = d ? GetLeafPathSuffix(d->LinkLeafInfo, Region()) : QString();
            // This attribute is not part of the row text. The leaf painter therefore gets its
            // width as extra background, and it is written separately behind the text.
            const QString attr = r->STFLeafInfo->ParentSectAttr;
            const QRect rect = leafPainter(r->displayText.size() + suffix.size(), suffix,
                                           d ? d->LinkLeafInfo : nullptr, attr.isEmpty() ? 0 : width(attr));
            if (!attr.isEmpty()) {
                if (focused) {
                    p->fillRect(QRect(cell.left() + x + width(text), cell.top(), width(attr), cell.height()),
                                highlight);
                    write(attr, x + width(text), kWhite);
                } else {
                    write(attr, x + width(text), kGreen);
                }
            }
            notesMark(rect);
            defaultDraw = false;
            break;
        }
        case ntSection:
        case ntSubmission:
        case ntSTFCompositeSection:
        case ntSTFSection: {
            QRect rect(cell.left(), cell.top(), width(text) + 4, cell.height());
            if (r->NodeType == ntSection) {
                // Computed from the neighbours at every paint, so a mark never outlives its twin.
                auto sameTag = [&](PVirtualNode other) {
                    // Sections tagged "node-extension" never count as repeats, however many stand
                    // side by side.
                    const TItemNodeInfo* o = Rec(tree, other);
                    return o && o->SectionInfo && r->SectionInfo
                        && !Is(r->SectionInfo->TagName, "node-extension")
                        && o->SectionInfo->TagName == r->SectionInfo->TagName;
                };
                const bool next = sameTag(tree->GetNextSibling(node));
                r->isRepeatSection = next || sameTag(tree->GetPreviousSibling(node));
                // The following twin is marked at once, without waiting for its own paint.
                if (next)
                    Rec(tree, tree->GetNextSibling(node))->isRepeatSection = true;
                brush = focused ? highlight : kWhite;
                pen = focused ? kWhite : kBlack;
                if (r->isRepeatSection) {
                    if (focused)
                        return; // default drawing
                    const TConfigItem* c = S().ConfigItem();
                    pen = c ? ConfigColor(c->ColorRepeatSections) : kBlack;
                    rect.setLeft(cell.left() - 4);
                }
            } else if (r->NodeType == ntSubmission) {
                // A sequence in process is red with or without focus.
                const bool inProcess = r->SubmInfo && r->SubmInfo->InProcessType == iptInProcess;
                brush = focused ? highlight : kWhite;
                pen = inProcess ? kRed : focused ? kWhite : kBlack;
            } else {
                // Study containers take the colour already set on the canvas and fall back to
                // black.
                pen = canvas.FontColor.isValid() ? canvas.FontColor : pen;
            }
            // Runs after the colours are chosen, so that a notes mark can override them, and
            // before the fill, because a status picture moves the rectangle and the text.
            sectionPainter(rect);
            p->fillRect(rect, brush);
            write(text, x, pen);
            defaultDraw = false;
            break;
        }
        case ntMetaData: {
            if (!r->MetaDataInfo)
                return;
            const QString element = r->MetaDataInfo->Element;
            p->fillRect(QRect(cell.left() - 4, cell.top(), width(text) + 4, cell.height()),
                        focused ? highlight : kWhite);
            write(element, 0, focused ? kWhite : kBlack);
            // The text is taken to begin with the element name. For a name of 5 characters in a
            // text of 12, the last 7 are written in navy behind it.
            const QString rest = text.size() > element.size() ? text.right(text.size() - element.size()) : QString();
            if (!rest.trimmed().isEmpty())
                write(rest, width(element) + 1, kNavy);
            defaultDraw = false;
            break;
        }
        default:
            break;
        }
    });
}

// ---------------------------------------------------------------- expansion

void TSeqTreeHandlers::VSTeCTDSVExpanding(TVirtualStringTree*, PVirtualNode, bool& allowed)
{
    // The flag refuses one request and is used up by it, so the double click does not also open or
    // close the node and the next request passes.
    if (*isDblClickOnSTFComposite) {
        *isDblClickOnSTFComposite = false;
        allowed = false;
        return;
    }
    allowed = true;
}

void TSeqTreeHandlers::VSTeCTDSVCollapsing(TVirtualStringTree* tree, PVirtualNode node, bool& allowed)
{
    // Both directions share the one flag, since a double click may ask for either.
    VSTeCTDSVExpanding(tree, node, allowed);
}

// Loads the content of a sequence in the UI thread while messages are still processed. Exceptions
// pass on to the caller, after the cleanup object has run.
void TSeqTreeHandlers::FillSequence(TVirtualStringTree* tree, PVirtualNode node)
{
    // Taken before the fill, because afterwards the first child may be a real node.
    const PVirtualNode placeholder = tree->GetFirstChild(node);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (ShowLoading)
        ShowLoading();
    // Always restores the cursor, status text and loading window; deletes the placeholder when still there.
    struct TAfterFill
    {
        TSeqTreeHandlers* h;
        TVirtualStringTree* tree;
        PVirtualNode node, placeholder;
        ~TAfterFill()
        {
            // The fill or a processed message may already have deleted the placeholder. Its
            // pointer is therefore only compared with the present children and never followed
            // unless it is found among them.
            for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
                if (c == placeholder) {
                    // The type is tested too, so that only a loading row is ever deleted here.
                    const TItemNodeInfo* pr = tree->GetNodeData<TItemNodeInfo>(c);
                    if (pr && pr->NodeType == ntTempLoading)
                        tree->DeleteNode(c);
                    break;
                }
            h->S().SetStatusText(QString());
            if (h->CloseLoading)
                h->CloseLoading();
            QGuiApplication::restoreOverrideCursor();
        }
    } after{this, tree, node, placeholder};
    TDmParse& p = P();
    // The study archive of the online mode: wait for its worker (it sets the flag also when it fails).
    QElapsedTimer waited;
    waited.start();
    // Waits at most 600000 ms, that is ten minutes, and then fills with what is there. Processing
    // events meanwhile keeps the window alive and lets calls queued for this thread arrive.
    while (!p.DownloadSTFFinished && S().IsHandShakeProtocol() && waited.elapsed() < 10 * 60 * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    tree->InvalidateNode(placeholder);
    tree->Invalidate();
    // Lets the loading state be painted but holds back clicks and keys, so the user cannot change
    // the tree just before the fill.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    S().SetStatusText(T("msg.mainunit.processing.data"));
    // Counts the fills that were begun, including those that fail later.
    ++FillCount;
    const QString region = Region();
    if (Is(region, "jp")) {
        p.AddSubNodesToSubmissionNode(tree, node);
    } else if (Is(region, "eaeu")) {
        // The administrative nodes go in before the other content, and the filter runs only once
        // both are there.
        AddEAEUAdminNodesToTree(p, tree, node);
        p.AddSubNodesToNodeEAEU(tree, node);
        if (FilterTreeNodes)
            FilterTreeNodes(tree);
    } else {
        p.AddSubNodesToNode(tree, node);
    }
    // Without a backbone manager the tree is treated as that of an application, so cross
    // references are still marked.
    const TBackboneType kind = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
    if (kind == btApplication && !Is(region, "jp") && MarkCrossReferences)
        MarkCrossReferences(tree, node);
}

void TSeqTreeHandlers::VSTeCTDSVExpanded(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTeCTDSVExpanded", [&] {
        if (*isBuildingHierarchical)
            return;
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        r->BelongTovstTree = tree;
        const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
        // The loading row is the only sign that a node is unfilled. Once it is gone, expanding the
        // node again does not load it twice.
        const bool lazy = first && first->NodeType == ntTempLoading;
        if (r->NodeType == ntSTFCompositeSection) {
            if (lazy)
                ExpandSTFComposite(tree, node);
            return;
        }
        if (r->NodeType != ntSubmission)
            return;
        if (lazy) {
            try {
                FillSequence(tree, node);
            } catch (const std::exception& e) {
                // A failed fill is only logged. The steps below still run on whatever nodes were
                // added before the failure.
                LogRoutineError("TFrmMain", "VSTeCTDSVExpanded", e);
            }
            // The empty-node rule over what the fill added, deepest nodes first.
            const TConfigItem* c = S().ConfigItem();
            const bool showEmpty = c && c->ShowEmptySections;
            // The list is complete before the rule runs, so that its changes do not disturb the
            // iteration.
            QList<PVirtualNode> added;
            tree->IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
                if (n != node)
                    added.append(n);
            });
            for (auto it = added.crbegin(); it != added.crend(); ++it)
                ApplyEmptyNodeVisibility(tree, *it, showEmpty);
            if (Toc && Toc->Review.UserLoggedIn && UpdateReviewIndications)
                UpdateReviewIndications(tree, node);
        }
        *isForFilter = true;
        // The filters run at each expansion of a sequence, not just after a fill, so a filter set
        // in the meantime takes effect too.
        const TGlobalFilter* filter = S().GlobalFilter();
        if (filter && filter->Filtered && DoAllFilters) {
            ++FilterCount;
            DoAllFilters(tree, node);
            *SeqViewFiltered = true;
        }
    });
}

// Builds the level below a study: one section for each distinct file tag, with a row for each
// linked document that carries it. The content and tag indexes stored in the records refer to the
// lists of stf, so these lists must keep their order while the rows exist.
void TSeqTreeHandlers::ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* rec = Rec(tree, node);
    if (!rec || !rec->STFLeafInfo)
        return;
    TDmParse& p = P();
    // 1. The whole study tagging file replaces the header record of this node.
    if (TSTFLeafInfo* full = p.ParseSTFLeafInfo(rec->STFLeafInfo->STFFileName, false)) {
        // The name, the attribute and the leaf list are carried over from the header record, so
        // that replacing it does not lose them.
        full->STFFileName = rec->STFLeafInfo->STFFileName;
        full->ParentSectAttr = rec->STFLeafInfo->ParentSectAttr;
        full->STFLeafInfoList = rec->STFLeafInfo->STFLeafInfoList;
        rec->STFLeafInfo = full;
    }
    TSTFLeafInfo* stf = rec->STFLeafInfo;
    // 2.-3. The distinct tags of the contents that link a document.
    auto sameTag = [](const TSTFFileTag* a, const TSTFFileTag* b) {
        // Of the properties only the number is compared. Two tags of the same name and type with
        // one property each are the same tag, whatever the properties hold.
        return a->Name == b->Name && a->InfoType == b->InfoType
            && a->STFPropertyList.size() == b->STFPropertyList.size();
    };
    QList<TSTFFileTag*> tags;
    auto collect = [&] {
        tags.clear();
        for (int i = 0; i < stf->STFDocContentList.size(); ++i) {
            TSTFDocContent* d = stf->STFDocContentList[i];
            if (!d->LinkLeafInfo)
                continue;
            for (int j = 0; j < d->STFFileTagList.size(); ++j) {
                TSTFFileTag* t = d->STFFileTagList[j];
                if (std::none_of(tags.cbegin(), tags.cend(), [&](const TSTFFileTag* o) { return sameTag(o, t); })) {
                    // The indexes name the first linked content and the position in its list where
                    // the tag was found; the section record takes them over.
                    t->STFDocContentIndex = i;
                    t->STFFileTagIndex = j;
                    tags.append(t);
                }
            }
        }
    };
    collect();
    // With no tag on any linked content, each content gets the same stand-by tag, and the second
    // collect reduces these to a single section. If no content links a document, the list stays
    // empty and no section is made.
    if (tags.isEmpty()) {
        TApplicationInfo* app = p.ApplicationInfo.get();
        for (TSTFDocContent* d : stf->STFDocContentList) {
            if (!app)
                break;
            // The application owns these tags, so nothing here frees them; without an application
            // none can be made.
            TSTFFileTag* t = app->Own<TSTFFileTag>(); // the application's arena
            t->Name = t->InfoType = t->Value = QStringLiteral("Study Documents");
            d->STFFileTagList.append(t);
        }
        collect();
    }
    // 4. Title-list order of the names.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TSTFFileTag* a, const TSTFFileTag* b) { return CompareFileTagsByTitleOrder(a, b) < 0; });
    // 5. One section per tag, its documents from the last content to the first.
    const PItemNodeInfo parentRecord = Rec(tree, tree->GetParent(node));
    // Taken before sections are added, since a composite without a loading row would otherwise
    // give a new section here.
    const PVirtualNode placeholder = tree->GetFirstChild(node);
    tree->BeginUpdate();
    for (const TSTFFileTag* tag : tags) {
        const PVirtualNode section = tree->AddChild(node);
        TItemNodeInfo* sr = Rec(tree, section);
        sr->NodeType = ntSTFSection;
        sr->STFDocContentIndex = tag->STFDocContentIndex;
        sr->STFFileTagIndex = tag->STFFileTagIndex;
        sr->STFLeafInfo = stf;
        sr->ParentItemNodeInfo = parentRecord;
        sr->EditStudy().stfSectionFileTagName = tag->Name;
        sr->BelongToNode = section;
        sr->BelongTovstTree = tree;
        for (int i = stf->STFDocContentList.size() - 1; i >= 0; --i) {
            const TSTFDocContent* d = stf->STFDocContentList[i];
            // A content without tags of its own is listed under those of its parent block. Such
            // inherited tags do not create a section; collect looks at own tags only.
            const QList<TSTFFileTag*>* list = EffectiveTags(d);
            if (!d->LinkLeafInfo || !list
                || std::none_of(list->cbegin(), list->cend(), [&](const TSTFFileTag* t) {
                       // A content that carries tags A and B gets a row in both sections. The
                       // number of properties is not compared here, so sections that differ only
                       // in that list the same documents.
                       return t->Name == tag->Name && t->InfoType == tag->InfoType;
                   }))
                continue;
            const PVirtualNode leafNode = tree->AddChild(section);
            TItemNodeInfo* lr = Rec(tree, leafNode);
            lr->NodeType = ntSTFLeaf;
            lr->STFDocContentIndex = i;
            lr->STFLeafInfo = stf;
            lr->BelongToNode = leafNode;
            lr->BelongTovstTree = tree;
            lr->ParentItemNodeInfo = parentRecord;
        }
    }
    // 6.
    const TItemNodeInfo* pr = Rec(tree, placeholder);
    // The loading row goes last, and only if it is one, so that a real first child is never
    // deleted.
    if (pr && pr->NodeType == ntTempLoading)
        tree->DeleteNode(placeholder);
    tree->EndUpdate();
    tree->Invalidate();
    // The rows are complete by now, so a failure in the review marks is ignored and the study
    // stays usable without them.
    if (Toc && Toc->Review.UserLoggedIn && UpdateReviewIndications) {
        try {
            UpdateReviewIndications(tree, node);
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------- painting

void TSeqTreeHandlers::VSTeCTDSVBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTeCTDSVBeforeItemPaint", [&] {
        // While nodes are being built or removed, their records may not be fit to read, so the
        // code is left alone.
        if (*isRemovingNonChildNodes || *isBuildingHierarchical)
            return;
        // Recomputed before each paint, so the row shows the present state even if a later
        // sequence changed it. For containers the leaf is null and nothing is stored.
        StoreLeafLifecycleCode(ShownLeaf(Rec(tree, node)));
    });
}

void TSeqTreeHandlers::VSTeCTDSVAfterItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    // The empty-node rule runs in the model after each fill and filter, not from here.
    (void)tree;
    (void)node;
}
