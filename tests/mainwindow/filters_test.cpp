// The Filter Settings dialog and its section filter file, the filter
// command, the module buttons and the navigation pages' first visits, over
// small fixture files and the EU sample opened offscreen.
#include "mainwindow_fixture.h"

#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "mainwindow/mainwindow.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/tocpopup.h"

#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QRegularExpression>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The tests depend on details of this text: the order of the five modules, because top nodes are
// read by index; the changefrom name; the keep attribute; the comment; and the value "yes". Module
// 2 has one child without children and one with a single child, so the upward check rule can be
// followed over two levels.
const char* kSections = R"(<?xml version="1.0" encoding="UTF-8"?>
<section-filter-settings region="EU">
  <!-- a comment the program drops -->
  <m1-administrative-information-and-prescribing-information title="1 Administrative" filtered="1" keep="yes">
    <m1-0-cover title="1 Regional" filtered="1"/>
  </m1-administrative-information-and-prescribing-information>
  <m2-common-technical-document-summaries title="2 Summaries" filtered="1">
    <m2-2-introduction title="2.2 Introduction" filtered="1"/>
    <m2-3-quality-overall-summary title="2.3 Quality" filtered="yes" changefrom="m2-3-old-name">
      <m2-3-s-drug-substance title="2.3.S Drug substance" filtered="1"/>
    </m2-3-quality-overall-summary>
  </m2-common-technical-document-summaries>
  <m3-quality title="3 Quality" filtered="1">
    <m3-2-s-4-1-specification title="3.2.S.4.1 Specification" filtered="1"/>
  </m3-quality>
  <m4-nonclinical-study-reports title="4 Nonclinical" filtered="1"/>
  <m5-clinical-study-reports title="5 Clinical" filtered="0"/>
</section-filter-settings>
)";

// Builds the dialog directly from a context, without a main window. Each test changes Filter,
// Names or Context first and then constructs the dialog, because the constructor is what reads
// them.
class FiltersDialogTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Both files have the same name and differ only in their folder. Only the program's file
        // is written here, so the user's copy is absent until a dialog is constructed or a test
        // writes one.
        Program = GetDataFolder() + QStringLiteral("program/EU_FiltersSettings.xml");
        User = GetDataFolder() + QStringLiteral("EU_FiltersSettings.xml");
        WriteText(Program, QString::fromUtf8(kSections));
        // The module switches mean "hidden": true here makes the dialog open with the module 5 box
        // unchecked.
        Filter.Module5Filter = true;
        // The context holds the addresses of Filter and Names, so what the dialog stores on OK can
        // be read straight from the fixture. Both must outlive every dialog made from it.
        Context.Filter = &Filter;
        Context.FilteredSectionsNameList = &Names;
        Context.Region = QStringLiteral("eu");
        Context.Sequences = {QStringLiteral("0000"), QStringLiteral("0001")};
        Context.SubmissionTypes = {QStringLiteral("maa"), QStringLiteral("var-type2")};
        Context.Countries = {QStringLiteral("de"), QStringLiteral("fr")};
        Context.UserFile = User;
        Context.ProgramFile = Program;
        // With both types listed, the dialog opens with cbAll3 checked. An entry in
        // SequenceFilters works the other way round and names a sequence that is hidden.
        Filter.SubmissionTypeFilters = Context.SubmissionTypes;
    }
    // Walks the whole tree, parents before children, and returns the first item whose node carries
    // the element name, or null. Several tests use the result without a check, so the name they
    // pass must occur in kSections.
    QTreeWidgetItem* Item(TFrmFiltersSetting& d, const QString& element)
    {
        for (QTreeWidgetItemIterator it(d.VSTSectionSet); *it; ++it)
            if (TFrmFiltersSetting::NodeOf(*it)->ElementName == element)
                return *it;
        return nullptr;
    }
    // Checks or unchecks a section as a user would. Setting the state an item already has emits no
    // signal, so a call has an effect only when it changes the state. The assertion leaves this
    // helper alone, not the calling test.
    void Click(TFrmFiltersSetting& d, const QString& element, Qt::CheckState state)
    {
        QTreeWidgetItem* item = Item(d, element);
        ASSERT_NE(item, nullptr) << element.toStdString();
        item->setCheckState(0, state); // the tree's change signal runs the checked handler
    }

    QString Program, User;
    TGlobalFilter Filter;
    QStringList Names;
    TFiltersSettingContext Context;
};

TEST_F(FiltersDialogTest, FirstUseCopiesTheProgramFileAndReadsItBack)
{
    ASSERT_FALSE(QFileInfo::exists(User));
    // Constructing the dialog is enough to create the user's file; neither showing it nor pressing
    // OK is needed.
    TFrmFiltersSetting d(Context);
    EXPECT_TRUE(QFileInfo::exists(User));
    EXPECT_EQ(ReadText(User), ReadText(Program));
    ASSERT_EQ(d.VSTSectionSet->topLevelItemCount(), 5);
    EXPECT_EQ(d.VSTSectionSet->topLevelItem(1)->text(0), QStringLiteral("2 Summaries"));
    // Module 5 is switched off: its top node and box are unchecked; "yes" reads as shown.
    EXPECT_EQ(d.VSTSectionSet->topLevelItem(4)->checkState(0), Qt::Unchecked);
    // Module 5 is off twice over, by its switch in Filter and by filtered="0" in the file, so this
    // check does not tell which of the two decides.
    EXPECT_FALSE(d.cbM5->isChecked());
    EXPECT_EQ(Item(d, QStringLiteral("m2-3-quality-overall-summary"))->checkState(0), Qt::Checked);
    EXPECT_EQ(d.clbST->count(), 2);
    EXPECT_EQ(d.cbAll3->checkState(), Qt::Checked);
    // The dialog is never shown, so isVisible would be false for every child. isVisibleTo asks
    // whether the group would appear if the dialog did.
    EXPECT_FALSE(d.gbSubmissionDateRange->isVisibleTo(&d)) << "eu has no date range";
}

