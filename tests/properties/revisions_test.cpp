/*
 * Checks how the versions of a leaf become table rows and how the history window shows, opens and
 * sorts them. The fixture puts its own application and backbone list into the global CommonContext
 * and restores the old context afterwards. The tests make leaves whose modified_file references
 * chain one version to the next and pass them to BuildLifecycleRows; the window tests hand the
 * result to TFrmSubmissionHistory::Fill. Callbacks in frm.Host record what the window asks for, so
 * no main window is needed. Leaves must be made before the rows are built, since a reference to a
 * sequence that does not exist stays unresolved.
 */
#include "core/common/commoncontext.h"
#include "core/lang/dmlang.h"
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/lifecyclerows.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

class RevisionRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of the whole context, so that TearDown also restores fields this fixture does not
        // set.
        m_saved = CommonContext();
        ResetLifecycleIndex();
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        app = std::make_unique<TApplicationInfo>();
        backbones = std::make_unique<TBackboneInfoManager>();
        // The context gets bare pointers. app and backbones keep the ownership and are destroyed
        // with the fixture, after TearDown has put the old context back.
        CommonContext().ApplicationInfo = app.get();
        CommonContext().BackboneInfoManager = backbones.get();
        CommonContext().SubmissionInfo = nullptr;
        CommonContext().IsHandShakeProtocol = nullptr;
    }
    void TearDown() override
    {
        ResetLifecycleIndex();
        CommonContext() = m_saved;
        lang.reset();
        SetAppDirOverride(QString());
    }
    // Finds or creates, so several leaves can share a sequence: b1 and b2 of "0001" land in the
    // same object.
    TSubmissionInfo* Seq(const QString& n)
    {
        if (TSubmissionInfo* s = app->GetSubmissionBySequenceNum(n))
            return s;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = n;
        // Taken before the hand-over: the list receives the unique_ptr by reference, so s may be
        // empty afterwards.
        TSubmissionInfo* raw = s.get();
        app->AddToSubmissionList(s);
        return raw;
    }
    // Makes a leaf together with the ntLeaf record that lists it in its sequence. The paths have
    // to fit Ref(): seen from /data/app/0001/index.xml, "../0000/index.xml#a" leads to
    // /data/app/0000/index.xml, the containerFile of leaf a.
    TLeafInfo* Leaf(const QString& seq, const QString& id, const QString& op, const QString& mf = {},
                    const QString& dir = QStringLiteral("m2"))
    {
        TSubmissionInfo* s = Seq(seq);
        TLeafInfo* L = s->NewLeafInfo();
        L->SubmInfo = s;
        L->ID = id;
        L->operation = op;
        L->modified_file = mf;
        L->title = "Title " + id;
        L->xlink_href = dir + "/" + id + ".pdf";
        L->containerFile = "/data/app/" + seq + "/index.xml";
        L->url = "/data/app/" + seq + "/" + dir + "/" + id + ".pdf";
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        r->SubmInfo = s;
        return L;
    }
    static QString Ref(const QString& seq, const QString& id) { return "../" + seq + "/index.xml#" + id; }

    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TApplicationInfo> app;
    std::unique_ptr<TBackboneInfoManager> backbones;

private:
    TCommonContext m_saved;
};

TEST_F(RevisionRows, OneRowPerVersionWithStatusImageAndModifiedFile)
{
    TLeafInfo* a = Leaf("0000", "a", "new");
    TLeafInfo* b = Leaf("0001", "b", "replace", Ref("0000", "a"));
    TLeafInfo* c = Leaf("0002", "c", "delete", Ref("0001", "b"));
    TLeafInfo* lone = Leaf("0000", "n", "new");
    // Sequence 0009 is never made, so this reference has no target.
    TLeafInfo* stray = Leaf("0003", "s", "replace", Ref("0009", "gone"));

    const TLifecycleRows rows = BuildLifecycleRows({a, b, c}, b, "eu", false);
    ASSERT_EQ(rows.Rows.size(), 3);
    EXPECT_EQ(rows.Rows[0].SequenceAndID, "0000/a");
    EXPECT_EQ(rows.Rows[0].ImageIndex, GetLeafLifecycleStatus(a)); // replaced later: its image
    EXPECT_NE(rows.Rows[0].ImageIndex, -1);
    EXPECT_EQ(rows.Rows[1].ModifiedSequenceAndID, "0000/a");
    EXPECT_EQ(rows.Rows[1].Operation, "replace");
    EXPECT_EQ(rows.Rows[1].Title, "Title b");
    // Nothing follows c, yet as a delete it gets an image and the str.na text, unlike the
    // untouched new leaf below, which gets -1.
    EXPECT_EQ(rows.Rows[2].StatusText, lang->GetCommonStr("str.na"));
    EXPECT_EQ(rows.Rows[2].ImageIndex, 18);
    // b lies in 0001, and the last row of that sequence has index 1.
    EXPECT_EQ(rows.Focused, 1);
    EXPECT_FALSE(rows.LinkCaption);

    // A new leaf nothing touched shows no image; an unresolved reference stays as written.
    EXPECT_EQ(BuildLifecycleRows({lone}, lone, "eu", false).Rows[0].ImageIndex, -1);
    EXPECT_EQ(BuildLifecycleRows({stray}, stray, "eu", false).Rows[0].ModifiedSequenceAndID, Ref("0009", "gone"));
    // The study filler leaves it empty.
    EXPECT_EQ(BuildLifecycleRows({stray}, stray, "eu", true).Rows[0].ModifiedSequenceAndID, QString());
}

