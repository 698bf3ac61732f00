// The facade against the test review service: the requests as received, the
// answers, the failures and the hostile answers.
#include "review_fixture.h"

#include "core/folders/folders.h"

#include <QDirIterator>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace {

// ---------------------------------------------------------------- the requests

TEST_F(ReviewServiceTest, TheTwentyTwoRequestsAsReceived)
{
    Login();
    // The objects are declared ahead of the table because its functions capture them by reference
    // and run only in the loop below.
    TAnnotatedObject object;
    Leaf(&object);
    TNote note;
    Leaf(note.annotatedObject.get());
    note.author = "tester";
    TTask task;
    Leaf(task.AnnotatedObject.get());
    task.createdBy = task.modifiedBy = "tester";
    TReviewStatus status;
    Leaf(status.annotatedObject.get());
    TMyReviewStatus entry;
    entry.userName = "tester";
    Leaf(entry.reviewStatus->annotatedObject.get());
    TObjectList<TMyReviewStatus> entries;
    const std::unique_ptr<IAnnotationWS> port = GetAnnotationWS(false, Server.SoapURL());

    // Each row gives the operation and parameter names as they must arrive at the service, so
    // their spelling, "Satus" included, is part of the protocol. The calls run in table order
    // against one service, and an exception from any of them would end the test.
    const struct {
        const char* operation;
        QStringList params;
        std::function<void()> call;
    } cases[] = {
        {"deleteMyReviewSatusListWS", {"strReviewStatusList"}, [&] { Facade.RemoveMyReviewSatusList({&entry}); }},
        {"getMyReviewStatusListWS", {"strUserName"}, [&] { Facade.GetMyReviewStatusList(entries, "tester"); }},
        {"getAllTaskStatusesWS", {}, [&] { Facade.GetAllTaskStatuses(); }},
        {"getAllReviewTaskUsersWS", {}, [&] { Facade.GetAllReviewTaskUserNames(); }},
        {"saveOrUpdateMyReviewStatusListWS", {"strReviewStatusList"}, [&] { Facade.SaveOrUpdateMyReviewStatusList({&entry}); }},
        {"deleteTaskWS", {"strTaskXML"}, [&] { Facade.DeleteTask(&task); }},
        {"getNoteIndicationWS", {"strAnnoObjectXml", "lastModifiedTime", "userName"},
         [&] { Facade.GetNoteIndications("eu", "EU-001", "EU-001", "", true); }},
        {"saveNoteWS", {"strNoteXML"}, [&] { Facade.SaveNote(&note); }},
        {"deleteNoteWS", {"strNoteXML"}, [&] { Facade.DeleteNote(&note); }},
        {"getAllTaskCategoryWS", {}, [&] { Facade.GetAllTaskCategories(); }},
        {"loginWS", {"strUserName", "strPassword"}, [&] { Facade.VerfiyLogin(Server.SoapURL(), "tester", "x"); }},
        {"getAllUsersWS", {}, [&] { Facade.GetAllUserNames(); }},
        {"updateReviewStatusWS", {"strReviewStatusXml"}, [&] { Facade.SaveReviewStatus(&status); }},
        {"saveTaskWS", {"strTaskXML"}, [&] { Facade.SaveTask(&task); }},
        {"getTaskByQueryWS", {"strObjAnnOnXML", "userName"}, [&] { Facade.GetAllTasks(&object); }},
        {"test", {}, [&] { Facade.DoTest(); }},
        {"updateReviewStatusListWS", {"strReviewStatusXml"}, [&] { Facade.UpdateReviewStatusList({&status}); }},
        {"getTaskIndicationWS", {"strAnnoObjectXml", "lastModifiedTime", "userName"},
         [&] { Facade.GetTaskIndications("eu", "EU-001", "EU-001", "", false); }},
        {"getAnnoFlagWS", {}, [&] { Facade.GetAnnoFlagConst(); }},
        {"getNotesByQueryWS", {"strObjAnnOnXML", "userName"}, [&] { Facade.GetAllNotes(&object); }},
        {"getSingleReviewStatus", {"strObjAnnOnXML"}, [&] { Facade.GetReviewStatus(&object); }},
        {"getReviewStatusIndicationWS", {"strAnnoObjectXml", "lastModifiedTime"},
         [&] { Facade.GetReviewStatusIndications("eu", "EU-001", "EU-001", "", true); }},
    };
    // Keeps the table complete: dropping a row would otherwise go unnoticed, as the loop simply
    // runs over what is there.
    ASSERT_EQ(std::size(cases), 22u);
    for (const auto& c : cases) {
        c.call();
        // The most recent request as the service took it in, so the checks see what went over the
        // wire and not what the facade meant to send.
        const TReviewRequest r = Last();
        EXPECT_EQ(r.Path, "/ovrix") << c.operation;
        EXPECT_EQ(r.Operation, c.operation);
        EXPECT_EQ(r.Namespace, GetReviewSettings().ServiceNamespace) << c.operation;
        QStringList names;
        for (const auto& p : r.Params)
            names << p.first;
        // List equality also compares the order, so parameters sent in a different sequence fail
        // here too.
        EXPECT_EQ(names, c.params) << c.operation;
        // Two separate checks: the header must be present, and its value must be a pair of quotes,
        // the quoted form of an empty action.
        EXPECT_TRUE(r.HasSoapAction) << c.operation;
        EXPECT_EQ(r.SoapAction, "\"\"") << c.operation;
        EXPECT_EQ(r.ContentType, "text/xml; charset=utf-8") << c.operation;
    }
    // the values as they were sent
    Facade.GetAllNotes(&object);
    // Param gives the value after the envelope has been parsed, so equality with ToXML shows that
    // the document survives being embedded as text.
    EXPECT_EQ(Last().Param("strObjAnnOnXML"), object.ToXML());
    EXPECT_EQ(Last().Param("userName"), "tester");
    Facade.SaveNote(&note);
    EXPECT_EQ(Last().Param("strNoteXML"), note.ToXML());
    // An empty list still leads to a request, with an empty list element as its value.
    Facade.UpdateReviewStatusList({});
    EXPECT_EQ(Last().Param("strReviewStatusXml"), "<list></list>");
}

