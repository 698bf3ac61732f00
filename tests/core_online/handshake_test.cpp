// The handshake reader and the callback templates.
#include "testsupport.h"

#include "core/model/applicationinfo.h"
#include "core/online/handshake.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Builds handshake messages as XML, has THandshakeMsg read them and checks what comes out. The
// helpers fn and message compose the text; read() stores it in a temporary file and parses that,
// while the portal tests hand over a URL served by TTestPortal. Parsing fills the function records
// in msg and also writes through the pointers that HandshakeTest registers in the contexts, so
// many tests check both places. Loops use a new THandshakeMsg for each case, but bim, app and the
// other registered values are shared by the cases. The closing tests cover the filling of callback
// templates and the reading of search results without any message.
QString fn(const QString& name, const QString& attrs, const QString& url, const QStringList& order,
           const QList<QPair<QString, QString>>& params = {})
{
    // The address is escaped because a plain & in a query would make the message malformed XML.
    QString s = "<fn name=\"" + name + "\" " + attrs + "><callback-fn>" + url.toHtmlEscaped() + "</callback-fn>";
    // An empty list leaves the whole element out, which is a different message from one with an
    // empty element.
    if (!order.isEmpty()) {
        s += "<callback-parameters>";
        for (const QString& o : order)
            s += "<param-order>" + o + "</param-order>";
        s += "</callback-parameters>";
    }
    if (!params.isEmpty()) {
        s += "<parameters>";
        // A null name, unlike an empty one, produces a param element without a name attribute.
        for (const auto& p : params)
            s += (p.first.isNull() ? QString("<param>") : "<param name=\"" + p.first + "\">") + p.second.toHtmlEscaped() +
                 "</param>";
        s += "</parameters>";
    }
    return s + "</fn>";
}

QString message(const QString& fns)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><handshake><callbackfunctions>" + fns +
           "</callbackfunctions></handshake>";
}

// Registers the places where the parser leaves its shared results. They start out as ptNone, false
// and empty, so a test can tell a written value from an untouched one.
class HandshakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CommonContext().BackboneInfoManager = &bim;
        CommonContext().ApplicationInfo = &app;
        OnlineContext().HandshakeMsgProtocolType = &protocol;
        OnlineContext().SupportsFullTextSearch = &fullText;
        OnlineContext().FulltextSearchCallbackFnURL = &fullTextUrl;
    }

    // Reads a message from a ".fyldo" file.
    void read(const QString& text)
    {
        const QString path = dir.path() + "/msg.fyldo";
        QFile f(path);
        // A failing ASSERT leaves only read(), not the test that called it; that test goes on with
        // an unparsed msg.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closing flushes the text to disk, which has to happen before the parser opens the same
        // path.
        f.close();
        msg.ParseHandshakeMsg(path, true);
    }

    TContextReset reset;
    QTemporaryDir dir;
    TBackboneInfoManager bim;
    TApplicationInfo app;
    TProtocolType protocol = ptNone;
    bool fullText = false;
    QString fullTextUrl;
    THandshakeMsg msg;
};

} // namespace

TEST_F(HandshakeTest, EveryFunctionNameGivesItsObject)
{
    // This list and objects below run in parallel: entry i here belongs to pointer i there. A new
    // function name has to go into both at the same position.
    const QStringList names{"get-toc", "get-stf", "get-app-list", "get-document", "get-doc-by-id",
                            "get-chronology-by-app", "getfulltextsearch", "keep-alive", "get-ovrix-webservice",
                            "get-user-servlet"};
    QString fns;
    for (const QString& n : names)
        fns += fn(n, "protocoltype=\"www\"", "https://portal.invalid/" + n + "?a={1}", {"a"});
    read(message(fns));
    ASSERT_TRUE(msg.HasHandshakeMsg);
    // The pointers are copied here, so the list must be built after read(); before it they do not
    // yet refer to the parsed records.
    const QList<TFnCallback*> objects{msg.FnGetToC,         msg.FnGetSTF,         msg.FnGetAppList,
                                      msg.FnGetDocument,    msg.FnGetDocById,     msg.FnGetChoronology,
                                      msg.FnGetFullTextSearch, msg.FnKeepAlive,   msg.FnOvrixWebService,
                                      msg.FnUserServlet};
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_NE(objects[i], nullptr) << names[i].toStdString();
        EXPECT_EQ(objects[i]->CallbackFnURL, "https://portal.invalid/" + names[i] + "?a={1}");
        EXPECT_EQ(objects[i]->ProtocolType, ptWWW);
        EXPECT_EQ(objects[i]->CallbackParamList.ToStringList(), QStringList{"a"});
        EXPECT_FALSE(objects[i]->XMLNode().IsNull());
    }
    EXPECT_EQ(protocol, ptWWW);
    EXPECT_TRUE(fullText);
    EXPECT_EQ(fullTextUrl, "https://portal.invalid/getfulltextsearch?a={1}");
}

