// US regional data: the 2.x reader, the 3.3 reader over "XPATH_US.ini", the
// choice of the sequence's own application.

#include "regionalfixture.h"

#include "core/settings/settings.h"

namespace {

// A 3.3 admin element with one application per (number, application type,
// submission type, containing-files) entry.
QString Admin33(const QList<QStringList>& apps)
{
    // Each entry is given as number, application type, submission type, mark, but the template
    // needs them in another order, hence the indexes 3, 1, 0, 2 below. A missing part becomes
    // empty text. The values go into the XML as they are, so they must not contain markup
    // characters.
    QString set;
    // Counts through the set, so the first application gets sequence number "0001", the second
    // "0002". Tests can tell from the number which application was chosen.
    int seq = 1;
    for (const QStringList& a : apps) {
        // The arguments are passed in one call, so a "%" sequence inside a value is not replaced
        // again. The inner arg pads the counter to four digits, which also makes it a string like
        // the others.
        set += QStringLiteral("<application application-containing-files=\"%1\"><application-information>"
                              "<application-number application-type=\"%2\">%3</application-number>"
                              "</application-information><submission-information>"
                              "<submission-id submission-type=\"%4\">0001</submission-id>"
                              "<sequence-number submission-sub-type=\"fdasst2\">%5</sequence-number>"
                              "</submission-information></application>")
                   .arg(a.value(3), a.value(1), a.value(0), a.value(2), QStringLiteral("%1").arg(seq++, 4, 10, QLatin1Char('0')));
    }
    return QStringLiteral("<admin><applicant-info><id>1</id><company-name>C</company-name></applicant-info>"
                          "<application-set>%1</application-set></admin>")
        .arg(set);
}

} // namespace

TEST_F(RegionalFixture, US201FixtureFillsSequenceAndRecords)
{
    // Goes through the complete loading, so this covers the choice of the 2.x reader as well as
    // the reading.
    TSubmissionInfo* S = OpenFixture(QStringLiteral("us-2.01"));
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Region, QStringLiteral("us"));
    EXPECT_EQ(S->CompanyName, QStringLiteral("Halverly Therapeutics LLC"));
    EXPECT_EQ(S->SubmissionDate, QStringLiteral("20190307"));
    // The reader writes its data twice: into plain fields of the sequence, checked first, and into
    // the nested record of the US envelope, checked after that.
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("204518"));
    EXPECT_EQ(S->ApplicationType, QStringLiteral("nda"));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("efficacy-supplement"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0007"));
    EXPECT_EQ(S->RelatedSeqNumberList, (QStringList{"0003", "0005"}));
    ASSERT_EQ(S->ProductNameList.Count(), 2);
    EXPECT_EQ(S->ProductNameList[0]->ProdName, QStringLiteral("Qorveta"));
    EXPECT_EQ(S->ProductNameList[1]->ProdType, QStringLiteral("established"));

    // The nested record keeps the structure of the XML: applicant, product and application parts.
    // Its values have to agree with the plain fields above, for example the date 20190307 in both
    // places.
    const TUS20Admin& a = *S->USAdmin->US20Admin;
    EXPECT_EQ(a.ApplicantInfo->CompanyName, S->CompanyName);
    EXPECT_EQ(a.ApplicantInfo->SubmissionDate->DateValue, QStringLiteral("20190307"));
    EXPECT_EQ(a.ApplicantInfo->SubmissionDate->DateFormat, QStringLiteral("yyyymmdd"));
    EXPECT_EQ(a.ProductDescription->ApplicationNumber, QStringLiteral("204518"));
    // Stops the test on a wrong count, because the following lines index the list.
    ASSERT_EQ(a.ProductDescription->ProdNames.Count(), 2);
    EXPECT_EQ(a.ProductDescription->ProdNames[0]->ProdType, QStringLiteral("proprietary"));
    EXPECT_EQ(a.ProductDescription->ProdNames[1]->ProdName, QStringLiteral("qorvatinib tablets"));
    EXPECT_EQ(a.ApplicationInformation->ApplicationType, QStringLiteral("nda"));
    EXPECT_EQ(a.ApplicationInformation->Submission->SubmissionType, QStringLiteral("efficacy-supplement"));
    EXPECT_EQ(a.ApplicationInformation->Submission->SequenceNumber, QStringLiteral("0007"));
    EXPECT_EQ(a.ApplicationInformation->Submission->RelatedSequenceNumbers, (QStringList{"0003", "0005"}));
    // The 3.3 record stays the empty one of the constructor.
    EXPECT_TRUE(S->USAdmin->US33Admin->ApplicationSet.IsEmpty());
}

