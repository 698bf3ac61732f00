// Document URLs and the service texts.
#include "testsupport.h"

#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"

#include <gtest/gtest.h>

#include <QComboBox>

// Runs tables of inputs and expected outputs through the functions that encode, decode, redact and
// take apart document addresses, and through those that build service texts, messages and the user
// list. DocumentURLTest adds a small model, one application with sequence 0001 and one leaf, and
// stores its addresses in CommonContext and OnlineContext, where the code under test picks them
// up. The tests on that fixture set a callback template with setDocument and then ask for the
// filled address. Tests that write to the contexts declare a TContextReset ahead of the objects
// they register.
TEST(EncodeURLPart, Table)
{
    // Blanks become a plus sign and other characters are escaped by their UTF-8 bytes, so ä gives
    // %C3%A4. The marks - . _ * and ' pass through unchanged, while ~ is escaped.
    const std::pair<QString, QString> cases[] = {
        {"a b(1)!@$.pdf", "a+b%281%29%21%40%24.pdf"},
        {QString::fromUtf8("m1\\eu\\\xC3\xA4.pdf"), "m1%5Ceu%5C%C3%A4.pdf"},
        {"-._*'~", "-._*'%7E"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EncodeURLPart(in), out) << in.toStdString();
    // The leading name is recognised in capitals, comes back in lower case and stays outside the
    // escaping. Text without it is escaped whole.
    EXPECT_EQ(EncodePathParam("PATH=/a b"), "path=%2Fa+b");
    EXPECT_EQ(EncodePathParam("/a"), "%2Fa");
}

TEST(EncodeDocumentURL, Table)
{
    TContextReset reset;
    // Two rules apply within one address. Outside the relativepath value a blank becomes %20.
    // Inside it a blank becomes a plus sign, a backslash turns into a plain slash, and a slash
    // that was already there is escaped, so m1/a b.pdf gives m1%2Fa+b.pdf. The parameter name
    // keeps its spelling, and a closing brace at the end stays as it is.
    const std::pair<QString, QString> cases[] = {
        {"https://p/d?x=a b&relativepath=m1\\eu\\cover letter.pdf",
         "https://p/d?x=a%20b&relativepath=m1/eu/cover+letter.pdf"},
        {"https://p/d?RelativePath=m1/a b.pdf", "https://p/d?RelativePath=m1%2Fa+b.pdf"},
        {"https://p/d?relativepath=0001\\m1\\a.pdf}", "https://p/d?relativepath=0001/m1/a.pdf}"},
        {"https://p/keep alive?x=1", "https://p/keep%20alive?x=1"},
        {"https://p/d?relativepath=", "https://p/d?relativepath="},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EncodeDocumentURL(in), out) << in.toStdString();
}

TEST(DecodeURLText, Table)
{
    bool ok = false;
    // ok starts as false, so the check after this call proves that success is written too, not
    // just failure.
    EXPECT_EQ(DecodeURLText("a+b%C3%A4%2f", &ok), QString::fromUtf8("a b\xC3\xA4/"));
    EXPECT_TRUE(ok);
    // With an incomplete or non-hexadecimal escape the whole text comes back undecoded and ok
    // turns false. Callers have to look at ok, since the text alone does not tell them.
    EXPECT_EQ(DecodeURLText("50%", &ok), "50%");
    EXPECT_FALSE(ok);
    EXPECT_EQ(DecodeURLText("%zz1", &ok), "%zz1");
    EXPECT_FALSE(ok);
}

TEST(RedactURLForLog, Table)
{
    // Values are masked while parameter names keep their spelling. A value ends at & in the query,
    // but at ? when the session id stands in the path, and the whole user and password part before
    // @ becomes one mask. ectdNum stays readable in the log.
    const std::pair<QString, QString> cases[] = {
        {"https://p/h?jsessionid=ABC&app=1", "https://p/h?jsessionid=***&app=1"},
        {"https://p/h;jsessionid=ABC?app=1", "https://p/h;jsessionid=***?app=1"},
        {"https://user:pw@p/h?Password=x&token=y", "https://***@p/h?Password=***&token=***"},
        {"https://p/d?ectdNum=X7&relativepath=a.pdf", "https://p/d?ectdNum=X7&relativepath=a.pdf"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RedactURLForLog(in), out) << in.toStdString();
}

TEST(GetRelativePathFromURL, Table)
{
    TContextReset reset;
    TBackboneInfoManager bim;
    bim.EctdNum = "APP7";
    // The context keeps the address of this local object, so clearing EctdNum further down takes
    // effect without registering it again.
    CommonContext().BackboneInfoManager = &bim;
    // Web addresses give the relativepath value without a trailing brace and with its slashes
    // untouched, or come back whole when they have no such parameter. Disk paths come out with
    // backslashes and start at a four-digit folder: a repeated 0003 is cut at its first place,
    // 0005 and 0002 with a folder between them at the later one, and the neighbours 0001 and 0002
    // at the first. Without such a folder the cut falls behind the application number, so
    // /cache/APP7/m1/a.pdf gives m1\a.pdf.
    const std::pair<QString, QString> cases[] = {
        {"https://p/d?x=1&relativepath=0001/m1/a.pdf}", "0001/m1/a.pdf"},
        {"https://p/d?RELATIVEPATH=0001\\m1\\a.pdf", "0001\\m1\\a.pdf"},
        {"https://p/d?x=1", "https://p/d?x=1"},
        {"HTTP://p/d", "HTTP://p/d"},
        {"C:\\data\\APP\\0003\\m1\\eu\\a.pdf", "0003\\m1\\eu\\a.pdf"},
        {"C:\\data\\0003\\x\\0003\\m2\\b.pdf", "0003\\x\\0003\\m2\\b.pdf"},
        {"/data/0005/x/0002/m3/c.pdf", "0002\\m3\\c.pdf"},
        {"/data/0001/0002/m1/a.pdf", "0001\\0002\\m1\\a.pdf"},
        {"C:\\cache\\APP7\\m1\\a.pdf", "m1\\a.pdf"},
        {"/cache/APP7/m1/a.pdf", "m1\\a.pdf"},
        {"/cache/other/a.pdf", "\\cache\\other\\a.pdf"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(GetRelativePathFromURL(in), out) << in.toStdString();

    // without an application number nothing is cut at the first folder
    bim.EctdNum.clear();
    EXPECT_EQ(GetRelativePathFromURL("/cache/x/a.pdf"), "\\cache\\x\\a.pdf");
}

TEST(PathParam, Table)
{
    // The result is still escaped and keeps its name. It ends at the double bar, whether that is
    // written plainly or, as in the next case, as %7C%7C.
    EXPECT_EQ(GetPathParam("https://p/g?path=%2Fa%2Fb||relativepath={1}"), "path=%2Fa%2Fb");
    EXPECT_EQ(GetPathParam("https://p/g?path=%2Fa%7C%7Crelativepath={1}"), "path=%2Fa");
    // The path parameter counts only directly behind the question mark. In the next case the
    // letters "path=" inside relativepath are not taken for it either.
    EXPECT_EQ(GetPathParam("https://p/g?x||path=%2Fa"), "");
    EXPECT_EQ(GetPathParam("https://p/g?relativepath={1}"), "");
    // Decoding also drops the trailing slash, so the last folder can be read off the end of the
    // result.
    EXPECT_EQ(DecodedPathParam("https://p/g?path=%2Fa%2F0003%2F||r"), "path=/a/0003");
    EXPECT_EQ(GetFileNameFromPathParam("https://p/g?path=%2Fa%2Fdossier.xml||r"), "dossier.xml");
    // A colon ends the folder part just as a slash does, which covers a drive letter followed
    // directly by the name.
    EXPECT_EQ(GetFileNameFromPathParam("https://p/g?path=C%3Adossier.xml||r"), "dossier.xml");
    EXPECT_EQ(GetPathParamValue("https://p/g?path=/a/b||x"), "/a/b");
    EXPECT_EQ(GetPathParamValue("https://p/g?x||path=/a"), "");
    // The cut falls behind the last slash before the question mark; the slash in the query value
    // 1/2 is not considered. An address without a query gives an empty text.
    EXPECT_EQ(GetServerPartOfURL("https://p/a/g?x=1/2"), "https://p/a/");
    EXPECT_EQ(GetServerPartOfURL("https://p/a/g"), "");
}

namespace {

// Sets up desktop mode at first: msg is registered but has no get-document record until a test
// calls setDocument.
class DocumentURLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CommonContext().BackboneInfoManager = &bim;
        CommonContext().ApplicationInfo = &app;
        CommonContext().AddSequenceNumberList = &added;
        OnlineContext().HandshakeMsg = &msg;
        app.Region = "eu";
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = "0001";
        // The plain pointer is taken before the call below, because a unique_ptr cannot be copied
        // and s need not hold the sequence any longer once the list has it.
        seq = s.get();
        app.AddToSubmissionList(s);
        leaf = seq->NewLeafInfo();
        leaf->SubmInfo = seq;
        // url and relativePath differ on purpose in root and slashes, so a result shows which of
        // the two it was made from.
        leaf->url = "/apps/APP/0001/m1/eu/a.pdf";
        leaf->relativePath = "0001\\m1\\eu\\a.pdf";
    }
    void setDocument(const QString& url, const QStringList& names, TProtocolType pt = ptWWW)
    {
        // The record is held by a plain pointer, so the previous one is deleted before it is
        // replaced. On the first call the pointer is null and delete does nothing. The names are
        // added in the order that {1}, {2} and so on refer to.
        delete msg.FnGetDocument;
        msg.FnGetDocument = new TFnGetDocument();
        msg.FnGetDocument->CallbackFnURL = url;
        msg.FnGetDocument->ProtocolType = pt;
        for (const QString& n : names)
            msg.FnGetDocument->CallbackParamList.Add(n);
    }
    QString documentURL(const QStringList& values)
    {
        // The start value would show up in a comparison if GetDocumentURL returned without writing
        // a result.
        QString r = "unset";
        GetDocumentURL(leaf, values, r);
        return r;
    }

    // Members are destroyed in reverse order, so reset, being first, ends after the objects whose
    // addresses the contexts hold. Keep it at the top.
    TContextReset reset;
    TBackboneInfoManager bim;
    TApplicationInfo app;
    TStringList added;
    THandshakeMsg msg;
    // Plain pointers into the model built by SetUp; the fixture does not delete them itself.
    TSubmissionInfo* seq = nullptr;
    TLeafInfo* leaf = nullptr;
};

} // namespace

TEST_F(DocumentURLTest, DesktopModeUsesTheLeafUrl)
{
    EXPECT_EQ(GetLeafDocumentURL(leaf), leaf->url);
    QString r = "mine";
    // Without a get-document record the caller's text stays as it was, so a caller has to give it
    // a meaningful value beforehand.
    FillCallbackURL({"0001\\a.pdf"}, r);
    EXPECT_EQ(r, "mine");
    // Having no handshake message at all leads to the same fallback as a message without the
    // record.
    OnlineContext().HandshakeMsg = nullptr;
    EXPECT_EQ(documentURL({"x"}), leaf->url);
}

TEST_F(DocumentURLTest, FillCallbackURLTable)
{
    struct Case
    {
        TBackboneType bt;
        QString url;
        QStringList names;
        QStringList values;
        QString expected;
    };
    // For the submission types a sequence folder that ends the path and also starts the value is
    // taken out of the path, or it would appear twice: with the value 0003\m1\a.pdf,
    // %2Fdata%2FAPP%2F0003%2F becomes %2Fdata%2FAPP%2F. A trailing escaped slash survives only if
    // there was one. btApplication keeps the path. Values go in unescaped, backslashes included,
    // and a placeholder without a value stays, as {2} does in the last case.
    const Case cases[] = {
        {btSubmission, "https://p/get?path=%2Fdata%2FAPP%2F0003%2F||relativepath={1}", {"relativepath"},
         {"0003\\m1\\a.pdf"}, "https://p/get?path=%2Fdata%2FAPP%2F||relativepath=0003\\m1\\a.pdf"},
        {btNeeSSubm, "https://p/get?path=%2Fdata%2FAPP%2F0003||RelativePath={1}", {"relativepath"},
         {"0003\\m1\\a.pdf"}, "https://p/get?path=%2Fdata%2FAPP||relativepath=0003\\m1\\a.pdf"},
        {btApplication, "https://p/get?path=%2Fdata%2FAPP%2F0003%2F||relativepath={1}", {"relativepath"},
         {"0003\\m1\\a.pdf"}, "https://p/get?path=%2Fdata%2FAPP%2F0003%2F||relativepath=0003\\m1\\a.pdf"},
        {btSubmission, "https://p/get?relativepath={1}&n={2}", {"relativepath", "n"}, {"m1\\a.pdf", "5"},
         "https://p/get?relativepath=m1\\a.pdf&n=5"},
        {btApplication, "https://p/get?a={1}&b={2}", {"a", "b"}, {"x"}, "https://p/get?a=x&b={2}"},
    };
    for (const Case& c : cases) {
        bim.BackboneType = c.bt;
        setDocument(c.url, c.names);
        QString r;
        FillCallbackURL(c.values, r);
        EXPECT_EQ(r, c.expected) << c.url.toStdString();
    }
    // Templates are filled for ptWWW; with ptDatabase the text comes back with its placeholder.
    setDocument("https://p/get?a={1}", {"a"}, ptDatabase);
    QString r;
    FillCallbackURL({"x"}, r);
    EXPECT_EQ(r, "https://p/get?a={1}");
}

TEST_F(DocumentURLTest, GetDocumentURLTable)
{
    struct Case
    {
        TBackboneType bt;
        QString url;
        QStringList names;
        QStringList values;
        QString expected;
    };
    // Here the filled address is also encoded, which turns the backslashes into slashes. The last
    // two cases differ only in the value: 0001\m1\a.pdf takes 0001 out of the path, whereas
    // m1\a.pdf has no sequence folder and leaves the path alone.
    const Case cases[] = {
        {btApplication, "https://p/get?relativepath={1}&n={2}", {"relativepath", "n"}, {"0001\\m1\\a.pdf"},
         "https://p/get?relativepath=0001/m1/a.pdf&n={2}"},
        {btSubmission, "https://p/get?path=%2Fd%2FAPP%2F0001%2F||relativepath={1}", {"relativepath"},
         {"0001\\m1\\a.pdf"}, "https://p/get?path=%2Fd%2FAPP%2F||relativepath=0001/m1/a.pdf"},
        {btSubmission, "https://p/get?path=%2Fd%2FAPP%2F0001%2F||relativepath={1}", {"relativepath"}, {"m1\\a.pdf"},
         "https://p/get?path=%2Fd%2FAPP%2F0001%2F||relativepath=m1/a.pdf"},
    };
    for (const Case& c : cases) {
        bim.BackboneType = c.bt;
        setDocument(c.url, c.names);
        EXPECT_EQ(documentURL(c.values), c.expected) << c.url.toStdString();
    }
    setDocument("https://p/get?relativepath={1}", {"relativepath"});
    bim.BackboneType = btApplication;
    // No value is passed in; it comes from the leaf's relativePath.
    EXPECT_EQ(GetLeafDocumentURL(leaf), "https://p/get?relativepath=0001/m1/eu/a.pdf");
}

TEST_F(DocumentURLTest, SequenceAddedFromDiskKeepsItsUrl)
{
    setDocument("https://p/get?relativepath={1}", {"relativepath"});
    // Once the leaf's sequence number is in this list, the template is passed over and the leaf's
    // own url is returned.
    added.Add("0001");
    EXPECT_EQ(documentURL({"0001\\m1\\eu\\a.pdf"}), leaf->url);
    // For btNeeSApp the list has no such effect, and the same call fills the template.
    bim.BackboneType = btNeeSApp;
    EXPECT_EQ(documentURL({"0001\\m1\\eu\\a.pdf"}), "https://p/get?relativepath=0001/m1/eu/a.pdf");
}

TEST_F(DocumentURLTest, EaeuUsesTheDocByIdTemplate)
{
    app.Region = "eaeu";
    setDocument("https://p/get?relativepath={1}", {"relativepath"});
    // For this region the get-document template is not filled. Until a get-doc-by-id record
    // exists, it comes back with its placeholder.
    EXPECT_EQ(documentURL({"x\\y.pdf"}), "https://p/get?relativepath={1}");
    msg.FnGetDocById = new TFnGetDocById();
    msg.FnGetDocById->CallbackFnURL = "https://p/byid?docid={1}";
    msg.FnGetDocById->CallbackParamList.Add("docid");
    EXPECT_EQ(documentURL({"D-42\\a"}), "https://p/byid?docid=D-42/a");
}

TEST_F(DocumentURLTest, US33Table)
{
    app.ContainsUS33Sequence = true;
    TUS33ContainingApp us{"654321", "nda", "S-9"};
    bool hasApp = true;
    // The lambda holds us and hasApp by reference, so each case below changes the answer without
    // registering it again. It also checks that the lookup is made for the leaf's own sequence.
    OnlineContext().FindUS33ContainingApp = [&](const TSubmissionInfo* s, TUS33ContainingApp& a) {
        EXPECT_EQ(s, seq);
        a = us;
        return hasApp;
    };
    // The short form in parentheses is what ends up in the path: nda is shown as "New Drug
    // Application (NDA)", and BLA123456 becomes NDA654321.
    OnlineContext().GetUSApplicationTypeDisplay = [](const QString& code) {
        return code == "nda" ? QString("New Drug Application (NDA)") : code;
    };
    struct Case
    {
        TBackboneType bt;
        QString url;
        QString value;
        bool hasApp;
        QString expected;
    };
    // Sequence 0001 belongs to the application, 0009 does not. For 0009 the six-digit number in
    // the path is exchanged for that of the containing application, 123456 for 654321. For
    // btSubmission the sequence folder also leaves the path and the containing sequence goes in
    // front of the value: %2F123456%2F0009 with m1\a.pdf gives %2F654321 and S-9/m1/a.pdf. For
    // btNeeSApp, and without a containing application when the value lacks the folder that ends
    // the path, the template stays unfilled.
    const Case cases[] = {
        // a sequence of the application: everything filled, the path stays
        {btApplication, "https://p/g?path=%2Fd%2F123456||relativepath={1}", "0001\\m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2F123456||relativepath=0001/m1/a.pdf"},
        {btApplication, "https://p/g?path=%2Fd%2F123456||relativepath={1}", "0009\\m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2F654321||relativepath=0009/m1/a.pdf"},
        {btApplication, "https://p/g?path=%2Fd%2FBLA123456||relativepath={1}", "0009\\m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2FNDA654321||relativepath=0009/m1/a.pdf"},
        {btApplication, "https://p/g?path=%2Fd%2Fxy||relativepath={1}", "m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2Fxy||relativepath=m1"},
        {btSubmission, "https://p/g?path=%2Fd%2F123456%2F0009||relativepath={1}", "m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2F654321||relativepath=S-9/m1/a.pdf"},
        {btNeeSApp, "https://p/g?path=%2Fd%2F123456||relativepath={1}", "0009\\m1\\a.pdf", true,
         "https://p/g?path=%2Fd%2F123456||relativepath={1}"},
        // without a containing application: the sequence-folder rule
        {btApplication, "https://p/g?path=%2Fd%2FAPP%2F0009||relativepath={1}", "0009\\m1\\a.pdf", false,
         "https://p/g?path=%2Fd%2FAPP||relativepath=0009/m1/a.pdf"},
        {btApplication, "https://p/g?path=%2Fd%2FAPP%2F0009||relativepath={1}", "m1\\a.pdf", false,
         "https://p/g?path=%2Fd%2FAPP%2F0009||relativepath={1}"},
    };
    for (const Case& c : cases) {
        bim.BackboneType = c.bt;
        hasApp = c.hasApp;
        // us is emptied together with hasApp, so a case without a containing application cannot
        // pick up the number of the case before it.
        us = c.hasApp ? TUS33ContainingApp{"654321", "nda", "S-9"} : TUS33ContainingApp();
        setDocument(c.url, {"relativepath"});
        EXPECT_EQ(documentURL({c.value}), c.expected) << c.url.toStdString() << " " << c.value.toStdString();
    }
}

TEST_F(DocumentURLTest, ActiveTab)
{
    setDocument("https://p/get?relativepath={1}", {"relativepath"});
    // A web address, in capitals too, is returned as it is and never reaches the template.
    EXPECT_EQ(GetDocumentURLForActiveTab("HTTPS://x/y"), "HTTPS://x/y");
    // With no tab lookup registered the template is filled but not encoded, so the backslashes
    // remain. The record lookup below leads to the encoded form.
    EXPECT_EQ(GetDocumentURLForActiveTab("0001\\m1\\b.pdf"), "https://p/get?relativepath=0001\\m1\\b.pdf");

    TItemNodeInfo record;
    record.LeafInfo = leaf;
    TActiveTabState state = TActiveTabState::Record;
    // Both record and state are read at call time, which lets the lines below switch the situation
    // by plain assignment.
    OnlineContext().ActiveTabNodeInfo = [&](PItemNodeInfo& r) {
        r = &record;
        return state;
    };
    EXPECT_EQ(GetDocumentURLForActiveTab("0001\\m1\\b.pdf"), "https://p/get?relativepath=0001/m1/b.pdf");
    // A record marked as not being a leaf is treated as if there were no lookup, although its
    // LeafInfo is still set.
    record.NotLeafInfo = "section";
    EXPECT_EQ(GetDocumentURLForActiveTab("0001\\m1\\b.pdf"), "https://p/get?relativepath=0001\\m1\\b.pdf");
    // Without a record the given path itself is the answer, with no template involved.
    state = TActiveTabState::NoRecord;
    EXPECT_EQ(GetDocumentURLForActiveTab("0001\\m1\\b.pdf"), "0001\\m1\\b.pdf");
}

TEST(ServiceTexts, Table)
{
    // Each escaped character becomes its two hex digits with the word "percent" between them: % is
    // 25 and gives 2percent5, = is 3D and gives 3percentD.
    EXPECT_EQ(EscapeServiceText("a%b=c"), "a2percent5b3percentDc");
    EXPECT_EQ(EscapeServiceText("+#&;'"), "2percentB2percent32percent63percentB2percent7");
    // The input is read month first. Empty or unreadable text comes back unchanged instead of
    // failing.
    EXPECT_EQ(FormatServiceDateTime("03-07-2021 14:05:09"), "2021-03-07 14:05:09");
    EXPECT_EQ(FormatServiceDateTime(""), "");
    EXPECT_EQ(FormatServiceDateTime("yesterday"), "yesterday");
    EXPECT_EQ(GetParenthesizedText("New Drug Application (NDA)"), "NDA");
    EXPECT_EQ(GetParenthesizedText(")x("), "");
    EXPECT_EQ(GetParenthesizedText("none"), "");
    // Positions count from 1, so that 0 can mean "not found".
    EXPECT_EQ(LastPos("ab", "xabyab"), 5);
    EXPECT_EQ(LastPos("q", "xab"), 0);
    const QString wrapped = WrapTextAt(QString(200, u'x'), 80);
    EXPECT_EQ(wrapped, QString(80, u'x') + "\n" + QString(80, u'x') + "\n" + QString(40, u'x') + "\n\n");
    EXPECT_EQ(WrapTextAt("short", 80), "short\n\n");
    // lines end after the last "/" or blank within the width, else at the width
    const struct
    {
        const char* text;
        int width;
        const char* wrapped;
    } wraps[] = {
        {"cache/app/2021/seq1/cover.pdf", 16, "cache/app/2021/\nseq1/cover.pdf\n\n"},
        {"one two three", 8, "one two \nthree\n\n"},
        {"abcdefghij/k", 5, "abcde\nfghij\n/k\n\n"},
        {"/abcdef", 4, "/abc\ndef\n\n"},
    };
    for (const auto& w : wraps)
        EXPECT_EQ(WrapTextAt(w.text, w.width), w.wrapped) << w.text;
    // Each folder name and the file name fit into 80 characters, so every line has to end at a
    // slash or at the end of the path.
    const QString path = "/home/user/.cache/eCTDCache/EU-APP/0001/m1/eu/10-cover/common/" + QString(30, u'a') + ".pdf";
    for (const QString& line : WrapTextAt(path, 80).split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.endsWith('/') || line.endsWith(".pdf")) << line.toStdString();
    const TServiceFormatSettings fs = GetServiceFormatSettings();
    EXPECT_EQ(fs.ShortDateFormat, "mm-dd-yyyy");
    EXPECT_EQ(fs.DateSeparator, u'-');
}

TEST(ServiceTexts, CannotOpenMessages)
{
    TContextReset reset;
    // Unknown keys come back in angle brackets, which makes the expected texts show which key is
    // used at which place.
    CommonContext().GetCommonStr = [](const QString& key) {
        return key == "msg.mainunit.file.cannot.open" ? QString("Cannot open %s.") : "<" + key + ">";
    };
    EXPECT_EQ(GetCannotOpenMessage("C:\\a.pdf"), "Cannot open C:\\a.pdf.");
    // The escaped address is decoded first and then split into server, root and relative path. In
    // the tail, %26 and "kolt" each come out as & and 2percent7 as an apostrophe. Only the start
    // is compared because a time stamp follows.
    const QString m = GetCannotOpenMessage("https%3A%2F%2Fp%2Fget%3Fpath%3D%2Fr||relativepath%3D0001%2Fa.pdf%26kolt2percent7");
    EXPECT_TRUE(m.startsWith("<msg.mainunit.file.cannot.open.timed.out>\n\n<msg.error.serverurl>  https://p/\n\n"
                             "<msg.error.rootpath>  /r\n\n<msg.error.relativepath>  0001/a.pdf&&'\n\n"
                             "<msg.error.timestamp>  "))
        << m.toStdString();
    EXPECT_EQ(GetCannotOpenMessage("httpx%41"), "httpxA");
    // Here a malformed escape raises an exception, whereas DecodeURLText reports it through its
    // flag.
    EXPECT_THROW(GetCannotOpenMessage("http://p/%zz"), std::runtime_error);
    // the file name as WrapTextAt gives it, its two trailing breaks included
    EXPECT_EQ(GetCannotOpenFileMessage("a.pdf"), "Cannot open a.pdf\n\n.");
    EXPECT_EQ(GetCannotOpenFileMessage(QString(90, u'y')),
              "Cannot open " + QString(80, u'y') + "\n" + QString(10, u'y') + "\n\n.");

    // The reason leads; without a path parameter the application's number is the root.
    TBackboneInfoManager bim;
    bim.EctdNum = "EUAPP-002";
    CommonContext().BackboneInfoManager = &bim;
    const QString r = GetCannotOpenMessage("http://p/get-document?ectdNum=EUAPP-002&relativepath=0001/m1/a.pdf",
                                           "The portal said no.");
    EXPECT_TRUE(r.startsWith("The portal said no.\n\n<msg.error.serverurl>  http://p/\n\n<msg.error.rootpath>  "
                             "EUAPP-002\n\n<msg.error.relativepath>  0001/m1/a.pdf\n\n<msg.error.timestamp>  "))
        << r.toStdString();
    EXPECT_FALSE(r.contains(u'\r'));
}

TEST(ServiceTexts, CannotOpenReasonNamesTheCause)
{
    TContextReset reset; // no language texts: the built-in ones
    struct TCase
    {
        THttpFailure failure;
        long status;
        const char* error;
        const char* expected;
    };
    const TCase cases[] = {
        {THttpFailure::None, 200, "", ""},
        {THttpFailure::ConnectionRefused, 0, "Connection refused", "the portal refused the connection."},
        {THttpFailure::CouldNotConnect, 0, "Could not resolve host: x", "no connection to the portal (Could not resolve host: x)."},
        {THttpFailure::TimedOut, 0, "Operation timed out", "the request timed out."},
        {THttpFailure::HttpStatus, 500, "HTTP status 500", "the portal answered with HTTP status 500."},
        {THttpFailure::EmptyAnswer, 200, "empty answer", "the portal sent no content."},
        {THttpFailure::PathRefused, 0, "", "its path leads outside the documents cache, so it was not requested."},
        {THttpFailure::Other, 0, "disk full", "The document cannot be opened: disk full"},
    };
    for (const TCase& c : cases) {
        THttpResult outcome;
        outcome.Failure = c.failure;
        outcome.Status = c.status;
        outcome.Error = c.error;
        const QString reason = GetCannotOpenReason(outcome);
        // An empty reason means "no failure", so every other kind has to give some text, even
        // PathRefused with its empty error.
        EXPECT_EQ(reason.isEmpty(), c.failure == THttpFailure::None) << c.expected;
        if (!reason.isEmpty())
            EXPECT_TRUE(reason.endsWith(QString::fromUtf8(c.expected))) << c.expected << " / " << reason.toStdString();
    }
}

TEST(ServiceTexts, EscapeForLogKeepsOneLine)
{
    EXPECT_EQ(EscapeForLog("../../../../tmp/x"), "\"../../../../tmp/x\"");
    // Quotes and control characters are written as escapes, so a line break in a name cannot start
    // a second log line.
    EXPECT_EQ(EscapeForLog("a\"b\nc\rd\te\x1b"), "\"a\\\"b\\nc\\rd\\te\\u001b\"");
    // A single backslash is not doubled and ä stays, which means the escaped form cannot always be
    // turned back into the input.
    EXPECT_EQ(EscapeForLog("..\\ä"), "\"..\\ä\"");
}

TEST(ServiceTexts, UserCombo)
{
    TContextReset reset;
    CommonContext().GetCommonStr = [](const QString& key) { return key == "str.all" ? QString("All") : QString(); };
    TUserNameItem a, b;
    a.userName = "anna";
    a.displayname = "Anna A";
    b.userName = "bert";
    b.displayname = "Bert B";
    QComboBox box;
    // With true an "All" entry comes first and shifts the users by one, so bert is found at 2.
    FillUserCombo(&box, {&a, &b}, true);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "All");
    EXPECT_EQ(UserItemOfCombo(&box, 0)->userName, "All");
    EXPECT_EQ(box.itemText(2), "Bert B");
    EXPECT_EQ(IndexOfUserInCombo(&box, "bert"), 2);
    // The search compares userName exactly, capitals included.
    EXPECT_EQ(IndexOfUserInCombo(&box, "Bert"), -1);
    // Filling again replaces the old entries instead of adding to them.
    FillUserCombo(&box, {&a}, false);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(IndexOfUserInCombo(&box, "anna"), 0);
}
