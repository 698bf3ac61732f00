/*
 * Decides what the main window's context menus show, enable and say for the clicked node, and
 * carries that out on the QMenu objects. BuildPopupMenu makes the items from the tables,
 * ComputePopupMenuState turns a context into a set of changes through one function per menu, and
 * ApplyPopupMenuState writes them to the actions, matched by object name. What a state does not
 * mention stays as the previous popup left it, so the functions reset what they may have altered.
 * Within a function the last call on an item wins, so line order matters. The review toolbar has
 * the same split between computing and applying.
 */
#include "mainwindow/popupstates.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "parsing/displayformat.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

using K = TPopupMenuKind;

// Each row gives the object name, the English caption, the name of the separator put before the
// item (empty for none), whether the item has a command, and whether it opens a submenu. Row order
// is menu order. A row with false for the command, such as SetRegulatoryStatus2, is kept disabled
// by ApplyPopupMenuState whatever the state says.
const QList<TPopupMenuItem> kActivity = {
    {"miAVOpen", "&Open", "", true},
    {"miAVOpenInNewWindow", "Open in &New Window", "", true},
    {"mniOpeninDefaultPDFReader2", "Open in &default PDF Reader", "", true},
    {"mniOpeninIEBrowser2", "Open in IE &Browser", "", true},
    {"mniAVLocateInWindowsExplore", "&Locate in File Manager", "", true},
    {"miAVLifecycle", "&Lifecycle", "N21", true},
    {"miAVSwitchTo", "Switch to Cu&mulative View", "", true},
    {"miAVExpandAll", "&Expand All", "N22", true},
    {"miAVCollapseAll", "Co&llapse All", "", true},
    {"Viewthissectiononly2", "&View this section only", "", true},
    {"Notes2", "&Notes...", "N25", true},
    {"Tasks2", "&Tasks...", "", true},
    {"SetReviewStatus2", "&Set Review Status...", "", true},
    {"SetReviewStatus3", "Set &Review Status", "", true, true},
    {"SetRegulatoryStatus2", "Set Regulatory Status", "", false},
    {"miAVCopyLink", "&Copy Link", "N23", true},
    {"AddtoPrintJob1", "Add To Print &Job", "", true},
    {"AddtoBookmarks1", "Add To &Bookmarks", "", true},
    {"AddtoMyDocumentList1", "Add To My &Document List", "", true},
    {"VerifyCheckSum1", "&Verify Checksum", "", true},
    {"miAVProperties", "&Properties...", "N24", true},
};

// Here MenuItem12, 13, 14, 16 and 17 are separators, while the similarly named MenuItem11 and
// MenuItem15 of kPageContent are real items. Names are looked up within one menu, so they need to
// be unique only there.
const QList<TPopupMenuItem> kCategory = {
    {"miCVOpenFile", "&Open", "", true},
    {"mniCVOpeninNewWindow", "Open in &New Window", "", true},
    {"mniOpeninDefaultPDFReader4", "Open in &default PDF Reader", "", true},
    {"mniOpeninIEBrowser4", "Open in IE &Browser", "", true},
    {"mniCVLocateInWindowsExplore", "&Locate in File Manager", "", true},
    {"miCVLifecycle", "&Lifecycle", "MenuItem12", true},
    {"mniCVSwitchtoView", "Switch to Cu&mulative View", "", true},
    {"miCVExpand", "&Expand All", "MenuItem13", true},
    {"miCVCollapse", "Co&llapse All", "", true},
    {"Notes4", "&Notes...", "MenuItem14", true},
    {"Tasks4", "&Tasks...", "", true},
    {"SetReviewStatus5", "&Set Review Status...", "", true},
    {"SetReviewStatusLeaf5", "Set &Review Status", "", true, true},
    {"SetRegulatoryStatus3", "Set Regulatory Status", "", false},
    {"mniAddtoMyDocumentList2", "Add To My &Document List", "", true},
    {"mniCVCopyLink", "&Copy Link", "MenuItem16", true},
    {"miCVPrint", "Add To Print &Job", "", true},
    {"miCVBriefcase", "Add To &Bookmarks", "", true},
    {"miCVChecksum", "&Verify Checksum", "", true},
    {"miCVProperties", "&Properties...", "MenuItem17", true},
};

// Items of the content-tab menu this code manages; the menu itself and its
// other items are made with the content tabs.
const QList<TPopupMenuItem> kPageContent = {
    {"miBack", "Bac&k", "", true},
    {"miForward", "&Forward", "", true},
    {"miOpenInNewWindow", "Open in &New Window", "", true},
    {"mniOpenInDefaultPDFReader5", "Open in &default PDF Reader", "", true},
    {"mniOpenInIEBrowser5", "Open in IE &Browser", "", true},
    {"mniLocateInWindowsExplore1", "&Locate in File Manager", "", true},
    {"LeafListreferencedthesamefile1", "Leafs reference the same file", "", true},
    {"Notes1", "&Notes...", "N30", true},
    {"Tasks1", "&Tasks...", "", true},
    {"SetReviewStatus1", "&Set Review Status", "", true, true},
    {"miCopyLinkTab", "&Copy Link", "N31", true},
    {"PDFLinks1", "PDF Links...", "", true},
    {"MenuItem11", "Add To Print &Job", "", true},
    {"AddToOfflineWorkspace2", "Add To &Bookmarks", "", true},
    {"MenuItem6", "&Verify Checksum", "", true},
    {"MenuItem15", "&Properties", "", true},
};

const QList<TPopupMenuItem> kFolder = {
    {"miFVOpen", "&Open", "", true},
    {"miFVOpenWith", "Open &with", "", true},
    {"mniFVLocateInWindowsExplore", "Open file &location", "", true},
    {"LeafListreferencedthesamefile2", "Leafs reference the same file", "", true},
    {"ExpandAll1", "&Expand All", "N26", true},
    {"Collapse1", "Co&llapse All", "", true},
    {"NeeSNotes", "&Notes...", "N27", true},
    {"NeeSTasks", "&Tasks...", "", true},
    {"NeeSReviewStatus", "&Set Review Status...", "", true},
    {"NeeSReviewStatusLeaf", "Set Reivew Status", "", true, true},
};

// AddToMyDocumentList2 is hidden by NeesState and comes back only through the AlsoShown entry of
// ReviewItemsOf.
const QList<TPopupMenuItem> kNees = {
    {"miOpenNeES", "&Open", "", true},
    {"mniNeEsOpeninNewWindow", "Open in &New Window", "", true},
    {"mniOpeninDefaultPDFReader6", "Open in &default PDF Reader", "", true},
    {"mniOpeninIEBrowser6", "Open in IE &Browser", "", true},
    {"mniNeESLocateInWindowsExplore", "&Locate in File Manager", "", true},
    {"miExpandNeES", "&Expand All", "N28", true},
    {"miCollapseNeES", "Co&llapse All", "", true},
    {"mniNeesNotes5", "&Notes...", "N29", true},
    {"mniNeesasks5", "&Tasks...", "", true},
    {"mniNeesSetReviewStatus5", "&Set Review Status...", "", true},
    {"mniNeesSetReviewStatusLeaf5", "Set &Review Status", "", true, true},
    {"SetRegulatoryStatus4", "Set Regulatory Status", "", false},
    {"AddToMyDocumentList2", "Add To My &Document List", "", true},
};

