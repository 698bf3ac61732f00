// The notes-and-tasks window and the review reports against the test review
// service on 127.0.0.1: reloads, saves, refusals, tasks and the first sort.
#include "review/windows/frmedittask.h"
#include "review/windows/frmflownotestasks.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/reviewreports.h"

#include "core/common/commontext.h"
#include "core/model/applicationinfo.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixinterface.h"

#include "reviewservice.h"

#include <QCheckBox>
#include <QTcpServer>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Takes the place of the main window for the forms under test. It answers their questions from
// plain fields that a test can change, and records what they ask for, so nothing here waits for a
// person.
class TTestHost : public INotesTasksHost
{
public:
    // Not owned: it points at the Facade of the fixture, which must live longer than the host's
    // use of it.
    TOvrixInterface* facade = nullptr;
    quintptr tab = 2;
    int page = 1;
    // Stays at -1 until a form asks for a page, so a jump can be told from no jump.
    int goTo = -1;
    int refreshes = 0;
    bool timerOn = false;
    // Given to every message box. The default mrYes lets confirmations go ahead.
    int answer = mrYes;
    QStringList messages;
    // Plays the user inside a dialog: it fills in the controls and calls the button handlers.
    std::function<void(QDialog*)> onDialog;

    TOvrixInterface* Facade() override { return facade; }
    TUser* User() override { return facade ? facade->GlobalUser() : nullptr; }
    void SetRefreshTimer(bool on) override { timerOn = on; }
    quintptr ActiveTabId() override { return tab; }
    int CurrentPageNum() override { return page; }
    void GoToPage(int p) override { goTo = p; }
    // The seeded notes, the read-back in StoredNote and the window all take their document
    // identity from here. That is what makes the service return the seeded records to the window;
    // a field changed on one side alone would break the match.
    std::unique_ptr<TAnnotatedObject> GetAnnotatedObject(TItemNodeInfo* rec) override
    {
        auto o = std::make_unique<TAnnotatedObject>();
        o->objectType = rec->NodeType == ntLeaf ? "Leaf" : "Section";
        o->ectdNum = "EU-001";
        o->ectdSeqNum = "0001";
        // A node without a leaf gets an empty id and path rather than a null access.
        o->leafId = rec->LeafInfo ? rec->LeafInfo->ID : QString();
        o->relativePath = rec->LeafInfo ? GetLeafRelativePath(rec->LeafInfo) : QString();
        return o;
    }
    void RefreshIndications() override { ++refreshes; }
    QString DisplayText(const TItemNodeInfo*) override { return "the document"; }
    bool CurrentViewShown() override { return true; }
    QString ParentModuleName(const TItemNodeInfo*) override { return QString(); }
    QString ShowClosedIndication() override { return "0"; }
    QString TextCodePage() override { return "Windows-1252"; }
    int Message(QWidget*, const QString& text, TMsgDlgType, TMsgDlgButtons) override
    {
        messages << text;
        return answer;
    }
    // The dialog is not executed, so there is no event loop to block the test. Without a callback
    // the dialog's result is returned as it stands, which for a fresh QDialog is Rejected.
    int RunDialog(QDialog* dialog) override
    {
        if (onDialog)
            onDialog(dialog);
        return dialog->result();
    }
    // An empty name is what a file dialog gives when the user cancels.
    QString SaveFileName(QWidget*, const QString&) override { return QString(); }
    void SetComboDropDownWidth(QComboBox*, int) override {}
    QString ApplicationCaption() override { return "EU-001"; }
};

class NotesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second user must be known to the service before the names are fetched below.
        // Otherwise author "other" could not be shown as Olga.
        TReviewUser other;
        other.userName = "other";
        other.firstName = "Olga";
        Server.Service.AddUser(other);
        Facade.SetServiceURL(Server.SoapURL());
        // Login goes to the servlet address, while the facade's other calls use the SOAP address
        // set just before.
        auto user = Facade.VerfiyLogin(Server.ServletURL(), "tester");
        // If the login fails, the fatal check in SetUp makes the framework skip the test body,
        // which would otherwise work without a window.
        ASSERT_TRUE(user);
        Facade.SetGlobalUser(std::move(user));
        // The forms use this list to turn user names into display names, such as "tester" into
        // Test Reviewer.
        Facade.SetUserNameItems(Facade.GetAllUserNames(Server.ServletURL()));
        Host.facade = &Facade;
        Leaf.ID = "leaf-1";
        Leaf.title = "Quality overall summary";
        Leaf.url = "/apps/eu/0001/m1/eu/qos.pdf";
        Leaf.xlink_href = "m1/eu/qos.pdf";
        Rec.NodeType = ntLeaf;
        // The node keeps a bare pointer to Leaf. Both are members of the fixture, so the pointer
        // holds for the whole test.
        Rec.LeafInfo = &Leaf;
        Rec.PDFPageCount = 12;
        // Created last, when the host already has its facade and the node is filled in.
        Window = std::make_unique<TFrmFlowNotesTasks>(nullptr, &Host);
        Window->resize(400, 600);
        Window->ItemNodeInfo = &Rec;
        Window->ShowNoteOrTask = swNote;
    }

    // Puts a note straight into the service, past the window and its checks. An empty pid makes a
    // top note, an empty page a note at document level. The time is in the service's own form,
    // month first.
    QString Note(const QString& id, const QString& pid, const QString& page, const QString& time,
                 const QString& author = "tester", const QString& isPublic = "1", const QString& status = "Open")
    {
        TNote n;
        CopyAnnotatedObject(*n.annotatedObject, *Host.GetAnnotatedObject(&Rec));
        n.id = id;
        n.pid = pid;
        n.annotatedObject->pageNum = page;
        n.createTime = time;
        n.author = author;
        n.isPublic = isPublic;
        n.Status = status;
        n.comment = "comment " + id;
        return Server.Service.AddRecord(n.ToXML());
    }
    // Notes 1 to 4 are what tester sees at first: 2 with its reply 4, 3 without a page and 1 on
    // page 10. Note 5 is another user's private note and 6 is closed, so each tests one reason for
    // leaving a note out. The times are not in the order of the ids, so sorting shows.
    void SeedNotes()
    {
        Note("1", "", "10", "01-05-2024 09:00:00");
        Note("2", "", "2", "01-02-2024 08:00:00");
        Note("3", "", "", "01-03-2024 08:00:00");
        Note("4", "2", "2", "01-06-2024 08:00:00", "other");
        Note("5", "", "2", "01-07-2024 08:00:00", "other", "0");
        Note("6", "", "2", "01-08-2024 08:00:00", "tester", "1", "Closed");
    }
    int Requests(const char* op) const { return Server.Service.Requests(op).size(); }
    // Walks the whole tree, not just its top, and writes one dash for each level. The text is cut
    // at the first line break, which leaves the heading without the comment.
    QStringList TopTexts()
    {
        QStringList texts;
        TVirtualStringTree* tree = Window->VSTNotes->Tree();
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            texts << QString(tree->GetNodeLevel(n), '-') + Window->NoteNodeText(n).section('\n', 0, 0);
        return texts;
    }
    // A failed check here leaves this helper alone; the calling test goes on with the old focus.
    void Focus(const QString& noteId)
    {
        TVirtualStringTree* tree = Window->VSTNotes->Tree();
        PVirtualNode n = GetParentNode(tree, noteId);
        ASSERT_TRUE(n);
        tree->SetFocusedNode(n);
    }
    // Reads the note back from the service rather than from the window, so it shows what was
    // really stored. An empty map means that no such note exists.
    QMap<QString, QString> StoredNote(const QString& id)
    {
        TAnnotatedObject o;
        CopyAnnotatedObject(o, *Host.GetAnnotatedObject(&Rec));
        const TObjectList<TNote> all = Facade.GetAllNotes(&o);
        for (int i = 0; i < all.Count(); ++i)
            if (all[i]->id == id)
                return {{"comment", all[i]->comment}, {"page", all[i]->annotatedObject->pageNum},
                        {"pid", all[i]->pid}, {"isPublic", all[i]->isPublic}, {"status", all[i]->Status},
                        {"author", all[i]->author}};
        return {};
    }

    // Members are destroyed in reverse order: the window goes first, while the node, host, facade
    // and server it uses still exist. Keep Window last.
    TTestReviewServer Server;
    TOvrixInterface Facade;
    TTestHost Host;
    TLeafInfo Leaf;
    TItemNodeInfo Rec;
    std::unique_ptr<TFrmFlowNotesTasks> Window;
};

