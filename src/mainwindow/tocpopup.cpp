/*
 * Decides what the context menu of a contents tree offers for the focused node and puts the result
 * on the menu. BuildTocPopupMenu arranges the actions once, ComputeTocPopupState turns a context
 * into a TTocPopupState without touching a widget, and ApplyTocPopupState copies that state to the
 * actions, so the menu must be built before a state is applied. The item name ties the steps
 * together: it is the key in kItems, in the state's Items and the action's object name, so a
 * renamed item must change in all three. While computing, later settings override earlier ones,
 * which makes the order of the statements matter. Computing also writes to the tree's data: the
 * lifecycle status of a leaf and the M1 mark of a section.
 */
#include "mainwindow/tocpopup.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"

#include <QAction>
#include <QMenu>

namespace {

// The menu's items; HasCommand tells whether the main window binds a command.
const QList<TTocPopupItem> kItems = {
    {"miOpenNewTab", "&Open", true},
    {"miOpenFile", "Open in &New Window", true},
    {"mniOpenInDefaultPDFReader1", "Open in &default PDF Reader", true},
    {"mniOpenInIEBrowser1", "Open in IE &Browser", true},
    {"mniLocateInWindowsExploreToc", "&Locate in File Manager", true},
    {"SubmissionHistory1", "&View Revisions", true},
    {"LeafListreferrencedthesamefile1", "Leafs reference the same file", true},
    {"SubmissionMatrix1", "&Tracking Table", true},
    {"miExpandAll", "&Expand All", true},
    {"miCollapseAll", "Co&llapse All", true},
    {"SwitchViewType", "Switch to Cu&mulative View", true},
    {"miHierarchicalDisplay1", "Hierarchical Display", false},
    {"miSequentialDisplay1", "Sequential Display", true},
    {"GroupByRelatedSequence2", "&Group by Related Sequence", false},
    {"ActivityView1", "&Regulatory Activity View", true},
    {"Viewthissectiononly1", "&View this section only", true},
    {"miNotes", "&Notes...", true},
    {"miTasks", "&Tasks...", true},
    {"miSetReviewStatus", "&Set Review Status...", true},
    {"miSetReviewStatusLeaf", "Set &Review Status", true},
    {"SetRegulatoryStatus1", "Set Regulatory Status", true},
    {"OpenCoverLetter1", "Open Cover Letter", true},
    {"OpenApplicationForm1", "Open Application Form", true},
    {"miCopyLink", "&Copy Link", true},
    {"miAddToPrint", "Add To Print &Job", true},
    {"AddToOfflineWorkspace1", "Add To &Bookmarks", true},
    {"miAddToMyDocumentList", "Add To My &Document List", true},
    {"ValidateV1", "&Verify Checksum", true},
    {"ExporttoWordDocument1", "E&xport Table of Contents...", true},
    {"mniExportCurrentView", "Export Baseline Sequence", true},
    {"mniSaveSection", "Export Section", true},
    {"miProperties", "&Chronology", true},
};

// Texts for keys the language file may lack.
const QHash<QString, QString>& FallbackTexts()
{
    // Built on the first call and shared afterwards, so callers may keep the reference.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("msg.mainunit.mi.open"), QStringLiteral("&Open")},
        {QStringLiteral("msg.mainunit.mi.properties"), QStringLiteral("&Properties...")},
        {QStringLiteral("msg.mainunit.mi.chronology"), QStringLiteral("&Chronology")},
        {QStringLiteral("msg.mainunit.mi.subm.info"), QStringLiteral("Submission &Information...")},
        {QStringLiteral("msg.mainunit.mi.to.current.view"), QStringLiteral("Switch to Cu&rrent View")},
        {QStringLiteral("msg.mainunit.mi.to.cumulative.view"), QStringLiteral("Switch to Cu&mulative View")},
        {QStringLiteral("msg.mainunit.mi.save"), QStringLiteral("&Save...")},
        {QStringLiteral("msg.mainunit.mi.open.in.new.window"), QStringLiteral("Open in &New Window")},
        {QStringLiteral("str.view.all.sections"), QStringLiteral("&View all sections")},
        {QStringLiteral("str.view.this.section.only"), QStringLiteral("&View this section only")},
        {QStringLiteral("ectd.current"), QStringLiteral("Current")},
        {QStringLiteral("ectd.cumulative"), QStringLiteral("Cumulative")},
        {QStringLiteral("ectd.current.view"), QStringLiteral("Current View")},
        {QStringLiteral("ectd.cumulative.view"), QStringLiteral("Cumulative View")},
        {QStringLiteral("str.export.section.to.folder"), QStringLiteral("Export the section to a folder")},
        {QStringLiteral("msg.mainunit.mi.save.title"), QStringLiteral("Save As")},
    };
    return texts;
}