// Follows one branch of module 2 in both directions: a parent stays checked while at least one
// child is, and loses its check with the last one.
TEST_F(FiltersDialogTest, CheckStatesPropagateUpAndDown)
{
    TFrmFiltersSetting d(Context);
    Click(d, QStringLiteral("m2-2-introduction"), Qt::Unchecked);
    EXPECT_EQ(Item(d, QStringLiteral("m2-common-technical-document-summaries"))->checkState(0), Qt::Checked)
        << "a sibling is still checked";
    // 2.3.S is the only child of 2.3, so 2.3 goes off with it. As 2.2 is already off, module 2 has
    // no checked child left and goes off too, and its box follows.
    Click(d, QStringLiteral("m2-3-s-drug-substance"), Qt::Unchecked);
    EXPECT_EQ(Item(d, QStringLiteral("m2-3-quality-overall-summary"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Item(d, QStringLiteral("m2-common-technical-document-summaries"))->checkState(0), Qt::Unchecked)
        << "no child of the top node is checked";
    EXPECT_FALSE(d.cbM2->isChecked());
    // Checking the child is enough to check its parent again.
    Click(d, QStringLiteral("m2-3-s-drug-substance"), Qt::Checked);
    EXPECT_EQ(Item(d, QStringLiteral("m2-3-quality-overall-summary"))->checkState(0), Qt::Checked);
    // A module box sets its whole module.
    d.cbM2->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand. One handler serves
    // several module boxes and takes the box as its argument to know which module to set.
    d.cbM1Click(d.cbM2);
    EXPECT_EQ(Item(d, QStringLiteral("m2-3-s-drug-substance"))->checkState(0), Qt::Unchecked);
    // The top node sets the box back.
    Click(d, QStringLiteral("m2-common-technical-document-summaries"), Qt::Checked);
    EXPECT_TRUE(d.cbM2->isChecked());
}

// Shows what OK saves: the filtered values in the user's file, the names of the unchecked elements
// in Names, and the countries in the dialog's own string and the filter's flag.
TEST_F(FiltersDialogTest, OkWritesOnlyFilteredByPositionAndListsChangeFromNames)
{
    {
        TFrmFiltersSetting d(Context); // copies the file
    }
    // The second dialog finds the copy that the first one made, so this is the case of a file that
    // already exists.
    TFrmFiltersSetting d(Context);
    // Unchecking the parent carries down to 2.3.S, so both are written as "0", while their sibling
    // 2.2 keeps its "1".
    Click(d, QStringLiteral("m2-3-quality-overall-summary"), Qt::Unchecked);
    d.clbCountries->item(0)->setCheckState(Qt::Unchecked);
    d.btnOkClick();
    // The dialog is not executed; btnOkClick sets the result itself, which is how the tests tell
    // an accepted OK from a refused one.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QString text = ReadText(User);
    EXPECT_FALSE(text.contains(QLatin1String("comment"))) << "comments are not kept";
    EXPECT_TRUE(text.contains(QLatin1String("keep=\"yes\""))) << "other attributes stay";
    EXPECT_TRUE(text.contains(QLatin1String("<m2-3-quality-overall-summary title=\"2.3 Quality\" filtered=\"0\"")));
    EXPECT_TRUE(text.contains(QLatin1String("<m2-3-s-drug-substance title=\"2.3.S Drug substance\" filtered=\"0\"")));
    EXPECT_TRUE(text.contains(QLatin1String("<m2-2-introduction title=\"2.2 Introduction\" filtered=\"1\"")));
    EXPECT_TRUE(text.contains(QLatin1String("<m5-clinical-study-reports title=\"5 Clinical\" filtered=\"0\"")));
    // The names come in document order, each changefrom name directly after its element. Module 2
    // itself is missing because 2.2 keeps it checked; module 5 is listed although it has no
    // children.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("m2-3-quality-overall-summary"), QStringLiteral("m2-3-old-name"),
                                  QStringLiteral("m2-3-s-drug-substance"), QStringLiteral("m5-clinical-study-reports")}));
    EXPECT_FALSE(d.strCountries.isEmpty());
    EXPECT_TRUE(Filter.CountryFilter) << "the click on a country sets the flag";
}

// OK has to check the dates before it stores anything; otherwise the unchecked module 3 would
// already be in the file or in Names when the warning comes.
TEST_F(FiltersDialogTest, ToBeforeFromKeepsTheDialogOpenAndSavesNothing)
{
    // The region must be set before the dialog is constructed. The "us" region is used here
    // because the date range is hidden for "eu".
    Context.Region = QStringLiteral("us");
    TFrmFiltersSetting d(Context);
    // Read after the construction, since before it the user's file does not exist.
    const QString before = ReadText(User);
    Click(d, QStringLiteral("m3-quality"), Qt::Unchecked);
    d.cbDateFrom->setChecked(true);
    d.cbDateTo->setChecked(true);
    // The range is reversed by one day: from 2 May to 1 May.
    d.dtpDateFrom->setDate(QDate(2021, 5, 2));
    d.dtpDateTo->setDate(QDate(2021, 5, 1));
    QStringList warnings;
    // The hook collects the warning texts, so the test can count them.
    d.WarningHook = [&](const QString& text) { warnings.append(text); };
    d.btnOkClick();
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(ReadText(User), before);
    EXPECT_TRUE(Names.isEmpty());
}

TEST_F(FiltersDialogTest, UnreadableUserCopyIsNeverWrittenOver)
{
    // The broken file is in place before the dialog opens, so the first-use copy does not happen
    // and the parse fails. The tree then stays empty, and saving it would wipe out what the user
    // has.
    WriteText(User, QStringLiteral("<section-filter-settings><m1"));
    // A name from an earlier run is put in so that a refused OK can be seen to leave the list
    // alone, not just to leave it empty.
    Names = {QStringLiteral("m4-nonclinical-study-reports")};
    TFrmFiltersSetting d(Context);
    EXPECT_EQ(d.VSTSectionSet->topLevelItemCount(), 0);
    QStringList warnings;
    d.WarningHook = [&](const QString& text) { warnings.append(text); };
    d.btnOkClick();
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(ReadText(User), QStringLiteral("<section-filter-settings><m1"));
    EXPECT_EQ(Names, QStringList{QStringLiteral("m4-nonclinical-study-reports")});
}