TEST_F(ReviewServiceTest, EndpointAndServiceDescription)
{
    auto p = GetAnnotationWS();
    EXPECT_EQ(p->URL, "http://127.0.0.1:8888/Ovrix/AnnotationWS");
    // With true the port also gets the location of the service description and the service and
    // port names; the address used for calls remains the same.
    p = GetAnnotationWS(true);
    EXPECT_EQ(p->WSDLLocation, "http://127.0.0.1:8888/Ovrix/AnnotationWS?wsdl");
    EXPECT_EQ(p->Service, "AnnotationWSImplService");
    EXPECT_EQ(p->Port, "AnnotationWSImplPort");
    EXPECT_EQ(p->URL, "http://127.0.0.1:8888/Ovrix/AnnotationWS");
    p = GetAnnotationWS(false, "https://host/x");
    EXPECT_EQ(p->URL, "https://host/x");
    // An empty address is accepted and stored as it is. A facade that was never given one fails
    // only when it is called, with the same exception type as the other service errors.
    EXPECT_TRUE(Facade.SetServiceURL(""));
    EXPECT_EQ(Facade.ServiceURL(), "");
    TOvrixInterface unset;
    EXPECT_THROW(unset.DoTest(), EReviewServiceError);
}

TEST_F(ReviewServiceTest, ParametersAreEscapedText)
{
    Login();
    TAnnotatedObject object;
    // A leaf ID that would close its own element and open a second one if it were written without
    // escaping.
    Leaf(&object)->leafId = "x</leafId><leafId>y";
    Facade.GetAllNotes(&object);
    const TReviewRequest r = Last();
    EXPECT_EQ(r.Param("strObjAnnOnXML"), object.ToXML());
    // There are two levels of escaping. The ID is escaped inside the object document, and that
    // document is escaped again as a parameter value. In the raw body the outer tags therefore
    // appear as &lt;annotatedObject&gt;; after one decoding the tags are real and the ID is still
    // escaped.
    EXPECT_TRUE(r.Body.contains("&lt;annotatedObject&gt;"));
    EXPECT_TRUE(r.Param("strObjAnnOnXML").contains("<leafId>x&lt;/leafId&gt;&lt;leafId&gt;y</leafId>"));
}

// ---------------------------------------------------------------- login and users

TEST_F(ReviewServiceTest, LoginBothWaysAndUsersBothWays)
{
    // The second argument sets the privileges, seen below as createTask "1", while tester has "2".
    // The equals sign in the name takes the login through the percent rewrite.
    AddUser("a=b", "1");
    auto viaServlet = Facade.VerfiyLogin(Server.ServletURL(), "tester");
    ASSERT_TRUE(viaServlet);
    EXPECT_EQ(viaServlet->userName, "tester");
    EXPECT_EQ(viaServlet->privilege->reviewNote, "2");
    EXPECT_EQ(viaServlet->displayName->firstName, "Test");
    // The servlet way takes no password from the caller. The URL builder writes the word null
    // there, and the service records asterisks for whatever arrives.
    EXPECT_EQ(Last().Query, "login&username=tester&password=***");

    auto viaSoap = Facade.VerfiyLogin(Server.SoapURL(), "a=b", "a=b-pw");
    ASSERT_TRUE(viaSoap);
    EXPECT_EQ(viaSoap->userName, "a=b");
    // The equals sign, %3D in URL notation, travels as 3percentD: first hex digit, the word
    // percent, second digit. The service reverses this, so the user comes back as a=b.
    EXPECT_EQ(Last().Param("strUserName"), "a3percentDb");
    EXPECT_EQ(viaSoap->privilege->createTask, "1");
    // A refused login is an empty result and not an exception, on both ways; callers have to test
    // the pointer.
    EXPECT_FALSE(Facade.VerfiyLogin(Server.SoapURL(), "a=b", "wrong"));
    EXPECT_FALSE(Facade.VerfiyLogin(Server.ServletURL(), "nobody"));

    const TObjectList<TUserNameItem> soapUsers = Facade.GetAllUserNames();
    const TObjectList<TUserNameItem> servletUsers = Facade.GetAllUserNames(Server.ServletURL());
    ASSERT_EQ(soapUsers.Count(), 2);
    ASSERT_EQ(servletUsers.Count(), 2);
    EXPECT_EQ(servletUsers[0]->userName, "tester");
    EXPECT_EQ(servletUsers[0]->displayname, "Test Reviewer");
    EXPECT_EQ(soapUsers[1]->userName, "a=b");
    // Both users may take tasks, so the two lists have the same length here; the privilege "1" is
    // enough to be listed.
    EXPECT_EQ(Facade.GetAllReviewTaskUserNames(Server.ServletURL()).Count(), 2);
    EXPECT_EQ(Last().Query, "get_all_review_task_users");
    EXPECT_EQ(Facade.GetAllReviewTaskUserNames().Count(), 2);
}