// Exact, case-sensitive comparison: "new" matches "new" but not "New". Callers that must accept
// other spellings lower the text first, as IsDelete does.
bool Is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

// Accepts any letter case. A null leaf gives false, the same answer as for a leaf that still
// exists, so callers test for null before they use the result.
bool IsDelete(const TLeafInfo* leaf)
{
    return leaf && leaf->operation.toLower() == QLatin1String("delete");
}

// Builds the state item by item.
class TBuilder
{
public:
    explicit TBuilder(TTocPopupState& s) : m_s(s)
    {
        // Gives each item of kItems an entry in advance. HideAll can reach only entries that
        // exist, and ApplyTocPopupState leaves an action alone when the state has no entry for it.
        for (const TTocPopupItem& i : kItems)
            m_s.Items.insert(QString::fromLatin1(i.Name), TTocPopupItemState{});
    }
    // Creates an entry when the name is unknown, so a mistyped name raises no error: the setting
    // lands in an entry that no action looks up.
    TTocPopupItemState& operator[](const char* name) { return m_s.Items[QString::fromLatin1(name)]; }
    void Show(std::initializer_list<const char*> names, bool visible = true)
    {
        // Only visibility changes here; whether an item is enabled is kept separately, so a shown
        // item may still be greyed out.
        for (const char* n : names)
            (*this)[n].Visible = visible;
    }
    void Hide(std::initializer_list<const char*> names) { Show(names, false); }
    void Enable(std::initializer_list<const char*> names, bool enabled = true)
    {
        for (const char* n : names)
            (*this)[n].Enabled = enabled;
    }
    void HideAll()
    {
        // Runs over the stored entries instead of a list of names, so an item added to kItems is
        // covered without a change here.
        for (auto it = m_s.Items.begin(); it != m_s.Items.end(); ++it)
            it->Visible = false;
        m_s.SeparatorN13Visible = false;
    }
    // Open, Open in New Window, View Revisions / Expand All, Collapse All / Verify Checksum.
    void SetPopupItemsEnabled(bool open, bool newWindow, bool revisions, bool expand, bool collapse, bool verify)
    {
        (*this)["miOpenNewTab"].Enabled = open;
        (*this)["miOpenFile"].Enabled = newWindow;
        (*this)["SubmissionHistory1"].Enabled = revisions;
        (*this)["miExpandAll"].Enabled = expand;
        (*this)["miCollapseAll"].Enabled = collapse;
        (*this)["ValidateV1"].Enabled = verify;
    }
    // Stores the key, not the text. The translation happens in ApplyTocPopupState, so a computed
    // state does not depend on the language.
    void Caption(const char* name, const char* key) { (*this)[name].CaptionKey = QString::fromLatin1(key); }
    // Once set, the image counts as given even when it is 0; that differs from an item whose image
    // was never set.
    void Image(const char* name, int image) { (*this)[name].Image = image; }

private:
    // A reference to the caller's state: each change shows there at once, and the state must
    // outlive the builder.
    TTocPopupState& m_s;
};

// Matches the region code exactly, letter case included; an empty list or an unknown region gives
// false.
bool ReviewDialogRegion(const QString& region, std::initializer_list<const char*> list)
{
    for (const char* r : list)
        if (region == QLatin1String(r))
            return true;
    return false;
}

// Notes, Tasks and Set Review Status... of sequences, sections and study nodes.
void NodeReviewItems(TBuilder& b, const TTocPopupContext& c)
{
    // Without a logged-in user the three items stay as the base state left them. Whether reviewing
    // is configured is not tested here; the final adjustments of ComputeTocPopupState hide the
    // items in that case.
    if (!c.UserLoggedIn)
        return;
    // Only the exact text "0" hides Notes, and likewise Tasks; an empty setting shows them. Set
    // Review Status works the other way round and needs exactly "2".
    b["miNotes"].Visible = !Is(c.reviewNote, "0");
    b["miTasks"].Visible = !Is(c.createTask, "0");
    b["miSetReviewStatus"].Visible = Is(c.reviewStatus, "2");
}