const QList<TPopupMenuItem> kOffline = {
    {"MenuItem3", "&Open", "", true},
    {"MenuItem5", "&Remove", "", true},
    {"MenuItem7", "Remove &All", "", true},
};

// PopupMenuItems also falls back to this table for a kind it does not know.
const QList<TPopupMenuItem> kAppList = {
    {"mniOpenAppList", "Open", "", true},
    {"mniOpenInNewWindow", "Open In New Window", "", true},
    {"mniAddAppToFavorites", "Add To Favorites", "", true},
    {"Removefromlist1", "Remove from this list", "", true},
};

// The study outline's menu. "Set Review Status..." gets its command from the
// status editor; the notes and tasks commands bind Notes3 and Task3 by name.
const QList<TPopupMenuItem> kStudyOutline = {
    {"miSTFOpen", "Open", "", true},
    {"OpeninNewWindow1", "Open in New Window", "", true},
    {"mniOpeninDefaultPDFReader3", "Open in &Default PDF Reader", "", true},
    {"mniOpeninIEBrowser3", "Open in IE &Browser", "", true},
    {"mniSTFLocateinWindowsExplorer", "&Locate in File Manager", "", true},
    {"miSTFSLifecycle", "&View Revisions", "N40", true},
    {"ViewCrossreferences1", "View Cross-references", "", true},
    {"mniSwitchtoViewSTF", "Switch to Cu&mulative View", "", true},
    {"miStfSubmissionMatrix", "&Tracking Table", "", true},
    {"miStfExpandAll", "Expand All", "N41", true},
    {"miStfCollapseAll", "Collapse All", "", true},
    {"Notes3", "Notes...", "N42", true},
    {"Task3", "Task...", "", true},
    {"SetReviewStatus4", "Set Review Status...", "", true},
    {"SetReviewStatusLeaf4", "Set Review Status", "", true, true},
    {"CopyLink1", "Copy Link", "N43", true},
    {"miSTFAddToPrint", "Add To Print &Job", "", true},
    {"miSTFAddToOW", "Add To &Bookmarks", "", true},
    {"miSTFValidate", "&Verify Checksum", "", true},
    {"mniExportStudyReport1", "Studies...", "N44", true},
    {"mniExportSTF", "E&xport Table of Contents...", "", true},
    {"miStfProperties", "&Properties", "N45", true},
};

// The search-result menus (made with their lists; the separators by name).
const QList<TPopupMenuItem> kSearchResult = {
    {"mniOpenSR", "Open", "", true},
    {"mniRemoveSR", "Remove", "N46", true},
    {"mniRemoveAllSR", "Remove All", "", true},
};
// The open item has to stay the first row here and in kSearchResult, because SearchResultState
// takes its name from items.first().
const QList<TPopupMenuItem> kStudySearchResult = {
    {"mniOpenSTFSR", "Open", "", true},
    {"mniRemoveSTFSR", "Remove", "N47", true},
    {"mniRemoveAllSTFSR", "Remove All", "", true},
};

// The review items of the menus that have them.
struct TReviewItems
{
    // AlsoShown is null for menus without such an item and must be tested before use; the other
    // four are set for each menu that has an entry.
    const char *Notes, *Tasks, *SetStatus, *Submenu, *AlsoShown;
};

// The content-tab menu has review items too but gets no entry here, since PageContentState shows
// and hides them itself. For such a kind FillReviewStatusItems does nothing.
std::optional<TReviewItems> ReviewItemsOf(K kind)
{
    switch (kind) {
    case K::ActivityView:
        return TReviewItems{"Notes2", "Tasks2", "SetReviewStatus2", "SetReviewStatus3", nullptr};
    case K::CategoryView:
        return TReviewItems{"Notes4", "Tasks4", "SetReviewStatus5", "SetReviewStatusLeaf5", nullptr};
    case K::FolderView:
        return TReviewItems{"NeeSNotes", "NeeSTasks", "NeeSReviewStatus", "NeeSReviewStatusLeaf", nullptr};
    case K::NeesView:
        return TReviewItems{"mniNeesNotes5", "mniNeesasks5", "mniNeesSetReviewStatus5", "mniNeesSetReviewStatusLeaf5",
                            "AddToMyDocumentList2"};
    case K::StudyOutline:
        return TReviewItems{"Notes3", "Task3", "SetReviewStatus4", "SetReviewStatusLeaf4", nullptr};
    default:
        return std::nullopt;
    }
}

bool Is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

