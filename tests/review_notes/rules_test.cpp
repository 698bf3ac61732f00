// The rules of the notes and tasks windows that need no window: enabled
// commands, checks before sending, service times, report filters, exports.
#include "review/windows/notestree.h"
#include "review/windows/reviewreports.h"

#include "core/model/defineunit.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The rules take the closed status as an argument rather than knowing it, so the notes and tasks
// here are marked with the same constant that is passed in.
const QString kClosed = "Closed";
const QString kCp = "Windows-1252";

// Sets out which buttons a node enables, by privilege, node kind, author and status. The user
// asking is always "me", so own and other differ in nothing but the author, and ownClosed differs
// from own in nothing but the status.
TEST(NoteButtons, Table)
{
    TNote own, other, ownClosed;
    own.author = ownClosed.author = "me";
    other.author = "you";
    ownClosed.Status = kClosed;
    // The flags n, r, e and d stand for New, Reply, Edit and Delete. A row without a note passes
    // nullptr, so the rule must cope with group and subject nodes that have none.
    struct Row
    {
        const char* privilege;
        quint8 kind;
        const TNote* note;
        bool rule;
        bool n, r, e, d;
        bool deleteItem;
    } rows[] = {
        {"1", nkNote, &own, false, 0, 0, 0, 0, true},
        {"2", nkNote, &own, false, 1, 1, 1, 1, true},
        {"2", nkReply, &other, false, 1, 1, 0, 0, true},
        {"2", nkNote, &ownClosed, false, 1, 0, 0, 0, false},
        {"2", nkPageGroup, nullptr, false, 1, 0, 0, 0, false},
        {"2", nkDocumentLevel, nullptr, false, 1, 0, 0, 0, false},
        {"2", nkSubject, nullptr, false, 1, 0, 0, 0, false},
        {"2", nkNote, &own, true, 0, 0, 0, 0, true},
        {"2", nkSubject, nullptr, true, 0, 0, 0, 0, false},
    };
    // Two rows show the limits. Another user's reply gives 1, 1, 0, 0: it can be answered but not
    // edited or deleted, though its delete item stays visible. An own closed note gives 1, 0, 0, 0
    // and hides the item. With the last argument true the four buttons go off, yet the item of an
    // own note remains visible.
    for (const Row& row : rows) {
        const TNoteButtons b = NoteButtonsForNode(row.privilege, row.kind, row.note, "me", kClosed, row.rule);
        // The kind is cast to int because a quint8 would be streamed as a character, not as a
        // number.
        SCOPED_TRACE(testing::Message() << row.privilege << " kind " << int(row.kind) << " rule " << row.rule);
        EXPECT_EQ(b.New, row.n);
        EXPECT_EQ(b.Reply, row.r);
        EXPECT_EQ(b.Edit, row.e);
        EXPECT_EQ(b.Delete, row.d);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address. The item's visibility is checked for privilege "2" alone.
        if (std::string(row.privilege) == "2")
            EXPECT_EQ(b.DeleteItemVisible, row.deleteItem);
    }
    // Close and Reopen for the author only
    const TNoteButtons b = NoteButtonsForNode("2", nkNote, &own, "me", kClosed, false);
    // The same button set b, worked out for the own open note, goes into each call. What changes
    // the answers is therefore the note or the privilege passed beside it.
    EXPECT_TRUE(NotesPopupItems(b, "2", false, &own, "me", kClosed).Close);
    EXPECT_FALSE(NotesPopupItems(b, "2", false, &own, "me", kClosed).Reopen);
    EXPECT_TRUE(NotesPopupItems(b, "2", false, &ownClosed, "me", kClosed).Reopen);
    EXPECT_FALSE(NotesPopupItems(b, "2", false, &other, "me", kClosed).Close);
    EXPECT_FALSE(NotesPopupItems(b, "2", false, &other, "me", kClosed).Reopen);
    // New is enabled in b, as the second table row shows, and still comes out false for the popup
    // of a note.
    EXPECT_FALSE(NotesPopupItems(b, "2", false, &own, "me", kClosed).New);
    // Privilege "1" withholds Close even when the buttons handed in were computed for "2".
    EXPECT_FALSE(NotesPopupItems(b, "1", false, &own, "me", kClosed).Close);
}

