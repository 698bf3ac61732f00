// The popup handlers' states of the activity, category, content-tab, folder,
// NeeS, Bookmarks and application-list menus, the review submenu and the
// review privileges on the tool bars.
#include "core/model/applicationinfo.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/popupstates.h"
#include "review/servicexml.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using K = TPopupMenuKind;

// -1: the handler leaves it as it was; 0 / 1: hidden or disabled / shown or enabled.
struct TExpect
{
    const char* Item;
    int Visible;
    // Defaults to -1, so a row with two values checks visibility only and says nothing about the
    // enabled state.
    int Enabled = -1;
};

struct TCase
{
    const char* Name;
    K Kind;
    // Receives a default context and a leaf that lives as long as the case. It may set single
    // fields or replace the whole context with the result of LeafContext.
    std::function<void(TPopupMenuContext&, TLeafInfo&)> Setup;
    std::vector<TExpect> Expect;
};

// Fills the context as for a focused leaf. The context keeps a pointer to the caller's leaf and no
// copy, so the leaf must outlive it, and later changes to the leaf are seen through it.
// OriginalURL starts equal to url. A study leaf gets document index 0, any other kind -1.
TPopupMenuContext LeafContext(TNodeType kind, TLeafInfo& leaf, const char* operation, const char* url)
{
    TPopupMenuContext c;
    c.HasTarget = true;
    c.Kind = kind;
    leaf.operation = QString::fromLatin1(operation);
    leaf.url = QString::fromLatin1(url);
    leaf.OriginalURL = leaf.url;
    c.Leaf = &leaf;
    c.STFDocContentIndex = kind == ntSTFLeaf ? 0 : -1;
    return c;
}

// Compares only the items a row lists. For a definite expectation the opposite value is passed as
// the fallback, so an item the handler never set cannot pass by default: {"miAVOpen", 1, 1} asks
// Visible("miAVOpen", false), which gives true only if the state holds an entry saying so.
void Check(const TCase& t, const TPopupMenuState& s)
{
    for (const TExpect& e : t.Expect) {
        const auto it = s.Items.constFind(QString::fromLatin1(e.Item));
        const bool set = it != s.Items.constEnd();
        // The lookup may have ended at constEnd(), so set is tested before the iterator is read.
        // An entry that carries only an enabled value still counts as visibility left alone, as
        // for miCVProperties.
        if (e.Visible == -1)
            EXPECT_TRUE(!set || !it->Visible) << t.Name << ": " << e.Item << " visibility left alone";
        else
            EXPECT_EQ(s.Visible(e.Item, !e.Visible), e.Visible == 1) << t.Name << ": " << e.Item << " visible";
        if (e.Enabled != -1)
            EXPECT_EQ(s.Enabled(e.Item, !e.Enabled), e.Enabled == 1) << t.Name << ": " << e.Item << " enabled";
    }
}