TEST_F(HandshakeTest, NamesAreExactAndUnknownOrMissingOnesAreSkipped)
{
    // Capitals, a trailing blank, no name at all and an unknown name are each passed over. The
    // message still counts as read, so HasHandshakeMsg alone does not promise that a given record
    // exists.
    read(message(fn("GET-TOC", "", "u1", {}) + fn("get-toc ", "", "u2", {}) + "<fn><callback-fn>x</callback-fn></fn>" +
                 fn("get-something", "", "u3", {})));
    EXPECT_TRUE(msg.HasHandshakeMsg);
    EXPECT_EQ(msg.FnGetToC, nullptr);
    EXPECT_EQ(msg.FnGetDocument, nullptr);
}

TEST_F(HandshakeTest, MissingFunctionLeavesItsFieldNullAndTheRestReads)
{
    read(message(fn("get-document", "protocoltype=\"www\"", "https://p.invalid/doc?ectdNum=X7&relativepath={1}",
                    {"relativepath"})));
    EXPECT_TRUE(msg.HasHandshakeMsg);
    EXPECT_EQ(msg.FnGetToC, nullptr);
    EXPECT_EQ(protocol, ptNone);
    ASSERT_NE(msg.FnGetDocument, nullptr);
    // The application number comes from the ectdNum parameter of the template, since this message
    // has no application-number.
    EXPECT_EQ(bim.EctdNum, "X7");
}

TEST_F(HandshakeTest, RepeatedFunctionKeepsTheLastOne)
{
    read(message(fn("get-document", "", "first", {}) + fn("get-document", "", "second", {})));
    ASSERT_NE(msg.FnGetDocument, nullptr);
    EXPECT_EQ(msg.FnGetDocument->CallbackFnURL, "second");
}

TEST_F(HandshakeTest, BrokenMessages)
{
    // The capture has to exist before the message is read in order to catch the error line.
    TLogCapture log;
    read("this is not XML at all");
    EXPECT_FALSE(msg.HasHandshakeMsg);
    EXPECT_EQ(msg.FnGetToC, nullptr);
    EXPECT_TRUE(log.Text().contains("Error occurred in ParseHandshakeMsg(). ")) << log.Text().toStdString();

    // A message object of its own, so the result does not depend on what the broken text left
    // behind in msg.
    THandshakeMsg missing;
    missing.ParseHandshakeMsg(dir.path() + "/none.fyldo", true);
    EXPECT_FALSE(missing.HasHandshakeMsg);
}

TEST_F(HandshakeTest, TruncatedMessageKeepsTheFunctionsReadBeforeTheBreak)
{
    QString text = message(fn("get-toc", "protocoltype=\"www\"", "toc", {}) + fn("get-stf", "", "stf", {}));
    // The opening of the tag, up to and including the quote before the name, is 10 characters
    // long, so the text stops inside the second function's start tag. The first function is
    // complete by then and has to survive the error.
    text.truncate(text.indexOf("<fn name=\"get-stf\"") + 10);
    read(text);
    ASSERT_NE(msg.FnGetToC, nullptr);
    EXPECT_EQ(msg.FnGetToC->CallbackFnURL, "toc");
}

