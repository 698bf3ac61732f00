// The study outline's popup PMSTF and the search-result popups: their states
// as tables, the images of the result rows, and the outline's commands on the
// eu-app sample's study.
#include "mainwindow_fixture.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/stfmodel.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/popupstates.h"
#include "mainwindow/tocpopup.h"
#include "parsing/displayformat.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

using K = TPopupMenuKind;

// 0 / 1: hidden or disabled / shown or enabled; -1 not checked.
struct TExpect
{
    const char* Item;
    int Visible;
    // Left out of a row, it stays -1 and only the visibility is checked, as in {"Notes3", 0}.
    int Enabled = -1;
};

// One row of the state table: Setup fills an empty context and leaf, ComputePopupMenuState works
// out the menu of Kind from them, and each entry of Expect is compared with the result. Name only
// labels the failure messages.
struct TCase
{
    const char* Name;
    K Kind;
    std::function<void(TPopupMenuContext&, TLeafInfo&)> Setup;
    std::vector<TExpect> Expect;
};

// Describes a document node. The context keeps a pointer to leaf, so the leaf must live as long as
// the context is used. Fields not set here keep their values, which lets a test call this again on
// the same context to change the document.
void Document(TPopupMenuContext& c, TLeafInfo& leaf, TNodeType kind, const char* operation, const char* url)
{
    c.HasTarget = true;
    c.Kind = kind;
    leaf.operation = QString::fromLatin1(operation);
    leaf.url = QString::fromLatin1(url);
    leaf.OriginalURL = leaf.url;
    c.Leaf = &leaf;
    // Index 0 marks a study tagging leaf as having a study document; other kinds get -1. The row
    // "study leaf without a study document" sets -1 by hand to get an ntSTFLeaf that lacks one.
    c.STFDocContentIndex = kind == ntSTFLeaf ? 0 : -1;
}

// A node without a document: Leaf is not touched, so in a new context it stays as the context's
// default.
void Node(TPopupMenuContext& c, TNodeType kind)
{
    c.HasTarget = true;
    c.Kind = kind;
}

// Fulfils every condition for the review items, so that a row can take away a single one
// afterwards. reviewStatus is the user's privilege: by the rows below, "1" shows notes and tasks
// but no status item, while "2" also shows SetReviewStatusLeaf4.
void Reviewer(TPopupMenuContext& c, const char* reviewStatus)
{
    c.ReviewConfigured = c.UserLoggedIn = true;
    c.reviewNote = c.createTask = QStringLiteral("1");
    c.reviewStatus = QString::fromLatin1(reviewStatus);
    c.ReviewStatusList = {QStringLiteral("Not Reviewed"), QStringLiteral("Need Attention"), QStringLiteral("Q.C. Pass"),
                          QStringLiteral("Regulatory Approved")};
    // The same word as the third entry of ReviewStatusList.
    c.QCPass = QStringLiteral("Q.C. Pass");
}