TEST(NonAnnotatableNodes, RulesAAndB)
{
    TItemNodeInfo app{.NodeType = ntApplication}, current{.NodeType = ntCurrent}, section{.NodeType = ntSection},
        folder{.NodeType = ntPhysicsFolder}, leaf{.NodeType = ntLeaf};
    // Section and folder get the same flag, so the different answers below come from the node
    // type: under the current view a section falls under rule A and a physics folder under rule B.
    section.UnderCurrentView = folder.UnderCurrentView = true;
    EXPECT_TRUE(IsRuleANode(&app));
    EXPECT_TRUE(IsRuleANode(&current));
    EXPECT_TRUE(IsRuleANode(&section));
    EXPECT_FALSE(IsRuleANode(&folder));
    EXPECT_TRUE(IsRuleBNode(&folder));
    EXPECT_FALSE(IsRuleBNode(&leaf));
    // A null node is an allowed argument and falls outside rule A.
    EXPECT_FALSE(IsRuleANode(nullptr));
}

TEST(TaskButtons, OneDeleteRule)
{
    TUser user;
    user.userName = "me";
    // The user owns its privilege object, which has to exist before the loop below writes
    // createTask into it.
    user.privilege = std::make_unique<TUserPrivilege>();
    // The four tasks cover each pairing of creator and assignee with the user "me".
    TTask mine, assigned, both, neither;
    mine.createdBy = "me";
    mine.assignedTo = "you";
    assigned.createdBy = "you";
    assigned.assignedTo = "me";
    both.createdBy = both.assignedTo = "me";
    neither.createdBy = neither.assignedTo = "you";
    struct Row
    {
        const char* privilege;
        const TTask* task;
        bool rule;
        bool n, e, d;
    } rows[] = {
        {"2", &mine, false, 1, 1, 1},    {"2", &assigned, false, 1, 1, 0}, {"2", &both, false, 1, 1, 1},
        {"2", &neither, false, 1, 0, 0}, {"1", &mine, false, 0, 0, 0},     {"0", &mine, false, 0, 0, 0},
        {"2", &mine, true, 0, 0, 0},
    };
    // Creating a task gives the right to delete it, being assigned gives the right to edit it. So
    // mine yields 1, 1, 1, assigned 1, 1, 0 and neither 1, 0, 0. Privileges "1" and "0", or a true
    // last argument, switch everything off whoever created the task.
    for (const Row& row : rows) {
        user.privilege->createTask = row.privilege;
        const TTaskButtons b = TaskButtonsForTask(&user, row.task, row.rule);
        SCOPED_TRACE(testing::Message() << row.privilege << " " << row.task->createdBy.toStdString() << "/"
                                        << row.task->assignedTo.toStdString());
        EXPECT_EQ(b.New, row.n);
        EXPECT_EQ(b.Edit, row.e);
        EXPECT_EQ(b.Delete, row.d);
    }
    // Without a user there is no privilege to read, and New stays off instead of the call failing.
    EXPECT_FALSE(TaskButtonsForTask(nullptr, &mine, false).New);
}

TEST(TaskVisibility, PrivateTasksForRequesterAndAssigneeOnly)
{
    TTask t;
    t.createdBy = "a";
    t.assignedTo = "b";
    t.isPublic = "0";
    // The second argument says whether closed tasks are shown. The task has no closed status yet,
    // so these three answers depend on privacy alone.
    EXPECT_FALSE(IsTaskHidden(&t, false, kClosed, "a"));
    EXPECT_FALSE(IsTaskHidden(&t, false, kClosed, "b"));
    EXPECT_TRUE(IsTaskHidden(&t, false, kClosed, "c"));
    // Made public first, so that privacy cannot hide the task from "c" and the closed status is
    // the one thing left that can.
    t.isPublic = "1";
    t.status = kClosed;
    EXPECT_TRUE(IsTaskHidden(&t, false, kClosed, "c"));
    EXPECT_FALSE(IsTaskHidden(&t, true, kClosed, "c"));
}

TEST(PageEdit, NotANumberOfAtLeastOneBecomesOne)
{
    // Zero, empty, non-numeric and negative texts take the same way out, and the streamed text
    // tells which of them failed.
    for (const char* t : {"0", "", "abc", "-3"})
        EXPECT_EQ(NormalisePageText(t), "1") << t;
    EXPECT_EQ(NormalisePageText("12"), "12");
}