TEST_F(HandshakeTest, ProtocolTypes)
{
    struct Case
    {
        QString attr;
        TProtocolType expected;
    };
    // Capitals make no difference. An unknown value such as ftp and an absent attribute both fall
    // back to ptExcel on the record.
    const Case cases[] = {{"protocoltype=\"WWW\"", ptWWW},           {"protocoltype=\"Database\"", ptDatabase},
                          {"protocoltype=\"excel\"", ptExcel},       {"protocoltype=\"ftp\"", ptExcel},
                          {"", ptExcel}};
    for (const Case& c : cases) {
        THandshakeMsg m;
        const QString path = dir.path() + "/p.fyldo";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(fn("get-app-list", c.attr + " callback-encoding=\"UTF-8\"", "u", {})).toUtf8());
        f.close();
        m.ParseHandshakeMsg(path, true);
        ASSERT_NE(m.FnGetAppList, nullptr);
        EXPECT_EQ(m.FnGetAppList->ProtocolType, c.expected) << c.attr.toStdString();
        EXPECT_EQ(m.FnGetAppList->CallbackEncoding, "UTF-8");
    }
}

TEST_F(HandshakeTest, FullTextSearchNeedsWww)
{
    // The search function itself is present but not marked www, so neither the flag nor the
    // address is published. get-toc without a protocol type likewise leaves the shared value at
    // ptNone.
    read(message(fn("getfulltextsearch", "", "https://p.invalid/s?keyword={1}", {"keyword"}) +
                 fn("get-toc", "", "toc", {})));
    EXPECT_FALSE(fullText);
    EXPECT_TRUE(fullTextUrl.isEmpty());
    EXPECT_EQ(protocol, ptNone);
}

TEST_F(HandshakeTest, ApplicationNumberAndVersions)
{
    // Semicolons in the application number turn into backslashes. From "APP1;0003;" the table of
    // contents gets APP1\0003 without the last separator, while get-stf keeps it as APP1\0003\.
    // The param without a name is skipped and does not disturb those after it.
    read(message(fn("get-toc", "protocoltype=\"www\"", "toc", {},
                    {{"toc-version", "12"}, {QString(), "nameless"}, {"application-number", "APP1;0003;"},
                     {"asType", "submission"}}) +
                 fn("get-stf", "", "stf", {}, {{"stf-version", "3"}, {"application-number", "APP1;0003;"}, {"asType", "x"}})));
    ASSERT_NE(msg.FnGetToC, nullptr);
    EXPECT_EQ(msg.FnGetToC->ToCVersion, "12");
    EXPECT_EQ(msg.FnGetToC->ToCZipFileName, "APP1\\0003");
    EXPECT_EQ(msg.FnGetToC->ToCType, "submission");
    // The backbone type follows from the asType value of get-toc.
    EXPECT_EQ(bim.BackboneType, btSubmission);
    ASSERT_NE(msg.FnGetSTF, nullptr);
    EXPECT_EQ(msg.FnGetSTF->STFZipFileName, "APP1\\0003\\");
    EXPECT_EQ(msg.FnGetSTF->STFVersion, "3");
    EXPECT_EQ(msg.FnGetSTF->STFType, "x");
}

TEST_F(HandshakeTest, UnsafeApplicationNumbersAreRefused)
{
    // The value is split at semicolons, and one bad part refuses all of it: "a;..;b" gives an
    // empty name, not a\b. Bad parts are empty ones, ".." and those with a slash or backslash. A
    // single semicolon at the end is accepted elsewhere, as in "APP1;0003;".
    const QStringList bad{"..;x", "../../etc", "a/b", "a\\b", "", ";", "a;;b", "a;..;b", ".."};
    for (const QString& v : bad) {
        THandshakeMsg m;
        const QString path = dir.path() + "/b.fyldo";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(fn("get-toc", "", "t", {}, {{"application-number", v}}) +
                        fn("get-stf", "", "s", {}, {{"application-number", v}}))
                    .toUtf8());
        f.close();
        m.ParseHandshakeMsg(path, true);
        // Refusing the number empties the file name but keeps the record itself.
        ASSERT_NE(m.FnGetToC, nullptr);
        EXPECT_TRUE(m.FnGetToC->ToCZipFileName.isEmpty()) << v.toStdString();
        EXPECT_TRUE(m.FnGetSTF->STFZipFileName.isEmpty()) << v.toStdString();
    }
}