// Notes, Tasks and the quick status submenu of leaves and study leaves.
void LeafReviewItems(TBuilder& b, TTocPopupState& s, const TTocPopupContext& c)
{
    // Must run on a state whose base is already set, since it returns early without resetting
    // anything.
    if (!c.ReviewConfigured)
        return;
    if (c.UserLoggedIn) {
        b["miNotes"].Visible = !Is(c.reviewNote, "0");
        b["miTasks"].Visible = !Is(c.createTask, "0");
    }
    if (c.UserLoggedIn && Is(c.reviewStatus, "2")) {
        // A leaf gets the submenu in place of the dialog item, so the two are not offered side by
        // side.
        b["miSetReviewStatus"].Visible = false;
        b["miSetReviewStatusLeaf"].Visible = true;
        // Approval, which the quick list leaves out, has its own submenu.
        b["SetRegulatoryStatus1"].Visible = true;
        QList<TTocReviewMenuEntry> entries;
        for (const QString& text : c.ReviewStatusList) {
            // Compared without regard to case, unlike the image choice below: if c.Approved is
            // "Approved", an entry "approved" is left out too.
            if (text.compare(c.Approved, Qt::CaseInsensitive) == 0)
                continue;
            // The first match decides, and a status that equals none of the three names keeps 0. A
            // list holding c.NotReviewed, c.Approved, c.QCPass and an extra status thus gives
            // three entries with the images -1, 47 and 0.
            int image = 0;
            if (text == c.NotReviewed)
                image = -1;
            else if (text == c.NeedAttention)
                image = 46;
            else if (text == c.QCPass)
                image = 47;
            entries.append({text, image});
        }
        // Assigned even when no entry is left, so that ApplyTocPopupState empties the submenu. An
        // unset value would leave the entries of the previous leaf standing.
        s.ReviewSubmenu = entries;
    }
}

// The "new" leaf's lifecycle test: View Revisions disabled when nothing later changes it.
void NewLeafRevisions(TBuilder& b, TLeafInfo* leaf)
{
    // Stores the fresh status in the leaf itself, where it remains after the menu is closed. The
    // leaf must not be null; both callers have tested it.
    leaf->Status = GetLeafLifecycleStatus(leaf);
    // Only ever switches the item off, so it has to run after SetPopupItemsEnabled, which would
    // otherwise switch it on again.
    if (leaf->Status == lcsCurrent)
        b["SubmissionHistory1"].Enabled = false;
}

// Sets the items of a plain leaf from general to special: the deleted or existing state first,
// then file kind, lifecycle and region, and last the online mode. A null leaf stops after the
// general visibility, with Open and Open in New Window still disabled by the base state.
void LeafState(TBuilder& b, TTocPopupState& s, const TTocPopupContext& c, TLeafInfo* leaf)
{
    b.Show({"LeafListreferrencedthesamefile1", "miOpenFile", "mniLocateInWindowsExploreToc", "miAddToMyDocumentList"});
    b.Hide({"miExpandAll", "miCollapseAll", "ExporttoWordDocument1"});
    if (!leaf)
        return;
    if (!IsDelete(leaf)) {
        b["miCopyLink"].Visible = true;
        b.SetPopupItemsEnabled(true, true, true, false, false, true);
        b.Enable({"mniLocateInWindowsExploreToc", "miAddToMyDocumentList"});
        LeafReviewItems(b, s, c);
        // The ending decides, in any letter case. In the "eaeu" region the recorded file type is
        // tried as well, so a leaf whose URL does not end in ".pdf" can still qualify.
        if (leaf->OriginalURL.toLower().endsWith(QLatin1String(".pdf"))
            || (Is(c.Region, "eaeu") && leaf->EAEU().EAEUFileType.toLower().endsWith(QLatin1String(".pdf"))))
            b["mniOpenInDefaultPDFReader1"].Visible = true;
    } else {
        // View Revisions is the one of these six that stays enabled, so the history of a deleted
        // leaf can still be opened.
        b.SetPopupItemsEnabled(false, false, true, false, false, false);
        b.Enable({"miAddToPrint", "mniLocateInWindowsExploreToc", "AddToOfflineWorkspace1", "miAddToMyDocumentList"},
                 false);
    }
    b["SubmissionHistory1"].Visible = c.Backbone == btApplication;
    // For this image index the same item carries the Save caption instead of the new-window one,
    // and the print job is refused. It follows the branches above, so nothing there can enable
    // printing again.
    if (GetImageIndex(leaf->url) == 11) {
        b.Caption("miOpenFile", "msg.mainunit.mi.save");
        b["miAddToPrint"].Enabled = false;
    } else {
        b.Caption("miOpenFile", "msg.mainunit.mi.open.in.new.window");
    }
    if (Is(leaf->operation, "new"))
        NewLeafRevisions(b, leaf);
    // The base state disabled this item; it becomes usable only here, for a leaf marked as sharing
    // its file outside "jp".
    if (leaf->referSameFile && !Is(c.Region, "jp"))
        b["LeafListreferrencedthesamefile1"].Enabled = true;
    // Region "jp" also treats "New", "NEW" and a blank operation as new. The exact "new" was
    // handled above and is excluded, so the lifecycle is worked out once: "New" fails the first
    // test above and passes this one.
    if (Is(c.Region, "jp") && !Is(leaf->operation, "new")
        && (leaf->operation.toLower() == QLatin1String("new") || leaf->operation.trimmed().isEmpty()))
        NewLeafRevisions(b, leaf);
    // Has to follow the Show calls and the branch for existing leaves, which made Copy Link and
    // Locate visible.
    if (Is(c.Region, "eaeu"))
        b.Hide({"ValidateV1", "miCopyLink", "mniLocateInWindowsExploreToc"});
    if (c.Online)
        b["mniLocateInWindowsExploreToc"].Visible = false;
}

