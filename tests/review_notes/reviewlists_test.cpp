// The review status report's fill and first sort, and My Document List
// against the test review service on 127.0.0.1.
#include "review/windows/frmeditreviewstatus.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/reviewlists.h"

#include "core/common/checksum.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "review/ovrixglobal.h"
#include "review/ovrixinterface.h"

#include "reviewservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The report and document list forms are driven without a main window: the host hands them the
// facade and user, answers their messages, and records what they say and how often they ask for a
// refresh. The report reads its rows from the global item list and its titles from the parser,
// while the document list reads and writes its entries through a logged-in facade to a local test
// service. Each fixture must fill the parser and set the host's facade, and the user must be set,
// before FormShow runs.
class TListsHost : public INotesTasksHost
{
public:
    TOvrixInterface* facade = nullptr;
    TUser* user = nullptr;
    int answer = mrOk;
    int refreshes = 0;
    QStringList messages;
    // Runs in place of the modal loop. RunDialog returns the dialog's own result, so the callback
    // has to call accept() for an OK; a dialog left alone counts as rejected.
    std::function<void(QDialog*)> onDialog;

    TOvrixInterface* Facade() override { return facade; }
    TUser* User() override { return user; }
    void SetRefreshTimer(bool) override {}
    quintptr ActiveTabId() override { return 0; }
    int CurrentPageNum() override { return 0; }
    void GoToPage(int) override {}
    std::unique_ptr<TAnnotatedObject> GetAnnotatedObject(TItemNodeInfo*) override { return nullptr; }
    void RefreshIndications() override { ++refreshes; }
    QString DisplayText(const TItemNodeInfo*) override { return QString(); }
    bool CurrentViewShown() override { return false; }
    QString ParentModuleName(const TItemNodeInfo*) override { return QString(); }
    QString ShowClosedIndication() override { return "0"; }
    QString TextCodePage() override { return "Windows-1252"; }
    int Message(QWidget*, const QString& text, TMsgDlgType, TMsgDlgButtons) override
    {
        messages << text;
        return answer;
    }
    int RunDialog(QDialog* dialog) override
    {
        if (onDialog)
            onDialog(dialog);
        return dialog->result();
    }
    QString SaveFileName(QWidget*, const QString&) override { return QString(); }
    void SetComboDropDownWidth(QComboBox*, int) override {}
    QString ApplicationCaption() override { return "EU-001"; }
};

// The path of the open application. Items and entries with another path, such as "/apps/other",
// must not appear in the lists.
const char kPath[] = "/apps/eu-001";

// Reads the cells in row order, so a comparison with the result checks the sort as well as the
// contents.
QStringList Column(QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

// ---------------------------------------------------------------- report

class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Constructing Parser installs it as the global DmParse, through which the forms find the
        // application. The fixture stops here if the global points elsewhere.
        ASSERT_EQ(DmParse, &Parser);
        Parser.BackboneInfoManager->BackboneType = btApplication;
        Parser.BackboneInfoManager->OvrixECTDPath = kPath;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = "0001";
        // The raw pointer is taken before the submission is handed to the application, as s may no
        // longer own it afterwards. Leaf() adds its records through it.
        Seq = s.get();
        Parser.ApplicationInfo->AddToSubmissionList(s);
        OvrixGlobalInstance = &Global;
        Host.facade = Global.OvrixInteface.get();
    }
    // Global is a member of the fixture, so the global pointer must be cleared before it dangles.
    void TearDown() override { OvrixGlobalInstance = nullptr; }

    // Adds a leaf to the parsed sequence only, as a source for title lookups. It makes no report
    // row; Item() does that.
    TLeafInfo* Leaf(const QString& id, const QString& title)
    {
        TLeafInfo* l = Seq->NewLeafInfo();
        l->ID = id;
        l->title = title;
        PItemNodeInfo r = Seq->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = l;
        return l;
    }
    // An item of the sequence tree's list with its record's status.
    TReviewStatusItem* Item(const QString& type, const QString& seq, const QString& section, const QString& leafId,
                            const QString& status, const QString& leafTitle = QString(), bool underCurrent = false,
                            const QString& path = kPath, const QString& user = "tester")
    {
        // The status sits on this separate record, and the item only points at it. Records
        // therefore keeps it alive for the whole test, and as each record is allocated on its own,
        // its address survives growth of the vector.
        auto rec = std::make_unique<TItemNodeInfo>();
        rec->ReviewStatus = status;
        auto item = std::make_unique<TReviewStatusItem>();
        item->AnnotatedObject = std::make_unique<TAnnotatedObject>();
        item->AnnotatedObject->objectType = type;
        item->AnnotatedObject->ectdNum = "EU-001";
        item->AnnotatedObject->ectdSeqNum = seq;
        item->AnnotatedObject->sectionName = section;
        item->AnnotatedObject->leafId = leafId;
        item->AnnotatedObject->eCTDPath = path;
        item->LeafTitle = leafTitle;
        item->UnderCurrentView = underCurrent;
        item->userName = user;
        item->ItemNodeInfo = rec.get();
        Records.push_back(std::move(rec));
        TReviewStatusItem* raw = item.get();
        Global.ReviewStatusItemsSeqV.Add(std::move(item));
        return raw;
    }

    TDmParse Parser;
    TSubmissionInfo* Seq = nullptr;
    TOvrixGlobal Global;
    TListsHost Host;
    std::vector<std::unique_ptr<TItemNodeInfo>> Records;
};