TEST_F(HandshakeTest, BackboneKinds)
{
    struct Case
    {
        QString type;
        TBackboneType bt;
        QString region;
    };
    // Capitals do not matter. The EAEU forms set two things at once, the backbone type and the
    // region, and the folder form counts as a submission. The other types leave the region as it
    // was, and unknown or empty ones also give btNone.
    const Case cases[] = {{"APPLICATION", btApplication, "us"},         {"Submission", btSubmission, "us"},
                          {"neesapplication", btNeeSApp, "us"},         {"NEESSUBMISSION", btNeeSSubm, "us"},
                          {"EAEUSUBMISSION", btSubmission, "eaeu"},     {"eaeuApplication", btApplication, "eaeu"},
                          {"EAEUSUBMISSIONFOLDER", btSubmission, "eaeu"}, {"other", btNone, "us"},
                          {"", btNone, "us"}};
    for (const Case& c : cases) {
        // bim and app outlive the loop pass. Without these two lines a case could pass on the
        // values of the one before it.
        bim.BackboneType = btNone;
        app.Region = "us";
        THandshakeMsg m;
        const QString path = dir.path() + "/k.fyldo";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(fn("get-toc", "", "t", {}, {{"asType", c.type}})).toUtf8());
        f.close();
        m.ParseHandshakeMsg(path, true);
        EXPECT_EQ(bim.BackboneType, c.bt) << c.type.toStdString();
        EXPECT_EQ(app.Region, c.region) << c.type.toStdString();
    }
}

TEST_F(HandshakeTest, KeepAliveTimeout)
{
    struct Case
    {
        QList<QPair<QString, QString>> params;
        int expected;
    };
    // The record keeps what the message says (0 without a first "timeout"); the
    // keep-alive timer takes the default for 0 or less.
    const Case cases[] = {{{{"timeout", "45"}}, 45000},
                          {{{"timeout", "x"}}, DefaultKeepAliveTimeout},
                          {{{"timeout", "0"}}, 0},
                          {{{"timeout", "-5"}}, -5000},
                          {{{"timeout", "99999999999"}}, DefaultKeepAliveTimeout},
                          {{{"other", "1"}, {"timeout", "45"}}, 0},
                          {{}, 0}};
    for (const Case& c : cases) {
        THandshakeMsg m;
        const QString path = dir.path() + "/ka.fyldo";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(fn("keep-alive", "protocoltype=\"www\"", "k", {}, c.params)).toUtf8());
        f.close();
        m.ParseHandshakeMsg(path, true);
        ASSERT_NE(m.FnKeepAlive, nullptr);
        EXPECT_EQ(m.FnKeepAlive->Timeout, c.expected);
    }
}

TEST_F(HandshakeTest, ReviewServiceAndServlet)
{
    // One application-number feeds four fields: "APP1;0003" is split at the semicolon, APP1 goes
    // to EctdNum and OvrixECTDNum, and 0003 to the two sequence fields. The ectd-path is decoded,
    // with + as a blank and %C3%A4 as ä, and is stored both in the record and in bim.
    read(message(fn("get-toc", "protocoltype=\"www\"", "t", {}, {{"application-number", "APP1;0003"}}) +
                 fn("get-ovrix-webservice", "protocoltype=\"www\"", "https://review.invalid/ws", {},
                    {{"ectd-path", "%2Fdata%2Fa+b%C3%A4"}}) +
                 fn("get-user-servlet", "protocoltype=\"www\"", "https://review.invalid/user", {},
                    {{"current-user", "anna"}})));
    ASSERT_NE(msg.FnOvrixWebService, nullptr);
    EXPECT_EQ(msg.FnOvrixWebService->WebServiceURL, "https://review.invalid/ws");
    EXPECT_EQ(msg.FnOvrixWebService->eCTDPath, QString::fromUtf8("/data/a b\xC3\xA4"));
    EXPECT_EQ(bim.OvrixWebServiceURL, "https://review.invalid/ws");
    EXPECT_EQ(bim.OvrixECTDPath, QString::fromUtf8("/data/a b\xC3\xA4"));
    EXPECT_EQ(bim.OvrixECTDNum, "APP1");
    EXPECT_EQ(bim.EctdNum, "APP1");
    EXPECT_EQ(bim.OvrixEctdSeqNum, "0003");
    EXPECT_EQ(bim.EctdSeqNum, "0003");
    ASSERT_NE(msg.FnUserServlet, nullptr);
    EXPECT_EQ(bim.UserServiceServlet, "https://review.invalid/user");
    EXPECT_EQ(bim.CurrentUserName, "anna");
}

