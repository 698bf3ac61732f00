// The search window and its worker on the eu sample through the main window
// offscreen: rows and counts, completion and stop, the row click, the
// result pane's commands; the repaint timers, the log clean-up, the
// Cross-references command and the export names.
#include "mainwindow_fixture.h"

#include "core/exports/exportfile.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/dialogs/frmsearch.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/logcleanup.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/samefile.h"
#include "treeviews/searchthread.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

// Each test gets a fresh main window and drives the search window without a user:
// SearchWindowShowHook hands the window to Drive, which types the text and presses the button, and
// WaitEnd then pumps events until the worker is gone. Rows reads the result pane back for the
// checks.
class SearchTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        // The hook runs inside btnSearchClick, so Drive has to be set before that command is
        // called. With Drive empty the search window is only prepared by FormShow and no search
        // starts.
        Frm->SearchWindowShowHook = [this](TfrmSearch& w) {
            w.FormShow();
            if (Drive)
                Drive(w);
        };
    }
    // The window is destroyed before the base fixture it was built on. A test may already have
    // reset Frm itself; a second reset of an empty pointer does nothing.
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    void Open()
    {
        Frm->OpenApp(kEuApp);
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
        // Tests start on the table of contents page. Which page is active matters to the row
        // click, as the Folder View check in the first test shows.
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }
    // Runs a table-of-contents search for text and waits for its end; the
    // status texts seen meanwhile are kept.
    void Search(const QString& text, const std::function<void(TfrmSearch&)>& more = {})
    {
        // The lambda refers to the parameters of Search and stays in Drive after Search returns,
        // so it is valid only for the btnSearchClick call below. A test that opens the search
        // window again has to set Drive anew.
        Drive = [&](TfrmSearch& w) {
            w.edtSearch->setText(text);
            // Runs after the text is entered and before the button is pressed, so a caller can
            // change options that the search will then use.
            if (more)
                more(w);
            w.btnSearch->click();
        };
        Frm->btnSearchClick(Frm->miSearch);
        WaitEnd();
    }
    // Waits until both RunningSearch and isSearching are clear. The limit of 20 seconds keeps a
    // stuck worker from hanging the test run, and the assertion after the loop reports a worker
    // that is still there.
    void WaitEnd()
    {
        QElapsedTimer t;
        t.start();
        while ((Frm->RunningSearch() || Frm->isSearching) && t.elapsed() < 20000) {
            // The test occupies the main thread, so the window gets its events only through this
            // call. Each round also samples the status text, because an earlier text is
            // overwritten by the next one.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!Frm->StatusText().isEmpty() && !Statuses.contains(Frm->StatusText()))
                Statuses << Frm->StatusText();
        }
        ASSERT_EQ(Frm->RunningSearch(), nullptr);
    }
    // The records come in display order: entry i belongs to top-level item i. Tests rely on this
    // when they select item 0 and compare with rows[0].
    QList<PItemNodeInfo> Rows() const
    {
        QList<PItemNodeInfo> out;
        for (int i = 0; i < Frm->lvSearchResult->topLevelItemCount(); ++i)
            out << Frm->SearchRowRecord(Frm->lvSearchResult->topLevelItem(i));
        return out;
    }

    std::unique_ptr<TFrmMain> Frm;
    std::function<void(TfrmSearch&)> Drive;
    // Distinct status texts in the order they were first seen. The list is not emptied between two
    // searches of one test.
    QStringList Statuses;
};