TEST_F(RegionalFixture, US2xDateWithoutFormatAndMissingElements)
{
    // Has neither a company name nor a format for the date, to show what the reader does with each
    // gap.
    TParsedElement e(QStringLiteral("<admin><applicant-info><date-of-submission><date>2020-01-02</date>"
                                    "</date-of-submission></applicant-info></admin>"));
    TSubmissionInfo S;
    // Both fields get a value beforehand, so a field that was left alone can be told from one that
    // was overwritten. A missing company element leaves "kept", while the date replaces "old".
    S.CompanyName = QStringLiteral("kept");
    S.SubmissionDate = QStringLiteral("old");
    ReadUS20Admin(*parser, e.root, &S);
    EXPECT_EQ(S.CompanyName, QStringLiteral("kept"));
    EXPECT_EQ(S.SubmissionDate, QStringLiteral("2020-01-02"));
    EXPECT_TRUE(S.USAdmin->US20Admin->ApplicantInfo->SubmissionDate->DateFormat.isEmpty());
    // A date-of-submission element that does not hold exactly one date empties the date.
    TParsedElement two(QStringLiteral("<admin><applicant-info><date-of-submission><date>1</date><date>2</date>"
                                      "</date-of-submission></applicant-info></admin>"));
    // Uses the same sequence again, so the date 2020-01-02 of the first reading has to be cleared
    // and not just left unset.
    ReadUS20Admin(*parser, two.root, &S);
    EXPECT_TRUE(S.SubmissionDate.isEmpty());
}

TEST_F(RegionalFixture, USVersionChoosesTheReader)
{
    TXmlDocument doc;
    // The node points into doc, which therefore has to live as long as admin is used.
    const TXmlNode admin = FirstChildOf(doc, RegionalData(QStringLiteral("us-3.3/0000/m1/us/us-regional.xml")));
    struct Case
    {
        const char* version;
        bool reader33;
    };
    // The version works as a number and not as text: "3.30" and "4" take the 3.3 reader just like
    // "3.3". Text that is no number, including "3,3" with a comma, falls back to the 2.x reader.
    for (const Case c : {Case{"2.01", false}, Case{"3.3", true}, Case{"3.30", true}, Case{"4", true},
                         Case{"abc", false}, Case{"3,3", false}}) {
        // A new sequence for each version, so that applications from an earlier round are not
        // counted.
        TSubmissionInfo S;
        S.M1DTDVersion = QString::fromLatin1(c.version);
        ReadUSRegional(*parser, admin, &S);
        // The 3.3 record tells which reader ran: the file has two applications, and the 2.x reader
        // leaves that set empty even though it gets the same element.
        EXPECT_EQ(S.USAdmin->US33Admin->ApplicationSet.Count(), c.reader33 ? 2 : 0) << c.version;
    }
}

