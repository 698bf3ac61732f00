// The tracking table and the revisions window of the main window over the
// samples, offscreen.
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/frmsubmissionmatrix.h"

#include <gtest/gtest.h>

#include "core/lang/dmlang.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Opens sample applications in a real main window and checks its tracking table, its chronology
// report and its revisions window. The fixture sets the program folder, empties the per-user data
// folder and loads the English texts before any window exists, and undoes this after the window is
// gone. Message boxes end in the hook, which stores their text and answers mrOk, so they can be
// counted without blocking. Tests that expect a modal window queue a zero timer first, because the
// command returns only after that window has closed.
class ListWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        SetMainMessageDlgHook([this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            messages << msg;
            return mrOk;
        });
    }
    // The window goes first, while the hook and the language texts it may still use are in place.
    void TearDown() override
    {
        Frm.reset();
        SetMainMessageDlgHook({});
        lang.reset();
        SetAppDirOverride(QString());
    }
    // On a second call the new window is built before the assignment destroys the old one.
    // Messages raised by opening are dropped, so a test counts just those of its own command.
    void Open(const char* sample)
    {
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QLatin1Char('/') + QLatin1String(sample));
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
        messages.clear();
    }
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TFrmMain> Frm;
    QStringList messages;
};

TEST_F(ListWindowsTest, TrackingTableOnlyForEuApplications)
{
    Open("us-app");
    Frm->SubmissionMatrix1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty()) << messages.join("|").toStdString();

    Open("eu-app");
    // No table can have -1 rows, so the comparison below also fails if the timer never met the
    // expected window.
    int rows = -1;
    QString caption;
    QTimer::singleShot(0, [&] {
        if (auto* frm = qobject_cast<TFrmSubmissionMatrix*>(QApplication::activeModalWidget())) {
            rows = frm->LVMatrix->topLevelItemCount();
            caption = frm->windowTitle();
            frm->reject();
        }
    });
    Frm->SubmissionMatrix1Click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(rows, Frm->Parser()->ApplicationInfo->SubmissionList.Count());
    EXPECT_FALSE(caption.isEmpty());
}

TEST_F(ListWindowsTest, ChronologyCommandShowsTheReport)
{
    Open("us-app");
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = w->objectName();
            w->close();
        }
    });
    Frm->Chronology1->trigger();
    EXPECT_EQ(shown, QStringLiteral("FrmSubmissionInfoList"));
}

TEST_F(ListWindowsTest, RevisionsOfAReplacedLeafJumpToTheirNodes)
{
    Open("eu-app");
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    // Every node open, so that a version's node can be found.
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n))
        toc->SetExpanded(n, true);
    // The first leaf that replaces another one is enough: it must list at least two versions,
    // itself and its predecessor.
    TItemNodeInfo* rec = nullptr;
    for (PVirtualNode n = toc->GetFirst(); n && !rec; n = toc->GetNext(n)) {
        TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation == QLatin1String("replace"))
            rec = r;
    }
    ASSERT_NE(rec, nullptr);
    // The click further down moves the focus in this tree, so it has to be set first.
    Frm->FrmSubmissionHistory->myVSTTree = toc;
    ASSERT_TRUE(static_cast<bool>(Frm->ViewBuilders.ShowLifecycleList));
    Frm->ViewBuilders.ShowLifecycleList(rec, rec->LeafInfo);
    TFrmSubmissionHistory* h = Frm->FrmSubmissionHistory;
    ASSERT_GE(h->RowCount(), 2);
    ASSERT_NE(h->lvHistory->currentItem(), nullptr);
    EXPECT_EQ(h->RowLeaf(h->lvHistory->indexOfTopLevelItem(h->lvHistory->currentItem()))->SubmInfo,
              rec->LeafInfo->SubmInfo);

    // A click on the first version focuses its node.
    h->lvHistory->setCurrentItem(h->lvHistory->topLevelItem(0));
    // Changing the current item alone is no click, so the handler is called directly.
    h->lvHistoryClick();
    const TItemNodeInfo* focused = toc->GetNodeData<TItemNodeInfo>(toc->FocusedNode());
    ASSERT_NE(focused, nullptr);
    const auto id = [](const TLeafInfo* l) { return (l->SubmInfo->SequenceNumber + "/" + l->ID + " " + l->xlink_href).toStdString(); };
    // The tree's records may hold copies of the version: the same sequence, ID and file.
    EXPECT_EQ(id(focused->LeafInfo), id(h->RowLeaf(0)));
}

} // namespace
