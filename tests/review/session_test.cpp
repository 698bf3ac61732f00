// The review session against the test service: the privilege table, the
// start-up's roads, the node identities, the fills and merges, the kinds
// asked for, and the queued tree refreshes.
#include "review_fixture.h"

#include "core/common/checksum.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/model/stfmodel.h"
#include "core/ovrix/ovrixconst.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "review/ovrixglobal.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <log4cplus/logger.h>

#include <stdexcept>

namespace {

// A host that records what the session does to the window.
class TRecordingHost : public IReviewHost
{
public:
    // Borrowed from the fixture, as is the tree below; the host frees neither.
    TDmParse* Parser = nullptr;
    // "1" lets closed notes count for a node's note mark, "0" does not.
    QString ShowClosed = "1";
    // Makes a refresh fail in the middle of its work, at the point where it asks for this setting.
    bool ThrowOnShowClosed = false;
    // Entries pile up in the order of the calls and are not cleared between steps, so a test that
    // acts twice sees both results together.
    QStringList Hidden, Disabled, Statuses, Events;
    int Warnings = 0, Updated = 0;
    bool Privilege = true;
    TVirtualStringTree* SeqTree = nullptr;

    TDmParse* ReviewParser() const override { return Parser; }
    QString ShowClosedIndication() const override
    {
        if (ThrowOnShowClosed)
            throw std::runtime_error("configuration gone");
        return ShowClosed;
    }
    void SetUserHasPrivilege(bool v) override { Privilege = v; }
    void ShowConnectionWarning() override { ++Warnings; }
    void SetOVRIXMenuOptionsVisible(bool v) override { Events << (v ? "menus shown" : "menus hidden"); }
    void ShowStatusText(const QString& t) override { Statuses << t; }
    // The flag is not recorded. The lists tell which controls were named, not which way they were
    // switched.
    void HideReviewControl(const QString& n, bool) override { Hidden << n; }
    void DisableReviewControl(const QString& n, bool) override { Disabled << n; }
    TVirtualStringTree* SequenceTree() const override { return SeqTree; }
    void OvrixUpdated() override { ++Updated; }
};

// Runs the event loop until the condition holds or the time is up. Queued work runs only while
// events are processed, so a plain sleep would wait in vain. The condition is asked once more at
// the end, so work finished in the last pass still counts.
template <class F>
bool WaitFor(F done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Joins a parser, a recording host, the session object and a sequence tree to the test server. The
// tree starts empty; tests call BuildSequence when they need nodes, and InitReviewSession or
// LoginServiceServlet when they need a user.
class ReviewSessionTest : public ReviewServiceTest
{
protected:
    void SetUp() override
    {
        ReviewServiceTest::SetUp();
        // The tests look for log lines of unlike levels, so the root logger must hold none back.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::ALL_LOG_LEVEL);
        Host.Parser = &Parser;
        SetReviewHost(&Host);
        Global.OvrixInteface->SetServiceURL(Server.SoapURL());
        // Points the shared instance at this test's own object. TearDown clears it again before
        // the members are destroyed, so no later code meets a dead object.
        OvrixGlobalInstance = &Global;
        TBackboneInfoManager& bm = *Parser.BackboneInfoManager;
        bm.BackboneType = btApplication;
        bm.OvrixWebServiceURL = Server.SoapURL();
        // A servlet address here selects the servlet login; tests clear it to take the SOAP login.
        bm.UserServiceServlet = Server.ServletURL();
        bm.CurrentUserName = "tester";
        // These two values turn up as ectdNum and eCTDPath in the objects made from nodes, so
        // seeded records must carry the same number to match.
        bm.OvrixECTDNum = "EU-001";
        bm.OvrixECTDPath = "EU-001";
        Parser.ApplicationInfo->Region = "eu";
        // Must come before the first node is added, because Add writes the node type straight into
        // the node's record.
        Tree.SetNodeDataType<TItemNodeInfo>();
        // The name is part of the log line when a refresh of this tree fails.
        Tree.setObjectName("VSTeCTDSV");
        Host.SeqTree = &Tree;
    }
    void TearDown() override
    {
        // The session's pointers go first, then the base class restores the settings.
        OvrixGlobalInstance = nullptr;
        SetReviewHost(nullptr);
        ReviewServiceTest::TearDown();
    }
    // Points into the node's own data, so it must not be kept after the node is deleted or the
    // tree is cleared.
    TItemNodeInfo* Rec(PVirtualNode n) { return Tree.GetNodeData<TItemNodeInfo>(n); }
    PVirtualNode Add(PVirtualNode parent, TNodeType type)
    {
        PVirtualNode n = Tree.AddChild(parent);
        Rec(n)->NodeType = type;
        return n;
    }
    // Submission 0001 > section m1-eu (values "common", "en") > leaf "leaf-1".
    void BuildSequence()
    {
        Sub.SequenceNumber = "0001";
        Section.TagName = "m1-eu";
        Section.FriendlyName = "EU Module 1";
        Section.SubmInfo = &Sub;
        // The values become part of the section's key in the order they are added: "m1-eu",
        // "common" and "en" give "m1-eu_common_en". Seeded records have to use this key.
        Section.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("country", "Country", "common"));
        Section.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("language", "Language", "en"));
        // Has no values, so its key is the bare tag name.
        Inner.TagName = "m1-0-cover";
        Inner.SubmInfo = &Sub;
        Leaf1.ID = "leaf-1";
        Leaf1.title = "Cover letter";
        // Differs on purpose from the node the leaf hangs under, m1-eu, so a test can tell which
        // of the two a section name was taken from.
        Leaf1.SectionNodeName = "m1-0-cover";
        Leaf1.SubmInfo = &Sub;
        SubNode = Add(nullptr, ntSubmission);
        Rec(SubNode)->SubmInfo = &Sub;
        SecNode = Add(SubNode, ntSection);
        Rec(SecNode)->SectionInfo = &Section;
        InnerNode = Add(SecNode, ntSection);
        Rec(InnerNode)->SectionInfo = &Inner;
        LeafNode = Add(SecNode, ntLeaf);
        Rec(LeafNode)->LeafInfo = &Leaf1;
    }
    // A seeded record of the service for the object.
    QString Obj(const QString& type, const QString& section, const QString& leafId, const QString& seq = "0001")
    {
        // The path stays empty to fit the fixture's leaf, which is given none. Leaves are compared
        // by path as well, so a path here would keep the record from matching.
        return "<annotatedObject><objectType>" + type + "</objectType><ectdNum>EU-001</ectdNum><ectdSeqNum>" + seq +
               "</ectdSeqNum><sectionName>" + section + "</sectionName><leafId>" + leafId +
               "</leafId><relativePath></relativePath><region>eu</region></annotatedObject>";
    }

