// Small applications on disk (tests/data/regulatory), opened through the
// main window offscreen: a jp application whose module-1 form is replaced, a
// US 3.3 application whose sequences serve two applications, with a
// node-extension section and the three promotional-material levels, and an
// eu application with a node-extension section.
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmpromotionalmaterialrpt.h"
#include "properties/frmreguactivitylist.h"
#include "properties/lifecyclerows.h"
#include "treeviews/nodetests.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QToolBox>
#include <QTreeWidget>

#include <functional>

namespace {

// Opens small applications from disk through a real main window and checks what its trees, forms
// and reports show. Each test calls Open, which loads a fixture folder, keeps the contents tree in
// Toc and expands it; nodes are then looked up by their records with Find or NodeExtension.
// Nothing waits for a user: a hook answers message boxes, and the report forms are passed to
// callbacks that copy their rows into local lists. The language module is created before the
// window and released after it.
class RegulatoryFixtureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        // removeRecursively deletes the folder itself as well as its contents, so mkpath has to
        // create it again. Each test therefore starts with an empty data folder, whatever the one
        // before it left there.
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Installed before the window is constructed, so a message raised during construction is
        // answered with mrOk too.
        SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        // A fixture opens whole: a broken sequence fails the test instead of a window.
        Frm->OpenAppSteps.ShowWarningInfo = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    }
    void TearDown() override
    {
        // The window goes first, while the language module, the message hook and the folder
        // override still apply. The last two are global and would otherwise carry over into the
        // next test.
        Frm.reset();
        lang.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    void Open(const char* name)
    {
        Frm->OpenApp(QStringLiteral(CORVANE_TEST_DATA "/regulatory/") + QLatin1String(name));
        Toc = Frm->VSTeCTDTOC->Tree();
        // A failed ASSERT returns from Open only, not from the test that called it, and it
        // compiles only in a function returning void.
        ASSERT_NE(Toc->GetFirst(), nullptr);
        ExpandAll(Toc);
    }
    static void ExpandAll(TVirtualStringTree* t)
    {
        // The node is expanded before GetNext looks for its successor, so the walk goes on into
        // the children and reaches every level.
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            t->SetExpanded(n, true);
    }
    static TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n) { return t->GetNodeData<TItemNodeInfo>(n); }
    // Returns the first match in tree order, or nullptr. Nodes without a record are skipped, so
    // the predicate may use its record pointer unchecked, but LeafInfo and SectionInfo still need
    // their own test.
    static PVirtualNode Find(TVirtualStringTree* t, const std::function<bool(PVirtualNode, TItemNodeInfo*)>& test)
    {
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            if (TItemNodeInfo* r = Rec(t, n); r && test(n, r))
                return n;
        return nullptr;
    }
    static PVirtualNode NodeExtension(TVirtualStringTree* t)
    {
        return Find(t, [](PVirtualNode, TItemNodeInfo* r) {
            return r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName == QLatin1String("node-extension");
        });
    }
    TSubmissionInfo* Seq(const char* n) { return Frm->Parser()->ApplicationInfo->GetSubmissionBySequenceNum(n); }

    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TFrmMain> Frm;
    // Points into Frm's tree and is not owned here. It is null until Open has run and must not be
    // used once Frm is reset.
    TVirtualStringTree* Toc = nullptr;
};

} // namespace

TEST_F(RegulatoryFixtureTest, JpReplacedModuleOneFormListsBothVersionsInTheLinkForm)
{
    Open("jp-app");
    EXPECT_EQ(Frm->Parser()->ApplicationInfo->Region, QStringLiteral("jp"));
    const PVirtualNode form = Find(Toc, [](PVirtualNode, TItemNodeInfo* r) {
        return r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation == QLatin1String("replace");
    });
    ASSERT_NE(form, nullptr);
    TLeafInfo* leaf = Rec(Toc, form)->LeafInfo;
    EXPECT_EQ(leaf->title, QStringLiteral("Application form (corrected)"));
    const QList<TLeafInfo*> versions = GetLifecycleLeafList(leaf);
    ASSERT_EQ(versions.size(), 2);
    // The leaf passed as second argument is the replacing one, the second of the two versions,
    // which is why Focused is expected to be 1 below.
    const TLifecycleRows rows = BuildLifecycleRows(versions, leaf, QStringLiteral("jp"), false);
    EXPECT_TRUE(rows.LinkCaption);
    ASSERT_EQ(rows.Rows.size(), 2);
    EXPECT_EQ(rows.Rows[0].Title, QStringLiteral("Application form"));
    EXPECT_TRUE(rows.Rows[0].SequenceAndID.startsWith(QStringLiteral("0000-"))) << rows.Rows[0].SequenceAndID.toStdString();
    EXPECT_TRUE(rows.Rows[1].SequenceAndID.startsWith(QStringLiteral("0001-")));
    EXPECT_FALSE(rows.Rows[1].ModifiedSequenceAndID.isEmpty());
    EXPECT_EQ(rows.Focused, 1);

}