TEST_F(ReviewServiceTest, ServletTextsAndThePercentRewrite)
{
    // Seven characters are rewritten by moving the percent sign between the two hex digits of
    // their code, so & (%26) becomes 2percent6 and % itself (%25) becomes 2percent5. Blanks stay
    // as they are at this stage.
    EXPECT_EQ(EscapeServiceText("& = + # ; ' %"), "2percent6 3percentD 2percentB 2percent3 3percentB 2percent7 2percent5");
    // The rewrite comes first and the usual URL encoding second. Its results are plain letters and
    // digits, which the encoding leaves alone, so only the blanks between them turn into %20.
    EXPECT_EQ(TOvrixInterface::ServletLoginURL("http://h/s?", "& = + # ; ' %"),
              "http://h/s?login&username=2percent6%203percentD%202percentB%202percent3%203percentB%202percent7%202percent5"
              "&password=null");
    // Characters outside the seven get ordinary encoding of their UTF-8 bytes: ü becomes %C3%BC,
    // the slash %2F and the question mark %3F.
    EXPECT_EQ(TOvrixInterface::ServletLoginURL("http://h/s?", "Jürgen/x?"),
              "http://h/s?login&username=J%C3%BCrgen%2Fx%3F&password=null");
    // A control character in the name gives an empty URL, the sign that no request can be made.
    EXPECT_EQ(TOvrixInterface::ServletLoginURL("http://h/s?", "a\nb"), "");
    // The list URL encodes the whole address again, so an escape already in it is doubled: %20
    // becomes %2520. The login URL behaves differently, as the check below shows.
    EXPECT_EQ(TOvrixInterface::ServletListURL("http://h/my%20servlet?", "get_all_users"),
              "http://h/my%2520servlet?get_all_users");
    // the login keeps an escape the servlet URL already holds
    EXPECT_TRUE(TOvrixInterface::ServletLoginURL("http://h/my%20servlet?", "x").startsWith("http://h/my%20servlet?"));

    // as received
    AddUser("O'Neil & Co");
    auto user = Facade.VerfiyLogin(Server.ServletURL(), "O'Neil & Co");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userName, "O'Neil & Co");
    // The query is recorded before decoding, so it shows both encodings side by side: 2percent7
    // for the apostrophe and %20 for the blanks.
    EXPECT_EQ(Last().Query, "login&username=O2percent7Neil%202percent6%20Co&password=***");

    TLogCapture log;
    // Taken before the call to show that the name with a control character never reaches the
    // service: the number of requests stays the same, the result is empty and the log gets exactly
    // one error line.
    const int before = Server.Service.Requests().size();
    EXPECT_FALSE(Facade.VerfiyLogin(Server.ServletURL(), QString("tes") + QChar(7) + "ter"));
    EXPECT_EQ(Server.Service.Requests().size(), before);
    EXPECT_EQ(log.Text().count("VerifyLogin error: "), 1);
}

// ---------------------------------------------------------------- notes, tasks, statuses

TEST_F(ReviewServiceTest, NoteTaskAndStatusRoundTrips)
{
    Login();
    TNote note;
    Leaf(note.annotatedObject.get());
    // Holds an ampersand, a less-than sign, a character outside ASCII and ]]>, which would end a
    // CDATA section early if it were written there unchanged.
    note.comment = "R&D says: a < b ]]> c – ok";
    note.author = "tester";
    note.Status = "Open";
    const QString id = Facade.SaveNote(&note);
    EXPECT_FALSE(id.isEmpty());
    TNote reply;
    Leaf(reply.annotatedObject.get());
    // A reply is an ordinary note whose pid holds the id of the note it answers, so the first note
    // has to be saved before the reply can be built.
    reply.pid = id;
    reply.comment = "reply";
    reply.author = "tester";
    const QString replyId = Facade.SaveNote(&reply);
    EXPECT_NE(replyId, id);

    TAnnotatedObject object;
    // Leaf fills the object with the same standard values as the notes above and returns it, so
    // the query asks for exactly the object they are attached to.
    const TObjectList<TNote> notes = Facade.GetAllNotes(Leaf(&object));
    ASSERT_EQ(notes.Count(), 2);
    EXPECT_EQ(notes[0]->id, id);
    EXPECT_EQ(notes[0]->comment, note.comment);
    EXPECT_EQ(notes[1]->pid, id);
    EXPECT_TRUE(notes[0]->annotatedObject->EqualTo(&object));

    TTask task;
    Leaf(task.AnnotatedObject.get());
    task.jobDescription = "Check <everything>";
    task.createdBy = task.modifiedBy = "tester";
    task.assignedTo = "tester";
    task.status = "Open";
    Facade.SaveTask(&task);
    const TObjectList<TTask> tasks = Facade.GetAllTasks(&object);
    ASSERT_EQ(tasks.Count(), 1);
    EXPECT_EQ(tasks[0]->jobDescription, "Check <everything>");
    EXPECT_FALSE(tasks[0]->id.isEmpty());
    // Deletes through the task from the list, because that copy carries the id given by the
    // service.
    Facade.DeleteTask(tasks[0]);
    EXPECT_EQ(Facade.GetAllTasks(&object).Count(), 0);

    // No status has been stored yet, which gives an empty result and not an error.
    EXPECT_FALSE(Facade.GetReviewStatus(&object));
    TReviewStatus status;
    Leaf(status.annotatedObject.get());
    status.status = "Q.C. Pass";
    Facade.SaveReviewStatus(&status);
    const auto back = Facade.GetReviewStatus(&object);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, "Q.C. Pass");
    // The test sets no user name on the status; it comes back with the user who is logged in.
    EXPECT_EQ(back->username, "tester");

    // Deletes the reply, the second note in the list; the note it answered stays.
    Facade.DeleteNote(notes[1]);
    EXPECT_EQ(Facade.GetAllNotes(&object).Count(), 1);
    EXPECT_EQ(Facade.GetAllTaskCategories(), QStringList({"Quality", "Regulatory & Labelling", "Clinical"}));
    EXPECT_EQ(Facade.GetAllTaskStatuses(), QStringList({"Open", "In Progress", "Closed"}));
    EXPECT_EQ(Facade.GetAllReviewStatus(), QStringList({"Not Reviewed", "Need Attention", "Q.C. Pass"}));
}