    TRecordingHost Host;
    TDmParse Parser;
    TOvrixGlobal Global;
    TVirtualStringTree Tree;
    TSubmissionInfo Sub;
    TSectionInfo Section, Inner;
    TLeafInfo Leaf1;
    PVirtualNode SubNode = nullptr, SecNode = nullptr, InnerNode = nullptr, LeafNode = nullptr;
};

// ---------------------------------------------------------------- privileges

struct TPrivilegeCase
{
    const char* name;
    // Levels as text: "0" hides the kind's controls, "1" keeps viewing but takes away adding or
    // changing, and "2" or an empty text leaves all in place.
    QString note, task, status;
    QStringList hidden, disabled;
    // False just for the row in which all three levels are "0", when nothing of the review is left
    // to use.
    bool result;
};

// Works on the computed lists alone, without a host or a server. The lists are compared in order,
// so moving a name in the code under test breaks a row even if the same controls are hidden.
TEST(ReviewPrivileges, TableOfControls)
{
    const QStringList noteHidden = {"tbtnHasNote", "tbtnViewNotes", "tbtnAddNotePLV", "tbtnAddNoteDocLV", "miNotes",
                                    "Notes1", "miReviewCommentReport1", "CommentSearch1"};
    const QStringList taskHidden = {"tbtnHasTask", "tbtnViewTasks", "tbtnAddTaskPLV", "tbntAddTaskDocLV", "miTasks",
                                    "Tasks1", "ReviewTasksReport1"};
    // Hidden at level "0". At level "1" the three menu entries that set a status are still hidden,
    // while the two toolbar buttons are merely disabled.
    const QStringList statusHidden = {"tbtnFNotReviewed", "tbtnSetRevStatusNeedFix", "tbtnSetRevStatusSubmReady",
                                      "miSetReviewStatus", "miSetReviewStatusLeaf", "SetReviewStatus1",
                                      "miAddToMyDocumentList", "mniAddtoMyDocumentList2", "AddtoMyDocumentList1",
                                      "miReviewStatusReport", "miMyDocumentList"};
    // Shared bars and menus, hidden when notes, tasks and statuses are all "0", since they would
    // then be empty.
    const QStringList allZero = {"tbtnMyAll", "tbtnMyAll2", "tbarFlowingTool", "tlbTOCAnnotation", "tlbSVAnnotation",
                                 "Collaboration1"};
    const TPrivilegeCase cases[] = {
        {"all full", "2", "2", "2", {}, {}, true},
        {"empty texts are full use", "", "", "", {}, {}, true},
        {"notes 0", "0", "2", "2", noteHidden, {}, true},
        {"notes 1", "1", "2", "2", {}, {"tbtnAddNotePLV", "tbtnAddNoteDocLV"}, true},
        {"tasks 0", "2", "0", "", taskHidden, {}, true},
        {"tasks 1", "2", "1", "2", {}, {"tbtnAddTaskPLV", "tbntAddTaskDocLV"}, true},
        {"status 0", "2", "2", "0", statusHidden, {}, true},
        {"status 1",
         "2",
         "",
         "1",
         {"miSetReviewStatus", "miSetReviewStatusLeaf", "SetReviewStatus1"},
         {"tbtnSetRevStatusNeedFix", "tbtnSetRevStatusSubmReady"},
         true},
        {"all 0", "0", "0", "0", noteHidden + taskHidden + statusHidden + allZero, {}, false},
    };
    for (const auto& c : cases) {
        TUser u;
        u.privilege->reviewNote = c.note;
        u.privilege->createTask = c.task;
        u.privilege->reviewStatus = c.status;
        const TReviewControlStates s = ReviewControlStatesFor(&u);
        EXPECT_EQ(s.Hidden, c.hidden) << c.name;
        EXPECT_EQ(s.Disabled, c.disabled) << c.name;
        EXPECT_EQ(s.Result, c.result) << c.name;
    }
    // a null user counts as three "0"
    TUser zero;
    zero.privilege->reviewNote = zero.privilege->createTask = zero.privilege->reviewStatus = "0";
    EXPECT_EQ(ReviewControlStatesFor(nullptr).Hidden, ReviewControlStatesFor(&zero).Hidden);
    EXPECT_FALSE(ReviewControlStatesFor(nullptr).Result);
    // the notes-and-tasks window's pages
    EXPECT_EQ(ReviewControlStatesFor(&zero).WindowHidden, QStringList({"tsReviewNotes", "tsReviewTasks"}));
}