TEST(StudyPopupStates, ItemsByNodeDocumentRegionAndUser)
{
    const std::vector<TCase> cases = {
        {"no node: every item hidden", K::StudyOutline, [](TPopupMenuContext&, TLeafInfo&) {},
         {{"miSTFOpen", 0}, {"miStfProperties", 0}, {"miStfExpandAll", 0}, {"N40", 0}}},
        {"replaced study document", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) { Document(c, l, ntSTFLeaf, "replace", "/a/m5/x.pdf"); },
         {{"miSTFOpen", 1, 1}, {"OpeninNewWindow1", 1, 1}, {"miSTFValidate", 1, 1}, {"miSTFAddToPrint", 1, 1},
          {"mniSTFLocateinWindowsExplorer", 1, 1}, {"miSTFSLifecycle", 1, 1}, {"CopyLink1", 1}, {"miSTFAddToOW", 1},
          {"mniOpeninDefaultPDFReader3", 1}, {"mniOpeninIEBrowser3", 0}, {"miStfExpandAll", 0},
          {"mniExportSTF", 0}, {"ViewCrossreferences1", 0, 0}, {"miStfProperties", 1, 1}, {"Notes3", 0}}},
        {"deleted study document, full reviewer", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             Document(c, l, ntSTFLeaf, "delete", "/a/m5/x.pdf");
             // With privilege "2" a document in use would show Notes3 and SetReviewStatusLeaf4.
             // Adding the reviewer here proves that the delete operation alone hides them.
             Reviewer(c, "2");
         },
         {{"miSTFOpen", 1, 0}, {"OpeninNewWindow1", 1, 0}, {"miSTFValidate", 1, 0}, {"miSTFAddToPrint", 1, 0},
          {"mniSTFLocateinWindowsExplorer", 1, 0}, {"CopyLink1", 0}, {"miSTFSLifecycle", 1, 1},
          {"mniOpeninDefaultPDFReader3", 0}, {"Notes3", 0}, {"Task3", 0}, {"SetReviewStatusLeaf4", 0},
          {"SetReviewStatus4", 0}}},
        {"current new study document: no revisions", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) { Document(c, l, ntSTFLeaf, "new", "/a/m5/x.pdf"); },
         {{"miSTFSLifecycle", 1, 0}, {"miSTFOpen", 1, 1}}},
        {"study leaf without a study document", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             Node(c, ntSTFLeaf);
             c.STFDocContentIndex = -1;
         },
         {{"miSTFSLifecycle", 1, 0}, {"miSTFOpen", 1, 1}, {"mniOpeninDefaultPDFReader3", 0}}},
        {"online document: no checksum, no locate", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             Document(c, l, ntLeaf, "replace", "/a/m5/x.pdf");
             // Set on an otherwise ordinary replaced document, so the two hidden items can only
             // come from the online flag; Open stays enabled.
             c.Online = true;
         },
         {{"miSTFValidate", 0}, {"mniSTFLocateinWindowsExplorer", 0}, {"miSTFOpen", 1, 1}}},
        {"archive study document", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) { Document(c, l, ntSTFLeaf, "replace", "/a/m5/pack.zip"); },
         {{"miSTFAddToPrint", 1, 0}, {"mniOpeninDefaultPDFReader3", 0}}},
        {"reviewer with status privilege 1", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             Document(c, l, ntSTFLeaf, "replace", "/a/m5/x.pdf");
             Reviewer(c, "1");
         },
         {{"Notes3", 1}, {"Task3", 1}, {"SetReviewStatus4", 0}, {"SetReviewStatusLeaf4", 0}}},
        {"reviewer with status privilege 2", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             Document(c, l, ntLeaf, "replace", "/a/m5/x.pdf");
             Reviewer(c, "2");
         },
         {{"Notes3", 1}, {"SetReviewStatus4", 0}, {"SetReviewStatusLeaf4", 1}}},
        {"review items need a configured service", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo& l) {
             Document(c, l, ntSTFLeaf, "replace", "/a/m5/x.pdf");
             Reviewer(c, "2");
             // Has to come after Reviewer, which sets the flag to true. Login and privilege stay
             // in place, so the missing configuration is the only thing left to hide the items.
             c.ReviewConfigured = false;
         },
         {{"Notes3", 0}, {"SetReviewStatusLeaf4", 0}}},
        {"section without properties", K::StudyOutline, [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntSection); },
         {{"miStfExpandAll", 1}, {"miStfCollapseAll", 1}, {"mniExportSTF", 1}, {"miStfProperties", 1, 0},
          {"miSTFOpen", 0}, {"miSTFSLifecycle", 0}, {"CopyLink1", 0}, {"mniSTFLocateinWindowsExplorer", 0}}},
        {"section with properties", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             Node(c, ntSection);
             // The one difference from the row before: the properties item is visible for both
             // sections, but enabled only with this flag.
             c.SectionHasProperties = true;
         },
         {{"miStfProperties", 1, 1}}},
        {"study", K::StudyOutline, [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntSTFCompositeSection); },
         {{"miStfExpandAll", 1}, {"miStfProperties", 1, 1}, {"miSTFOpen", 0}, {"mniExportStudyReport1", 0}}},
        {"eu application", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             Node(c, ntApplication);
             // The region decides which extras an application node gets: eu shows the submission
             // matrix and hides the properties item, while the us row further down expects the
             // reverse.
             c.Region = QStringLiteral("eu");
         },
         {{"mniExportStudyReport1", 1}, {"miStfSubmissionMatrix", 1}, {"miStfProperties", 0},
          {"mniSwitchtoViewSTF", 1}, {"miStfExpandAll", 0}, {"mniExportSTF", 1}}},
        {"eu single sequence", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             Node(c, ntApplication);
             c.Region = QStringLiteral("eu");
             // Same node and region as the row above, but a single sequence: the submission matrix
             // and the view switch both disappear.
             c.Backbone = btSubmission;
         },
         {{"miStfSubmissionMatrix", 0}, {"mniSwitchtoViewSTF", 0}, {"miStfProperties", 0}}},
        {"us application", K::StudyOutline,
         [](TPopupMenuContext& c, TLeafInfo&) {
             Node(c, ntApplication);
             c.Region = QStringLiteral("us");
         },
         {{"miStfProperties", 1, 1}, {"miStfSubmissionMatrix", 0}, {"mniExportStudyReport1", 1}}},

        // ---- the search results
        {"results, no selection", K::SearchResult, [](TPopupMenuContext&, TLeafInfo&) {},
         {{"mniOpenSR", 0}, {"mniRemoveSR", 0}, {"mniRemoveAllSR", 0}}},
        {"results, section", K::SearchResult, [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntSection); },
         {{"mniOpenSR", 0}, {"mniRemoveSR", 1, 1}, {"mniRemoveAllSR", 1, 1}, {"N46", -1}}},
        {"results, deleted document", K::SearchResult,
         [](TPopupMenuContext& c, TLeafInfo& l) { Document(c, l, ntLeaf, "Delete", "/a/x.pdf"); },
         {{"mniOpenSR", 1, 0}, {"mniRemoveSR", 1, 1}}},
        {"results, document", K::SearchResult,
         [](TPopupMenuContext& c, TLeafInfo& l) { Document(c, l, ntLeaf, "new", "/a/x.pdf"); },
         {{"mniOpenSR", 1, 1}}},
        {"study results, study", K::StudySearchResult,
         [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntSTFCompositeSection); },
         {{"mniOpenSTFSR", 0}, {"mniRemoveSTFSR", 1, 1}, {"mniRemoveAllSTFSR", 1, 1}}},
        {"study results, section", K::StudySearchResult, [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntSection); },
         {{"mniOpenSTFSR", 0}, {"mniRemoveSTFSR", 1}}},
        {"study results, study section", K::StudySearchResult,
         [](TPopupMenuContext& c, TLeafInfo&) { Node(c, ntStudySection); }, {{"mniOpenSTFSR", 1, 1}}},
        {"study results, no selection", K::StudySearchResult, [](TPopupMenuContext&, TLeafInfo&) {},
         {{"mniOpenSTFSR", 0}, {"mniRemoveAllSTFSR", 0}}},
    };
    for (const TCase& t : cases) {
        // A new leaf and context for each row, so no setting leaks into the next one. Both stay
        // alive until the state has been computed and checked, as the context may point to the
        // leaf.
        TLeafInfo leaf;
        TPopupMenuContext c;
        t.Setup(c, leaf);
        const TPopupMenuState s = ComputePopupMenuState(t.Kind, c);
        for (const TExpect& e : t.Expect) {
            // The second argument is the opposite of the expected value, so an answer that merely
            // hands it back fails the row. For Visible 1 the call passes false and must return
            // true; for Visible 0 it passes true and must return false.
            if (e.Visible != -1)
                EXPECT_EQ(s.Visible(e.Item, !e.Visible), e.Visible == 1) << t.Name << ": " << e.Item << " visible";
            if (e.Enabled != -1)
                EXPECT_EQ(s.Enabled(e.Item, !e.Enabled), e.Enabled == 1) << t.Name << ": " << e.Item << " enabled";
        }
    }
}