TEST_F(RevisionRows, LastRowOfTheOwnSequenceIsFocused)
{
    TLeafInfo* a = Leaf("0000", "a", "new");
    TLeafInfo* b1 = Leaf("0001", "b1", "append", Ref("0000", "a"));
    TLeafInfo* b2 = Leaf("0001", "b2", "append", Ref("0000", "a"));
    TLeafInfo* d = Leaf("0002", "d", "new");
    // Focus goes by sequence, not by leaf: b1 is at index 1, but b2 at index 2 is of 0001 too and
    // comes later.
    EXPECT_EQ(BuildLifecycleRows({a, b1, b2}, b1, "eu", false).Focused, 2);
    // d lies in 0002 and neither row does, so no row is focused.
    EXPECT_EQ(BuildLifecycleRows({a, b1}, d, "eu", false).Focused, -1);
    EXPECT_EQ(BuildLifecycleRows({}, a, "eu", false).Rows.size(), 0);
}

TEST_F(RevisionRows, RegionForms)
{
    TLeafInfo* m1 = Leaf("0000", "f", "new", {}, "m1/jp");
    TLeafInfo* m1b = Leaf("0001", "g", "replace", Ref("0000", "f"), "m1/jp");
    TLeafInfo* m2 = Leaf("0001", "h", "new");
    const TLifecycleRows jp = BuildLifecycleRows({m1, m1b}, m1b, "jp", false);
    EXPECT_TRUE(jp.LinkCaption);
    // In jp a module 1 leaf is named by its link in place of its ID: "0000", "-" and
    // "m1/jp/f.pdf". The modified column below gives the link without the sequence.
    EXPECT_EQ(jp.Rows[0].SequenceAndID, "0000-m1/jp/f.pdf");
    EXPECT_EQ(jp.Rows[1].ModifiedSequenceAndID, "m1/jp/f.pdf");
    // The region alone is not enough: this leaf links to m2/h.pdf and keeps the usual caption.
    EXPECT_FALSE(BuildLifecycleRows({m2}, m2, "jp", false).LinkCaption);
    EXPECT_EQ(BuildLifecycleRows({m1}, m1, "jp", true).Rows[0].SequenceAndID, "0000/f"); // study form

    // For eaeu the leaf's own SubmissionSequence replaces the sequence number, so 0001/h becomes
    // 7/h.
    m2->EditEAEU().SubmissionSequence = "7";
    EXPECT_EQ(BuildLifecycleRows({m2}, m2, "eaeu", false).Rows[0].SequenceAndID, "7/h");
}

TEST(RevisionsWindowPlace, BesideTheNavigationPaneOrAt400)
{
    // The two calls differ in the first number only. 320 + 700 = 1020 lies within 1400 but beyond
    // 900, where x becomes 400 instead.
    EXPECT_EQ(RevisionsWindowPosition(1400, 10, 300, 60, 700), QPoint(320, 210));
    EXPECT_EQ(RevisionsWindowPosition(900, 10, 300, 60, 700), QPoint(400, 210));
}

// A tree shown in a window, as the trees of the navigation pane are.
struct ShownTree
{
    // Declared first because the initialiser of holder takes its address. Destroying the window
    // also deletes holder and the view below it, which is how the next test makes a tree
    // disappear.
    QWidget window;
    QWidget* holder = new QWidget(&window);
    TVirtualStringTreeView* view = new TVirtualStringTreeView(holder);
};