TEST_F(NotesWindowTest, DocumentNotesByPageReloadOnlyWhenAskedOrTheTabChanges)
{
    // The notes must be in the service before the first refresh, because the window keeps what it
    // read and asks again only on the occasions tested below.
    SeedNotes();
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 1);
    // Page 2 comes before page 10, so pages are ordered as numbers and not as text. Reply 4 hangs
    // under note 2 through its pid, and notes 5 and 6 are missing as private and closed.
    EXPECT_EQ(TopTexts(), (QStringList{"Quality overall summary <leaf-1>", "-Document Level",
                                       "--2024-01-03 08:00:00 posted by Test Reviewer", "-Page 2",
                                       "--2024-01-02 08:00:00 posted by Test Reviewer in page 2",
                                       "---2024-01-06 08:00:00 posted by Olga in page 2", "-Page 10",
                                       "--2024-01-05 09:00:00 posted by Test Reviewer in page 10"}));
    // the same tab and page: nothing asked, nothing rebuilt
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 1);
    // another page rebuilds without asking; a reset or another tab asks again
    Host.page = 3;
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 1);
    // preHandle remembers the tab whose notes were loaded. Clearing it makes the unchanged tab
    // look new.
    Window->preHandle = 0;
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 2);
    Host.tab = 3;
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 3);
    // the current page alone, and the closed note with "Show Closed Notes"
    Window->rbShowCurrent->setChecked(true);
    Host.page = 2;
    // Clears the remembered page, so the tree is rebuilt for page 2 whatever it showed before.
    Window->prePageNum = 0;
    // Closed note 6 now joins note 2 and its reply 4. Note 5 stays out, since showing closed notes
    // does not open private ones.
    Window->cbShowClosed->setChecked(true);
    Window->RefreshNotesTree();
    // in the order of the list, which the document-wide tree sorted newest first
    EXPECT_EQ(TopTexts(), (QStringList{"Page 2", "-2024-01-08 08:00:00 posted by Test Reviewer",
                                       "-2024-01-02 08:00:00 posted by Test Reviewer",
                                       "--2024-01-06 08:00:00 posted by Olga"}));
}

TEST_F(NotesWindowTest, ANodeWithoutDocumentLoadsOnceAndShowsNoPages)
{
    SeedNotes();
    // Set after SetUp chose the mode with a document, and before the first refresh, which acts on
    // it.
    Window->ShowNoteOrTask = swNoteWithoutDoc;
    Window->RefreshNotesTree();
    Window->RefreshNotesTree();
    EXPECT_EQ(Requests("getNotesByQueryWS"), 1);
    // With no document there is no current page, so the window falls back to showing all notes and
    // blocks the other choice.
    EXPECT_FALSE(Window->rbShowCurrent->isEnabled());
    EXPECT_TRUE(Window->rbShowAll->isChecked());
    // The mark left behind is 1 and not the host's tab id 2: in this mode the window notes that it
    // has loaded, not for which tab.
    EXPECT_EQ(Window->preHandle, 1u);
}

TEST_F(NotesWindowTest, NewNoteOnThePageAndAReplyKeepingVisibilityAndPage)
{
    SeedNotes();
    Host.page = 7;
    Window->RefreshNotesTree();
    // The value that New starts from: with 7 here, the panel opens at page level with page 7
    // filled in.
    Window->isDocOrPage = 7;
    Window->tbtnNewClick();
    EXPECT_TRUE(Window->rbPageLV->isChecked());
    EXPECT_EQ(Window->edtPageNum->text(), "7");
    // The spaces at both ends must be gone from the XML that is sent.
    Window->MMNote->setPlainText("  a new note  ");
    Window->btnSaveCommentClick();
    // After a good save the window leaves its editing state, hides the panel and asks the host
    // once to refresh its indications.
    EXPECT_FALSE(Window->isOperating);
    // isHidden reads the widget's own flag. isVisible would be false for any child here, because
    // SetUp does not show the window.
    EXPECT_TRUE(Window->pnNote->isHidden());
    EXPECT_EQ(Host.refreshes, 1);
    const QList<TReviewRequest> saves = Server.Service.Requests("saveNoteWS");
    // Fatal, because the list is indexed on the next lines.
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves[0].Param("strNoteXML").contains("<comment><![CDATA[a new note]]></comment>"));
    EXPECT_TRUE(saves[0].Param("strNoteXML").contains("<pageNum>7</pageNum>"));

    // a reply to the other user's public note on page 2
    Focus("4");
    // A reply takes page and visibility from the note it answers. The document is still on page 7,
    // yet the field shows 2, and the visibility cannot be changed.
    Window->tbtnReplyClick();
    EXPECT_FALSE(Window->rbPublic->isEnabled());
    EXPECT_TRUE(Window->rbPublic->isChecked());
    EXPECT_EQ(Window->edtPageNum->text(), "2");
    Window->MMNote->setPlainText("an answer");
    Window->btnSaveCommentClick();
    // The log still holds the first save, so the reply is the last entry.
    const QString replyXml = Server.Service.Requests("saveNoteWS").last().Param("strNoteXML");
    EXPECT_TRUE(replyXml.contains("<pid>4</pid>"));
    EXPECT_TRUE(replyXml.contains("<pageNum>2</pageNum>"));
    EXPECT_TRUE(replyXml.contains("<isPublic>1</isPublic>"));
}

