// The XPath mapper: field kinds, contexts, names as written, file names.

#include "regionalfixture.h"

#include <QFile>

namespace {

// The sample mixes the cases the mapper has to tell apart: text with blanks around it, an empty
// number, a number of blanks only, repeated elements and a name with a prefix. Of the four
// tracking numbers, only T-1 and T-2 have content.
const char* const kEnvelope =
    "<envelope country=\"de\">"
    "  <identifier> id-1 </identifier>"
    "  <submission type=\"var-type2\" mode=\"single\"><number>N-1</number>"
    "    <procedure-tracking><number> T-1 </number><number></number><number>   </number><number>T-2</number>"
    "    </procedure-tracking></submission>"
    "  <applicant>ACME</applicant>"
    "  <invented-name>A</invented-name><invented-name>B</invented-name>"
    "  <eu:note>prefixed</eu:note>"
    "</envelope>";

} // namespace

TEST_F(RegionalFixture, MapperFillsEveryKindWithTheElementAsRoot)
{
    // Section and key names in other letter cases; relative and absolute paths.
    const QString ini = WriteIni(QStringLiteral("map.ini"),
                                 QStringLiteral("[teu30envelope]\n"
                                                "COUNTRY=@country\n"
                                                "identifier=/envelope/identifier\n"
                                                "Submission=submission\n"
                                                "Applicant=/envelope/applicant\n"
                                                "InventedNames=invented-name\n"
                                                "RelatedSeqNumbers=nothing-here\n"
                                                "SubmissionDesc=eu:note\n"
                                                "ApplicationNumbers=submission/procedure-tracking/number\n"
                                                "[TEU30Submission]\n"
                                                "SubType=submission/@type\n"
                                                "SubMode=/envelope/submission/@mode\n"
                                                "SubNumber=submission/number\n"
                                                "ProcedureTracking=submission/procedure-tracking\n"
                                                "[TProcedureTracking]\n"
                                                "TrackNumbers=submission/procedure-tracking/number\n"));
    // The envelope is the root for absolute paths and the starting point for relative ones, so
    // "/envelope/identifier" and "submission/number" both work from it.
    TParsedElement e(QString::fromLatin1(kEnvelope));
    TEU30Envelope env;
    env.SeqNumber = QStringLiteral("stale"); // a text field without a key is overwritten with empty
    // On success the mapper returns the record it was given, so callers can test the result for
    // null.
    ASSERT_EQ(FillObjectFromXPathIni(&env, ini, e.root), &env);
    EXPECT_EQ(env.Country, QStringLiteral("de"));
    EXPECT_EQ(env.Identifier, QStringLiteral("id-1"));
    EXPECT_EQ(env.Applicant, QStringLiteral("ACME"));
    EXPECT_EQ(env.SubmissionDesc, QStringLiteral("prefixed"));
    EXPECT_TRUE(env.SeqNumber.isEmpty());
    // A list field takes one entry per matching element, in document order.
    EXPECT_EQ(env.InventedNames, (QStringList{"A", "B"}));
    EXPECT_TRUE(env.RelatedSeqNumbers.isEmpty());
    // Blank and empty texts add no entry; blanks around a number are dropped.
    EXPECT_EQ(env.ApplicationNumbers, (QStringList{"T-1", "T-2"}));
    // A nested record is filled from its own section, but its paths still start at the envelope.
    // That is why the keys read "submission/@type" and not "@type".
    ASSERT_TRUE(env.Submission);
    EXPECT_EQ(env.Submission->SubType, QStringLiteral("var-type2"));
    EXPECT_EQ(env.Submission->SubMode, QStringLiteral("single"));
    EXPECT_EQ(env.Submission->SubNumber, QStringLiteral("N-1"));
    ASSERT_TRUE(env.Submission->ProcedureTracking);
    EXPECT_EQ(env.Submission->ProcedureTracking->TrackNumbers, (QStringList{"T-1", "T-2"}));
}