// Nine items give six rows. The leaf under the current view, the repeated leaf-cur and the leaf of
// the other application drop out, which leaves a submission, a section, a module and three leaves.
TEST_F(ReportTest, FillFiltersTitlesAndFirstSort)
{
    Leaf("leaf-qos", "Quality overall summary");
    Item("Module", "0001", "m1", "", "Not Reviewed");
    Item("Section", "0001", "m1-eu", "", "Q.C. Pass");
    Item("Leaf", "0001", "m1-eu", "leaf-cur", "Q.C. Pass", "Current view", true);   // under the current view
    Item("Leaf", "0001", "m1-eu", "leaf-cur", "Q.C. Pass", "Via the sequence");     // the same leaf, listed
    Item("Leaf", "0001", "m1-eu", "leaf-cur", "Q.C. Pass", "Twice");                // same object again: one row
    Item("Leaf", "0001", "m1-eu", "leaf-qos", "Need Attention");                    // title looked up
    Item("Leaf", "0001", "m1-eu", "leaf-none", "Need Attention");                   // no title found
    Item("Leaf", "0001", "m1-eu", "leaf-other", "Need Attention", "Other", false, "/apps/other");
    Item("Submission", "0002", "", "", "Not Reviewed", QString(), false, kPath, "other");

    TUser me;
    me.userName = "tester";
    // The user is needed for the "my items" filter, which compares the names on the items with it.
    Host.user = &me; // no tree given: the show refreshes nothing
    TFrmReviewStatusReport report(nullptr, &Host);
    report.FormShow();
    // the first show: every row, column 0 descending
    EXPECT_EQ(report.nSortDescOrAsc, -1);
    EXPECT_EQ(Column(report.LVObjects, 0),
              (QStringList{"Submission", "Section", "Module", "Leaf", "Leaf", "Leaf"}));
    EXPECT_EQ(report.CBShowObjects->itemText(3), "Moduless Only");

    struct Case
    {
        const char* objects;
        const char* status;
        bool mine;
        QStringList titles; // column 5, in list order
    };
    // A null text stands for the first entry of its box, which filters nothing. In the fourth case
    // both the module and the submission are "Not Reviewed", but the submission belongs to
    // "other", so just the module's blank title remains. The last case is empty for the same
    // reason. A row that is no leaf shows a single space as title, a leaf without a known title an
    // empty text.
    const Case cases[] = {
        {"Moduless Only", nullptr, false, {" "}},
        {"Leafs Only", nullptr, false, {"Via the sequence", "Quality overall summary", ""}},
        {"Leafs Only", "Q.C. Pass", false, {"Via the sequence"}},
        {nullptr, "Not Reviewed", true, {" "}},
        {"Submissions Only", nullptr, true, {}},
    };
    for (const Case& c : cases) {
        report.CBShowMyItems->setChecked(c.mine);
        report.CBShowObjects->setCurrentIndex(c.objects ? report.CBShowObjects->findText(c.objects) : 0);
        report.CBStatus->setCurrentIndex(c.status ? report.CBStatus->findText(c.status) : 0);
        // Called directly because Qt sends no index change signal when a box is set to the index
        // it already has, as happens between some of the cases.
        report.CBShowObjectsChange();
        EXPECT_EQ(Column(report.LVObjects, 5), c.titles) << (c.objects ? c.objects : "all");
    }
    // a leaf row: the blank cells and the status
    report.CBShowMyItems->setChecked(false);
    report.CBShowObjects->setCurrentIndex(0);
    report.CBStatus->setCurrentIndex(0);
    // The last case left the list empty, so finding this row also relies on the form refilling
    // itself when the check box and the boxes above are reset. value(0) gives null when there is
    // no match.
    QTreeWidgetItem* module = report.LVObjects->findItems("Module", Qt::MatchExactly, 0).value(0);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->text(4), " ");
    EXPECT_EQ(module->text(6), "Not Reviewed");

    // a later show flips the first column again
    report.FormShow();
    // Each show flips the sort direction instead of starting over: -1 after the first, 1 after the
    // second, so the leaves now lead.
    EXPECT_EQ(report.nSortDescOrAsc, 1);
    EXPECT_EQ(Column(report.LVObjects, 0).first(), "Leaf");
}