// Looks only at the ending and ignores case: "Report.PDF" counts, "report.pdf.zip" does not.
bool IsPdf(const QString& s)
{
    return s.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// The file type is read off the image index that GetImageIndex picks, so this number has to stay
// in step with what that function returns.
bool IsArchive(const QString& path)
{
    return GetImageIndex(path) == 11;
}

// A null leaf counts as not deleted, so callers may pass a context's leaf unchecked. Case is
// ignored: "Delete" matches as well.
bool IsDelete(const TLeafInfo* leaf)
{
    return leaf && leaf->operation.toLower() == QLatin1String("delete");
}

// Writes changes straight into the state it was given, which must outlive it. Each setter touches
// one field of an item and leaves the others unset, and an unset field means "no change" when the
// state is applied.
class TBuilder
{
public:
    explicit TBuilder(TPopupMenuState& s) : m_s(s) {}
    // Creates an empty entry for a name not yet present. A misspelt name therefore raises no
    // error; it becomes an entry that no action matches.
    TPopupItemChange& operator[](const char* name) { return m_s.Items[QString::fromLatin1(name)]; }
    // With visible false this records an explicit "hide", which is not the same as leaving the
    // item out: an item left out keeps its last visibility.
    void Show(std::initializer_list<const char*> names, bool visible = true)
    {
        for (const char* n : names)
            (*this)[n].Visible = visible;
    }
    void Hide(std::initializer_list<const char*> names) { Show(names, false); }
    void Enable(std::initializer_list<const char*> names, bool enabled = true)
    {
        for (const char* n : names)
            (*this)[n].Enabled = enabled;
    }
    void Disable(std::initializer_list<const char*> names) { Enable(names, false); }
    // For items that another popup may have disabled. Show alone would bring them back still grey.
    void ShowEnabled(std::initializer_list<const char*> names)
    {
        Show(names);
        Enable(names);
    }
    // Only the language key is kept here; ApplyPopupMenuState looks the text up. An empty key
    // leaves the caption alone.
    void Caption(const char* name, const char* key) { (*this)[name].CaptionKey = QString::fromLatin1(key); }
    void Image(const char* name, int image) { (*this)[name].Image = image; }
    TPopupMenuState& State() { return m_s; }

private:
    TPopupMenuState& m_s;
};

// The leaf items of the activity and category menus.
struct TLeafItems
{
    // Both tables below fill these fields by position. All are plain strings, so a field moved or
    // inserted here would shift the names without any complaint from the compiler.
    const char *Open, *NewWindow, *PdfReader, *Print, *Bookmarks, *Verify, *Locate, *MyDocuments, *CopyLink,
        *Revisions;
};

const TLeafItems kActivityLeaf = {"miAVOpen",        "miAVOpenInNewWindow",        "mniOpeninDefaultPDFReader2",
                                  "AddtoPrintJob1",  "AddtoBookmarks1",            "VerifyCheckSum1",
                                  "mniAVLocateInWindowsExplore", "AddtoMyDocumentList1", "miAVCopyLink",
                                  "miAVLifecycle"};
const TLeafItems kCategoryLeaf = {"miCVOpenFile", "mniCVOpeninNewWindow",        "mniOpeninDefaultPDFReader4",
                                  "miCVPrint",    "miCVBriefcase",               "miCVChecksum",
                                  "mniCVLocateInWindowsExplore", "mniAddtoMyDocumentList2", "mniCVCopyLink",
                                  "miCVLifecycle"};

// Holds what the document itself decides, shared by the activity and category menus. The caller
// must first have shown and enabled the leaf items, because these rules mostly take items away
// again. A null leaf skips the document rules, but the online rule still applies.
void LeafRules(K kind, TBuilder& b, const TPopupMenuContext& c, TLeafInfo* leaf, const TLeafItems& n)
{
    if (leaf) {
        if (IsDelete(leaf)) {
            // A deleted leaf keeps these items in view but grey; only the link item disappears.
            // The review items also stay hidden, since FillReviewStatusItems is called in the
            // other branch alone.
            b.Disable({n.Open, n.NewWindow, n.PdfReader, n.Print, n.Bookmarks, n.Verify, n.Locate, n.MyDocuments});
            b.Hide({n.CopyLink});
        } else {
            if (Is(leaf->operation, "new")) {
                // The status is worked out now and stored in the leaf, so computing a menu state
                // writes to the model object. Revisions are disabled only for a new leaf that is
                // still current.
                leaf->Status = GetLeafLifecycleStatus(leaf);
                if (leaf->Status == lcsCurrent)
                    b.Disable({n.Revisions});
            }
            FillReviewStatusItems(kind, b.State(), c);
            if (IsPdf(leaf->OriginalURL))
                b.Show({n.PdfReader});
        }
        // This applies to deleted leaves too. Both branches set the caption, because the action
        // would otherwise keep the wording of the last leaf: after an archive, an ordinary
        // document would still offer "save".
        if (IsArchive(leaf->url)) {
            b.Caption(n.NewWindow, "msg.mainunit.mi.save");
            b.Disable({n.Print});
        } else {
            b.Caption(n.NewWindow, "msg.mainunit.mi.open.in.new.window");
        }
    }
    // Stands last so that it overrides the caller's ShowEnabled for these two items.
    if (c.Online)
        b.Hide({n.Locate, n.Verify});
}

bool IsLeafKind(TNodeType k)
{
    return k == ntLeaf || k == ntSTFLeaf;
}

// The flag makes ApplyPopupMenuState hide every action of the menu, including separators and
// actions the table does not list. The entries record the same for the table's own items.
void HideAll(TPopupMenuState& s, const QList<TPopupMenuItem>& items)
{
    s.HideAll = true;
    for (const TPopupMenuItem& i : items)
        s.Items[QString::fromLatin1(i.Name)].Visible = false;
}

// Hides the whole table first and then shows what the node kind calls for, so a kind without a
// case ends with no item of the table visible.
TPopupMenuState ActivityState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget) {
        HideAll(s, kActivity);
        return s;
    }
    b.Hide({"miAVOpen", "miAVOpenInNewWindow", "mniOpeninDefaultPDFReader2", "mniOpeninIEBrowser2", "miAVLifecycle",
            "miAVSwitchTo", "miAVExpandAll", "miAVCollapseAll", "miAVCopyLink", "miAVProperties", "AddtoPrintJob1",
            "AddtoBookmarks1", "VerifyCheckSum1", "Viewthissectiononly2", "mniAVLocateInWindowsExplore",
            "SetReviewStatus2", "SetReviewStatus3", "SetRegulatoryStatus2", "Notes2", "Tasks2",
            "AddtoMyDocumentList1"});
    switch (c.Kind) {
    case ntCurrent:
        if (c.Backbone == btApplication)
            b.Show({"miAVSwitchTo"});
        break;
    case ntSection:
        b.Show({"miAVExpandAll", "miAVCollapseAll", "Viewthissectiononly2"});
        break;
    case ntSTFCompositeSection:
    case ntSTFSection:
        b.Show({"miAVExpandAll", "miAVCollapseAll"});
        break;
    case ntLeaf:
    case ntSTFLeaf:
        // Enabling matters as much as showing here: LeafRules disables most of these for a deleted
        // leaf, and without this the next ordinary leaf would find them still grey.
        b.ShowEnabled({"miAVOpen", "miAVOpenInNewWindow", "miAVLifecycle", "miAVCopyLink", "miAVProperties",
                       "AddtoPrintJob1", "AddtoBookmarks1", "VerifyCheckSum1", "mniAVLocateInWindowsExplore",
                       "AddtoMyDocumentList1"});
        // A study leaf with a negative content index has no document, so null is passed. The
        // condition groups as (study leaf and negative index) ? nullptr : c.Leaf; an ordinary leaf
        // is passed on whatever its index.
        LeafRules(K::ActivityView, b, c, c.Kind == ntSTFLeaf && c.STFDocContentIndex < 0 ? nullptr : c.Leaf,
                  kActivityLeaf);
        break;
    default:
        break;
    }
    // Each activity tree switches its own section-only view.
    s.SectionOnlyTag = c.SectionOnly ? 1 : 0;
    // The caption names what a click will do, not the present view: while one section is shown
    // alone it offers all sections.
    b.Caption("Viewthissectiononly2", c.SectionOnly ? "str.view.all.sections" : "str.view.this.section.only");
    // Comes after the switch to override the Show made there for ntSection.
    if (c.Backbone == btNeeSApp || c.Backbone == btNeeSSubm)
        b.Hide({"Viewthissectiononly2"});
    // The hide list must include the separator N25. ApplyPopupMenuState shows the table's
    // separators again on each popup with a target, and only an explicit entry in the state keeps
    // one hidden. ApplyPrivileges is merely a flag for the caller; nothing here acts on it.
    if (c.ReviewConfigured)
        s.ApplyPrivileges = true;
    else
        b.Hide({"Notes2", "Tasks2", "SetReviewStatus2", "SetReviewStatus3", "AddtoMyDocumentList1", "N25"});
    return s;
}

