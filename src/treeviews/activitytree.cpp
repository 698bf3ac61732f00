// The regulatory-activity trees' own handlers: texts, hints, images, the
// lifecycle code before painting and the mouse press. The other events are
// the table of contents' (Bind).

#include "treeviews/toctree.h"
#include "treeviews/handlerhelpers.h"

#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/treeimages.h"

namespace {

using namespace treehandlers;

// A null leaf counts as not deleted, so callers may test r->LeafInfo before checking that it is
// set.
bool IsDeleteLeaf(const TLeafInfo* leaf)
{
    return leaf && Is(leaf->operation, "delete");
}

// The match is exact and case-sensitive, and an empty string matches none of the codes passed in
// this file.
bool OneOf(const QString& s, std::initializer_list<const char*> values)
{
    for (const char* v : values)
        if (s == QLatin1String(v))
            return true;
    return false;
}

// The operation mark a formatted leaf title starts with: "[" + delete text + "]".
int DeleteMarkLength()
{
    // Measured from the current text on each call, because its length depends on what T returns.
    // If T gave "DELETE", the mark would be "[DELETE]" and the result 8.
    return (QLatin1Char('[') + T("str.delete.Upper") + QLatin1Char(']')).size();
}

} // namespace

// Bind has to come first: the assignments after it replace the handlers for text, hint, images,
// painting, mouse press and node setup, while whatever else Bind installed stays in force.
void TTocTreeHandlers::BindActivityTree(TVirtualStringTree* tree, const QString& hint)
{
    Bind(tree);
    m_activityHints.insert(tree, hint);
    // The map is keyed by the raw tree pointer. Without this removal a later tree allocated at the
    // same address would find the hint of the destroyed one.
    QObject::connect(tree, &QObject::destroyed, [this, tree] { m_activityHints.remove(tree); });
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& s) {
        AVTreeGetText(t, n, s);
    };
    tree->OnGetHint = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, QString& h) { AVTreeGetHint(t, n, h); };
    tree->OnGetImageIndex = [this](TVirtualStringTree* t, PVirtualNode n, TVTImageKind k, TColumnIndex, bool&,
                                   int& i) { AVTreeGetImageIndex(t, n, k, i); };
    tree->OnBeforeItemPaint = [this](TVirtualStringTree* t, QPainter*, PVirtualNode n, const QRect&, bool&) {
        AVTreeBeforeItemPaint(t, n);
    };
    tree->OnMouseDown = [this](TVirtualStringTree* t, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        AVTreeMouseDown(t, x, y);
    };
    // Current activity view: replaced and deleted documents hidden; jp by the table of contents' view.
    tree->OnInitNode = [this](TVirtualStringTree* t, PVirtualNode n) {
        Guarded("AVTreeInitNode", [&] {
            ApplyActivityLifecycleVisibility(t, n, ViewTypeOf(t) == vtCurrentView, InCurrentView(),
                                             P().ApplicationInfo.get());
        });
    };
}