// The columns fit their texts: a long section name beside an empty Leaf ID column is not cut.
TEST_F(ReportTest, ColumnsFitTheirTexts)
{
    const QString section = "m1-eu-administrative-information-and-prescribing";
    Item("Section", "0001", section, "", "Q.C. Pass");
    Item("Module", "0001", "m1", "", "Not Reviewed");
    TUser me;
    me.userName = "tester";
    Host.user = &me;
    TFrmReviewStatusReport report(nullptr, &Host);
    report.FormShow();
    // Measured with the list's own font, so the width limits hold whatever font the machine
    // running the test uses.
    const QFontMetrics fm(report.LVObjects->font());
    EXPECT_GE(report.LVObjects->columnWidth(3), fm.horizontalAdvance(section)) << report.LVObjects->columnWidth(3);
    // the empty Leaf ID column keeps its header's width only
    EXPECT_LT(report.LVObjects->columnWidth(4), fm.horizontalAdvance(section) / 2);
    EXPECT_GE(report.LVObjects->columnWidth(4), fm.horizontalAdvance("Leaf ID"));
}

// Checks the title lookup on its own, once for each kind of backbone. Build takes the application,
// the single submission or the file tree according to the type, and the sources that do not apply
// are null.
TEST_F(ReportTest, StudyDocumentTitlesAndTheFirstMatchOfTheApplication)
{
    TLeafInfo* linked = Leaf("leaf-study", "Linked leaf");
    TSTFLeafInfo stf;
    TSTFDocContent named, blank;
    named.title = "  Study report  ";
    named.LinkLeafInfo = linked;
    blank.title = "   ";
    blank.LinkLeafInfo = linked;
    // The list holds pointers to local objects, so named, blank and stf have to outlive the
    // lookups below.
    stf.STFDocContentList = {&named, &blank};
    // the study leaf comes after the leaf itself: the first record wins
    PItemNodeInfo r = Seq->AddItemNodeInfo();
    r->NodeType = ntSTFLeaf;
    r->STFLeafInfo = &stf;
    r->STFDocContentIndex = 0;

    TDocumentTitleIndex index;
    index.Build(btApplication, Parser.ApplicationInfo.get(), nullptr, nullptr);
    // The leaf and the study document share the ID "leaf-study". The leaf's record was added
    // first, so its title is found and not "Study report". The same ID under sequence 0002 finds
    // nothing, as the sequence is part of the key.
    EXPECT_EQ(index.ByLeafId("0001", "leaf-study", true), "Linked leaf");
    EXPECT_EQ(index.ByLeafId("0002", "leaf-study", true), "");

    // a study document alone: its title (trimmed for the document list), or the linked leaf's when blank
    TSubmissionInfo only;
    only.SequenceNumber = "0003";
    PItemNodeInfo a = only.AddItemNodeInfo();
    a->NodeType = ntSTFLeaf;
    a->STFLeafInfo = &stf;
    a->STFDocContentIndex = 0;
    index.Build(btSubmission, nullptr, &only, nullptr);
    // The last argument decides on trimming: false keeps the blanks around the stored title, true
    // removes them.
    EXPECT_EQ(index.ByLeafId("0003", "leaf-study", false), "  Study report  ");
    EXPECT_EQ(index.ByLeafId("0003", "leaf-study", true), "Study report");
    // Entry 1 of the content list is the blank title. The index is built again after the change,
    // and the new result replaces the earlier "Study report".
    a->STFDocContentIndex = 1;
    index.Build(btSubmission, nullptr, &only, nullptr);
    EXPECT_EQ(index.ByLeafId("0003", "leaf-study", true), "Linked leaf");

    // NeeS: the file node whose long name's MD5 is the leaf ID; by path nothing
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    // Two files, with the wanted one second, so that a lookup that simply took the first file
    // would fail.
    TPhysicsFileInfo first, second;
    first.LongFileName = "/nees/0000/m1/cover.pdf";
    first.FileName = "cover.pdf";
    second.LongFileName = "/nees/0000/m2/qos.pdf";
    second.FileName = "qos.pdf";
    for (TPhysicsFileInfo* f : {&first, &second}) {
        TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(tree.AddChild(nullptr));
        r->NodeType = ntPhysicsFile;
        r->PhysicsFileInfo = f;
    }
    index.Build(btNeeSApp, nullptr, nullptr, &tree);
    // The hash covers the full long name, but the title returned is the short file name.
    EXPECT_EQ(index.ByLeafId("", GetStrMD5(second.LongFileName), true), "qos.pdf");
    EXPECT_EQ(index.ByLeafId("", GetStrMD5("/nees/other.pdf"), true), "");
    // A file with just this sequence and path is in the tree, yet the path lookup stays empty for
    // this type of backbone.
    EXPECT_EQ(index.ByPath("0000", "m2/qos.pdf", true), "");
}