// Unlike ActivityState this hides only part of the table up front. The three branches below, for
// categories, leaves and everything else, each have to set the expand, collapse and document items
// themselves.
TPopupMenuState CategoryState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget) {
        HideAll(s, kCategory);
        return s;
    }
    b.Hide({"mniAddtoMyDocumentList2", "Notes4", "Tasks4", "SetReviewStatus5", "SetReviewStatusLeaf5",
            "SetRegulatoryStatus3", "mniCVSwitchtoView", "mniCVLocateInWindowsExplore", "mniOpeninDefaultPDFReader4",
            "mniOpeninIEBrowser4"});
    // Undoes what an earlier popup may have left on the properties item: disabled, without its
    // image, or captioned as the chronology of an application.
    b.Enable({"miCVLifecycle", "miCVProperties"});
    b.Image("miCVProperties", 23);
    b.Caption("miCVProperties", "msg.mainunit.mi.properties");
    b.Caption("miCVOpenFile", "msg.mainunit.mi.open");
    // Shared by the two branches for nodes that are not documents. It hides the separately named
    // lifecycle and link items too, which the leaf branch shows again.
    const auto noDocumentItems = [&b] {
        b.Hide({"miCVOpenFile", "miCVLifecycle", "miCVPrint", "miCVBriefcase", "miCVChecksum",
                "mniCVOpeninNewWindow", "mniCVCopyLink"});
    };
    if (c.Kind == ntCategory || c.Kind == ntCategoryDetail) {
        b.Disable({"miCVProperties"});
        b.Image("miCVProperties", 0);
        b.ShowEnabled({"miCVExpand"});
        b.Show({"miCVCollapse"});
        noDocumentItems();
    } else if (IsLeafKind(c.Kind)) {
        b.Hide({"miCVExpand", "miCVCollapse"});
        // Locate and the document list were hidden above for all nodes, so leaves have to bring
        // them back here. LeafRules and the review check below may still remove them.
        b.ShowEnabled({"miCVOpenFile", "miCVPrint", "miCVBriefcase", "miCVChecksum", "mniCVOpeninNewWindow",
                       "mniCVLocateInWindowsExplore", "mniAddtoMyDocumentList2"});
        b.Show({"miCVLifecycle", "mniCVCopyLink"});
        LeafRules(K::CategoryView, b, c, c.Kind == ntSTFLeaf && c.STFDocContentIndex < 0 ? nullptr : c.Leaf,
                  kCategoryLeaf);
    } else {
        b.Show({"miCVExpand", "miCVCollapse"});
        noDocumentItems();
        // SectionHasProperties counts only for ntSection; an ntSTFSection loses its properties in
        // any case.
        if ((c.Kind == ntSection && !c.SectionHasProperties) || c.Kind == ntSTFSection) {
            b.Disable({"miCVProperties"});
            b.Image("miCVProperties", 0);
        }
        // The application node passes the check above untouched, so its properties item stays
        // enabled and merely changes its caption and image.
        if (c.Kind == ntApplication) {
            b.Hide({"miCVExpand", "miCVCollapse"});
            b.Caption("miCVProperties", "msg.mainunit.mi.chronology");
            b.Image("miCVProperties", 0);
            if (c.Backbone == btApplication) {
                b.Show({"mniCVSwitchtoView"});
                // Names the view to switch to. With vtCurrentView the item offers the cumulative
                // view; with any other view type it offers the current one.
                b.Caption("mniCVSwitchtoView", c.ViewType != vtCurrentView ? "msg.mainunit.mi.to.current.view"
                                                                           : "msg.mainunit.mi.to.cumulative.view");
            }
        }
    }
    // As in ActivityState, the separator before the notes item, MenuItem14, needs its own entry to
    // stay hidden.
    if (c.ReviewConfigured)
        s.ApplyPrivileges = true;
    else
        b.Hide({"Notes4", "Tasks4", "SetReviewStatus5", "SetReviewStatusLeaf5", "mniAddtoMyDocumentList2",
                "MenuItem14"});
    return s;
}