TEST_F(RegionalFixture, MapperNamesMatchAsWrittenAndNestedRecordsCanBeAbsent)
{
    const QString ini = WriteIni(QStringLiteral("map.ini"),
                                 QStringLiteral("[TEU30Envelope]\n"
                                                "Applicant=Applicant\n"       // not the element "applicant"
                                                "Identifier=/identifier\n"    // the root is "envelope"
                                                "SubmissionDesc=note\n"       // the name is "eu:note"
                                                "Submission=submission-unit\n")); // selects nothing
    TParsedElement e(QString::fromLatin1(kEnvelope));
    TEU30Envelope env;
    // A path that selects nothing is not a failure: the record is still returned, with those
    // fields empty.
    ASSERT_TRUE(FillObjectFromXPathIni(&env, ini, e.root));
    EXPECT_TRUE(env.Applicant.isEmpty());
    EXPECT_TRUE(env.Identifier.isEmpty());
    EXPECT_TRUE(env.SubmissionDesc.isEmpty());
    // A new envelope starts with a submission record. The mapper removes it when its key selects
    // no element, so code that reads a mapped envelope must check the pointer.
    EXPECT_FALSE(env.Submission);
}

TEST_F(RegionalFixture, MapperWithoutSectionLeavesEverythingEmpty)
{
    const QString ini = WriteIni(QStringLiteral("map.ini"), QStringLiteral("[TSomethingElse]\nCountry=@country\n"));
    TParsedElement e(QString::fromLatin1(kEnvelope));
    TEU30Envelope env;
    // The file exists but has no section for this class. This counts as success and clears the
    // fields, unlike a missing file, which leaves the record alone.
    ASSERT_TRUE(FillObjectFromXPathIni(&env, ini, e.root));
    EXPECT_TRUE(env.Country.isEmpty());
    EXPECT_TRUE(env.InventedNames.isEmpty());
    EXPECT_FALSE(env.Submission);
}

TEST_F(RegionalFixture, MapperWithoutFileReturnsNullAndLeavesTheRecord)
{
    TParsedElement e(QString::fromLatin1(kEnvelope));
    TEU30Envelope env;
    env.Country = QStringLiteral("kept");
    // A missing file and an empty path are handled alike: null comes back before any field is
    // changed.
    EXPECT_EQ(FillObjectFromXPathIni(&env, tmp.path() + QStringLiteral("/missing.ini"), e.root), nullptr);
    EXPECT_EQ(FillObjectFromXPathIni(&env, QString(), e.root), nullptr);
    EXPECT_EQ(env.Country, QStringLiteral("kept"));
    // This is still the submission record the envelope was constructed with; a fill without a
    // submission key would have removed it.
    EXPECT_TRUE(env.Submission);
    // The template variant makes the record itself, so without a file it has nothing to hand back.
    EXPECT_FALSE(MapRecordXPath<TEU30Envelope>(e.root, tmp.path() + QStringLiteral("/missing.ini")));
}

TEST_F(RegionalFixture, MapperSeesARewrittenOrRemovedFile)
{
    TParsedElement e(QString::fromLatin1(kEnvelope));
    // All writes in this test use the name "map.ini", so this path stays valid after the file is
    // rewritten.
    const QString ini = WriteIni(QStringLiteral("map.ini"), QStringLiteral("[TEU30Envelope]\nCountry=@country\n"));
    TEU30Envelope first;
    ASSERT_TRUE(FillObjectFromXPathIni(&first, ini, e.root));
    EXPECT_EQ(first.Country, QStringLiteral("de"));

    // Same size, written at once: the new mapping is used all the same.
    WriteIni(QStringLiteral("map.ini"), QStringLiteral("[TEU30Envelope]\nCountry=@countrx\n"));
    TEU30Envelope second;
    ASSERT_TRUE(FillObjectFromXPathIni(&second, ini, e.root));
    EXPECT_TRUE(second.Country.isEmpty());

    ASSERT_TRUE(QFile::remove(ini));
    TEU30Envelope third;
    third.Country = QStringLiteral("kept");
    // A mapping that was read earlier does not outlive its file: once the file is gone, the result
    // is null and the record keeps its values.
    EXPECT_EQ(FillObjectFromXPathIni(&third, ini, e.root), nullptr);
    EXPECT_EQ(third.Country, QStringLiteral("kept"));
}