// ---------------------------------------------------------------- document list

class DocumentListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DmParse, &Parser);
        Parser.BackboneInfoManager->BackboneType = btApplication;
        Parser.BackboneInfoManager->OvrixECTDPath = kPath;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = "0001";
        // Only leaf-b gets a title in the parser, so the other entries show an empty title cell.
        TLeafInfo* l = s->NewLeafInfo();
        l->ID = "leaf-b";
        l->title = "Document B";
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = l;
        Parser.ApplicationInfo->AddToSubmissionList(s);
        // The order matters: the service address is set first, then the login yields the user,
        // then the facade takes ownership of it. Host.user has to come from GlobalUser(), since
        // the local pointer is empty after the move.
        Facade.SetServiceURL(Server.SoapURL());
        auto user = Facade.VerfiyLogin(Server.ServletURL(), "tester");
        ASSERT_TRUE(user);
        Facade.SetGlobalUser(std::move(user));
        Host.facade = &Facade;
        Host.user = Facade.GlobalUser();
        // Five entries are stored and four belong to this application. With the "Not Reviewed"
        // filter three remain: A, B and D.
        Entry("A-0001", "0001", "m1", "leaf-a", "Not Reviewed");
        Entry("B-0001", "0001", "m1", "leaf-b", "Not Reviewed");
        Entry("C-0001", "0001", "m2", "leaf-c", "Need Attention");
        Entry("D-0001", "0001", "m3", "", "Not Reviewed"); // a section
        Entry("E-0001", "0001", "m1", "leaf-e", "Not Reviewed", "/apps/other");
    }
    void Entry(const QString& num, const QString& seq, const QString& section, const QString& leafId,
               const QString& status, const QString& path = kPath)
    {
        TMyReviewStatus e;
        e.userName = "tester";
        TAnnotatedObject& o = *e.reviewStatus->annotatedObject;
        o.objectType = leafId.isEmpty() ? "Section" : "Leaf";
        o.ectdNum = num;
        o.ectdSeqNum = seq;
        o.sectionName = section;
        o.leafId = leafId;
        o.eCTDPath = path;
        e.reviewStatus->status = status;
        // The entry goes straight into the service's store, past the facade, so it adds nothing to
        // the facade's own traffic. An empty return means it was not stored. A failed ASSERT
        // leaves only this helper, not SetUp.
        ASSERT_FALSE(Server.Service.AddRecord(e.ToXML()).isEmpty());
    }
    std::unique_ptr<TFrmDocumentList> Shown()
    {
        auto frm = std::make_unique<TFrmDocumentList>(nullptr, &Host, List);
        frm->FormShow();
        return frm;
    }
    // Finds rows by the number in column 0 among those now shown. A number hidden by the filter is
    // skipped silently, so set the filter first.
    void Select(TFrmDocumentList& frm, const QStringList& nums)
    {
        frm.LVObjects->clearSelection();
        for (int i = 0; i < frm.LVObjects->topLevelItemCount(); ++i)
            if (nums.contains(frm.LVObjects->topLevelItem(i)->text(0)))
                frm.LVObjects->topLevelItem(i)->setSelected(true);
    }
    // The picker answers OK with the status (none: nothing chosen).
    void PickerAnswers(const QString& status)
    {
        // The status is captured by value because the lambda runs later, when the form opens its
        // picker. FormShow is called by hand, as RunDialog never shows the dialog. findText gives
        // -1 for a text that is not in the box, and index -1 means no choice.
        Host.onDialog = [status](QDialog* d) {
            auto* picker = qobject_cast<TFrmEditReviewStatusSimple*>(d);
            ASSERT_TRUE(picker);
            picker->FormShow();
            picker->CBReviewStatus->setCurrentIndex(picker->CBReviewStatus->findText(status));
            picker->accept();
        };
    }
    // The count runs from the start of the test, so a test that wants the requests of one step has
    // to compare with an earlier count.
    int Requests(const char* op) const { return Server.Service.Requests(op).size(); }

    TDmParse Parser;
    // Declared before Facade, so it is destroyed after it and the service outlasts its client.
    TTestReviewServer Server;
    TOvrixInterface Facade;
    TListsHost Host;
    TObjectList<TMyReviewStatus> List;
};