// Without a target the state stays empty and the menu is left as it is. HideAll would be too much
// here, as the menu also holds items that this table does not manage.
TPopupMenuState PageContentState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget)
        return s;
    // The review items are shown early and taken back at the end if no review is configured, or by
    // the cases that do not offer them.
    b.Show({"Notes1", "Tasks1", "SetReviewStatus1", "miOpenInNewWindow", "miCopyLinkTab", "MenuItem11",
            "AddToOfflineWorkspace2", "MenuItem6"});
    b.Image("MenuItem11", 39);
    b.Image("AddToOfflineWorkspace2", 38);
    b.Hide({"mniOpenInDefaultPDFReader5", "mniOpenInIEBrowser5", "mniLocateInWindowsExplore1", "PDFLinks1",
            "LeafListreferencedthesamefile1"});
    // Starts out disabled so that only a leaf whose file is shared enables it. For leaves outside
    // region "jp" that is decided by referSameFile; in "jp" it stays grey.
    b.Disable({"LeafListreferencedthesamefile1"});
    // Passing the flag writes true or false either way, so a button that has gone since the last
    // popup also takes its item away.
    b.Show({"miBack"}, c.BackButton);
    b.Show({"miForward"}, c.ForwardButton);
    const bool jp = Is(c.Region, "jp");
    const bool eaeu = Is(c.Region, "eaeu");
    switch (c.Kind) {
    case ntLeaf:
        b.ShowEnabled({"mniLocateInWindowsExplore1"});
        b.Show({"LeafListreferencedthesamefile1"});
        b.Enable({"AddToOfflineWorkspace2", "MenuItem6", "MenuItem11", "MenuItem15"});
        b.Image("MenuItem15", 23);
        // With no leaf in the context, the settings made just above stand and no document rule is
        // applied.
        if (TLeafInfo* leaf = c.Leaf) {
            if (IsArchive(leaf->url)) {
                b.Caption("miOpenInNewWindow", "msg.mainunit.mi.save");
                b.Disable({"MenuItem11"});
            } else {
                b.Caption("miOpenInNewWindow", "msg.mainunit.mi.open.in.new.window");
            }
            if (leaf->referSameFile && !jp)
                b.Enable({"LeafListreferencedthesamefile1"});
            if (!IsDelete(leaf)) {
                if (IsPdf(leaf->OriginalURL))
                    b.Show({"mniOpenInDefaultPDFReader5", "PDFLinks1"});
                // For region "eaeu" the reader is offered if either field ends in ".pdf". With an
                // OriginalURL of "a.xml" and an EAEUFileType of "b.pdf" it is shown through this
                // line alone.
                if (eaeu && IsPdf(leaf->EAEU().EAEUFileType))
                    b.Show({"mniOpenInDefaultPDFReader5"});
            } else {
                // Must follow the Enable and ShowEnabled calls at the top of the case, which it
                // partly reverses for a deleted leaf.
                b.Disable({"MenuItem11", "mniLocateInWindowsExplore1", "AddToOfflineWorkspace2"});
            }
        }
        // Placed after the leaf rules because it has to win over the PDFLinks1 shown there. The
        // PDF reader item is not in the list and keeps the result from above.
        if (eaeu)
            b.Hide({"MenuItem6", "miCopyLinkTab", "mniLocateInWindowsExplore1", "PDFLinks1"});
        break;
    case ntPhysicsFile:
        // For a plain file the review items depend on the backbone: shown for the two NeeS kinds,
        // hidden for all others.
        b.Show({"Notes1", "Tasks1", "SetReviewStatus1"}, c.Backbone == btNeeSApp || c.Backbone == btNeeSSubm);
        b.ShowEnabled({"mniLocateInWindowsExplore1"});
        b.Disable({"AddToOfflineWorkspace2", "MenuItem6", "MenuItem11", "MenuItem15"});
        // Replaces the images 39 and 38 set at the top, so that the items disabled here carry
        // image 0. The leaf cases set image 23 on MenuItem15 again.
        for (const char* n : {"AddToOfflineWorkspace2", "MenuItem6", "MenuItem11", "MenuItem15"})
            b.Image(n, 0);
        b.Caption("miOpenInNewWindow",
                  IsArchive(c.FileName) ? "msg.mainunit.mi.save" : "msg.mainunit.mi.open.in.new.window");
        if (IsPdf(c.FileRelativePath))
            b.Show({"mniOpenInDefaultPDFReader5", "PDFLinks1"});
        break;
    case ntSTFLeaf:
        b.ShowEnabled({"mniLocateInWindowsExplore1"});
        b.Enable({"AddToOfflineWorkspace2", "MenuItem6", "MenuItem11", "MenuItem15"});
        b.Image("MenuItem15", 23);
        b.Show({"LeafListreferencedthesamefile1"});
        if (c.STFDocContentIndex == -1)
            return s; // the rest stays as the last popup left it
        if (TLeafInfo* leaf = c.Leaf) {
            if (leaf->referSameFile && !jp)
                b.Enable({"LeafListreferencedthesamefile1"});
            if (!IsDelete(leaf)) {
                if (IsPdf(leaf->OriginalURL))
                    b.Show({"mniOpenInDefaultPDFReader5", "PDFLinks1"});
            } else {
                b.Disable({"MenuItem11", "mniLocateInWindowsExplore1", "AddToOfflineWorkspace2"});
            }
        }
        break;
    case ntSTFCompositeSection:
        // Also withdraws Back and Forward, whatever the button flags said above.
        b.Hide({"miOpenInNewWindow", "mniOpenInDefaultPDFReader5", "mniOpenInIEBrowser5", "miCopyLinkTab",
                "MenuItem11", "AddToOfflineWorkspace2", "MenuItem6", "miBack", "miForward"});
        break;
    default:
        break;
    }
    // After the switch, since several cases there show the locate item.
    if (c.Online)
        b.Hide({"mniLocateInWindowsExplore1", "MenuItem6"});
    if (c.ReviewConfigured) {
        s.ApplyPrivileges = true;
        // A composite section offers no review items even when a review is configured, though the
        // privileges flag is still set.
        if (c.Kind == ntSTFCompositeSection)
            b.Hide({"Notes1", "Tasks1", "SetReviewStatus1"});
    } else {
        b.Hide({"Notes1", "Tasks1", "SetReviewStatus1"});
    }
    return s;
}

// A folder can only be expanded or collapsed, a file only opened, located and reviewed. Any other
// kind keeps the expand and collapse items and does not touch the two open items.
TPopupMenuState FolderState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget) {
        HideAll(s, kFolder);
        return s;
    }
    b.Hide({"NeeSNotes", "NeeSTasks", "NeeSReviewStatus", "NeeSReviewStatusLeaf", "mniFVLocateInWindowsExplore",
            "LeafListreferencedthesamefile2"});
    b.Show({"ExpandAll1", "Collapse1"});
    if (c.Kind == ntPhysicsFolder) {
        b.Hide({"miFVOpen", "miFVOpenWith", "mniFVLocateInWindowsExplore"});
    } else if (c.Kind == ntPhysicsFile) {
        b.Hide({"ExpandAll1", "Collapse1"});
        // Visibility, not enabling, carries the shared-file rule in this menu: the item is missing
        // unless the file is shared and the region is not "jp".
        if (c.FileReferSameFile && !Is(c.Region, "jp"))
            b.Show({"LeafListreferencedthesamefile2"});
        b.Show({"miFVOpen", "miFVOpenWith", "mniFVLocateInWindowsExplore"});
        // No check of ReviewConfigured is needed here because the function makes it itself. The
        // review items were hidden above, so they stay hidden when it returns early.
        FillReviewStatusItems(K::FolderView, s, c);
    }
    return s;
}

// Without a target nothing is changed. Otherwise the folder part returns early, and the rest
// treats every remaining kind as a file.
TPopupMenuState NeesState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget)
        return s;
    b.Hide({"mniNeesNotes5", "mniNeesasks5", "mniNeesSetReviewStatus5", "mniNeesSetReviewStatusLeaf5",
            "SetRegulatoryStatus4", "AddToMyDocumentList2"});
    b.Caption("miOpenNeES", "msg.mainunit.mi.open");
    b.Show({"miExpandNeES", "miCollapseNeES"});
    b.Hide({"mniNeESLocateInWindowsExplore"});
    // The review items hidden above stay hidden for folders, as this returns before
    // FillReviewStatusItems.
    if (c.Kind == ntPhysicsFolder || c.Kind == ntPhysicalNeES) {
        b.Hide({"miOpenNeES", "mniNeEsOpeninNewWindow", "mniOpeninDefaultPDFReader6", "mniOpeninIEBrowser6"});
        return s;
    }
    FillReviewStatusItems(K::NeesView, s, c);
    b.Caption("mniNeEsOpeninNewWindow",
              IsArchive(c.FileName) ? "msg.mainunit.mi.save" : "msg.mainunit.mi.open.in.new.window");
    // Every file offers Open in New Window; the PDF reader only PDFs.
    b.Show({"mniNeEsOpeninNewWindow"});
    // The condition is written as the visibility itself: "form.pdf" shows the item, "form.docx"
    // hides it again after a PDF.
    b.Show({"mniOpeninDefaultPDFReader6"}, IsPdf(c.FileRelativePath));
    b.Hide({"mniOpeninIEBrowser6"});
    b.Show({"miOpenNeES"});
    // Reverses the Show made before the folder check; a file has nothing to expand.
    b.Hide({"miExpandNeES", "miCollapseNeES"});
    b.Show({"mniNeESLocateInWindowsExplore"}, !c.Online);
    return s;
}