TEST_F(ReviewSessionTest, PrivilegesReachTheHostAndOnlyHide)
{
    TUser u;
    u.privilege->reviewNote = "0";
    u.privilege->createTask = "1";
    u.privilege->reviewStatus = "2";
    // True because at least one kind is still usable.
    EXPECT_TRUE(Global.GlobalCtrlWithUserPrivilege(&u));
    EXPECT_TRUE(Host.Hidden.contains("miNotes"));
    EXPECT_TRUE(Host.Disabled.contains("tbntAddTaskDocLV"));
    // no window: its controls are left alone
    EXPECT_FALSE(Host.Hidden.contains("tsReviewNotes"));
    EXPECT_FALSE(Global.GlobalCtrlWithUserPrivilege(nullptr));
    // The host's lists hold both calls, but this name belongs to the all-zero case, so it must
    // come from the call with the null user.
    EXPECT_TRUE(Host.Hidden.contains("Collaboration1"));
}

// ---------------------------------------------------------------- start-up

TEST_F(ReviewSessionTest, StartUpOnTheServletRoad)
{
    TLogCapture log;
    // The tree has to stand before the start-up, which already writes the first indications into
    // its nodes.
    BuildSequence();
    // The section key and the empty path must equal those of the leaf node, or the status would
    // find no node to go to.
    Server.Service.AddRecord("<reviewStatus><username>tester</username><status>Q.C. Pass</status>" +
                             Obj("Leaf", "m1-eu_common_en", "leaf-1") + "</reviewStatus>");
    Global.InitReviewSession();
    ASSERT_NE(Global.GlobalUser, nullptr);
    EXPECT_EQ(Global.GlobalUser->userName, "tester");
    EXPECT_TRUE(Host.Privilege);
    EXPECT_EQ(Host.Warnings, 0);
    // The servlet login is followed by one connection test against the service.
    EXPECT_EQ(Server.Service.Requests("test").size(), 1);
    // the service's words, and the first indications on the sequence tree
    EXPECT_EQ(Parser.OvrixConst->ReviewRtatusQCPass, "Q.C. Pass");
    EXPECT_EQ(Rec(LeafNode)->ReviewStatus, "Q.C. Pass");
    EXPECT_EQ(Rec(LeafNode)->UserName, "tester");
    // No record exists for this section, so it keeps the default word that the fill gave it.
    EXPECT_EQ(Rec(SecNode)->ReviewStatus, "Not Reviewed");
    const QString text = log.Text();
    for (const char* line : {"Ovrix Web Service URL: ", "begin - OVRIX Login", "end - OVRIX Login",
                             "finished get OVRIX initial info."})
        EXPECT_TRUE(text.contains(line)) << line;
    EXPECT_LT(text.indexOf("begin - OVRIX Login"), text.indexOf("end - OVRIX Login"));
}

TEST_F(ReviewSessionTest, StartUpWithoutUserNameLogsInNobody)
{
    // on both roads: no login, no test, no constants; the address stays for the timer to hide the controls
    const QString servlet = Parser.BackboneInfoManager->UserServiceServlet;
    const QString address = Parser.BackboneInfoManager->OvrixWebServiceURL;
    // An empty servlet address selects the SOAP road, so the loop runs the same checks on both.
    for (const QString& road : {servlet, QString()}) {
        SCOPED_TRACE(road.isEmpty() ? "SOAP road" : "servlet road");
        TLogCapture log;
        Parser.BackboneInfoManager->UserServiceServlet = road;
        // Blanks count as no name at all. Without that check, a login with two spaces would go out
        // to the service.
        Parser.BackboneInfoManager->CurrentUserName = "  ";
        Global.InitReviewSession();
        EXPECT_EQ(Global.GlobalUser, nullptr);
        EXPECT_FALSE(Host.Privilege);
        EXPECT_TRUE(log.Text().contains("DmParse.BackboneInfoManager.CurrentUserName is empty."));
        EXPECT_FALSE(log.Text().contains(" is not in "));
        EXPECT_TRUE(log.Text().contains("end - OVRIX Login"));
        for (const char* request : {"login", "loginWS", "test", "getAnnoFlagWS"})
            EXPECT_TRUE(Server.Service.Requests(request).isEmpty()) << request;
        // Having no name is not a failed login: after a failed login or connection test the
        // address is emptied, while here it must stay.
        EXPECT_EQ(Parser.BackboneInfoManager->OvrixWebServiceURL, address);
    }
}

