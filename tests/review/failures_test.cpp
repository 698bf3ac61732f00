// The error table and the hostile answers: every failure reaches the caller
// as EReviewServiceError (or false for the three list writes), nothing of a
// bad answer is applied, and the log lines are the operation's own.
#include "review_fixture.h"

#include <functional>

namespace {

// Empty and False are checked the same way: no exception and a count of 0. False only marks the
// list writes, which report a failure through their bool result.
enum TExpect { Throws, Empty, False };

// One row of the failure table. The name is added to the messages of the checks, so it tells which
// row failed when many run in one test.
struct TFailureCase
{
    const char* name;
    QString operation; // the hostile answer's operation
    TReviewHostile mode;
    TExpect expect;
    QString logLine; // empty: no line expected
};

class ReviewFailuresTest : public ReviewServiceTest
{
protected:
    // The limits are read, changed and written back, so the fields not named here keep their
    // values.
    void SetUp() override
    {
        ReviewServiceTest::SetUp();
        THttpSettings http = GetHttpSettings();
        // A Stall row ends only when a limit runs out, so small values keep the whole table quick.
        http.ConnectTimeoutSeconds = 2;
        http.LowSpeedTimeSeconds = 1;
        SetHttpSettings(http);
        TReviewSettings review = GetReviewSettings();
        // The cap is 16 * 1024 = 16384 bytes. The Oversized rows count on an answer above it,
        // while the ordinary answers read in these tests must still fit below it.
        review.MaxAnswerBytes = 16 * 1024;
        SetReviewSettings(review);
        Login();
        Leaf(&Object);
        // something to be read, so that an applied partial answer would show
        TNote n;
        // The note gets the same Leaf data as Object, so a query for Object finds it.
        Leaf(n.annotatedObject.get());
        n.author = "tester";
        // Exactly one note may exist for Object. The "notes raw &" row reads it and returns 1 - 1
        // = 0, so a second note saved here would make that row fail with 1.
        Facade.SaveNote(&n);
    }

    // Runs the operation; true when the outcome is as expected.
    void Check(const TFailureCase& c, const std::function<int()>& run)
    {
        // Clearing first keeps a mode set earlier from spoiling this row as well.
        Server.Service.ClearHostile();
        Server.Service.SetHostile(c.mode, c.operation);
        // The capture starts right before the run, so lines written during the set-up or by an
        // earlier row do not count for this one.
        TLogCapture log;
        bool threw = false;
        // The start value of -1 can't be mistaken for an empty result: if the run throws where
        // Empty or False is expected, the count check fails too.
        int count = -1;
        try {
            // Only EReviewServiceError is caught below. Any other exception type leaves Check, so
            // the test fails and the remaining rows are not run.
            count = run();
        } catch (const EReviewServiceError& e) {
            threw = true;
            EXPECT_FALSE(e.Message().isEmpty()) << c.name;
        }
        // The server answers normally again before the outcome is judged.
        Server.Service.ClearHostile();
        // For Throws the count is not looked at, as it is still -1 after an exception.
        if (c.expect == Throws) {
            EXPECT_TRUE(threw) << c.name;
        } else {
            EXPECT_FALSE(threw) << c.name;
            EXPECT_EQ(count, 0) << c.name;
        }
        // An empty logLine demands a log with no text at all. Otherwise the text must occur
        // exactly once, which catches both a missing line and one logged twice on the way up. The
        // match is a case-sensitive substring search, so "Error message: " does not match a line
        // that has "error message: ".
        if (c.logLine.isEmpty())
            EXPECT_TRUE(log.Text().isEmpty()) << c.name << ": " << log.Text().toStdString();
        else
            EXPECT_EQ(log.Text().count(c.logLine), 1) << c.name << ": " << log.Text().toStdString();
    }