TEST_F(ReviewServiceTest, DocumentListSavedReadAndRemoved)
{
    Login();
    TObjectList<TMyReviewStatus> entries;
    QList<TMyReviewStatus*> three;
    for (const char* leaf : {"a", "b", "c"}) {
        // The entry belongs to entries; the list three only borrows the pointers, so entries must
        // live until the save has been made.
        auto* e = entries.Emplace();
        e->userName = "tester";
        e->reviewStatus->status = "Not Reviewed";
        Leaf(e->reviewStatus->annotatedObject.get(), leaf);
        three << e;
    }
    EXPECT_TRUE(Facade.SaveOrUpdateMyReviewStatusList(three));
    const QString sent = Last().Param("strReviewStatusList");
    // The value is the plain joining of the single documents in the order given, inside one list
    // element.
    EXPECT_EQ(sent, "<list>" + three[0]->ToXML() + three[1]->ToXML() + three[2]->ToXML() + "</list>");
    EXPECT_EQ(sent.count("<myReviewStatus>"), 3);

    TObjectList<TMyReviewStatus> list;
    list.Emplace(); // replaced, not added to
    Facade.GetMyReviewStatusList(list, "tester");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1]->reviewStatus->annotatedObject->leafId, "b");
    EXPECT_EQ(list[0]->userName, "tester");

    // Removes a and c, so b must remain. The pointers belong to list, whose content the next query
    // replaces, so they cannot be used after that.
    EXPECT_TRUE(Facade.RemoveMyReviewSatusList({list[0], list[2]}));
    Facade.GetMyReviewStatusList(list, "tester");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->reviewStatus->annotatedObject->leafId, "b");
    EXPECT_TRUE(Facade.RemoveMyReviewSatusList({}));
    EXPECT_EQ(Last().Param("strReviewStatusList"), "<list></list>");
}

TEST_F(ReviewServiceTest, DocumentListRepairsARawAmpersand)
{
    AddUser("R&D");
    auto user = Facade.VerfiyLogin(Server.ServletURL(), "R&D");
    ASSERT_TRUE(user);
    // Hands over ownership; user is empty from here on. The later calls act for this global user.
    Facade.SetGlobalUser(std::move(user));
    TMyReviewStatus e;
    e.userName = "R&D";
    // The section name itself contains text that looks like an entity, so the answer mixes such
    // text with the ampersand of the user name.
    Leaf(e.reviewStatus->annotatedObject.get())->sectionName = "a&lt;b";
    ASSERT_TRUE(Facade.SaveOrUpdateMyReviewStatusList({&e}));
    // Limited to one operation, so only the document list comes back with a raw ampersand, which
    // is not well-formed XML until it is repaired.
    Server.Service.SetHostile(TReviewHostile::RawAmp, "getMyReviewStatusListWS");
    TObjectList<TMyReviewStatus> list;
    Facade.GetMyReviewStatusList(list, "R&D");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->userName, "R&D");
    // The same list from a well-formed answer must give the same name: the repair may not touch an
    // ampersand that is already escaped.
    Server.Service.ClearHostile();
    Facade.GetMyReviewStatusList(list, "R&D");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->userName, "R&D");
}

