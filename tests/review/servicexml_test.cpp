// The service's documents: the writers' exact text, the readers, EqualTo and round trips.
#include "review/ovrixglobal.h"
#include "review/ovrixinterface.h"
#include "review/servicexml.h"

#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Tasks and notes are written with this line in front, annotated objects and review statuses
// without it, since those are nested in other documents.
const QString Decl = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The expected texts below are put together from this object's own ToXML, so its values can change
// here without touching them, apart from the first golden text, which spells them out.
std::unique_ptr<TAnnotatedObject> Object(const QString& type = "Leaf")
{
    auto o = std::make_unique<TAnnotatedObject>();
    o->objectType = type;
    o->ectdNum = "EU-001";
    o->ectdSeqNum = "0001";
    o->sectionName = "m1-eu";
    o->leafId = "leaf-1";
    o->relativePath = "0001/m1/eu/cover.pdf";
    o->eCTDPath = "EU-001";
    o->ApplicationRegion = "eu";
    return o;
}

// Fills an object that already exists, because a new TTask, TNote or review status comes with its
// own annotated object. A field added to the class must be added here too, or the matrix test
// compares objects that differ by accident.
void Copy(const TAnnotatedObject& from, TAnnotatedObject& to)
{
    to.objectType = from.objectType;
    to.ectdNum = from.ectdNum;
    to.ectdSeqNum = from.ectdSeqNum;
    to.sectionName = from.sectionName;
    to.leafId = from.leafId;
    to.relativePath = from.relativePath;
    to.pageNum = from.pageNum;
    to.eCTDPath = from.eCTDPath;
    to.ApplicationRegion = from.ApplicationRegion;
}

