// The notes trees: thread order, pages, late replies, closed and private
// notes, the pass limit, and the page list of the current page.
#include "review/windows/notestree.h"

#include "core/model/defineunit.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <gtest/gtest.h>

namespace {

// The tests turn short note specs into owned note lists, hand them to the tree builders and
// compare the resulting tree, flattened by Outline to indented text, with the expected lines. A
// note's hasAddedToTree flag is shared between builds over the same list: the tests clear, set or
// check it around the builders, since the notes outlive a tree. Replies hang on notes already
// placed, so a list is gone through in several passes, up to a fixed limit.
const QString kClosed = "Closed";

struct TNoteSpec
{
    const char* id;
    // "0" marks a top-level note; other values are the id of the note replied to. A pid that
    // matches no note, such as "99", makes an orphan.
    const char* pid;
    const char* page;
    const char* time;
    // The defaults from here on let a spec stop after the time: an open, public note by the user
    // the trees are built for.
    const char* author = "tester";
    const char* isPublic = "1";
    const char* status = "Open";
};

// The returned list owns the notes, so raw pointers taken from it, as in the current page test,
// last only as long as the list.
TObjectList<TNote> Notes(const QList<TNoteSpec>& specs)
{
    TObjectList<TNote> list;
    for (const TNoteSpec& s : specs) {
        auto n = std::make_unique<TNote>();
        n->id = s.id;
        n->pid = s.pid;
        n->annotatedObject->pageNum = s.page;
        n->createTime = s.time;
        n->author = s.author;
        n->isPublic = s.isPublic;
        n->Status = s.status;
        n->comment = QStringLiteral("comment ") + s.id;
        list.Add(std::move(n));
    }
    return list;
}

// The tree as indented lines: "kind:id-or-page".
QStringList Outline(TVirtualStringTree& tree)
{
    QStringList lines;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const TNoteNodeInfo* r = tree.GetNodeData<TNoteNodeInfo>(n);
        const QString what = r->NodeKind <= nkReply ? r->NoteID : r->NodeKind == nkSubject ? QString("S") : r->PageNum;
        lines << QString(tree.GetNodeLevel(n) * 2, ' ') + QString::number(r->NodeKind) + ":" + what;
    }
    return lines;
}

class NotesTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { Tree.SetNodeDataType<TNoteNodeInfo>(); }
    TVirtualStringTree Tree;
    TItemNodeInfo Leaf{.NodeType = ntLeaf};
};

TEST_F(NotesTreeTest, DocumentThreadsByPageNumericallyNewestFirstRepliesInLaterPasses)
{
    // listed in the service's order; the reply "5" is newer than its parent "2"
    TObjectList<TNote> list = Notes({{"1", "0", "10", "01-05-2024 09:00:00"},
                                     {"5", "2", "2", "01-06-2024 12:00:00"},
                                     {"2", "0", "2", "01-02-2024 08:00:00"},
                                     {"3", "0", "", "01-03-2024 08:00:00"},
                                     {"4", "0", "2", "01-04-2024 18:30:00"},
                                     {"6", "5", "2", "01-07-2024 07:00:00"}});
    BuildNotesTree(&Tree, list, false, &Leaf, "tester", kClosed);
    // Page 2 comes before page 10, which a text comparison would reverse. On page 2 note 4 is
    // newer than note 2. Reply 5 has to wait until 2 is placed, and 6 until 5 is.
    EXPECT_EQ(Outline(Tree), (QStringList{"2:S", "  4:0", "    0:3", "  3:2", "    0:4", "    0:2", "      1:5",
                                          "        1:6", "  3:10", "    0:1"}));
    EXPECT_TRUE(Tree.Expanded(Tree.GetFirst()));
}

TEST_F(NotesTreeTest, ClosedAndOthersPrivateNotesAndOrphansStayOut)
{
    TObjectList<TNote> list = Notes({{"1", "0", "", "01-01-2024 09:00:00"},
                                     {"2", "0", "", "01-02-2024 09:00:00", "other", "0"},
                                     {"3", "0", "", "01-03-2024 09:00:00", "tester", "0"},
                                     {"4", "0", "", "01-04-2024 09:00:00", "tester", "1", "Closed"},
                                     {"5", "99", "", "01-05-2024 09:00:00"}});
    TItemNodeInfo section{.NodeType = ntSection};
    BuildNotesTree(&Tree, list, false, &section, "tester", kClosed);
    EXPECT_EQ(Outline(Tree), (QStringList{"2:S", "  0:3", "  0:1"}));
    // The first build's marks are cleared so that the second can place the same notes again. The
    // single subject line expected below also shows that a build replaces the old tree.
    for (int i = 0; i < list.Count(); ++i)
        list[i]->hasAddedToTree = false;
    BuildNotesTree(&Tree, list, true, &section, "tester", kClosed);
    EXPECT_EQ(Outline(Tree), (QStringList{"2:S", "  0:4", "  0:3", "  0:1"}));
}