// Reset works on the dialog's controls and Cancel drops those changes, but the flags of the
// sequence and type lists are already set in Filter and stay set.
TEST_F(FiltersDialogTest, ResetThenCancelChangesOnlyTheListFlags)
{
    // One of the two sequences is hidden, so the "All" box of the sequences opens grayed.
    Filter.SequenceFilters = {QStringLiteral("0001")};
    // Keeps the values that must survive. The two list flags are left out because they are the
    // ones that change.
    struct
    {
        QStringList SequenceFilters, SubmissionTypeFilters;
        bool Module5Filter;
    } before{Filter.SequenceFilters, Filter.SubmissionTypeFilters, Filter.Module5Filter};
    {
        TFrmFiltersSetting d(Context);
        EXPECT_EQ(d.cbAll2->checkState(), Qt::PartiallyChecked);
        // Reset checks everything, module 5 too, although its switch is on in Filter and its
        // element says "0".
        d.btnResetClick();
        EXPECT_EQ(d.cbAll2->checkState(), Qt::Checked);
        EXPECT_TRUE(d.cbM5->isChecked());
        EXPECT_EQ(d.VSTSectionSet->topLevelItem(4)->checkState(0), Qt::Checked);
        // Cancel brings back neither flag; it only avoids storing the lists, the module switches
        // and the names.
        d.reject();
    }
    EXPECT_EQ(Filter.SequenceFilters, before.SequenceFilters);
    EXPECT_EQ(Filter.Module5Filter, before.Module5Filter);
    EXPECT_EQ(Filter.SubmissionTypeFilters, before.SubmissionTypeFilters);
    EXPECT_TRUE(Filter.SequenceFilter);
    EXPECT_TRUE(Filter.SubmissionTypeFilter);
    EXPECT_TRUE(Names.isEmpty());
}

TEST_F(FiltersDialogTest, CountriesReopenUncheckedByWholeName)
{
    // Looks up the name for the code "fr"; when there is none, the code itself serves as the name.
    QString france = GetDestinationCodeValue(QStringLiteral("fr"));
    if (france.isEmpty())
        france = QStringLiteral("fr");
    // The stored text is in upper case, and the dialog must still match it to one of its two
    // countries.
    Filter.CountryFilterStr = france.toUpper();
    TFrmFiltersSetting d(Context);
    ASSERT_EQ(d.clbCountries->count(), 2);
    int unchecked = 0;
    for (int i = 0; i < 2; ++i)
        unchecked += d.clbCountries->item(i)->checkState() == Qt::Unchecked ? 1 : 0;
    // Counts the unchecked rows instead of testing a fixed one, so the order of the countries in
    // the list does not matter. One of two unchecked leaves the "All" box grayed.
    EXPECT_EQ(unchecked, 1);
    EXPECT_EQ(d.cbAll1->checkState(), Qt::PartiallyChecked);
}

// A click on an "All" box: checked checks the list, unchecked unchecks it, a
// click that leaves the box grayed changes nothing.
TEST_F(FiltersDialogTest, GrayedAllBoxDoesNothing)
{
    Filter.SequenceFilters = {QStringLiteral("0001")};
    TFrmFiltersSetting d(Context);
    // Counts afresh at each call, because the clicks below change the list behind the box.
    const auto checkedSequences = [&] {
        int n = 0;
        for (int i = 0; i < d.clbSequencesFilter->count(); ++i)
            n += d.clbSequencesFilter->item(i)->checkState() == Qt::Checked;
        return n;
    };
    ASSERT_EQ(d.cbAll2->checkState(), Qt::PartiallyChecked);
    ASSERT_EQ(checkedSequences(), 1);
    // click() is used because it emits clicked, which setCheckState does not. A three-state box
    // steps from unchecked to grayed to checked and round again, so the number of checked
    // sequences runs 1, 2, 0, 0, 2.
    d.cbAll2->click(); // grayed -> checked
    EXPECT_EQ(d.cbAll2->checkState(), Qt::Checked);
    EXPECT_EQ(checkedSequences(), 2);
    d.cbAll2->click(); // checked -> unchecked
    EXPECT_EQ(checkedSequences(), 0);
    d.cbAll2->click(); // unchecked -> grayed: nothing
    EXPECT_EQ(d.cbAll2->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(checkedSequences(), 0);
    // The second step from grayed to checked shows that the idle grayed click did not stop the box
    // from working.
    d.cbAll2->click();
    EXPECT_EQ(checkedSequences(), 2);
}

// ---------------------------------------------------------------- the main window

class FiltersWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The window is created with an empty argument list, so each test opens its application
        // itself through Open.
        Frm = std::make_unique<TFrmMain>(QStringList{});
        // The tree pointers are borrowed from the window and are valid only until TearDown
        // destroys it.
        Toc = Frm->VSTeCTDTOC->Tree();
        Sv = Frm->VSTeCTDSV->Tree();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Opens one sample folder and checks that the table of contents received nodes. If it did not,
    // the assertion ends only this helper and the test runs on.
    void Open(const char* sample)
    {
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QLatin1Char('/') + QLatin1String(sample));
        ASSERT_NE(Toc->GetFirst(), nullptr);
    }
    // Visible nodes (with all ancestors) of a tree whose tag starts with prefix.
    int ShownSections(TVirtualStringTree* t, const QString& prefix)
    {
        // Walks all nodes the tree holds at the moment. Children not created yet are not counted,
        // so callers expand the sequences of the sequence tree first.
        int n = 0;
        for (PVirtualNode x = t->GetFirst(); x; x = t->GetNext(x)) {
            const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(x);
            // A node counts only if it is a section whose tag is known. The prefix "m3" takes in
            // the module node as well as all sections below it.
            if (!r || r->NodeType != ntSection || !r->SectionInfo || !r->SectionInfo->TagName.startsWith(prefix))
                continue;
            // Climbs from the node to the root and stops at the first hidden one, so a section
            // under a hidden module does not count even if its own flag says visible.
            bool visible = true;
            for (PVirtualNode a = x; a && visible; a = t->GetParent(a))
                visible = t->IsVisible(a);
            n += visible ? 1 : 0;
        }
        return n;
    }
    // Changes the page through the tab widget, which fires the page-changed handling as a visit
    // does. Choosing the page that is already current fires nothing, and the tab bar's mouse
    // handling is not involved.
    void UserTab(QWidget* page) { Frm->pcLeft->setCurrentWidget(page); }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
    TVirtualStringTree* Sv = nullptr;
};