TEST_F(NotesWindowTest, ARefusedOrFailedSaveKeepsTheTextAndThePanel)
{
    SeedNotes();
    Window->RefreshNotesTree();
    Window->tbtnNewClick();
    Window->MMNote->setPlainText("keep me");
    // Limited to saving, so reading the notes goes on working and the failure has one cause.
    Server.Service.SetHostile(TReviewHostile::Fault, "saveNoteWS");
    Window->btnSaveCommentClick();
    ASSERT_EQ(Host.messages.size(), 1);
    EXPECT_TRUE(Host.messages[0].contains("could not be saved"));
    // The window stays in its editing state with the text still editable and both buttons usable,
    // so the user can try again or cancel.
    EXPECT_TRUE(Window->isOperating);
    EXPECT_FALSE(Window->pnNote->isHidden());
    EXPECT_EQ(Window->MMNote->toPlainText(), "keep me");
    EXPECT_FALSE(Window->MMNote->isReadOnly());
    EXPECT_TRUE(Window->btnSaveComment->isEnabled());
    EXPECT_TRUE(Window->btnCancelComm->isEnabled());
    // The tree stays locked while the panel is open, so the focus cannot move to another note with
    // unsaved text.
    EXPECT_FALSE(Window->VSTNotes->isEnabled());
    // Nothing was stored, so the host has no reason to refresh.
    EXPECT_EQ(Host.refreshes, 0);
    // the service back: the same panel saves
    Server.Service.ClearHostile();
    // The text is not typed again; the second try sends what the panel kept.
    Window->btnSaveCommentClick();
    EXPECT_FALSE(Window->isOperating);
    EXPECT_EQ(Host.refreshes, 1);
    // a 2001-byte text is refused before anything is sent
    const int sent = Requests("saveNoteWS");
    Window->tbtnNewClick();
    // One byte over the limit, since each x is one byte in the code page the host names.
    Window->MMNote->setPlainText(QString(2001, 'x'));
    Window->btnSaveCommentClick();
    // An unchanged count shows that the refusal came from the window's own check and not from the
    // service.
    EXPECT_EQ(Requests("saveNoteWS"), sent);
    EXPECT_TRUE(Window->isOperating);
    EXPECT_TRUE(Host.messages.last().contains("exceed"));
}

// The message of a failed save names its cause.
TEST_F(NotesWindowTest, AFailedSaveSaysWhy)
{
    SeedNotes();
    Window->RefreshNotesTree();
    // Finds an address where nobody listens: the system picks a free port, which is then given up
    // again.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port must be read before close, as a closed server reports 0.
    const QString gone = QString("http://127.0.0.1:%1/ovrix").arg(closed.serverPort());
    closed.close();
    // The three causes are a fault with a message of its own, an HTTP error without one, and a
    // service that cannot be reached. The away flag swaps the address, so it needs no hostile
    // mode.
    const struct
    {
        TReviewHostile mode;
        bool away;
        const char* said;
    } cases[] = {
        {TReviewHostile::Fault, false, "the review service refused it: The service failed on purpose."},
        {TReviewHostile::Http500, false, "the review service did not take it"},
        {TReviewHostile::None, true, "the review service is not reachable"},
    };
    for (const auto& c : cases) {
        Host.messages.clear();
        Server.Service.SetHostile(c.mode, "saveNoteWS");
        Facade.SetServiceURL(c.away ? gone : Server.SoapURL());
        Window->tbtnNewClick();
        Window->MMNote->setPlainText("keep me");
        Window->btnSaveCommentClick();
        // The messages were cleared at the start of the round, so exactly one must have come from
        // this save.
        ASSERT_EQ(Host.messages.size(), 1) << c.said;
        EXPECT_EQ(Host.messages[0], QString("The note could not be saved: ") + c.said + ". Your text is kept.");
        EXPECT_EQ(Window->MMNote->toPlainText(), "keep me");
        Server.Service.ClearHostile();
        // Address and mode are put back before Cancel, so the next round starts with a working
        // service.
        Facade.SetServiceURL(Server.SoapURL());
        // The failed save left the panel open. Cancel closes it, so that New in the next round
        // begins afresh.
        Window->btnCancelCommClick();
    }
}