TEST(StudyPopupStates, CaptionsAndImages)
{
    TLeafInfo leaf;
    TPopupMenuContext c;
    // An archive: the study document's Open saves, a leaf's New Window saves.
    Document(c, leaf, ntSTFLeaf, "replace", "/a/pack.zip");
    TPopupMenuState s = ComputePopupMenuState(K::StudyOutline, c);
    EXPECT_EQ(s.CaptionKey("miSTFOpen"), "msg.mainunit.mi.save");
    EXPECT_EQ(s.CaptionKey("OpeninNewWindow1"), "msg.mainunit.mi.open.in.new.window");
    // The same archive and context with only the node kind changed, so the save caption moving
    // from miSTFOpen to OpeninNewWindow1 is due to the kind.
    Document(c, leaf, ntLeaf, "replace", "/a/pack.zip");
    s = ComputePopupMenuState(K::StudyOutline, c);
    EXPECT_EQ(s.CaptionKey("miSTFOpen"), "msg.mainunit.mi.open");
    EXPECT_EQ(s.CaptionKey("OpeninNewWindow1"), "msg.mainunit.mi.save.title");
    EXPECT_FALSE(s.Enabled("miSTFAddToPrint"));
    EXPECT_EQ(s.Image("miStfProperties"), 23);
    EXPECT_EQ(s.CaptionKey("miStfProperties"), "msg.mainunit.mi.properties");

    TPopupMenuContext app;
    Node(app, ntApplication);
    app.Region = QStringLiteral("us");
    s = ComputePopupMenuState(K::StudyOutline, app);
    // On a us application the same menu item carries the chronology caption and image 0, in place
    // of the properties caption and image 23 it has on a document.
    EXPECT_EQ(s.CaptionKey("miStfProperties"), "msg.mainunit.mi.chronology");
    EXPECT_EQ(s.Image("miStfProperties"), 0);
    EXPECT_EQ(s.CaptionKey("mniSwitchtoViewSTF"), "msg.mainunit.mi.to.cumulative.view");
    // The caption names the view the command leads to, not the one on screen: in the cumulative
    // view it offers the current view, and the context's default view type offers the cumulative
    // one.
    app.ViewType = vtCumulativeView;
    EXPECT_EQ(ComputePopupMenuState(K::StudyOutline, app).CaptionKey("mniSwitchtoViewSTF"),
              "msg.mainunit.mi.to.current.view");

    TPopupMenuContext section;
    Node(section, ntSTFSection);
    EXPECT_EQ(ComputePopupMenuState(K::StudyOutline, section).Image("miStfProperties"), 0);
}