TEST_F(RegionalFixture, RecordListItemsSeeTheirOwnElement)
{
    // The element's namespace declarations stay behind: "xlink:href" is still found.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<root xmlns:xlink=\"http://www.w3c.org/1999/xlink\"><form form-type=\"f1\">"
        "<leaf ID=\"l1\" xlink:href=\"a.pdf\"><title ID=\"t1\">A</title></leaf>"
        "<leaf ID=\"l2\" xlink:href=\"b.pdf\"><title>B</title></leaf>"
        "<leaf ID=\"l3\" xlink:href=\"c.pdf\"/></form></root>")));
    // The form is a child of the root, so the xlink prefix is declared outside the element handed
    // to the mapper.
    const TXmlNode form = doc.DocumentElement().FirstChildElement();
    // A list value has the form "class(path)": the path selects the elements, and each one becomes
    // an item filled from the section named after the class. Inside an item the leaf is the root,
    // hence "@ID" and "/leaf/title".
    const QString ini = WriteIni(QStringLiteral("map.ini"),
                                 QStringLiteral("[TUS33Form]\nFormType=@form-type\nLeafList=TUS33Leaf(leaf)\n"
                                                "[TUS33Leaf]\nID=@ID\nXlinkHref=@xlink:href\nTitle=title\n"
                                                "[TUS33Title]\nTitleID=title/@ID\nTitle=/leaf/title\n"));
    TUS33Form f;
    ASSERT_TRUE(FillObjectFromXPathIni(&f, ini, form));
    EXPECT_EQ(f.FormType, QStringLiteral("f1"));
    ASSERT_EQ(f.LeafList.Count(), 3);
    // Each item reads the attributes of its own leaf. Read from the form, "@ID" would find
    // nothing.
    EXPECT_EQ(f.LeafList[0]->ID, QStringLiteral("l1"));
    EXPECT_EQ(f.LeafList[1]->XlinkHref, QStringLiteral("b.pdf"));
    EXPECT_EQ(f.LeafList[2]->XlinkHref, QStringLiteral("c.pdf"));
    ASSERT_TRUE(f.LeafList[0]->Title);
    // A record nested in an item starts from that item's leaf, so "title/@ID" gives "t1" for the
    // first leaf only.
    EXPECT_EQ(f.LeafList[0]->Title->TitleID, QStringLiteral("t1"));
    EXPECT_EQ(f.LeafList[1]->Title->Title, QStringLiteral("B"));
    // The third leaf has no title element, so the nested record is absent while the leaf itself
    // still counts as an item.
    EXPECT_FALSE(f.LeafList[2]->Title);
    // The section has no key for this list, which leaves it empty.
    EXPECT_TRUE(f.NodeExtensionList.IsEmpty());
}

TEST_F(RegionalFixture, RecordListValuesThatMakeNoItems)
{
    TParsedElement e(QStringLiteral("<c><telephones><telephone>1</telephone><telephone>2</telephone></telephones></c>"));
    struct Case
    {
        const char* value;
        int items;
    };
    // Only the closing parenthesis may be missing. A class name in the wrong case, an unsuitable
    // class or a bare path gives an empty list rather than an error.
    const Case cases[] = {
        {"TTelephone(telephones/telephone)", 2},
        {"TTelephone(telephones/telephone", 2}, // no closing ")"
        {"ttelephone(telephones/telephone)", 0}, // class names compare exactly
        {"TEU30Envelope(telephones/telephone)", 0}, // not an item class
        {"TUS33Leaf(telephones/telephone)", 0},     // an item class the list does not hold
        {"telephones/telephone", 0},             // no class
        {"", 0},
    };
    for (const Case& c : cases) {
        // Every row rewrites the same file, so the test depends on the mapper noticing the new
        // content.
        const QString ini = WriteIni(QStringLiteral("map.ini"),
                                     QStringLiteral("[TUS33ApplicantContact]\nTelephones=%1\n"
                                                    "[TTelephone]\nTelephoneNumber=.\n")
                                         .arg(QLatin1String(c.value)));
        TUS33ApplicantContact contact;
        // The fill succeeds even for a value that makes no items; only the count tells the rows
        // apart.
        ASSERT_TRUE(FillObjectFromXPathIni(&contact, ini, e.root));
        EXPECT_EQ(contact.Telephones.Count(), c.items) << c.value;
        // The path "." reads the item's own element, so the second item holds "2" and not the text
        // of the first.
        if (c.items == 2)
            EXPECT_EQ(contact.Telephones[1]->TelephoneNumber, QStringLiteral("2"));
    }
}