TEST(PopupMenuStates, ItemsByNodeKindOperationOnlineAndUser)
{
    // One row per situation: a name for the failure text, the menu, the setup and the items to
    // check. Neighbouring rows often differ in a single field, which shows what that field alone
    // decides, so keep that distance when adding rows.
    const std::vector<TCase> cases = {
        // ---- activity menu
        {"activity, no node: all hidden", K::ActivityView, [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = false; },
         {{"miAVOpen", 0}, {"miAVProperties", 0}, {"Viewthissectiononly2", 0}}},
        {"activity, replaced leaf: every leaf item", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntLeaf, l, "replace", "/a/m1/x.pdf"); },
         {{"miAVOpen", 1, 1}, {"miAVOpenInNewWindow", 1, 1}, {"miAVLifecycle", 1, 1}, {"miAVCopyLink", 1, 1},
          {"VerifyCheckSum1", 1, 1}, {"AddtoPrintJob1", 1, 1}, {"mniAVLocateInWindowsExplore", 1, 1},
          {"mniOpeninDefaultPDFReader2", 1}, {"miAVExpandAll", 0}, {"Notes2", 0}, {"N25", 0}}},
        {"activity, deleted leaf", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntLeaf, l, "delete", "/a/m1/x.pdf"); },
         {{"miAVOpen", 1, 0}, {"VerifyCheckSum1", 1, 0}, {"miAVOpenInNewWindow", 1, 0}, {"AddtoBookmarks1", 1, 0},
          {"miAVLifecycle", 1, 1}, {"miAVProperties", 1, 1}, {"miAVCopyLink", 0}}},
        {"activity, new leaf still current: revisions off", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntLeaf, l, "new", "/a/m1/x.pdf"); },
         {{"miAVLifecycle", 1, 0}, {"miAVOpen", 1, 1}}},
        {"activity, archive leaf", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntLeaf, l, "replace", "/a/m1/pack.zip"); },
         {{"AddtoPrintJob1", 1, 0}, {"mniOpeninDefaultPDFReader2", 0}}},
        {"activity, online leaf without its leaf object", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // Leaf stays null here, so the rules for a leaf node have to work without reading an
             // operation or a url. Open is still offered, while the two commands on a local file
             // go.
             c.HasTarget = true;
             c.Kind = ntLeaf;
             c.Online = true;
         },
         {{"mniAVLocateInWindowsExplore", 0}, {"VerifyCheckSum1", 0}, {"miAVOpen", 1, 1}}},
        {"activity, section", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntSection;
         },
         {{"miAVExpandAll", 1}, {"miAVCollapseAll", 1}, {"Viewthissectiononly2", 1}, {"miAVOpen", 0}}},
        {"activity, NeeS section: no section-only", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // The same section as in the row before, apart from the backbone type. Expanding
             // stays, and only the section-only command drops out.
             c.HasTarget = true;
             c.Kind = ntSection;
             c.Backbone = btNeeSApp;
         },
         {{"miAVExpandAll", 1}, {"Viewthissectiononly2", 0}}},
        {"activity, current view of an application", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntCurrent;
         },
         {{"miAVSwitchTo", 1}, {"miAVExpandAll", 0}}},
        {"activity, review user with notes only", K::ActivityView,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             // LeafContext replaces the whole context, so it has to come before the review fields;
             // set earlier, they would be lost. Only the note privilege is given, hence notes
             // appear while tasks and status stay hidden.
             c = LeafContext(ntLeaf, l, "replace", "/a/x.pdf");
             c.ReviewConfigured = c.UserLoggedIn = true;
             c.reviewNote = QStringLiteral("1");
         },
         {{"Notes2", 1}, {"Tasks2", 0}, {"SetReviewStatus3", 0}}},
        // ---- category menu
        {"category, category node", K::CategoryView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // For Properties the -1 means that this menu does not touch its visibility: the item
             // stays in view and is only disabled.
             c.HasTarget = true;
             c.Kind = ntCategory;
         },
         {{"miCVExpand", 1, 1}, {"miCVCollapse", 1}, {"miCVOpenFile", 0}, {"miCVProperties", -1, 0}}},
        {"category, deleted study leaf", K::CategoryView,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntSTFLeaf, l, "delete", "/a/m5/s.pdf"); },
         {{"miCVOpenFile", 1, 0}, {"miCVChecksum", 1, 0}, {"mniCVCopyLink", 0}, {"miCVLifecycle", 1, 1},
          {"miCVProperties", -1, 1}, {"miCVExpand", 0}}},
        {"category, online leaf", K::CategoryView,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             // Online takes away the location and checksum commands, but printing stays shown and
             // enabled.
             c = LeafContext(ntLeaf, l, "replace", "/a/m5/s.pdf");
             c.Online = true;
         },
         {{"mniCVLocateInWindowsExplore", 0}, {"miCVChecksum", 0}, {"miCVPrint", 1, 1}}},
        {"category, application node", K::CategoryView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntApplication;
         },
         {{"miCVExpand", 0}, {"mniCVSwitchtoView", 1}}},
        {"category, section without properties", K::CategoryView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntSection;
         },
         {{"miCVExpand", 1}, {"miCVProperties", -1, 0}}},
        // ---- content tabs
        {"tab, none active: nothing", K::PageContent, [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = false; },
         {{"miOpenInNewWindow", -1}, {"MenuItem6", -1}}},
        {"tab, PDF leaf", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo& l) { c = LeafContext(ntLeaf, l, "new", "/a/m1/x.pdf"); },
         {{"PDFLinks1", 1}, {"mniOpenInDefaultPDFReader5", 1}, {"MenuItem6", 1, 1}, {"MenuItem11", 1, 1},
          {"miCopyLinkTab", 1}, {"mniLocateInWindowsExplore1", 1, 1}, {"LeafListreferencedthesamefile1", 1, 0},
          {"Notes1", 0}}},
        {"tab, EAEU leaf", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             // The url ends in .pdf as in the row before, so the region alone hides the PDF links
             // together with the copy, location and MenuItem6 commands.
             c = LeafContext(ntLeaf, l, "new", "/a/d/x.pdf");
             c.Region = QStringLiteral("eaeu");
         },
         {{"MenuItem6", 0}, {"miCopyLinkTab", 0}, {"mniLocateInWindowsExplore1", 0}, {"PDFLinks1", 0}}},
        {"tab, deleted leaf shared with another", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             c = LeafContext(ntLeaf, l, "delete", "/a/x.pdf");
             // Set on the leaf after the context was built; this works because the context points
             // to the leaf. Deletion disables MenuItem11 and the workspace item, yet the list of
             // leaves sharing the file stays enabled.
             l.referSameFile = true;
         },
         {{"MenuItem11", 1, 0}, {"AddToOfflineWorkspace2", 1, 0}, {"LeafListreferencedthesamefile1", 1, 1},
          {"PDFLinks1", 0}}},
        {"tab, online leaf", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             c = LeafContext(ntLeaf, l, "new", "/a/x.pdf");
             c.Online = true;
         },
         {{"mniLocateInWindowsExplore1", 0}, {"MenuItem6", 0}}},
        {"tab, NeeS file", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // A NeeS file has no leaf object. The PDF links appear from the file name alone,
             // while MenuItem6 and MenuItem11 are shown but disabled.
             c.HasTarget = true;
             c.Kind = ntPhysicsFile;
             c.Backbone = btNeeSApp;
             c.FileName = QStringLiteral("/n/x.pdf");
             c.FileRelativePath = QStringLiteral("x.pdf");
         },
         {{"MenuItem6", 1, 0}, {"MenuItem11", 1, 0}, {"PDFLinks1", 1}, {"Notes1", 0}}},
        {"tab, study leaf without document", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntSTFLeaf;
             c.STFDocContentIndex = -1;
             // Online is set on purpose: were the online rule reached, the location item would be
             // hidden as in the online leaf row. In the same way Notes1 would be hidden by the
             // review step, since no review service is configured here.
             c.Online = true;
         },
         // The handler stops: the online rule and the review step do not run.
         {{"mniLocateInWindowsExplore1", 1, 1}, {"LeafListreferencedthesamefile1", 1, 0}, {"MenuItem6", 1, 1},
          {"Notes1", 1}}},
        {"tab, study composite", K::PageContent,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntSTFCompositeSection;
         },
         {{"miOpenInNewWindow", 0}, {"MenuItem6", 0}, {"miBack", 0}}},
        // ---- folder view
        {"folder, no node", K::FolderView, [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = false; },
         {{"miFVOpen", 0}, {"ExpandAll1", 0}}},
        {"folder, folder", K::FolderView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntPhysicsFolder;
         },
         {{"ExpandAll1", 1}, {"miFVOpen", 0}, {"mniFVLocateInWindowsExplore", 0}}},
        {"folder, online shared file keeps Open file location", K::FolderView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // Both flags are set because the location item is the point of this row: being online
             // does not hide it in the folder menu, whereas the online PDF row of the NeeS menu
             // expects it hidden.
             c.HasTarget = true;
             c.Kind = ntPhysicsFile;
             c.Online = true;
             c.FileReferSameFile = true;
         },
         {{"ExpandAll1", 0}, {"miFVOpen", 1}, {"mniFVLocateInWindowsExplore", 1},
          {"LeafListreferencedthesamefile2", 1}}},
        {"folder, shared file in jp", K::FolderView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntPhysicsFile;
             // The file is shared as in the row above, so it is the region that removes the
             // cross-reference item.
             c.Region = QStringLiteral("jp");
             c.FileReferSameFile = true;
         },
         {{"LeafListreferencedthesamefile2", 0}}},
        // ---- NeeS tree
        {"nees, no node: nothing", K::NeesView, [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = false; },
         {{"miOpenNeES", -1}}},
        {"nees, folder", K::NeesView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntPhysicalNeES;
         },
         {{"miOpenNeES", 0}, {"mniNeEsOpeninNewWindow", 0}, {"miExpandNeES", 1}}},
        {"nees, online PDF", K::NeesView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntPhysicsFile;
             c.Online = true;
             // The upper-case extension checks that the PDF test ignores case. The text file row
             // below is the counterpart, where the reader item goes.
             c.FileRelativePath = QStringLiteral("m1/x.PDF");
         },
         {{"miOpenNeES", 1}, {"mniNeEsOpeninNewWindow", 1}, {"mniOpeninDefaultPDFReader6", 1},
          {"mniNeESLocateInWindowsExplore", 0}, {"miExpandNeES", 0}}},
        {"nees, a text file", K::NeesView,
         [](TPopupMenuContext& c, TLeafInfo&) {
             c.HasTarget = true;
             c.Kind = ntPhysicsFile;
             c.FileRelativePath = QStringLiteral("m1/x.txt");
         },
         {{"mniNeEsOpeninNewWindow", 1}, {"mniOpeninDefaultPDFReader6", 0}, {"mniNeESLocateInWindowsExplore", 1}}},
        // ---- bookmarks and application lists
        {"bookmark, none selected", K::Offline, [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = false; },
         {{"MenuItem3", 0}, {"MenuItem7", 0}}},
        {"bookmark outside the application", K::Offline,
         [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = true; },
         {{"MenuItem3", 1, 0}, {"MenuItem5", 1, 1}}},
        {"bookmark of a deleted leaf", K::Offline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             // Together with the rows around it this gives the rule for MenuItem3: enabled only
             // for a bookmark inside the application whose leaf is not deleted, and otherwise
             // shown but disabled.
             c.HasTarget = true;
             c.BookmarkInApplication = c.BookmarkLeafDeleted = true;
         },
         {{"MenuItem3", 1, 0}}},
        {"bookmark of the application", K::Offline,
         [](TPopupMenuContext& c, TLeafInfo&) { c.HasTarget = c.BookmarkInApplication = true; },
         {{"MenuItem3", 1, 1}}},
        {"favorites: no Add To Favorites", K::AppList, [](TPopupMenuContext& c, TLeafInfo&) { c.FavoritesPage = true; },
         {{"mniAddAppToFavorites", 0}, {"mniOpenAppList", 1}}},
        {"application list", K::AppList, [](TPopupMenuContext&, TLeafInfo&) {}, {{"mniAddAppToFavorites", 1}}},
    };
    // Leaf and context are new for every row, so no flag carries over to the next. The leaf is
    // declared in the same scope as the context that points to it and is therefore still valid
    // when the state is computed. No window or menu is needed for that.
    for (const TCase& t : cases) {
        TLeafInfo leaf;
        TPopupMenuContext c;
        t.Setup(c, leaf);
        Check(t, ComputePopupMenuState(t.Kind, c));
    }
}