TEST_F(SearchTest, TitleWordFillsThePaneWithItsCount)
{
    Open();
    Search("overview");
    const QList<PItemNodeInfo> rows = Rows();
    ASSERT_FALSE(rows.isEmpty());
    for (PItemNodeInfo r : rows) {
        ASSERT_TRUE(r && r->LeafInfo);
        // A hit may come from the title or from the file path. The title is compared without
        // regard to case, the path exactly.
        EXPECT_TRUE(r->LeafInfo->title.contains("overview", Qt::CaseInsensitive) ||
                    r->LeafInfo->xlink_href.contains("overview"));
        EXPECT_EQ(r->BelongTovstTree, Frm->VSTeCTDTOC->Tree());
        // The click checks further down compare the tree's focus with this node, so a row without
        // one could not be followed.
        EXPECT_NE(r->BelongToNode, nullptr);
    }
    // With 12 rows, for example, the tab reads the caption followed by " [12]".
    EXPECT_EQ(Frm->pcBottom->tabText(0), TDmParse::LangText("msg.searchthread.searchresult.caption") +
                                             QString(" [%1]").arg(rows.size()));
    EXPECT_EQ(Frm->lvSearchResult->columnCount(), 6);
    EXPECT_EQ(Frm->lvSearchResult->headerItem()->text(4), "File Path");
    EXPECT_TRUE(Statuses.contains(TDmParse::LangText("msg.searchthread.search.completed")));
    EXPECT_TRUE(Frm->btnSearch->isEnabled());
    // The window is not shown in this test, so isVisible would be false for every button.
    // isVisibleTo asks whether the button would appear if the window were shown.
    EXPECT_FALSE(Frm->btnStopSearchEx->isVisibleTo(Frm.get()));

    // A row click selects and flashes the node in the active page's tree.
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    Frm->lvSearchResult->setCurrentItem(Frm->lvSearchResult->topLevelItem(0));
    // Selecting the item sends no mouse event, so the click handler is called directly.
    Frm->lvSearchResultClick();
    EXPECT_EQ(toc->FocusedNode(), rows[0]->BelongToNode);
    EXPECT_TRUE(toc->GetNodeData<TItemNodeInfo>(toc->FocusedNode())->NeedFlash);

    // From the Folder View page: the page of the tree that holds it.
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    // The focus is moved to the first node before the second click. Otherwise the node left
    // focused by the first click could satisfy the check below without the handler doing anything.
    toc->SetFocusedNode(toc->GetFirst());
    Frm->lvSearchResultClick();
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsTOC);
    EXPECT_EQ(toc->FocusedNode(), rows[0]->BelongToNode);

    // Remove and Remove All.
    const int n = Frm->lvSearchResult->topLevelItemCount();
    // The current item is still row 0, set above. One row goes, so a count of 12 becomes " [11]"
    // on the tab.
    Frm->mniRemoveSRClick();
    EXPECT_EQ(Frm->pcBottom->tabText(0), TDmParse::LangText("msg.searchthread.searchresult.caption") +
                                             QString(" [%1]").arg(n - 1));
    Frm->mniRemoveAllSRClick();
    EXPECT_EQ(Frm->lvSearchResult->topLevelItemCount(), 0);
    // An emptied pane goes back to the bare caption and does not read " [0]".
    EXPECT_EQ(Frm->pcBottom->tabText(0), TDmParse::LangText("msg.searchthread.searchresult.caption"));
}

// A double-click on a row of either result list opens the row's document, or
// brings its tab to the front when it is open. Nothing fills the annotation
// list; the test moves a result row into it.
TEST_F(SearchTest, DoubleClickOpensTheRowOfEitherResultList)
{
    // The window is shown because this test sends mouse events to positions in the viewport, which
    // needs laid-out rows.
    Frm->show();
    Open();
    Search("overview");
    const QList<PItemNodeInfo> rows = Rows();
    ASSERT_GE(rows.size(), 2);
    // Finds the first row whose file differs from that of row 0. Two rows with the same url would
    // share a tab, and the count could not reach tabs + 2. If rows 0 and 1 share a url and row 2
    // does not, other becomes 2.
    int other = 1;
    while (other < rows.size() && rows[other]->LeafInfo->url == rows[0]->LeafInfo->url)
        ++other;
    ASSERT_LT(other, rows.size());
    auto dblClick = [&](QTreeWidget* list, int row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        // Brings the row into the viewport first, so that the centre of its rectangle is a point
        // that can be clicked.
        list->scrollToItem(item);
        // A double-click arrives as a click followed by the double-click event.
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // The tab counts are compared after this wait. The assertion leaves only the lambda, so
        // after a failure here the test body goes on.
        ASSERT_TRUE(WaitForPdfTabs(Frm.get()));
    };
    const int tabs = Frm->pcContent->count();
    dblClick(Frm->lvSearchResult, 0);
    EXPECT_GE(Frm->GetOpenedPageIndex(rows[0]), 0);
    EXPECT_EQ(Frm->pcContent->count(), tabs + 1);

    // Taking the item out of the list hands its ownership to the test, and adding it to the other
    // list passes it on. The record was read into rows before the move, so rows[other] still
    // describes it.
    QTreeWidgetItem* moved = Frm->lvSearchResult->takeTopLevelItem(other);
    Frm->lvSearchResult->setVisible(false);
    Frm->lvSearchResultAnno->setVisible(true);
    Frm->lvSearchResultAnno->addTopLevelItem(moved);
    dblClick(Frm->lvSearchResultAnno, 0);
    const int page = Frm->GetOpenedPageIndex(rows[other]);
    EXPECT_GE(page, 0);
    EXPECT_EQ(Frm->pcContent->count(), tabs + 2);

    // Puts the first document in front, so the next double-click has to switch tabs. The count
    // must stay at tabs + 2, because the document is already open.
    Frm->pcContent->SetActivePageIndex(Frm->GetOpenedPageIndex(rows[0]));
    dblClick(Frm->lvSearchResultAnno, 0);
    EXPECT_EQ(Frm->pcContent->count(), tabs + 2);
    EXPECT_EQ(Frm->pcContent->ActivePageIndex(), page);
}