TEST_F(DocumentListTest, ShowsThisApplicationsEntriesSortedAndSetsThreeInOneRequest)
{
    auto frm = Shown();
    // The first show sorts column 0 in descending order. E-0001 is missing because its path is
    // that of another application.
    EXPECT_EQ(Column(frm->LVObjects, 0), (QStringList{"D-0001", "C-0001", "B-0001", "A-0001"}));
    EXPECT_EQ(Column(frm->LVObjects, 4), (QStringList{"", "", "Document B", ""}));
    EXPECT_EQ(frm->LVObjects->topLevelItem(0)->text(3), " ");
    // The form is never put on the screen, so isVisible() would be false for all its controls.
    // isVisibleTo asks whether the control would show along with the form.
    EXPECT_FALSE(frm->lbServiceState->isVisibleTo(frm.get()));
    EXPECT_TRUE(frm->BtnRemoveSelected->isVisibleTo(frm.get()));

    // filter by status, then set three entries at once: one request, the filter kept
    frm->CBStatus->setCurrentIndex(frm->CBStatus->findText("Not Reviewed"));
    EXPECT_EQ(frm->LVObjects->topLevelItemCount(), 3);
    Select(*frm, {"A-0001", "B-0001", "D-0001"});
    frm->LVObjectsColumnClick(3); // a sort keeps the selection
    // Ascending order puts the section's single space before the leaf IDs.
    EXPECT_EQ(Column(frm->LVObjects, 3), (QStringList{" ", "leaf-a", "leaf-b"}));
    ASSERT_EQ(frm->SelectedEntries().size(), 3);
    PickerAnswers("Q.C. Pass");
    const int reads = Requests("getMyReviewStatusListWS");
    frm->BtnSetReviewStatusClick();
    const auto updates = Server.Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(updates.size(), 1);
    // The three entries travel in one XML document; one request per entry would already fail the
    // size check above.
    EXPECT_EQ(updates[0].Param("strReviewStatusXml").count("<reviewStatus>"), 3);
    EXPECT_EQ(Requests("getMyReviewStatusListWS"), reads + 1);
    EXPECT_EQ(Host.refreshes, 1);
    EXPECT_EQ(frm->CBStatus->currentText(), "Not Reviewed");
    // The list was read again under the old filter, and none of the three is "Not Reviewed" any
    // longer. The next filter finds them, which shows that the rows were hidden and not lost.
    EXPECT_EQ(frm->LVObjects->topLevelItemCount(), 0);
    frm->CBStatus->setCurrentIndex(frm->CBStatus->findText("Q.C. Pass"));
    EXPECT_EQ(frm->LVObjects->topLevelItemCount(), 3);
}