TEST(StudyPopupStates, ReviewSubmenuListsEveryWordAndRunsTheCommand)
{
    TLeafInfo leaf;
    TPopupMenuContext c;
    Document(c, leaf, ntSTFLeaf, "replace", "/a/x.pdf");
    Reviewer(c, "2");
    const TPopupMenuState s = ComputePopupMenuState(K::StudyOutline, c);
    // Asserted before the loop because reading an empty optional would be undefined behaviour.
    ASSERT_TRUE(s.ReviewSubmenu.has_value());
    QStringList captions;
    QList<int> images;
    for (const TTocReviewMenuEntry& e : *s.ReviewSubmenu) {
        captions << e.Caption;
        images << e.Image;
    }
    // Unlike the table-of-contents menu, the approval word stays.
    EXPECT_EQ(captions, c.ReviewStatusList);
    // The images line up with the captions by position: "Not Reviewed" has -1, "Need Attention"
    // 46, "Q.C. Pass" 47 and "Regulatory Approved" 0.
    EXPECT_EQ(images, (QList<int>{-1, 46, 47, 0}));

    QMenu menu;
    BuildPopupMenu(K::StudyOutline, &menu);
    QStringList chosen;
    // The callback takes the caption of the chosen entry. Recording it shows that the command gets
    // the status word itself rather than a position in the submenu.
    ApplyPopupMenuState(K::StudyOutline, &menu, s, [&chosen](const QString& caption) { chosen << caption; });
    auto* item = menu.findChild<QAction*>(QStringLiteral("SetReviewStatusLeaf4"));
    ASSERT_TRUE(item && item->menu());
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    ASSERT_EQ(item->menu()->actions().size(), 4);
    // Counting from 0, entry 2 is "Q.C. Pass". It must be enabled before it is triggered, because
    // Qt ignores trigger() on a disabled action and the list of chosen captions would stay empty.
    QAction* qc = item->menu()->actions().at(2);
    EXPECT_TRUE(qc->isEnabled());
    qc->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Q.C. Pass")});
    // "Set Review Status..." gives way to the submenu (hidden, so off).
    EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("SetReviewStatus4"))->isEnabled());
}