    // The object that the note, task and single status queries ask for; SetUp fills it before each
    // test.
    TAnnotatedObject Object;
};

TEST_F(ReviewFailuresTest, ErrorTableAndHostileAnswers)
{
    using H = TReviewHostile;
    // The leading blank is part of the searched text: without it in the log the count would be 0
    // and the row would fail.
    const QString notesLine = " TOvrixInterface.GetAllNotes() error message: ";
    // Each of these lambdas turns its result into an int in which 0 means that nothing came back:
    // a list gives its count, a pointer or a bool gives 1 or 0. Check can then treat all
    // operations alike.
    const auto notes = [this] { return Facade.GetAllNotes(&Object).Count(); };
    const auto tasks = [this] { return Facade.GetAllTasks(&Object).Count(); };
    const auto categories = [this] { return int(Facade.GetAllTaskCategories().size()); };
    const auto statuses = [this] { return int(Facade.GetAllTaskStatuses().size()); };
    const auto soapUsers = [this] { return Facade.GetAllUserNames().Count(); };
    const auto servletUsers = [this] { return Facade.GetAllUserNames(Server.ServletURL()).Count(); };
    const auto servletTaskUsers = [this] { return Facade.GetAllReviewTaskUserNames(Server.ServletURL()).Count(); };
    const auto servletLogin = [this] { return Facade.VerfiyLogin(Server.ServletURL(), "tester") ? 1 : 0; };
    const auto soapLogin = [this] {
        // The overload with a password is paired with the operation "loginWS" in the table, the
        // one without it with "login".
        return Facade.VerfiyLogin(Server.SoapURL(), "tester", "tester-secret-1") ? 1 : 0;
    };
    const auto single = [this] { return Facade.GetReviewStatus(&Object) ? 1 : 0; };
    const auto noteMarks = [this] { return Facade.GetNoteIndications("eu", "EU-001", "EU-001", "", false).Count(); };
    const auto taskMarks = [this] { return Facade.GetTaskIndications("eu", "EU-001", "EU-001", "", false).Count(); };
    const auto statusMarks = [this] {
        return Facade.GetReviewStatusIndications("eu", "EU-001", "EU-001", "", false).Count();
    };
    const auto saveNote = [this] {
        TNote n;
        n.author = "tester";
        Facade.SaveNote(&n);
        // The value carries no result. It is used in Throws rows only, where a call that returns
        // normally is caught by the check on threw.
        return 0;
    };
    const auto test = [this] { return Facade.DoTest().isEmpty() ? 0 : 1; };
    const auto updateList = [this] {
        TReviewStatus s;
        // A write reported as failed returns false, which becomes 0, the count a False row
        // expects. A true would give 1 and fail the row.
        return Facade.UpdateReviewStatusList({&s}) ? 1 : 0;
    };
    const auto saveDocs = [this] {
        TMyReviewStatus e;
        e.userName = "tester";
        return Facade.SaveOrUpdateMyReviewStatusList({&e}) ? 1 : 0;
    };
    const auto removeDocs = [this] {
        TMyReviewStatus e;
        e.userName = "tester";
        return Facade.RemoveMyReviewSatusList({&e}) ? 1 : 0;
    };

    const struct {
        TFailureCase c;
        // The lambdas all have different types; std::function lets them share one array, and lets
        // a row bring its own, as "notes raw &" does.
        std::function<int()> run;
    } cases[] = {
        // notes: every failure logged with the leading blank
        {{"notes fault", "getNotesByQueryWS", H::Fault, Throws, notesLine}, notes},
        {{"notes http 500", "getNotesByQueryWS", H::Http500, Throws, notesLine}, notes},
        {{"notes stall", "getNotesByQueryWS", H::Stall, Throws, notesLine}, notes},
        {{"notes malformed", "getNotesByQueryWS", H::Malformed, Throws, notesLine}, notes},
        {{"notes entity", "getNotesByQueryWS", H::EntityDecl, Throws, notesLine}, notes},
        {{"notes oversized", "getNotesByQueryWS", H::Oversized, Throws, notesLine}, notes},
        {{"notes raw &", "getNotesByQueryWS", H::RawAmp, Empty, ""}, [this] {
             // no "&" in the answer: read as it is
             return Facade.GetAllNotes(&Object).Count() - 1;
         }},
        {{"notes empty", "getNotesByQueryWS", H::Empty, Empty, ""}, notes},
        {{"notes null", "getNotesByQueryWS", H::Null, Empty, ""}, notes},
        {{"notes foreign", "getNotesByQueryWS", H::ForeignRoot, Empty, ""}, notes},
        // tasks: a failing call is passed on unlogged, a failing conversion logged
        {{"tasks fault", "getTaskByQueryWS", H::Fault, Throws, ""}, tasks},
        {{"tasks malformed", "getTaskByQueryWS", H::Malformed, Throws, "TOvrixInterface.GetAllTasks() error message: "},
         tasks},
        {{"tasks empty", "getTaskByQueryWS", H::Empty, Empty, ""}, tasks},
        {{"categories fault", "getAllTaskCategoryWS", H::Fault, Throws, ""}, categories},
        {{"categories malformed", "getAllTaskCategoryWS", H::Malformed, Throws, "Error message: "}, categories},
        {{"categories empty", "getAllTaskCategoryWS", H::Empty, Empty, ""}, categories},
        {{"statuses oversized", "getAllTaskStatusesWS", H::Oversized, Throws, ""}, statuses},
        {{"statuses foreign", "getAllTaskStatusesWS", H::ForeignRoot, Empty, ""}, statuses},
        {{"users fault", "getAllUsersWS", H::Fault, Throws, ""}, soapUsers},
        {{"users malformed", "getAllUsersWS", H::Malformed, Throws, "Error message: "}, soapUsers},
        {{"users empty", "getAllUsersWS", H::Empty, Empty, ""}, soapUsers},
        // the servlet
        {{"servlet users 500", "get_all_users", H::Http500, Throws, "GetAllUserNames()-error: "}, servletUsers},
        {{"servlet users malformed", "get_all_users", H::Malformed, Throws, "GetAllUserNames()-error: "}, servletUsers},
        {{"servlet users entity", "get_all_users", H::EntityDecl, Throws, "GetAllUserNames()-error: "}, servletUsers},
        {{"servlet users oversized", "get_all_users", H::Oversized, Throws, "GetAllUserNames()-error: "}, servletUsers},
        {{"servlet users empty", "get_all_users", H::Empty, Empty, ""}, servletUsers},
        {{"servlet task users foreign", "get_all_review_task_users", H::ForeignRoot, Empty, ""}, servletTaskUsers},
        {{"servlet login 500", "login", H::Http500, Throws, "VerifyLogin error: "}, servletLogin},
        {{"servlet login stall", "login", H::Stall, Throws, "VerifyLogin error: "}, servletLogin},
        {{"servlet login malformed", "login", H::Malformed, Throws, "VerifyLogin error: "}, servletLogin},
        {{"servlet login empty", "login", H::Empty, Empty, ""}, servletLogin},
        {{"servlet login null", "login", H::Null, Empty, ""}, servletLogin},
        {{"servlet login foreign", "login", H::ForeignRoot, Empty, ""}, servletLogin},
        {{"soap login fault", "loginWS", H::Fault, Throws, "VerifyLogin error: "}, soapLogin},
        {{"soap login malformed", "loginWS", H::Malformed, Throws, "VerifyLogin error: "}, soapLogin},
        {{"soap login null", "loginWS", H::Null, Empty, ""}, soapLogin},
        // single status
        {{"status null", "getSingleReviewStatus", H::Null, Empty, ""}, single},
        {{"status foreign", "getSingleReviewStatus", H::ForeignRoot, Empty, ""}, single},
        {{"status entity", "getSingleReviewStatus", H::EntityDecl, Throws, "Error message: "}, single},
        {{"status fault", "getSingleReviewStatus", H::Fault, Throws, ""}, single},
        // indications
        // a failed note query is logged and gives no marks; the other queries go on
        {{"note marks fault", "getNoteIndicationWS", H::Fault, Empty,
          "InterAnno.getNoteIndicationWS exception in GetNoteIndications():"},
         noteMarks},
        {{"note marks malformed", "getNoteIndicationWS", H::Malformed, Throws,
          "TOvrixInterface.GetNoteIndications() error message: "},
         noteMarks},
        {{"note marks null", "getNoteIndicationWS", H::Null, Empty, ""}, noteMarks},
        {{"task marks fault", "getTaskIndicationWS", H::Fault, Throws, ""}, taskMarks},
        {{"task marks oversized", "getTaskIndicationWS", H::Oversized, Throws, ""}, taskMarks},
        {{"task marks malformed", "getTaskIndicationWS", H::Malformed, Throws,
          "TOvrixInterface.GetTaskIndications() error message: "},
         taskMarks},
        {{"status marks fault", "getReviewStatusIndicationWS", H::Fault, Throws, ""}, statusMarks},
        {{"status marks entity", "getReviewStatusIndicationWS", H::EntityDecl, Throws,
          "TOvrixInterface.GetReviewStatusIndications() error message: "},
         statusMarks},
        {{"status marks empty", "getReviewStatusIndicationWS", H::Empty, Empty, ""}, statusMarks},
        // writes
        {{"save note fault", "saveNoteWS", H::Fault, Throws, ""}, saveNote},
        {{"save note not a number", "saveNoteWS", H::Malformed, Throws, ""}, saveNote},
        {{"test 500", "test", H::Http500, Throws, ""}, test},
        {{"update list fault", "updateReviewStatusListWS", H::Fault, False, "UpdateReviewStatusList error: "},
         updateList},
        {{"save documents fault", "saveOrUpdateMyReviewStatusListWS", H::Fault, False,
          "SaveOrUpdateMyReviewStatusList error: "},
         saveDocs},
        {{"remove documents 500", "deleteMyReviewSatusListWS", H::Http500, False, "RemoveMyReviewSatusList error: "},
         removeDocs},
    };
    // The rows run in table order against the same server, so data stored by one would be seen by
    // those after it. The checks in Check do not stop the loop, so one failing row does not hide
    // the next.
    for (const auto& c : cases)
        Check(c.c, c.run);
}

// The list is filled by a good read first, since a list that was empty from the start could not
// show whether a failed read had touched it.
TEST_F(ReviewFailuresTest, AFailedDocumentListReadKeepsTheList)
{
    TMyReviewStatus e;
    e.userName = "tester";
    Leaf(e.reviewStatus->annotatedObject.get());
    ASSERT_TRUE(Facade.SaveOrUpdateMyReviewStatusList({&e}));
    TObjectList<TMyReviewStatus> list;
    Facade.GetMyReviewStatusList(list, "tester");
    ASSERT_EQ(list.Count(), 1);
    // Whether the answer can't be used or the call itself fails, the entry read before must stay.
    // This holds only if the list is changed after the new answer has been accepted as a whole.
    for (const TReviewHostile mode : {TReviewHostile::Malformed, TReviewHostile::EntityDecl, TReviewHostile::Oversized,
                                      TReviewHostile::Fault}) {
        Server.Service.SetHostile(mode, "getMyReviewStatusListWS");
        EXPECT_THROW(Facade.GetMyReviewStatusList(list, "tester"), EReviewServiceError);
        EXPECT_EQ(list.Count(), 1);
    }
    // A null answer is a successful read of no entries, so here the count does go from 1 to 0. The
    // test also needs this mode to take the place of the Fault set in the last pass.
    Server.Service.SetHostile(TReviewHostile::Null, "getMyReviewStatusListWS");
    Facade.GetMyReviewStatusList(list, "tester");
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ReviewFailuresTest, TransportFailures)
{
    // A second interface object takes the dead address, so Facade keeps its own for the steps
    // further down.
    TOvrixInterface closed;
    QTcpServer probe;
    // Port 0 lets the system pick a free port, so no fixed number can clash with another program.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The address has to be built while the probe is listening, because QTcpServer reports port 0
    // once it is closed.
    const QString url = QString("http://127.0.0.1:%1/ovrix").arg(probe.serverPort());
    // After this nothing listens on the port, so a connection to it is refused.
    probe.close();
    closed.SetServiceURL(url);
    EXPECT_THROW(closed.DoTest(), EReviewServiceError);
    EXPECT_THROW(closed.VerfiyLogin(QString("http://127.0.0.1:%1/user-servlet?").arg(probe.serverPort()), "tester"),
                 EReviewServiceError);
    // a SOAP port that is switched off
    Server.Service.SoapEnabled = false;
    EXPECT_THROW(Facade.DoTest(), EReviewServiceError);
    // a fault carries the service's message
    Server.Service.SoapEnabled = true;
    // The port has to be on again for this step, or the exception would come from the switched-off
    // port and not carry the fault text.
    Server.Service.SetHostile(TReviewHostile::Fault, "test");
    try {
        Facade.DoTest();
        // Reached only if the call returns without throwing. EXPECT_THROW would not do here, as
        // the message has to be read too.
        ADD_FAILURE();
    } catch (const EReviewServiceError& e) {
        EXPECT_TRUE(e.Message().contains("The service failed on purpose.")) << e.what();
    }
}

// Keeps the HTTP settings and puts them back after the test, even when an ASSERT ends it early.
// Otherwise the CA file set in the test would stay in force for the tests that follow.
class ReviewTlsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_old = GetHttpSettings(); }
    void TearDown() override { SetHttpSettings(m_old); }
    THttpSettings m_old;
};