// The study counterpart of LeafState. The node does not hold the leaf directly: it is reached
// through the study's document list and the index kept in the node, and what depends on the leaf
// is set only when that path leads to one.
void StudyLeafState(TBuilder& b, TTocPopupState& s, const TTocPopupContext& c, const TItemNodeInfo* r)
{
    b.Show({"LeafListreferrencedthesamefile1", "miOpenFile", "miCopyLink", "mniLocateInWindowsExploreToc",
            "miAddToMyDocumentList"});
    b.Hide({"miExpandAll", "miCollapseAll", "ExporttoWordDocument1"});
    b.Caption("miOpenFile", "msg.mainunit.mi.open.in.new.window");
    b.SetPopupItemsEnabled(true, true, true, false, false, true);
    const TSTFDocContent* doc = nullptr;
    // Checks both ends of the index: with 3 documents, 0 to 2 are accepted, while -1 or 3 leave
    // doc null instead of reading outside the list.
    if (r->STFLeafInfo && r->STFDocContentIndex >= 0 && r->STFDocContentIndex < r->STFLeafInfo->STFDocContentList.size())
        doc = r->STFLeafInfo->STFDocContentList.at(r->STFDocContentIndex);
    // Both the document and its link may be null; then only the general items set above apply.
    if (TLeafInfo* leaf = doc ? doc->LinkLeafInfo : nullptr) {
        b["mniLocateInWindowsExploreToc"].Enabled = true;
        if (leaf->referSameFile && !Is(c.Region, "jp"))
            b["LeafListreferrencedthesamefile1"].Enabled = true;
        if (Is(leaf->operation, "new"))
            NewLeafRevisions(b, leaf);
        if (IsDelete(leaf)) {
            b.Enable({"miAddToPrint", "mniLocateInWindowsExploreToc", "AddToOfflineWorkspace1",
                      "miAddToMyDocumentList"},
                     false);
        } else {
            // Switched on here and not with the general items, so a document whose leaf is not
            // found does not get it explicitly enabled.
            b["miAddToMyDocumentList"].Enabled = true;
            LeafReviewItems(b, s, c);
            if (leaf->OriginalURL.toLower().endsWith(QLatin1String(".pdf")))
                b["mniOpenInDefaultPDFReader1"].Visible = true;
        }
    }
    // Placed outside the leaf test so that it also holds when no leaf was found.
    if (c.Online)
        b["mniLocateInWindowsExploreToc"].Visible = false;
}

} // namespace

// Passes the built-in English text as the fallback, or the key itself when the table has none, so
// a key unknown to both still shows as readable text and not as a blank item.
QString TocPopupText(const QString& key)
{
    return LangTextOr(key, FallbackTexts().value(key, key));
}

const QList<TTocPopupItem>& TocPopupItems()
{
    return kItems;
}