// A single menu is built once and then given one state after another, as happens when the user
// opens it on different nodes. Each state has to set everything it depends on, or the previous
// node would show through.
TEST(StudyPopupStates, AppliedMenuCarriesNothingOverFromTheLastNode)
{
    QMenu menu;
    BuildPopupMenu(K::StudyOutline, &menu);
    // Looks the action up by object name and returns null for an unknown name, so the callers must
    // pass names that the menu has.
    const auto find = [&menu](const char* name) { return menu.findChild<QAction*>(QString::fromLatin1(name)); };
    // The menu as it stands: items in the table's order with their separators.
    QStringList names;
    // Separators are actions too and have object names such as N43, so their place can be checked
    // like that of any other item.
    for (QAction* a : menu.actions())
        names << a->objectName();
    EXPECT_EQ(names.first(), "miSTFOpen");
    EXPECT_EQ(names.last(), "miStfProperties");
    EXPECT_LT(names.indexOf("N43"), names.indexOf("CopyLink1"));

    TLeafInfo pdf, text;
    TPopupMenuContext c;
    Document(c, pdf, ntSTFLeaf, "replace", "/a/x.pdf");
    ApplyPopupMenuState(K::StudyOutline, &menu, ComputePopupMenuState(K::StudyOutline, c));
    EXPECT_TRUE(find("mniOpeninDefaultPDFReader3")->isVisible());
    // Points the context at the second leaf. Only the extension differs from the first document,
    // so the PDF reader item has to go although the last state had shown it.
    Document(c, text, ntSTFLeaf, "replace", "/a/x.txt");
    ApplyPopupMenuState(K::StudyOutline, &menu, ComputePopupMenuState(K::StudyOutline, c));
    EXPECT_FALSE(find("mniOpeninDefaultPDFReader3")->isVisible());

    // Empty space hides everything; the next node has its separators back.
    ApplyPopupMenuState(K::StudyOutline, &menu, ComputePopupMenuState(K::StudyOutline, TPopupMenuContext{}));
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // The context still describes the text document. Showing N43 again proves that the hiding done
    // for empty space does not stick to the separators.
    ApplyPopupMenuState(K::StudyOutline, &menu, ComputePopupMenuState(K::StudyOutline, c));
    EXPECT_TRUE(find("N43")->isVisible());
    EXPECT_TRUE(find("miSTFOpen")->isVisible());
}

TEST(SearchResultImages, FirstSubItemOnly)
{
    TLeafInfo leaf;
    leaf.url = QStringLiteral("/a/m5/report.pdf");
    // The two paths name different kinds of file, a PDF and an archive, so the image tells which
    // of them was read.
    leaf.relativePath = QStringLiteral("m5/pack.zip");
    TItemNodeInfo doc;
    doc.NodeType = ntLeaf;
    doc.LeafInfo = &leaf;
    TItemNodeInfo section;
    section.NodeType = ntSection;
    TItemNodeInfo study;
    study.NodeType = ntSTFCompositeSection;

    EXPECT_EQ(SearchResultSubItemImage(&doc, 0, QStringLiteral("eu")), GetImageIndex(leaf.url));
    // EAEU names the file kind by the relative path.
    EXPECT_EQ(SearchResultSubItemImage(&doc, 0, QStringLiteral("eaeu")), GetImageIndex(leaf.relativePath));
    // Without this difference the two checks above would pass whichever path was used.
    EXPECT_NE(GetImageIndex(leaf.url), GetImageIndex(leaf.relativePath));
    EXPECT_EQ(SearchResultSubItemImage(&section, 0, QStringLiteral("eu")), 1);
    // For a study the result holds the value -1, which is not the same as the empty result
    // expected below for another sub-item or a null record.
    EXPECT_EQ(SearchResultSubItemImage(&study, 0, QStringLiteral("eu")), -1);
    EXPECT_FALSE(SearchResultSubItemImage(&doc, 1, QStringLiteral("eu")).has_value());
    EXPECT_FALSE(SearchResultSubItemImage(nullptr, 0, QStringLiteral("eu")).has_value());
}

// ---------------------------------------------------------------- the outline's commands on eu-app

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