TEST(SaveChecks, NoteLimitsAndPages)
{
    // 2000 bytes is the largest size accepted, and one more is refused.
    const QString a2000(2000, 'a');
    // An empty result means the note may be saved; otherwise the result is the key of the message
    // to show. With the first argument false the page is not checked, which is why an empty page
    // text passes here.
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, a2000, kCp), "");
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, a2000 + "a", kCp), "str.exceed.max.length");
    // line breaks count; trimmed ends do not
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, QString(1999, 'a') + "\nb", kCp), "str.exceed.max.length");
    // The untrimmed text has 2003 characters. Two leading spaces and the last line break are cut
    // before counting, which leaves exactly 2000.
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, "  " + a2000 + "\n", kCp), "");
    // "é" is one byte in Windows-1252, a character it cannot write one substitute byte
    EXPECT_EQ(CodePageByteCount(QString::fromUtf8("é€\xe4\xb8\xad"), kCp), 3);
    // The same character takes three bytes in UTF-8 and one in Windows-1252, so the limit depends
    // on the code page passed in.
    EXPECT_EQ(CodePageByteCount(QString::fromUtf8("\xe4\xb8\xad"), "UTF-8"), 3);
    // Each character costs one substitute byte, so 2000 of them just fit; counted as UTF-8 they
    // would be 6000.
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, QString(2000, QChar(0x4e2d)), kCp), "");
    EXPECT_EQ(CheckNoteBeforeSave(false, "", 0, "", kCp), "");
    bool focus = false;
    // A blank page text counts as missing, and the optional last argument reports that the page
    // field should get the focus.
    EXPECT_EQ(CheckNoteBeforeSave(true, " ", 12, "x", kCp, &focus), "str.page.number.is.required");
    EXPECT_TRUE(focus);
    // The last page is allowed and the one after it is not: 13 of 12 fails, 12 of 12 passes.
    EXPECT_EQ(CheckNoteBeforeSave(true, "13", 12, "x", kCp), "str.input.valid.page.number");
    EXPECT_EQ(CheckNoteBeforeSave(true, "12", 12, "x", kCp), "");
    // A page count of 0 sets no upper limit, so 999 is accepted.
    EXPECT_EQ(CheckNoteBeforeSave(true, "999", 0, "x", kCp), "");
}

TEST(SaveChecks, TaskOrderAndLineBreaks)
{
    QString focus;
    // Category, job and status are empty as well, yet the page is reported, because it is checked
    // first. The out parameter receives the name of the control to focus.
    EXPECT_EQ(CheckTaskBeforeSave(true, "", 0, "", "", "", kCp, &focus), "str.page.number.is.required");
    EXPECT_EQ(focus, "edtPageNum");
    EXPECT_EQ(CheckTaskBeforeSave(false, "", 0, " ", "x", "Open", kCp, &focus), "str.task.category.required");
    EXPECT_EQ(focus, "CBTaskCategory");
    EXPECT_EQ(CheckTaskBeforeSave(false, "", 0, "Q", " ", "Open", kCp, &focus), "str.job.desc.required");
    EXPECT_EQ(CheckTaskBeforeSave(false, "", 0, "Q", "x", " ", kCp, &focus), "str.status.required");
    // Two breaks of two characters and a final one make 2005 characters, which still pass: unlike
    // in notes, line breaks do not count here. Adding "c" gives 2001 counted bytes and is refused.
    QString job = QString(1000, 'a') + "\r\n\r\n" + QString(1000, 'b') + "\n";
    EXPECT_EQ(CheckTaskBeforeSave(false, "", 0, "Q", job, "Open", kCp), "");
    EXPECT_EQ(CheckTaskBeforeSave(false, "", 0, "Q", job + "c", "Open", kCp), "str.exceed.max.length");
}

TEST(ServiceTimes, WrittenIn24HoursAndReadBack)
{
    // An afternoon time with one-digit parts shows both the 24-hour clock and the zero padding.
    const QDateTime t(QDate(2024, 3, 7), QTime(15, 4, 9));
    EXPECT_EQ(WriteServiceDateTime(t), "03-07-2024 15:04:09");
    EXPECT_EQ(WriteServiceDate(t.date()), "03-07-2024");
    QDateTime back;
    // A failed read must end the test here, since the checks below rely on what was put into back.
    ASSERT_TRUE(ReadServiceDateTime(WriteServiceDateTime(t), back));
    EXPECT_EQ(back.date(), t.date());
    EXPECT_EQ(back.time(), t.time());
    // Reading is wider than writing: month and day may have one digit, and 3:04:09 PM gives
    // 15:04:09.
    ASSERT_TRUE(ReadServiceDateTime("3-7-2024 3:04:09 PM", back));
    EXPECT_EQ(back.time(), t.time());
    // A date alone reads as midnight. The variable still held 15:04:09, so this also shows that
    // the old time is overwritten.
    ASSERT_TRUE(ReadServiceDateTime("03-07-2024", back));
    EXPECT_EQ(back.time(), QTime(0, 0));
    EXPECT_EQ(FormatServiceDateTime(WriteServiceDateTime(t)), "2024-03-07 15:04:09");
    EXPECT_FALSE(ReadServiceDateTime("2024/03/07", back));
}

