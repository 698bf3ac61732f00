// The study commands of the main window over the eu sample, offscreen: the
// Studies list through its timer, the promotional-material list of module 1
// and the end of the study archive download.
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmpromotionalmaterialrpt.h"
#include "properties/frmstudylist.h"
#include "treeviews/nodetests.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The pointer refers to the node's own record, so writing through it changes the tree. The record
// belongs to the tree, and callers must not delete it.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

class StudyWindowTest : public ::testing::Test
{
protected:
    // Each test starts from an empty data folder and a freshly opened sample. The message hook
    // goes in before the window is built, so a question raised while opening is answered from
    // `answer` and shows no dialog.
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        SetMainMessageDlgHook([this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            questions << msg;
            return answer;
        });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QStringLiteral("/eu-app"));
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
        // Drops whatever was asked while opening, so a test counts just its own questions.
        questions.clear();
    }
    // The window goes first, while the hook and the directory override still stand. The hook
    // captures `this`, so it must be gone before the fixture is.
    void TearDown() override
    {
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    std::unique_ptr<TFrmMain> Frm;
    QStringList questions;
    // Read at the moment of the question, so a test can change it between two calls.
    int answer = mrNo;
};

} // namespace

TEST_F(StudyWindowTest, StudiesCommandBuildsTheViewThenListsTheStudies)
{
    int shown = 0;
    QStringList ids;
    // The hook runs inside the timer handler called below and captures locals by reference, so it
    // can fill `ids` and `shown` before that call returns.
    Frm->StudyListHook = [&](TFrmStudyList& frm) {
        ++shown;
        for (int i = 0; i < frm.StudyList.Count(); ++i)
            ids << frm.StudyList[i]->StudyID;
        EXPECT_EQ(frm.vstTree, Frm->VSTSTF->Tree());
        EXPECT_GT(frm.lvStudyList->topLevelItemCount(), 0);
        // A row brings its study into view in the outline.
        frm.lvStudyList->setCurrentItem(frm.lvStudyList->topLevelItem(0));
        // The click handler is called by hand after the row is made current. It must focus the
        // study's node and mark its record for flashing.
        frm.lvStudyListClick();
        TStudyListItem* item = frm.ItemOf(frm.lvStudyList->topLevelItem(0));
        EXPECT_EQ(Frm->VSTSTF->Tree()->FocusedNode(), item->studyNode);
        EXPECT_TRUE(item->itemNodeInfo->NeedFlash);
    };
    Frm->DisplayStudyList1Click();
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    ASSERT_NE(Frm->VSTSTF->Tree()->GetFirst(), nullptr);
    EXPECT_TRUE(Frm->TimerBuildStudyList->isActive());
    // Calling the handler directly saves waiting for the event loop. It also has to stop the timer
    // and reset the manual flag, or the list would come up again.
    Frm->TimerBuildStudyListTimer();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(ids.isEmpty());
    EXPECT_FALSE(Frm->isManualCallStudyList);
    EXPECT_FALSE(Frm->TimerBuildStudyList->isActive());
}

TEST_F(StudyWindowTest, PromotionalMaterialsOfModuleOneInTreeOrder)
{
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    const PVirtualNode current = toc->GetFirstChild(toc->GetFirst());
    PVirtualNode m1 = nullptr;
    for (PVirtualNode c = toc->GetFirstChild(current); c && !m1; c = toc->GetNextSibling(c))
        if (Rec(toc, c)->NodeType == ntSection && IsM1ModuleNode(toc, c))
            m1 = c;
    ASSERT_NE(m1, nullptr);
    TApplicationInfo* app = Frm->Parser()->ApplicationInfo.get();
    // Adds a section node under `parent`. The application info owns the section record and the
    // node just points to it, so nothing is deleted here.
    auto section = [&](PVirtualNode parent, const char* tag, const char* title,
                       const QList<QPair<QString, QString>>& props) {
        const PVirtualNode n = toc->AddChild(parent);
        TSectionInfo* s = app->Own<TSectionInfo>();
        s->TagName = tag;
        s->CompositeName = title;
        for (const auto& [name, value] : props)
            s->PropertyValueObjectList.Emplace(name, name, value);
        Rec(toc, n)->NodeType = ntSection;
        Rec(toc, n)->SectionInfo = s;
        return n;
    };
    const PVirtualNode a = section(m1, "m1-15-promotional-material", "<b>Consumer</b>", {{"audience-type", "consumer"}});
    const PVirtualNode b = section(a, "m1-15-2-materials", "Brochures", {{"doc-type", "brochure"}});
    // The property named "other" has no column, so it leaves no trace in the expected row.
    section(b, "m1-15-2-1-material", "Brochure 1",
            {{"promotional-material-type", "print"}, {"material-id", "M-1"}, {"other", "x"}});
    section(b, "m1-15-2-1-material", "Brochure 2", {{"issue-date", "2020-01-02"}});
    // Without properties: skipped with everything below.
    const PVirtualNode none = section(m1, "m1-15-promotional-material", "No audience", {});
    section(none, "m1-15-2-materials", "Hidden", {{"doc-type", "x"}});
    QList<TPromotionalMaterialRecord*> list;
    Frm->BuildPromotionalMaterialList(list);
    QStringList rows;
    // Six fields give five separators: a row with a title and an audience alone reads
    // "<b>Consumer</b>|consumer||||".
    for (const TPromotionalMaterialRecord* r : list)
        rows << QStringList{r->PMSectionTitle, r->PMAudienceType, r->PMDocType, r->PMType, r->MaterialID, r->IssueDate}
                    .join('|');
    // The caller owns the records the list was filled with; the rows are built before they go.
    qDeleteAll(list);
    EXPECT_EQ(rows, (QStringList{"<b>Consumer</b>|consumer||||", "Brochures||brochure|||", "Brochure 1|||print|M-1|",
                                 "Brochure 2|||||2020-01-02"}));
    int shown = 0;
    Frm->PromotionalMaterialHook = [&](TFrmPromotionalMaterailRpt& frm) {
        ++shown;
        EXPECT_EQ(frm.lvPromotionalMt->topLevelItemCount(), 4);
    };
    Frm->mmPromotionalMaterialClick();
    EXPECT_EQ(shown, 1);
}

TEST_F(StudyWindowTest, DownloadEndAsksOnlyAfterARequest)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    Frm->TriedToBuildStudy = Frm->TriedToOpenSTF = false;
    Frm->OnDownloadSTFTerminate(nullptr);
    EXPECT_TRUE(questions.isEmpty());
    // A request made during the download: No keeps the marks.
    Frm->TriedToBuildStudy = true;
    // After No the mark stays set, so the next end of a download asks again, which the Yes part
    // below relies on.
    answer = mrNo;
    Frm->OnDownloadSTFTerminate(nullptr);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(Frm->TriedToBuildStudy);
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsTOC);
    // Yes opens the study view and clears them.
    answer = mrYes;
    Frm->OnDownloadSTFTerminate(nullptr);
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    EXPECT_FALSE(Frm->TriedToBuildStudy);
    EXPECT_NE(Frm->VSTSTF->Tree()->GetFirst(), nullptr);
}