// Remove and Remove All work for any bookmark. Open needs the bookmark to belong to the
// application and its leaf not to be deleted; otherwise it stays visible but grey.
TPopupMenuState OfflineState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget) {
        HideAll(s, kOffline);
        return s;
    }
    b.ShowEnabled({"MenuItem3", "MenuItem5", "MenuItem7"});
    if (!c.BookmarkInApplication || c.BookmarkLeafDeleted)
        b.Disable({"MenuItem3"});
    return s;
}

TPopupMenuState AppListState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    // Shows all four items before the favourites check, so that "Add To Favorites" returns once
    // the user leaves the favourites page. HasTarget is not looked at in this menu.
    b.Show({"mniOpenAppList", "mniOpenInNewWindow", "mniAddAppToFavorites", "Removefromlist1"});
    if (c.FavoritesPage)
        b.Hide({"mniAddAppToFavorites"});
    return s;
}

// PMSTFPopup.
TPopupMenuState StudyOutlineState(const TPopupMenuContext& c)
{
    TPopupMenuState s;
    TBuilder b(s);
    if (!c.HasTarget) {
        HideAll(s, kStudyOutline);
        return s;
    }
    // The leaf part below returns by itself; sections and the application node run on to the
    // second half. Both rely on this reset, which also enables the revisions and properties items
    // and restores their captions.
    b.Hide({"mniSTFLocateinWindowsExplorer", "ViewCrossreferences1", "mniSwitchtoViewSTF", "mniExportStudyReport1",
            "miStfSubmissionMatrix", "Notes3", "Task3", "SetReviewStatus4", "SetReviewStatusLeaf4",
            "mniOpeninDefaultPDFReader3", "mniOpeninIEBrowser3"});
    b.Disable({"ViewCrossreferences1"});
    b.Enable({"miSTFSLifecycle"});
    b.ShowEnabled({"miStfProperties"});
    b.Image("miStfProperties", 23);
    b.Caption("miStfProperties", "msg.mainunit.mi.properties");
    b.Caption("miSTFOpen", "msg.mainunit.mi.open");
    if (IsLeafKind(c.Kind)) {
        const bool study = c.Kind == ntSTFLeaf;
        b.Hide({"miStfExpandAll", "miStfCollapseAll", "mniExportSTF"});
        b.ShowEnabled({"miSTFOpen", "miSTFAddToPrint", "OpeninNewWindow1", "miSTFValidate",
                       "mniSTFLocateinWindowsExplorer"});
        b.Show({"miSTFSLifecycle", "miSTFAddToOW", "CopyLink1"});
        b.Caption("OpeninNewWindow1", "msg.mainunit.mi.open.in.new.window");
        // Same rule as in the other menus: a study leaf with a negative content index has no
        // document. Here that also disables the revisions item, in the else branch further down.
        TLeafInfo* doc = study && c.STFDocContentIndex < 0 ? nullptr : c.Leaf;
        if (doc) {
            const QString op = doc->operation.toLower();
            // An empty operation is treated like "new" in this menu, which LeafRules does not do.
            // As there, the status is stored in the leaf itself.
            if (op == QLatin1String("new") || op.isEmpty()) {
                doc->Status = GetLeafLifecycleStatus(doc);
                if (doc->Status == lcsCurrent)
                    b.Disable({"miSTFSLifecycle"});
            }
            // A deleted document keeps its items visible but grey and loses only the link. Its
            // review items stay hidden because FillReviewStatusItems is not reached.
            if (op == QLatin1String("delete")) {
                b.Disable({"OpeninNewWindow1", "miSTFOpen", "miSTFValidate", "miSTFAddToPrint",
                           "mniSTFLocateinWindowsExplorer"});
                b.Hide({"CopyLink1"});
            } else {
                FillReviewStatusItems(K::StudyOutline, s, c);
                if (IsPdf(doc->OriginalURL))
                    b.Show({"mniOpeninDefaultPDFReader3"});
            }
            if (IsArchive(doc->url)) {
                // The save wording goes on a different item by leaf kind: on Open for a study
                // leaf, on Open in New Window for an ordinary one. Both captions were reset above,
                // so neither survives into the next popup.
                if (study)
                    b.Caption("miSTFOpen", "msg.mainunit.mi.save");
                else
                    b.Caption("OpeninNewWindow1", "msg.mainunit.mi.save.title");
                b.Disable({"miSTFAddToPrint"});
            }
        } else {
            b.Disable({"miSTFSLifecycle"});
        }
        // Follows the document rules and the ShowEnabled at the top of this branch, so online mode
        // wins over both.
        if (c.Online)
            b.Hide({"miSTFValidate", "mniSTFLocateinWindowsExplorer"});
        return s;
    }
    b.Show({"miStfExpandAll", "miStfCollapseAll", "mniExportSTF"});
    b.Hide({"miSTFOpen", "miSTFSLifecycle", "miSTFAddToPrint", "miSTFAddToOW", "miSTFValidate", "OpeninNewWindow1",
            "CopyLink1"});
    if ((c.Kind == ntSection && !c.SectionHasProperties) || c.Kind == ntSTFSection) {
        b.Disable({"miStfProperties"});
        b.Image("miStfProperties", 0);
    }
    // Runs after the common part for non-leaf nodes and takes back the expand and collapse items
    // shown there. The table of contents export remains.
    if (c.Kind == ntApplication) {
        b.Show({"mniExportStudyReport1"});
        b.Caption("miStfProperties", "msg.mainunit.mi.chronology");
        b.Image("miStfProperties", 0);
        b.Hide({"miStfExpandAll", "miStfCollapseAll"});
        // Region "eu" gives up the chronology item altogether, so this has to come after the lines
        // that prepare it. The tracking table is offered in this region only, and only for
        // btApplication.
        if (Is(c.Region, "eu")) {
            b.Hide({"miStfProperties"});
            if (c.Backbone == btApplication)
                b.Show({"miStfSubmissionMatrix"});
        }
        if (c.Backbone == btApplication) {
            b.Show({"mniSwitchtoViewSTF"});
            b.Caption("mniSwitchtoViewSTF", c.ViewType != vtCurrentView ? "msg.mainunit.mi.to.current.view"
                                                                        : "msg.mainunit.mi.to.cumulative.view");
        }
    }
    return s;
}

// PMSearchResultPopup and PMSTFSearchResultPopup.
TPopupMenuState SearchResultState(const TPopupMenuContext& c, bool study)
{
    TPopupMenuState s;
    TBuilder b(s);
    const QList<TPopupMenuItem>& items = study ? kStudySearchResult : kSearchResult;
    if (!c.HasTarget) {
        HideAll(s, items);
        return s;
    }
    // Shows and enables each row first, so an open item that was grey or hidden for the previous
    // result comes back.
    for (const TPopupMenuItem& i : items)
        b.ShowEnabled({i.Name});
    const char* open = items.first().Name;
    // A deleted leaf greys the open item, while a section hides it. The composite study section is
    // treated as a section only in the study list.
    if (IsDelete(c.Leaf))
        b.Disable({open});
    if (c.Kind == ntSection || (study && c.Kind == ntSTFCompositeSection))
        b.Hide({open});
    return s;
}

} // namespace

