// EU regional envelopes: the element reader before 3.0, the mapped 3.0.x
// envelopes, the container reader and the country envelopes of sections.

#include "regionalfixture.h"
#include "parsing/displayformat.h"

namespace {

// The cast gives null for a null record as well as for one of another class, so a single check on
// the result covers both presence and type.
const TEu20Envelope* Eu20(const TEnvelopeRecord* r) { return dynamic_cast<const TEu20Envelope*>(r); }
const TEU30Envelope* Eu30(const TEnvelopeRecord* r) { return dynamic_cast<const TEU30Envelope*>(r); }

// Builds a regional container with one envelope per entry in types; an empty entry still makes an
// envelope, with an empty type attribute. Country, sequence and application number share one
// number, taken from the length of the text built so far.
QString Container(const QString& name, const QStringList& types)
{
    // The text starts empty, so the first envelope is numbered 0 and holds "c0", "000" and "A0".
    // With the types "maa" and "", the first envelope is 128 characters long, so the second gets
    // 128 % 97 = 31, that is "c31", "0031" and "A31".
    QString envelopes;
    for (const QString& t : types)
        envelopes += QStringLiteral("<envelope country=\"c%1\"><submission type=\"%2\"/><sequence>00%1</sequence>"
                                    "<application><number>A%1</number></application></envelope>")
                         .arg(envelopes.size() % 97)
                         .arg(t);
    // The two-argument arg() replaces both markers in one pass, so a percent sign inside the
    // envelopes would not be taken for a marker.
    return QStringLiteral("<%1>%2</%1>").arg(name, envelopes);
}

} // namespace

// The parameter is the DTD version; it also completes the name of the fixture folder, such as
// "eu-1.4".
class EUFixture : public RegionalFixture, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(EUFixture, Before30FixtureDropsCommonAndFillsEveryField)
{
    const QString version = QString::fromLatin1(GetParam());
    TSubmissionInfo* S = OpenFixture(QStringLiteral("eu-") + version);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->M1DTDVersion, version);
    // The regional envelope of "de" only (the "common" one is dropped), then the section's country: none new.
    ASSERT_EQ(S->EuEnvelopeList.size(), 1);
    // Both lists hold one entry, and the pointer comparison below shows that it is the same
    // record, not a copy.
    ASSERT_EQ(S->EnvelopeList.Count(), 1);
    const TEu20Envelope* E = Eu20(S->EnvelopeList.First());
    ASSERT_TRUE(E);
    EXPECT_EQ(S->EuEnvelopeList.first(), E);
    // The two fixtures differ in type, mode, submission number and sequence number; the remaining
    // expectations hold for both.
    const bool v14 = version == QLatin1String("1.4");
    EXPECT_EQ(E->Country, QStringLiteral("de"));
    EXPECT_EQ(E->ApplicationNumbers, (QStringList{"DE/H/0412/001", "DE/H/0412/002"}));
    EXPECT_EQ(E->Applicant, QStringLiteral("Lindqvist Arzneimittel GmbH"));
    EXPECT_EQ(E->AgencyCode, QStringLiteral("DE-BFARM"));
    // Only the end of the agency name is compared. value(0) gives an empty string for an empty
    // list, so a missing name fails the check instead of reading out of range.
    EXPECT_EQ(E->AgencyNames.value(0).endsWith(QLatin1String("Arzneimittel und Medizinprodukte")), true);
    EXPECT_EQ(E->Atcs, (QStringList{"C09CA01", "C09DA01"}));
    EXPECT_EQ(E->SubmissionType, v14 ? QStringLiteral("var-type2") : QStringLiteral("extension"));
    EXPECT_EQ(E->SubmissionMode, v14 ? QStringLiteral("single") : QStringLiteral("grouping"));
    EXPECT_EQ(E->SubmissionNumber, v14 ? QStringLiteral("DE/H/0412/001/II/014") : QStringLiteral("DE/H/0412/001/II/015"));
    EXPECT_EQ(E->TrackingNumbers, (QStringList{"DE/H/0412/001", "DE/H/0412/002"}));
    EXPECT_EQ(E->ProcedureType, QStringLiteral("decentralised"));
    EXPECT_EQ(E->InventedNames, (QStringList{"Sartovel", "Sartovel comp"}));
    EXPECT_EQ(E->Inns, (QStringList{"losartan", "hydrochlorothiazide"}));
    EXPECT_EQ(E->SeqNumber, v14 ? QStringLiteral("0004") : QStringLiteral("0005"));
    EXPECT_EQ(E->RelatedSeqNumbers, (QStringList{"0001", "0002"}));
    EXPECT_EQ(E->SubmissionDesc, QStringLiteral("Type II variation: new indication"));
    // The sequence's numbers come from the first envelope.
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("DE/H/0412/001"));
    // Compared with the envelope rather than with literals, because these values differ between
    // the two versions.
    EXPECT_EQ(S->SequenceNumber, E->SeqNumber);
    EXPECT_EQ(S->SubmissionType, E->SubmissionType);
}

