// The mapped regional readers over their fixtures: record fields and the
// sequence's key values, version rules and missing mapping files.

#include "regionalfixture.h"

#include "parsing/regionalreaders.h"
#include "parsing/xpathmapping.h"

namespace {

// Builds the expected lists from UTF-8 literals, which "Comprimés" needs. L({""}) is a list with
// one empty entry and differs from an empty list; several tests below depend on that difference.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* i : items)
        list << QString::fromUtf8(i);
    return list;
}

} // namespace

// The fixture has two envelopes. The first is checked field by field as a record, then the
// sequence's own values show which envelope each was taken from.
TEST_F(RegionalFixture, SwissEnvelopesCollectRelatedSequencesOnce)
{
    Load(QStringLiteral("ch-1.4/ch-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.4");
    ReadCHRegional(*parser, first, S.get());
    ASSERT_EQ(S->EnvelopeList.Count(), 2);
    // EnvelopeList owns the records, and CHEnvelopeList refers to the same objects: the pointer
    // comparison below would fail for a copy.
    ASSERT_EQ(S->CHEnvelopeList.size(), 2);
    EXPECT_EQ(S->CHEnvelopeList[0], S->EnvelopeList[0]);

    // The list returns the base type. The cast gives null for a record of another class, and the
    // assertion then ends the test before any field is touched.
    const auto* e = dynamic_cast<const TCHEnvelope*>(S->EnvelopeList[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Country, QStringLiteral("ch"));
    EXPECT_EQ(e->ApplicationNumbers, L({"65001", "65002"}));
    EXPECT_EQ(e->SubmissionDesc, QStringLiteral("First envelope"));
    EXPECT_EQ(e->InventedNames, L({"Velorin", "Velorin forte"}));
    EXPECT_EQ(e->DmfNumber, QStringLiteral("DMF-11"));
    EXPECT_EQ(e->PmfNumber, QStringLiteral("PMF-22"));
    EXPECT_EQ(e->Inns, L({"velorinib"}));
    EXPECT_EQ(e->Applicant, QStringLiteral("Northwind Pharma AG"));
    EXPECT_EQ(e->DmfHolder, QStringLiteral("Acme Chemicals"));
    EXPECT_EQ(e->PmfHolder, QStringLiteral("Acme Plasma"));
    EXPECT_EQ(e->Agency, QStringLiteral("Swissmedic"));
    // The record keeps a list of types, while the sequence has a single text, compared further
    // down.
    EXPECT_EQ(e->SubmissionType, L({"new-ma", "variation-type-ib"}));
    EXPECT_EQ(e->Paragraph13Ltp, QStringLiteral("yes"));
    EXPECT_EQ(e->Paragraph13Tpa, QStringLiteral("no"));
    EXPECT_EQ(e->Article13Tpa, QStringLiteral("no-article"));
    EXPECT_EQ(e->ECTDSequence, QStringLiteral("0004"));
    EXPECT_EQ(e->RelatedECTDSequences, L({"0001"}));
    ASSERT_EQ(e->GalenicForms.Count(), 2);
    const TGalenicForm* g = e->GalenicForms[0];
    EXPECT_EQ(g->Name, QStringLiteral("tablet"));
    EXPECT_EQ(g->SwissmedicNumber, QStringLiteral("01"));
    EXPECT_EQ(g->GalenicNames, L({"Tabletten", "Comprimés"}));
    // GalenicName is a separate object with a language, and it matches the first of the two
    // entries in GalenicNames.
    ASSERT_TRUE(g->GalenicName);
    EXPECT_EQ(g->GalenicName->Language, QStringLiteral("de"));
    EXPECT_EQ(g->GalenicName->Name, QStringLiteral("Tabletten"));

    // The last envelope gives numbers, type and applicant.
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("65003"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0005"));
    // Taken from the second envelope: the first one's types are new-ma and variation-type-ib. The
    // description does not follow this rule, as the caption test expects "First envelope" for the
    // same fixture.
    EXPECT_EQ(S->SubmissionType, QStringLiteral("variation-type-ii"));
    EXPECT_EQ(S->Applicant, QStringLiteral("Northwind Pharma Schweiz AG"));
    EXPECT_TRUE(S->ApplicationType.isEmpty());
    // This list is merged over the envelopes instead of being replaced by the last one: the first
    // envelope names 0001 alone, and the sequence ends up with 0001 and 0002.
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0001", "0002"}));
    // The second envelope has no galenic form: the list stays empty.
    EXPECT_TRUE(dynamic_cast<const TCHEnvelope*>(S->EnvelopeList[1])->GalenicForms.IsEmpty());
}

// The version decides both whether anything is read and which record class is created. The shared
// fields are then checked by one lambda for both classes.
TEST_F(RegionalFixture, GCEnvelopesByVersion)
{
    // When read is false, the sequence must stay as it was. unitType selects the record class to
    // expect and the check of its submission unit type.
    struct Case
    {
        const char* version;
        bool read;
        bool unitType;
    };
    // Version 1.0 gives TGC10Envelope, 1.1 gives TGC15Envelope, and 1.5 gives no record at all, in
    // spite of the class name.
    for (const Case& c : {Case{"1.0", true, false}, Case{"1.1", true, true}, Case{"1.5", false, false}}) {
        SCOPED_TRACE(c.version);
        S = std::make_unique<TSubmissionInfo>();
        Load(QStringLiteral("gc-%1/gc-regional.xml").arg(QLatin1String(c.version)));
        S->M1DTDVersion = QString::fromLatin1(c.version);
        // A marker that no fixture contains: a successful read replaces it with 0002, and a
        // version that is not read has to leave it in place.
        S->SequenceNumber = QStringLiteral("keep");
        ReadGCRegional(*parser, first, S.get());
        if (!c.read) {
            EXPECT_TRUE(S->EnvelopeList.IsEmpty());
            EXPECT_TRUE(S->GCEnvelopeList.isEmpty());
            EXPECT_EQ(S->SequenceNumber, QStringLiteral("keep"));
            continue;
        }
        ASSERT_EQ(S->EnvelopeList.Count(), 2);
        ASSERT_EQ(S->GCEnvelopeList.size(), 2);
        // "A" and "a" are one type; two descriptions.
        EXPECT_EQ(S->SubmissionType, QStringLiteral("A"));
        EXPECT_EQ(S->SequenceDescription, QStringLiteral("Initial application| Second description"));
        // The sequence has room for one application number and takes SA-1001, the first of the
        // envelope's two.
        EXPECT_EQ(S->ApplicationNumber, QStringLiteral("SA-1001"));
        EXPECT_EQ(S->SequenceNumber, QStringLiteral("0002"));
        EXPECT_EQ(S->RelatedSeqNumberList, L({"0000", "0001"}));
        // A generic lambda is compiled once for each record class, so the same checks serve both.
        // It must return void because ASSERT_TRUE leaves it with a plain return.
        auto check = [&](const auto* e) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->Country, QStringLiteral("sa"));
            EXPECT_EQ(e->ApplicationNumbers, L({"SA-1001", "SA-1002"}));
            EXPECT_EQ(e->Applicant, QStringLiteral("Northwind Pharma Arabia"));
            EXPECT_EQ(e->AgencyCode, QStringLiteral("SA-SFDA"));
            EXPECT_EQ(e->SubmissionType, QStringLiteral("A"));
            EXPECT_EQ(e->ProcedureType, QStringLiteral("centralised"));
            EXPECT_EQ(e->InventedNames, L({"Velorin"}));
            EXPECT_EQ(e->Atcs, L({"L01XE"}));
            EXPECT_EQ(e->Inns, L({"velorinib"}));
            EXPECT_EQ(e->TrackingNumber, QStringLiteral("TR-55"));
        };
        if (c.unitType) {
            const auto* e = dynamic_cast<const TGC15Envelope*>(S->EnvelopeList[0]);
            check(e);
            // Checked outside the lambda, since the lambda is compiled for TGC10Envelope as well
            // and may use only members that both classes have.
            EXPECT_EQ(e->SubmissionUnitType, QStringLiteral("initial"));
        } else {
            check(dynamic_cast<const TGC10Envelope*>(S->EnvelopeList[0]));
        }
    }
}

// Version 1.0 has one submission nested in the envelope, reached through a single pointer, where
// 2.1 has a list. The efficacies hang below the submission, while the multiple applications hang
// directly below the envelope.
TEST_F(RegionalFixture, SouthAfrica10WithNestedSubmission)
{
    Load(QStringLiteral("za-1.0/za-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.0");
    ReadZARegional(*parser, first, S.get());
    ASSERT_EQ(S->ZAEnvelopeList.size(), 1);
    const auto* e = dynamic_cast<const TZA10Envelope*>(S->EnvelopeList.First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ApplicationNumbers, L({"A40/1.2/0001", "A40/1.2/0002"}));
    EXPECT_EQ(e->Applicant, QStringLiteral("Northwind Pharma SA (Pty) Ltd"));
    EXPECT_EQ(e->ProprietaryNames, L({"Velorin 10", "Velorin 20"}));
    EXPECT_EQ(e->DosageForms, L({"tablet"}));
    EXPECT_EQ(e->Inns, L({"velorinib"}));
    EXPECT_EQ(e->SequenceNumber, QStringLiteral("0001"));
    EXPECT_EQ(e->RelatedSequences, L({"0000"}));
    // The nested submission is a pointer and has to exist before its type and efficacies are read.
    ASSERT_TRUE(e->ZASubmission);
    EXPECT_EQ(e->ZASubmission->SubmissionType, QStringLiteral("new-application"));
    // The count comes first because the entries 0 and 2 are accessed below.
    ASSERT_EQ(e->ZASubmission->Efficacies.Count(), 3);
    EXPECT_EQ(e->ZASubmission->Efficacies[0]->Desc, QStringLiteral("Pivotal study"));
    EXPECT_EQ(e->ZASubmission->Efficacies[0]->DataType, QStringLiteral("clinical"));
    EXPECT_EQ(e->ZASubmission->Efficacies[2]->DataType, QStringLiteral("literature"));
    ASSERT_EQ(e->MultipleApplications.Count(), 1);
    // Here ProprietaryNames is one text, unlike the list of the same name on the envelope.
    EXPECT_EQ(e->MultipleApplications[0]->ProprietaryNames, QStringLiteral("Velorin Duo"));
    EXPECT_EQ(e->MultipleApplications[0]->DateOfApplications, QStringLiteral("2019-02-03"));

    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("A40/1.2/0001"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0001"));
    // The envelope has no type of its own in this check: the sequence's value equals that of the
    // nested submission.
    EXPECT_EQ(S->SubmissionType, QStringLiteral("new-application"));
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0000"}));
}

// With several submissions in one envelope the sequence still needs one type text, so the types
// are joined without repeats.
TEST_F(RegionalFixture, SouthAfrica21JoinsDistinctSubmissionTypes)
{
    Load(QStringLiteral("za-2.1/za-regional.xml"));
    S->M1DTDVersion = QStringLiteral("2.1");
    ReadZARegional(*parser, first, S.get());
    const auto* e = dynamic_cast<const TZA21Envelope*>(S->EnvelopeList.First());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->ZASubmissions.Count(), 3);
    EXPECT_EQ(e->ZASubmissions[0]->SubmissionType, QStringLiteral("amendment"));
    ASSERT_EQ(e->ZASubmissions[0]->Efficacies.Count(), 1);
    EXPECT_EQ(e->ZASubmissions[0]->Efficacies[0]->Desc, QStringLiteral("Study 12"));
    // A submission without efficacy data is kept, with an empty list.
    EXPECT_TRUE(e->ZASubmissions[1]->Efficacies.IsEmpty());
    EXPECT_EQ(e->DosageForms, L({"tablet", "capsule"}));
    ASSERT_EQ(e->MultipleApplications.Count(), 2);
    EXPECT_EQ(e->MultipleApplications[1]->ProprietaryNames, QStringLiteral("Velorin Trio"));
    EXPECT_EQ(e->MultipleApplications[1]->ApplicationNumbers, QStringLiteral("A40/10"));
    // Three submissions give two names: a repeated type is left out and the rest are joined with a
    // comma and a space. The caption test shows the same pair as "Amendment, Variation".
    EXPECT_EQ(S->SubmissionType, QStringLiteral("amendment, variation"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0004"));
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0002", "0003"}));
}

// Two separate reasons for reading nothing: an unsupported version on the right element, then a
// supported version on the wrong element.
TEST_F(RegionalFixture, SouthAfricaOtherVersionOrElementReadsNothing)
{
    Load(QStringLiteral("za-2.1/za-regional.xml"));
    S->M1DTDVersion = QStringLiteral("2.0");
    // The record put in beforehand makes the emptying visible. A list that was empty from the
    // start would look the same whether or not the reader had cleared it.
    S->EnvelopeList.Add(std::make_unique<TZA10Envelope>()); // emptied by the reader
    ReadZARegional(*parser, first, S.get());
    EXPECT_TRUE(S->EnvelopeList.IsEmpty());
    // The version is now the one that belongs to the fixture, so the element passed in is all that
    // can stop the reading.
    S->M1DTDVersion = QStringLiteral("2.1");
    ReadZARegional(*parser, root, S.get()); // not a za-envelope
    EXPECT_TRUE(S->EnvelopeList.IsEmpty());
}

// In this region some values are objects with a code, a code version and a list of further data.
// The record keeps the whole object, and the sequence receives plain text.
TEST_F(RegionalFixture, AustralianEnvelopeWithCodedValues)
{
    Load(QStringLiteral("au-3.0/au-regional.xml"));
    S->M1DTDVersion = QStringLiteral("3.0");
    ReadAURegional(*parser, first, S.get());
    ASSERT_EQ(S->AUEnvelopeList.size(), 1);
    const auto* e = dynamic_cast<const TAU30Envelope*>(S->EnvelopeList.First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->eSubID, QStringLiteral("e001234"));
    EXPECT_EQ(e->Applicant, QStringLiteral("Northwind Pharma Pty Ltd"));
    EXPECT_EQ(e->Aans, L({"velorinib"}));
    EXPECT_EQ(e->ProductNames, L({"Velorin", "Velorin XR"}));
    EXPECT_EQ(e->ArtgNumbers, L({"123456"}));
    // All three coded values are dereferenced below, so one missing object ends the test here.
    ASSERT_TRUE(e->SequenceType && e->RegActivityLead && e->SequenceDescription);
    EXPECT_EQ(e->SequenceType->Code, QStringLiteral("extension-of-indications"));
    EXPECT_EQ(e->SequenceType->CodeVersion, QStringLiteral("3.0"));
    ASSERT_EQ(e->SequenceType->Datas.Count(), 1);
    EXPECT_EQ(e->RegActivityLead->Code, QStringLiteral("prescription-medicines"));
    // A coded value without further data is still created, with an empty list.
    EXPECT_TRUE(e->RegActivityLead->Datas.IsEmpty());
    // The second entry is accessed by index below, so the count has to be certain first.
    ASSERT_EQ(e->SequenceDescription->Datas.Count(), 2);
    EXPECT_EQ(e->SequenceDescription->Datas[1]->UseAttribute, QStringLiteral("end-date"));
    EXPECT_EQ(e->SequenceDescription->Datas[1]->DataValue, QStringLiteral("2021-02-05"));
    EXPECT_EQ(e->SequenceNumber, QStringLiteral("0007"));
    EXPECT_EQ(e->RelatedSequenceNumber, QStringLiteral("0005"));

    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("e001234"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0007"));
    // This is the Code of SequenceType; its version 3.0 and its data entry stay in the record.
    EXPECT_EQ(S->SubmissionType, QStringLiteral("extension-of-indications"));
    EXPECT_EQ(S->SequenceDescription, QStringLiteral("response-to-request"));
    // The record holds one related number as text, and the sequence turns it into a list with one
    // entry.
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0005"}));
    // Product names are found from the envelope record together with its sequence, and the order
    // of the file is kept.
    EXPECT_EQ(parser->GetEnvelopeProductNames(e, S.get()), L({"Velorin", "Velorin XR"}));
}

// One 3.1 fixture is read under different version texts, so the outcome depends on the version and
// its mapping file, not on the document. 3.0 reads it too, through its own mapping.
TEST_F(RegionalFixture, AustralianVersionRule)
{
    Load(QStringLiteral("au-3.1/au-regional.xml"));
    struct Case
    {
        const char* version;
        bool read;
    };
    // "3" passes the rule but has no mapping file; 0.9 likewise.
    for (const Case& c : {Case{"3.1", true}, Case{"3.0", true}, Case{"3", false}, Case{"0.9", false},
                          Case{"0.8", false}, Case{"2.9", false}, Case{"abc", false}}) {
        SCOPED_TRACE(c.version);
        // A new sequence for each version, so the count below comes from this call alone.
        S = std::make_unique<TSubmissionInfo>();
        S->M1DTDVersion = QString::fromLatin1(c.version);
        ReadAURegional(*parser, first, S.get());
        // The fixture has one envelope, which gives one record on success and none otherwise. This
        // count cannot show whether the rule or the file was the obstacle; the next test separates
        // the two.
        EXPECT_EQ(S->EnvelopeList.Count(), c.read ? 1 : 0);
    }
    // 3.1 without related sequence: the list gains an empty entry.
    S = std::make_unique<TSubmissionInfo>();
    S->M1DTDVersion = QStringLiteral("3.1");
    ReadAURegional(*parser, first, S.get());
    EXPECT_EQ(S->RelatedSeqNumberList, L({""}));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("new-chemical-entity"));
}

// A refused version and a missing mapping file both add no record. They differ in what happens to
// a record already in the list, so one is put in before each call.
TEST_F(RegionalFixture, AustralianReadersTellRulePassedFromFileMissing)
{
    // Version 0.9 passes the rule: the reader empties the list and looks for XPATH_AU_0.9.ini.
    Load(QStringLiteral("au-3.0/au-regional.xml"));
    S->M1DTDVersion = QStringLiteral("0.9");
    S->EnvelopeList.Add(std::make_unique<TAU30Envelope>());
    ReadAURegional(*parser, first, S.get());
    EXPECT_TRUE(S->EnvelopeList.IsEmpty());
    // 2.9 does not: nothing runs, the list keeps its record.
    S->M1DTDVersion = QStringLiteral("2.9");
    // The first call left the list empty, so a count of one after the second call means that
    // exactly this record survived.
    S->EnvelopeList.Add(std::make_unique<TAU30Envelope>());
    ReadAURegional(*parser, first, S.get());
    EXPECT_EQ(S->EnvelopeList.Count(), 1);
    // No file for 3.1 in the mapping folder: nothing is added.
    UseMappingFiles({QStringLiteral("XPATH_AU_3.0.ini")});
    EXPECT_FALSE(ReadAUEnvelopeXPath(*parser, first, QStringLiteral("3.1")));
    // The counterpart to the line above: with the same folder and the same element 3.0 succeeds,
    // so the failure of 3.1 is due to its missing file.
    EXPECT_TRUE(ReadAUEnvelopeXPath(*parser, first, QStringLiteral("3.0")));
}

// All three versions fill the same base fields and the same sequence values, but the record class
// depends on the version.
TEST_F(RegionalFixture, ThaiEnvelopesByVersion)
{
    struct Case
    {
        const char* folder;
        const char* version;
        bool v10;
    };
    // Versions 0.91 and 0.92 share TTH092Envelope, and 1.0 has TTH10Envelope.
    for (const Case& c : {Case{"th-0.91", "0.91", false}, Case{"th-0.92", "0.92", false}, Case{"th-1.0", "1.0", true}}) {
        SCOPED_TRACE(c.version);
        S = std::make_unique<TSubmissionInfo>();
        Load(QStringLiteral("%1/th-regional.xml").arg(QLatin1String(c.folder)));
        S->M1DTDVersion = QString::fromLatin1(c.version);
        ReadTHRegional(*parser, first, S.get());
        ASSERT_EQ(S->THEnvelopeList.size(), 1);
        // The cast to the common base serves the checks that hold for all versions; the cast to
        // the exact class follows below.
        const auto* base = dynamic_cast<const TTHEnvelope*>(S->EnvelopeList.First());
        ASSERT_TRUE(base);
        EXPECT_EQ(base->ESubmissionID, QStringLiteral("TH-E-0099"));
        EXPECT_EQ(base->SequenceType, QStringLiteral("new-drug"));
        EXPECT_EQ(base->SeqDescription, QStringLiteral("Initial submission"));
        EXPECT_EQ(S->ApplicationNumber, QStringLiteral("TH-E-0099"));
        EXPECT_EQ(S->SequenceNumber, QStringLiteral("0002"));
        EXPECT_EQ(S->SubmissionType, QStringLiteral("new-drug"));
        EXPECT_EQ(S->SequenceDescription, QStringLiteral("Initial submission"));
        EXPECT_EQ(S->RelatedSeqNumberList, L({"0001"}));
        // The base pointer is enough here: the call gives the same names for both record classes.
        EXPECT_EQ(parser->GetEnvelopeProductNames(base, S.get()), L({"Velorin", "Velorin forte"}));
        if (c.v10) {
            const auto* e = dynamic_cast<const TTH10Envelope*>(base);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->RegActivityLead, QStringLiteral("modern-medicine"));
            // In 1.0 Licensee is a code and the company stands in LicenseeName. In the earlier
            // versions Licensee is the company name itself, so the field cannot be compared across
            // versions.
            EXPECT_EQ(e->Licensee, QStringLiteral("LIC-4411"));
            EXPECT_EQ(e->LicenseeName, QStringLiteral("Northwind Thailand Co."));
            EXPECT_EQ(e->LicenseeType, QStringLiteral("importer"));
            EXPECT_EQ(e->Email, QStringLiteral("ra@northwind.example"));
            EXPECT_EQ(e->Inns, L({"velorinib"}));
        } else {
            const auto* e = dynamic_cast<const TTH092Envelope*>(base);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->RegActivityLead, QStringLiteral("modern-medicine"));
            EXPECT_EQ(e->Licensee, QStringLiteral("Northwind Thailand Co."));
            EXPECT_EQ(e->Inns, L({"velorinib"}));
        }
    }
}

TEST_F(RegionalFixture, ThaiVersionsUseTheirOwnFiles)
{
    Load(QStringLiteral("th-0.92/th-regional.xml"));
    UseMappingFiles({QStringLiteral("XPATH_TH_0.91.ini")});
    // The reader returns an owning pointer. The temporary lives until the end of this statement,
    // so the cast result may be tested here but must not be kept.
    EXPECT_TRUE(dynamic_cast<TTH092Envelope*>(ReadTHEnvelopeByVersion(*parser, first, QStringLiteral("0.91")).get()));
    EXPECT_FALSE(ReadTHEnvelopeByVersion(*parser, first, QStringLiteral("0.92")));
    EXPECT_FALSE(ReadTHEnvelopeByVersion(*parser, first, QStringLiteral("1.1")));
}

// One envelope supplies both the record and the sequence values. Where the record has a list, as
// with the applications JO-501 and JO-502, the sequence takes the first entry.
TEST_F(RegionalFixture, JordanianEnvelope)
{
    Load(QStringLiteral("jo-1.0/jo-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.0");
    ReadJORegional(*parser, first, S.get());
    ASSERT_EQ(S->JOEnvelopeList.size(), 1);
    const auto* e = dynamic_cast<const TJO10Envelope*>(S->EnvelopeList.First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Country, QStringLiteral("jo"));
    EXPECT_EQ(e->Applications, L({"JO-501", "JO-502"}));
    EXPECT_EQ(e->Identifier, QStringLiteral("JFDA-ID-7"));
    EXPECT_EQ(e->Applicant, QStringLiteral("Northwind Pharma Jordan"));
    EXPECT_EQ(e->Mah, QStringLiteral("Northwind Pharma Ltd"));
    EXPECT_EQ(e->Agency, QStringLiteral("JO-JFDA"));
    EXPECT_EQ(e->Atcs, L({"L01XE"}));
    EXPECT_EQ(e->SubmissionUnitType, QStringLiteral("initial"));
    EXPECT_EQ(e->ProcedureType, QStringLiteral("national"));
    EXPECT_EQ(e->InventedNames, L({"Velorin"}));
    EXPECT_EQ(e->Inns, L({"velorinib"}));
    // Tracking numbers are a list here, where the GC record has a single text.
    EXPECT_EQ(e->TrackingNumbers, L({"TN-1", "TN-2"}));
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("JO-501"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0003"));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("new-registration"));
    EXPECT_EQ(S->SequenceDescription, QStringLiteral("Registration dossier"));
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0001", "0002"}));
}

// The rule compares versions as text, not as numbers. "0.9" sorts below "1.0" at its first
// character, while "10.0" sorts above it because the digit 0 comes after the dot, so "10.0" passes
// and fails for want of a mapping file.
TEST_F(RegionalFixture, JordanianVersionRule)
{
    Load(QStringLiteral("jo-1.0/jo-regional.xml"));
    // The function by version takes the envelope element itself, one level below the element that
    // ReadJORegional receives.
    const TXmlNode envelope = first.FirstChildElement();
    EXPECT_TRUE(ReadJOEnvelopeByVersion(*parser, envelope, QStringLiteral("1.0")));
    // From 1.0 on in text order, each with its own (here missing) file.
    for (const char* v : {"0.9", "1.1", "2.0", "10.0", "1.0/../1.0"})
        EXPECT_FALSE(ReadJOEnvelopeByVersion(*parser, envelope, QString::fromLatin1(v))) << v;
    S->M1DTDVersion = QStringLiteral("1.1");
    // Version 1.1 passes the rule, so the list is emptied before the mapping file turns out to be
    // missing. The sequence number is written only after a successful read and keeps its marker.
    S->EnvelopeList.Add(std::make_unique<TJO10Envelope>());
    S->SequenceNumber = QStringLiteral("keep");
    ReadJORegional(*parser, first, S.get());
    EXPECT_TRUE(S->EnvelopeList.IsEmpty());
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("keep"));
}

// The single record is reached through EnvelopeList and also supplies the fields for the
// application caption.
TEST_F(RegionalFixture, ChineseEnvelopeOwnedByEnvelopeList)
{
    Load(QStringLiteral("cn-1.0/cn-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.0");
    ReadCNRegional(*parser, first, S.get());
    ASSERT_EQ(S->EnvelopeList.Count(), 1);
    const auto* e = dynamic_cast<const TCNEnvelope*>(S->EnvelopeList.First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ProductType, QStringLiteral("chemical-drug"));
    EXPECT_EQ(e->ProductNumber, QStringLiteral("2.1"));
    // The record's sequence type and the sequence's submission type are two different values:
    // supplement here, clinical-trial-application below. The leaf suffix in the caption test shows
    // the former.
    EXPECT_EQ(e->SequenceType, QStringLiteral("supplement"));
    ASSERT_TRUE(e->SequenceContact);
    EXPECT_EQ(e->SequenceContact->name, QStringLiteral("Li Wei"));
    EXPECT_EQ(e->SequenceContact->phone, QStringLiteral("+86 10 1234 5678"));
    EXPECT_EQ(e->SequenceContact->email, QStringLiteral("li.wei@northwind.example"));
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("CXHL2000123"));
    EXPECT_EQ(S->ApplicationType, QStringLiteral("cn-at-1"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0002"));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("clinical-trial-application"));
    EXPECT_EQ(S->SequenceDescription, QStringLiteral("Supplementary information"));
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0001"}));

    QString appType, productType, productNumber;
    // The three texts are output parameters, and the return value tells whether there was an
    // envelope to take them from.
    EXPECT_TRUE(parser->GetCNEnvelopeCaptionFields(e, appType, productType, productNumber));
    // Joining the parts without a separator checks all three at once: "cn-at-1", "chemical-drug"
    // and "2.1". Two swapped values would change the text.
    EXPECT_EQ(appType + productType + productNumber, QStringLiteral("cn-at-1chemical-drug2.1"));
    EXPECT_FALSE(parser->GetCNEnvelopeCaptionFields(nullptr, appType, productType, productNumber));
}

// These three readers compare the version exactly. A trailing space, a higher number or a missing
// ".0" is enough to skip the reading, even though the loaded fixture itself is a 1.0 document.
TEST_F(RegionalFixture, ExactVersionOneZeroForChinaTaiwanKorea)
{
    struct Case
    {
        const char* fixture;
        // The readers share one signature, so a plain function pointer lets one loop call them
        // all.
        void (*read)(TDmParse&, const TXmlNode&, TSubmissionInfo*);
    };
    for (const Case& c : {Case{"cn-1.0/cn-regional.xml", &ReadCNRegional}, Case{"tw-1.0/tw-regional.xml", &ReadTWRegional},
                          Case{"kr-1.0/kr-regional.xml", &ReadKRRegional}}) {
        SCOPED_TRACE(c.fixture);
        Load(QString::fromLatin1(c.fixture));
        for (const char* v : {"1.0 ", "1.1", "1"}) {
            // The document is loaded once for each reader, but the sequence is new for each
            // version, so no result carries over.
            S = std::make_unique<TSubmissionInfo>();
            S->M1DTDVersion = QString::fromLatin1(v);
            S->SequenceNumber = QStringLiteral("keep");
            S->EnvelopeList.Add(std::make_unique<TCNEnvelope>()); // not touched: the reader does not run
            c.read(*parser, first, S.get());
            EXPECT_EQ(S->SequenceNumber, QStringLiteral("keep")) << v;
            EXPECT_EQ(S->EnvelopeList.Count(), 1) << v;
            // Korean and Taiwanese data live outside EnvelopeList, so each needs its own check.
            // The Korean record does not exist until it is read, whereas a new sequence already
            // has a Taiwanese envelope with empty fields.
            EXPECT_FALSE(S->KRAdmin) << v;
            EXPECT_TRUE(S->TWEnvelope->SeqNumber.isEmpty()) << v;
        }
    }
}

// The Taiwanese envelope has its own pointer in the sequence and is not added to EnvelopeList, so
// code that walks that list does not meet it.
TEST_F(RegionalFixture, TaiwaneseEnvelopeReplacesTheEmptyOne)
{
    Load(QStringLiteral("tw-1.0/tw-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.0");
    // A marker to show that the reader overwrites an existing type: it is "initial" afterwards.
    S->SubmissionType = QStringLiteral("before");
    ReadTWRegional(*parser, first, S.get());
    EXPECT_TRUE(S->EnvelopeList.IsEmpty());
    // Bound after the read, so that it refers to the filled envelope.
    const TTWEnvelope& e = *S->TWEnvelope;
    EXPECT_EQ(e.Identifier, QStringLiteral("TW-ID-31"));
    EXPECT_EQ(e.SubmissionObjective, QStringLiteral("new-drug-registration"));
    // Each tier holds its own number, so the joined text also reveals tiers read in the wrong
    // order.
    EXPECT_EQ(e.SubmissionTypeTier1 + e.SubmissionTypeTier2 + e.SubmissionTypeTier3 + e.SubmissionTypeTier4
                  + e.SubmissionTypeTier5,
              QStringLiteral("T1T2T3T4T5"));
    // Three similar values have to be kept apart: the envelope's type is nda, the sequence's type
    // is initial, and the objective new-drug-registration is what the leaf suffix shows.
    EXPECT_EQ(e.SubmissionType, QStringLiteral("nda"));
    EXPECT_EQ(e.ProcedureType, QStringLiteral("standard"));
    ASSERT_TRUE(e.Applicant);
    EXPECT_EQ(e.Applicant->CorporateCertificationAuthority, QStringLiteral("MOEA"));
    EXPECT_EQ(e.Applicant->PhoneNumbers, L({"+886 2 1111 2222", "+886 2 3333 4444"}));
    EXPECT_EQ(e.Applicant->EmailAddress, L({"ra@northwind.example.tw"}));
    ASSERT_EQ(e.InventedNames.Count(), 2);
    EXPECT_EQ(e.InventedNames[0]->Name, QStringLiteral("Velorin"));
    EXPECT_EQ(e.InventedNames[0]->DrugPermitLicenses, L({"DP-1", "DP-2"}));
    EXPECT_EQ(e.InventedNames[0]->Codes, L({"C-1"}));
    EXPECT_EQ(e.InventedNames[1]->PreAssignedApplicationNumber, QStringLiteral("PA-9002"));
    // The list keeps the names as they stand in the file, including the one repeated in capitals.
    // InnsStr is the joined form without repeats, so three entries become two names.
    EXPECT_EQ(e.Inns, L({"velorinib", "VELORINIB", "metformin"}));
    EXPECT_EQ(e.InnsStr, QStringLiteral("velorinib, metformin"));

    EXPECT_EQ(S->CompanyName, QStringLiteral("Northwind Taiwan Ltd"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0002"));
    EXPECT_EQ(S->SubmissionType, QStringLiteral("initial"));
    EXPECT_EQ(S->SequenceDescription, QStringLiteral("Registration"));
    EXPECT_EQ(S->RelatedSeqNumberList, L({"0000", "0001"}));

    // Fix-ups: the first invented name's number, then the envelope takes the sequence number.
    TWSequenceFixups(*parser, S.get(), true);
    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("PA-9001"));
    // Changed from the 0002 that was read, so 0009 in the envelope can come only from the second
    // fix-up call.
    S->SequenceNumber = QStringLiteral("0009");
    TWSequenceFixups(*parser, S.get(), false);
    EXPECT_EQ(S->TWEnvelope->SeqNumber, QStringLiteral("0009"));
}

// The reader creates the admin record and copies date, company and product name to the sequence.
TEST_F(RegionalFixture, KoreanAdmin)
{
    Load(QStringLiteral("kr-1.0/kr-regional.xml"));
    S->M1DTDVersion = QStringLiteral("1.0");
    ReadKRRegional(*parser, first, S.get());
    ASSERT_TRUE(S->KRAdmin);
    const TKRAdmin& a = *S->KRAdmin;
    EXPECT_EQ(a.DtdVersion, QStringLiteral("1.0"));
    EXPECT_EQ(a.Lang, QStringLiteral("ko"));
    EXPECT_EQ(a.ProdType, QStringLiteral("new-drug"));
    // The number 0006 stays in the admin record. The caption test shows that the sequence keeps
    // its preset 0001 for this same fixture.
    EXPECT_EQ(a.SequenceNumber, QStringLiteral("0006"));
    EXPECT_EQ(S->SubmissionDate, QStringLiteral("2022-09-14"));
    EXPECT_EQ(S->CompanyName, QStringLiteral("Northwind Korea Co."));
    EXPECT_EQ(S->ProductNameString, QStringLiteral("Velorin Tab."));
}

// This record is read from the root element and returned to the caller, who owns it; no sequence
// takes part.
TEST_F(RegionalFixture, EAEUMetadataRecord)
{
    Load(QStringLiteral("eaeu/metadata.xml"));
    // The version argument need not be a number: the record is read with the text "any".
    const std::unique_ptr<TEAEUEnvelope> e = ReadEAEUEnvelopeXPath(*parser, root, QStringLiteral("any"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ApplicationID, QStringLiteral("EAEU-APP-42"));
    EXPECT_EQ(e->DocCode, QStringLiteral("R.022"));
    EXPECT_EQ(e->DocId, QStringLiteral("5f2d7c1e-0000-4000-8000-000000000001"));
    EXPECT_EQ(e->DocDateTime, QStringLiteral("2023-03-01T10:15:00"));
    EXPECT_EQ(e->UnifiedCountryCode, QStringLiteral("KZ"));
    EXPECT_EQ(e->RegistrationKindCode, QStringLiteral("01"));
}

// The table is how a caller gets from a region code to its reader. An entry without a callable
// Read would be found by the lookup but could not be used, so both are checked. The caption test
// covers eu and us.
TEST_F(RegionalFixture, RegionalReadersAreInTheTable)
{
    for (const char* region : {"ca", "jp", "ch", "gc", "za", "au", "th", "jo", "cn", "tw", "kr"}) {
        const auto it = RegionalReaders().constFind(QString::fromLatin1(region));
        ASSERT_NE(it, RegionalReaders().constEnd()) << region;
        EXPECT_TRUE(it->Read) << region;
    }
}

// An empty value still counts: the Thai and Chinese related sequence is listed
// as an empty entry, and an empty GC type or description adds an empty item.
TEST_F(RegionalFixture, EmptyRelatedSequenceAndEmptyJoinedItemsAreKept)
{
    struct Case
    {
        const char* file;
        const char* version;
        void (*read)(TDmParse&, const TXmlNode&, TSubmissionInfo*);
    };
    for (const Case& c : {Case{"th-1.0/th-regional.xml", "1.0", ReadTHRegional},
                          Case{"cn-1.0/cn-regional.xml", "1.0", ReadCNRegional}}) {
        SCOPED_TRACE(c.file);
        QFile f(RegionalData(QString::fromLatin1(c.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The fixture is changed in memory and the file stays untouched. Both fixtures have 0001
        // as related sequence, so the replacement leaves the element in place with an empty value.
        // Had it matched nothing, the list would hold 0001 and the check below would fail.
        const QString text = QString::fromUtf8(f.readAll()).replace(QStringLiteral(">0001</related"),
                                                                    QStringLiteral("></related"));
        ASSERT_TRUE(doc.LoadFromText(text));
        S = std::make_unique<TSubmissionInfo>();
        S->M1DTDVersion = QString::fromLatin1(c.version);
        // The document is loaded from text here, so the envelope element is fetched from doc
        // instead of using the fixture's first.
        c.read(*parser, doc.DocumentElement().FirstChildElement(), S.get());
        ASSERT_EQ(S->EnvelopeList.Count(), 1);
        // One empty entry, not an empty list: code that goes by the size of the list sees one
        // related sequence.
        EXPECT_EQ(S->RelatedSeqNumberList, L({""}));
    }

    // An empty item counts as a value of its own, so the separator is written before it.
    EXPECT_EQ(JoinDistinct(L({"A", ""}), QStringLiteral(", ")), QStringLiteral("A, "));
    // The empty item comes first and A follows after the separator. The lower-case a equals A and
    // adds nothing, not even a separator.
    EXPECT_EQ(JoinDistinct(L({"", "A", "a"}), QStringLiteral(", ")), QStringLiteral(", A"));
    // A single empty item needs no separator, so the result is the same as for no text.
    EXPECT_EQ(JoinDistinct(L({""}), QStringLiteral("| ")), QString());
    QFile f(RegionalData(QStringLiteral("gc-1.0/gc-regional.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The search is case-sensitive: it removes the attribute with the small a and leaves the one
    // with the capital A. One envelope thus has the type A and the other an empty type.
    const QString text = QString::fromUtf8(f.readAll()).replace(QStringLiteral("type=\"a\""), QString());
    ASSERT_TRUE(doc.LoadFromText(text));
    S = std::make_unique<TSubmissionInfo>();
    S->M1DTDVersion = QStringLiteral("1.0");
    ReadGCRegional(*parser, doc.DocumentElement().FirstChildElement(), S.get());
    ASSERT_EQ(S->EnvelopeList.Count(), 2);
    // With the attribute in place the two types count as one and give "A". The empty type is
    // distinct from A, so it adds a separator with nothing after it.
    EXPECT_EQ(S->SubmissionType, QStringLiteral("A, "));
}