// An empty result means there is nothing to show for the node. AVTreeGetText still writes it over
// the default text, so cases that should keep the default have to be filtered out there and not
// here.
QString TTocTreeHandlers::AVNodeText(TVirtualStringTree* tree, PVirtualNode node)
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
        // The drug names are trimmed for the test but appended as they are. Caption "123456" with
        // "Abc" gives "123456 Abc", while names made of blanks leave "123456" without a trailing
        // space.
        if (OneOf(a.Region, {"us", "cn", "tw", "za", "au"}))
            return a.DrugNames.trimmed().isEmpty() ? a.Caption : a.Caption + QLatin1Char(' ') + a.DrugNames;
        if (OneOf(a.Region, {"eu", "ch", "gc", "jo"})) {
            const TGlobalFilter* f = S().GlobalFilter();
            // With a country filter set the folder name carries it in angle brackets: "app1" and
            // filter "de" give "app1 <de>". A missing filter object is treated like an empty
            // filter.
            return f && !f->CountryFilterStr.isEmpty()
                ? a.AppFolderName + QStringLiteral(" <") + f->CountryFilterStr + QLatin1Char('>')
                : a.AppFolderName;
        }
        if (Is(a.Region, "ca"))
            return a.DrugNames.trimmed().isEmpty() ? a.AppFolderName : a.AppFolderName + QLatin1Char(' ') + a.DrugNames;
        if (Is(a.Region, "jp"))
            return T("ectd.ectd");
        // AVTreeGetText does not get here, as it returns early for regions outside the lists
        // above. A region added here must be added to its list too, or its text will not be shown.
        return QString();
    }
    case ntLeaf: {
        TLeafInfo* leaf = r->LeafInfo;
        if (!leaf)
            return QString();
        QString s;
        if (IsUnderCurrentView(tree, node)) {
            s = P().GetFormattedLeafTitle(r, S().ConfigItem());
            // The cumulative view swaps the plain mark for the longer DeletePrefix text. With an
            // 8-character mark, "[DELETE] Report" is cut to " Report" and the prefix goes in
            // front. This relies on the formatted title of a deleted leaf starting with exactly
            // that mark; otherwise characters of the title itself would be lost.
            if (ViewTypeOf(tree) == vtCumulativeView && IsDeleteLeaf(leaf))
                s = DeletePrefix(leaf, true) + s.mid(DeleteMarkLength());
            if (!leaf->parentSecProperties.isEmpty())
                s += leaf->parentSecProperties;
        } else {
            // Outside the current-view branch a deleted leaf shows the prefix text alone, without
            // its title, and other leaves show the bare title.
            s = IsDeleteLeaf(leaf) ? DeletePrefix(leaf, true) : leaf->title.trimmed();
        }
        // This applies to both branches above, so the addition also follows a delete prefix.
        if (leaf->referSameFile)
            s += r->displayText;
        return s;
    }
    case ntSection:
        return r->SectionInfo ? r->SectionInfo->CompositeName : QString();
    case ntSTFLeaf: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        QString s = d->title.trimmed();
        // The linked leaf's title stands in when the study document has none of its own, so a
        // blank title does not leave the node unnamed while a link exists.
        if (s.isEmpty() && d->LinkLeafInfo)
            s = d->LinkLeafInfo->title;
        // Just the first property is looked at, so a site identifier further down the list is not
        // shown. Type "t" and value "101" add " ([t] site-identifier: 101)".
        if (!d->STFPropertyList.isEmpty() && Is(d->STFPropertyList.first()->Name, "site-identifier")) {
            const TSTFProperty* p = d->STFPropertyList.first();
            s += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ")
                + p->Value + QLatin1Char(')');
        }
        if (const TLeafInfo* leaf = d->LinkLeafInfo)
            s += GetLeafPathSuffix(leaf, region) + leaf->parentSecProperties;
        return s;
    }
    case ntCurrent:
    case ntSubmission:
    case ntTempLoading:
    case ntSTFCompositeSection:
    case ntSTFSection:
    case ntStudySection:
        // These kinds read the same as in the table of contents, so a change to NodeText also
        // changes the activity trees.
        return NodeText(tree, node);
    default:
        return QString();
    }
}

void TTocTreeHandlers::AVTreeGetText(TVirtualStringTree* tree, PVirtualNode node, QString& text)
{
    Guarded("AVTreeGetText", [&] {
        // The early returns below leave text untouched, which is how the default survives. Once
        // past them it is overwritten, even with an empty string.
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        // Application nodes of other regions and other node kinds keep the default text.
        if (r->NodeType == ntApplication) {
            if (!r->AppInfo
                || !OneOf(r->AppInfo->Region, {"us", "cn", "tw", "za", "au", "eu", "ch", "gc", "jo", "ca", "jp"}))
                return;
        } else if (r->NodeType == ntMetadataRoot || r->NodeType == ntMetaData || r->NodeType == ntPhysicsFile
                   || r->NodeType == ntPhysicsFolder) {
            return;
        }
        text = AVNodeText(tree, node);
    });
}

// Parallels AVNodeText, but passes false to DeletePrefix and leaves out the section properties and
// the same-file text that the node text appends.
QString TTocTreeHandlers::AVNodeHint(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    switch (r->NodeType) {
    case ntApplication:
    case ntCurrent:
    case ntSubmission:
    case ntTempLoading:
    case ntStudySection:
        return NodeHint(tree, node);
    case ntSection:
        return r->SectionInfo ? r->SectionInfo->CompositeName : QString();
    case ntLeaf: {
        TLeafInfo* leaf = r->LeafInfo;
        if (!leaf)
            return QString();
        if (IsUnderCurrentView(tree, node)) {
            if (ViewTypeOf(tree) == vtCumulativeView && IsDeleteLeaf(leaf))
                return DeletePrefix(leaf, false);
            return P().GetFormattedLeafTitle(r, S().ConfigItem());
        }
        return IsDeleteLeaf(leaf) ? DeletePrefix(leaf, false) : leaf->title.trimmed();
    }
    default:
        return QString();
    }
}

