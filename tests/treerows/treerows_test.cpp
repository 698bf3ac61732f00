// The windows and lists that point into the trees or the model, filled on the
// sample application, then one step that clears or rebuilds what they point
// into, then every click, double-click and button of each. Run in the
// sanitizer build, a row that outlived its node is a report there.

#include "../mainwindow/mainwindow_fixture.h"
#include "copyfolder.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "mainwindow/dialogs/frmconfig.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmprintlist.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/frmverifyresult.h"

#include "mainwindow/documents/contentpagecontrol.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <tuple>

namespace {

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");
const QString kUsApp = QStringLiteral(CORVANE_SAMPLES "/us-app");

TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

PVirtualNode FirstNode(TVirtualStringTree* t, const std::function<bool(const TItemNodeInfo&)>& test)
{
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
        if (const TItemNodeInfo* r = Rec(t, n); r && test(*r))
            return n;
    return nullptr;
}

void ExpandAll(TVirtualStringTree* t)
{
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
        const TItemNodeInfo* r = Rec(t, n);
        if (!r || r->NodeType != ntSTFCompositeSection)
            t->SetExpanded(n, true);
    }
}

// Clicks and double-clicks every row a view shows, expanding as it goes.
void ClickEveryRow(QAbstractItemView* view, const QModelIndex& parent = QModelIndex())
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!index.isValid())
            continue;
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        if (!view->isVisible())
            view->window()->show();
        // The double-click may have rebuilt the rows.
        if (row >= model->rowCount(parent))
            break;
        if (auto* tree = qobject_cast<QTreeView*>(view); tree && model->hasChildren(index)) {
            tree->expand(index);
            ClickEveryRow(view, model->index(row, 0, parent));
        }
    }
}

} // namespace

enum class TStep {
    Reopen,          // the recent list's first entry (the same application)
    OpenOther,       // another application
    SwitchView,      // current/cumulative view of the table of contents
    SwitchStudyView, // the study outline's view switch (the outline is built anew)
    LogicalOrder,    // Options: the logical order changed (the views built anew)
    AddSequence,     // Add In-progress Sequence (the application read again)
    FilterPass,      // the global filter: module 4 hidden
};

// The windows and lists whose rows point into the trees or the model.
enum class TWindow { Revisions, CrossReferences, Results, ChecksumAndPrint, Tabs };