TEST(MappingFileNames, OnlyPlainVersionTextsNameAFile)
{
    // The override is global and this test has no fixture, so it is set here and cleared at the
    // end. The results are compared as text.
    SetAppDirOverride(QStringLiteral("/opt/corvane/"));
    // The country code is put in upper case, and leaving out the version also leaves out the
    // underscore before it.
    EXPECT_EQ(XPathMappingFile(QStringLiteral("us")), QStringLiteral("/opt/corvane/system/XPath/XPATH_US.ini"));
    EXPECT_EQ(XPathMappingFile(QStringLiteral("eu"), QStringLiteral("3.0.1")),
              QStringLiteral("/opt/corvane/system/XPath/XPATH_EU_3.0.1.ini"));
    // A version is made of digit groups joined by single dots. A dot at either end, a doubled dot,
    // a letter, a blank or a line break gives an empty name. An explicit empty version is refused
    // too, unlike one that is left out.
    for (const char* bad : {"../x", "3.0/../../etc", "", "3.0.1\n", "3.a", " 3.0", "3..0", ".3", "3.0."})
        EXPECT_TRUE(XPathMappingFile(QStringLiteral("eu"), QString::fromLatin1(bad)).isEmpty()) << bad;
    SetAppDirOverride(QString());
}

TEST(MappingItemClasses, FactoryKnowsExactlyTheItemClasses)
{
    for (const char* name : {"TGalenicForm", "TEfficacy", "TMultipleApplication", "TZA21MultipleApplication",
                             "TUS33ApplicantContact", "TTelephone", "TUS33Application", "TUS33CrossRefApps",
                             "TUS33Leaf", "TUS33Xref", "TAU30Data", "TZASubmission", "TKRAdmin", "TTwInventedName"})
        EXPECT_TRUE(NewXPathItem(QString::fromLatin1(name))) << name;
    // Names must match exactly, including case and trailing blanks. TEU30Envelope can be mapped as
    // a record but not created as a list item.
    for (const char* name : {"TEU30Envelope", "tus33leaf", "TUS33Leaf ", ""})
        EXPECT_FALSE(NewXPathItem(QString::fromLatin1(name))) << name;
}

TEST(FieldTables, WalkOrderIsOwnFieldsThenTheBases)
{
    TEU30Envelope env;
    const std::vector<const TFieldDesc*> all = env.Fields().AllFields();
    // Asserted first because the accesses below need a filled list.
    ASSERT_EQ(all.size(), 13u);
    EXPECT_STREQ(all.front()->Name, "Country");
    // The third field is a nested record, which the mapper can set to null, unlike the text fields
    // around it.
    EXPECT_EQ(all[2]->Kind, TFieldKind::Record);
    // The last entry comes from a base class, since a class's own fields are listed before
    // inherited ones.
    EXPECT_STREQ(all.back()->Name, "ApplicationNumbers");
    EXPECT_STREQ(env.Fields().ClassName, "TEU30Envelope");
    EXPECT_STREQ(env.Fields().Base->ClassName, "TEuEnvelope");
    TUS33Admin admin;
    // Find looks a field up by name, and its kind tells the mapper to expect a "class(path)"
    // value.
    EXPECT_EQ(admin.Fields().Find("ApplicationSet")->Kind, TFieldKind::RecordList);
}