// Opens the sample anew for each test and brings the study view to the front, so every test starts
// with a filled outline and can change expansion, focus and view freely. The helpers below read
// the outline through the raw pointer Outline, which belongs to the main window.
class StudyOutlineCommandsTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->OpenApp(kEuApp);
        // A failed ASSERT in SetUp keeps googletest from running the test body, so the tests can
        // rely on loaded trees and an existing menu. TearDown still runs.
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
        // The page has to be brought up before the outline is read; the check below expects nodes
        // in it from then on.
        Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
        Outline = Frm->VSTSTF->Tree();
        ASSERT_NE(Outline->GetFirst(), nullptr);
        ASSERT_NE(Frm->PMSTF, nullptr);
    }
    void TearDown() override
    {
        // Also ends the life of the tree behind Outline, so that pointer must not be used after
        // this.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // The record can be null, which is why the walks below test it before reading NodeType.
    TItemNodeInfo* Rec(PVirtualNode n) const { return Outline->GetNodeData<TItemNodeInfo>(n); }
    // Returns the first match in the tree's GetNext order, or nullptr if there is none; the tests
    // assert on the result before they use it.
    PVirtualNode FirstOf(TNodeType kind) const
    {
        for (PVirtualNode n = Outline->GetFirst(); n; n = Outline->GetNext(n))
            if (TItemNodeInfo* r = Rec(n); r && r->NodeType == kind)
                return n;
        return nullptr;
    }
    // The first study document with a linked document, the study opened to reach it.
    PVirtualNode StudyDocument()
    {
        const PVirtualNode study = FirstOf(ntSTFCompositeSection);
        if (!study)
            return nullptr;
        // Opened before the walk so that the study's documents can be found in the tree. Only the
        // first study is expanded.
        Outline->FullExpand(study);
        for (PVirtualNode n = Outline->GetFirst(); n; n = Outline->GetNext(n))
            if (TItemNodeInfo* r = Rec(n); r && r->NodeType == ntSTFLeaf && GetNodeDataLeaf(r))
                return n;
        return nullptr;
    }
    // Gives null for a name the menu does not have, and the tests use the result without a check,
    // so a renamed item would crash them rather than fail an expectation.
    QAction* Item(const char* name) const { return Frm->PMSTF->findChild<QAction*>(QString::fromLatin1(name)); }
    // Focus and selection are separate states of the tree. Both are set, so the node is left as it
    // would be after a click, whichever of them a command reads.
    void Focus(PVirtualNode n)
    {
        Outline->SetFocusedNode(n);
        Outline->SetSelected(n, true);
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Outline = nullptr;
};

TEST_F(StudyOutlineCommandsTest, StudyDocumentMenuAndOpen)
{
    const PVirtualNode doc = StudyDocument();
    ASSERT_NE(doc, nullptr);
    Focus(doc);
    // Calls the popup handler directly. It updates the items for the focused node without putting
    // a menu on screen that would wait for input.
    Frm->PMSTFPopup();
    EXPECT_TRUE(Item("miSTFOpen")->isVisible());
    EXPECT_TRUE(Item("miSTFOpen")->isEnabled());
    EXPECT_TRUE(Item("CopyLink1")->isVisible());
    EXPECT_FALSE(Item("miStfExpandAll")->isVisible());
    EXPECT_TRUE(Item("mniOpeninDefaultPDFReader3")->isVisible()); // the sample's documents are PDFs

    // Taken just before the command, so the check below counts only the tab that Open adds,
    // whatever was open already.
    const int tabs = Frm->pcContent->count();
    Item("miSTFOpen")->trigger();
    EXPECT_EQ(Frm->pcContent->count(), tabs + 1);
    EXPECT_EQ(Rec(doc)->BelongTovstTree, Outline);
    EXPECT_FALSE(Frm->isDblClickOnSTFComposite);

    // Empty space: nothing to show.
    Outline->SetFocusedNode(nullptr);
    Frm->PMSTFPopup();
    for (QAction* a : Frm->PMSTF->actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
}

TEST_F(StudyOutlineCommandsTest, OpenOnAStudyLeavesItsExpansionAlone)
{
    const PVirtualNode study = FirstOf(ntSTFCompositeSection);
    ASSERT_NE(study, nullptr);
    Focus(study);
    // The test does not assume how the study starts out; it only asks that Open leaves that state
    // as it was.
    const bool expanded = Outline->Expanded(study);
    Item("miSTFOpen")->trigger();
    EXPECT_EQ(Outline->Expanded(study), expanded);
    // The next real expansion is not refused.
    EXPECT_FALSE(Frm->isDblClickOnSTFComposite);
    // Flips whatever state was found, so the check works for a study that started open as well as
    // for a closed one.
    Outline->SetExpanded(study, !expanded);
    EXPECT_EQ(Outline->Expanded(study), !expanded);
}

TEST_F(StudyOutlineCommandsTest, ExpandAllOpensAllButStudiesAndCollapseAllCloses)
{
    const PVirtualNode root = Outline->GetFirst();
    Focus(root);
    Frm->pcStudyView->setCurrentWidget(Frm->tsOutlineView);
    Item("miStfExpandAll")->trigger();
    int sections = 0;
    for (PVirtualNode n = Outline->GetFirst(); n; n = Outline->GetNext(n)) {
        const TItemNodeInfo* r = Rec(n);
        // A node without children has nothing to expand and would fail the check for no reason.
        if (!r || !Outline->GetFirstChild(n))
            continue;
        bool inStudy = false;
        // Looks for a study among the ancestors only. The node itself is not part of this walk, so
        // a study is skipped by its own test further down.
        for (PVirtualNode p = Outline->GetParent(n); p; p = Outline->GetParent(p))
            inStudy = inStudy || (Rec(p) && Rec(p)->NodeType == ntSTFCompositeSection);
        if (inStudy)
            continue;
        if (r->NodeType == ntSTFCompositeSection)
            continue;
        ++sections;
        EXPECT_TRUE(Outline->Expanded(n)) << Outline->GetText(n, 0).toStdString();
    }
    // Guards against an empty pass: had the loop skipped every node, no expectation would have
    // run. At least two expanded nodes must have been checked.
    EXPECT_GT(sections, 1);
    Item("miStfCollapseAll")->trigger();
    EXPECT_FALSE(Outline->Expanded(root));
}

TEST_F(StudyOutlineCommandsTest, SwitchViewTogglesTheViewAndItsImage)
{
    Focus(Outline->GetFirst());
    Frm->PMSTFPopup();
    ASSERT_TRUE(Item("mniSwitchtoViewSTF")->isVisible());
    // The test compares with the view it found instead of expecting a certain one.
    const TTOCViewType before = Frm->TOCViewType();
    Item("mniSwitchtoViewSTF")->trigger();
    EXPECT_NE(Frm->TOCViewType(), before);
    // The image follows the view now in use, 41 for the current view and 42 otherwise, so it has
    // to be updated by the command itself and not only at the next popup.
    EXPECT_EQ(Item("mniSwitchtoViewSTF")->property("ImageIndex").toInt(),
              Frm->TOCViewType() == vtCurrentView ? 41 : 42);
    // The second switch calls the handler directly; two switches must lead back to the view the
    // test began with.
    Frm->mniSwitchtoViewSTFClick();
    EXPECT_EQ(Frm->TOCViewType(), before);
}

TEST_F(StudyOutlineCommandsTest, SearchResultRowsCarryTheirImageAndMenu)
{
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    ExpandSubtree(toc, toc->GetFirst());
    PVirtualNode section = nullptr, leaf = nullptr;
    // Stops as soon as both a section and a document are found, or at the end of the tree, in
    // which case the assertion below reports the missing one.
    for (PVirtualNode n = toc->GetFirst(); n && !(section && leaf); n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (!section && r && r->NodeType == ntSection && r->SectionInfo)
            section = n;
        // Deleted documents are passed over because Open is disabled for them, while this test
        // expects it enabled on the document's row.
        if (!leaf && r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != QLatin1String("delete"))
            leaf = n;
    }
    ASSERT_TRUE(section && leaf);
    // The order matters: the section becomes row 0 and the document row 1, and popupOn below goes
    // by these numbers.
    Frm->AddSearchHit(toc, section, false);
    Frm->AddSearchHit(toc, leaf, false);
    QTreeWidget* list = Frm->lvSearchResult;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(list->topLevelItem(i)->icon(1).isNull()) << i;

    // Selects one row, or none for -1, and updates the menu. clearSelection leaves the current
    // item as it was, so popupOn(-1) after popupOn(1) still has a current row but no selected one,
    // and the menu must hide everything all the same.
    const auto popupOn = [&](int row) {
        list->clearSelection();
        if (row >= 0) {
            list->setCurrentItem(list->topLevelItem(row));
            list->topLevelItem(row)->setSelected(true);
        }
        Frm->PMSearchResultPopup();
    };
    popupOn(0);
    // On the section's row there is no document to open, so Open is hidden while both remove
    // commands stay.
    EXPECT_FALSE(Frm->mniOpenSR->isVisible());
    EXPECT_TRUE(Frm->mniRemoveSR->isVisible());
    EXPECT_TRUE(Frm->mniRemoveAllSR->isVisible());
    popupOn(1);
    EXPECT_TRUE(Frm->mniOpenSR->isVisible());
    EXPECT_TRUE(Frm->mniOpenSR->isEnabled());
    popupOn(-1);
    for (QAction* a : Frm->PMSearchResult->actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
}

} // namespace