// A document under the current view and under its sequence is one row, the
// sequence's node; the row focuses that node.
TEST_F(SearchTest, EachDocumentIsListedOnceAsItsSequencesNode)
{
    Open();
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    // Without a current view there would be no second place for a document, and the checks for
    // duplicates and for the node's place would prove nothing.
    ASSERT_NE(GetCurrentViewNode(toc), nullptr) << "the table of contents shows the current view";
    Search("cover");
    const QList<PItemNodeInfo> rows = Rows();
    ASSERT_GE(rows.size(), 2);
    QSet<QString> keys;
    for (PItemNodeInfo r : rows) {
        ASSERT_TRUE(r && r->LeafInfo);
        // The key is looked up before it is inserted, so finding it means that an earlier row
        // already listed the same document.
        EXPECT_FALSE(keys.contains(TFrmMain::SearchLeafKey(r->LeafInfo))) << r->LeafInfo->title.toStdString();
        keys.insert(TFrmMain::SearchLeafKey(r->LeafInfo));
        EXPECT_FALSE(IsUnderCurrentView(toc, r->BelongToNode)) << r->LeafInfo->title.toStdString();
    }
    // Every cover letter of the tree has its row.
    QSet<QString> inTree;
    // The expected result is built independently of the search, by walking the tree and testing
    // the titles. A document found at two places adds its key once, since the set drops
    // duplicates.
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->title.contains("cover", Qt::CaseInsensitive))
            inTree.insert(TFrmMain::SearchLeafKey(r->LeafInfo));
    }
    // Comparing the sets works both ways: a cover letter without a row fails, and so does a row
    // whose document has no such title in the tree.
    EXPECT_EQ(keys, inTree);
    Frm->lvSearchResult->setCurrentItem(Frm->lvSearchResult->topLevelItem(0));
    Frm->lvSearchResultClick();
    EXPECT_EQ(toc->FocusedNode(), rows[0]->BelongToNode);
}

TEST_F(SearchTest, ReplacedAndDeletedOnlyWithTheBox)
{
    Open();
    // The first search leaves the box as the window sets it; the second one searches for the same
    // word with the box cleared.
    Search("batch");
    const QList<PItemNodeInfo> all = Rows();
    Search("batch", [](TfrmSearch& w) { w.cbReplaceOrDel->setChecked(false); });
    const QList<PItemNodeInfo> current = Rows();
    EXPECT_LT(current.size(), all.size());
    // At least one replaced leaf must be in the first list. Otherwise the last loop would pass on
    // data that has nothing to leave out.
    bool replacedListed = false;
    for (PItemNodeInfo r : all)
        replacedListed = replacedListed || GetLeafLifecycleStatus(r->LeafInfo) == lcsReplaced;
    EXPECT_TRUE(replacedListed);
    for (PItemNodeInfo r : current)
        EXPECT_NE(GetLeafLifecycleStatus(r->LeafInfo), lcsReplaced);
}