TEST_F(NotesWindowTest, DeleteRefusesANoteWithRepliesCloseAndReopenByTheAuthor)
{
    SeedNotes();
    Window->RefreshNotesTree();
    // another user's note: no Edit, no Delete, no Close
    Focus("4");
    // Setting the focused node is not a mouse click, so the handler that updates the buttons is
    // called by hand.
    Window->VSTNotesClick();
    EXPECT_TRUE(Window->tbtnReply->isEnabled());
    EXPECT_FALSE(Window->tbtnEdit->isEnabled());
    EXPECT_FALSE(Window->tbtnDelete->isEnabled());
    Window->pmNotesTreePopup();
    EXPECT_FALSE(Window->Closethisnote1->isVisible());
    Focus("2");
    // Note 2 has reply 4. The refusal comes before any request, which is why the count stays at 0
    // and the one message speaks of replies.
    Window->tbtnDeleteClick();
    EXPECT_EQ(Requests("deleteNoteWS"), 0);
    ASSERT_EQ(Host.messages.size(), 1);
    EXPECT_TRUE(Host.messages[0].contains("replies"));
    // the popup offers Close to the author of an open note
    Window->VSTNotesClick();
    Window->pmNotesTreePopup();
    EXPECT_TRUE(Window->Closethisnote1->isVisible());
    EXPECT_FALSE(Window->Reopenthisnote1->isVisible());
    // Closing saves the note at once, without the edit panel, and the new status can be read back
    // from the service.
    Window->Closethisnote1Click();
    EXPECT_EQ(StoredNote("2").value("status"), "Closed");
    // a note without replies is deleted after the confirmation
    Focus("3");
    // The host answers mrYes to the confirmation. With another answer set, this would not test the
    // deletion.
    Window->tbtnDeleteClick();
    EXPECT_EQ(Requests("deleteNoteWS"), 1);
    EXPECT_TRUE(StoredNote("3").isEmpty());
}