TEST(PopupMenuStates, CaptionsImagesAndTheSectionOnlyTag)
{
    TLeafInfo leaf;
    // The upper-case extension checks that the archive test ignores case as well: the caption then
    // becomes the one for saving.
    TPopupMenuContext c = LeafContext(ntLeaf, leaf, "replace", "/a/pack.ZIP");
    EXPECT_EQ(ComputePopupMenuState(K::ActivityView, c).CaptionKey("miAVOpenInNewWindow"), "msg.mainunit.mi.save");
    EXPECT_EQ(ComputePopupMenuState(K::PageContent, c).CaptionKey("miOpenInNewWindow"), "msg.mainunit.mi.save");
    // The context sees the new url through its pointer and need not be rebuilt. OriginalURL still
    // names the archive at this point.
    leaf.url = QStringLiteral("/a/x.pdf");
    EXPECT_EQ(ComputePopupMenuState(K::CategoryView, c).CaptionKey("mniCVOpeninNewWindow"),
              "msg.mainunit.mi.open.in.new.window");
    const TPopupMenuState tab = ComputePopupMenuState(K::PageContent, c);
    EXPECT_EQ(tab.Image("MenuItem11"), 39);
    EXPECT_EQ(tab.Image("AddToOfflineWorkspace2"), 38);
    EXPECT_EQ(tab.Image("MenuItem15"), 23);

    TPopupMenuContext app;
    app.HasTarget = true;
    app.Kind = ntApplication;
    // The caption names the view the command leads to, not the one in use. With ViewType untouched
    // it offers the cumulative view, and once that view is active it offers the current one.
    EXPECT_EQ(ComputePopupMenuState(K::CategoryView, app).CaptionKey("mniCVSwitchtoView"),
              "msg.mainunit.mi.to.cumulative.view");
    app.ViewType = vtCumulativeView;
    const TPopupMenuState cv = ComputePopupMenuState(K::CategoryView, app);
    EXPECT_EQ(cv.CaptionKey("mniCVSwitchtoView"), "msg.mainunit.mi.to.current.view");
    // In the cumulative view the properties item also turns into the chronology command, with a
    // caption and an image of its own.
    EXPECT_EQ(cv.CaptionKey("miCVProperties"), "msg.mainunit.mi.chronology");
    EXPECT_EQ(cv.Image("miCVProperties"), 0);

    TPopupMenuContext section;
    section.HasTarget = true;
    section.Kind = ntSection;
    // The section-only mode is already on, so the item offers the way back: tag 1 with the caption
    // for all sections. With the mode off the tag is 0.
    section.SectionOnly = true;
    const TPopupMenuState on = ComputePopupMenuState(K::ActivityView, section);
    EXPECT_EQ(on.SectionOnlyTag, 1);
    EXPECT_EQ(on.CaptionKey("Viewthissectiononly2"), "str.view.all.sections");
    section.SectionOnly = false;
    EXPECT_EQ(ComputePopupMenuState(K::ActivityView, section).SectionOnlyTag, 0);
}