// Three blanks count as no text: no worker is started and the user gets the message. There is no
// wait, because nothing is left running.
TEST_F(SearchTest, BlankTextIsRefused)
{
    Open();
    Drive = [](TfrmSearch& w) {
        w.edtSearch->setText("   ");
        w.btnSearch->click();
    };
    Frm->btnSearchClick(Frm->miSearch);
    EXPECT_EQ(Frm->RunningSearch(), nullptr);
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_EQ(Messages.last(), TDmParse::LangText("msg.searchunit.input.searchstring"));
}

TEST_F(SearchTest, StopKeepsTheRowsWithoutCount)
{
    Open();
    // One row to a batch lets the rows arrive singly, so the handler below can stop the search
    // after two of them instead of after a large batch.
    Frm->SearchBatchSize = 1;
    bool stopped = false;
    Drive = [&](TfrmSearch& w) {
        w.edtSearch->setText("e");
        w.btnSearch->click();
    };
    // Stopped as the second row comes in, so the walk cannot end first.
    const QMetaObject::Connection atSecondRow =
        QObject::connect(Frm->lvSearchResult->model(), &QAbstractItemModel::rowsInserted, Frm.get(), [&] {
            // The flag lets the stop be pressed once, even if further rows come in after it.
            if (!stopped && Frm->lvSearchResult->topLevelItemCount() >= 2) {
                stopped = true;
                Frm->btnStopSearchExClick();
            }
        });
    Frm->btnSearchClick(Frm->miSearch);
    QElapsedTimer t;
    t.start();
    // The same polling as in WaitEnd, but it waits for RunningSearch alone, and the checks after
    // it look at the state the stop left behind.
    while (Frm->RunningSearch() && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!Frm->StatusText().isEmpty() && !Statuses.contains(Frm->StatusText()))
            Statuses << Frm->StatusText();
    }
    // The handler refers to a local variable of this test, while the window lives until TearDown.
    // Left connected, a later insert would reach a variable that no longer exists.
    QObject::disconnect(atSecondRow);
    ASSERT_TRUE(stopped);
    EXPECT_GE(Frm->lvSearchResult->topLevelItemCount(), 2);
    // The rows stay but the caption has no count, which tells a stopped search apart from a
    // completed one.
    EXPECT_EQ(Frm->pcBottom->tabText(0), TDmParse::LangText("msg.searchthread.searchresult.caption"));
    EXPECT_TRUE(Statuses.contains(TDmParse::LangText("msg.searchthread.search.stopped")));
    EXPECT_FALSE(Statuses.contains(TDmParse::LangText("msg.searchthread.search.completed")));
    // The stop request is taken back at the end, so it does not remain set for another search.
    EXPECT_FALSE(Frm->StopSearch);
    EXPECT_TRUE(Frm->btnSearch->isEnabled());
}

TEST_F(SearchTest, ClosingWhileSearchingEndsTheWorker)
{
    Open();
    Frm->SearchBatchSize = 1;
    Drive = [](TfrmSearch& w) {
        w.edtSearch->setText("e");
        w.btnSearch->click();
    };
    Frm->btnSearchClick(Frm->miSearch);
    // Makes sure that the close below really meets a running worker. Had the search ended already,
    // the test would pass without checking anything.
    ASSERT_NE(Frm->RunningSearch(), nullptr);
    // The close query has to end the worker by itself: the test processes no events between this
    // call and the next check.
    EXPECT_TRUE(Frm->FormCloseQuery());
    EXPECT_EQ(Frm->RunningSearch(), nullptr);
    Frm.reset(); // the model goes after the worker
}