TEST_F(NotesTreeTest, RepliesDeeperThanTenLevelsAreLeftOut)
{
    // a chain 1 <- 2 <- ... <- 13, newest first so that each pass places one level
    QList<TNoteSpec> specs;
    // The specs keep bare char pointers into these arrays, so the arrays must stay unchanged until
    // Notes has copied the texts.
    static QByteArray ids[13], pids[13], times[13];
    for (int i = 0; i < 13; ++i) {
        ids[i] = QByteArray::number(i + 1);
        pids[i] = i == 0 ? "0" : QByteArray::number(i);
        times[i] = QString("01-01-2024 10:%1:00").arg(i, 2, 10, QChar('0')).toLatin1();
    }
    for (int i = 0; i < 13; ++i)
        specs << TNoteSpec{ids[i].constData(), pids[i].constData(), "", times[i].constData()};
    TObjectList<TNote> list = Notes(specs);
    TItemNodeInfo section{.NodeType = ntSection};
    BuildNotesTree(&Tree, list, false, &section, "tester", kClosed);
    // Notes 12 and 13 of the chain find no pass left to place them.
    EXPECT_EQ(Tree.TotalCount(), 1 + MaxNoteTreePasses); // the subject node and eleven levels
}

TEST_F(NotesTreeTest, PageTreeAndCurrentPageList)
{
    TObjectList<TNote> all = Notes({{"1", "0", "3", "01-01-2024 09:00:00"},
                                    {"2", "1", "3", "01-02-2024 09:00:00"},
                                    {"3", "0", "4", "01-03-2024 09:00:00"},
                                    {"4", "0", "3", "01-04-2024 09:00:00", "other", "0"},
                                    {"5", "0", "3", "01-05-2024 09:00:00", "tester", "0"}});
    all[0]->hasAddedToTree = true; // placed while another page was shown
    QList<TNote*> current;
    GetCurrentNotesList(all, current, 3, "tester");
    // Note 3 is on page 4 and note 4 is another user's private note, which leaves 1, 2 and 5 in
    // list order.
    ASSERT_EQ(current.size(), 3);
    EXPECT_EQ(current[0]->id, "1");
    EXPECT_EQ(current[1]->id, "2");
    EXPECT_EQ(current[2]->id, "5");
    EXPECT_FALSE(current[0]->hasAddedToTree);
    // the reply listed before its parent is placed in the second pass
    QList<TNote*> order = {current[1], current[0], current[2]};
    ShowNotesToTree(&Tree, order, false, "tester", kClosed);
    // Note 1 stays ahead of the newer note 5: this builder keeps the order it is given, and starts
    // at the page without a subject node.
    EXPECT_EQ(Outline(Tree), (QStringList{"3:3", "  0:1", "    1:2", "  0:5"}));

    InitAllNotesList(all, "tester");
    // Marking another user's private note as already added keeps it out of later builds; the
    // user's own private note stays available.
    EXPECT_TRUE(all[3]->hasAddedToTree);
    EXPECT_FALSE(all[4]->hasAddedToTree);
    EXPECT_EQ(GetParentNode(&Tree, "2") != nullptr, true);
    EXPECT_EQ(GetParentNode(&Tree, "9"), nullptr);
}

TEST_F(NotesTreeTest, ANoteWithoutReadableTimeSortsAfterTheOthersOfItsPage)
{
    TObjectList<TNote> list = Notes({{"1", "0", "x", "garbage"}, {"2", "0", "", "01-02-2024 09:00:00"}});
    // Both directions are checked because a sort predicate must not hold for a pair and its
    // reverse.
    EXPECT_TRUE(CompareNotesByPageAndTime(list[1], list[0]));
    EXPECT_FALSE(CompareNotesByPageAndTime(list[0], list[1]));
}

} // namespace