// Each value runs the whole test once, opening "eu-1.4" and then "eu-2.0".
INSTANTIATE_TEST_SUITE_P(Versions, EUFixture, ::testing::Values("1.4", "2.0"));

TEST_F(RegionalFixture, EU301FixtureMapsEveryField)
{
    TSubmissionInfo* S = OpenFixture(QStringLiteral("eu-3.0.1"));
    ASSERT_TRUE(S);
    ASSERT_EQ(S->EnvelopeList.Count(), 1);
    const TEU30Envelope* E = Eu30(S->EnvelopeList.First());
    ASSERT_TRUE(E);
    EXPECT_EQ(E->Country, QStringLiteral("ema"));
    EXPECT_EQ(E->Identifier, QStringLiteral("8c1d7e20-5b3f-4a6e-9d21-0f4b8a7c6e53"));
    // In a 3.0.x envelope the type, mode and number sit in a nested record, and the tracking
    // numbers one level deeper. Each pointer is asserted before use, since a nested record can be
    // null.
    ASSERT_TRUE(E->Submission);
    EXPECT_EQ(E->Submission->SubType, QStringLiteral("var-type1b"));
    EXPECT_EQ(E->Submission->SubMode, QStringLiteral("worksharing"));
    EXPECT_EQ(E->Submission->SubNumber, QStringLiteral("EMEA/H/xxxx/WS/0117"));
    ASSERT_TRUE(E->Submission->ProcedureTracking);
    EXPECT_EQ(E->Submission->ProcedureTracking->TrackNumbers, (QStringList{"EMEA/H/C/004211", "EMEA/H/C/004212"}));
    EXPECT_EQ(E->SubmissionUnitType, QStringLiteral("initial"));
    EXPECT_EQ(E->SeqNumber, QStringLiteral("0012"));
    EXPECT_EQ(E->Applicant, QStringLiteral("Corrib Biotech Ltd."));
    EXPECT_EQ(E->AgencyCode, QStringLiteral("EU-EMA"));
    EXPECT_EQ(E->ProcedureType, QStringLiteral("centralised"));
    EXPECT_EQ(E->InventedNames, (QStringList{"Nefravia", "Nefravia Duo"}));
    EXPECT_EQ(E->Inns, (QStringList{"nefrasiran", "valsartan"}));
    // The list keeps its order and may name the sequence itself: "0012" is also this envelope's
    // own number.
    EXPECT_EQ(E->RelatedSeqNumbers, (QStringList{"0012", "0009"}));
    EXPECT_EQ(E->SubmissionDesc, QStringLiteral("Worksharing variation of the product information"));
    EXPECT_EQ(E->ApplicationNumbers, (QStringList{"EMEA/H/C/004211", "EMEA/H/C/004212"}));
    // The sequence has room for one application number and takes the first of the envelope's two;
    // the type comes from the nested submission record.
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("EMEA/H/C/004211"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0012"));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("var-type1b"));
}

TEST_F(RegionalFixture, EU302FixtureWithSeveralEnvelopes)
{
    TSubmissionInfo* S = OpenFixture(QStringLiteral("eu-3.0.2"));
    ASSERT_TRUE(S);
    // Three regional envelopes, then the "fr" section's country envelope.
    ASSERT_EQ(S->EuEnvelopeList.size(), 4);
    QStringList countries;
    for (const TEnvelopeRecord* r : S->EuEnvelopeList)
        countries << Eu30(r)->Country;
    // The order matters: regional envelopes come first in file order, and the country added for
    // the section goes last.
    EXPECT_EQ(countries, (QStringList{"nl", "be", "de", "fr"}));
    const TEU30Envelope* be = Eu30(S->EuEnvelopeList[1]);
    EXPECT_EQ(be->Submission->SubType, QStringLiteral("var-type1a"));
    // A submission without a mode gives an empty text, while the nested record itself is still
    // there.
    EXPECT_EQ(be->Submission->SubMode, QString());
    EXPECT_EQ(be->ApplicationNumbers, QStringList{QStringLiteral("BE-H-3310")});
    EXPECT_EQ(Eu30(S->EuEnvelopeList[2])->SubmissionUnitType, QStringLiteral("corrigendum"));
    // Types once each, ignoring case, whole codes ("var-type1a" is not part of "var-type1ain").
    EXPECT_EQ(S->SubmissionType, QStringLiteral("var-type1ain, var-type1a"));
    // Application and sequence number come from the first envelope, "nl", although later envelopes
    // such as "be" have application numbers of their own.
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("NL/H/3310/001"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0021"));
    const TEU30Envelope* fr = Eu30(S->EuEnvelopeList[3]);
    // The flag marks an envelope made from a section's country rather than read from the regional
    // file. Its values are therefore taken from the sequence.
    EXPECT_TRUE(fr->FromSectionCountry);
    EXPECT_EQ(fr->SeqNumber, QStringLiteral("0021"));
    // The joined text is copied as it stands, so this single SubType holds "var-type1ain,
    // var-type1a".
    EXPECT_EQ(fr->Submission->SubType, S->SubmissionType);
    // The sequence owns every envelope; EuEnvelopeList refers to the same records.
    EXPECT_EQ(S->EnvelopeList.Count(), 4);
    for (const TEnvelopeRecord* r : S->EuEnvelopeList)
        EXPECT_GE(S->EnvelopeList.IndexOf(r), 0);
}

TEST_F(RegionalFixture, EUVersionRule)
{
    TXmlDocument doc;
    // One and the same 3.0.1 envelope is read under every version below, so the version text alone
    // decides which reader handles it.
    const TXmlNode container = FirstChildOf(doc, RegionalData(QStringLiteral("eu-3.0.1/0000/m1/eu/eu-regional.xml")));
    const TXmlNode envelope = container.FirstChildElement();
    // The capital C checks that "common" is recognised regardless of case.
    TParsedElement common(QStringLiteral("<envelope country=\"Common\"><sequence>0001</sequence></envelope>"));
    enum Shape { NoEnvelope, Shape20, Shape30 };
    struct Case
    {
        const char* version;
        Shape shape;
        bool keepsCommon;
    };
    // Versions are not ordered as numbers: "10.0" gets the same shape as "1.3", while "3.0.3" and
    // "3.1" give no envelope although "3.0.2" does. Only "1.4" and "2.0" drop the common envelope;
    // "2.9" keeps it. For rows without Shape20, keepsCommon is not looked at.
    for (const Case c : {Case{"1.3", Shape20, true}, Case{"1.4", Shape20, false}, Case{"2.0", Shape20, false},
                         Case{"10.0", Shape20, true}, Case{"2.9", Shape20, true}, Case{"3.0", Shape30, false},
                         Case{"3.0.1", Shape30, false}, Case{"3.0.2", Shape30, false}, Case{"3.1", NoEnvelope, false},
                         Case{"4.0", NoEnvelope, false}, Case{"3.0.3", NoEnvelope, false}}) {
        const QString v = QString::fromLatin1(c.version);
        const std::unique_ptr<TEuEnvelope> env = ReadEUEnvelopeByVersion(*parser, envelope, v);
        // With no envelope both casts give null, so a NoEnvelope row passes only if both checks
        // are false.
        EXPECT_EQ(bool(Eu20(env.get())), c.shape == Shape20) << c.version;
        EXPECT_EQ(bool(Eu30(env.get())), c.shape == Shape30) << c.version;
        if (c.shape == Shape30) { // every 3.0.x file maps the same envelope alike (3.0 with absolute paths)
            EXPECT_EQ(Eu30(env.get())->ApplicationNumbers, (QStringList{"EMEA/H/C/004211", "EMEA/H/C/004212"}))
                << c.version;
        }
        if (c.shape == Shape20) {
            EXPECT_EQ(bool(ReadEU20Envelope(*parser, common.root, v)), c.keepsCommon) << c.version;
        }
    }
    // Version texts with path steps in them give no envelope instead of leading to a file
    // elsewhere.
    EXPECT_FALSE(ReadEU30EnvelopeXPath(*parser, envelope, QStringLiteral("../x")));
    EXPECT_FALSE(ReadEU30EnvelopeXPath(*parser, envelope, QStringLiteral("../../XPath/XPATH_EU_3.0.1")));
}

TEST_F(RegionalFixture, EUContainerReader)
{
    struct Case
    {
        const char* version;
        const char* container;
        QStringList types;
        const char* expectedType;
        bool croatia;
        int envelopes;
    };
    // The rows share one parser. The first sets isCroatia through the "hr-envelope" container, and
    // the later ones expect false, so each read has to set the flag anew. In the first row, three
    // envelopes give two types because "VAR-TYPE1A" repeats "var-type1a".
    const Case cases[] = {
        {"2.0", "hr-envelope", {"var-type1a", "VAR-TYPE1A", "var-type2"}, "var-type1a, var-type2", true, 3},
        {"2.0", "eu-envelope", {"maa", ""}, "maa, ", false, 2}, // an empty type adds an empty item
        {"2.0", "eu-envelope", {""}, "", false, 1},
        {"3.1", "eu-envelope", {"maa"}, "", false, 0},
        {"2.0", "eu-envelope", {}, "", false, 0},
    };
    for (const Case& c : cases) {
        TParsedElement e(Container(QString::fromLatin1(c.container), c.types));
        TSubmissionInfo S;
        S.M1DTDVersion = QString::fromLatin1(c.version);
        // These earlier values show what a read replaces. Without envelopes the application and
        // sequence numbers stay, but "old" is cleared from the type all the same.
        S.ApplicationNumber = QStringLiteral("before");
        S.SequenceNumber = QStringLiteral("9999");
        S.SubmissionType = QStringLiteral("old");
        ReadEURegional(*parser, e.root, &S);
        EXPECT_EQ(parser->BackboneInfoManager->isCroatia, c.croatia) << c.container;
        EXPECT_EQ(S.SubmissionType, QString::fromLatin1(c.expectedType)) << c.version;
        EXPECT_EQ(S.EnvelopeList.Count(), c.envelopes);
        EXPECT_EQ(S.EuEnvelopeList.size(), c.envelopes);
        if (c.envelopes) {
            // "A0" and "000" belong to the first envelope made by Container; later envelopes do
            // not replace them.
            EXPECT_EQ(S.ApplicationNumber, QStringLiteral("A0"));
            EXPECT_EQ(S.SequenceNumber, QStringLiteral("000"));
        } else {
            EXPECT_EQ(S.ApplicationNumber, QStringLiteral("before"));
            EXPECT_EQ(S.SequenceNumber, QStringLiteral("9999"));
        }
    }
}

TEST_F(RegionalFixture, EUCountryEnvelopeOncePerCountry)
{
    struct Case
    {
        const char* version;
        int added;
        bool eu30;
    };
    // "1.3" and "2.0" add the older envelope class and "3.0" and "3.0.2" the newer one; "3.1" has
    // no envelope class, so nothing is added.
    for (const Case c : {Case{"2.0", 1, false}, Case{"1.3", 1, false}, Case{"3.0", 1, true}, Case{"3.0.2", 1, true},
                         Case{"3.1", 0, false}}) {
        TSubmissionInfo S;
        S.M1DTDVersion = QString::fromLatin1(c.version);
        S.SequenceNumber = QStringLiteral("0004");
        S.SequenceDescription = QStringLiteral("desc");
        S.Applicant = QStringLiteral("app");
        S.SubmissionType = QStringLiteral("maa");
        parser->AddEUCountryEnvelope(&S, QStringLiteral("fr"));
        // The second call finds "fr" already listed and adds nothing, which is why added is at
        // most 1.
        parser->AddEUCountryEnvelope(&S, QStringLiteral("fr"));
        ASSERT_EQ(S.EuEnvelopeList.size(), c.added) << c.version;
        EXPECT_EQ(S.EnvelopeList.Count(), c.added);
        if (!c.added)
            continue;
        if (c.eu30) {
            const TEU30Envelope* e = Eu30(S.EuEnvelopeList[0]);
            ASSERT_TRUE(e);
            // Comparing the fields as one list shows every value in a failure message. The outer
            // parentheses keep the macro from splitting its arguments at the commas inside the
            // braces.
            EXPECT_EQ((QStringList{e->Country, e->SeqNumber, e->SubmissionDesc, e->Applicant, e->Submission->SubType}),
                      (QStringList{"fr", "0004", "desc", "app", "maa"}));
        } else {
            const TEu20Envelope* e = Eu20(S.EuEnvelopeList[0]);
            ASSERT_TRUE(e);
            EXPECT_EQ((QStringList{e->Country, e->SeqNumber, e->SubmissionDesc, e->Applicant, e->SubmissionType}),
                      (QStringList{"fr", "0004", "desc", "app", "maa"}));
        }
        // The code is compared with case.
        parser->AddEUCountryEnvelope(&S, QStringLiteral("FR"));
        EXPECT_EQ(S.EuEnvelopeList.size(), 2);
    }
}

// The EU sample: the application is captioned by its INN, each sequence by
// its number and the envelope's description.
TEST_F(RegionalFixture, EUSampleCaptions)
{
    OpenApplication(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    TApplicationInfo& A = *parser->ApplicationInfo;
    EXPECT_EQ(A.Caption, QStringLiteral("veltrazolide"));
    const TSubmissionInfo* S1 = A.GetSubmissionBySequenceNum(QStringLiteral("0001"));
    ASSERT_TRUE(S1);
    // The caption is the sequence number followed by the description in angle brackets.
    EXPECT_EQ(GetFormatSubmissionCaption(S1), QStringLiteral("0001 <Response to validation issues>"));
    ASSERT_FALSE(S1->EuEnvelopeList.isEmpty());
    // The number is read back through the parser from a plain envelope record, without the caller
    // knowing which EU class it is.
    EXPECT_EQ(parser->GetEUEnvelopSeqNumber(S1->EuEnvelopeList.first()), QStringLiteral("0001"));
    EXPECT_FALSE(GetFormatEUSubmissionType(S1).isEmpty());
}