TEST_F(NotesWindowTest, TasksNewestFirstNewTaskChecksThenSavesClosedTaskNotDeletable)
{
    // Stores a task directly in the service. The due date is passed as text, so that one which is
    // no date can be stored as well.
    const auto task = [this](const QString& id, const QString& time, const QString& status, const QString& due) {
        TTask t;
        CopyAnnotatedObject(*t.AnnotatedObject, *Host.GetAnnotatedObject(&Rec));
        t.id = id;
        t.taskCategory = "Quality";
        t.jobDescription = "job " + id;
        t.createdBy = t.modifiedBy = "tester";
        t.assignedTo = "other";
        t.status = status;
        t.createTime = time;
        t.dueDate = due;
        Server.Service.AddRecord(t.ToXML());
    };
    // Added in neither rising nor falling order of time. Newest first gives 2, 3, 1, which is why
    // job 2 is expected at the top and job 1 at the bottom.
    task("1", "01-02-2024 08:00:00", "Open", "02-01-2024");
    task("2", "01-09-2024 08:00:00", "Closed", "not a date");
    task("3", "01-05-2024 08:00:00", "Open", "02-01-2024");
    Window->ShowNoteOrTask = swTaskWithoutDoc;
    // Without this, the closed task 2 would not be listed and could not be selected below.
    Window->cbShowClosedTask->setChecked(true);
    Window->RefreshNotesOrTasks();
    // Fatal, because topLevelItem gives a null pointer for a row that does not exist.
    ASSERT_EQ(Window->LVTasks->topLevelItemCount(), 3);
    EXPECT_EQ(Window->LVTasks->topLevelItem(0)->text(1), "job 2");
    EXPECT_EQ(Window->LVTasks->topLevelItem(2)->text(1), "job 1");
    // The task stores the user name "other", and the column shows the first name found for it.
    EXPECT_EQ(Window->LVTasks->topLevelItem(0)->text(3), "Olga");

    // the closed task: Delete refused, Edit keeps its unreadable due date
    Window->LVTasks->topLevelItem(0)->setSelected(true);
    Window->tbtnDelTaskClick();
    EXPECT_EQ(Requests("deleteTaskWS"), 0);
    EXPECT_TRUE(Host.messages.last().contains("closed task"));
    // Stands for the user in the editor: changes the job text and presses OK. The cast relies on
    // the window opening no other dialog here.
    Host.onDialog = [](QDialog* d) {
        auto* dlg = static_cast<TFrmEditTask*>(d);
        dlg->MMJobDesc->setPlainText("job 2 changed");
        dlg->BtnOKClick();
    };
    Window->tbtnEditTaskClick();
    QString xml = Server.Service.Requests("saveTaskWS").last().Param("strTaskXML");
    // The date picker cannot hold this text. Since the user did not touch the date, the stored
    // text must go back unchanged instead of being replaced by a picker's date.
    EXPECT_TRUE(xml.contains("<dueDate>not a date</dueDate>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<createTime>01-09-2024 08:00:00</createTime>"));

    // a new task: an empty category is refused and the editor stays open, then it is sent
    int checks = 0;
    // Presses OK twice. The first time no category is chosen, index -1, and the dialog must not be
    // accepted; the second time the fields are complete. The reference to checks is good because
    // the dialog runs inside tbtnAddTaskClick.
    Host.onDialog = [&checks](QDialog* d) {
        auto* dlg = static_cast<TFrmEditTask*>(d);
        dlg->CBTaskCategory->setCurrentIndex(-1);
        dlg->MMJobDesc->setPlainText("look at it");
        dlg->BtnOKClick();
        checks += dlg->result() == QDialog::Accepted ? 0 : 1;
        dlg->CBTaskCategory->setCurrentIndex(0);
        // Chosen by display name, while the XML below must carry the user name "other".
        dlg->CBAssignTo->setCurrentIndex(dlg->CBAssignTo->findText("Olga"));
        dlg->DTPDueDate->setDate(QDate(2025, 4, 30));
        dlg->rbPrivate->setChecked(true);
        dlg->BtnOKClick();
    };
    const int before = Requests("saveTaskWS");
    Window->tbtnAddTaskClick();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(Host.messages.last().contains("category"));
    // Two presses of OK, one request: the refused one sent nothing.
    ASSERT_EQ(Requests("saveTaskWS"), before + 1);
    xml = Server.Service.Requests("saveTaskWS").last().Param("strTaskXML");
    // Both ways of writing the name are valid XML, so either is accepted.
    EXPECT_TRUE(xml.contains("<assignedTo><![CDATA[other]]></assignedTo>") || xml.contains("<assignedTo>other</assignedTo>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("04-30-2025"));
    EXPECT_TRUE(xml.contains("<isPublic>0</isPublic>"));
    // In this mode a task belongs to a node without a document, so no page is written at all.
    EXPECT_FALSE(xml.contains("<pageNum>"));
    EXPECT_TRUE(xml.contains("look at it"));
}

TEST_F(NotesWindowTest, AFailedTaskSaveKeepsTheEditorOpen)
{
    Window->ShowNoteOrTask = swTaskWithoutDoc;
    Window->RefreshNotesOrTasks();
    Server.Service.SetHostile(TReviewHostile::Fault, "saveTaskWS");
    bool stayedOpen = false;
    Host.onDialog = [&stayedOpen](QDialog* d) {
        auto* dlg = static_cast<TFrmEditTask*>(d);
        // The text gets the dialog past its own checks, so that the save really reaches the
        // failing service.
        dlg->MMJobDesc->setPlainText("job");
        dlg->BtnOKClick();
        // Read while the dialog is still being handled: it is not accepted, its own IsOK is unset,
        // and OK can be pressed again.
        stayedOpen = dlg->result() != QDialog::Accepted && !dlg->IsOK && dlg->BtnOK->isEnabled();
    };
    Window->tbtnAddTaskClick();
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(Host.messages.last().contains("could not be saved"));
    // The host starts with the timer off, so true shows that the window switched it on, even
    // though the save failed.
    EXPECT_TRUE(Host.timerOn);
}

TEST_F(NotesWindowTest, AFailedReadIsSaidInTheWindow)
{
    Server.Service.SetHostile(TReviewHostile::Fault, "getNotesByQueryWS");
    Window->RefreshNotesTree();
    // A failed read must not look like a document without notes, so the window keeps the reason
    // and shows its label.
    EXPECT_FALSE(Window->ServiceReadFailure.isEmpty());
    EXPECT_FALSE(Window->lbServiceState->isHidden());
    Server.Service.ClearHostile();
    // The tab has not changed, so preHandle is cleared to make the window ask the service again.
    Window->preHandle = 0;
    Window->RefreshNotesTree();
    EXPECT_TRUE(Window->ServiceReadFailure.isEmpty());
}

TEST_F(NotesWindowTest, TasksReportOpensSortedByCategoryDescending)
{
    // Added in rising order, so finding the last one on top proves that the list was sorted
    // downwards.
    for (const char* cat : {"Clinical", "Quality", "Regulatory"}) {
        TTask t;
        t.AnnotatedObject->ectdNum = "";
        t.taskCategory = cat;
        t.createdBy = "tester";
        t.status = "Open";
        Server.Service.AddRecord(t.ToXML());
    }
    TFrmTaskReport report(nullptr, &Host);
    report.FormShow();
    ASSERT_EQ(report.LVTasks->topLevelItemCount(), 3);
    EXPECT_EQ(report.LVTasks->topLevelItem(0)->text(0), "Regulatory");
    EXPECT_EQ(report.nSortColIndex, 0);
    // -1 stands for descending, in line with the order of the rows checked above.
    EXPECT_EQ(report.nSortDescOrAsc, -1);
    // Changing the choice filters the list by itself, with no further call from the test.
    report.CBTaskCategory->setCurrentIndex(report.CBTaskCategory->findText("Quality"));
    EXPECT_EQ(report.LVTasks->topLevelItemCount(), 1);
}

} // namespace

namespace {

TEST_F(NotesWindowTest, ReadOnlyUsersAndNotesWithRepliesKeepTheirSettings)
{
    SeedNotes();
    Window->RefreshNotesTree();
    // a note with replies: its visibility and level stay as they are
    Focus("2");
    // Note 2 has reply 4, so its text can be edited while visibility and level are locked.
    Window->tbtnEditClick();
    EXPECT_EQ(Window->MMNote->toPlainText(), "comment 2");
    EXPECT_FALSE(Window->rbPublic->isEnabled());
    EXPECT_FALSE(Window->gbLevel->isEnabled());
    Window->btnCancelCommClick();
    EXPECT_FALSE(Window->isOperating);
    // Opening and cancelling the editor sends nothing to the service.
    EXPECT_EQ(Requests("saveNoteWS"), 0);
    // "1": a click disables every note button and leaves the memo empty
    Facade.GlobalUser()->privilege->reviewNote = "1";
    // Cleared because the memo was filled with note 2 just before. Otherwise old text could be
    // taken for text loaded by this click.
    Window->MMNote->clear();
    Focus("1");
    Window->VSTNotesClick();
    for (QToolButton* b : {Window->tbtnNew, Window->tbtnReply, Window->tbtnEdit, Window->tbtnDelete})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Window->MMNote->toPlainText().isEmpty());
    // a page group turns the document to its page
    Facade.GlobalUser()->privilege->reviewNote = "2";
    TVirtualStringTree* tree = Window->VSTNotes->Tree();
    // Page groups have no note id, so Focus cannot find them and the tree is searched by kind and
    // page instead.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TNoteNodeInfo* r = tree->GetNodeData<TNoteNodeInfo>(n);
        if (r->NodeKind == nkPageGroup && r->PageNum == "10")
            tree->SetFocusedNode(n);
    }
    Window->VSTNotesClick();
    EXPECT_EQ(Host.goTo, 10);
    // The window records the page it jumped to as the current one. It also takes 10 as the place
    // for a new note, the value that New reads in the page test above.
    EXPECT_EQ(Window->prePageNum, 10);
    EXPECT_EQ(Window->isDocOrPage, 10);
}

} // namespace