class TreeRowsTest : public MainWindowTest, public ::testing::WithParamInterface<std::tuple<TStep, TWindow>>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Answer = mrNo; // "close the open documents?": close them without bookmarks
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->show();
        Frm->OpenApp(kEuApp);
        Toc = Frm->VSTeCTDTOC->Tree();
        ASSERT_NE(Toc->GetFirst(), nullptr);
        // Modal windows the clicks bring up are closed as they come.
        QObject::connect(&ModalCloser, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        ModalCloser.start(20);
    }
    void TearDown() override
    {
        // The close of the program is the last step of every case.
        Frm.reset();
        ModalCloser.stop();
        MainWindowTest::TearDown();
    }

    QAction* TocItem(const char* name) const
    {
        return Frm->pmTOCPopup->findChild<QAction*>(QString::fromLatin1(name));
    }
    QAction* StudyItem(const char* name) const
    {
        return Frm->PMSTF->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Fills every window and list that keeps rows of the trees or the model.
    void FillAll()
    {
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        ExpandAll(Toc);
        // View Revisions of a replaced leaf.
        const PVirtualNode replaced = FirstNode(Toc, [](const TItemNodeInfo& r) {
            return r.NodeType == ntLeaf && r.LeafInfo && r.LeafInfo->operation == QLatin1String("replace");
        });
        ASSERT_NE(replaced, nullptr);
        Toc->SetFocusedNode(replaced);
        Toc->SetSelected(replaced, true);
        TocPopupOpening(*Frm);
        ASSERT_NE(TocItem("SubmissionHistory1"), nullptr);
        TocItem("SubmissionHistory1")->trigger();
        ASSERT_TRUE(Frm->FrmSubmissionHistory->isVisible());
        ASSERT_GT(Frm->FrmSubmissionHistory->RowCount(), 0);

        // Cross-references: two leaves of two sequences made to share one file.
        QList<TLeafInfo*> leaves;
        TDmParse& p = *Frm->Parser();
        for (int i = 0; i < p.ApplicationInfo->GetSubmissionCount() && leaves.size() < 2; ++i)
            for (PItemNodeInfo r : p.ApplicationInfo->GetSubmissionByIndex(i)->ItemNodeInfoList)
                if (r->NodeType == ntLeaf && r->LeafInfo && !r->LeafInfo->xlink_href.isEmpty() &&
                    r->LeafInfo->operation == QLatin1String("new")) {
                    leaves << r->LeafInfo;
                    break;
                }
        ASSERT_EQ(leaves.size(), 2);
        leaves[1]->url = leaves[0]->url;
        leaves[1]->relativePath = leaves[0]->relativePath;
        Frm->LeafListreferrencedsamefile1->trigger();
        ASSERT_TRUE(Frm->FrmReferrencedSF->isVisible());
        ASSERT_FALSE(Frm->FrmReferrencedSF->ALeafList.isEmpty());

        // The checksum report of the leaf's sequence.
        const PVirtualNode sequence = FirstNode(Toc, [](const TItemNodeInfo& r) { return r.NodeType == ntSubmission; });
        if (sequence && Frm->VerifyNodeChecksums(Toc, sequence)) {
            QDeadlineTimer deadline(20000);
            while (Frm->isVerifing && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_GT(Frm->VerifyResultWindow()->lvHistory->topLevelItemCount(), 0);

        // Table-of-contents search results, the print job and a bookmark.
        PItemNodeInfo leafRec = Rec(Toc, replaced);
        Frm->AddSearchHit(Toc, replaced, false);
        ASSERT_GT(Frm->lvSearchResult->topLevelItemCount(), 0);
        Frm->AddRecordToPrintJob(leafRec);
        ASSERT_GT(Frm->PrintListWindow()->lvPrintList->topLevelItemCount(), 0);
        Frm->AddToOfflineWorkspace(leafRec);

        // A study document in a tab, and a study search result.
        Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
        Frm->pcStudyView->setCurrentWidget(Frm->tsOutlineView);
        TVirtualStringTree* outline = Frm->VSTSTF->Tree();
        ASSERT_NE(outline->GetFirst(), nullptr);
        const PVirtualNode study = FirstNode(outline, [](const TItemNodeInfo& r) { return r.NodeType == ntSTFCompositeSection; });
        ASSERT_NE(study, nullptr);
        outline->FullExpand(study);
        const PVirtualNode doc = FirstNode(outline, [](const TItemNodeInfo& r) {
            return r.NodeType == ntSTFLeaf && GetNodeDataLeaf(&r);
        });
        ASSERT_NE(doc, nullptr);
        outline->SetFocusedNode(doc);
        outline->SetSelected(doc, true);
        const int tabs = Frm->pcContent->count();
        Frm->PMSTFPopup();
        StudyItem("miSTFOpen")->trigger();
        ASSERT_EQ(Frm->pcContent->count(), tabs + 1);
        Frm->AddSearchHit(outline, study, true);
        ASSERT_GT(Frm->lvSearchResultSTF->topLevelItemCount(), 0);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }

    void RunStep(TStep step)
    {
        switch (step) {
        case TStep::Reopen: {
            QAction* first = Frm->File1->findChild<QAction*>(QStringLiteral("mniReopen1"));
            ASSERT_NE(first, nullptr);
            first->trigger();
            break;
        }
        case TStep::OpenOther:
            Frm->OpenApp(kUsApp);
            break;
        case TStep::SwitchView:
            Frm->tbnCumulativeView->click();
            // The next Study View visit builds the study tree for the view.
            Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
            Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
            Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
            break;
        case TStep::SwitchStudyView:
            Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
            Frm->PMSTFPopup();
            StudyItem("mniSwitchtoViewSTF")->trigger();
            break;
        case TStep::LogicalOrder:
            Frm->OptionsDialogHook = [](TFrmConfig& d) {
                d.cbSectionLogicalOrder->setChecked(!d.cbSectionLogicalOrder->isChecked());
                d.btnOKClick();
            };
            Frm->Options1Click();
            Frm->OptionsDialogHook = {};
            // The next Study View visit builds the outline anew.
            Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
            break;
        case TStep::AddSequence: {
            const QString added = Added.filePath(QStringLiteral("0004"));
            ASSERT_TRUE(CopyFolder(kEuApp + QStringLiteral("/0003"), added));
            // An eu sequence takes its number from the envelope.
            const QString regional = added + QStringLiteral("/m1/eu/eu-regional.xml");
            QString text = ReadText(regional);
            text.replace(QStringLiteral("<sequence>0003</sequence>"), QStringLiteral("<sequence>0004</sequence>"));
            QFile::remove(regional);
            WriteText(regional, text);
            int asked = 0;
            Frm->AddSequenceFolderHook = [&](const QString&) { return asked++ ? QString() : added; };
            Frm->AddInprogressSequence1Click();
            Frm->AddSequenceFolderHook = {};
            break;
        }
        case TStep::FilterPass:
            Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
                d.cbM4->setChecked(false);
                d.cbM1Click(d.cbM4);
                d.btnOkClick();
                return d.result();
            };
            Frm->Filters1Click();
            Frm->FiltersDialogHook = {};
            Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
            Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
            break;
        }
        QCoreApplication::processEvents();
    }

    // Every click, double-click and button of one window or list.
    void Poke(TWindow window)
    {
        switch (window) {
        case TWindow::Revisions: {
            TFrmSubmissionHistory* h = Frm->FrmSubmissionHistory;
            h->show();
            ClickEveryRow(h->lvHistory);
            h->show();
            h->btnOpen->click();
            h->show();
            h->btnOK->click();
            break;
        }
        case TWindow::CrossReferences: {
            TFrmReferrencedSF* x = Frm->FrmReferrencedSF;
            x->show();
            ClickEveryRow(x->vstReferedSame);
            x->show();
            TVirtualStringTree* xt = x->vstReferedSame->Tree();
            for (PVirtualNode n = xt->GetFirst(); n; n = xt->GetNext(n)) {
                xt->SetFocusedNode(n);
                x->btnOpenDoc->click();
                x->show();
                for (QAction* a : {x->OpenSelectedDocument1, x->Properties1, x->ExpandAll1, x->CollapseAll1})
                    a->trigger();
                x->show();
            }
            x->btnOK->click();
            break;
        }
        case TWindow::Results:
            for (QTreeWidget* list : {Frm->lvSearchResult, Frm->lvSearchResultSTF}) {
                list->setVisible(true);
                ClickEveryRow(list);
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    list->setCurrentItem(list->topLevelItem(i));
                    Frm->mniOpenSRClick();
                    Frm->mniOpenSTFSRClick();
                }
            }
            ClickEveryRow(Frm->lvOfflineList);
            break;
        case TWindow::ChecksumAndPrint: {
            TFrmVerifyResult* v = Frm->VerifyResultWindow();
            v->show();
            ClickEveryRow(v->lvHistory);
            v->btnOK->click();
            TFrmPrintList* pl = Frm->PrintListWindow();
            pl->lvPrintList->selectAll();
            pl->btnDel->click();
            break;
        }
        case TWindow::Tabs:
            // The hint of each tab, then all closed (the close frees the tabs' own records).
            for (int i = 0; i < Frm->pcContent->count(); ++i)
                (void)Frm->ContentTabHint(i);
            Frm->CloseAllTabs1->trigger();
            break;
        }
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
    QTimer ModalCloser;
    QTemporaryDir Added;
};

TEST_P(TreeRowsTest, WindowsOutliveNoTreeNorModel)
{
    const auto [step, window] = GetParam();
    FillAll();
    if (HasFatalFailure())
        return;
    RunStep(step);
    if (HasFatalFailure())
        return;
    Poke(window);
    // An open empties the windows; a step within the open keeps only live rows.
    if (step == TStep::Reopen || step == TStep::OpenOther || step == TStep::AddSequence) {
        EXPECT_EQ(Frm->FrmSubmissionHistory->RowCount(), 0);
        EXPECT_TRUE(Frm->FrmReferrencedSF->ALeafList.isEmpty());
        EXPECT_EQ(Frm->lvSearchResultSTF->topLevelItemCount(), 0);
        EXPECT_EQ(Frm->VerifyResultWindow()->lvHistory->topLevelItemCount(), 0);
    }
}

static std::string CaseName(const ::testing::TestParamInfo<std::tuple<TStep, TWindow>>& info)
{
    static const char* const steps[] = {"Reopen",       "OpenOther",   "SwitchView", "SwitchStudyView",
                                        "LogicalOrder", "AddSequence", "FilterPass"};
    static const char* const windows[] = {"Revisions", "CrossReferences", "Results", "ChecksumAndPrint", "Tabs"};
    return std::string(steps[static_cast<int>(std::get<0>(info.param))]) + "_" +
           windows[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TreeRowsTest,
    ::testing::Combine(::testing::Values(TStep::Reopen, TStep::OpenOther, TStep::SwitchView, TStep::SwitchStudyView,
                                         TStep::LogicalOrder, TStep::AddSequence, TStep::FilterPass),
                       ::testing::Values(TWindow::Revisions, TWindow::CrossReferences, TWindow::Results,
                                         TWindow::ChecksumAndPrint, TWindow::Tabs)),
    CaseName);