TEST_F(ReviewSessionTest, FailingConnectionTestWarnsOnceAndDropsTheUser)
{
    TLogCapture log;
    // The fault is limited to the "test" operation, so the login before it succeeds and it is the
    // connection test that undoes it.
    Server.Service.SetHostile(TReviewHostile::Fault, "test");
    Global.InitReviewSession();
    EXPECT_EQ(Host.Warnings, 1);
    EXPECT_EQ(Host.Events, QStringList{"menus hidden"});
    EXPECT_EQ(Global.GlobalUser, nullptr);
    EXPECT_FALSE(Host.Privilege);
    EXPECT_TRUE(Parser.BackboneInfoManager->OvrixWebServiceURL.isEmpty());
    // The same line is logged as for an unknown user, although this login itself went through.
    EXPECT_TRUE(log.Text().contains("tester is not in Servlet."));
    // The start-up stops here and does not go on to ask for the service's words.
    EXPECT_TRUE(Server.Service.Requests("getAnnoFlagWS").isEmpty());
}

TEST_F(ReviewSessionTest, SoapRoadLogsInAtTheServiceAddress)
{
    TLogCapture log;
    // the service's login takes the name (no password is sent)
    TReviewUser soap;
    soap.userName = "soapuser";
    Server.Service.AddUser(soap);
    Parser.BackboneInfoManager->CurrentUserName = "soapuser";
    // An empty address sends the login to the service itself by way of loginWS.
    Parser.BackboneInfoManager->UserServiceServlet.clear();
    Global.InitReviewSession();
    EXPECT_TRUE(log.Text().contains("UserServiceServlet is empty."));
    const QList<TReviewRequest> logins = Server.Service.Requests("loginWS");
    ASSERT_EQ(logins.size(), 1);
    // Shows that the request went to the service's path and not to the servlet's.
    EXPECT_EQ(logins[0].Path, "/ovrix");
    ASSERT_NE(Global.GlobalUser, nullptr);
    EXPECT_TRUE(Server.Service.Requests("test").isEmpty()); // no connection test on this road
    EXPECT_TRUE(Server.Service.Requests("login").isEmpty());
    EXPECT_NE(Global.UserNameItems(), nullptr);
}

TEST_F(ReviewSessionTest, UnknownUserEndsTheReviewClient)
{
    TLogCapture log;
    Parser.BackboneInfoManager->CurrentUserName = "nobody";
    Global.InitReviewSession();
    EXPECT_EQ(Global.GlobalUser, nullptr);
    EXPECT_TRUE(log.Text().contains("nobody is not in Servlet."));
    // The emptied address marks the review as unavailable for the rest of the session. Compare the
    // missing user name above, where it is kept.
    EXPECT_TRUE(Parser.BackboneInfoManager->OvrixWebServiceURL.isEmpty());
}

// ---------------------------------------------------------------- identities

TEST_F(ReviewSessionTest, IdentityOfEachNodeKind)
{
    BuildSequence();
    // The call hands over a new object, so the caller has to delete it; the pointer type takes
    // care of that, null included.
    const auto obj = [&](PVirtualNode n) { return std::unique_ptr<TAnnotatedObject>(Global.GetAnnotatedObjectByNode(&Tree, n)); };
    auto s = obj(SubNode);
    EXPECT_EQ(s->objectType, "Submission");
    EXPECT_EQ(s->ectdNum, "EU-001");
    EXPECT_EQ(s->ectdSeqNum, "0001");
    EXPECT_EQ(s->eCTDPath, "EU-001");
    EXPECT_EQ(s->ApplicationRegion, "eu");
    // A section directly below a submission is a module, and one below another section is a plain
    // section. The kind follows from the node's place, not from the tag name.
    auto m = obj(SecNode);
    EXPECT_EQ(m->objectType, "Module");
    EXPECT_EQ(m->sectionName, "m1-eu_common_en");
    EXPECT_EQ(obj(InnerNode)->objectType, "Section");
    EXPECT_EQ(obj(InnerNode)->sectionName, "m1-0-cover");
    auto l = obj(LeafNode);
    EXPECT_EQ(l->objectType, "Leaf");
    EXPECT_EQ(l->leafId, "leaf-1");
    EXPECT_EQ(l->sectionName, "m1-eu_common_en"); // the parent section's key
    EXPECT_TRUE(l->pageNum.isEmpty());
    // a section through its record: below the current-view node it is a module as well
    PVirtualNode cv = Add(nullptr, ntCurrent);
    PVirtualNode cvSec = Add(cv, ntSection);
    Rec(cvSec)->SectionInfo = &Inner;
    // A record does not know its place in the tree by itself; this link leads back to the node.
    Rec(cvSec)->BelongToNode = cvSec;
    EXPECT_EQ(obj(cvSec)->objectType, "Section");
    // The two routes differ for the same section: by node it is a "Section", by its record a
    // "Module". Code that compares identities must therefore stay with one route.
    EXPECT_EQ(std::unique_ptr<TAnnotatedObject>(Global.GetAnnotatedObject(Rec(cvSec), &Tree, aftNone))->objectType,
              "Module");
    // a backbone file record names the application
    TItemNodeInfo index;
    index.NotLeafInfo = "index.xml";
    // The record has no submission behind it, so the sequence number comes from the backbone
    // manager.
    Parser.BackboneInfoManager->OvrixEctdSeqNum = "0003";
    auto app = std::unique_ptr<TAnnotatedObject>(Global.GetAnnotatedObject(&index, &Tree, aftReviewNote));
    EXPECT_TRUE(app->objectType.isEmpty());
    EXPECT_EQ(app->ectdSeqNum, "0003");
    // other kinds: an empty object
    auto other = obj(Add(nullptr, ntTempLoading));
    // A node kind without an identity gives an object with no type, which equals nothing. A known
    // kind whose model object is missing gives null instead, so callers must be ready for both.
    EXPECT_TRUE(other->objectType.isEmpty());
    EXPECT_EQ(other->eCTDPath, "EU-001");
    // a missing model object: none
    EXPECT_EQ(obj(Add(nullptr, ntLeaf)), nullptr);
}