// Goes through two visits that must not build the page, then one that builds it and one that finds
// it built.
TEST_F(FiltersWindowTest, SequencesPageIsBuiltOnItsFirstVisitOnly)
{
    Open("eu-app");
    EXPECT_EQ(Sv->GetFirst(), nullptr) << "the open leaves the page to its first visit";
    EXPECT_EQ(Frm->cbSequencesList->count(), 0);
    // A page set by code does nothing.
    {
        Frm->PageSetByCode = true;
        UserTab(Frm->tsSequenceView);
        Frm->PageSetByCode = false;
    }
    EXPECT_EQ(Sv->GetFirst(), nullptr);
    // The way back is needed: without leaving the Sequences page, the next UserTab would change
    // nothing and prove nothing.
    UserTab(Frm->tsTOC);
    // During a table-of-contents build the visit stops early.
    Frm->isBuildingTOC = true;
    UserTab(Frm->tsSequenceView);
    Frm->isBuildingTOC = false;
    EXPECT_EQ(Sv->GetFirst(), nullptr);
    UserTab(Frm->tsTOC);
    UserTab(Frm->tsSequenceView);
    ASSERT_NE(Sv->GetFirst(), nullptr);
    EXPECT_EQ(Frm->SequenceViewBuilds, 1);
    // The list has one entry for the application itself, at index 0, and then one for each
    // sequence.
    EXPECT_EQ(Frm->cbSequencesList->count(), 1 + Frm->Parser()->ApplicationInfo->GetSubmissionCount());
    EXPECT_EQ(Frm->cbSequencesList->currentIndex(), 0);
    EXPECT_EQ(Frm->OpenedSubmissionList.size(), Frm->Parser()->ApplicationInfo->GetSubmissionCount());
    UserTab(Frm->tsTOC);
    UserTab(Frm->tsSequenceView);
    // The build counter shows that the second visit used the tree already there, which a look at
    // the tree alone could not tell.
    EXPECT_EQ(Frm->SequenceViewBuilds, 1);
    EXPECT_FALSE(Frm->CurrentView1->isVisible());
}

TEST_F(FiltersWindowTest, StudyPageHoldsTheUserWhileItIsBuilt)
{
    Open("eu-app");
    // The window must be shown so that the tab bar is laid out and tabRect gives a place that can
    // be clicked.
    Frm->show();
    QTabBar* bar = Frm->pcLeft->tabBar();
    Frm->BuildingStudyView = true;
    // False means that the page may not be left now.
    EXPECT_FALSE(Frm->pcLeftChanging());
    const int before = Frm->pcLeft->currentIndex();
    const int target = Frm->pcLeft->indexOf(Frm->tsSequenceView);
    // A real mouse click is sent because the hold concerns what the user does on the tab bar;
    // setting the page by code would go past it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(target).center());
    EXPECT_EQ(Frm->pcLeft->currentIndex(), before);
    Frm->BuildingStudyView = false;
    // The same click at the same place now works, so it was the flag that held the page before and
    // not a missed tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(target).center());
    EXPECT_EQ(Frm->pcLeft->currentIndex(), target);
}

TEST_F(FiltersWindowTest, ModuleButtonHidesItsModuleInBothTreesAndASecondPressShowsIt)
{
    Open("eu-app");
    // The sequence tree is built only on a visit, so its page is opened once before the return to
    // the table of contents.
    UserTab(Frm->tsSequenceView);
    UserTab(Frm->tsTOC);
    // Expand every sequence of the sequence tree so that its sections exist.
    for (PVirtualNode c = Sv->GetFirstChild(Sv->GetFirst()); c; c = Sv->GetNextSibling(c))
        Sv->SetExpanded(c, true);
    // A pass with nothing filtered: the counts after the post-pass's empty-container rule.
    Frm->DoAllFilters(Toc, 0, false);
    // The second argument goes with the tree: 0 for the table of contents, 1 for the sequence
    // tree.
    Frm->DoAllFilters(Sv, 1, false);
    const int tocM3 = ShownSections(Toc, QStringLiteral("m3"));
    const int svM3 = ShownSections(Sv, QStringLiteral("m3"));
    // With no module 3 sections at the start, the later counts of 0 would pass without any
    // filtering.
    ASSERT_GT(tocM3, 0);
    ASSERT_GT(svM3, 0);
    // One name belongs to module 3 and one to module 2. Pressing the module 3 button must drop the
    // first and keep the second.
    Frm->FilteredSectionsNameList = {QStringLiteral("m3-2-s-4-1-specification"), QStringLiteral("m2-2-introduction")};
    Frm->tbM3->click();
    EXPECT_TRUE(Frm->GlobalFilter()->Module3Filter);
    // The three pages each have a button for the module, and a press on one must set the other
    // two.
    EXPECT_TRUE(Frm->tbM3->isChecked());
    EXPECT_TRUE(Frm->tbM3sv->isChecked());
    EXPECT_TRUE(Frm->tbAVM3->isChecked());
    EXPECT_EQ(Frm->FilteredSectionsNameList, QStringList{QStringLiteral("m2-2-introduction")});
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m3")), 0);
    EXPECT_EQ(ShownSections(Sv, QStringLiteral("m3")), 0);
    // Module 1 is the control: it must still show, so the filter did not simply hide everything.
    EXPECT_GT(ShownSections(Toc, QStringLiteral("m1")), 0);
    // The second press goes to the sequence page's button, which shows that the buttons share one
    // switch. Both trees must then return to exactly the counts taken above.
    Frm->tbM3sv->click();
    EXPECT_FALSE(Frm->GlobalFilter()->Module3Filter);
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m3")), tocM3);
    EXPECT_EQ(ShownSections(Sv, QStringLiteral("m3")), svM3);
    // The reverse button clears the names and inverts all five switches.
    Frm->tnMReversesv->click();
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
    // After the second press all five switches are off, so inverting them turns them all on; the
    // first and the last stand for the rest.
    EXPECT_TRUE(Frm->GlobalFilter()->Module1Filter && Frm->GlobalFilter()->Module5Filter);
}