TEST_F(RegulatoryFixtureTest, UsTwoApplicationsActivitiesNodeExtensionAndPromotionalLevels)
{
    Open("us33-app");
    // Two activities: 0001 with its amendment 0002, and 0003; every application's type joined.
    QStringList rows;
    // The callback captures the local list by reference, so the form may be opened through this
    // hook only while the test body runs.
    Frm->ReguActivityListHook = [&](TFrmReguActivityList& frm) {
        for (int i = 0; i < frm.lvReguActList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = frm.lvReguActList->topLevelItem(i);
            rows << it->text(2) + QStringLiteral(" | ") + it->text(4);
        }
    };
    Frm->DisplayRegulatoryActivityList1Click();
    // Sorting makes the comparison independent of the order in which the form lists the
    // activities.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Chemistry Manufacturing Controls Supplement, Efficacy Supplement | 0003"),
                                 QStringLiteral("Original Application, Labeling Supplement | 0001,0002")}));

    // The node-extension section: its title and own image, in the table of contents and an activity tree.
    const PVirtualNode ext = NodeExtension(Toc);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(Toc->GetText(ext, 0), QStringLiteral("Site master files"));
    EXPECT_EQ(Frm->TocHandlers->NormalImage(Toc, ext), TreeImage::NodeExtensionOpen);
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    // 0002 is the amendment, not the start of its activity; the tree built from it must still
    // contain the node-extension section.
    Frm->BuildActivityView(Seq("0002"), true);
    TVirtualStringTree* av = Frm->GetAVTreeInOpened();
    ASSERT_NE(av, nullptr);
    ExpandAll(av);
    const PVirtualNode avExt = NodeExtension(av);
    ASSERT_NE(avExt, nullptr);
    EXPECT_EQ(av->GetText(avExt, 0), QStringLiteral("Site master files"));
    EXPECT_EQ(Frm->TocHandlers->AVNormalImage(av, avExt), TreeImage::NodeExtensionOpen);

    // Promotional Materials: one row per level with its own values.
    QStringList levels;
    Frm->PromotionalMaterialHook = [&](TFrmPromotionalMaterailRpt& frm) {
        // The three type codes are joined without a separator. Each level should carry just one of
        // them, so a value leaking from another level lengthens the string and fails the
        // comparison. Levels without a material ID and issue date end in "//".
        for (const TPromotionalMaterialRecord* r : frm.PMSectionList)
            levels << r->PMSectionTagName + QLatin1Char(':') + r->PMAudienceType + r->PMDocType + r->PMType
                    + QLatin1Char('/') + r->MaterialID + QLatin1Char('/') + r->IssueDate;
    };
    Frm->mmPromotionalMaterialClick();
    EXPECT_EQ(levels, (QStringList{QStringLiteral("m1-15-promotional-material:fdapmat1//"),
                                   QStringLiteral("m1-15-2-materials:fdapmdt1//"),
                                   QStringLiteral("m1-15-2-1-material:fdapmt4/HCL-BR-01/2024-05-20")}));
}

TEST_F(RegulatoryFixtureTest, EuNodeExtensionShowsItsTitleBesideTheSectionsDocuments)
{
    Open("eu-ext");
    const PVirtualNode ext = NodeExtension(Toc);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(Toc->GetText(ext, 0), QStringLiteral("Paediatric addendum"));
    EXPECT_EQ(Frm->TocHandlers->NormalImage(Toc, ext), TreeImage::NodeExtensionOpen);
    // The extension must hang below the section it extends, so its parent's tag is checked as well
    // as its own title.
    const TItemNodeInfo* parent = Rec(Toc, Toc->GetParent(ext));
    ASSERT_TRUE(parent && parent->SectionInfo);
    EXPECT_EQ(parent->SectionInfo->TagName, QStringLiteral("m2-5-clinical-overview"));
    const PVirtualNode doc = Toc->GetFirstChild(ext);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Rec(Toc, doc)->LeafInfo->title, QStringLiteral("Paediatric addendum to the clinical overview"));
}