TEST(TasksReport, TheTenTestsInOrder)
{
    TTask t;
    t.AnnotatedObject->objectType = "Submission";
    t.taskCategory = "Quality";
    t.status = "Open";
    t.createdBy = "a";
    t.assignedTo = "b";
    // This task passes an empty filter, so each refusal below can be traced to the single
    // condition that was set.
    t.createTime = "03-10-2024 10:00:00";
    t.dueDate = "03-20-2024";
    TTaskFilter f;
    const QString all = "All";
    // The user "c" neither created the task nor is assigned to it, and sees it because isPublic
    // keeps its default.
    EXPECT_TRUE(TaskPassesReportFilter(&t, f, "c", all));
    t.isPublic = "0";
    EXPECT_FALSE(TaskPassesReportFilter(&t, f, "c", all)); // 1
    EXPECT_TRUE(TaskPassesReportFilter(&t, f, "b", all));
    t.isPublic = "1";
    // Each call starts from a fresh filter, so conditions do not pile up. The task is captured by
    // reference, so the later changes to it reach these calls too.
    const auto with = [&](auto set) {
        TTaskFilter g;
        set(g);
        return TaskPassesReportFilter(&t, g, "c", all);
    };
    // The filter holds the text of the choice, and "Submissions Only" has to match the stored type
    // "Submission".
    EXPECT_TRUE(with([](TTaskFilter& g) { g.StrObjects = "Submissions Only"; }));
    EXPECT_FALSE(with([](TTaskFilter& g) { g.StrObjects = "Leafs Only"; })); // 2
    EXPECT_TRUE(with([](TTaskFilter& g) { g.StrObjects = "All"; }));
    EXPECT_FALSE(with([](TTaskFilter& g) { g.StrTaskCategory = "Clinical"; })); // 3
    EXPECT_FALSE(with([](TTaskFilter& g) { g.StrStatus = "Closed"; }));         // 4
    EXPECT_FALSE(with([](TTaskFilter& g) { g.StrRequester = "b"; }));           // 5
    EXPECT_FALSE(with([](TTaskFilter& g) { g.StrAssignTo = "a"; }));            // 6
    // The task was created at 10:00 on this day, between the two bounds. Swapping them, day1 as
    // From or day0 as To, shuts it out.
    const QDateTime day0(QDate(2024, 3, 10), QTime(0, 0, 0)), day1(QDate(2024, 3, 10), QTime(23, 59, 59));
    EXPECT_TRUE(with([&](TTaskFilter& g) {
        g.CreateFromOn = g.CreateToOn = true;
        g.CreateTimeFrom = day0;
        g.CreateTimeTo = day1;
    }));
    EXPECT_FALSE(with([&](TTaskFilter& g) {
        g.CreateFromOn = true;
        g.CreateTimeFrom = day1;
    })); // 7
    EXPECT_FALSE(with([&](TTaskFilter& g) {
        g.CreateToOn = true;
        g.CreateTimeTo = day0;
    })); // 8
    // The due date names a day without a time, and a From bound at midnight of that same day still
    // lets it through.
    EXPECT_TRUE(with([&](TTaskFilter& g) {
        g.DueFromOn = g.DueToOn = true;
        g.DueDateFrom = QDateTime(QDate(2024, 3, 20), QTime(0, 0));
        g.DueDateTo = QDateTime(QDate(2024, 3, 20), QTime(23, 59, 59));
    }));
    EXPECT_FALSE(with([&](TTaskFilter& g) {
        g.DueFromOn = true;
        g.DueDateFrom = QDateTime(QDate(2024, 3, 21), QTime(0, 0));
    })); // 9
    EXPECT_FALSE(with([&](TTaskFilter& g) {
        g.DueToOn = true;
        g.DueDateTo = QDateTime(QDate(2024, 3, 19), QTime(23, 59, 59));
    })); // 10
    // an empty object type passes every object filter
    t.AnnotatedObject->objectType.clear();
    EXPECT_TRUE(with([](TTaskFilter& g) { g.StrObjects = "Leafs Only"; }));
    // "Moduless Only" selects "Module"
    t.AnnotatedObject->objectType = "Module";
    EXPECT_TRUE(with([](TTaskFilter& g) { g.StrObjects = "Moduless Only"; }));
    // a time the service format cannot read is dropped only by a checked date condition
    t.createTime = "yesterday";
    // With no condition set, the unreadable time is not looked at and the task stays in the
    // report.
    EXPECT_TRUE(with([](TTaskFilter&) {}));
    EXPECT_FALSE(with([&](TTaskFilter& g) {
        g.CreateFromOn = true;
        g.CreateTimeFrom = day0;
    }));
}