TEST_F(ReviewServiceTest, RefusedChangesFail)
{
    AddUser("reader", "1");
    AddUser("other");
    Login();
    TNote note;
    Leaf(note.annotatedObject.get());
    // The service judges a note by its author field and not by who is logged in: tester is logged
    // in, yet the note is refused because reader has only privilege "1", and accepted for other.
    note.author = "reader";
    EXPECT_THROW(Facade.SaveNote(&note), EReviewServiceError);
    note.author = "other";
    // Storing the returned id turns the next save into a change of the existing note, which is
    // what the check on ownership needs.
    note.id = Facade.SaveNote(&note);
    note.author = "tester"; // another user's note
    EXPECT_THROW(Facade.SaveNote(&note), EReviewServiceError);

    TTask task;
    Leaf(task.AnnotatedObject.get());
    task.createdBy = task.modifiedBy = "other";
    task.assignedTo = "other";
    Facade.SaveTask(&task);
    TAnnotatedObject object;
    const TObjectList<TTask> tasks = Facade.GetAllTasks(Leaf(&object));
    ASSERT_EQ(tasks.Count(), 1);
    // For a task the acting person is modifiedBy. The steps that follow change only this field and
    // assignedTo, to go through outsider, creator and assignee in turn.
    tasks[0]->modifiedBy = "tester"; // neither creator nor assignee
    EXPECT_THROW(Facade.SaveTask(tasks[0]), EReviewServiceError);
    tasks[0]->assignedTo = "tester";
    tasks[0]->modifiedBy = "other";
    Facade.SaveTask(tasks[0]); // the creator gives it to tester
    tasks[0]->modifiedBy = "tester";
    Facade.SaveTask(tasks[0]); // the assignee may edit it
    EXPECT_THROW(Facade.DeleteTask(tasks[0]), EReviewServiceError); // but not delete it

    auto reader = Facade.VerfiyLogin(Server.ServletURL(), "reader");
    // The status below names no user, so the global user has to be switched to test it with
    // reader's rights.
    Facade.SetGlobalUser(std::move(reader));
    TReviewStatus status;
    Leaf(status.annotatedObject.get());
    status.status = "Q.C. Pass";
    EXPECT_THROW(Facade.SaveReviewStatus(&status), EReviewServiceError);
    // The list form reports a refusal by returning false, where the single form above throws.
    // Either way nothing is stored, as the count of 0 confirms.
    EXPECT_FALSE(Facade.UpdateReviewStatusList({&status}));
    EXPECT_EQ(Server.Service.Count("reviewStatus"), 0);
    // the document list needs a review-status privilege other than "0": "1" keeps one
    TMyReviewStatus entry;
    // Entries of the document list are judged by their own userName.
    entry.userName = "reader";
    Leaf(entry.reviewStatus->annotatedObject.get());
    EXPECT_TRUE(Facade.SaveOrUpdateMyReviewStatusList({&entry}));
    EXPECT_EQ(Server.Service.Count("myReviewStatus"), 1);
    AddUser("nobody", "0");
    Facade.SetGlobalUser(Facade.VerfiyLogin(Server.ServletURL(), "nobody"));
    TMyReviewStatus refused;
    refused.userName = "nobody";
    Leaf(refused.reviewStatus->annotatedObject.get());
    EXPECT_FALSE(Facade.SaveOrUpdateMyReviewStatusList({&refused}));
    // The stored entry is now presented under a user without the privilege. The removal is
    // refused, so the count stays at 1.
    entry.userName = "nobody";
    EXPECT_FALSE(Facade.RemoveMyReviewSatusList({&entry}));
    EXPECT_EQ(Server.Service.Count("myReviewStatus"), 1);
}

// ---------------------------------------------------------------- indications

TEST_F(ReviewServiceTest, IndicationsWithAndWithoutStamp)
{
    Login();
    // Two leaves with one note, one task and one status each, so the three indication queries have
    // the same expected shape: two items, a before b.
    for (const char* leaf : {"a", "b"}) {
        TNote n;
        Leaf(n.annotatedObject.get(), leaf);
        n.author = "tester";
        n.Status = "Open";
        Facade.SaveNote(&n);
        TTask t;
        Leaf(t.AnnotatedObject.get(), leaf);
        t.createdBy = t.modifiedBy = t.assignedTo = "tester";
        t.status = "Open";
        Facade.SaveTask(&t);
        TReviewStatus s;
        Leaf(s.annotatedObject.get(), leaf);
        s.status = "Need Attention";
        Facade.SaveReviewStatus(&s);
    }
    // another application's records are not listed
    TNote elsewhere;
    Leaf(elsewhere.annotatedObject.get())->ectdNum = "US-9";
    elsewhere.author = "tester";
    Facade.SaveNote(&elsewhere);

    EXPECT_EQ(Facade.NoteTimeStamp(), "");
    // The last argument chooses whether the stored time stamp is sent. With false the service gets
    // an empty one and returns all items of the application.
    const TObjectList<TNoteIndication> notes = Facade.GetNoteIndications("eu", "EU-001", "EU-001", "", false);
    ASSERT_EQ(notes.Count(), 2);
    EXPECT_EQ(notes[0]->count, "1");
    EXPECT_EQ(notes[0]->openNoteCount, "1");
    EXPECT_EQ(notes[0]->myOpenNoteCount, "1");
    EXPECT_EQ(notes[0]->author, "tester");
    EXPECT_EQ(notes[1]->AnnotatedObject->leafId, "b");
    EXPECT_EQ(Last().Param("lastModifiedTime"), "");
    EXPECT_EQ(Last().Param("userName"), "tester");
    const QString stamp = Facade.NoteTimeStamp();
    EXPECT_EQ(stamp, QString::number(Server.Service.Clock())); // stored from a query without stamp

    // with the stamp: only what changed since
    EXPECT_EQ(Facade.GetNoteIndications("eu", "EU-001", "EU-001", "", true).Count(), 0);
    EXPECT_EQ(Last().Param("lastModifiedTime"), stamp);
    TNote later;
    Leaf(later.annotatedObject.get(), "b");
    later.author = "tester";
    Facade.SaveNote(&later);
    const TObjectList<TNoteIndication> changed = Facade.GetNoteIndications("eu", "EU-001", "EU-001", "0001", true);
    ASSERT_EQ(changed.Count(), 1);
    // An item reports the full state of its object and not just the difference: b had one note,
    // got another, and comes back with a count of 2.
    EXPECT_EQ(changed[0]->count, "2");

    const TObjectList<TTaskIndication> tasks = Facade.GetTaskIndications("eu", "EU-001", "EU-001", "", false);
    ASSERT_EQ(tasks.Count(), 2);
    EXPECT_EQ(tasks[0]->count, "1");
    EXPECT_EQ(tasks[0]->myOpenTaskCount, "1");
    EXPECT_EQ(tasks[0]->assignedTo, "tester");
    EXPECT_FALSE(Facade.TaskTimeStamp().isEmpty());
    EXPECT_EQ(Facade.GetTaskIndications("eu", "EU-001", "EU-001", "", true).Count(), 0);

    const TObjectList<TReviewStatusIndication> statuses =
        Facade.GetReviewStatusIndications("eu", "EU-001", "EU-001", "", false);
    ASSERT_EQ(statuses.Count(), 2);
    EXPECT_EQ(statuses[1]->status, "Need Attention");
    EXPECT_EQ(statuses[1]->userName, "tester");
    EXPECT_EQ(Last().Params.size(), 2); // no user name
    const QString statusStamp = Facade.ReviewStatusTimeStamp();
    EXPECT_FALSE(statusStamp.isEmpty());

    // an answer without stamp, or with another root, keeps the stored stamp
    Server.Service.IndicationStamp = false;
    TNote more;
    Leaf(more.annotatedObject.get(), "c");
    more.author = "tester";
    Facade.SaveNote(&more);
    EXPECT_EQ(Facade.GetNoteIndications("eu", "EU-001", "EU-001", "", true).Count(), 1);
    // Saving the third note moved the service clock on by one. The stamp still has the value from
    // the query that reported the change to b, so that query, sent with a stamp, renewed the
    // stored one as well.
    EXPECT_EQ(Facade.NoteTimeStamp(), QString::number(Server.Service.Clock() - 1));
    // Given without an operation name, so it applies to whichever call comes next. An answer with
    // an unexpected root element yields an empty list and leaves the stamp alone.
    Server.Service.SetHostile(TReviewHostile::ForeignRoot);
    EXPECT_EQ(Facade.GetReviewStatusIndications("eu", "EU-001", "EU-001", "", false).Count(), 0);
    EXPECT_EQ(Facade.ReviewStatusTimeStamp(), statusStamp);
}