// Hands out references to the file's own tables, which live as long as the program. They are
// filled at start-up, so static initialisers in other source files must not call this.
const QList<TPopupMenuItem>& PopupMenuItems(TPopupMenuKind kind)
{
    switch (kind) {
    case K::ActivityView:
        return kActivity;
    case K::CategoryView:
        return kCategory;
    case K::PageContent:
        return kPageContent;
    case K::FolderView:
        return kFolder;
    case K::NeesView:
        return kNees;
    case K::Offline:
        return kOffline;
    case K::AppList:
        return kAppList;
    case K::StudyOutline:
        return kStudyOutline;
    case K::SearchResult:
        return kSearchResult;
    case K::StudySearchResult:
        return kStudySearchResult;
    }
    return kAppList;
}

// The item's own entry comes first, then HideAll, and only then the caller's prior value. With
// HideAll set and no entry the answer is false even if prior is true.
bool TPopupMenuState::Visible(const char* name, bool prior) const
{
    const auto it = Items.constFind(QString::fromLatin1(name));
    if (it != Items.constEnd() && it->Visible)
        return *it->Visible;
    return HideAll ? false : prior;
}

// HideAll has no say here: an item can be hidden and still count as enabled.
bool TPopupMenuState::Enabled(const char* name, bool prior) const
{
    const auto it = Items.constFind(QString::fromLatin1(name));
    return it != Items.constEnd() && it->Enabled ? *it->Enabled : prior;
}

QString TPopupMenuState::CaptionKey(const char* name) const
{
    return Items.value(QString::fromLatin1(name)).CaptionKey;
}

// Zero is a real value that gets applied; nullopt means that the image is left alone.
std::optional<int> TPopupMenuState::Image(const char* name) const
{
    return Items.value(QString::fromLatin1(name)).Image;
}

// Turns the words of the status list into menu entries in the same order, dropping the approved
// word unless that argument is empty. With "Approved" as that word and "QC Pass" as qcPass, the
// list "QC Pass", "Draft", "APPROVED" gives "QC Pass" with 47 and "Draft" with 0.
QList<TTocReviewMenuEntry> ReviewStatusEntries(const QStringList& list, const QString& notReviewed,
                                               const QString& needAttention, const QString& qcPass,
                                               const QString& approved)
{
    QList<TTocReviewMenuEntry> entries;
    for (const QString& text : list) {
        // Only this comparison ignores case; the three below need the exact text. A word that
        // matches none of them keeps image 0.
        if (!approved.isEmpty() && text.toUpper() == approved.toUpper())
            continue;
        int image = 0;
        if (text == notReviewed)
            image = -1;
        else if (text == needAttention)
            image = 46;
        else if (text == qcPass)
            image = 47;
        entries.append({text, image});
    }
    return entries;
}

// Adds the review items to a state whose caller has already hidden them. It mostly shows, so
// without that earlier Hide an item could linger from another popup.
void FillReviewStatusItems(TPopupMenuKind kind, TPopupMenuState& state, const TPopupMenuContext& c)
{
    const std::optional<TReviewItems> items = ReviewItemsOf(kind);
    if (!items || !c.ReviewConfigured)
        return;
    TBuilder b(state);
    if (c.UserLoggedIn) {
        // Only the exact text "0" withholds an item here and in the tasks check below.
        if (!Is(c.reviewNote, "0"))
            b.Show({items->Notes});
        if (!Is(c.createTask, "0"))
            b.Show({items->Tasks});
    }
    // The value "2" swaps the plain status item for the submenu with the words. For other values
    // neither of the two is touched.
    if (c.UserLoggedIn && Is(c.reviewStatus, "2")) {
        b.Hide({items->SetStatus});
        b.Show({items->Submenu});
        if (items->AlsoShown)
            b.Show({items->AlsoShown});
        // The name and the entries belong together: ApplyPopupMenuState fills the submenu only
        // where the name matches and the entries are present.
        state.ReviewSubmenuItem = QString::fromLatin1(items->Submenu);
        // The study outline's submenu offers every word of the list.
        state.ReviewSubmenu = ReviewStatusEntries(c.ReviewStatusList, c.NotReviewed, c.NeedAttention, c.QCPass,
                                                  kind == K::StudyOutline ? QString() : c.Approved);
    }
}

// Touches no widget, so the result can be examined through TPopupMenuState without a menu. It
// does, however, store the lifecycle status in the context's leaf for some kinds. An unknown kind
// gives an empty state, which changes nothing.
TPopupMenuState ComputePopupMenuState(TPopupMenuKind kind, const TPopupMenuContext& context)
{
    switch (kind) {
    case K::ActivityView:
        return ActivityState(context);
    case K::CategoryView:
        return CategoryState(context);
    case K::PageContent:
        return PageContentState(context);
    case K::FolderView:
        return FolderState(context);
    case K::NeesView:
        return NeesState(context);
    case K::Offline:
        return OfflineState(context);
    case K::AppList:
        return AppListState(context);
    case K::StudyOutline:
        return StudyOutlineState(context);
    case K::SearchResult:
        return SearchResultState(context, false);
    case K::StudySearchResult:
        return SearchResultState(context, true);
    }
    return {};
}

// Can be run again on the same menu: an item already present under its name is left alone, and
// only missing ones are appended at the end in table order.
void BuildPopupMenu(TPopupMenuKind kind, QMenu* menu)
{
    if (!menu)
        return;
    QHash<QString, QAction*> present;
    for (QAction* a : menu->actions())
        if (!a->objectName().isEmpty())
            present.insert(a->objectName(), a);
    for (const TPopupMenuItem& item : PopupMenuItems(kind)) {
        const QString name = QString::fromLatin1(item.Name);
        if (present.contains(name))
            continue;
        // An empty string means no separator, which is why its first character is tested; the
        // pointer itself must not be null.
        if (*item.SeparatorBefore && !present.contains(QString::fromLatin1(item.SeparatorBefore))) {
            QAction* sep = menu->addSeparator();
            sep->setObjectName(QString::fromLatin1(item.SeparatorBefore));
        }
        QAction* a = nullptr;
        if (item.Submenu) {
            // The submenu is a child of the menu and is freed with it. The action takes the
            // table's name and the QMenu that name plus "Menu", so the state finds the action, for
            // example SetReviewStatus3 beside SetReviewStatus3Menu.
            auto* sub = new QMenu(QString::fromUtf8(item.Caption), menu);
            sub->setObjectName(name + QStringLiteral("Menu"));
            a = menu->addMenu(sub);
        } else {
            a = menu->addAction(QString::fromUtf8(item.Caption));
        }
        a->setObjectName(name);
        present.insert(name, a);
    }
}