TEST(PopupMenuStates, ReviewSubmenuForAFullReviewStatusPrivilege)
{
    TLeafInfo leaf;
    TPopupMenuContext c = LeafContext(ntLeaf, leaf, "replace", "/a/x.pdf");
    c.ReviewConfigured = c.UserLoggedIn = true;
    c.reviewNote = c.createTask = QStringLiteral("1");
    // Privileges are texts, and the value decides the form of the status command: "2" gives a
    // submenu with one entry per status, "1" keeps the single dialog item, as checked on the NeeS
    // menu below.
    c.reviewStatus = QStringLiteral("2");
    c.ReviewStatusList = {QStringLiteral("Not Reviewed"), QStringLiteral("regulatory APPROVED"),
                          QStringLiteral("Need Attention"), QStringLiteral("QC Pass"), QStringLiteral("Other")};
    const TPopupMenuState s = ComputePopupMenuState(K::ActivityView, c);
    EXPECT_FALSE(s.Visible("SetReviewStatus2"));
    // The fallback false makes these checks strict: the handler must have set the item visible, as
    // an item it never touched would read as hidden.
    EXPECT_TRUE(s.Visible("SetReviewStatus3", false));
    EXPECT_TRUE(s.Visible("Notes2", false));
    EXPECT_TRUE(s.Visible("Tasks2", false));
    EXPECT_TRUE(s.ApplyPrivileges);
    // ReviewSubmenu is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(s.ReviewSubmenu);
    EXPECT_EQ(s.ReviewSubmenuItem, "SetReviewStatus3");
    ASSERT_EQ(s.ReviewSubmenu->size(), 4) << "the approval word is left out in any case";
    // Five statuses go in and four come out in the same order, since "regulatory APPROVED" is
    // dropped despite its capitals. The images then belong to Not Reviewed (-1), Need Attention
    // (46), QC Pass (47) and Other (0), the last being a name outside the known ones.
    const int images[] = {-1, 46, 47, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.ReviewSubmenu->at(i).Image, images[i]) << s.ReviewSubmenu->at(i).Caption.toStdString();

    // The NeeS menu shows Add to My Document List with the submenu; "1" keeps the dialog item.
    TPopupMenuContext n = c;
    // A copy of the context with all review privileges, turned into a file node. The leaf pointer
    // is cleared because a NeeS file has none.
    n.Kind = ntPhysicsFile;
    n.Leaf = nullptr;
    EXPECT_TRUE(ComputePopupMenuState(K::NeesView, n).Visible("AddToMyDocumentList2", false));
    n.reviewStatus = QStringLiteral("1");
    const TPopupMenuState one = ComputePopupMenuState(K::NeesView, n);
    // Add to My Document List depends on the submenu: with "1" there is no submenu, and the item
    // goes with it.
    EXPECT_FALSE(one.ReviewSubmenu);
    EXPECT_FALSE(one.Visible("AddToMyDocumentList2"));

    // Without the review service nothing of it.
    c.ReviewConfigured = false;
    // The user is still logged in and the privileges are unchanged, so the missing service alone
    // must switch off notes, submenu and privileges.
    const TPopupMenuState off = ComputePopupMenuState(K::ActivityView, c);
    EXPECT_FALSE(off.ReviewSubmenu);
    EXPECT_FALSE(off.Visible("Notes2"));
    EXPECT_FALSE(off.ApplyPrivileges);
}