// Reading an unknown name yields one shared default entry and adds nothing to Items, unlike the
// builder's operator. A reference to a found entry is valid only while this state exists and its
// Items are unchanged.
const TTocPopupItemState& TTocPopupState::operator[](const char* name) const
{
    static const TTocPopupItemState none;
    const auto it = Items.constFind(QString::fromLatin1(name));
    return it == Items.constEnd() ? none : *it;
}

// Works in layers: base state, page, node kind, final adjustments. Each layer may undo the one
// before, so a new rule belongs in the latest layer that must not be overridden. The early returns
// skip the final adjustments.
TTocPopupState ComputeTocPopupState(const TTocPopupContext& c)
{
    TTocPopupState s;
    TBuilder b(s);
    // Stays null when either the tree or the node is missing. The two cases part below: no node
    // gives an empty menu, a node without data keeps the base state.
    TItemNodeInfo* r = c.Tree && c.Node ? c.Tree->GetNodeData<TItemNodeInfo>(c.Node) : nullptr;
    // 1. Nothing focused: an empty menu.
    if (!c.Node) {
        b.HideAll();
        return s;
    }

    // 2. Base state (every item starts hidden).
    b.Enable({"LeafListreferrencedthesamefile1", "OpenCoverLetter1", "OpenApplicationForm1"}, false);
    b.Show({"miOpenNewTab", "ExporttoWordDocument1", "miExpandAll", "miCollapseAll", "miAddToPrint",
            "AddToOfflineWorkspace1", "ValidateV1", "SubmissionHistory1", "miProperties"});
    b.Caption("miOpenNewTab", "msg.mainunit.mi.open");
    b.Image("miExpandAll", 18);
    b.Enable({"miAddToPrint", "AddToOfflineWorkspace1", "miProperties"});
    b.Caption("miProperties", "msg.mainunit.mi.properties");
    b.Image("miProperties", 23);
    // Of these six only Verify Checksum starts enabled; the node kinds below pass their own set of
    // six and so replace all of these values.
    b.SetPopupItemsEnabled(false, false, false, false, false, true);

    // 3. The tree of the page.
    if (c.Page == TTocPopupContext::pgOther)
        return s;
    // From here on the tree, the node and its data are known to exist, which the tests below rely
    // on.
    if (!r)
        return s;
    // The contents page and the sequence page each keep their own setting, so narrowing one does
    // not alter the caption on the other.
    const bool sectionOnly = c.Page == TTocPopupContext::pgTOC ? c.TocSectionOnly : c.SeqSectionOnly;
    s.ViewSectionOnlyTag = sectionOnly ? 1 : 0;
    // The caption names what a click will do, not the present state: with the section-only view
    // on, it offers all sections.
    b.Caption("Viewthissectiononly1", sectionOnly ? "str.view.all.sections" : "str.view.this.section.only");
    const bool underCurrent = IsUnderCurrentView(c.Tree, c.Node);
    const bool app = c.Backbone == btApplication;
    const bool eaeu = Is(c.Region, "eaeu");

    // 4. By the node's kind.
    switch (r->NodeType) {
    case ntApplication:
        if (eaeu) {
            b.HideAll();
            // Returning here skips the final adjustments, which could only hide or disable more in
            // a menu that is already empty.
            return s;
        }
        b.Caption("miProperties", "msg.mainunit.mi.chronology");
        b.Image("miProperties", 0);
        b.Hide({"miOpenNewTab", "SubmissionHistory1"});
        b.SetPopupItemsEnabled(false, false, false, true, true, true);
        b.Hide({"miExpandAll", "miCollapseAll"});
        if (Is(c.Region, "eu")) {
            if (app) {
                b["miProperties"].Visible = false;
                b["SubmissionMatrix1"].Visible = true;
            } else if (c.Backbone == btSubmission) {
                b.Hide({"miProperties", "SubmissionMatrix1"});
            }
        }
        b.Enable({"miAddToPrint", "AddToOfflineWorkspace1"}, false);
        break;
    case ntCurrent:
        b.Hide({"miOpenNewTab", "SubmissionHistory1"});
        b.SetPopupItemsEnabled(false, false, false, true, true, true);
        if (app) {
            b["SwitchViewType"].Visible = true;
            // Offers the opposite of the view in use: vtCumulativeView gives the key for the
            // current view, any other view the key for the cumulative one.
            b.Caption("SwitchViewType", c.ViewType == vtCumulativeView ? "msg.mainunit.mi.to.current.view"
                                                                       : "msg.mainunit.mi.to.cumulative.view");
            b["miProperties"].Enabled = false;
            b.Image("miProperties", 0);
            b.Hide({"miExpandAll", "miCollapseAll"});
            b["mniExportCurrentView"].Visible = true;
        }
        // Comes after the application branch because it takes back the export item shown there.
        if (eaeu)
            b.Hide({"ValidateV1", "ExporttoWordDocument1", "mniExportCurrentView", "miProperties"});
        break;
    case ntSubmission: {
        if (app)
            b["Viewthissectiononly1"].Visible = true;
        b.Hide({"miOpenNewTab", "SubmissionHistory1"});
        b.Caption("miProperties", "msg.mainunit.mi.subm.info");
        b.Image("miProperties", 0);
        b.SetPopupItemsEnabled(false, false, false, true, true, true);
        // The sequence's own region goes before that of the context. It counts only for the "jp"
        // test below; the other region tests of this case use c.Region.
        const QString seqRegion = r->SubmInfo ? r->SubmInfo->Region : c.Region;
        if (!Is(seqRegion, "jp") && app)
            b["ActivityView1"].Visible = true;
        if (ReviewDialogRegion(c.Region, {"us", "ch", "au", "eu", "gc", "jo", "ca", "th", "za", "cn", "eaeu"})) {
            b["OpenCoverLetter1"].Visible = true;
            // The item stays visible but greyed out when the sequence data is missing or carries
            // no cover letter mark.
            b["OpenCoverLetter1"].Enabled = r->SubmInfo && r->SubmInfo->ShowCoverLetterMenu;
        }
        b["OpenApplicationForm1"].Visible = true;
        b["OpenApplicationForm1"].Enabled = true;
        b.Hide({"miExpandAll", "miCollapseAll"});
        if (c.Page == TTocPopupContext::pgTOC)
            b["mniExportCurrentView"].Visible = true;
        NodeReviewItems(b, c);
        // Takes back the activity view that the test above may have shown, so it must stay below
        // it.
        if (Is(c.Region, "kr"))
            b["ActivityView1"].Visible = false;
        if (eaeu)
            b.Hide({"ActivityView1", "ValidateV1", "ExporttoWordDocument1", "mniExportCurrentView", "miProperties"});
        break;
    }
    case ntSection: {
        b["Viewthissectiononly1"].Visible = true;
        b.Hide({"miOpenNewTab", "SubmissionHistory1"});
        b.SetPopupItemsEnabled(false, false, false, true, true, true);
        if (!IsModuleNode(c.Node, c.Tree))
            b["miAddToMyDocumentList"].Visible = true;
        if (IsM1ModuleNode(c.Tree, c.Node)) {
            // Marks the section in the tree's own data, so the mark outlives this call and depends
            // on the menu having been computed for the node.
            if (r->SectionInfo)
                r->SectionInfo->IsM1SectionNode = true;
            b.Caption("miProperties", "msg.mainunit.mi.subm.info");
            b.Image("miProperties", 0);
            // Under the current view the properties are hidden, and the cover letter and
            // application form are not offered.
            if (underCurrent) {
                b["miProperties"].Visible = false;
            } else {
                if (ReviewDialogRegion(c.Region, {"us", "ch", "ca", "eu", "gc", "au", "th", "tw", "eaeu", "za"})) {
                    // The section's own sequence is preferred, then the one of the node. If both
                    // are missing, the cover letter item is shown disabled.
                    const TSubmissionInfo* seq = r->SectionInfo ? r->SectionInfo->SubmInfo : nullptr;
                    if (!seq)
                        seq = r->SubmInfo;
                    b["OpenCoverLetter1"].Visible = true;
                    b["OpenCoverLetter1"].Enabled = seq && seq->ShowCoverLetterMenu;
                }
                b["OpenApplicationForm1"].Visible = true;
                b["OpenApplicationForm1"].Enabled = true;
            }
        } else if (!r->SectionInfo || r->SectionInfo->PropertyValueObjectList.IsEmpty()) {
            // Reached only outside M1: a section with no data or an empty property list has
            // nothing to show, so the item is disabled rather than hidden.
            b["miProperties"].Enabled = false;
            b.Image("miProperties", 0);
        }
        b["mniSaveSection"].Visible = c.Page == TTocPopupContext::pgTOC;
        if (underCurrent)
            b.Hide({"miNotes", "miTasks", "miSetReviewStatus"});
        else
            NodeReviewItems(b, c);
        if (eaeu)
            b.Hide({"ValidateV1", "ExporttoWordDocument1", "mniExportCurrentView", "miProperties", "mniSaveSection"});
        break;
    }
    case ntLeaf:
        LeafState(b, s, c, r->LeafInfo);
        break;
    case ntSTFCompositeSection:
        b.SetPopupItemsEnabled(false, false, false, true, true, false);
        NodeReviewItems(b, c);
        // Must follow NodeReviewItems, which knows nothing of the view and may just have shown
        // these three items.
        if (underCurrent)
            b.Hide({"miNotes", "miTasks", "miSetReviewStatus"});
        b.Hide({"miOpenNewTab", "miOpenFile"});
        break;
    case ntSTFSection:
        b["miProperties"].Visible = false;
        b.SetPopupItemsEnabled(false, false, false, true, true, false);
        NodeReviewItems(b, c);
        if (underCurrent)
            b.Hide({"miNotes", "miTasks", "miSetReviewStatus"});
        break;
    case ntSTFLeaf:
        StudyLeafState(b, s, c, r);
        break;
    case ntStudySection:
        b.Hide({"miOpenNewTab", "SubmissionHistory1"});
        b.SetPopupItemsEnabled(false, false, false, true, true, true);
        b.Show({"miAddToPrint", "AddToOfflineWorkspace1", "miAddToMyDocumentList"});
        if (underCurrent)
            b.Hide({"miNotes", "miTasks", "miSetReviewStatus"});
        break;
    case ntMetaData:
    case ntMetadataRoot: {
        // Either sign of children is enough. With neither, both items are hidden and disabled
        // together.
        const bool children = c.Tree->ChildCount(c.Node) > 0 || c.Tree->HasChildren(c.Node);
        b.Show({"miExpandAll", "miCollapseAll"}, children);
        b.Enable({"miExpandAll", "miCollapseAll"}, children);
        b.Hide({"miAddToPrint", "AddToOfflineWorkspace1", "ValidateV1", "ExporttoWordDocument1", "miProperties",
                "miOpenNewTab", "SubmissionHistory1"});
        break;
    }
    default:
        break;
    }

    // 5. Final adjustments.
    if (!c.ReviewConfigured) {
        b.Hide({"miNotes", "miTasks", "miSetReviewStatus", "miSetReviewStatusLeaf", "SetRegulatoryStatus1",
                "miAddToMyDocumentList"});
        s.SeparatorN13Visible = false;
        // Dropping the list, rather than leaving an empty one, tells ApplyTocPopupState not to
        // touch the submenu.
        s.ReviewSubmenu.reset();
    }
    b.Hide({"miHierarchicalDisplay1", "miSequentialDisplay1"});
    // Overrides the sequence and section cases, which show this item without looking at these two
    // backbones.
    if (c.Backbone == btNeeSApp || c.Backbone == btNeeSSubm)
        b["Viewthissectiononly1"].Visible = false;
    // A running verification only greys the item out, while online mode below removes it; when
    // both hold, it is hidden.
    if (c.Verifying)
        b["ValidateV1"].Enabled = false;
    if (c.Online)
        b["ValidateV1"].Visible = false;
    return s;
}