// The service keeps the indication items ready between changes: every answer
// must be byte for byte the one written afresh, after added, replaced and
// removed records, for each stamp, sequence, user and stamp setting.
TEST_F(ReviewServiceTest, ReadyIndicationAnswersAreTheFreshlyWrittenOnes)
{
    Login();
    AddUser("ann");
    TTestReviewService& service = Server.Service;
    // The records are written as XML and put into the service directly, which allows combinations
    // of author, assignee and application that the facade's user checks might refuse.
    const auto object = [](const QString& leaf, const QString& seq = "0001", const QString& app = "EU-001") {
        return "<annotatedObject><objectType>Leaf</objectType><ectdNum>" + app + "</ectdNum><ectdSeqNum>" + seq +
               "</ectdSeqNum><sectionName>m1-eu</sectionName><leafId>" + leaf + "</leafId><relativePath>" + seq +
               "/" + leaf + ".pdf</relativePath><eCTDPath>" + app + "</eCTDPath><region>eu</region></annotatedObject>";
    };
    // Returns the id of the record. Without an id a new note is added; with one the stored note is
    // replaced. The comment holds escaped characters and a letter outside ASCII, so differences in
    // escaping or encoding would show in the comparison.
    const auto note = [&](const QString& leaf, const QString& author, const QString& status,
                          const QString& seq = "0001", const QString& id = QString()) {
        return service.AddRecord("<note>" + (id.isEmpty() ? QString() : "<id>" + id + "</id>") + object(leaf, seq) +
                                 "<comment>R&amp;D &lt;x&gt; é</comment><author>" + author + "</author><status>" +
                                 status + "</status></note>");
    };
    const auto task = [&](const QString& leaf, const QString& assignee, const QString& status) {
        return service.AddRecord("<task>" + object(leaf) + "<createdBy>tester</createdBy><assignedTo>" + assignee +
                                 "</assignedTo><status>" + status + "</status></task>");
    };
    const auto status = [&](const QString& leaf, const QString& word, const QString& seq = "0001") {
        return service.AddRecord("<reviewStatus><username>ann &amp; co</username><status>" + word + "</status>" +
                                 object(leaf, seq) + "</reviewStatus>");
    };
    // Builds the SOAP request by hand so that stamp and user can be chosen freely, even as values
    // the facade would not send. The object document is a text parameter and has to be escaped.
    // The review status operation takes no user name, so that element is left out for it.
    const auto request = [&](const QString& op, const QString& seq, const QString& stamp, const QString& user) {
        QString params = "<strAnnoObjectXml>" +
                         EscapeXmlText(TOvrixInterface::GetAppAnnoXMLString("eu", "EU-001", "EU-001", seq)) +
                         "</strAnnoObjectXml><lastModifiedTime>" + stamp + "</lastModifiedTime>";
        if (op != "getReviewStatusIndicationWS")
            params += "<userName>" + user + "</userName>";
        TPortalRequest r;
        r.Method = "POST";
        r.Path = "/ovrix";
        r.Body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/"
                  "soap/envelope/\"><soap:Body><ns:" +
                  op + " xmlns:ns=\"" + service.Namespace + "\">" + params + "</ns:" + op +
                  "></soap:Body></soap:Envelope>")
                     .toUtf8();
        return r;
    };
    int compared = 0;
    // Compares the two ways of answering for 3 operations, 3 sequences, 3 stamps, 3 users and 2
    // stamp settings, 162 requests for each step.
    const auto compareAll = [&](const char* step) {
        SCOPED_TRACE(step);
        // A stamp shortly before the present, so once enough records exist only part of them
        // counts as changed.
        const QString mid = QString::number(service.Clock() - 2);
        for (const char* op : {"getNoteIndicationWS", "getTaskIndicationWS", "getReviewStatusIndicationWS"})
            for (const QString& seq : {QString(), QString("0001"), QString("0009")})
                for (const QString& stamp : {QString(), mid, QString("not a number")})
                    for (const QString& user : {QString("tester"), QString("ann"), QString()})
                        for (const bool withStamp : {true, false}) {
                            service.IndicationStamp = withStamp;
                            const TPortalRequest r = request(op, seq, stamp, user);
                            // The answer from the kept items comes first, then the same request
                            // with keeping turned off. It is turned on again straight away, so
                            // that the record changes between the steps meet kept items and have
                            // to update them.
                            service.KeepIndicationsReady = true;
                            const TPortalReply ready = service.Handle(r);
                            service.KeepIndicationsReady = false;
                            const TPortalReply fresh = service.Handle(r);
                            service.KeepIndicationsReady = true;
                            // A failed assertion leaves only this function and not the test, so a
                            // step can end early; the count of comparisons at the end covers that.
                            ASSERT_EQ(ready.Status, 200) << op;
                            ASSERT_EQ(ready.Body.toStdString(), fresh.Body.toStdString()) << op << " seq " << seq.toStdString() << " stamp "
                                                              << stamp.toStdString() << " user " << user.toStdString();
                            ++compared;
                        }
        service.IndicationStamp = true;
    };
    compareAll("empty");
    // added records: several per object, open and closed, other owners, sequences and applications
    const QString first = note("a", "tester", "Open");
    note("a", "ann", "Open");
    note("a", "tester", "Closed");
    note("b", "ann", "Open", "0002");
    // Written for another application, so it must not turn up in the answers for EU-001.
    service.AddRecord("<note>" + object("a", "0001", "US-9") + "<author>tester</author><status>Open</status></note>");
    const QString firstTask = task("a", "tester", "Open");
    task("a", "ann", "Closed");
    task("c", "ann", "Open");
    status("a", "Q.C. Pass");
    status("b", "Need Attention", "0002");
    compareAll("added");
    // replaced: a note closed through its id, a status changed in place (its object first stored)
    note("a", "tester", "Closed", "0001", first);
    // A status has no id here; a second one for the same object takes the place of the first.
    status("a", "Need Attention");
    compareAll("replaced");
    // added after a rebuild, onto items made again
    note("d", "tester", "Open");
    note("a", "ann", "Open");
    status("d", "Q.C. Pass");
    compareAll("added after a rebuild");
    // removed: the first note of "a" and a task, so "a" moves behind the objects first stored after it
    TNote gone;
    // The id alone identifies the note to delete. The task below also needs modifiedBy, since only
    // its creator, tester, may delete it.
    gone.id = first;
    Facade.DeleteNote(&gone);
    TTask goneTask;
    goneTask.id = firstTask;
    goneTask.modifiedBy = "tester";
    Facade.DeleteTask(&goneTask);
    compareAll("removed");
    // Five steps of 162 comparisons make 810. A smaller number means that a step broke off or was
    // not run.
    EXPECT_EQ(compared, 5 * 3 * 3 * 3 * 3 * 2);
}