TEST(PopupMenuStates, AppliedByNameWithUnbuiltCommandsDisabled)
{
    QMenu menu;
    BuildPopupMenu(K::ActivityView, &menu);
    BuildPopupMenu(K::ActivityView, &menu); // a second build adds nothing
    // The menu was built twice above, so a count of one for each name proves that the second call
    // found the items already there.
    for (const TPopupMenuItem& i : PopupMenuItems(K::ActivityView))
        EXPECT_EQ(menu.findChildren<QAction*>(QString::fromLatin1(i.Name)).size(), 1) << i.Name;
    TLeafInfo leaf;
    TPopupMenuContext c = LeafContext(ntLeaf, leaf, "replace", "/a/x.pdf");
    c.ReviewConfigured = c.UserLoggedIn = true;
    c.reviewNote = QStringLiteral("1");
    c.reviewStatus = QStringLiteral("2");
    c.ReviewStatusList = {QStringLiteral("QC Pass")};
    // Applied without a status command at first; the second call further down passes one, and only
    // then are the entries tested by triggering them.
    ApplyPopupMenuState(K::ActivityView, &menu, ComputePopupMenuState(K::ActivityView, c));
    // Looks the action up by name on each call, so the checks read the menu as it is after the
    // latest ApplyPopupMenuState.
    const auto item = [&menu](const char* n) { return menu.findChild<QAction*>(QString::fromLatin1(n)); };
    EXPECT_TRUE(item("miAVOpen")->isVisible());
    EXPECT_TRUE(item("miAVOpen")->isEnabled());
    EXPECT_TRUE(item("Notes2")->isVisible());
    EXPECT_TRUE(item("Notes2")->isEnabled()) << "bound to the notes window";
    // The submenu hangs on the item that the computed state names in ReviewSubmenuItem. Its single
    // entry comes from the one status in the list, with the image index kept as a property.
    QMenu* sub = item("SetReviewStatus3")->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 1);
    EXPECT_EQ(sub->actions()[0]->property("ImageIndex").toInt(), 47);
    // With the window's status command the entries set the focused node's status.
    QStringList set;
    ApplyPopupMenuState(K::ActivityView, &menu, ComputePopupMenuState(K::ActivityView, c),
                        [&set](const QString& caption) { set << caption; });
    // The submenu is fetched again because applying the state may replace it. One entry, not two,
    // shows that a repeated apply does not pile up statuses.
    sub = item("SetReviewStatus3")->menu();
    ASSERT_EQ(sub->actions().size(), 1);
    EXPECT_TRUE(item("SetReviewStatus3")->isEnabled());
    EXPECT_TRUE(sub->actions()[0]->isEnabled());
    // The command receives the caption of the entry, so the list must hold exactly the status text
    // from the context.
    sub->actions()[0]->trigger();
    EXPECT_EQ(set, QStringList{"QC Pass"});
    // Captions are texts, never keys.
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->text().startsWith(QLatin1String("msg.")) || a->text().startsWith(QLatin1String("str.")));
    // No focused node: every item goes.
    TPopupMenuContext none;
    // Uses the same menu, whose items were visible a moment ago, so this shows that applying the
    // state hides them, not merely that they were never shown.
    ApplyPopupMenuState(K::ActivityView, &menu, ComputePopupMenuState(K::ActivityView, none));
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
}