TEST_F(HandshakeTest, ReviewServiceWithAnotherSchemeDropsBoth)
{
    // A value set in advance shows that the servlet's address is not written at all; an empty
    // field could not tell "not written" from "cleared".
    bim.UserServiceServlet = "unchanged";
    // The ftp address removes the review service, and the servlet goes with it although its own
    // address is https.
    read(message(fn("get-ovrix-webservice", "protocoltype=\"www\"", "ftp://review.invalid/ws", {},
                    {{"ectd-path", "%zz"}}) +
                 fn("get-user-servlet", "protocoltype=\"www\"", "https://review.invalid/user", {})));
    EXPECT_EQ(msg.FnOvrixWebService, nullptr);
    EXPECT_EQ(msg.FnUserServlet, nullptr);
    EXPECT_TRUE(bim.OvrixWebServiceURL.isEmpty());
    EXPECT_EQ(bim.UserServiceServlet, "unchanged");
}

TEST_F(HandshakeTest, ServletWithoutReviewServiceIsDropped)
{
    // The servlet depends on the review service: without that function its record is dropped and
    // its current-user is not taken over.
    read(message(fn("get-user-servlet", "protocoltype=\"www\"", "https://review.invalid/user", {},
                    {{"current-user", "anna"}})));
    EXPECT_EQ(msg.FnUserServlet, nullptr);
    EXPECT_TRUE(bim.CurrentUserName.isEmpty());
}

TEST_F(HandshakeTest, MalformedEctdPathIsEmpty)
{
    read(message(fn("get-ovrix-webservice", "protocoltype=\"www\"", "https://r.invalid/ws", {},
                    {{"ectd-path", "/a%G1"}})));
    ASSERT_NE(msg.FnOvrixWebService, nullptr);
    // Only the path is lost through the broken escape %G1; the review service itself remains
    // usable.
    EXPECT_TRUE(msg.FnOvrixWebService->eCTDPath.isEmpty());
}

TEST_F(HandshakeTest, EctdNumFromTheDocumentTemplate)
{
    // The number is found whichever way the parameter is capitalised, and it ends at the next & or
    // at the end of the address.
    const QStringList templates{"https://p.invalid/d?ECTDNUM=X7&relativepath={1}", "https://p.invalid/d?x=1&ectdNum=X7"};
    for (const QString& t : templates) {
        // Both templates carry X7, so a number left from the first pass would hide a failure in
        // the second.
        bim.EctdNum.clear();
        THandshakeMsg m;
        const QString path = dir.path() + "/e.fyldo";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(fn("get-document", "", t, {"relativepath"})).toUtf8());
        f.close();
        m.ParseHandshakeMsg(path, true);
        EXPECT_EQ(bim.EctdNum, "X7") << t.toStdString();
    }
}