TEST_F(SearchTest, ClearAndExportOfResults)
{
    Open();
    Search("overview");
    QTemporaryDir dir;
    QString chosen;
    // The export's question is answered with No, and opening a file is reported as done without
    // starting a program.
    ExportPrompts().MessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrNo; };
    ExportPrompts().OpenFile = [](const QString&) { return true; };
    // The hook stands in for the save dialog. It returns chosen by reference to the local
    // variable, so each export below picks its file by setting chosen first.
    Frm->SaveSearchResultsHook = [&](const QString& proposed) {
        EXPECT_TRUE(proposed.startsWith("Search Results "));
        return chosen;
    };
    chosen = dir.filePath("r.html");
    Frm->sbtnExportSRClick();
    EXPECT_TRUE(QFileInfo::exists(chosen));
    // Counted before the second export, because ".htm" must add exactly one message and write no
    // file, while ".html" above is accepted.
    const int before = Messages.size();
    chosen = dir.filePath("r.htm");
    Frm->sbtnExportSRClick();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(Messages.size(), before + 1) << "an unknown ending says so";

    // Cancel leaves the rows in place and OK removes them. The last message is still the question
    // itself, so clearing adds no message of its own.
    Answer = mrCancel;
    Frm->ToolButton10Click();
    EXPECT_GT(Frm->lvSearchResult->topLevelItemCount(), 0);
    Answer = mrOk;
    Frm->ToolButton10Click();
    EXPECT_EQ(Frm->lvSearchResult->topLevelItemCount(), 0);
    EXPECT_EQ(Messages.last(), TDmParse::LangText("msg.mainunit.confirm.clear.searchresult"));
    Frm->sbtnExportSRClick();
    EXPECT_EQ(Messages.last(), TDmParse::LangText("str.no.search.result"));
    // The prompts are reached through a function and not through the window, so they are put back
    // by hand for the tests that follow.
    ResetExportPrompts();
}

// A small tree is built by hand with one root node for each kind of record: section, leaf and
// sequence. Each is then searched with a record that refers to a different object. On a match the
// searched record receives the tree and the node, which the checks read back.
TEST_F(SearchTest, MatchItemInfoToATree)
{
    TVirtualStringTree tree;
    // Set before the first node is added, because add writes a record straight into each new node.
    tree.SetNodeDataType<TItemNodeInfo>();
    TSubmissionInfo s1;
    s1.SequenceNumber = "0001";
    s1.SubmissionType = "initial";
    // The two sections share tag and sequence. They agree on the substance "vlz" and differ in the
    // manufacturer, "x" against "y", so one value of two is common to them.
    TSectionInfo a, b;
    a.TagName = b.TagName = "m3-2-s";
    a.SubmInfo = b.SubmInfo = &s1;
    a.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("substance", "Substance", "vlz"));
    a.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("manufacturer", "Manufacturer", "x"));
    b.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("substance", "Substance", "vlz"));
    b.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("manufacturer", "Manufacturer", "y"));
    TLeafInfo leaf;
    leaf.ID = "id1";
    leaf.url = "/a/x.pdf";
    leaf.operation = "new";
    // The node gets a copy of the record, but the record points to the local objects above. These
    // have to live as long as the tree is searched.
    const auto add = [&](TItemNodeInfo r) {
        PVirtualNode n = tree.AddChild(nullptr);
        *tree.GetNodeData<TItemNodeInfo>(n) = r;
        return n;
    };
    TItemNodeInfo rs;
    rs.NodeType = ntSection;
    rs.SectionInfo = &b;
    const PVirtualNode ns = add(rs);
    TItemNodeInfo rl;
    rl.NodeType = ntLeaf;
    rl.LeafInfo = &leaf;
    const PVirtualNode nl = add(rl);
    TItemNodeInfo rq;
    rq.NodeType = ntSubmission;
    rq.SubmInfo = &s1;
    const PVirtualNode nq = add(rq);

    // One common property value is enough.
    TItemNodeInfo g;
    g.NodeType = ntSection;
    g.SectionInfo = &a;
    EXPECT_TRUE(Frm->MatchItemInfoToATreeV(&g, &tree));
    EXPECT_EQ(g.BelongToNode, ns);
    EXPECT_EQ(g.BelongTovstTree, &tree);
    EXPECT_TRUE(tree.GetNodeData<TItemNodeInfo>(ns)->NeedFlash);
    // A leaf by ID, url and operation.
    TLeafInfo copy;
    // Equal values in a separate object, so the match cannot come from comparing addresses.
    copy.ID = leaf.ID;
    copy.url = leaf.url;
    copy.operation = leaf.operation;
    TItemNodeInfo gl;
    gl.NodeType = ntLeaf;
    gl.LeafInfo = &copy;
    EXPECT_TRUE(Frm->MatchItemInfoToATreeV(&gl, &tree));
    EXPECT_EQ(gl.BelongToNode, nl);
    // Only the operation changes, from "new" to "replace"; ID and url still agree, and that must
    // no longer be enough.
    copy.operation = "replace";
    EXPECT_FALSE(Frm->MatchItemInfoToATreeV(&gl, &tree));
    // A sequence by number and type.
    TSubmissionInfo s2;
    s2.SequenceNumber = "0001";
    s2.SubmissionType = "initial";
    TItemNodeInfo gq;
    gq.NodeType = ntSubmission;
    gq.SubmInfo = &s2;
    EXPECT_TRUE(Frm->MatchItemInfoToATreeV(&gq, &tree));
    EXPECT_EQ(gq.BelongToNode, nq);
    // The number "0001" is still the same, so the refusal below comes from the type alone.
    s2.SubmissionType = "variation";
    EXPECT_FALSE(Frm->MatchItemInfoToATreeV(&gq, &tree));
    // Sections without property values match by names; in the sequence tree
    // the sequence number counts as well.
    TSectionInfo c, d;
    c.TagName = d.TagName = "m2";
    c.FriendlyName = d.FriendlyName = "Summaries";
    c.CompositeName = d.CompositeName = "2 Summaries";
    TSubmissionInfo s3;
    s3.SequenceNumber = "0003";
    c.SubmInfo = &s1;
    d.SubmInfo = &s3;
    // The window's own sequence tree is used here in place of the local one, because the extra
    // rule on the sequence number applies to that tree.
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    sv->Clear();
    TItemNodeInfo rd;
    rd.NodeType = ntSection;
    rd.SectionInfo = &d;
    *sv->GetNodeData<TItemNodeInfo>(sv->AddChild(nullptr)) = rd;
    TItemNodeInfo gc;
    gc.NodeType = ntSection;
    gc.SectionInfo = &c;
    // All names agree, but the node belongs to "0003" and the searched section to "0001".
    EXPECT_FALSE(Frm->MatchItemInfoToATreeV(&gc, sv));
    // The node points to d, so changing d changes what the tree holds without adding the node
    // again.
    d.SubmInfo = &s1;
    EXPECT_TRUE(Frm->MatchItemInfoToATreeV(&gc, sv));
    // The window outlives this function. Its tree is emptied before d goes away, so no node keeps
    // a pointer to it.
    sv->Clear();
}