// Takes the filter command from the dialog's OK through the switches, the names and the user's
// file to the trees.
TEST_F(FiltersWindowTest, FilterSettingsHideAModuleAndASubsectionAndWriteTheUsersFile)
{
    Open("eu-app");
    const QString user = GetDataFolder() + QStringLiteral("EU_FiltersSettings.xml");
    EXPECT_TRUE(QFileInfo::exists(user)) << "the open makes the user's copy";
    int calls = 0;
    // The hook receives the prepared dialog and acts as the user; the value it returns is taken as
    // the dialog's result. It runs within Filters1Click, so its counter can be checked directly
    // after the call.
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting& d) {
        ++calls;
        EXPECT_GT(d.clbSequencesFilter->count(), 0);
        EXPECT_GT(d.clbST->count(), 0);
        EXPECT_GT(d.clbCountries->count(), 0);
        EXPECT_EQ(d.VSTSectionSet->topLevelItemCount(), 5);
        d.cbM4->setChecked(false);
        d.cbM1Click(d.cbM4);
        // Unchecks a single section below module 1, so that one module and one section of another
        // module are filtered in the same OK.
        for (QTreeWidgetItemIterator it(d.VSTSectionSet); *it; ++it)
            if (TFrmFiltersSetting::NodeOf(*it)->ElementName == QLatin1String("m1-0-cover"))
                (*it)->setCheckState(0, Qt::Unchecked);
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1Click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Frm->GlobalFilter()->Module4Filter);
    EXPECT_TRUE(Frm->GlobalFilter()->Filtered);
    EXPECT_TRUE(Frm->FilteredSectionsNameList.contains(QStringLiteral("m1-0-cover")));
    // A module hidden by its switch also has its element name in the list.
    EXPECT_TRUE(Frm->FilteredSectionsNameList.contains(QStringLiteral("m4-nonclinical-study-reports")));
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m4")), 0);
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m1-0-cover")), 0);
    EXPECT_GT(ShownSections(Toc, QStringLiteral("m3")), 0);
    EXPECT_TRUE(ReadText(user).contains(QLatin1String("<m1-0-cover title=")));
    // The expression stays within one tag because it stops at ">", so other attributes may stand
    // between the name and filtered.
    EXPECT_TRUE(ReadText(user).contains(QRegularExpression(QStringLiteral("<m1-0-cover [^>]*filtered=\"0\""))));
    EXPECT_TRUE(Frm->BtnFiltersSetting->isChecked());
    EXPECT_FALSE(Frm->SeqViewFiltered) << "the other pages get their pass on their next visit";
    // The sequence tree is filtered on its visit.
    UserTab(Frm->tsSequenceView);
    EXPECT_TRUE(Frm->SeqViewFiltered);
    // Without the expansion the sections might not exist yet, and the counts of 0 would say
    // nothing about the filter.
    for (PVirtualNode c = Sv->GetFirstChild(Sv->GetFirst()); c; c = Sv->GetNextSibling(c))
        Sv->SetExpanded(c, true);
    EXPECT_EQ(ShownSections(Sv, QStringLiteral("m1-0-cover")), 0);
    EXPECT_EQ(ShownSections(Sv, QStringLiteral("m4")), 0);
}

// Module 3 is hidden once, before the first view change, and must stay hidden through both changes
// without another press.
TEST_F(FiltersWindowTest, CumulativeViewReappliesTheFilterAndCurrentViewKeepsIt)
{
    Open("eu-app");
    Frm->tbM3->click();
    CumulativeView1Click(*Frm);
    EXPECT_EQ(Frm->TOCViewType(), vtCumulativeView);
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m3")), 0);
    CurrentView1Click(*Frm);
    EXPECT_EQ(Frm->TOCViewType(), vtCurrentView);
    EXPECT_EQ(ShownSections(Toc, QStringLiteral("m3")), 0);
}

// The filter reset leaves the country flag as it is; the filter state follows the hidden countries.
TEST_F(FiltersWindowTest, ResetKeepsTheCountryFlag)
{
    Open("eu-app");
    TGlobalFilter& f = *Frm->GlobalFilter();
    f.CountryFilter = true;
    f.CountryFilterStr = QStringLiteral("Germany");
    f.Filtered = true;
    Frm->ResetGlobalFilter();
    // The flag stays set while the country text is emptied, and Filtered is false all the same, so
    // the flag alone does not count as an active filter.
    EXPECT_TRUE(f.CountryFilter);
    EXPECT_TRUE(f.CountryFilterStr.isEmpty());
    EXPECT_FALSE(f.Filtered);
}

// Only the tree of the active page is filtered: the table of contents, the
// sequences, the activity view; from another page none.
TEST_F(FiltersWindowTest, FilterCommandFiltersTheActivePageOnly)
{
    Open("eu-app");
    UserTab(Frm->tsSequenceView);
    // Only the box is changed here, without its click handler. OK still turns the module 3 switch
    // on, as it reads the box itself.
    Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
        d.cbM3->setChecked(false);
        d.btnOkClick();
        return d.result();
    };
    for (QWidget* page : {Frm->tsStudyView, Frm->tsFolderView, Frm->tsTOC}) {
        UserTab(page);
        // The flags are cleared after the page change and not before, because a visit may run the
        // filter of that page and set its flag.
        Frm->TocViewFiltered = Frm->SeqViewFiltered = Frm->ActViewFiltered = false;
        Frm->Filters1->trigger();
        EXPECT_TRUE(Frm->GlobalFilter()->Module3Filter);
        // The switch is stored from whichever page the command comes, but the table of contents is
        // filtered only when it is the active page.
        EXPECT_EQ(Frm->TocViewFiltered, page == Frm->tsTOC);
        EXPECT_FALSE(Frm->SeqViewFiltered);
        EXPECT_TRUE(Frm->GlobalFilter()->Filtered);
    }
    // No application: nothing opens.
    int opened = 0;
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting&) {
        ++opened;
        return int(QDialog::Rejected);
    };
    // An empty region is enough to count as no application, although the trees are still filled.
    Frm->Parser()->ApplicationInfo->Region.clear();
    Frm->Filters1->trigger();
    EXPECT_EQ(opened, 0);
    // A NeeS folder (region "Nees") opens the dialog; its OK filters no NeeS tree.
    QTemporaryDir nees;
    ASSERT_TRUE(nees.isValid());
    // Three files that hold only a PDF header line are enough for the folder to be recognised;
    // their content is not otherwise valid.
    for (const char* file : {"0000/ctd-toc.pdf", "0000/m1/m1-toc.pdf", "0000/m1/letter.pdf"}) {
        const QString path = nees.filePath(QString::fromLatin1(file));
        // QFile does not create folders, so the path has to exist before the file is opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    Frm->OpenApp(nees.path());
    // Stops the test if the folder was taken for something else, since the checks below would then
    // be about another kind of application.
    ASSERT_EQ(Frm->Parser()->ApplicationInfo->Region, QStringLiteral("Nees"));
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting& d) {
        ++opened;
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(Frm->TocViewFiltered);
    EXPECT_FALSE(Frm->SeqViewFiltered);
}