void TTocTreeHandlers::AVTreeGetHint(TVirtualStringTree* tree, PVirtualNode node, QString& hint)
{
    Guarded("AVTreeGetHint", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        // This list has to match the cases of AVNodeHint. A kind added just here would get an
        // empty hint, and one added just there would keep the default.
        switch (r->NodeType) {
        case ntApplication:
        case ntCurrent:
        case ntSubmission:
        case ntTempLoading:
        case ntSection:
        case ntStudySection:
        case ntLeaf:
            hint = AVNodeHint(tree, node);
            break;
        default: // the default hint
            break;
        }
    });
}

int TTocTreeHandlers::AVStateImage(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    switch (r->NodeType) {
    case ntApplication:
    case ntCurrent:
    case ntSubmission:
        return tree->Expanded(node) ? TreeImage::SequenceOpen : TreeImage::SequenceClosed;
    case ntLeaf: {
        const TLeafInfo* leaf = r->LeafInfo;
        // An unchanged new leaf needs no lifecycle mark, and one whose status has not been
        // computed yet has no meaningful ImageIndex. Both report -1, for no image.
        if (!leaf || (Is(leaf->operation, "new") && leaf->Status == lcsCurrent) || leaf->Status == lcsNotComputed)
            return -1;
        // ImageIndex is filled by AVTreeBeforeItemPaint. The delete operation is tested first, so
        // a deleted leaf gets its own mark whatever status was computed.
        return IsDeleteLeaf(leaf) ? TreeImage::LcDeleteLeaf : leaf->ImageIndex;
    }
    case ntSTFCompositeSection:
    case ntSTFSection:
    case ntStudySection:
    case ntSTFLeaf:
        return StateImage(tree, node);
    default:
        return -1;
    }
}

int TTocTreeHandlers::AVNormalImage(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    switch (r->NodeType) {
    case ntLeaf: {
        const TLeafInfo* leaf = r->LeafInfo;
        // A deleted leaf gets no file icon; its state image alone marks it.
        if (!leaf || IsDeleteLeaf(leaf))
            return -1;
        return P().GetImageIndex(leaf->url);
    }
    case ntSection:
    case ntSTFLeaf:
        return NormalImage(tree, node);
    default:
        return -1;
    }
}

void TTocTreeHandlers::AVTreeGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int& index)
{
    Guarded("AVTreeGetImageIndex", [&] {
        if (!Rec(tree, node) || kind == ikOverlay)
            return;
        const int i = kind == ikState ? AVStateImage(tree, node) : AVNormalImage(tree, node);
        // The two kinds treat -1 differently. A state image of -1 leaves index as the caller set
        // it, while for the other kinds -1 is written and so removes the icon.
        if (i >= 0 || kind != ikState)
            index = i;
    });
}

void TTocTreeHandlers::AVTreeBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("AVTreeBeforeItemPaint", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r || (r->NodeType == ntSTFLeaf && r->STFDocContentIndex == -1))
            return;
        // Kinds other than the two leaf kinds yield null and are left alone, as they carry no
        // lifecycle status of their own.
        TLeafInfo* leaf = r->NodeType == ntLeaf ? r->LeafInfo : r->NodeType == ntSTFLeaf ? GetNodeDataLeaf(r) : nullptr;
        if (!leaf)
            return;
        // jp in the current view: what shows is decided by the view's rule alone.
        if (Is(Region(), "jp") && S().TOCViewType() == vtCurrentView)
            return;
        const quint8 status = GetLeafLifecycleStatus(leaf);
        leaf->Status = status;
        // The status doubles as the image index, so the numbering of the lifecycle states and the
        // order of their images must stay in step. AVStateImage reads both fields.
        leaf->ImageIndex = status;
    });
}

void TTocTreeHandlers::AVTreeMouseDown(TVirtualStringTree* tree, int x, int y)
{
    Guarded("AVTreeMouseDown", [&] {
        // A press on empty space gives null. The flag is then stored before the selection and
        // focus calls, so code triggered by them already sees the value for this press.
        const PVirtualNode node = tree->GetNodeAt(x, y);
        *isEmptyNodeAtXY = node == nullptr;
        if (node)
            tree->SetSelected(node, true);
        // Also called with null, so that a press on empty space moves the focus off the previous
        // node.
        tree->SetFocusedNode(node);
    });
}