// Reuses actions already in the menu, matched by object name, and creates the others, so commands
// bound to existing actions are kept. The result maps object names to actions and also includes
// named actions that kItems does not list.
QHash<QString, QAction*> BuildTocPopupMenu(QMenu* menu)
{
    QHash<QString, QAction*> actions;
    for (QAction* a : menu->actions())
        if (!a->objectName().isEmpty())
            actions.insert(a->objectName(), a);
    // Separators between the groups, before the item named.
    static const QStringList separatorsBefore = {
        QStringLiteral("SubmissionHistory1"), QStringLiteral("miExpandAll"), QStringLiteral("SwitchViewType"),
        QStringLiteral("miNotes"), QStringLiteral("OpenCoverLetter1"), QStringLiteral("miCopyLink"),
        QStringLiteral("ExporttoWordDocument1"), QStringLiteral("miProperties")};
    QList<QAction*> ordered;
    // First pass: takes each known action out of the menu and notes it in the order of kItems.
    // removeAction does not delete the action, and it does nothing for one that was just created.
    for (const TTocPopupItem& item : kItems) {
        const QString name = QString::fromLatin1(item.Name);
        QAction* a = actions.value(name);
        if (!a) {
            // The menu is the parent and so frees the action.
            a = new QAction(QString::fromUtf8(item.Caption), menu);
            a->setObjectName(name);
            actions.insert(name, a);
        }
        menu->removeAction(a);
        ordered.append(a);
    }
    // Second pass: appends in the order noted. Actions that kItems does not list were never
    // removed and therefore end up ahead of these.
    for (QAction* a : ordered) {
        if (separatorsBefore.contains(a->objectName())) {
            QAction* sep = menu->addSeparator();
            // Only this separator gets a name, because ApplyTocPopupState has to find it again to
            // show or hide it.
            if (a->objectName() == QLatin1String("miNotes"))
                sep->setObjectName(QStringLiteral("N13"));
        }
        menu->addAction(a);
        if (a->objectName() == QLatin1String("miSetReviewStatusLeaf") && !a->menu()) {
            // Left empty here; ApplyTocPopupState fills it for each leaf. setMenu does not take
            // ownership, so the parent given here is what frees the submenu.
            auto* sub = new QMenu(menu);
            sub->setObjectName(QStringLiteral("miSetReviewStatusLeafMenu"));
            a->setMenu(sub);
        }
        if (a->objectName() == QLatin1String("SetRegulatoryStatus1") && !a->menu()) {
            auto* sub = new QMenu(menu);
            sub->setObjectName(QStringLiteral("SetRegulatoryStatus1Menu"));
            QAction* approved = sub->addAction(QStringLiteral("Approved"));
            // This entry is not in the returned map, so a caller that binds it must look it up by
            // this object name.
            approved->setObjectName(QStringLiteral("mniRegulatoryApproved1"));
            a->setMenu(sub);
        }
    }
    return actions;
}