TEST_F(RegionalFixture, US33FixtureMapsEveryRecord)
{
    TXmlDocument doc;
    const TXmlNode admin = FirstChildOf(doc, RegionalData(QStringLiteral("us-3.3/0000/m1/us/us-regional.xml")));
    TBackboneInfo B;
    // Neither application number occurs in this path, so the choice falls to the mark for
    // containing files, which leads to the first application, 123456.
    B.BackboneUrl = QStringLiteral("/data/elsewhere/0003/index.xml");
    TSubmissionInfo S;
    // Only the address is stored. B is declared before S and so outlives it.
    S.BackboneInfo = &B;
    S.M1DTDVersion = QStringLiteral("3.3");
    // Called directly, without loading the sequence, so the form is still in the admin element and
    // can be checked below.
    ReadUS33Admin(*parser, admin, &S);

    // The sequence: A1 holds the files; types of both applications.
    EXPECT_EQ(S.ApplicationNumber, QStringLiteral("123456"));
    EXPECT_EQ(S.SequenceNumber, QStringLiteral("0003"));
    // The number and sequence number come from the chosen application alone, but the submission
    // type joins those of both, in the order of the set.
    EXPECT_EQ(S.SubmissionType, QStringLiteral("fdast4, fdast2"));
    EXPECT_EQ(S.ApplicationType, QStringLiteral("fdaat1"));
    // The applicant is the ID of the applicant, not its name; the name goes to CompanyName.
    EXPECT_EQ(S.Applicant, QStringLiteral("080123456"));
    EXPECT_EQ(S.CompanyName, QStringLiteral("Ostrava Lane Pharmaceuticals Inc."));
    EXPECT_EQ(S.SequenceDescription, QStringLiteral("Grouped labeling supplement for two applications"));

    const TUS33Admin& a = *S.USAdmin->US33Admin;
    const TUS33ApplicantInfo& ai = *a.ApplicantInfo;
    EXPECT_EQ(ai.ID, QStringLiteral("080123456"));
    // The counts are asserted at each level, since the references that follow would otherwise
    // index past the end.
    ASSERT_EQ(ai.US33ApplicantContacts.Count(), 2);
    const TUS33ApplicantContact& c1 = *ai.US33ApplicantContacts[0];
    EXPECT_EQ(c1.AppContactName->ContactType, QStringLiteral("fdaact1"));
    EXPECT_EQ(c1.AppContactName->ContactName, QStringLiteral("Mira Castellan"));
    ASSERT_EQ(c1.Telephones.Count(), 2);
    EXPECT_EQ(c1.Telephones[1]->TelephoneNumberType, QStringLiteral("fdatnt2"));
    EXPECT_EQ(c1.Telephones[1]->TelephoneNumber, QStringLiteral("+1-555-0188"));
    EXPECT_EQ(c1.Emails, (QStringList{"mira.castellan@ostravalane.example", "regulatory@ostravalane.example"}));
    const TUS33ApplicantContact& c2 = *ai.US33ApplicantContacts[1];
    EXPECT_EQ(c2.AppContactName->ContactName, QStringLiteral("Jonas Pell"));
    EXPECT_TRUE(c2.Emails.isEmpty());

    ASSERT_EQ(a.ApplicationSet.Count(), 2);
    const TUS33Application& A1 = *a.ApplicationSet[0];
    // Kept as the text of the attribute, not turned into a bool.
    EXPECT_EQ(A1.ContainingFiles, QStringLiteral("true"));
    EXPECT_EQ(A1.ApplicationInfo->AppType, QStringLiteral("fdaat1"));
    ASSERT_EQ(A1.ApplicationInfo->CrossRefApps.Count(), 2);
    EXPECT_EQ(A1.ApplicationInfo->CrossRefApps[0]->AppNumber, QStringLiteral("078901"));
    EXPECT_EQ(A1.ApplicationInfo->CrossRefApps[1]->AppType, QStringLiteral("fdaat5"));
    const TUS33SubmissionInfo& si = *A1.SubmissionInfo;
    EXPECT_EQ(si.SubmissionID, QStringLiteral("0002"));
    EXPECT_EQ(si.SubmissionType, QStringLiteral("fdast4"));
    EXPECT_EQ(si.SupplementEffectiveDateType, QStringLiteral("fdasedt2"));
    EXPECT_EQ(si.SequenceNumber, QStringLiteral("0003"));
    EXPECT_EQ(si.SubmissionSubType, QStringLiteral("fdasst3"));
    // The form is optional, so the pointer is checked before it is followed; the second
    // application at the end has none.
    ASSERT_TRUE(si.US33Form);
    EXPECT_EQ(si.US33Form->FormType, QStringLiteral("fdaft1"));
    EXPECT_TRUE(si.US33Form->NodeExtensionList.IsEmpty());
    ASSERT_EQ(si.US33Form->LeafList.Count(), 1);
    const TUS33Leaf& L = *si.US33Form->LeafList[0];
    // Gathers the fields so that one comparison covers the whole leaf. The order has to match the
    // expected list exactly; a new field must be added at the same place in both.
    const QStringList leafFields{L.ID,          L.AppVersion, L.Version,   L.FontLibrary, L.Operation,
                                 L.ModifiedFile, L.Checksum,  L.ChecksumType, L.Keywords, L.XlinkType,
                                 L.XlinkRole,   L.XlinkHref,  L.XlinkShow, L.XlinkActuate, L.XmlLang};
    // The fifteen values all differ, so two attributes swapped in the mapping file would show up
    // here.
    EXPECT_EQ(leafFields, (QStringList{"olp-0003-356h", "PDF 1.7", "2", "none", "replace",
                                       "../0002/m1/us/fda-form-356h.pdf", "5d41402abc4b2a76b9719d911017c592", "md5",
                                       "form 356h", "simple", "form", "fda-form-356h.pdf", "new", "onRequest", "en"}));
    EXPECT_EQ(L.Title->TitleID, QStringLiteral("olp-0003-356h-title"));
    EXPECT_EQ(L.Title->Title, QStringLiteral("Form FDA 356h"));
    EXPECT_EQ(L.LinkText->ID, QStringLiteral("olp-0003-356h-link"));
    EXPECT_EQ(L.LinkText->LinkTextValue, QStringLiteral("See also"));
    ASSERT_EQ(L.LinkText->Xrefs.Count(), 1);
    const TUS33Xref& X = *L.LinkText->Xrefs[0];
    // As with the leaf, one comparison for the whole reference, in the same order on both sides.
    EXPECT_EQ((QStringList{X.ID, X.XlinkType, X.XlinkRole, X.XlinkTitle, X.XlinkHref, X.XlinkShow, X.XlinkActuate}),
              (QStringList{"olp-0003-xref", "simple", "cover", "Cover letter", "cover-letter.pdf", "replace", "onLoad"}));
    const TUS33Application& A2 = *a.ApplicationSet[1];
    EXPECT_EQ(A2.ApplicationInfo->AppNumber, QStringLiteral("654321"));
    EXPECT_TRUE(A2.ApplicationInfo->CrossRefApps.IsEmpty());
    EXPECT_FALSE(A2.SubmissionInfo->US33Form); // no form element: the nested record is absent
}

