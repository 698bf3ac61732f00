// The tree popup's "Open Application Form" and "Open Cover Letter": the
// documents of the region's form or cover-letter section below the focused
// node.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/mainmessages.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QCoreApplication>
#include <QTabWidget>

#include <exception>

namespace {

// Turns two menu commands into opened documents. Both pick the tree of the active page, look up a
// section tag by region in a fixed table and walk on from the focused node, filling lazily loaded
// children before looking at them. The form command stops at the first matching section it can
// open and opens what lies below it; the cover-letter command searches the whole subtree and opens
// the PDF leaves filed under the tag. Leaves reach the document area through one helper that first
// stamps its tree and node on the record. Both commands warn when nothing was found.
struct TFormTags
{
    const char* Region;
    const char* Form;
    // An empty tag means the region has no such section: for "kr" the cover-letter command skips
    // its walk and goes straight to the warning.
    const char* CoverLetter;
};

// The section tags of the application form and the cover letter by region.
const TFormTags kFormTags[] = {
    {"us", "m1-1-forms", "m1-2-cover-letters"},
    {"eu", "m1-2-form", "m1-0-cover"},
    {"ca", "m1-2-application-information", "m1-0-1-cover-letter"},
    {"jp", "m1-01", "m1-02"},
    {"au", "m1-2-1-app-form", "m1-0-1-cover"},
    {"ch", "m1-2-1-foapplvar", "m1-0-cover"},
    {"za", "m1-2-1-application-form", "m1-0-application-letter"},
    {"gc", "m1-2-form", "m1-0-cover"},
    {"jo", "m1-2-form", "m1-0-cover"},
    {"th", "m1-2-1-form", "m1-0-2-cover-letter"},
    {"tw", "m1-1-1-form", "m1-1-offdoc"},
    {"cn", "cn-1-2", "cn-1-0"},
    {"kr", "m1-2-form", ""},
    {"eaeu", "m1.2.1", "m1.0"},
};

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

void Warn(const QString& key)
{
    MainMessageDlg(TDmParse::LangText(key), kTitle, mtWarning, {mbOK}, true);
}

// A null node gives a null record, so the result of GetFirstChild can be passed in unchecked.
TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// A node whose children wait behind the loading placeholder gets them now.
void LoadChildren(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
    if (!first || first->NodeType != ntTempLoading)
        return;
    // Expanding is what brings in the real children; the collapse then leaves the node closed, and
    // the update bracket keeps both steps from being painted.
    tree->BeginUpdate();
    tree->SetExpanded(node, true);
    tree->SetExpanded(node, false);
    tree->EndUpdate();
}

} // namespace

// Matches the region exactly and case-sensitively. "ca" with coverLetter true gives
// "m1-0-1-cover-letter"; an unknown or empty region gives an empty string, which both commands
// treat as nothing to find.
QString TFrmMain::FormSectionTag(const QString& region, bool coverLetter)
{
    for (const TFormTags& t : kFormTags)
        if (region == QLatin1String(t.Region))
            return QString::fromLatin1(coverLetter ? t.CoverLetter : t.Form);
    return QString();
}

TVirtualStringTree* TFrmMain::FocusedDocumentTree() const
{
    QWidget* page = pcLeft->currentWidget();
    TVirtualStringTree* tree = page == tsTOC ? VSTeCTDTOC->Tree()
                               : page == tsSequenceView ? VSTeCTDSV->Tree()
                                                        : nullptr;
    // Callers may use FocusedNode() on the result without a check, since an empty tree or one
    // without focus is turned into null here.
    return tree && tree->GetFirst() && tree->FocusedNode() ? tree : nullptr;
}

void TFrmMain::OpenTreeLeaf(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r || r->NodeType != ntLeaf)
        return;
    // The record must know its tree and node before it is handed on, because
    // OpenOrActivateDocument receives nothing but the record.
    r->BelongTovstTree = tree;
    r->BelongToNode = node;
    OpenOrActivateDocument(r);
}

// Depth first: what lies below a child is opened before the child itself. Without the load at the
// top, the loop would meet just the placeholder, which is no leaf.
void TFrmMain::OpenLeavesUnderNode(TVirtualStringTree* tree, PVirtualNode node)
{
    LoadChildren(tree, node);
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        OpenLeavesUnderNode(tree, c);
        OpenTreeLeaf(tree, c);
    }
}