TEST_F(RevisionRows, WindowOpensFocusesAndRefusesAClosedTree)
{
    TLeafInfo* a = Leaf("0000", "a", "new");
    TLeafInfo* b = Leaf("0001", "b", "replace", Ref("0000", "a"));
    TFrmSubmissionHistory frm;
    QStringList warned;
    QList<TLeafInfo*> focused;
    QList<PItemNodeInfo> opened;
    TItemNodeInfo recA, recB;
    recA.LeafInfo = a;
    recB.LeafInfo = b;
    // Set to true so that the clearing by a successful open can be seen.
    recA.NeedFreeManually = recB.NeedFreeManually = true;
    frm.Host.Warn = [&](const QString& m) { warned << m; };
    // Turns a leaf into its record, which is what OpenDocument takes.
    frm.Host.FocusLeaf = [&](TVirtualStringTree*, TLeafInfo* l) -> PItemNodeInfo {
        focused << l;
        return l == a ? &recA : l == b ? &recB : nullptr;
    };
    // Notes the record before throwing, so that the failed attempt is counted too.
    frm.Host.OpenDocument = [&](PItemNodeInfo r) {
        opened << r;
        if (r == &recA)
            throw std::runtime_error("cannot open");
    };
    frm.Host.ProcessEvents = [] {};
    frm.Fill(BuildLifecycleRows({a, b}, b, "eu", false));
    ASSERT_EQ(frm.RowCount(), 2);
    EXPECT_EQ(frm.lvHistory->currentItem(), frm.lvHistory->topLevelItem(1));

    // No tree: both open commands warn and open nothing.
    frm.lvHistoryDblClick();
    frm.btnOpenClick();
    EXPECT_EQ(warned, QStringList(2, lang->GetCommonStr("msg.mainunit.av.window.closed")));
    EXPECT_FALSE(warned[0].isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    {
        ShownTree shown;
        frm.myVSTTree = shown.view->Tree();
        EXPECT_TRUE(frm.TreeUsable());
        frm.show();
        frm.btnOpenClick(); // the first fails, the second still opens
        // One click goes through both rows in order although only row 1 is current. The exception
        // for recA must be caught inside btnOpenClick, or recB would never be reached.
        EXPECT_EQ(opened, (QList<PItemNodeInfo>{&recA, &recB}));
        // An opened record has its manual-free flag cleared and is tied to the tree in myVSTTree.
        EXPECT_FALSE(recB.NeedFreeManually);
        EXPECT_EQ(recB.BelongTovstTree, shown.view->Tree());
        EXPECT_FALSE(frm.isVisible());
        frm.lvHistory->setCurrentItem(frm.lvHistory->topLevelItem(0));
        frm.lvHistoryClick();
        EXPECT_EQ(focused.last(), a);
    }
    // The view is gone with its tree.
    EXPECT_FALSE(frm.TreeUsable());
    // The test does not clear myVSTTree, so the form has to notice by itself that the tree is
    // gone. Dropping the old warnings makes the count below cover this double click alone.
    warned.clear();
    frm.lvHistoryDblClick();
    EXPECT_EQ(warned.size(), 1);
}

// The sequence/ID and modified-file columns are as wide as their texts.
TEST_F(RevisionRows, ColumnsShowTheirTextsWhole)
{
    const QString id = QStringLiteral("ID1248-a-rather-long-leaf-identifier-of-the-sequence");
    TLeafInfo* a = Leaf("0000", id, "new");
    TLeafInfo* b = Leaf("0001", id + "-2", "replace", Ref("0000", id));
    TFrmSubmissionHistory frm;
    frm.Fill(BuildLifecycleRows({a, b}, b, "eu", false));
    ASSERT_EQ(frm.RowCount(), 2);
    const QFontMetrics fm(frm.lvHistory->font());
    for (int c : {2, 5}) {
        // Row 1 is measured because row 0 is a new leaf without a modified file. Column 2 holds
        // 0001/ and the longer ID, column 5 holds 0000/ and the first ID.
        const QString text = frm.lvHistory->topLevelItem(1)->text(c);
        ASSERT_TRUE(text.contains(id)) << c << " " << text.toStdString();
        EXPECT_GE(frm.lvHistory->columnWidth(c), fm.horizontalAdvance(text)) << c;
    }
    EXPECT_EQ(frm.lvHistory->columnWidth(3), 320) << "the title keeps its width";
}

TEST_F(RevisionRows, SortingSkipsTheImageColumnsAndTogglesTheOrder)
{
    TLeafInfo* a = Leaf("0000", "a", "new");
    TLeafInfo* b = Leaf("0001", "b", "replace", Ref("0000", "a"));
    TFrmSubmissionHistory frm;
    frm.Fill(BuildLifecycleRows({a, b}, b, "eu", false));
    const auto titles = [&] { return QStringList{frm.lvHistory->topLevelItem(0)->text(3), frm.lvHistory->topLevelItem(1)->text(3)}; };
    const QStringList before = titles();
    frm.lvHistoryColumnClick(0);
    frm.lvHistoryColumnClick(1);
    EXPECT_EQ(titles(), before);
    // Which direction the first click gives is left open; the second has to give the exact
    // reverse.
    frm.lvHistoryColumnClick(3);
    const QStringList once = titles();
    frm.lvHistoryColumnClick(3);
    EXPECT_EQ(titles(), (QStringList{once[1], once[0]}));
    // The leaf must move with its row, or a click after sorting would act on another leaf than the
    // one displayed.
    EXPECT_EQ(frm.RowLeaf(0)->title, once[1]);
}

} // namespace