TEST_F(RegionalFixture, US33LoadedSequenceHasItsFormsMovedOutOfAdmin)
{
    // Loads the same regional file through the parser, unlike the direct call above. The sequence
    // fields come out the same, but the record differs in its form.
    TSubmissionInfo* S = OpenFixture(QStringLiteral("us-3.3"));
    ASSERT_TRUE(S);
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("123456"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0003"));
    // Moving the forms must not lose an application: both are still there.
    ASSERT_EQ(S->USAdmin->US33Admin->ApplicationSet.Count(), 2);
    // The sequence reader moves the forms to module 1 before the envelope is read.
    EXPECT_FALSE(S->USAdmin->US33Admin->ApplicationSet[0]->SubmissionInfo->US33Form);
}

TEST_F(RegionalFixture, US33ApplicationChoiceByFolderThenPathThenFilesMark)
{
    struct Case
    {
        const char* path;
        const char* containingA1;
        const char* primary; // set: a sequence taken from another application's folder
        const char* number;
    };
    // The rules in order: a folder equal to a number, a number found anywhere in the path, the
    // mark for containing files, and finally the last application. "6543210" contains 654321 and
    // so counts for the second rule. With "654321/x123456" both numbers occur, but only the first
    // is a whole folder name. Backslashes separate folders like slashes do.
    const Case cases[] = {
        {"/apps/654321/0003/index.xml", "true", "", "654321"}, // a folder named after A2 beats A1's mark
        {"/apps/other/0003/index.xml", "true", "", "123456"},
        {"/apps/other/0003/index.xml", "false", "", "654321"}, // none chosen: the last one
        {"/apps/NDA654321/0003/index.xml", "false", "", "654321"}, // the path holds the number
        {"/apps/NDA654321/0003/index.xml", "true", "", "654321"},
        {"/apps/6543210/0003/index.xml", "false", "", "654321"},
        {"/apps/x123456/0003/index.xml", "false", "", "123456"},
        {"/apps/654321/x123456/0003/index.xml", "false", "", "654321"}, // a whole folder first
        {"C:\\apps\\123456\\0003\\index.xml", "false", "", "123456"},
        {"/apps/654321/0003/index.xml", "false", "123456", "123456"},
    };
    for (const Case& c : cases) {
        // The second application is never marked. Where it wins, this is due to the path or to
        // being the last.
        TParsedElement e(Admin33({{"123456", "fdaat1", "fdast1", QString::fromLatin1(c.containingA1)},
                                  {"654321", "fdaat1", "fdast2", "false"}}));
        TBackboneInfo B;
        B.BackboneUrl = QString::fromLatin1(c.path);
        // Tests the first character, so an empty text means that no other application is involved.
        // Otherwise both fields are set together, and the root "123456" wins over the folder
        // 654321 in the path.
        if (*c.primary) {
            B.SequenceNumDescInPrimary = QStringLiteral("0003");
            B.PrimaryApplicationRoot = QString::fromLatin1(c.primary);
        }
        TSubmissionInfo S;
        S.BackboneInfo = &B;
        ReadUS33Admin(*parser, e.root, &S);
        EXPECT_EQ(S.ApplicationNumber, QString::fromLatin1(c.number)) << c.path;
        // The sequence number has to come from the same application as the number: 123456 is the
        // first in the set and has "0001", 654321 is the second and has "0002".
        EXPECT_EQ(S.SequenceNumber, QString::fromLatin1(c.number) == QLatin1String("123456") ? "0001" : "0002")
            << c.path;
    }
}

TEST_F(RegionalFixture, US33JoinedTypesListEveryApplicationAndDistinctAppTypes)
{
    // Built for the edge cases: 1 and 3 share both types, 2 has no submission type, 4 has no
    // application type, and "fdaat1" is the beginning of "fdaat10".
    TParsedElement e(Admin33({{"1", "fdaat10", "fdast2", "true"},
                              {"2", "fdaat1", "", "false"},
                              {"3", "fdaat10", "fdast2", "false"},
                              {"4", "", "fdast5", "false"}}));
    TSubmissionInfo S;
    ReadUS33Admin(*parser, e.root, &S);
    // Every application's submission type in set order, duplicates and empty ones included.
    EXPECT_EQ(S.SubmissionType, QStringLiteral("fdast2, , fdast2, fdast5"));
    // Application types once each, compared whole: "fdaat1" is not lost inside "fdaat10".
    EXPECT_EQ(S.ApplicationType, QStringLiteral("fdaat10, fdaat1"));
    // The display of a composite: each code looked up, joined with ",".
    const TUS33Features& F = *parser->UserSettings->US33Feature;
    // The stored text separates with a comma and a space, the display with a comma alone. The
    // expected value is built from single lookups, so the test does not depend on the wording of
    // the codes.
    EXPECT_EQ(F.GetUS33SubmissionTypeDisp(QStringLiteral("fdast2, fdast5")),
              F.GetUS33SubmissionTypeDisp(QStringLiteral("fdast2")) + QLatin1Char(',')
                  + F.GetUS33SubmissionTypeDisp(QStringLiteral("fdast5")));
}

TEST_F(RegionalFixture, US33OtherAdminElementsAndMissingMappingFile)
{
    // An element of another name is ignored as a whole, which the preset application number shows.
    TParsedElement notAdmin(QStringLiteral("<m1-regional/>"));
    TSubmissionInfo S;
    S.ApplicationNumber = QStringLiteral("kept");
    ReadUS33Admin(*parser, notAdmin.root, &S);
    EXPECT_EQ(S.ApplicationNumber, QStringLiteral("kept"));

    // Element names in other letter cases are the admin element too.
    TParsedElement upper(Admin33({{"777", "fdaat1", "fdast1", "true"}}).replace(QStringLiteral("admin>"), QStringLiteral("ADMIN>")));
    // The same sequence as before, so "kept" now gives way to 777 and proves that this element was
    // read.
    ReadUS33Admin(*parser, upper.root, &S);
    EXPECT_EQ(S.ApplicationNumber, QStringLiteral("777"));

    // A system folder without "XPATH_US.ini": nothing changes.
    const QString empty = tmp.path() + QStringLiteral("/noapp/");
    // The folder exists and just the file is missing, so the test covers the missing file and not
    // a missing path.
    QDir().mkpath(empty + QStringLiteral("system/XPath"));
    // Applies to the whole program, not just to this test, until it is set again at the end.
    SetAppDirOverride(empty);
    TParsedElement e(Admin33({{"888", "fdaat1", "fdast1", "true"}}));
    TSubmissionInfo T;
    T.ApplicationNumber = QStringLiteral("kept");
    // Remembered for comparison only. The same address afterwards shows that the record was not
    // replaced by a new, equally empty one.
    TUS33Admin* before = T.USAdmin->US33Admin.get();
    ReadUS33Admin(*parser, e.root, &T);
    EXPECT_EQ(T.ApplicationNumber, QStringLiteral("kept"));
    EXPECT_EQ(T.USAdmin->US33Admin.get(), before);
    EXPECT_TRUE(T.USAdmin->US33Admin->ApplicationSet.IsEmpty());
    // Restores the folder for the tests that follow. The checks since the override are EXPECTs,
    // which do not leave the function on failure, so this line is still reached; an ASSERT among
    // them could skip it.
    SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
}