TEST_F(DocumentListTest, NothingChosenNothingSelectedOrARefusalLeavesTheList)
{
    auto frm = Shown();
    // With nothing selected, each button answers with its own message, which is why the text is
    // expected twice.
    frm->BtnSetReviewStatusClick();
    frm->BtnRemoveSelectedClick();
    EXPECT_EQ(Host.messages, (QStringList{"No document is selected.", "No document is selected."}));

    // OK without a status sends nothing
    Select(*frm, {"A-0001"});
    PickerAnswers(QString());
    frm->BtnSetReviewStatusClick();
    EXPECT_EQ(Requests("updateReviewStatusListWS"), 0);

    // a refused change: the message, the selection and the rows kept
    Server.Service.SetHostile(TReviewHostile::Fault, "updateReviewStatusListWS");
    PickerAnswers("Q.C. Pass");
    frm->BtnSetReviewStatusClick();
    EXPECT_EQ(Host.messages.last(), "The review service did not take the review status.");
    EXPECT_EQ(Host.refreshes, 0);
    ASSERT_EQ(frm->SelectedEntries().size(), 1);
    // The entry in memory must keep its old status until the service has accepted the new one;
    // otherwise the list would show a change that was never stored.
    EXPECT_EQ(frm->SelectedEntries()[0]->reviewStatus->status, "Not Reviewed");
}

TEST_F(DocumentListTest, RemoveSelectedOnlyAfterTheServiceConfirmed)
{
    auto frm = Shown();
    frm->CBStatus->setCurrentIndex(frm->CBStatus->findText("Not Reviewed"));
    Select(*frm, {"A-0001", "D-0001"});
    Host.answer = mrCancel;
    frm->BtnRemoveSelectedClick();
    // Cancelling the question must stop the removal before a request goes out.
    EXPECT_EQ(Requests("deleteMyReviewSatusListWS"), 0);

    Host.answer = mrOk;
    Server.Service.SetHostile(TReviewHostile::Fault, "deleteMyReviewSatusListWS");
    frm->BtnRemoveSelectedClick();
    EXPECT_EQ(Host.messages.last(), "The entries were not removed: the review service did not take the change.");
    EXPECT_EQ(frm->LVObjects->topLevelItemCount(), 3);
    // The selection has to survive the refusal: the retry below presses the button again without
    // selecting anything.
    EXPECT_EQ(frm->SelectedEntries().size(), 2);

    Server.Service.ClearHostile();
    frm->BtnRemoveSelectedClick();
    EXPECT_EQ(Column(frm->LVObjects, 0), (QStringList{"B-0001"}));
    EXPECT_EQ(frm->CBStatus->currentText(), "Not Reviewed");
    // Of the five stored entries A and D are gone. B, C and the other application's E remain,
    // though the filtered list shows just B.
    EXPECT_EQ(Server.Service.Count("myReviewStatus"), 3);
}

TEST_F(DocumentListTest, ReadOnlyUsersAndAFailedRead)
{
    TReviewUser reader;
    reader.userName = "reader";
    // This value makes the user read-only in the form: the buttons that change entries are hidden,
    // while the export stays.
    reader.reviewStatus = "1";
    Server.Service.AddUser(reader);
    auto user = Facade.VerfiyLogin(Server.ServletURL(), "reader");
    ASSERT_TRUE(user);
    Facade.SetGlobalUser(std::move(user));
    // Fetched again because the facade now holds a different user than the one SetUp stored here.
    Host.user = Facade.GlobalUser();
    auto frm = Shown();
    EXPECT_FALSE(frm->BtnRemoveSelected->isVisibleTo(frm.get()));
    EXPECT_FALSE(frm->BtnSetReviewStatus->isVisibleTo(frm.get()));
    EXPECT_TRUE(frm->BtnExport->isVisibleTo(frm.get()));

    Server.Service.SetHostile(TReviewHostile::Http500, "getMyReviewStatusListWS");
    // A failed read is reported twice: by the return value for the caller and by the state label
    // for the user.
    EXPECT_FALSE(frm->ReloadList());
    EXPECT_TRUE(frm->lbServiceState->isVisibleTo(frm.get()));
    EXPECT_TRUE(frm->lbServiceState->text().contains("could not be read"));
}

} // namespace