TEST_F(FiltersWindowTest, GoToEntriesFollowTheRegion)
{
    Open("eu-app");
    UserTab(Frm->tsSequenceView);
    // A reference to the window's live data: the region and the names are replaced in place,
    // without opening another application.
    TApplicationInfo& app = *Frm->Parser()->ApplicationInfo;
    // Each field gets a different text, so the first caption shows which fields a region uses.
    // With "ca" it is "folder drug", with "cn" it is "Caption drug".
    app.Caption = QStringLiteral("Caption");
    app.AppFolderName = QStringLiteral("folder");
    app.DrugNames = QStringLiteral("drug");
    const struct
    {
        const char* region;
        const char* countries;
        const char* first;
    } cases[] = {
        {"us", "", "Caption drug"},          {"cn", "", "Caption drug"},
        {"eu", "Austria", "folder <Austria>"}, {"jo", "", "folder"},
        {"ca", "", "folder drug"},           {"kr", "", "Caption"},
    };
    for (const auto& c : cases) {
        app.Region = QString::fromLatin1(c.region);
        Frm->GlobalFilter()->CountryFilterStr = QString::fromLatin1(c.countries);
        // The caption list is built anew for each row. Only its first entry depends on the region;
        // its length stays one more than the number of sequences.
        const QStringList list = Frm->FillSequenceCaptionList(Sv);
        ASSERT_FALSE(list.isEmpty());
        EXPECT_EQ(list.first(), QString::fromLatin1(c.first)) << c.region;
        EXPECT_EQ(list.size(), 1 + app.GetSubmissionCount());
    }
    // A null tree gives an empty list, without even the application's entry.
    EXPECT_TRUE(Frm->FillSequenceCaptionList(nullptr).isEmpty());
}

TEST_F(FiltersWindowTest, ViewMenuNamesAndFilterButtons)
{
    // The ampersand marks the shortcut letter and is part of the text that the action returns.
    EXPECT_EQ(Frm->SequenceView->text(), QStringLiteral("&Sequential Display"));
    EXPECT_TRUE(Frm->SequenceView->isCheckable());
    ASSERT_NE(Frm->HierarchicView, nullptr);
    // The buttons are looked up by object name, so renaming one breaks this test even if the
    // button still works.
    for (const char* name : {"tbM1sv", "tbM5sv", "tnMReversesv", "tbFilterSettingssv", "tbAVM1", "tbAVM5", "tbAVReverse",
                             "tbAVFilterSettings"})
        EXPECT_NE(Frm->findChild<QToolButton*>(QString::fromLatin1(name)), nullptr) << name;
    Frm->SetFilterSettingsBtnStatus(true);
    // Image 17 stands for a filter that is on; with the filter off the button has image 16.
    EXPECT_EQ(Frm->tbAVFilterSettings->property("ImageIndex").toInt(), 17);
    Frm->ResetGlobalFilter();
    for (QToolButton* b : {Frm->tbM1, Frm->tbM1sv, Frm->tbAVReverse, Frm->BtnFiltersSetting})
        EXPECT_FALSE(b->isChecked());
}

} // namespace

namespace {

TEST_F(FiltersWindowTest, SearchEntryChoosesTheSearchPageBySenderAndPage)
{
    Open("eu-app");
    // Records one call of the search hook. setsTocView tells whether a pointer was passed at all,
    // and isTocView is read during the call, because the pointer need not be valid later.
    struct TCall
    {
        int page;
        bool setsTocView;
        bool isTocView;
        bool sequences;
    };
    QList<TCall> calls;
    // The page number, the pointer and the sequence list depend on the sender and the active page;
    // the region must be "eu" in all four calls.
    Frm->ViewBuilders.ShowSearch = [&](int page, bool* isTocView, const QString& region, const QStringList* list) {
        calls.append({page, isTocView != nullptr, isTocView && *isTocView, list && !list->isEmpty()});
        EXPECT_EQ(region, QStringLiteral("eu"));
    };
    UserTab(Frm->tsSequenceView);
    // The same page serves two senders: the Studies search asks for page 1 and the menu's search
    // for page 0. The button is then pressed from two other pages.
    Frm->StudySearch1->trigger();
    Frm->miSearch->trigger();
    UserTab(Frm->tsFolderView);
    Frm->btnSearch->click();
    UserTab(Frm->tsTOC);
    Frm->btnSearch->click();
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].page, 1);
    EXPECT_FALSE(calls[0].setsTocView) << "Studies leaves IsTocView as it was";
    EXPECT_TRUE(calls[0].sequences);
    EXPECT_EQ(calls[1].page, 0);
    EXPECT_FALSE(calls[1].isTocView) << "the Sequences page is not the table of contents";
    EXPECT_EQ(calls[2].page, -1) << "the Folder View keeps the search window's page";
    EXPECT_TRUE(calls[2].setsTocView);
    EXPECT_FALSE(calls[2].isTocView);
    EXPECT_EQ(calls[3].page, 0);
    EXPECT_TRUE(calls[3].isTocView);
}

TEST_F(FiltersWindowTest, FolderViewStartsASameFileWorkerOnlyWhenNoneRuns)
{
    Open("eu-app");
    bool running = false;
    int started = 0;
    Frm->ViewBuilders.FolderSameFileWorkerRunning = [&] { return running; };
    // Starting sets running to true, as a real worker would, so the second visit finds a worker
    // and starts none.
    Frm->ViewBuilders.StartFolderSameFileWorker = [&] {
        ++started;
        running = true;
    };
    UserTab(Frm->tsFolderView);
    UserTab(Frm->tsTOC);
    UserTab(Frm->tsFolderView);
    EXPECT_EQ(started, 1);
    // Stands for the end of the worker. The next visit may start another, so a rebuilt page is not
    // needed for that.
    running = false;
    UserTab(Frm->tsTOC);
    UserTab(Frm->tsFolderView);
    EXPECT_EQ(started, 2);
    EXPECT_FALSE(Frm->threadFVRSEnd);
}

TEST_F(FiltersWindowTest, ClickWithTheRevisionsWindowUsesTheActivePagesTree)
{
    Open("eu-app");
    UserTab(Frm->tsSequenceView);
    PVirtualNode leaf = nullptr;
    for (PVirtualNode c = Sv->GetFirstChild(Sv->GetFirst()); c && !leaf; c = Sv->GetNextSibling(c)) {
        // Expanding the sequence creates its nodes, so that the walk below can reach a leaf.
        Sv->FullExpand(c);
        for (PVirtualNode n = c; n && !leaf; n = Sv->GetNext(n)) {
            const TItemNodeInfo* r = Sv->GetNodeData<TItemNodeInfo>(n);
            // A leaf node without leaf data is passed over, since the test needs a document that
            // can be shown.
            if (r && r->NodeType == ntLeaf && r->LeafInfo)
                leaf = n;
        }
    }
    ASSERT_NE(leaf, nullptr);
    Sv->SetFocusedNode(leaf);
    // The click fills the revisions list only in response to an open window, so the window is
    // shown first.
    Frm->FrmSubmissionHistory->show();
    PItemNodeInfo shown = nullptr;
    Frm->ViewBuilders.ShowLifecycleList = [&](PItemNodeInfo r, TLeafInfo*) { shown = r; };
    // The table of contents is passed as the sender, yet the focused leaf of the sequence tree is
    // used, because the Sequences page is the active one.
    Frm->VSTeCTDTOCClick(Toc);
    EXPECT_EQ(shown, Sv->GetNodeData<TItemNodeInfo>(leaf));
    EXPECT_EQ(shown->BelongTovstTree, Sv);
    // Hidden again so that the next click concerns the cross-reference window alone.
    Frm->FrmSubmissionHistory->hide();
    // The cross-reference list: an error of its builder is logged, not raised.
    Frm->FrmReferrencedSF->show();
    Frm->ViewBuilders.ShowCrossReferences = [](PItemNodeInfo, const QString&) { throw std::runtime_error("boom"); };
    EXPECT_NO_THROW(Frm->VSTeCTDTOCClick(Toc));
    Frm->FrmReferrencedSF->hide();
}

} // namespace