TEST_F(HandshakeTest, MessageFromThePortal)
{
    TTestPortal portal;
    // The handler answers every request with the same message; what was asked is checked
    // afterwards through Requests().
    portal.SetHandler([](const TPortalRequest&) {
        TPortalReply r;
        r.Body = message(fn("get-toc", "protocoltype=\"www\"", "toc", {})).toUtf8();
        return r;
    });
    TLogCapture log;
    // With false the first argument is an address to request, not a file to open.
    msg.ParseHandshakeMsg(portal.Url("/handshake?jsessionid=SECRET42&app=1"), false);
    EXPECT_TRUE(msg.HasHandshakeMsg);
    ASSERT_NE(msg.FnGetToC, nullptr);
    const auto requests = portal.Requests();
    // Exactly one request is expected, and the index below relies on that.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_TRUE(log.Text().contains("Handshake message request URL: ")) << log.Text().toStdString();
    // The address is logged for support, but the session id in it must not show up there.
    EXPECT_FALSE(log.Text().contains("SECRET42")) << log.Text().toStdString();
}

TEST_F(HandshakeTest, PortalFailureOrNonXmlLeavesTheMessageEmpty)
{
    TTestPortal portal;
    // An error status and a successful answer that is not XML have to end alike: no message, and
    // the same line in the log.
    for (int status : {500, 200}) {
        portal.SetHandler([status](const TPortalRequest&) {
            TPortalReply r;
            r.Status = status;
            r.Body = "<html oops";
            if (status == 200)
                r.Body = "plain words";
            return r;
        });
        TLogCapture log;
        THandshakeMsg m;
        m.ParseHandshakeMsg(portal.Url("/h"), false);
        EXPECT_FALSE(m.HasHandshakeMsg);
        EXPECT_TRUE(log.Text().contains("Failed to retrieve handshake message. ")) << log.Text().toStdString();
    }
}

TEST(FormatCallbackFnURL, Table)
{
    struct Case
    {
        QString url;
        QStringList names;
        QStringList values;
        QString expected;
    };
    // A name is filled where the text has name={n} and n is its position in the list, so k={2}
    // stays when k comes first. Spelling has to match exactly, repeated places are all filled, and
    // values go in as given, so a%20b is not escaped again. With fewer values than names nothing
    // is filled, unlike FillCallbackURL, which fills what it can.
    const Case cases[] = {
        {"https://p/s?keyword={1}&max={2}", {"keyword", "max"}, {"a%20b", "10"}, "https://p/s?keyword=a%20b&max=10"},
        {"https://p/s?keyword={1}&max={2}", {"keyword", "max"}, {"a"}, "https://p/s?keyword={1}&max={2}"},
        {"https://p/s?keyword={1}", {}, {}, "https://p/s?keyword={1}"},
        {"https://p/s?Keyword={1}", {"keyword"}, {"x"}, "https://p/s?Keyword={1}"},
        {"https://p/s?k={1}&again&k={1}", {"k"}, {"v"}, "https://p/s?k=v&again&k=v"},
        {"https://p/s?k={2}", {"k"}, {"v"}, "https://p/s?k={2}"},
    };
    for (const Case& c : cases) {
        TFnCallback f;
        f.CallbackFnURL = c.url;
        for (const QString& n : c.names)
            f.CallbackParamList.Add(n);
        EXPECT_EQ(f.FormatCallbackFnURL(c.values), c.expected) << c.url.toStdString();
    }
}

TEST(FullTextSearch, ParamsAndResult)
{
    TFnGetFullTextSearch f;
    f.SetParamsValue("one");
    // A second call replaces the value instead of adding one, so a search carries a single
    // keyword.
    f.SetParamsValue("two");
    EXPECT_EQ(f.GetParamValueList()->ToStringList(), QStringList{"two"});

    TFullTextSearchResult r;
    // The element names differ on purpose: the text of each counts as a file name whatever its
    // tag. Slashes are turned into backslashes on the way.
    r.ResultXML = "<r><a>0001/m1/a.pdf</a><x>0002/m2/b.pdf</x><file>c.pdf</file></r>";
    r.FromXML();
    EXPECT_EQ(r.FileNameList->ToStringList(), (QStringList{"0001\\m1\\a.pdf", "0002\\m2\\b.pdf", "c.pdf"}));
    // An empty answer has to clear the three names from the call before, or an old result would
    // seem to be the new one.
    r.ResultXML.clear();
    r.FromXML();
    EXPECT_EQ(r.FileNameList->Count(), 0);
}