TEST_F(ReviewSessionTest, IdentityOfStudyAndNeeSNodes)
{
    BuildSequence();
    TSTFLeafInfo study;
    study.STFStudyID = "STUDY-7";
    TSTFFileTag tag;
    tag.Name = "study-report-body";
    tag.InfoType = "ich";
    TSTFDocContent content;
    content.STFFileTagList << &tag;
    // The study leaf takes its own identity from the linked leaf, while the composite and the
    // section use the study id and the file tags.
    content.LinkLeafInfo = &Leaf1;
    study.STFDocContentList << &content;
    PVirtualNode composite = Add(SecNode, ntSTFCompositeSection);
    Rec(composite)->STFLeafInfo = &study;
    // Sits two levels below m1-eu. The depth matters, because the sequence is looked up from the
    // grandparent.
    PVirtualNode stfSection = Add(composite, ntSTFSection);
    Rec(stfSection)->STFLeafInfo = &study;
    PVirtualNode stfLeaf = Add(composite, ntSTFLeaf);
    Rec(stfLeaf)->STFLeafInfo = &study;
    const auto obj = [&](PVirtualNode n) { return std::unique_ptr<TAnnotatedObject>(Global.GetAnnotatedObjectByNode(&Tree, n)); };
    auto c = obj(composite);
    EXPECT_EQ(c->objectType, "STFComposite");
    EXPECT_EQ(c->leafId, "STUDY-7");
    EXPECT_EQ(c->sectionName, "m1-eu_common_en");
    EXPECT_EQ(c->ectdSeqNum, "0001");
    auto s = obj(stfSection);
    // Made from the file tag: the info type in brackets, then the name.
    EXPECT_EQ(s->sectionName, "[ich] study-report-body");
    EXPECT_EQ(s->ectdSeqNum, "0001"); // the grandparent section's sequence
    // This info type is not shown as a prefix, so the name stands alone.
    tag.InfoType = "Study Documents";
    EXPECT_EQ(obj(stfSection)->sectionName, "study-report-body");
    // Without a tag there is no name to build, and the fixed title "Study Documents" takes its
    // place.
    content.STFFileTagList.clear();
    EXPECT_EQ(obj(stfSection)->sectionName, "Study Documents");
    auto l = obj(stfLeaf);
    EXPECT_EQ(l->objectType, "STFLeaf");
    EXPECT_EQ(l->leafId, "leaf-1");
    // An index that points at no document: the node route returns an object without a type, the
    // record route returns null.
    Rec(stfLeaf)->STFDocContentIndex = -1;
    EXPECT_TRUE(obj(stfLeaf)->objectType.isEmpty());
    EXPECT_EQ(Global.GetAnnotatedObject(Rec(stfLeaf), &Tree, aftNone), nullptr);
    // The index is good again but its document has no leaf, and now the node route returns null as
    // well.
    content.LinkLeafInfo = nullptr;
    Rec(stfLeaf)->STFDocContentIndex = 0;
    EXPECT_EQ(obj(stfLeaf), nullptr);

    // NeeS: the file's key is the MD5 of its local name as 7-bit text
    Parser.BackboneInfoManager->BackboneType = btNeeSApp;
    // On a NeeS backbone the number comes from EctdNum; the OvrixECTDNum set by the fixture is not
    // used.
    Parser.BackboneInfoManager->EctdNum = "NEES-1";
    TPhysicsFileInfo file;
    file.LongFileName = "/cache/NEES-1/0000/m1/cover.pdf";
    TNeESCumulative nees;
    nees.SequenceNum = "0000";
    nees.ParentLevelDisplayStr = "m1";
    nees.RelativePath = "0000/m1/cover.pdf";
    PVirtualNode neesFile = Add(nullptr, ntPhysicsFile);
    Rec(neesFile)->PhysicsFileInfo = &file;
    Rec(neesFile)->ANeESObj = &nees;
    auto n = obj(neesFile);
    EXPECT_EQ(n->objectType, "NeeSLeaf");
    EXPECT_EQ(n->ectdNum, "NEES-1");
    // The hash covers the whole local name with its folders, so the same file in another cache
    // folder gets another key.
    EXPECT_EQ(n->leafId, GetStrMD5(file.LongFileName));
    // The MD5 standard's own test value, as a check that the hex text has the usual form.
    EXPECT_EQ(GetStrMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // A letter outside 7-bit text is hashed as "?". Hashing the name as UTF-8 would change the
    // keys of such files, and notes stored under the old keys would no longer be found.
    EXPECT_EQ(GetStrMD5(QString::fromUtf8("\xc3\xa9")), GetStrMD5("?"));
}

// ---------------------------------------------------------------- fills and merges

TEST_F(ReviewSessionTest, FillRules)
{
    BuildSequence();
    // a current view with a section and a leaf below it
    PVirtualNode cv = Add(nullptr, ntCurrent);
    PVirtualNode cvSec = Add(cv, ntSection);
    Rec(cvSec)->SectionInfo = &Inner;
    PVirtualNode cvLeaf = Add(cvSec, ntLeaf);
    Rec(cvLeaf)->LeafInfo = &Leaf1;
    // the same leaf id in another sequence
    TSubmissionInfo sub2;
    sub2.SequenceNumber = "0002";
    TLeafInfo leaf2;
    // Same id and same section name as the first leaf, so the sequence alone tells the two apart.
    leaf2.ID = Leaf1.ID;
    leaf2.SectionNodeName = Leaf1.SectionNodeName;
    leaf2.SubmInfo = &sub2;
    PVirtualNode other = Add(nullptr, ntLeaf);
    Rec(other)->LeafInfo = &leaf2;

    TReviewStatusItemList list;
    Global.FillInReviewStatusItemList(&Tree, list);
    // submission, module, section, leaf, the current view's leaf, the other sequence's leaf
    ASSERT_EQ(list.Count(), 6);
    QStringList types;
    for (int i = 0; i < list.Count(); ++i)
        types << list.at(i)->AnnotatedObject->objectType;
    EXPECT_EQ(types, QStringList({"Submission", "Module", "Section", "Leaf", "Leaf", "Leaf"}));
    // The fill sets this mark, which separates two nodes that show the same leaf.
    EXPECT_TRUE(Rec(cvLeaf)->UnderCurrentView);
    EXPECT_FALSE(Rec(LeafNode)->UnderCurrentView);
    EXPECT_EQ(list.at(1)->SectionTitle, "EU Module 1");
    EXPECT_EQ(list.at(3)->LeafTitle, "Cover letter");
    EXPECT_EQ(Rec(LeafNode)->ReviewStatus, "Not Reviewed");
    EXPECT_EQ(Rec(LeafNode)->MyOpenNoteCount, "0");
    // a second fill adds nothing; the below-node fill keeps the review fields
    Rec(LeafNode)->HasNotes = true;
    Rec(LeafNode)->UserName = "ann";
    // This form runs on a list that already holds the nodes below SubNode, so it has to recognise
    // them: a duplicate item would receive each indication twice.
    Global.FillInReviewStatusItemList(&Tree, SubNode, list);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_TRUE(Rec(LeafNode)->HasNotes);
    EXPECT_EQ(Rec(LeafNode)->UserName, "ann");
    // freeing a node drops its items (the window binds OnFreeNode so)
    Tree.OnFreeNode = [&list](TVirtualStringTree*, PVirtualNode n) { list.RemoveNode(n); };
    Tree.DeleteNode(other);
    ASSERT_EQ(list.Count(), 5);
    // The items left keep their order, and the last is now the current view's leaf.
    EXPECT_EQ(list.at(4)->ItemNodeInfo, Rec(cvLeaf));
    TAnnotatedObject gone;
    gone.objectType = "Leaf";
    gone.ectdNum = "EU-001";
    gone.ectdSeqNum = "0002";
    gone.leafId = "leaf-1";
    gone.sectionName = "m1-0-cover";
    gone.ApplicationRegion = "eu";
    // The list also finds items by identity. A removed node must vanish from that search as well,
    // or an update would write into freed node data.
    EXPECT_TRUE(list.ItemsEqualTo(&gone).isEmpty());
    // The handler refers to the local list, which ends with this test, while the fixture's tree
    // lives longer and frees its nodes later. Left in place, it would reach into a dead list.
    Tree.OnFreeNode = nullptr;
}

TEST_F(ReviewSessionTest, MergeTable)
{
    BuildSequence();
    TReviewStatusItemList list;
    // The updates write to nodes through the list's items, so the fill has to come first.
    Global.FillInReviewStatusItemList(&Tree, list);
    // Builds the identity the leaf node has, down to the parent section's key; one differing field
    // and the updates would pass it by.
    const auto leafObject = [&](TAnnotatedObject* o) {
        o->objectType = "Leaf";
        o->ectdNum = "EU-001";
        o->ectdSeqNum = "0001";
        o->sectionName = "m1-eu_common_en";
        o->leafId = "leaf-1";
        o->ApplicationRegion = "eu";
    };
    struct TNoteCase
    {
        const char* name;
        // With 2 notes of which 0 are open, the mark shows if closed notes are shown and not if
        // they are hidden. An empty open count is treated like 0, and a total of 0 gives no mark
        // even with closed notes shown.
        QString showClosed, count, open;
        bool has;
    } cases[] = {
        {"open notes", "1", "2", "1", true},
        {"closed shown", "1", "2", "0", true},
        {"closed hidden", "0", "2", "0", false},
        {"empty open count hidden", "0", "2", "", false},
        {"no notes", "1", "0", "0", false},
    };
    for (const auto& c : cases) {
        // Read anew by each update, so a changed setting takes effect at the next one without a
        // new fill.
        Host.ShowClosed = c.showClosed;
        TObjectList<TNoteIndication> notes;
        auto* n = notes.Add(std::make_unique<TNoteIndication>());
        leafObject(n->AnnotatedObject.get());
        n->count = c.count;
        n->openNoteCount = c.open;
        n->myOpenNoteCount = "1";
        n->author = "joanne";
        Global.UpdateNoteIndication(notes, list);
        EXPECT_EQ(Rec(LeafNode)->HasNotes, c.has) << c.name;
        // The count of the user's own open notes is stored in all five cases, even where no mark
        // is shown.
        EXPECT_EQ(Rec(LeafNode)->MyOpenNoteCount, "1") << c.name;
    }
    // whole names: "ann" is appended after "joanne"
    TObjectList<TTaskIndication> tasks;
    auto* t = tasks.Add(std::make_unique<TTaskIndication>());
    leafObject(t->AnnotatedObject.get());
    t->count = "1";
    t->openTaskCount = "1";
    t->createdBy = "ann";
    t->assignedTo = "joanne";
    Global.UpdateTaskIndication(tasks, list);
    // "ann" is also the end letters of no name here but a part of "joanne", so a plain text search
    // would wrongly take it as present. "joanne" is already listed from the notes and is not added
    // again as assignee.
    EXPECT_EQ(Rec(LeafNode)->UserName, "joanne,ann");
    EXPECT_TRUE(Rec(LeafNode)->HasTasks);
    // an empty status is skipped; a status sets the word and the item's user
    TObjectList<TReviewStatusIndication> statuses;
    auto* empty = statuses.Add(std::make_unique<TReviewStatusIndication>());
    leafObject(empty->AnnotatedObject.get());
    empty->userName = "carl";
    Global.UpdateReviewStatusIndication(statuses, list);
    EXPECT_EQ(Rec(LeafNode)->ReviewStatus, "Not Reviewed");
    // The skipped indication leaves no trace: "carl" is not added to the names either.
    EXPECT_EQ(Rec(LeafNode)->UserName, "joanne,ann");
    empty->status = "Need Attention";
    Global.UpdateReviewStatusIndication(statuses, list);
    EXPECT_EQ(Rec(LeafNode)->ReviewStatus, "Need Attention");
    EXPECT_EQ(Rec(LeafNode)->UserName, "joanne,ann,carl");
    // Position 3 is the leaf in fill order, after the submission, the module and the inner
    // section.
    EXPECT_EQ(list.at(3)->userName, "carl");
    // another sequence's object matches nothing
    empty->AnnotatedObject->ectdSeqNum = "0002";
    empty->status = "Q.C. Pass";
    Global.UpdateReviewStatusIndication(statuses, list);
    EXPECT_EQ(Rec(LeafNode)->ReviewStatus, "Need Attention");
}

// A kind with level "0" is not asked for at all, which saves the request. Without a user the
// whole-tree refresh still asks for all three kinds, while the refresh below a node asks for none.
TEST_F(ReviewSessionTest, KindsAskedByPrivilege)
{
    BuildSequence();
    struct TKindCase
    {
        const char* name;
        bool user;
        QString note, task, status;
        int notes, tasks, statuses; // requests of the whole-tree refresh
        // Counted on top of the whole-tree requests, not as totals.
        int belowNotes, belowTasks, belowStatuses;
    } cases[] = {
        {"no user", false, "", "", "", 1, 1, 1, 0, 0, 0},
        {"full", true, "2", "2", "2", 1, 1, 1, 1, 1, 1},
        {"notes 0", true, "0", "1", "", 0, 1, 1, 0, 1, 1},
        {"all 0", true, "0", "0", "0", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Drops the user left by the case before, since the row without a user would otherwise
        // inherit one.
        Global.SetNoUser();
        if (c.user) {
            ASSERT_NE(Global.LoginServiceServlet(Server.ServletURL(), "tester"), nullptr);
            // Overwrites what the login brought, so the row does not depend on the account's
            // privileges at the service.
            Global.GlobalUser->privilege->reviewNote = c.note;
            Global.GlobalUser->privilege->createTask = c.task;
            Global.GlobalUser->privilege->reviewStatus = c.status;
        }
        const auto count = [&](const char* op) { return Server.Service.Requests(op).size(); };
        // The server keeps its requests over all rows, so each row counts from where the last one
        // ended.
        const qsizetype n0 = count("getNoteIndicationWS"), t0 = count("getTaskIndicationWS"),
                        s0 = count("getReviewStatusIndicationWS");
        TReviewStatusItemList list;
        Global.UpdateItemNodeInfoIndicationInfo(&Tree, list);
        EXPECT_EQ(count("getNoteIndicationWS") - n0, c.notes) << c.name;
        EXPECT_EQ(count("getTaskIndicationWS") - t0, c.tasks) << c.name;
        EXPECT_EQ(count("getReviewStatusIndicationWS") - s0, c.statuses) << c.name;
        Global.UpdateItemNodeInfoIndicationInfo(&Tree, SubNode, list);
        EXPECT_EQ(count("getNoteIndicationWS") - n0, c.notes + c.belowNotes) << c.name;
        EXPECT_EQ(count("getTaskIndicationWS") - t0, c.tasks + c.belowTasks) << c.name;
        EXPECT_EQ(count("getReviewStatusIndicationWS") - s0, c.statuses + c.belowStatuses) << c.name;
    }
    // below a submission node the request names its sequence
    const QList<TReviewRequest> last = Server.Service.Requests("getTaskIndicationWS");
    ASSERT_FALSE(last.isEmpty());
    EXPECT_TRUE(last.last().Param("strAnnoObjectXml").contains("0001"));
}

// ---------------------------------------------------------------- workers

TEST_F(ReviewSessionTest, QueuedRefreshesRunInOrder)
{
    BuildSequence();
    Global.LoginServiceServlet(Server.ServletURL(), "tester");
    TReviewStatusItemList list;
    // The object is a temporary and is gone at the end of the statement, so the queued refresh
    // must carry all it needs itself. The tree and the list are merely pointed at and have to
    // outlive the queue.
    TUpdateTreeOvrixThd(&Tree, &list, 1, SubNode).Start();
    TUpdateTreeOvrixThd(&Tree, &list, 1, nullptr).Start();
    EXPECT_TRUE(Host.Statuses.isEmpty()); // queued, not run at once
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    // A refresh puts up its text and clears it when done. Two complete pairs in a row show that
    // the second did not start inside the first.
    EXPECT_EQ(Host.Statuses, QStringList({"Processing OVRIX, Please wait...", "", "Processing OVRIX, Please wait...", ""}));
    const QList<TReviewRequest> notes = Server.Service.Requests("getNoteIndicationWS");
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].Param("strAnnoObjectXml").contains("0001")); // the node's sequence first
    // A null node means the whole tree, and that request names no sequence.
    EXPECT_FALSE(notes[1].Param("strAnnoObjectXml").contains("0001"));
}