// Both servers use certificates from the same test CA. The first half shows that this CA is
// accepted, so the refusal in the second half can be put down to the host.
TEST_F(ReviewTlsTest, OverHttpsAndAWrongHostIsRefused)
{
    TTestCA ca;
    ASSERT_TRUE(ca.Ok);
    THttpSettings http = GetHttpSettings();
    // The client has to know the test CA before the first request, or it would reject the good
    // server as well.
    http.CAInfoFile = ca.CAFile();
    SetHttpSettings(http);
    {
        // The inner block ends this server and its interface object before the second server is
        // started.
        TTestReviewServer server(true, ca.Cert("server"), ca.Key("server"));
        ASSERT_TRUE(server.SoapURL().startsWith("https://"));
        TOvrixInterface facade;
        facade.SetServiceURL(server.SoapURL());
        auto user = facade.VerfiyLogin(server.ServletURL(), "tester");
        ASSERT_TRUE(user);
        // The ownership of the user passes to the interface object here, so the local pointer must
        // not be used afterwards.
        facade.SetGlobalUser(std::move(user));
        EXPECT_TRUE(facade.VerfiyLogin(server.SoapURL(), "tester", "tester-secret-1"));
        EXPECT_EQ(facade.GetAllUserNames().Count(), 1);
        EXPECT_EQ(facade.GetAllUserNames(server.ServletURL()).Count(), 1);
        TNote n;
        n.author = "tester";
        n.annotatedObject->objectType = "Leaf";
        EXPECT_FALSE(facade.SaveNote(&n).isEmpty());
        // The note is read back through the same annotated object it was saved with. The server is
        // new, so the one just saved is the only one to be found.
        EXPECT_EQ(facade.GetAllNotes(n.annotatedObject.get()).Count(), 1);
    }
    TTestReviewServer wrong(true, ca.Cert("wrong"), ca.Key("wrong"));
    TOvrixInterface facade;
    facade.SetServiceURL(wrong.SoapURL());
    // The capture covers both failing calls below, but only the line of the login is asked for.
    TLogCapture log;
    try {
        facade.DoTest();
        ADD_FAILURE();
    } catch (const EReviewServiceError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_THROW(facade.VerfiyLogin(wrong.ServletURL(), "tester"), EReviewServiceError);
    EXPECT_TRUE(log.Text().contains("VerifyLogin error: "));
    // No request may have reached the service: the connection has to be given up during the TLS
    // handshake, before the user name is sent.
    EXPECT_TRUE(wrong.Service.Requests().isEmpty());
}

} // namespace
