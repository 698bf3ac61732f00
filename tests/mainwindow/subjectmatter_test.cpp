// The subject-matter commands of the filter menu and "View this section
// only" on the EU sample opened offscreen, with small subject-matter files.
#include "mainwindow_fixture.h"

#include "core/model/configitem.h"
#include "core/model/defineunit.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "core/common/commontext.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/filterengine.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {

const QString kFixtures = QStringLiteral(CORVANE_TEST_DATA "/subjectmatter/");

// Each test gets its own window on the EU sample with the table of contents in front. The tests
// drive the window by calling its click handlers directly and judge the result by counting shown
// nodes. Toc and Sv are raw pointers to trees reached through Frm, so they must not be used once
// TearDown has reset it.
class SubjectMatterTest : public MainWindowTest
{
protected:
    // The order counts: the sample is opened first and the program folder is overridden last, so
    // the window starts with its normal folder and later subject-matter commands read the test's
    // small files. A failed assertion here makes the test framework skip the test body.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Toc = Frm->VSTeCTDTOC->Tree();
        Sv = Frm->VSTeCTDSV->Tree();
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
        ASSERT_NE(Toc->GetFirst(), nullptr);
        // Viewthissectiononly1Click works on the page in front, so the tests start from a known
        // one and switch pages themselves when they need another tree.
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        // The subject-matter files are read from the program folder.
        SetAppDirOverride(kFixtures);
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture is taken down, the reverse of the order
        // in SetUp.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n) const { return t->GetNodeData<TItemNodeInfo>(n); }
    // A node can carry its own visible flag and still be hidden by a filtered ancestor, so the
    // whole chain up to the top is checked. Expansion plays no part: a visible node under a
    // collapsed parent counts as shown. A null node gives true because the loop never runs, so a
    // node from a search has to be checked for null first.
    bool Shown(TVirtualStringTree* t, PVirtualNode x) const
    {
        for (PVirtualNode a = x; a; a = t->GetParent(a))
            if (!t->IsVisible(a))
                return false;
        return true;
    }
    // Visible sections of the tree whose tag starts with prefix.
    int ShownSections(TVirtualStringTree* t, const QString& prefix) const
    {
        int n = 0;
        for (PVirtualNode x = t->GetFirst(); x; x = t->GetNext(x)) {
            const TItemNodeInfo* r = Rec(t, x);
            // The prefix is compared with the tag and not with the displayed text. With "m3-" both
            // m3-quality and a deeper m3-2-s- section count, and every copy of a section in the
            // tree counts separately.
            if (r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName.startsWith(prefix))
                n += Shown(t, x) ? 1 : 0;
        }
        return n;
    }
    // Counts nodes of all types, which makes it a cheap fingerprint for "everything is back". Two
    // counts are comparable only when the same nodes exist both times, so callers expand the tree
    // before the first one.
    int ShownNodes(TVirtualStringTree* t) const
    {
        int n = 0;
        for (PVirtualNode x = t->GetFirst(); x; x = t->GetNext(x))
            n += Shown(t, x) ? 1 : 0;
        return n;
    }
    // Needs the exact tag, unlike ShownSections, and returns the first match in tree order whether
    // or not it is visible. Null means that the tag is absent or that its level has not been
    // filled yet.
    PVirtualNode FirstSection(TVirtualStringTree* t, const QString& tag) const
    {
        for (PVirtualNode x = t->GetFirst(); x; x = t->GetNext(x)) {
            const TItemNodeInfo* r = Rec(t, x);
            if (r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName == tag)
                return x;
        }
        return nullptr;
    }
    // Finds a menu item by its object name. An unknown name gives null, which the callers
    // dereference, so a renamed item ends the test run instead of failing one expectation.
    QAction* Item(const char* name) const { return Frm->PMFilters->findChild<QAction*>(QString::fromLatin1(name)); }
    // A copy of the five module switches with module 1 at index 0, so that one comparison covers
    // them all. True means the module's filter is on: {true, true, true, true, false} leaves only
    // module 5 unfiltered.
    std::array<bool, 5> Switches() const
    {
        const TGlobalFilter& f = *Frm->GlobalFilter();
        return {f.Module1Filter, f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    }
    // Expands every node so that lazy levels exist for the passes.
    void ExpandAll(TVirtualStringTree* t)
    {
        // The next node is asked for after the current one has been expanded, so children created
        // by that expansion are visited in the same walk.
        for (PVirtualNode x = t->GetFirst(); x; x = t->GetNext(x))
            t->SetExpanded(x, true);
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
    TVirtualStringTree* Sv = nullptr;
};

// Separators have no name worth comparing and are skipped. The lists keep the menu's order, so
// moving an item fails the test as well as renaming one.
TEST_F(SubjectMatterTest, FilterMenuHoldsTheSubjectItemsWithShowAllChecked)
{
    QStringList names, captions;
    for (QAction* a : Frm->PMFilters->actions())
        if (!a->isSeparator()) {
            names << a->objectName();
            captions << a->text();
        }
    EXPECT_EQ(names, (QStringList{"mniAdministrative", "mniCMC", "mniNonClinical", "mniClinical", "PromotionalMaterial1",
                                  "mniSubjectMatterAll", "FilterSettings1"}));
    // The trailing space is part of the expected caption.
    EXPECT_EQ(captions.at(3), QStringLiteral("Clinical "));
    EXPECT_FALSE(Item("PromotionalMaterial1")->isVisible());
    EXPECT_TRUE(Item("mniSubjectMatterAll")->isChecked());
    // Both tool buttons hold the same menu object, so a check mark set through one page is seen on
    // the other.
    EXPECT_EQ(Frm->tbFilterSettingssv->menu(), Frm->PMFilters);
    EXPECT_EQ(Frm->tbAVFilterSettings->menu(), Frm->PMFilters);
}

TEST_F(SubjectMatterTest, LoaderReadsNamesAtAnyDepthAndAMissingFileGivesNone)
{
    // The leftover entry shows that the loader replaces the list's contents instead of appending
    // to them.
    QStringList list{QStringLiteral("left over")};
    Frm->LoadSubjectMatterFilterFile(list, kFixtures + "system/SubjectMatterFilterFiles/eu/clinical.xml");
    EXPECT_TRUE(list.contains("m2-3-quality-overall-summary"));
    EXPECT_TRUE(list.contains("m1-administrative-information-and-prescribing-information"));
    EXPECT_FALSE(list.contains("left over"));
    EXPECT_FALSE(list.contains("subject-matter")) << "the document element is no name";
    EXPECT_FALSE(list.contains("clinical")) << "nor is the group below it";
    // There is no such file among the test data. The list is still full from the clinical file
    // here, so an empty result shows that the loader clears it before it finds nothing to read.
    Frm->LoadSubjectMatterFilterFile(list, kFixtures + "system/SubjectMatterFilterFiles/eu/CMC.xml");
    EXPECT_TRUE(list.isEmpty());
}

// FilteredSectionsNameList holds the names of sections to hide. Running two commands in a row
// shows that the second starts from a fresh list: m5-clinical-study-reports is in the
// administrative list and would hide the clinical reports if it were carried over.
TEST_F(SubjectMatterTest, ClinicalAfterAdministrativeHoldsOnlyClinicalNamesAndSwitchesOneToFour)
{
    ExpandAll(Toc);
    Frm->mniAdministrativeClick();
    EXPECT_TRUE(Frm->FilteredSectionsNameList.contains("m5-clinical-study-reports"));
    // Administrative leaves only module 1 unfiltered, so index 0 is the one false value.
    EXPECT_EQ(Switches(), (std::array<bool, 5>{false, true, true, true, true}));
    EXPECT_TRUE(Item("mniAdministrative")->isChecked());

    Frm->mniClinicalClick();
    EXPECT_FALSE(Frm->FilteredSectionsNameList.contains("m5-clinical-study-reports"));
    EXPECT_TRUE(Frm->FilteredSectionsNameList.contains("m2-3-quality-overall-summary"));
    // The switch of module 2 is on although part of the module stays visible. The list of names
    // decides which of its sections go: m2-3-quality-overall-summary is listed and hidden, while
    // m2-5-clinical-overview stays.
    EXPECT_EQ(Switches(), (std::array<bool, 5>{true, true, true, true, false}));
    EXPECT_TRUE(Frm->GlobalFilter()->Filtered);
    EXPECT_TRUE(Item("mniClinical")->isChecked());
    EXPECT_FALSE(Item("mniAdministrative")->isChecked());
    EXPECT_FALSE(Item("mniSubjectMatterAll")->isChecked());
    // The flag that refuses a second command must be down again after a normal run, or the next
    // click would do nothing.
    EXPECT_FALSE(Frm->isBuildingSM);
    // Module 5 and module 2's clinical part stay; the rest goes.
    EXPECT_GT(ShownSections(Toc, "m5-"), 0);
    EXPECT_GT(ShownSections(Toc, "m2-5-clinical-overview"), 0);
    EXPECT_EQ(ShownSections(Toc, "m2-3-quality-overall-summary"), 0);
    EXPECT_EQ(ShownSections(Toc, "m3-"), 0);
    EXPECT_EQ(ShownSections(Toc, "m4-"), 0);
    // The image tells how much of a module is hidden: 3 when nothing is, 4 when all of it is and 5
    // when only a part is.
    EXPECT_EQ(Frm->tbM2->property("ImageIndex").toInt(), 5) << "module 2 partly shown";
    // The buttons mirror the switches, so modules 1 to 4 are down and module 5 is up.
    for (QToolButton* b : {Frm->tbM1, Frm->tbM2, Frm->tbM3, Frm->tbM4})
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(Frm->tbM5->isChecked());

    Frm->mniSubjectMatterAllClick();
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
    // The empty braces give an array of five false values.
    EXPECT_EQ(Switches(), (std::array<bool, 5>{}));
    EXPECT_GT(ShownSections(Toc, "m3-"), 0);
    EXPECT_GT(ShownSections(Toc, "m2-3-quality-overall-summary"), 0);
    EXPECT_TRUE(Item("mniSubjectMatterAll")->isChecked());
    EXPECT_FALSE(Item("mniClinical")->isChecked());
    EXPECT_EQ(Frm->tbM2->property("ImageIndex").toInt(), 3) << "module 2's plain image, button up";
}

// No module 2 section is left here, so the button shows image 4 instead of the 5 that a partly
// hidden module gets. The button of the sequences page has to agree with that of the contents
// page.
TEST_F(SubjectMatterTest, AdministrativeHidesModuleTwoAndItsButtonsShowTheWholeImage)
{
    ExpandAll(Toc);
    Frm->mniAdministrativeClick();
    EXPECT_EQ(ShownSections(Toc, "m2-"), 0);
    EXPECT_EQ(Frm->tbM2->property("ImageIndex").toInt(), 4);
    EXPECT_EQ(Frm->tbM2sv->property("ImageIndex").toInt(), 4);
}

TEST_F(SubjectMatterTest, QualityWithoutItsFileStillRunsAndSetsTheOtherModules)
{
    // A name that would hide module 3 is planted first. With no quality file to read, the command
    // has to drop it, or the module it is meant to show would disappear.
    Frm->FilteredSectionsNameList = QStringList{QStringLiteral("m3-quality")};
    Frm->mniCMCClick();
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
    EXPECT_EQ(Switches(), (std::array<bool, 5>{true, true, false, true, true}));
    EXPECT_TRUE(Item("mniCMC")->isChecked());
    // With an empty name list the module switches alone decide, and index 2 is false, so module 3
    // stays.
    EXPECT_GT(ShownSections(Toc, "m3-"), 0);
}

TEST_F(SubjectMatterTest, ACommandWhileOneRunsIsRefusedAndEmptySectionsAreRestored)
{
    // The setting starts as true because the filter commands change it while they run; finding it
    // true afterwards shows that it was given back.
    Frm->ConfigItem()->ShowEmptySections = true;
    // Raising the flag by hand imitates a command still in progress. Both commands must then
    // return without touching the list, the check marks or the switches.
    Frm->isBuildingSM = true;
    Frm->mniClinicalClick();
    Frm->mniSubjectMatterAllClick();
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
    EXPECT_FALSE(Item("mniClinical")->isChecked());
    EXPECT_EQ(Switches(), (std::array<bool, 5>{}));
    Frm->isBuildingSM = false;
    Frm->mniClinicalClick();
    EXPECT_TRUE(Frm->ConfigItem()->ShowEmptySections);

    // A pass that fails mid-way still gives the setting back and ends the run.
    Frm->FilterEngine->SetFilterSettingsBtnStatus = [](bool) { throw std::runtime_error("pass failed"); };
    // The exception thrown by the replaced callback must not leave the click handler. Both running
    // marks, the window's and the engine's, have to be cleared on that path too, or later filter
    // commands would be refused.
    Frm->mniAdministrativeClick();
    EXPECT_TRUE(Frm->ConfigItem()->ShowEmptySections);
    EXPECT_FALSE(Frm->isBuildingSM);
    EXPECT_FALSE(Frm->FilterEngine->Running());
}

TEST_F(SubjectMatterTest, SectionOnlyOnTheTableOfContentsTwiceRestores)
{
    ExpandAll(Toc);
    Frm->DoAllFilters(Toc, 0, false); // the unfiltered pass's result
    // Taken after an explicit unfiltered pass, so it counts what such a pass shows and not the
    // state left by opening the application. The second click must come back to this number.
    const int all = ShownNodes(Toc);
    const PVirtualNode m3 = FirstSection(Toc, "m3-quality");
    ASSERT_NE(m3, nullptr);
    // The command takes its section from the focused node. The focus is not changed before the
    // second click, which restores the tree all the same.
    Toc->SetFocusedNode(m3);
    Frm->Viewthissectiononly1Click();
    EXPECT_TRUE(Frm->TocSectionOnly);
    EXPECT_TRUE(Shown(Toc, m3));
    EXPECT_EQ(ShownSections(Toc, "m2-"), 0);
    EXPECT_EQ(ShownSections(Toc, "m5-"), 0);
    EXPECT_GT(ShownSections(Toc, "m3-2-s-"), 0) << "the section's descendants stay";
    QAction* item = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("Viewthissectiononly1"));
    ASSERT_NE(item, nullptr);
    // The item's Tag tells what the next click will do: 0 limits the view to the section and 1
    // brings all sections back. The caption changes together with it.
    EXPECT_EQ(item->property("Tag").toInt(), 1);
    EXPECT_EQ(item->text(), TocPopupText(QStringLiteral("str.view.all.sections")));

    // A pass over the sequence tree leaves the table of contents' list alone.
    Frm->DoAllFilters(Sv, 1, false);

    Frm->Viewthissectiononly1Click();
    EXPECT_FALSE(Frm->TocSectionOnly);
    // The list of sections to show must be emptied with the flag, since a leftover entry would
    // limit later passes.
    EXPECT_TRUE(Frm->aOnlySectionList.isEmpty());
    EXPECT_EQ(ShownNodes(Toc), all);
    EXPECT_EQ(item->property("Tag").toInt(), 0);
}

// Each activity tree keeps its section-only state in its own Tag property, whereas the two main
// trees use flags of the window.
TEST_F(SubjectMatterTest, SectionOnlyOnAnActivityTreeTwiceRestores)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    PVirtualNode seq = nullptr;
    // The sequences are looked for among the direct children of the first node.
    for (PVirtualNode n = Sv->GetFirstChild(Sv->GetFirst()); n; n = Sv->GetNextSibling(n))
        if (Rec(Sv, n)->NodeType == ntSubmission && Rec(Sv, n)->SubmInfo->SequenceNumber == QLatin1String("0001"))
            seq = n;
    ASSERT_NE(seq, nullptr);
    Sv->SetFocusedNode(seq);
    // Opens an activity tree for the focused sequence, which GetAVTreeInOpened then returns.
    Frm->ActivityView1Click();
    TVirtualStringTree* av = Frm->GetAVTreeInOpened();
    ASSERT_NE(av, nullptr);
    ExpandAll(av);
    Frm->DoAllFilters(av, 2, false);
    const int all = ShownNodes(av);
    PVirtualNode section = nullptr;
    // The section must have children and lie inside another section. There is then something
    // outside it to hide, and the shown count has to drop.
    for (PVirtualNode n = av->GetFirst(); n && !section; n = av->GetNext(n))
        if (Rec(av, n) && Rec(av, n)->NodeType == ntSection && av->ChildCount(n) > 0 &&
            av->GetParent(n) != nullptr && Rec(av, av->GetParent(n))->NodeType == ntSection)
            section = n;
    ASSERT_NE(section, nullptr);
    av->SetFocusedNode(section);
    // The whole Tag is saved because only the bit with value 2 belongs to this command. A Tag of 1
    // would become 3 on the first click and has to be 1 again after the second.
    const int tag = av->property("Tag").toInt();
    Frm->Viewthissectiononly2Click(av);
    EXPECT_EQ(av->property("Tag").toInt() & 2, 2);
    EXPECT_TRUE(Shown(av, section));
    EXPECT_LT(ShownNodes(av), all);
    QAction* item = Frm->PMActivityView->findChild<QAction*>(QStringLiteral("Viewthissectiononly2"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("Tag").toInt(), 1);
    EXPECT_EQ(item->text(), TocPopupText(QStringLiteral("str.view.all.sections")));
    // The menu reads the tree's own bit.
    Frm->AVPopupTree = av;
    // The signal is emitted by hand instead of opening the menu. Its handler works on AVPopupTree,
    // so that has to be set first.
    emit Frm->PMActivityView->aboutToShow();
    EXPECT_EQ(item->property("Tag").toInt(), 1);

    Frm->Viewthissectiononly2Click(av);
    // Comparing the full value, and not just one bit, shows that the other bits survived both
    // clicks.
    EXPECT_EQ(av->property("Tag").toInt(), tag);
    EXPECT_EQ(ShownNodes(av), all);
    EXPECT_EQ(item->property("Tag").toInt(), 0);
    EXPECT_EQ(item->text(), TocPopupText(QStringLiteral("str.view.this.section.only")));
}

TEST_F(SubjectMatterTest, SectionOnlyOnTheSequenceTreeAndNothingOnTheFolderView)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    ASSERT_NE(Sv->GetFirst(), nullptr);
    ExpandAll(Sv);
    Frm->DoAllFilters(Sv, 1, false);
    const int all = ShownNodes(Sv);
    PVirtualNode seq = nullptr;
    // Takes the first sequence in tree order; showing it alone must hide at least one other node
    // for the count to fall.
    for (PVirtualNode x = Sv->GetFirst(); x && !seq; x = Sv->GetNext(x))
        if (Rec(Sv, x) && Rec(Sv, x)->NodeType == ntSubmission)
            seq = x;
    ASSERT_NE(seq, nullptr);
    Sv->SetFocusedNode(seq);
    Frm->Viewthissectiononly1Click();
    EXPECT_TRUE(Frm->SeqSectionOnly);
    EXPECT_LT(ShownNodes(Sv), all);
    EXPECT_TRUE(Shown(Sv, seq));
    Frm->Viewthissectiononly1Click();
    EXPECT_FALSE(Frm->SeqSectionOnly);
    EXPECT_EQ(ShownNodes(Sv), all);

    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    // The folder view has no section-only mode, so the command must leave both flags and the list
    // as they were.
    Frm->Viewthissectiononly1Click();
    EXPECT_FALSE(Frm->TocSectionOnly);
    EXPECT_FALSE(Frm->SeqSectionOnly);
    EXPECT_TRUE(Frm->aOnlySectionList.isEmpty());
}