void TFrmMain::OpenApplicationForm1Click()
{
    TVirtualStringTree* tree = FocusedDocumentTree();
    if (!tree)
        return;
    const PVirtualNode focused = tree->FocusedNode();
    LoadChildren(tree, focused);
    const QString region = m_dmParse->ApplicationInfo ? m_dmParse->ApplicationInfo->Region : QString();
    QString tag = FormSectionTag(region, false);
    // These two regions compare the whole name, ignoring case. By containment a parent section
    // "m1" would already match the "jp" tag "m1-01".
    const bool exact = region == QLatin1String("jp") || region == QLatin1String("eaeu");
    const int steps = tree->TotalCount();
    PVirtualNode n = focused;
    for (int i = 0; n && i <= steps; ++i, n = tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (!r)
            continue;
        // The walk may start on a submission, but the next one ends it, so forms of a following
        // sequence are not opened.
        if (n != focused && r->NodeType == ntSubmission)
            break;
        // Loaded before the loop advances, so that GetNext can step down into the new children.
        LoadChildren(tree, n);
        if (r->NodeType != ntSection || !r->SectionInfo || tag.isEmpty())
            continue;
        const QString& name = r->SectionInfo->TagName;
        // The tag has to contain the section name, not the other way round: with "eu", a section
        // named "m1-2" matches "m1-2-form".
        bool match = exact ? name.compare(tag, Qt::CaseInsensitive) == 0 : !name.isEmpty() && tag.contains(name);
        if (!match && region == QLatin1String("ca") && tag != QLatin1String("m1-2-1-application-forms")) {
            tag = QStringLiteral("m1-2-1-application-forms");
            match = !name.isEmpty() && tag.contains(name);
        }
        if (!match)
            continue;
        try {
            OpenLeavesUnderNode(tree, n);
        } catch (const std::exception& e) {
            // A failed section is logged and the walk goes on, so a later match can still be
            // opened; leaves opened before the failure stay open.
            LogError(QStringLiteral("TFrmMain.OpenApplicationForm1Click() error message: ") + QString::fromUtf8(e.what()));
            QCoreApplication::processEvents();
            continue;
        }
        UpdateDocumentItems();
        return;
    }
    Warn(QStringLiteral("msg.form.node.not.exist"));
}

// Returns whether a letter or a sub-section of the letter section was seen, not whether a document
// was opened. The tag is compared exactly, including case.
bool TFrmMain::OpenCoverLetters(TVirtualStringTree* tree, PVirtualNode node, const QString& tag, const QString& region)
{
    bool found = false;
    LoadChildren(tree, node);
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (!r)
            continue;
        if (r->NodeType == ntSection && r->SectionInfo) {
            const TSectionInfo* parent = r->SectionInfo->parentSectionInfo;
            if (parent && parent->TagName == tag) {
                // The letters filed in sub-sections of the cover-letter section.
                found = true;
                // Leaves in a sub-section carry that section's name, so it becomes the tag for the
                // level below. The call stands left of the || because a found that is already true
                // would otherwise skip the recursion.
                found = OpenCoverLetters(tree, c, r->SectionInfo->TagName, region) || found;
            } else {
                found = OpenCoverLetters(tree, c, tag, region) || found;
            }
            continue;
        }
        found = OpenCoverLetters(tree, c, tag, region) || found;
        if (r->NodeType != ntLeaf || !r->LeafInfo || r->LeafInfo->SectionNodeName != tag)
            continue;
        found = true;
        // found is set before this test, so a level ended by a non-PDF letter still counts and
        // brings no warning. "eaeu" opens its letters whatever their type.
        if (region != QLatin1String("eaeu") && GetImageIndex(r->LeafInfo->url) != 2)
            break; // a letter that is not a PDF ends this level
        OpenTreeLeaf(tree, c);
    }
    return found;
}

void TFrmMain::OpenCoverLetter1Click()
{
    TVirtualStringTree* tree = FocusedDocumentTree();
    if (!tree)
        return;
    const QString region = m_dmParse->ApplicationInfo ? m_dmParse->ApplicationInfo->Region : QString();
    const QString tag = FormSectionTag(region, true);
    const bool found = !tag.isEmpty() && OpenCoverLetters(tree, tree->FocusedNode(), tag, region);
    // Runs even when nothing was found, unlike in the form command, which refreshes after a
    // success alone.
    UpdateDocumentItems();
    if (!found)
        Warn(QStringLiteral("msg.coverletter.node.not.exist"));
}