TEST(ReviewAppDocumentTest, GetAppAnnoXMLString)
{
    // The arguments are region, path, application number and sequence. Number and path are written
    // in CDATA sections, so A&B appears unchanged, while the sequence is escaped as ordinary text,
    // as the second check shows. Unused elements are still written, only empty.
    EXPECT_EQ(TOvrixInterface::GetAppAnnoXMLString("eu", "path/A&B", "EU-001", "0002"),
              "<annotatedObject><objectType></objectType><ectdNum><![CDATA[EU-001]]></ectdNum>"
              "<ectdSeqNum>0002</ectdSeqNum><sectionName></sectionName><leafId></leafId>"
              "<relativePath></relativePath><pageNum></pageNum><eCTDPath><![CDATA[path/A&B]]></eCTDPath>"
              "<region>eu</region></annotatedObject>");
    EXPECT_TRUE(TOvrixInterface::GetAppAnnoXMLString("e<u", "", "", "0<1").contains("<ectdSeqNum>0&lt;1</ectdSeqNum>"));
}

TEST(ReviewUserNamesTest, UserNamesDocument)
{
    TOvrixInterface facade;
    // Every child of the root makes one item, whatever its element name. Missing values become
    // empty strings, so the empty b element still counts and the list has three items.
    const TObjectList<TUserNameItem> items = facade.GetCommonUserNames(
        "<usernames><a><username>x</username><displayname>X X</displayname></a><b/><c><username>y</username></c>"
        "</usernames>");
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[0]->displayname, "X X");
    EXPECT_EQ(items[1]->userName, "");
    EXPECT_EQ(items[1]->displayname, "");
    EXPECT_EQ(items[2]->userName, "y");
    // Blank text and a document with another root both give an empty list and no exception.
    EXPECT_EQ(facade.GetCommonUserNames("  ").Count(), 0);
    EXPECT_EQ(facade.GetCommonUserNames("<other><a><username>x</username></a></other>").Count(), 0);
}

} // namespace