TEST(LogCleanUp, FixedNow)
{
    QTemporaryDir dir;
    // A fixed day makes the ages constant. Counted from 31 March 2026, 31 days back is 28
    // February, 30 days back is 1 March and one day back is 30 March.
    const QDateTime now(QDate(2026, 3, 31), QTime(12, 0));
    const auto make = [&](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    const QString d31 = now.date().addDays(-31).toString("yyyy-MM-dd");
    const QString d30 = now.date().addDays(-30).toString("yyyy-MM-dd");
    const QString d1 = now.date().addDays(-1).toString("yyyy-MM-dd");
    const QString today = now.date().toString("yyyy-MM-dd");
    make("QuindaloreLog_" + d31 + "_101010.log");  // 31 days: goes
    make("QuindaloreLog_" + d30 + "_101010.log");  // 30 days: stays
    make("QuindaloreLog_" + d31 + "_101010.Log");  // mixed case counts
    make("QuindaloreLog_" + d31 + "_1.txt");       // no ".log"
    make("short.log");                             // name shorter than 24
    make("QuindaloreLog_notadate__x.log");         // no date at 15-24
    make("QuindaloreLog_" + d1 + "_101010.log");
    make("QuindaloreLog_" + today + "_101010.log");
    QDir().mkpath(dir.filePath("QuindaloreLog_" + d31 + "_dir.log")); // not a file
    // Eight files were made. The two that go are the 31-day-old ones ending in ".log" and ".Log",
    // which leaves six. A file exactly as old as the term stays.
    EXPECT_EQ(ClearOldLogFiles(dir.path(), 30, now), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 6);
    EXPECT_TRUE(left.contains("QuindaloreLog_" + d30 + "_101010.log"));
    EXPECT_TRUE(QFileInfo(dir.filePath("QuindaloreLog_" + d31 + "_dir.log")).isDir());
    // Term 0: everything dated before today.
    EXPECT_EQ(ClearOldLogFiles(dir.path(), 0, now), 2);
    // The second call removes the files dated 1 March and 30 March. Today's file has age 0, which
    // is not more than the term of 0, so it stays.
    left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(left.contains("QuindaloreLog_" + today + "_101010.log"));
    EXPECT_FALSE(left.contains("QuindaloreLog_" + d1 + "_101010.log"));
}

TEST_F(SearchTest, TimersAreOneShot)
{
    EXPECT_TRUE(Frm->tmrClearLog->isSingleShot());
    EXPECT_EQ(Frm->tmrClearLog->interval(), 10000);
    QTemporaryDir dir;
    // Points the clean-up at the temporary folder, so the timer does not touch another log folder.
    // The path is given with its closing slash.
    Frm->LogFolderOverride = dir.path() + "/";
    const QString old = "QuindaloreLog_" + QDate::currentDate().addDays(-40).toString("yyyy-MM-dd") + "_000000.log";
    QFile f(dir.filePath(old));
    f.open(QIODevice::WriteOnly);
    f.close();
    // Starting with 1 replaces the interval of 10 seconds by one millisecond, so the test does not
    // have to sit it out.
    Frm->tmrClearLog->start(1);
    QElapsedTimer t;
    t.start();
    while (QFileInfo::exists(dir.filePath(old)) && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(old)));
    // A repeating timer would still be active after it fired; a one-shot timer is not.
    EXPECT_FALSE(Frm->tmrClearLog->isActive());
    Frm->Timer3->start(1);
    Frm->Timer4->start(1);
    t.restart();
    while ((Frm->Timer3->isActive() || Frm->Timer4->isActive()) && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(Frm->Timer3->isActive());
    EXPECT_FALSE(Frm->Timer4->isActive());
}

TEST(ExportNames, BaseNamesStayInsideTheFolder)
{
    struct Case
    {
        QString in, out;
    };
    // Separators and line breaks turn into one underscore each. Dots are replaced when the name
    // consists of nothing else, so ".." gives "__", but "../etc" keeps its dots and gives
    // ".._etc". An empty name stays empty.
    const Case cases[] = {
        {"12/345", "12_345"},
        {"a\\b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {"x\ny", "x_y"},
        {"../etc", ".._etc"},
        {"EU/1/23/4567 Veltrazol", "EU_1_23_4567 Veltrazol"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportBaseName(c.in), c.out) << c.in.toStdString();
    // The proposed name adds date and time to the base name: 2 January 2026, 03:04 becomes
    // "_20260102_0304".
    EXPECT_EQ(ExportTocProposedName(ExportBaseName("12/345"), QDateTime(QDate(2026, 1, 2), QTime(3, 4))),
              "12_345_20260102_0304");
}

// Report -> Cross-references... on an application whose sequences share a file.
TEST_F(SearchTest, CrossReferencesGroupByFileAndSequence)
{
    Open();
    bool expanding = false;
    ExpandTopLevelNodes(Frm->VSTeCTDTOC->Tree(), expanding);
    TDmParse& p = *Frm->Parser();
    // Two leaves of different sequences made to point to one file.
    QList<TLeafInfo*> leaves;
    // The inner loop stops at the first fitting leaf, so each sequence gives at most one and the
    // two leaves come from different sequences. The outer loop ends once both are found.
    for (int i = 0; i < p.ApplicationInfo->GetSubmissionCount() && leaves.size() < 2; ++i) {
        TSubmissionInfo* s = p.ApplicationInfo->GetSubmissionByIndex(i);
        for (PItemNodeInfo r : s->ItemNodeInfoList)
            if (r->NodeType == ntLeaf && r->LeafInfo && !r->LeafInfo->xlink_href.isEmpty() &&
                r->LeafInfo->operation == "new") {
                leaves << r->LeafInfo;
                break;
            }
    }
    ASSERT_EQ(leaves.size(), 2);
    // Both path fields are copied, because the file group is checked below against the relative
    // path.
    leaves[1]->url = leaves[0]->url;
    leaves[1]->relativePath = leaves[0]->relativePath;
    Frm->LeafListreferrencedsamefile1Click();
    TFrmReferrencedSF* w = Frm->FrmReferrencedSF;
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(w->ALeafList.size(), 2);
    TVirtualStringTree* t = w->vstReferedSame->Tree();
    const PVirtualNode root = t->GetFirst();
    // The window's tree has three levels: the root, one group for each shared file, and under it
    // one node for each sequence that refers to the file.
    ASSERT_EQ(t->ChildCount(root), 1); // one file group
    const PVirtualNode group = t->GetFirstChild(root);
    EXPECT_EQ(t->GetText(group, 0), leaves[0]->relativePath);
    EXPECT_EQ(t->ChildCount(group), 2); // one per sequence
    EXPECT_EQ(t->GetImageIndex(group, ikNormal, 0),
              TFrmReferrencedSF::FileImageBase + TFrmReferrencedSF::GetFileImageIndex(leaves[0]->relativePath));
    // The trees show the suffix.
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    bool suffixShown = false;
    int shown = 0;
    // Counts the nodes of both leaves first, so a failure further down means a missing suffix and
    // not a missing leaf.
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->LeafInfo && (r->LeafInfo->ID == leaves[1]->ID || r->LeafInfo->ID == leaves[0]->ID))
            ++shown;
    }
    ASSERT_GT(shown, 0) << "the leaves are shown in the table of contents";
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        // Every string contains the empty string, so records without displayText are passed over;
        // otherwise one of them would make the check succeed.
        if (r && r->LeafInfo && (r->LeafInfo->ID == leaves[1]->ID || r->LeafInfo->ID == leaves[0]->ID) && !r->displayText.isEmpty())
            suffixShown = suffixShown || toc->GetText(n, 0).contains(r->displayText);
    }
    EXPECT_TRUE(suffixShown);
    EXPECT_TRUE(leaves[0]->referSameFile && leaves[1]->referSameFile);
    w->hide();
}