TEST_F(ReviewSessionTest, ExceptionInRefreshIsLoggedWithTheTree)
{
    BuildSequence();
    Global.LoginServiceServlet(Server.ServletURL(), "tester");
    Host.ThrowOnShowClosed = true;
    TLogCapture log;
    TReviewStatusItemList list;
    // Called directly and not queued, so the exception is met at once. It must not leave the
    // method, and the log line begins with the tree's name.
    TUpdateTreeOvrixThd(&Tree, &list, 1, SubNode).DoUpdateTreeViewOvrix();
    EXPECT_TRUE(log.Text().contains("VSTeCTDSV TUpdateTreeOvrixThd.DoUpdateTreeViewOvrix exception: configuration gone"))
        << log.Text().toStdString();
    ASSERT_FALSE(Host.Statuses.isEmpty());
    // The waiting text is cleared on the failing path too, or the window would go on showing it.
    EXPECT_TRUE(Host.Statuses.last().isEmpty());
}

TEST_F(ReviewSessionTest, RefreshQueuedBeforeAClearDoesNothing)
{
    BuildSequence();
    Global.LoginServiceServlet(Server.ServletURL(), "tester");
    TReviewStatusItemList list;
    TUpdateTreeOvrixThd(&Tree, &list, 1, SubNode).Start();
    // Names no node and could still run on the new tree, yet the clear cancels it as well.
    TUpdateTreeOvrixThd(&Tree, &list, 1, nullptr).Start();
    Tree.Clear(); // frees the node the first refresh names
    // Nodes exist again, so the refreshes cannot be idle merely because the tree is empty.
    BuildSequence();
    // A dropped refresh still counts down, or this wait would run into its limit.
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    EXPECT_TRUE(Server.Service.Requests("getNoteIndicationWS").isEmpty());
    EXPECT_TRUE(Host.Statuses.isEmpty());
    // a refresh of a freed node, without a clear, does nothing either
    TUpdateTreeOvrixThd(&Tree, &list, 1, SubNode).Start();
    // Deleted after the refresh was queued: the node has to be checked when the work runs, not
    // when it is started.
    Tree.DeleteNode(SubNode);
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    EXPECT_TRUE(Server.Service.Requests("getNoteIndicationWS").isEmpty());
}

TEST_F(ReviewSessionTest, StartUpsQueueAndEndWithTheMessage)
{
    // Takes no arguments: the start-up reaches its session and host through the shared pointers
    // set in SetUp.
    TThreadUpdateOVRIX::Start();
    TThreadUpdateOVRIX::Start();
    // Nothing has run yet, because the event loop has not been entered since the two calls.
    EXPECT_EQ(Host.Updated, 0);
    ASSERT_TRUE(WaitFor([&] { return Host.Updated == 2; }));
    EXPECT_EQ(TThreadUpdateOVRIX::Pending(), 0);
    // Two starts lead to two logins and two messages; a second start is not merged with one still
    // waiting.
    EXPECT_EQ(Server.Service.Requests("login").size(), 2);
}

} // namespace