TEST(ReviewToolbar, PrivilegesHideButtonsBarsAndReports)
{
    // Returns the names of the objects to hide for a login state and the note, task and status
    // privileges, in that order. An empty list means that everything stays.
    const auto hidden = [](bool user, const char* note, const char* task, const char* status) {
        return ComputeReviewToolbarState(user, QString::fromLatin1(note), QString::fromLatin1(task),
                                         QString::fromLatin1(status))
            .Hidden;
    };
    // All privileges are at "2", yet without a user the review buttons and both bars are hidden:
    // the login counts before the privileges. The Collaboration menu is not in the list in this
    // case.
    const QStringList nobody = hidden(false, "2", "2", "2");
    for (const char* n : {"tbtnHasNote", "tbtnHasNote2", "tbtnMyAll2", "tbtnApprovedView", "tlbSVAnnotation",
                          "tlbTOCAnnotation"})
        EXPECT_TRUE(nobody.contains(QLatin1String(n))) << n;
    EXPECT_FALSE(nobody.contains(QLatin1String("Collaboration1")));

    EXPECT_TRUE(hidden(true, "2", "2", "2").isEmpty());

    // Losing notes takes the note button and the comment report. The menu holding them stays as
    // long as tasks and status are granted.
    const QStringList noNotes = hidden(true, "0", "1", "1");
    EXPECT_TRUE(noNotes.contains(QLatin1String("tbtnHasNote")));
    EXPECT_TRUE(noNotes.contains(QLatin1String("miReviewCommentReport1")));
    EXPECT_FALSE(noNotes.contains(QLatin1String("Collaboration1"))) << "tasks and status still usable";

    // "0", "1", "0": no status filter left, so Collaboration and both tool bars go.
    const QStringList s = hidden(true, "0", "1", "0");
    for (const char* n : {"tbtnHasNote", "tbtnFNotReviewed", "tbtnFNotReviewed2", "miReviewStatusReport",
                          "miMyDocumentList", "tbtnApprovedView", "tbtnApprovedView2", "tbtnMyAll", "tbtnMyAll2",
                          "Collaboration1", "tlbSVAnnotation", "tlbTOCAnnotation"})
        EXPECT_TRUE(s.contains(QLatin1String(n))) << n;
    // The task privilege is still "1", so its button and report are not named, even though the
    // bars and the menu around them are hidden.
    EXPECT_FALSE(s.contains(QLatin1String("tbtnHasTask")));
    EXPECT_FALSE(s.contains(QLatin1String("ReviewTasksReport1")));

    // Applied by name to whatever the window holds.
    QMainWindow w;
    // A small window with one bar, button, menu and action under the names from the list. It holds
    // only a few of the names, so applying the state must also cope with names that find no
    // object.
    auto* bar = new QToolBar(&w);
    bar->setObjectName(QStringLiteral("tlbSVAnnotation"));
    w.addToolBar(bar);
    auto* note = new QToolButton(bar);
    note->setObjectName(QStringLiteral("tbtnHasNote"));
    bar->addWidget(note);
    auto* collaboration = new QMenu(QStringLiteral("Collaboration"), &w);
    collaboration->setObjectName(QStringLiteral("Collaboration1"));
    auto* report = collaboration->addAction(QStringLiteral("Review &Status Report..."));
    report->setObjectName(QStringLiteral("miReviewStatusReport"));
    // Shown before the state is applied, because widgets in a window that was never shown report
    // isVisible() as false and the checks would pass without anything being hidden.
    w.show();
    ApplyReviewToolbarState(&w, ComputeReviewToolbarState(true, "0", "1", "0"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(report->isVisible());
    // Checked through the menu's action, which stands for its entry in a menu bar. The QMenu
    // itself is invisible until it pops up and would prove nothing.
    EXPECT_FALSE(collaboration->menuAction()->isVisible());
}

TEST(AnnotatedObjects, ListContainsByTheServicesEquality)
{
    // Three separate objects with all fields alike except the leaf id, which a and b share and c
    // does not. A match between a and b can therefore come only from comparing values, not
    // addresses.
    TAnnotatedObject a, b, c;
    a.objectType = b.objectType = c.objectType = QStringLiteral("Leaf");
    a.ectdNum = b.ectdNum = c.ectdNum = QStringLiteral("EU-1");
    a.ectdSeqNum = b.ectdSeqNum = c.ectdSeqNum = QStringLiteral("0000");
    a.leafId = b.leafId = QStringLiteral("id1");
    c.leafId = QStringLiteral("id2");
    a.relativePath = b.relativePath = c.relativePath = QStringLiteral("m1/x.pdf");
    a.ApplicationRegion = b.ApplicationRegion = c.ApplicationRegion = QStringLiteral("eu");
    // The differing object stands first, so the search has to go on past a mismatch before it
    // finds the equal one.
    EXPECT_TRUE(TFrmMain::ListContainsAnnotatedObject({&c, &a}, &b));
    EXPECT_FALSE(TFrmMain::ListContainsAnnotatedObject({&c}, &b));
    EXPECT_FALSE(TFrmMain::ListContainsAnnotatedObject({}, &b));
    // A null object is in no list: the answer is false, and nothing is compared with it.
    EXPECT_FALSE(TFrmMain::ListContainsAnnotatedObject({&a}, nullptr));
}

} // namespace