TEST(CrossReferenceImages, ByEnding)
{
    struct Case
    {
        const char* path;
        int image;
    };
    // Several endings share an image: docx and rtf both give 3, sas7bdat and jpg both give 9.
    const Case cases[] = {{"a/b.pdf", 1}, {"a/b.docx", 3}, {"a/b.rtf", 3}, {"a.xml", 4}, {"a.xpt", 5},
                          {"a.sas7bdat", 9}, {"a.zip", 6}, {"a.txt", 7}, {"a.html", 8}, {"a.jpg", 9}};
    for (const Case& c : cases)
        EXPECT_EQ(TFrmReferrencedSF::GetFileImageIndex(c.path), c.image) << c.path;
}

} // namespace

namespace {

TEST_F(SearchTest, SmallRoutines)
{
    // A combo whose items are all narrower than the asked width gets it plus 10 pixels.
    QComboBox combo;
    combo.resize(300, 24);
    combo.addItems({"a", "b"});
    // The combo's own width of 300 does not enter the result: 120 plus 10 is 130.
    Frm->SetComboDropDownWidth(&combo, 120);
    EXPECT_EQ(combo.view()->minimumWidth(), 130);
    // Locate: a deleted leaf does nothing, a missing file is said.
    TLeafInfo leaf;
    leaf.url = "/no/such/file.pdf";
    leaf.operation = "delete";
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    // The file does not exist in either call. The silence of the first must therefore come from
    // the "delete" operation, since the same path adds a message once the operation is "new".
    const int before = Messages.size();
    Frm->LocateNodeFileInExplorer(&r);
    EXPECT_EQ(Messages.size(), before);
    leaf.operation = "new";
    Frm->LocateNodeFileInExplorer(&r);
    EXPECT_EQ(Messages.size(), before + 1);
    // Section-only state of the table of contents.
    Frm->TocSectionOnly = true;
    Frm->FilteredSectionsNameList << "m3";
    // The flag and the list of section names describe one filter, so both have to be reset
    // together.
    Frm->ClearViewSectionOnlyFilterStatus(Frm->VSTeCTDTOC->Tree());
    EXPECT_FALSE(Frm->TocSectionOnly);
    EXPECT_TRUE(Frm->FilteredSectionsNameList.isEmpty());
}

} // namespace