namespace {

// The parameter is a reference to an array of exactly 21 pointers, so a list of another length
// does not compile. The result is the place after the last button.
QToolButton* const* ButtonsEnd(QToolButton* const (&b)[21]) { return b + 21; }

TEST_F(FiltersWindowTest, ResetReleasesEveryButtonAndChecksOnlyShowAll)
{
    Open("eu-app");
    // Seven buttons on each of three pages make 21: five modules, the reverse button and the
    // filter settings button.
    QToolButton* const buttons[21] = {Frm->tbM1, Frm->tbM2, Frm->tbM3, Frm->tbM4, Frm->tbM5, Frm->tbMReverse,
                                      Frm->BtnFiltersSetting, Frm->tbM1sv, Frm->tbM2sv, Frm->tbM3sv, Frm->tbM4sv,
                                      Frm->tbM5sv, Frm->tnMReversesv, Frm->tbFilterSettingssv, Frm->tbAVM1,
                                      Frm->tbAVM2, Frm->tbAVM3, Frm->tbAVM4, Frm->tbAVM5, Frm->tbAVReverse,
                                      Frm->tbAVFilterSettings};
    // Every button is made checkable and pressed first, because a button that cannot be checked
    // would ignore setChecked and pass the later test without being reset.
    for (QToolButton* const* b = buttons; b != ButtonsEnd(buttons); ++b) {
        ASSERT_NE(*b, nullptr);
        (*b)->setCheckable(true);
        (*b)->setChecked(true);
    }
    QStringList subjectItems = {"mniAdministrative", "mniCMC", "mniNonClinical", "mniClinical",
                                "PromotionalMaterial1", "mniSubjectMatterAll"};
    for (const QString& name : subjectItems) {
        QAction* a = Frm->PMFilters->findChild<QAction*>(name);
        // The names of the menu's children go into the failure message, so a missing item can be
        // told from a renamed one.
        QStringList have;
        for (QObject* o : Frm->PMFilters->children())
            have << o->objectName();
        ASSERT_NE(a, nullptr) << name.toStdString() << have.join(',').toStdString();
        // The check starts on an item other than "Show All", so the reset has to move it.
        a->setChecked(name == QLatin1String("mniCMC"));
    }
    Frm->GlobalFilter()->Module2Filter = true;
    Frm->FilteredSectionsNameList = {QStringLiteral("m2-2-introduction")};
    Frm->ResetGlobalFilter();
    for (QToolButton* const* b = buttons; b != ButtonsEnd(buttons); ++b)
        EXPECT_FALSE((*b)->isChecked()) << (*b)->objectName().toStdString();
    for (const QString& name : subjectItems)
        EXPECT_EQ(Frm->PMFilters->findChild<QAction*>(name)->isChecked(), name == QLatin1String("mniSubjectMatterAll"))
            << name.toStdString();
    EXPECT_FALSE(Frm->GlobalFilter()->Module2Filter);
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
    // The filter menu's items in order, the dialog's item last.
    QStringList names;
    for (QAction* a : Frm->PMFilters->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{"mniAdministrative", "mniCMC", "mniNonClinical", "mniClinical", "PromotionalMaterial1",
                                  "mniSubjectMatterAll", "FilterSettings1"}));
    // The space at the end belongs to the expected text.
    EXPECT_EQ(Frm->PMFilters->findChild<QAction*>("mniClinical")->text(), QStringLiteral("Clinical "));
}

TEST_F(FiltersWindowTest, ModuleButtonsShowHiddenAndPartlyShownModules)
{
    // A language object is made only if none is registered, and it lives until the end of this
    // test. The next call goes through DmLang, so the constructor has to register the new object
    // there.
    std::unique_ptr<TDmLang> lang;
    if (!DmLang)
        lang = std::make_unique<TDmLang>();
    DmLang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
    Open("eu-app");
    const QString m4Title = TDmParse::LangText(QStringLiteral("ectd.m4.title"));
    // Getting the key back would mean that the text was not loaded, and the tooltip checks would
    // compare keys.
    ASSERT_NE(m4Title, QStringLiteral("ectd.m4.title"));
    for (QToolButton* b : {Frm->tbM4, Frm->tbM4sv, Frm->tbAVM4}) {
        EXPECT_EQ(b->property("ImageIndex").toInt(), 9);
        EXPECT_FALSE(b->isChecked());
        // The tooltip names what a press would do: "Hide" while the module is shown, "Show" once
        // it is hidden.
        EXPECT_EQ(b->toolTip(), QStringLiteral("Hide ") + m4Title);
        EXPECT_FALSE(b->icon().isNull());
    }
    Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
        d.cbM4->setChecked(false);
        d.cbM1Click(d.cbM4);
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1Click();
    for (QToolButton* b : {Frm->tbM4, Frm->tbM4sv, Frm->tbAVM4}) {
        // For module 4 the image goes from 9 to 10 when the module is hidden, on all three pages,
        // although the command ran from one.
        EXPECT_EQ(b->property("ImageIndex").toInt(), 10) << b->objectName().toStdString();
        EXPECT_TRUE(b->isChecked());
        EXPECT_EQ(b->toolTip(), QStringLiteral("Show ") + m4Title);
    }
    for (QToolButton* b : {Frm->BtnFiltersSetting, Frm->tbFilterSettingssv, Frm->tbAVFilterSettings}) {
        EXPECT_EQ(b->property("ImageIndex").toInt(), 17);
        EXPECT_EQ(b->toolTip(), TDmParse::LangText(QStringLiteral("msg.mainunit.filter.is.on")));
    }
    // One module 3 section filtered out: M3 partly shown, still released.
    Frm->FilteredSectionsNameList = {QStringLiteral("m3-2-s-4-1-specification")};
    // The names are set directly here and not by a command, so the buttons must be told to update.
    Frm->UpdateModuleButtons();
    for (QToolButton* b : {Frm->tbM3, Frm->tbM3sv, Frm->tbAVM3}) {
        EXPECT_EQ(b->property("ImageIndex").toInt(), 8);
        EXPECT_FALSE(b->isChecked());
    }
    // The filter off again: "Show All" is checked.
    Frm->PMFilters->findChild<QAction*>("mniCMC")->setChecked(true);
    // The two checks are set the wrong way round first, so that switching the filter off has to
    // correct them.
    Frm->PMFilters->findChild<QAction*>("mniSubjectMatterAll")->setChecked(false);
    Frm->SetFilterSettingsBtnStatus(false);
    EXPECT_TRUE(Frm->PMFilters->findChild<QAction*>("mniSubjectMatterAll")->isChecked());
    EXPECT_FALSE(Frm->PMFilters->findChild<QAction*>("mniCMC")->isChecked());
    EXPECT_EQ(Frm->BtnFiltersSetting->property("ImageIndex").toInt(), 16);
}