TEST(CommentSearch, Predicates)
{
    TNote n;
    n.comment = "Check the Label text ";
    n.author = "tester";
    n.annotatedObject->ectdSeqNum = "0003";
    EXPECT_TRUE(NoteMatchesSearch(&n, "Label"));
    // The search respects case.
    EXPECT_FALSE(NoteMatchesSearch(&n, "label"));
    EXPECT_TRUE(NoteMatchesSearch(&n, "   "));
    // Spaces in a search text count: one trailing space is found in the comment, two are not. A
    // text of nothing but spaces, as above, matches any note.
    EXPECT_TRUE(NoteMatchesSearch(&n, "text "));
    EXPECT_FALSE(NoteMatchesSearch(&n, "text  "));
    EXPECT_TRUE(NoteMatchesSearch(&n, "0003"));
    // The comment contains "text" but not "test", so this match comes from part of the author's
    // name.
    EXPECT_TRUE(NoteMatchesSearch(&n, "test"));
}

TEST(Exports, EndingsAndProposedName)
{
    EXPECT_EQ(ReviewExportKind("a.xls"), rekExcel);
    // Upper and lower case endings are alike, but the ending must fit exactly: neither "htm" nor
    // "xlsx" is taken for its neighbour.
    EXPECT_EQ(ReviewExportKind("a.TXT"), rekText);
    EXPECT_EQ(ReviewExportKind("a.HTML"), rekHtml);
    EXPECT_EQ(ReviewExportKind("a.htm"), rekNone);
    EXPECT_EQ(ReviewExportKind("a.xlsx"), rekNone);
    // Seconds are cut off, not rounded: 12:45:30 becomes 1245.
    EXPECT_EQ(ReviewExportName("Task_Report_", QDateTime(QDate(2025, 1, 31), QTime(12, 45, 30))),
              "Task_Report_202501311245");
}

} // namespace

// A row with its texts beside the item reads, writes, finds and sorts as a row of the item's own texts.
TEST(ReviewRows, TextRowsActAsItemRows)
{
    QTreeWidget list;
    list.setColumnCount(3);
    int marker = 0, other = 0;
    // The rows are created with new because the list takes ownership of them when they are added.
    // The marker serves only through its address, as the pointer kept with the row.
    auto* b = new TReviewTextRow(QStringList{"b", "x", "1"}, &marker);
    // Given two texts for three columns; the missing one reads as empty.
    auto* a = new TReviewTextRow(QStringList{"A", "y"});
    auto* plain = new TReviewListItem(QStringList{"c", "z", "3"});
    // Added out of order and with both row classes mixed, so the sort at the end has to compare
    // one class with the other.
    list.addTopLevelItems({b, a, plain});
    EXPECT_EQ(a->text(1), "y");
    EXPECT_EQ(a->text(2), "");
    EXPECT_EQ(b->data(0, Qt::UserRole).value<void*>(), &marker);
    EXPECT_FALSE(a->data(0, Qt::UserRole).isValid());
    a->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&other)));
    EXPECT_EQ(a->data(0, Qt::UserRole).value<void*>(), &other);
    // Views read a row through the model and not through the row pointer, so both ways must give
    // the same text.
    EXPECT_EQ(list.model()->data(list.model()->index(0, 2)).toString(), "1");
    a->setText(2, "2");
    EXPECT_EQ(a->text(2), "2");
    EXPECT_EQ(a->data(2, Qt::EditRole).toString(), "2");
    // The search also goes through the model, so it finds the text set just above. On an empty
    // result value(0) gives a null pointer, and the check fails without a crash.
    EXPECT_EQ(list.findItems("2", Qt::MatchExactly, 2).value(0), a);
    list.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(list.topLevelItem(0), a);
    EXPECT_EQ(list.topLevelItem(1), b);
    EXPECT_EQ(list.topLevelItem(2), plain);
}