TEST_F(SubjectMatterTest, ShowAllEndsASectionOnlyView)
{
    ExpandAll(Toc);
    Frm->DoAllFilters(Toc, 0, false); // the unfiltered pass's result
    const int all = ShownNodes(Toc);
    Toc->SetFocusedNode(FirstSection(Toc, "m3-quality"));
    Frm->Viewthissectiononly1Click();
    ASSERT_TRUE(Frm->TocSectionOnly);
    // Show all is used here in place of a second click on the section command, and it has to undo
    // the section-only view as well as any filter.
    Frm->mniSubjectMatterAllClick();
    EXPECT_FALSE(Frm->TocSectionOnly);
    EXPECT_EQ(ShownNodes(Toc), all);
}

TEST_F(SubjectMatterTest, PopupEnablesViewThisSectionOnlyOnASection)
{
    Toc->SetFocusedNode(FirstSection(Toc, "m3-quality"));
    // The opening step is called directly, without showing the menu, and sets the items for the
    // focused node.
    TocPopupOpening(*Frm);
    QAction* item = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("Viewthissectiononly1"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    // Triggering a disabled action does nothing, so this also shows that the item is enabled and
    // connected to the command.
    item->trigger();
    EXPECT_TRUE(Frm->TocSectionOnly);
}

// ---------------------------------------------------------------- revisions and cross-references

using PopupCommandsTest = SubjectMatterTest;

TEST_F(PopupCommandsTest, ViewRevisionsHandsALeafToTheRevisionsWindowAndNothingElse)
{
    ExpandAll(Toc);
    PVirtualNode leaf = nullptr;
    for (PVirtualNode x = Toc->GetFirst(); x && !leaf; x = Toc->GetNext(x))
        if (Rec(Toc, x) && Rec(Toc, x)->NodeType == ntLeaf && Rec(Toc, x)->LeafInfo)
            leaf = x;
    ASSERT_NE(leaf, nullptr);
    QList<TLeafInfo*> asked;
    // The callback records each leaf it is handed. It holds a reference to a local list, so it
    // must not be called after this test body has ended.
    Frm->ViewBuilders.ShowLifecycleList = [&asked](PItemNodeInfo, TLeafInfo* l) { asked.append(l); };

    Toc->SetFocusedNode(FirstSection(Toc, "m3-quality"));
    SubmissionHistory1Click(*Frm);
    EXPECT_TRUE(asked.isEmpty()) << "a section has no versions";
    EXPECT_FALSE(Frm->FrmSubmissionHistory->isVisible());

    Toc->SetFocusedNode(leaf);
    SubmissionHistory1Click(*Frm);
    // Exactly one call: the earlier attempt on a section must not be delivered late.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), Rec(Toc, leaf)->LeafInfo);
    // The window needs to know which tree the leaf came from, so the command writes the tree both
    // to the record and to the window.
    EXPECT_EQ(Rec(Toc, leaf)->BelongTovstTree, Toc);
    EXPECT_EQ(Frm->FrmSubmissionHistory->myVSTTree, Toc);
    EXPECT_TRUE(Frm->FrmSubmissionHistory->isVisible());
    EXPECT_FALSE(Frm->FrmSubmissionHistory->isModal());

    // On another page the command has no target.
    asked.clear();
    // The leaf is still focused in the table of contents, but that tree is no longer in front, so
    // the command must not fall back to it.
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    SubmissionHistory1Click(*Frm);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(PopupCommandsTest, CrossReferencesStartFromTheLeafsPathAndAreRefusedWhileNodesAreRemoved)
{
    ExpandAll(Toc);
    QList<PVirtualNode> leaves;
    // Picks two new leaves from different sequences with different links. The different links make
    // the first lookup find no partner, and the different sequences make the later jump land
    // somewhere recognisable. The empty-list test comes first because leaves[0] does not exist
    // until one leaf is accepted.
    for (PVirtualNode x = Toc->GetFirst(); x && leaves.size() < 2; x = Toc->GetNext(x))
        if (Rec(Toc, x) && Rec(Toc, x)->NodeType == ntLeaf && Rec(Toc, x)->LeafInfo &&
            Rec(Toc, x)->LeafInfo->operation == "new" &&
            !Rec(Toc, x)->LeafInfo->xlink_href.isEmpty() &&
            (leaves.isEmpty() || (Rec(Toc, leaves[0])->LeafInfo->SubmInfo != Rec(Toc, x)->LeafInfo->SubmInfo &&
                                  Rec(Toc, leaves[0])->LeafInfo->xlink_href != Rec(Toc, x)->LeafInfo->xlink_href)))
            leaves << x;
    ASSERT_EQ(leaves.size(), 2);
    TFrmReferrencedSF* w = Frm->FrmReferrencedSF;
    Toc->SetFocusedNode(leaves[0]);
    // While this flag is up the command has to stop before it records a path, so fromTag stays
    // empty and no message is shown either.
    Frm->isRemovingNonChildNodes = true;
    LeafListreferrencedthesamefile1Click(*Frm);
    EXPECT_TRUE(w->fromTag.isEmpty());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Messages.isEmpty());
    Frm->isRemovingNonChildNodes = false;

    // A file no other leaf refers to: said, no window.
    Messages.clear();
    LeafListreferrencedthesamefile1Click(*Frm);
    EXPECT_EQ(w->fromTag, GetLeafRelativePath(Rec(Toc, leaves[0])->LeafInfo));
    EXPECT_FALSE(w->isVisible());
    // One message replaces the window when the file has no second reference.
    ASSERT_EQ(Messages.size(), 1);

    // Two leaves on one file: the window lists the other.
    TLeafInfo* a = Rec(Toc, leaves[0])->LeafInfo;
    TLeafInfo* b = Rec(Toc, leaves[1])->LeafInfo;
    // The sequence's own record of b (the index reads the sequences' lists).
    TLeafInfo* listed = nullptr;
    // The match is by ID, because the record in the sequence's own list need not be the same
    // object as the one behind the tree node.
    for (PItemNodeInfo r : b->SubmInfo->ItemNodeInfoList)
        if (r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == b->ID)
            listed = r->LeafInfo;
    ASSERT_NE(listed, nullptr);
    // From here two leaves name the same file, which is the situation the window exists for.
    listed->url = a->url;
    // Paths as study documents carry them, with "\\" (the command's path has "/").
    a->relativePath.replace(u'/', u'\\');
    listed->relativePath = a->relativePath;
    Messages.clear();
    LeafListreferrencedthesamefile1Click(*Frm);
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->ALeafList.size(), 1);
    // The leaf the command started from is left out of the result, and the entry is the very
    // record held by the sequence.
    EXPECT_EQ(w->ALeafList[0]->LeafInfo, listed);
    EXPECT_EQ(w->vstTree, Toc);
    // The leaf's own file group is expanded and selected.
    TVirtualStringTree* t = w->vstReferedSame->Tree();
    const PVirtualNode group = t->GetFirstChild(t->GetFirst());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(t->GetText(group, 0), a->relativePath);
    // The group shows a path such as a\b.pdf while fromTag holds a/b.pdf. The group is still found
    // and selected, so the search must not depend on the kind of separator.
    EXPECT_NE(t->GetText(group, 0), w->fromTag);
    EXPECT_EQ(t->FocusedNode(), group);
    EXPECT_TRUE(t->Selected(group));
    EXPECT_TRUE(t->Expanded(group));
    // A click on the listed leaf lands on its node in its sequence, which flashes.
    PVirtualNode copy = group;
    // Goes down the first children until a node has none, which is the listed leaf whatever the
    // number of levels above it.
    while (copy && t->GetFirstChild(copy))
        copy = t->GetFirstChild(copy);
    ASSERT_NE(copy, nullptr);
    // The focus is put back to the starting leaf so that a jump that fails is seen as a focus that
    // did not move.
    Toc->SetFocusedNode(leaves[0]);
    t->SetFocusedNode(copy);
    w->vstReferedSameClick();
    const PVirtualNode landed = Toc->FocusedNode();
    ASSERT_NE(landed, nullptr);
    ASSERT_NE(landed, leaves[0]);
    const TItemNodeInfo* lr = Rec(Toc, landed);
    ASSERT_TRUE(lr && lr->LeafInfo);
    EXPECT_EQ(lr->LeafInfo->ID, listed->ID);
    EXPECT_EQ(lr->LeafInfo->SubmInfo, listed->SubmInfo);
    EXPECT_TRUE(lr->NeedFlash);
    EXPECT_TRUE(Toc->Selected(landed));
    // The file may also appear outside the sequences, so the ancestors are checked to show that
    // the jump chose the copy inside a sequence.
    bool inSequence = false;
    for (PVirtualNode p = Toc->GetParent(landed); p; p = Toc->GetParent(p))
        inSequence = inSequence || (Rec(Toc, p) && Rec(Toc, p)->NodeType == ntSubmission);
    EXPECT_TRUE(inSequence);
    w->hide();
}

} // namespace