// Works through the actions in a fixed order: the menu-wide rule first, then the table's missing
// commands, then the item's own entry, which can override the visibility set before.
void ApplyPopupMenuState(TPopupMenuKind kind, QMenu* menu, const TPopupMenuState& state,
                         const std::function<void(const QString&)>& reviewStatusCommand)
{
    if (!menu)
        return;
    QHash<QString, bool> hasCommand;
    QSet<QString> separators;
    for (const TPopupMenuItem& i : PopupMenuItems(kind)) {
        hasCommand.insert(QString::fromLatin1(i.Name), i.HasCommand);
        if (*i.SeparatorBefore)
            separators.insert(QString::fromLatin1(i.SeparatorBefore));
    }
    for (QAction* a : menu->actions()) {
        const QString name = a->objectName();
        // The table's separators hidden with every item show again with a
        // target (the menu collapses a group left empty).
        if (state.HideAll)
            a->setVisible(false);
        else if (a->isSeparator() && separators.contains(name))
            a->setVisible(true);
        // Done before the lookup below so that it also reaches items the state does not mention.
        // Actions outside the table count as having a command.
        if (!hasCommand.value(name, true))
            a->setEnabled(false);
        const auto it = state.Items.constFind(name);
        if (it == state.Items.constEnd())
            continue;
        if (it->Visible)
            a->setVisible(*it->Visible);
        // The state cannot enable an item without a command; ShowEnabled on such a row would still
        // leave it grey.
        if (it->Enabled)
            a->setEnabled(*it->Enabled && hasCommand.value(name, true));
        if (!it->CaptionKey.isEmpty())
            a->setText(TocPopupText(it->CaptionKey));
        // Stored as a property only; no icon is set on the action here.
        if (it->Image)
            a->setProperty("ImageIndex", *it->Image);
        if (name == state.ReviewSubmenuItem && a->menu() && state.ReviewSubmenu) {
            a->menu()->clear(); // the menu owns and frees its items
            for (const TTocReviewMenuEntry& e : *state.ReviewSubmenu) {
                QAction* item = a->menu()->addAction(e.Caption);
                item->setProperty("ImageIndex", e.Image);
                // The words are still listed without a command function, but none of them can be
                // chosen.
                if (!reviewStatusCommand) {
                    item->setEnabled(false); // the review-status command belongs to the review client
                    continue;
                }
                // The lambda outlives this loop and the state, so it takes its own copies of the
                // word and of the function. Having the submenu as context ends the connection when
                // the submenu is destroyed.
                const QString caption = e.Caption;
                QObject::connect(item, &QAction::triggered, a->menu(),
                                 [reviewStatusCommand, caption] { reviewStatusCommand(caption); });
            }
        }
    }
    // Only ActivityState sets this tag, so other menus skip the search.
    if (state.SectionOnlyTag)
        if (QAction* a = menu->findChild<QAction*>(QStringLiteral("Viewthissectiononly2")))
            a->setProperty("Tag", *state.SectionOnlyTag);
}

// Nullopt, for a missing record or any column but the first, says that this function has no
// answer. A leaf record without its leaf gives -1, as do kinds other than leaf and section.
std::optional<int> SearchResultSubItemImage(const TItemNodeInfo* record, int subItem, const QString& region)
{
    if (!record || subItem != 0)
        return std::nullopt;
    if (record->NodeType == ntLeaf) {
        const TLeafInfo* leaf = record->LeafInfo;
        if (!leaf)
            return -1;
        // For region "eaeu" the type is judged by relativePath, elsewhere by url.
        return GetImageIndex(Is(region, "eaeu") ? leaf->relativePath : leaf->url);
    }
    if (record->NodeType == ntSection)
        return 1;
    return -1;
}

// Starts with everything shown and collects the names to hide. A user who is not logged in gets a
// fixed set, and the three rights are not consulted.
TReviewToolbarState ComputeReviewToolbarState(bool userLoggedIn, const QString& reviewNote,
                                              const QString& createTask, const QString& reviewStatus)
{
    TReviewToolbarState s;
    const auto hide = [&s](std::initializer_list<const char*> names) {
        // Leaves out names already listed, as several rules may ask for the same one.
        for (const char* n : names)
            if (!s.Hidden.contains(QLatin1String(n)))
                s.Hidden.append(QString::fromLatin1(n));
    };
    const auto shown = [&s](const char* n) { return !s.Hidden.contains(QLatin1String(n)); };
    if (!userLoggedIn) {
        hide({"tbtnHasNote", "tbtnHasTask", "tbtnFNotReviewed", "tbtnMyAll", "tbtnApprovedView2", "tbtnHasNote2",
              "tbtnHasTask2", "tbtnFNotReviewed2", "tbtnMyAll2", "tbtnApprovedView", "tlbSVAnnotation",
              "tlbTOCAnnotation"});
        return s;
    }
    if (Is(reviewNote, "0"))
        hide({"tbtnHasNote", "tbtnHasNote2", "miReviewCommentReport1"});
    if (Is(createTask, "0"))
        hide({"tbtnHasTask", "tbtnHasTask2", "ReviewTasksReport1"});
    if (Is(reviewStatus, "0"))
        hide({"tbtnFNotReviewed", "tbtnFNotReviewed2", "miReviewStatusReport", "miMyDocumentList",
              "tbtnApprovedView", "tbtnApprovedView2"});
    // Has to run after the three checks, since it reads what they hid. The group stays only while
    // the status button and at least one of notes and tasks remain: with notes "0" and the other
    // two "1" it stays, with status "0" it goes even if notes and tasks are allowed.
    if (!((shown("tbtnHasNote") || shown("tbtnHasTask")) && shown("tbtnFNotReviewed")))
        hide({"tbtnMyAll", "tbtnMyAll2", "Collaboration1", "tlbSVAnnotation", "tlbTOCAnnotation"});
    return s;
}

// Only hides. A name that is not in the list is left as it is, so an element hidden by an earlier
// call does not come back through this one.
void ApplyReviewToolbarState(QWidget* window, const TReviewToolbarState& state)
{
    if (!window)
        return;
    for (const QString& name : state.Hidden) {
        // The same name may stand for a menu, an action, a button or a toolbar, so all four types
        // are searched and each match is hidden. A menu's entry is hidden through its menuAction,
        // because the visibility of the QMenu itself concerns only the opened popup.
        for (QMenu* m : window->findChildren<QMenu*>(name))
            m->menuAction()->setVisible(false);
        for (QAction* a : window->findChildren<QAction*>(name))
            a->setVisible(false);
        for (QToolButton* b : window->findChildren<QToolButton*>(name))
            b->setVisible(false);
        for (QToolBar* t : window->findChildren<QToolBar*>(name))
            t->setVisible(false);
    }
}