// Copies a computed state to the top-level actions. Captions and images are written only when the
// state gives them, so a value from an earlier node stays until another replaces it; an item whose
// text varies by node therefore needs its caption set in each state that shows it.
void ApplyTocPopupState(QMenu* menu, const TTocPopupState& state)
{
    QHash<QString, bool> hasCommand;
    for (const TTocPopupItem& i : kItems)
        hasCommand.insert(QString::fromLatin1(i.Name), i.HasCommand);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            if (a->objectName() == QLatin1String("N13"))
                a->setVisible(state.SeparatorN13Visible);
            continue;
        }
        // Actions that the state does not know keep their visibility, text and enabled state.
        const auto it = state.Items.constFind(a->objectName());
        if (it == state.Items.constEnd())
            continue;
        a->setVisible(it->Visible);
        // Both conditions must hold: an item without a command, such as GroupByRelatedSequence2,
        // stays grey even if the state enables it.
        a->setEnabled(it->Enabled && hasCommand.value(a->objectName()));
        // Items without a caption key keep the text the window's language gave them.
        if (!it->CaptionKey.isEmpty())
            a->setText(TocPopupText(it->CaptionKey));
        // Tests whether an image was given, not its value, so an image of 0 is written as well.
        if (it->Image)
            a->setProperty("ImageIndex", *it->Image);
        // Hands the current setting to the action as data: 1 when only the section is shown, 0
        // when all are.
        if (a->objectName() == QLatin1String("Viewthissectiononly1"))
            a->setData(state.ViewSectionOnlyTag);
        if (a->objectName() == QLatin1String("miSetReviewStatusLeaf") && a->menu() && state.ReviewSubmenu) {
            // Deletes the entries of the previous leaf together with their connections, so entries
            // do not pile up from one call to the next.
            a->menu()->clear();
            for (const TTocReviewMenuEntry& e : *state.ReviewSubmenu) {
                QAction* item = a->menu()->addAction(e.Caption);
                item->setProperty("ImageIndex", e.Image);
                // Copied because the entry belongs to the state, which may be gone by the time the
                // user clicks.
                const QString caption = e.Caption;
                // The main window is looked up at the click through the menu's parent. If the
                // parent is not a TFrmMain, the click does nothing, so the menu has to be created
                // with the main window as its parent.
                QObject::connect(item, &QAction::triggered, menu, [menu, caption] {
                    if (auto* frm = qobject_cast<TFrmMain*>(menu->parentWidget()))
                        frm->ReviewStatusMenuItemClick(caption);
                });
            }
        }
    }
}