namespace {

TEST_F(NotesWindowTest, NotesWindowsPresetTheirDatesAndRefuseAnInvertedRange)
{
    {
        TFrmNoteSearching search(nullptr, &Host);
        // Called by hand, since the form is created but not shown.
        search.FormShow();
        EXPECT_EQ(search.dtpTimeFrom->DateTime().date(), QDate::currentDate());
        EXPECT_EQ(search.dtpTimeTo->DateTime().date(), QDate::currentDate());
        // The pickers show today but are unchecked, so the preset dates limit nothing until the
        // user checks them.
        EXPECT_FALSE(search.dtpTimeFrom->Checked());
    }
    // notes of the whole application: without a parser the reports ask for the
    // application with an empty number, so these notes carry none
    TNote n;
    n.annotatedObject->ectdNum = "";
    n.annotatedObject->ectdSeqNum = "0002";
    n.comment = "Spelling on the label";
    n.author = "tester";
    n.createTime = "02-03-2024 10:00:00";
    // The note is stored as XML, so the same object can be changed and stored again for the next
    // two records.
    Server.Service.AddRecord(n.ToXML());
    n.comment = "Private remark";
    n.author = "other";
    n.isPublic = "0";
    n.createTime = "05-06-2024 10:00:00";
    Server.Service.AddRecord(n.ToXML());
    n.comment = "Late remark";
    n.isPublic = "1";
    n.createTime = "07-08-2024 18:00:00";
    Server.Service.AddRecord(n.ToXML());

    TFrmCommentsDocReport report(nullptr, &Host);
    report.FormShow();
    EXPECT_EQ(report.LVComments->topLevelItemCount(), 2); // the other user's private note never
    // The presets span the notes that are listed: from the start of the day of the oldest to the
    // last second of the day of the newest. The private note of May plays no part.
    EXPECT_EQ(report.dtpTimeFrom->DateTime(), QDateTime(QDate(2024, 2, 3), QTime(0, 0, 0)));
    EXPECT_EQ(report.dtpTimeTo->DateTime(), QDateTime(QDate(2024, 7, 8), QTime(23, 59, 59)));
    // From and To on the same day list that whole day
    report.dtpTimeFrom->SetDateTime(QDateTime(QDate(2024, 7, 8), QTime(0, 0, 0)));
    // To still holds its preset, the last second of July 8. Together they cover that whole day,
    // and the note of 18:00 falls inside.
    report.dtpTimeFrom->SetChecked(true);
    report.dtpTimeTo->SetChecked(true);
    ASSERT_EQ(report.LVComments->topLevelItemCount(), 1);
    EXPECT_EQ(report.LVComments->topLevelItem(0)->text(0), "Late remark");
    // To before From: the warning, the picker used unchecked, the list refilled
    report.dtpTimeTo->SetDateTime(QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59)));
    // The argument names the picker just used. To is now July 1 and From July 8, so it is this
    // picker that gets unchecked.
    report.CheckDateRange(report.dtpTimeTo);
    EXPECT_FALSE(report.dtpTimeTo->Checked());
    EXPECT_TRUE(Host.messages.last().contains("before"));
    // From remains checked at July 8, so one note is left and not both.
    EXPECT_EQ(report.LVComments->topLevelItemCount(), 1);

    TFrmNoteSearching search(nullptr, &Host);
    search.FormShow();
    // The text is found in the sequence number that each of the three notes carries. Two rows come
    // back, since the private one is kept out of searches too.
    search.SearchNotes("0002");
    EXPECT_EQ(search.LVComments->topLevelItemCount(), 2);
    // Two comments contain the word, but one belongs to the other user's private note.
    search.SearchNotes("remark");
    EXPECT_EQ(search.LVComments->topLevelItemCount(), 1);
    search.dtpTimeFrom->SetChecked(true);
    search.dtpTimeTo->SetChecked(true);
    // From shows today, as the first search window did, so any date in 2020 comes before it.
    search.dtpTimeTo->SetDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // Emptied first, so that rows left from the last search cannot hide whether the button filled
    // the list.
    search.LVComments->clear();
    search.btnSearchClick();
    EXPECT_EQ(search.LVComments->topLevelItemCount(), 0); // nothing searched
    EXPECT_TRUE(Host.messages.last().contains("before"));
}

} // namespace