namespace {

TEST_F(ReviewServiceTest, NoPasswordInLogRequestLogOrDataFolder)
{
    // Contains an ampersand, so it could show up raw or escaped in different places. Several
    // checks below therefore look for its first part only, which reads the same in any of these
    // encodings.
    const QString password = "s3cret-Pass&word";
    TReviewUser u;
    u.userName = "alice";
    u.password = password;
    Server.Service.AddUser(u);
    // Started before the first login, so that everything logged by the successful and the failing
    // logins is captured.
    TLogCapture log;
    auto user = Facade.VerfiyLogin(Server.SoapURL(), "alice", password);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password, password); // kept in memory
    EXPECT_TRUE(Facade.VerfiyLogin(Server.ServletURL(), "alice"));
    // The failing logins matter because an error message could quote the request. A fault and an
    // unreadable answer are both tried, as they take different paths to the exception.
    Server.Service.SetHostile(TReviewHostile::Fault, "loginWS");
    EXPECT_THROW(Facade.VerfiyLogin(Server.SoapURL(), "alice", password), EReviewServiceError);
    Server.Service.SetHostile(TReviewHostile::Malformed, "loginWS");
    EXPECT_THROW(Facade.VerfiyLogin(Server.SoapURL(), "alice", password), EReviewServiceError);
    Facade.SetGlobalUser(std::move(user));

    // Makes sure that something was logged at all; on an empty log the next check would pass
    // without meaning.
    EXPECT_FALSE(log.Text().isEmpty());
    EXPECT_FALSE(log.Text().contains(password)) << log.Text().toStdString();
    for (const TReviewRequest& r : Server.Service.Requests()) {
        EXPECT_FALSE(r.Body.contains("s3cret")) << r.Body.constData();
        EXPECT_FALSE(r.Query.contains("s3cret"));
        if (r.Operation == "loginWS") {
            EXPECT_EQ(r.Param("strPassword"), "***");
        }
    }
    EXPECT_FALSE(Server.Service.LogLines().join('\n').contains("s3cret"));
    EXPECT_TRUE(Server.Service.LogLines().join('\n').contains("strPassword=***"));
    // Searches the whole application data folder, hidden files and subfolders included, for the
    // password. A file that cannot be opened is passed over.
    QDirIterator files(qEnvironmentVariable("APPDATA"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains("s3cret")) << f.fileName().toStdString();
        }
    }
}

} // namespace

namespace {

TEST_F(ReviewServiceTest, SeedFileGivesUsersAndRecords)
{
    QTemporaryDir dir;
    const QString seed = dir.path() + "/seed.xml";
    QFile f(seed);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<seed><user userName=\"reader\" password=\"pw\" reviewNote=\"1\" createTask=\"0\" reviewStatus=\"1\"/>"
            "<note><annotatedObject><objectType>Leaf</objectType><ectdNum>EU-001</ectdNum><ectdSeqNum>0001</ectdSeqNum>"
            "<sectionName>m1-eu</sectionName><leafId>leaf-1</leafId><relativePath>0001/m1/eu/leaf-1.pdf</relativePath>"
            "<region>eu</region></annotatedObject><comment>Seeded</comment><author>reader</author></note></seed>");
    // Closed before LoadSeed reads it, as the written bytes may still be in the buffer until then.
    f.close();
    QString error;
    ASSERT_TRUE(Server.Service.LoadSeed(seed, &error)) << error.toStdString();
    auto reader = Facade.VerfiyLogin(Server.ServletURL(), "reader");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->privilege->createTask, "0");
    Facade.SetGlobalUser(std::move(reader));
    TAnnotatedObject object;
    // The seeded note describes the same object as the fixture's standard leaf, which is why this
    // query finds it.
    const TObjectList<TNote> notes = Facade.GetAllNotes(Leaf(&object));
    ASSERT_EQ(notes.Count(), 1);
    EXPECT_EQ(notes[0]->comment, "Seeded");
    EXPECT_EQ(Facade.GetAllReviewTaskUserNames().Count(), 1); // "reader" may not take tasks
    EXPECT_FALSE(Server.Service.LoadSeed(dir.path() + "/missing.xml", &error));

    // the running service's control: a seed file read, the time spent answering
    const auto control = [this](const QByteArray& query, QByteArray& body) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(Server.SoapURL()).port()));
        if (!socket.waitForConnected(10000))
            return 0;
        socket.write("GET /review-control?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray reply;
        // Reads until the service closes the connection or nothing arrives for ten seconds,
        // because the answer can come in several pieces.
        while (socket.waitForReadyRead(10000))
            reply += socket.readAll();
        body = reply.mid(reply.indexOf("\r\n\r\n") + 4).trimmed();
        // In a status line such as "HTTP/1.1 200 OK" the code is the three characters from
        // position 9. The body above starts four characters after the start of the blank line,
        // behind its two line ends.
        return reply.mid(9, 3).toInt();
    };
    // The blank in the file name shows that the control decodes the percent-encoded path.
    const QString more = dir.path() + "/more seed.xml";
    QFile g(more);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<seed><user userName=\"writer\"/></seed>");
    g.close();
    QByteArray body;
    EXPECT_EQ(control("seed=" + QUrl::toPercentEncoding(more), body), 200) << body.constData();
    EXPECT_TRUE(Facade.VerfiyLogin(Server.ServletURL(), "writer"));
    // A seed file that cannot be read is answered with 400, the counterpart of LoadSeed returning
    // false.
    EXPECT_EQ(control("seed=" + QUrl::toPercentEncoding(dir.path() + "/missing.xml"), body), 400);
    ASSERT_EQ(control("answering-ms", body), 200);
    bool ok = false;
    const double ms = body.toDouble(&ok);
    ASSERT_TRUE(ok) << body.constData();
    EXPECT_GT(ms, 0.0);
    // The service's own figure is read later than the one in the answer, and the time spent
    // answering only adds up, so it cannot be smaller.
    EXPECT_LE(ms, Server.Service.AnsweringMs());
}

} // namespace