// A CDATA section ends at the first "]]>", so that marker may not stand inside one. The writer
// cuts it between the brackets and the ">": "a]]>b" becomes one section holding "a]]" and a second
// holding ">b", which a parser joins to the old text. Text that is one whole section already
// passes unchanged.
TEST(ReviewTextsTest, WrapCDataSplitsTheEndMarkerAndKeepsWholeSections)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"", "<![CDATA[]]>"},
        {"plain & <b>", "<![CDATA[plain & <b>]]>"},
        {"<![CDATA[already]]>", "<![CDATA[already]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        // begins like a section but is not one whole section: wrapped, its markers split
        {"<![CDATA[x]]><status>Closed</status><![CDATA[",
         "<![CDATA[<![CDATA[x]]]]><![CDATA[><status>Closed</status><![CDATA[]]>"},
        {"<![cdata[lower]]>", "<![CDATA[<![cdata[lower]]]]><![CDATA[>]]>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapCData(c.in), c.out) << c.in.toStdString();
}

// With "&amp;" replaced first, "&amp;lt;" turns into "&lt;" and then into "<". "&amp;amp;" stops
// at "&amp;", because that replacement is not run a second time.
TEST(ReviewTextsTest, UnescapeAndEscape)
{
    // "&amp;" goes first, so an entity written once more reads as its character
    EXPECT_EQ(UnescapeXmlEntities("&amp;lt; &lt;&gt;&apos;&quot; &amp;amp;"), "< <>'\" &amp;");
    // Both kinds of quote stay as they are, which XML allows in element content; an attribute
    // value would need more than this.
    EXPECT_EQ(EscapeXmlText("a&b<c>d\"'"), "a&amp;b&lt;c&gt;d\"'");
}

// Compares whole texts, so the order of the elements, the choice between CDATA and entities, and
// the elements left out are all fixed here.
TEST(ReviewWritersTest, GoldenTexts)
{
    TAnnotatedObject o;
    Copy(*Object(), o);
    o.sectionName.clear();
    // Blanks count as no page number, and the element is left out. An empty section name, by
    // contrast, still gets its empty element.
    o.pageNum = "  ";
    EXPECT_EQ(o.ToXML(), "<annotatedObject><objectType>Leaf</objectType><ectdNum><![CDATA[EU-001]]></ectdNum>"
                         "<ectdSeqNum>0001</ectdSeqNum><sectionName><![CDATA[]]></sectionName><leafId>leaf-1</leafId>"
                         "<relativePath><![CDATA[0001/m1/eu/cover.pdf]]></relativePath>"
                         "<eCTDPath><![CDATA[EU-001]]></eCTDPath><region>eu</region></annotatedObject>");
    o.pageNum = "3";
    // The leaf id is written with entities and not as CDATA, so its markup characters have to be
    // escaped.
    o.leafId = "a<b&c>";
    EXPECT_TRUE(o.ToXML().contains("<leafId>a&lt;b&amp;c&gt;</leafId><relativePath>"));
    EXPECT_TRUE(o.ToXML().contains("<pageNum>3</pageNum><eCTDPath>"));

    TTask t;
    // An id of blanks alone is left out, as for a task not yet stored. The check does not trim
    // what is written: "7 " further down keeps its trailing blank.
    t.id = "   ";
    Copy(*Object(), *t.AnnotatedObject);
    t.jobDescription = "Check ]]> here";
    t.status = "Open";
    t.taskCategory = "Quality & Safety";
    t.dueDate = "01-31-2025";
    t.createdBy = "alice";
    t.createTime = "01-01-2025 10:00:00";
    t.modifiedBy = "bob";
    t.assignedTo = "carol";
    t.notification = "1";
    EXPECT_EQ(t.ToXML(), Decl + "<task>" + Object()->ToXML() +
                             "<jobDescription><![CDATA[Check ]]]]><![CDATA[> here]]></jobDescription>"
                             "<status>Open</status><taskCategory>Quality &amp; Safety</taskCategory>"
                             "<dueDate>01-31-2025</dueDate><createdBy><![CDATA[alice]]></createdBy>"
                             "<createTime>01-01-2025 10:00:00</createTime><modifiedBy><![CDATA[bob]]></modifiedBy>"
                             "<assignedTo><![CDATA[carol]]></assignedTo><notification>1</notification>"
                             "<isPublic>1</isPublic></task>");
    t.id = "7 ";
    EXPECT_TRUE(t.ToXML().startsWith(Decl + "<task><id>7 </id><annotatedObject>"));

    TNote n;
    n.id = "12";
    // A blank pid leaves no element behind: in the expected text the annotated object follows
    // directly after the id.
    n.pid = " ";
    // Already one whole section, so it must not be wrapped a second time.
    n.comment = "<![CDATA[pre-wrapped]]>";
    n.author = "alice";
    n.Status = "Open";
    n.createTime = "t";
    Copy(*Object(), *n.annotatedObject);
    EXPECT_EQ(n.ToXML(), Decl + "<note><id>12</id>" + Object()->ToXML() +
                             "<comment><![CDATA[pre-wrapped]]></comment><author><![CDATA[alice]]></author>"
                             "<status>Open</status><createTime>t</createTime><isPublic>1</isPublic></note>");

    TMyReviewStatus m;
    m.userName = "alice";
    m.reviewStatus->status = "Q.C. Pass";
    // Set to show that the writer does not use it: the name written comes from the logged-in user.
    m.reviewStatus->username = "somebody else";
    Copy(*Object(), *m.reviewStatus->annotatedObject);
    // nobody logged in: an empty "username"
    EXPECT_EQ(m.ToXML(), "<myReviewStatus><userName><![CDATA[alice]]></userName><reviewStatus>"
                         "<username><![CDATA[]]></username><status>Q.C. Pass</status>" +
                             Object()->ToXML() + "</reviewStatus></myReviewStatus>");
}

// The status is never given the facade, yet it writes the facade's user. The writer therefore
// takes the name from state shared through SetGlobalUser, and the name goes into CDATA, where "&"
// and "<" need no escaping.
TEST(ReviewWritersTest, ReviewStatusNamesTheLoggedInUser)
{
    TOvrixInterface facade;
    auto user = std::make_unique<TUser>();
    user->userName = "R&D <lead>";
    facade.SetGlobalUser(std::move(user));
    TReviewStatus s;
    s.id = "5";
    s.username = "other";
    s.status = "Need Attention";
    EXPECT_EQ(s.ToXML(), "<reviewStatus><id>5</id><username><![CDATA[R&D <lead>]]></username>"
                         "<status>Need Attention</status>" +
                             TAnnotatedObject().ToXML() + "</reviewStatus>");
}

TEST(ReviewReadersTest, Table)
{
    // Captures across the whole test, so the count of one further down also proves that the
    // foreign root before it logged nothing.
    TLogCapture log;
    // foreign root: nothing read, nothing logged
    TTask t;
    // A marker value: if it survives a call, that call did not touch the field.
    t.id = "keep";
    // A foreign root counts as success, so a true result does not by itself mean that fields were
    // read.
    EXPECT_TRUE(t.FromXML("<note><id>1</id></note>"));
    EXPECT_EQ(t.id, "keep");
    EXPECT_FALSE(log.Text().contains("Error message: "));
    // not XML: logged once, fields kept
    EXPECT_FALSE(t.FromXML("<task><id>2</id>"));
    EXPECT_EQ(t.id, "keep");
    EXPECT_EQ(log.Text().count("Error message: "), 1);
    // a DOCTYPE is refused the same way
    EXPECT_FALSE(t.FromXML("<!DOCTYPE task [<!ENTITY e \"x\">]><task><id>&e;</id></task>"));
    EXPECT_EQ(t.id, "keep");
    // a repeated element: the last one wins; any order
    EXPECT_TRUE(t.FromXML("<task><status>Open</status><id>1</id><id>2</id><createdBy>a&amp;amp;b</createdBy></task>"));
    EXPECT_EQ(t.id, "2");
    EXPECT_EQ(t.status, "Open");
    // The text is unescaped twice: the XML parser turns "a&amp;amp;b" into "a&amp;b", and the
    // reader turns that into "a&b".
    EXPECT_EQ(t.createdBy, "a&b");

    TUser u;
    EXPECT_TRUE(u.FromXML("<user><isAdminUser>true</isAdminUser><isActive>1</isActive><userName>ignored</userName>"
                          "<domain__username>dom&amp;amp;user</domain__username><using__agent>1</using__agent>"
                          "<privilege><reviewNote>1</reviewNote><createTask>0</createTask><reviewStatus>2</reviewStatus>"
                          "</privilege><displayName><firstName>F</firstName><middleName>M</middleName>"
                          "<lastName>L&amp;lt;</lastName></displayName><password>pw</password></user>"));
    // A flag is set by the text "1"; the word "true" does not set it.
    EXPECT_FALSE(u.isAdminUser);
    EXPECT_TRUE(u.isActive);
    EXPECT_TRUE(u.usingAgent);
    // Both names come from "domain__username"; the value of the plain "userName" element is
    // dropped.
    EXPECT_EQ(u.userName, "dom&user");
    EXPECT_EQ(u.domainUserName, "dom&user");
    EXPECT_EQ(u.privilege->reviewNote, "1");
    EXPECT_EQ(u.privilege->createTask, "0");
    EXPECT_EQ(u.privilege->reviewStatus, "2");
    EXPECT_EQ(u.displayName->midName, "M");
    EXPECT_EQ(u.displayName->lastName, "L<");
    EXPECT_EQ(u.password, "pw");

    TNote n;
    // An entry from before the read, to show that reading replaces the list and does not append to
    // it.
    n.contentFiles.Emplace()->id = "old";
    EXPECT_TRUE(n.FromXML("<note><comment>x &amp;amp; y</comment><annotatedObject><sectionName>s&amp;amp;t</sectionName>"
                          "<relativePath>p&amp;amp;q</relativePath></annotatedObject><contentFiles>"
                          "<contentFile><id>1</id><baseContent><fileName>a.pdf</fileName><itemIndex>0</itemIndex>"
                          "</baseContent></contentFile><contentFile><id>2</id></contentFile><other/></contentFiles>"
                          "</note>"));
    // Three children of "contentFiles" give three entries. The unknown "other" counts as well and
    // yields an entry with an empty id, while the "old" entry is gone.
    ASSERT_EQ(n.contentFiles.Count(), 3);
    EXPECT_EQ(n.contentFiles[0]->id, "1");
    EXPECT_EQ(n.contentFiles[0]->baseContent->filename, "a.pdf");
    EXPECT_EQ(n.contentFiles[1]->id, "2");
    EXPECT_EQ(n.contentFiles[2]->id, "");
    // "comment" and "relativePath" are unescaped once more, "sectionName" is not
    EXPECT_EQ(n.comment, "x & y");
    EXPECT_EQ(n.annotatedObject->relativePath, "p&q");
    EXPECT_EQ(n.annotatedObject->sectionName, "s&amp;t");
}

// The item list's field-wise identity and hash agree with its identity key.
void ExpectIdentityAgrees(const TAnnotatedObject& a, const TAnnotatedObject& b, const std::string& what)
{
    // The key text is the reference for the two other forms. An empty key stands for an object
    // without an identity, and IdentityHash answers false for it.
    const QString ka = TReviewStatusItemList::IdentityKey(&a), kb = TReviewStatusItemList::IdentityKey(&b);
    // Two empty keys are equal texts, so SameIdentityKey has to be true for such a pair although
    // neither object has an identity.
    EXPECT_EQ(TReviewStatusItemList::SameIdentityKey(&a, &b), ka == kb) << what;
    size_t ha = 0, hb = 0;
    EXPECT_EQ(TReviewStatusItemList::IdentityHash(&a, ha), !ka.isEmpty()) << what;
    EXPECT_EQ(TReviewStatusItemList::IdentityHash(&b, hb), !kb.isEmpty()) << what;
    // Equal keys must give equal hashes. The reverse is not asked for, since different keys may
    // share a hash.
    if (!ka.isEmpty() && ka == kb)
        EXPECT_EQ(ha, hb) << what;
}

// Changes one field at a time for ten object types and checks EqualTo against a table, then checks
// that the item list's key and hash draw the same lines.
TEST(ReviewEqualToTest, Matrix)
{
    const QStringList types = {"Leaf", "NeeSLeaf", "STFLeaf", "NeeSSection", "Document", "Section",
                               "Module", "Submission", "STFSection", "STFComposite"};
    // which fields each type compares: num seq section leaf path region
    const QMap<QString, QString> compared = {
        {"Leaf", "111111"},        {"NeeSLeaf", "111111"}, {"STFLeaf", "111111"}, {"NeeSSection", "111011"},
        {"Document", "110011"},    {"Section", "111011"},  {"Module", "111001"},  {"Submission", "110001"},
        {"STFSection", "111111"},  {"STFComposite", "111111"}};
    for (const QString& type : types) {
        const auto pa = Object(type);
        const TAnnotatedObject& a = *pa;
        TAnnotatedObject same;
        Copy(a, same);
        // The page number and the eCTD path take no part in the comparison for the types in this
        // list, so both may differ here.
        same.pageNum = "9";
        same.eCTDPath = "elsewhere";
        EXPECT_TRUE(a.EqualTo(&same)) << type.toStdString();
        ExpectIdentityAgrees(a, same, type.toStdString());
        for (int f = 0; f < 6; ++f) {
            TAnnotatedObject b;
            Copy(a, b);
            // The order has to match the digits in the table, because one index serves both.
            QString* field[] = {&b.ectdNum, &b.ectdSeqNum, &b.sectionName, &b.leafId, &b.relativePath,
                                &b.ApplicationRegion};
            *field[f] += "x";
            // A "0" marks a field that is not compared, so the changed copy must still be equal.
            EXPECT_EQ(a.EqualTo(&b), compared[type][f] == u'0') << type.toStdString() << " field " << f;
            ExpectIdentityAgrees(a, b, type.toStdString() + " field " + std::to_string(f));
        }
        // a character moved from one field to the next is another object
        TAnnotatedObject shifted;
        Copy(a, shifted);
        // "m1-eu" and "leaf-1" become "m1-eul" and "eaf-1". Joined without a separator both pairs
        // read the same, so the key has to keep its fields apart.
        shifted.sectionName += shifted.leafId.left(1);
        shifted.leafId.remove(0, 1);
        ExpectIdentityAgrees(a, shifted, type.toStdString() + " shifted");
        TAnnotatedObject other;
        Copy(a, other);
        // The leaf itself needs another partner, or the two types would be the same.
        other.objectType = "Leaf" == type ? "Section" : "Leaf";
        EXPECT_FALSE(a.EqualTo(&other)) << type.toStdString();
        ExpectIdentityAgrees(a, other, type.toStdString() + " other type");
    }
    // A type outside the list equals nothing, not even itself. Type names are compared with their
    // case, so "leaf" is such a type too.
    for (const QString& type : {QString(), QString("Unknown"), QString("leaf")}) {
        const auto a = Object(type);
        EXPECT_FALSE(a->EqualTo(a.get())) << type.toStdString();
        ExpectIdentityAgrees(*a, *Object("Leaf"), type.toStdString() + " and a leaf");
        ExpectIdentityAgrees(*a, *Object("Unknown"), type.toStdString() + " and an unknown type");
    }
    TLogCapture log;
    EXPECT_FALSE(Object()->EqualTo(nullptr));
    EXPECT_TRUE(log.Text().contains("OtherAnnotatedObject is null."));
}

TEST(ReviewRoundTripTest, HostileAndNonAsciiTextsComeBackAsWritten)
{
    // These hold markup characters, the end marker inside a text and alone, letters outside ASCII,
    // entities typed by a user, and a text that tries to close its section and bring in a status
    // element.
    const QStringList texts = {"R&D", "a < b > c", "ends ]]> inside", "]]>", "Prüfung – 審査 ✓", "&lt;typed&gt;",
                               "<![CDATA[x]]><status>Closed</status><![CDATA["};
    for (const QString& text : texts) {
        TNote n;
        n.id = "1";
        n.comment = text;
        n.author = text;
        n.Status = text;
        n.annotatedObject->leafId = text;
        n.annotatedObject->relativePath = text;
        TNote back;
        ASSERT_TRUE(back.FromXML(n.ToXML())) << text.toStdString();
        // free texts pass the reader's second unescaping; a typed entity reads as its character
        const QString expected = UnescapeXmlEntities(text);
        EXPECT_EQ(back.comment, expected) << text.toStdString();
        EXPECT_EQ(back.author, expected) << text.toStdString();
        // The status is written with entities and unescaped once on reading, so even
        // "&lt;typed&gt;" comes back exactly. In the comment the same text comes back as
        // "<typed>".
        EXPECT_EQ(back.Status, text) << text.toStdString();
        EXPECT_EQ(back.annotatedObject->leafId, text) << text.toStdString();
        EXPECT_EQ(back.id, "1");

        TTask t;
        t.jobDescription = text;
        t.status = text;
        t.dueDate = text;
        TTask tb;
        ASSERT_TRUE(tb.FromXML(t.ToXML()));
        EXPECT_EQ(tb.status, text);
        EXPECT_EQ(tb.dueDate, text);
        EXPECT_EQ(tb.jobDescription, expected); // a crafted text injects no element
        EXPECT_EQ(tb.isPublic, "1");
    }
}

} // namespace