TEST_F(FiltersWindowTest, FilterCommandOverDialogStates)
{
    Open("eu-app");
    TGlobalFilter& f = *Frm->GlobalFilter();
    const QString config = GetDataFolder() + QStringLiteral("config.xml");
    // Writes the configuration once, so there is a file to compare with after the cancelled
    // dialog.
    Frm->WriteConfigItemToXml();
    const QString before = ReadText(config);
    ASSERT_FALSE(before.isEmpty());

    // Cancel: nothing changes, not even the configuration file.
    Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
        // The change is made in the box and then dropped; neither the switch nor the file may show
        // it.
        d.cbM2->setChecked(false);
        d.reject();
        return static_cast<int>(QDialog::Rejected);
    };
    Frm->Filters1Click();
    EXPECT_FALSE(f.Module2Filter);
    EXPECT_EQ(ReadText(config), before);

    // Only the "to" date: from the application's first submission date.
    const QDate to(2030, 1, 2);
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting& d) {
        // With only the upper limit chosen, the lower one is taken from the earliest submission
        // date of the application, so the stored range still has both ends.
        d.cbDateFrom->setChecked(false);
        d.cbDateTo->setChecked(true);
        d.dtpDateTo->setDate(to);
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1Click();
    EXPECT_TRUE(f.SubmissionDateFilter);
    EXPECT_EQ(f.SubmDateFrom, Frm->Parser()->BackboneInfoManager->MinSubmissionDate);
    // The end is stored as the start of the chosen day, 2 January 2030 at 0:00.
    EXPECT_EQ(f.SubmDateTo, QDateTime(to, QTime(0, 0)));
    EXPECT_TRUE(f.Filtered);

    // No sequence checked: every sequence is hidden and the filter is on.
    Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
        // The date limit of the previous OK is still in the filter, so it is switched off before
        // the sequences are tested alone.
        d.cbDateTo->setChecked(false);
        for (int i = 0; i < d.clbSequencesFilter->count(); ++i)
            d.clbSequencesFilter->item(i)->setCheckState(Qt::Unchecked);
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1Click();
    EXPECT_FALSE(f.SubmissionDateFilter);
    // The list names the hidden sequences, so with no row checked it is as long as the number of
    // sequences.
    EXPECT_EQ(f.SequenceFilters.size(), Frm->Parser()->ApplicationInfo->GetSubmissionCount());
    EXPECT_TRUE(f.Filtered);

    // A region other than eu and gc leaves the country filter as it was.
    Frm->Parser()->ApplicationInfo->Region = QStringLiteral("us");
    f.CountryFilterStr = QStringLiteral("Austria");
    // Starts as true so that the test fails if the hook is not run.
    bool countriesShown = true;
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting& d) {
        countriesShown = d.clbCountries->isVisibleTo(&d);
        d.btnOkClick();
        return d.result();
    };
    Frm->Filters1Click();
    EXPECT_FALSE(countriesShown);
    EXPECT_EQ(f.CountryFilterStr, QStringLiteral("Austria"));
}

TEST_F(FiltersWindowTest, GoToEntryFocusesItsSequence)
{
    Open("eu-app");
    UserTab(Frm->tsSequenceView);
    // Index 3 needs four entries: the application and three sequences.
    ASSERT_GE(Frm->cbSequencesList->count(), 4);
    Frm->cbSequencesList->setCurrentIndex(3);
    // The handler is called directly, after the index was set, and takes the combo box as its
    // sender.
    Frm->cbSequencesListChange(Frm->cbSequencesList);
    PVirtualNode third = Sv->GetFirstChild(Sv->GetFirst());
    // Entry 0 is the application, so entry 3 is the third child of the root: the first child and
    // two steps to the next sibling.
    third = Sv->GetNextSibling(Sv->GetNextSibling(third));
    EXPECT_EQ(Sv->FocusedNode(), third);
    EXPECT_TRUE(Sv->Selected(third));
    Frm->cbSequencesList->setCurrentIndex(0);
    Frm->cbSequencesListChange(Frm->cbSequencesList);
    // Entry 0 leads back to the root node, which stands for the whole application.
    EXPECT_EQ(Sv->FocusedNode(), Sv->GetFirst());
}

TEST_F(FiltersWindowTest, OpenDropsTheSectionNamesOfShownModules)
{
    // A user's section file hiding module 3 and module 5 names; module 5 hidden by its switch.
    Frm->GlobalFilter()->Module5Filter = true;
    // The switch is saved before the open, so an open that reads the settings again still finds
    // module 5 hidden.
    Frm->WriteConfigItemToXml();
    Open("eu-app");
    // No name of module 1 or 3 may remain, as these modules are shown. The loop also accepts an
    // empty list.
    for (const QString& n : Frm->FilteredSectionsNameList)
        EXPECT_FALSE(n.startsWith(QLatin1String("m3-")) || n.startsWith(QLatin1String("m1-"))) << n.toStdString();
    EXPECT_TRUE(Frm->tbM5->isChecked());
    EXPECT_EQ(Frm->tbM5sv->property("ImageIndex").toInt(), 13);
    EXPECT_EQ(Frm->TOCViewType(), vtCurrentView);
    // An open must leave both trees out of their section-only display.
    EXPECT_FALSE(Frm->TocSectionOnly || Frm->SeqSectionOnly);
}

} // namespace
