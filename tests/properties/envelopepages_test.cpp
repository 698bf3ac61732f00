/*
 * Checks how the regional data of a sequence turns into its properties page. Records come from
 * fixture XML read by the region's reader, from code that builds them, or from whole applications
 * loaded by the parser. SubmissionPropertiesPage chooses the page, EnvelopePageValues computes its
 * rows, lists and countries without a window, and FillEnvelopePage puts them into a TFrmDetail,
 * whose country box refills the rows when its index changes. The page tables name record fields by
 * dotted paths, which are tested against the record classes as well. Folder, language and window
 * services are installed before each test and removed after it.
 */
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopefieldpath.h"
#include "core/model/envelopes.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"
#include "core/xml/xmldom.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "parsing/regionalreaders.h"
#include "properties/envelopepages.h"
#include "properties/frmdetail.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <memory>

namespace {

// Shared ground for the page tests. Each test gets its own parser, so regions, loaded applications
// and sequences of one test do not reach another.
class EnvelopePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Folder, language code and services come first, so that the language and parser objects
        // find them in place while they are being built.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        parser = std::make_unique<TDmParse>();
    }
    void TearDown() override
    {
        // The hook can still refer to locals of the finished test, so it is dropped first.
        FrmDetailShowHook() = nullptr;
        parser.reset();
        lang.reset();
        // The pointer is cleared before the object it points to is freed, and only after the
        // parser and language are gone.
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }
    // A sequence read from a regional fixture by the region's reader.
    std::unique_ptr<TSubmissionInfo> Read(const QString& region, const QString& version, const QString& file)
    {
        // Region and version come from the caller and not from the file. They are set before the
        // reader and its fixup run and later decide the page.
        auto S = std::make_unique<TSubmissionInfo>();
        S->Region = region;
        S->M1DTDVersion = version;
        S->SequenceNumber = QStringLiteral("0001");
        // Keeps the parser's application in the same region as the sequence, for code that asks
        // the application instead.
        parser->ApplicationInfo->Region = region;
        TXmlDocument doc;
        // An ASSERT macro needs a function returning void, so failures here are only recorded and
        // the function carries on.
        EXPECT_TRUE(doc.LoadFromFile(QStringLiteral(CORVANE_TEST_DATA "/regional/") + file)) << file.toStdString();
        const TXmlNode root = doc.DocumentElement();
        const auto it = RegionalReaders().constFind(region);
        EXPECT_NE(it, RegionalReaders().constEnd());
        // The check above does not stop the function, and an end iterator must not be
        // dereferenced, so an unknown region returns the sequence unread.
        if (it == RegionalReaders().constEnd())
            return S;
        // The jp reader starts at the root element itself, the others at its first child element.
        // The root is passed along in both cases.
        it->Read(*parser, region == QLatin1String("jp") ? root : root.FirstChildElement(), root, S.get());
        // Not every region has a fixup. Where there is one, it works on the record that Read has
        // just filled.
        if (it->Fixup)
            it->Fixup(*parser, S.get(), true);
        return S;
    }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
};

// One regional sample: the version becomes the sequence's M1DTDVersion, and the file is relative
// to the regional test data folder.
struct Fixture
{
    const char* region;
    const char* version;
    const char* file;
};
// The row test refers to these entries by position, counted from 0: 2 is eu 2.0, 8 is ch and 21 is
// cn. A new entry belongs at the end, since one in the middle would shift the later indexes. The
// window test walks the whole table.
const Fixture kFixtures[] = {
    {"us", "2.01", "us-2.01/0000/m1/us/us-regional.xml"}, {"us", "3.3", "us-3.3/0000/m1/us/us-regional.xml"},
    {"eu", "2.0", "eu-2.0/0000/m1/eu/eu-regional.xml"}, {"eu", "1.4", "eu-1.4/0000/m1/eu/eu-regional.xml"},
    {"eu", "3.0.1", "eu-3.0.1/0000/m1/eu/eu-regional.xml"}, {"eu", "3.0.2", "eu-3.0.2/0000/m1/eu/eu-regional.xml"},
    {"ca", "1.0", "ca-1.0/ca-regional.xml"}, {"ca", "2.2", "ca-2.2/ca-regional.xml"},
    {"ch", "1.4", "ch-1.4/ch-regional.xml"}, {"jp", "1.0", "jp-1.0/jp-regional-index.xml"},
    {"kr", "1.0", "kr-1.0/kr-regional.xml"}, {"tw", "1.0", "tw-1.0/tw-regional.xml"},
    {"gc", "1.0", "gc-1.0/gc-regional.xml"}, {"gc", "1.1", "gc-1.1/gc-regional.xml"},
    {"za", "1.0", "za-1.0/za-regional.xml"}, {"za", "2.1", "za-2.1/za-regional.xml"},
    {"au", "3.0", "au-3.0/au-regional.xml"}, {"au", "3.1", "au-3.1/au-regional.xml"},
    {"th", "0.92", "th-0.92/th-regional.xml"}, {"th", "1.0", "th-1.0/th-regional.xml"},
    {"jo", "1.0", "jo-1.0/jo-regional.xml"}, {"cn", "1.0", "cn-1.0/cn-regional.xml"},
};

// Rows of every regional fixture on its page: a few rows per page, the
// lookups, the joins ("," for za) and the lists.
TEST_F(EnvelopePages, RowsOfEveryRegionalFixture)
{
    // An expected value for one control, which may be a plain row or a list. The test finds out
    // which by asking the computed page.
    struct Row
    {
        const char* control;
        const char* text; // list rows: cells joined by "|", rows by "/"
    };
    // The countries are joined by "|" and stay empty for pages without a country choice. Each
    // control not named in hidden is expected to be visible.
    struct Case
    {
        int fixture;
        TEnvelopePage page;
        int pageIndex;
        const char* countries;
        std::vector<Row> rows;
        std::vector<const char*> hidden;
    };
    // Lists are compared as one joined string, so a "/" inside a cell looks like a row break:
    // "Velorin Duo|A40/9/Velorin Trio|A40/10" stands for two rows with the second cells A40/9 and
    // A40/10. Rows with several lines, such as related sequences, use a line feed instead. An
    // empty expected text means that the control exists but has nothing to show.
    const Case cases[] = {
        {0, TEnvelopePage::US, TFrmDetail::pgSubmInfo, "",
         {{"EdtCompanyName", "Halverly Therapeutics LLC"}, {"EdtSubmDate", "20190307"}, {"EdtAppType", "NDA"},
          {"EdtSubmType", "Efficacy Supplement"}, {"lstRelatedSeq", "0003\n0005"},
          {"lvProducts", "proprietary|Qorveta/established|qorvatinib tablets"}}, {}},
        // 3.3: one type per application of the set, no trailing separator.
        {1, TEnvelopePage::US, TFrmDetail::pgSubmInfo, "",
         {{"EdtSubmType", "Fdast4, Fdast2"}, {"MMSubmDescUS", "Grouped labeling supplement for two applications"},
          {"lvProducts", ""}}, {}},
        {2, TEnvelopePage::EU20, TFrmDetail::pgEnvelopes, "de - Germany",
         {{"EdtEuApplication", "DE/H/0412/001, DE/H/0412/002"},
          {"EdtEuAgencyName", "Germany - BfArM (Federal Institute for Drugs and Medical Devices)"},
          {"EdtEuAtc", "C09CA01, C09DA01"}, {"EdtEuProcedure", "Decentralised Procedure"},
          {"LBEURelatedSequence", "0001\n0002"}, {"mmoTracking", "DE/H/0412/001\nDE/H/0412/002"},
          {"edtSubNumber", "DE/H/0412/001/II/015"}, {"edtSubMode", "grouping"}, {"edtIdentifier", ""}},
         {"edtIdentifier", "edtSubmUnitType"}},
        {4, TEnvelopePage::EU30, TFrmDetail::pgEnvelopes, "ema - EMA",
         {{"EdtEuAgencyName", "European Medicines Agency"}, {"EdtEuAtc", ""}, {"EdtEuSub", "Variation Type IB"},
          {"mmoTracking", "EMEA/H/C/004211\nEMEA/H/C/004212"}, {"edtSubNumber", "EMEA/H/xxxx/WS/0117"},
          {"edtSubMode", "worksharing"}, {"edtIdentifier", "8c1d7e20-5b3f-4a6e-9d21-0f4b8a7c6e53"},
          {"edtSubmUnitType", "Initial"}}, {}},
        {5, TEnvelopePage::EU30, TFrmDetail::pgEnvelopes, "nl - Netherlands|be - Belgium|de - Germany",
         {{"EdtEuApplicant", "Veldhoven Generics B.V."}, {"EdtEuSub", "Variation Type IAIN"}}, {}},
        {6, TEnvelopePage::CA, TFrmDetail::pgSubmissionInfo, "",
         {{"EdtCASubmType", "Supplement to a New Drug Submission"}, {"EdtCASubmDate", "2011-05-17"},
          {"lbCARelatedSequ", "0000"}}, {"edtDescription"}},
        // "2.2": the description in the date's place.
        {7, TEnvelopePage::CA, TFrmDetail::pgSubmissionInfo, "",
         {{"edtDescription", "Response to clarification request"}, {"EdtCASubmDate", ""}, {"EdtCASubmID", "e123456"}},
         {"EdtCASubmDate"}},
        {8, TEnvelopePage::CH, TFrmDetail::pgEnvelopes, "",
         {{"edtCHApplication", "65001, 65002"}, {"edtCHTPA", "no"}, {"lstCHRelated", "0001"},
          {"edtCHSubmType", "Variation Type II"}, {"edtPMFHolder", "Acme Plasma"},
          {"lvGalenicForm", "tablet|01|Tabletten/solution|02|Lösung"}}, {}},
        {9, TEnvelopePage::JP, TFrmDetail::pgJP, "",
         {{"EdtJpID", "JP-APP-0012"}, {"EdtJPBrandName", "Velorin Tablets 10 mg, Velorin Tablets 20 mg"},
          {"EdtJpSubmDate", "2020-04-01"}, {"LVJPCommonName", "1|velorinib"}}, {}},
        {10, TEnvelopePage::KR, TFrmDetail::pgKRSubmissionInfo, "",
         {{"edtKRCompayName", "Northwind Korea Co."}, {"edtKRProductName", "Velorin Tab."},
          {"edtKRSubmissionDate", "2022-09-14"}}, {}},
        {11, TEnvelopePage::TW, TFrmDetail::pgTWEnvelopes, "",
         {{"edtTWApplicantName", "Northwind Taiwan Ltd"}, {"edtTWCCA", "MOEA"},
          {"lstTWInns", "velorinib\nVELORINIB\nmetformin"}, {"lvTWSubTypeTier", "T1|T2|T3|T4|T5"},
          {"lvTWPE", "+886 2 1111 2222|ra@northwind.example.tw/+886 2 3333 4444|"},
          {"lvTWInvented", "Velorin|DP-1,DP-2|PA-9001|C-1/Velorin forte||PA-9002|"}}, {}},
        {12, TEnvelopePage::GC10, TFrmDetail::pgGCSubmission, "sa - Saudi Arabia|kw - Kuwait",
         {{"edtGCAgency", "Saudi Arabia - SFDA (Saudi Food and Drug Authority)"}, {"edtGCAtc", "L01XE"},
          {"edtGCProcedureType", "Centralised Procedure"}, {"edtGCRelatedSeq", "0000, 0001"}}, {}},
        {13, TEnvelopePage::GC11, TFrmDetail::pgGCSubmission, "sa - Saudi Arabia|kw - Kuwait",
         {{"edtGCSequenceNumber", "0002"}, {"edtGCDescription", "Initial application"}}, {}},
        {14, TEnvelopePage::ZA10, TFrmDetail::pgZASubmission, "",
         {{"edtZAApplicationNumber", "A40/1.2/0001,A40/1.2/0002"}, {"edtZAProprietaryName", "Velorin 10,Velorin 20"},
          {"edtZASubmissionType", "New Application"}, {"lvZAMultipleApplications", "Velorin Duo|2019-02-03"},
          {"lvZAEfficacy", "Pivotal study|Clinical Data/BE study|Bioequivalence/Published data|Literature"}}, {}},
        // Every submission's type and every submission's efficacies.
        {15, TEnvelopePage::ZA21, TFrmDetail::pgZASubmission, "",
         {{"edtZADosageForm", "tablet,capsule"}, {"edtZASubmissionType", "Amendment,Amendment,Variation"},
          {"lvZAMultipleApplications", "Velorin Duo|A40/9/Velorin Trio|A40/10"},
          {"lvZAEfficacy", "Study 12|Clinical Data"}}, {}},
        {16, TEnvelopePage::AU, TFrmDetail::pgAUSubmission, "",
         {{"edtAUSubmissionID", "e001234"}, {"edtAUSubmissionType", "extension-of-indications"},
          {"edtAUProductNames", "Velorin, Velorin XR"}, {"edtAURegActivityLead", "prescription-medicines"},
          {"edtAUSeqDesc", "response-to-request"}}, {}},
        {17, TEnvelopePage::AU, TFrmDetail::pgAUSubmission, "", {{"edtAUSeqDesc", "Initial Submission"}}, {}},
        {18, TEnvelopePage::TH092, TFrmDetail::pgTHSubmission, "",
         {{"edtTHSubmissionID", "TH-E-0099"}, {"edtTHLicensee", "Northwind Thailand Co."},
          {"edtTHRegActivityLead", "modern-medicine"}, {"edtTHLicenseeType", ""}},
         {"edtTHLicenseeType", "edtTHLicenseeName", "edtTHContactEmail"}},
        {19, TEnvelopePage::TH10, TFrmDetail::pgTHSubmission, "",
         {{"edtTHLicenseeType", "importer"}, {"edtTHLicenseeName", "Northwind Thailand Co."},
          {"edtTHContactEmail", "ra@northwind.example"}}, {}},
        {20, TEnvelopePage::JO10, TFrmDetail::pgJOSubmission, "",
         {{"edtJOAppNumber", "JO-501, JO-502"}, {"edtJOAgency", "Jordan Food and Drug Administration"},
          {"edtJOProcedureType", "National Procedure"}, {"edtJOTrackingNumber", "TN-1, TN-2"}}, {}},
        {21, TEnvelopePage::CN, TFrmDetail::pgCNSubmission, "",
         {{"edtCNApplicationID", "CXHL2000123"}, {"mmoCNSequenceDescription", "Supplementary information"},
          {"edtCNContactName", "Li Wei"}, {"edtCNContactMail", "li.wei@northwind.example"}}, {}},
    };
    for (const Case& c : cases) {
        const Fixture& f = kFixtures[c.fixture];
        // Every failure below names the region and version, as all cases share the same
        // assertions.
        SCOPED_TRACE(std::string(f.region) + " " + f.version);
        auto S = Read(f.region, f.version, f.file);
        // Stops here on a wrong page, because the control names that follow belong to the expected
        // one.
        ASSERT_EQ(SubmissionPropertiesPage(S.get()), c.page);
        // Without an index the rows are those of the first country. The eu 2.0 case lists Germany
        // and expects the German agency.
        const TEnvelopePageValues v = EnvelopePageValues(S.get(), c.page);
        EXPECT_EQ(v.PageIndex, c.pageIndex);
        EXPECT_EQ(v.Countries.join(QLatin1Char('|')), QString::fromUtf8(c.countries));
        for (const Row& r : c.rows) {
            SCOPED_TRACE(r.control);
            // List gives null for a control that is no list, and the name is then looked up among
            // the rows.
            if (const TEnvelopeListValue* l = v.List(QString::fromLatin1(r.control))) {
                QStringList rows;
                for (const QStringList& cells : l->Rows)
                    rows << cells.join(QLatin1Char('|'));
                // The expected text is decoded as UTF-8 because it holds letters outside ASCII, as
                // in "Lösung".
                EXPECT_EQ(rows.join(QLatin1Char('/')), QString::fromUtf8(r.text));
            } else {
                // A control name unknown to the page fails here, before its text is compared.
                ASSERT_TRUE(v.Row(QString::fromLatin1(r.control)));
                EXPECT_EQ(v.Text(QString::fromLatin1(r.control)), QString::fromUtf8(r.text));
            }
        }
        // Goes through all rows of the page and not just those with an expected text, so a row
        // that is hidden or shown by mistake is noticed too. For ca 2.2 only EdtCASubmDate may be
        // hidden, while for ca 1.0 it is edtDescription.
        for (const TEnvelopeRowValue& r : v.Rows) {
            const bool hidden = std::find_if(c.hidden.begin(), c.hidden.end(), [&](const char* h) {
                                    return r.Control == QLatin1String(h);
                                }) != c.hidden.end();
            EXPECT_EQ(r.Visible, !hidden) << r.Control.toStdString();
        }
    }
}

// Every path of the tables names a field of the page's record classes.
TEST_F(EnvelopePages, TablePathsNameFields)
{
    // A path through a list yields only the entries present, so the lists get one entry each.
    // Without it there would be no record to try the column paths on.
    TCHEnvelope ch;
    ch.GalenicForms.Add(std::make_unique<TGalenicForm>());
    TJPHeader jp;
    jp.CommonNameList.Add(std::make_unique<TJPCommonName>());
    TTWEnvelope tw;
    tw.InventedNames.Add(std::make_unique<TTwInventedName>());
    TZA10Envelope za10;
    za10.ZASubmission->Efficacies.Add(std::make_unique<TEfficacy>());
    za10.MultipleApplications.Add(std::make_unique<TMultipleApplication>());
    TZA21Envelope za21;
    // The efficacies of this version hang below a submission in a list, so the submission has to
    // be added first. In za10 the submission is a single record that already exists.
    za21.ZASubmissions.Add(std::make_unique<TZASubmission>())->Efficacies.Add(std::make_unique<TEfficacy>());
    za21.MultipleApplications.Add(std::make_unique<TZA21MultipleApplication>());
    TEu20Envelope eu20;
    TEU30Envelope eu30;
    TGC10Envelope gc10;
    TGC15Envelope gc11;
    TAU30Envelope au;
    TTH092Envelope th092;
    TTH10Envelope th10;
    TJO10Envelope jo;
    TCNEnvelope cn;
    // The two records stand for the two variants of a page table. Where a page knows only one
    // record class, the same record is given twice.
    struct Case
    {
        TEnvelopePage page;
        TEnvelopeRecord* records[2];
    };
    // One table can serve two versions: EU20 is tried with the 2.0 and the 3.0 envelope, and
    // likewise GC10, ZA10 and TH092 with their later records. US, CA and KR are left to the last
    // loop, as their rows do not read an envelope.
    const Case cases[] = {{TEnvelopePage::EU20, {&eu20, &eu30}}, {TEnvelopePage::CH, {&ch, &ch}},
                          {TEnvelopePage::JP, {&jp, &jp}},       {TEnvelopePage::TW, {&tw, &tw}},
                          {TEnvelopePage::GC10, {&gc10, &gc11}}, {TEnvelopePage::ZA10, {&za10, &za21}},
                          {TEnvelopePage::AU, {&au, &au}},       {TEnvelopePage::TH092, {&th092, &th10}},
                          {TEnvelopePage::JO10, {&jo, &jo}},     {TEnvelopePage::CN, {&cn, &cn}}};
    for (const Case& c : cases) {
        const TEnvelopePageDesc* d = EnvelopePageDesc(c.page);
        // The table is dereferenced throughout the loops below, so a page without one ends the
        // test.
        ASSERT_TRUE(d);
        for (int variant = 0; variant < 2; ++variant) {
            TEnvelopeRecord& rec = *c.records[variant];
            for (const TEnvelopeRow& row : d->Rows) {
                // A null second path means the same field as in the first variant, whereas an
                // empty string means no field at all. With "A" and null, variant 1 checks "A";
                // with "A" and "", it checks nothing.
                const char* f = row.Field[variant] ? row.Field[variant] : row.Field[0];
                // A leading "@" marks a field of the sequence and not of the envelope, so it
                // cannot be looked up in this record. Entries starting with "-" are passed over
                // too.
                if (*f && f[0] != '-' && f[0] != '@')
                    EXPECT_TRUE(IsFieldPath(rec, QString::fromLatin1(f))) << row.Control << " " << f;
            }
            for (const TEnvelopeList& list : d->Lists) {
                // Such a list is filled by a function and has no item path to verify.
                if (list.Compute)
                    continue;
                // The same fallback as for the rows: null takes over the path of the first
                // variant.
                const char* items = list.Items[variant] ? list.Items[variant] : list.Items[0];
                const QList<TEnvelopeRecord*> entries = RecordsAtPath(rec, QString::fromLatin1(items));
                // Needed before entries.first() below, which must not be called on an empty list.
                ASSERT_FALSE(entries.isEmpty()) << list.Control;
                for (const TEnvelopeColumn& col : list.Columns) {
                    const char* f = col.Field[variant] ? col.Field[variant] : col.Field[0];
                    // Column paths start at the list entry and not at the envelope, so they are
                    // tried on the first entry found.
                    EXPECT_TRUE(IsFieldPath(*entries.first(), QString::fromLatin1(f))) << list.Control << " " << f;
                }
            }
        }
    }
    // The sequence pages read only the sequence's own fields.
    for (TEnvelopePage page : {TEnvelopePage::US, TEnvelopePage::CA, TEnvelopePage::KR})
        for (const TEnvelopeRow& row : EnvelopePageDesc(page)->Rows)
            for (const char* f : row.Field)
                if (f && *f && f[0] != '-')
                    EXPECT_EQ(f[0], '@') << row.Control;
}

// Cases the fixtures do not hold, on records built here.
TEST_F(EnvelopePages, EdgeCasesOnBuiltRecords)
{
    // EU 2.0 without an agency code: its agency names joined; a blank code counts as none.
    {
        TSubmissionInfo S;
        S.Region = "eu";
        S.M1DTDVersion = "2.0";
        // EnvelopeList owns the record and hands back a base pointer, hence the cast.
        // EuEnvelopeList then refers to the same record without owning it, so both must be filled
        // and S must outlive the use.
        auto* e = static_cast<TEu20Envelope*>(S.EnvelopeList.Add(std::make_unique<TEu20Envelope>()));
        e->Country = "de";
        e->AgencyCode = "  ";
        e->AgencyNames = QStringList{"BfArM", "PEI"};
        S.EuEnvelopeList << e;
        EXPECT_EQ(EnvelopePageValues(&S, TEnvelopePage::EU20).Text("EdtEuAgencyName"), "BfArM, PEI");
    }
    // ch: the paragraph-13 field by version.
    for (const auto& [version, expected] :
         {std::pair{"1.0", "ltp"}, {"1.1.9", "ltp"}, {"1.3", "tpa"}, {"1.4", "tpa"}, {"1.5", "article"}}) {
        TSubmissionInfo S;
        S.Region = "ch";
        S.M1DTDVersion = version;
        auto* e = static_cast<TCHEnvelope*>(S.EnvelopeList.Add(std::make_unique<TCHEnvelope>()));
        // The three fields hold different texts, so the result tells which of them was read: 1.1.9
        // still gives "ltp", 1.3 gives "tpa" and 1.5 gives "article".
        e->Paragraph13Ltp = "ltp";
        e->Paragraph13Tpa = "tpa";
        e->Article13Tpa = "article";
        e->GalenicForms.Add(std::make_unique<TGalenicForm>())->Name = "tablet";
        // Removes the nested name record, so the path to the third column meets a null pointer on
        // its way.
        e->GalenicForms.First()->GalenicName.reset();
        S.CHEnvelopeList << e;
        const TEnvelopePageValues v = EnvelopePageValues(&S, TEnvelopePage::CH);
        EXPECT_EQ(v.Text("edtCHTPA"), expected) << version;
        // A galenic form without galenic name: an empty third column.
        EXPECT_EQ(v.List("lvGalenicForm")->Rows.value(0), (QStringList{"tablet", "", ""}));
    }
    // jp brand names: repeats left out ignoring case, longer names kept.
    {
        EXPECT_EQ(JoinBrandNames({"A", "a", "B"}), "A, B");
        // Whole names are compared and not parts of them: "ab" repeats "AB" and is dropped, while
        // "A" stays although "AB" contains it. The first spelling wins and the order is kept.
        EXPECT_EQ(JoinBrandNames({"AB", "A", "ab"}), "AB, A");
        TSubmissionInfo S;
        S.Region = "jp";
        S.JPHeader = std::make_unique<TJPHeader>();
        for (const char* n : {"A", "a", "B"})
            S.JPHeader->BrandNameList.Add(std::make_unique<TJPBrandName>())->BrandName = n;
        // The same rule has to hold when the names come from the header's record list.
        EXPECT_EQ(EnvelopePageValues(&S, TEnvelopePage::JP).Text("EdtJPBrandName"), "A, B");
    }
    // au: the activity-lead and description tables by version; "3.2" none.
    {
        TSettings* set = parser->Settings();
        // Both tables are written to below, so the test ends here if either is absent.
        ASSERT_TRUE(set->AU30Feature && set->AU31Feature);
        // The same code gets a different display text in each table, so the row shows which table
        // was consulted.
        set->AU30Feature->RegActivityLeads.Add(std::make_unique<TAURegActivityLead>());
        set->AU30Feature->RegActivityLeads.Last()->Code = "lead";
        set->AU30Feature->RegActivityLeads.Last()->Display = "Lead 3.0";
        set->AU31Feature->RegActivityLeads.Add(std::make_unique<TAURegActivityLead>());
        set->AU31Feature->RegActivityLeads.Last()->Code = "lead";
        set->AU31Feature->RegActivityLeads.Last()->Display = "Lead 3.1";
        // 2.9 falls back on the 3.0 table and 3.1 has its own, while 3.2 matches neither and
        // leaves the row empty.
        for (const auto& [version, expected] :
             {std::pair{"2.9", "Lead 3.0"}, {"3.0", "Lead 3.0"}, {"3.1", "Lead 3.1"}, {"3.2", ""}}) {
            TSubmissionInfo S;
            S.Region = "au";
            S.M1DTDVersion = version;
            auto* e = static_cast<TAU30Envelope*>(S.EnvelopeList.Add(std::make_unique<TAU30Envelope>()));
            e->RegActivityLead->Code = "lead";
            // No display text is added for this code, and the row is expected to show the code
            // itself. Under 3.2 even the code does not appear.
            e->SequenceDescription->Code = "desc";
            S.AUEnvelopeList << e;
            const TEnvelopePageValues v = EnvelopePageValues(&S, TEnvelopePage::AU);
            EXPECT_EQ(v.Text("edtAURegActivityLead"), expected) << version;
            // The std::string makes this a comparison of contents. Two const char pointers would
            // be compared by address.
            EXPECT_EQ(v.Text("edtAUSeqDesc"), QString(version == std::string("3.2") ? "" : "desc")) << version;
        }
    }
    // tw: surplus e-mail addresses get rows with an empty phone column.
    {
        // No region is set, because the page is passed in directly and the envelope is reached
        // through its own member.
        TSubmissionInfo S;
        S.TWEnvelope = std::make_unique<TTWEnvelope>();
        S.TWEnvelope->Applicant->PhoneNumbers = QStringList{"1"};
        S.TWEnvelope->Applicant->EmailAddress = QStringList{"a@x", "b@x"};
        const TEnvelopePageValues v = EnvelopePageValues(&S, TEnvelopePage::TW);
        // Phones and addresses are paired by position. One phone and two addresses give two rows,
        // the second with an empty first cell.
        EXPECT_EQ(v.List("lvTWPE")->Rows, (QList<QStringList>{{"1", "a@x"}, {"", "b@x"}}));
    }
    // Missing records never fail: EU and gc show the sequence number only, za and cn empty rows.
    {
        // This sequence has a number but no envelope or header of any region, and every page below
        // has to cope with that.
        TSubmissionInfo S;
        S.SequenceNumber = "0009";
        const TEnvelopePageValues eu = EnvelopePageValues(&S, TEnvelopePage::EU30);
        EXPECT_EQ(eu.Countries, QStringList{"<none>"});
        EXPECT_EQ(eu.Text("edtSubNumber"), "0009");
        EXPECT_EQ(eu.Text("EdtEuApplicant"), "");
        const TEnvelopePageValues gc = EnvelopePageValues(&S, TEnvelopePage::GC10);
        EXPECT_EQ(gc.Countries, QStringList{"<" + lang->GetCommonStr("str.none") + ">"});
        EXPECT_EQ(gc.Text("edtGCSequenceNumber"), "0009");
        EXPECT_EQ(EnvelopePageValues(&S, TEnvelopePage::CH).Text("edtCHECTDSeqNum"), "0009");
        EXPECT_EQ(EnvelopePageValues(&S, TEnvelopePage::JO10).Text("edtJOSequenceNumber"), "0009");
        for (TEnvelopePage page : {TEnvelopePage::ZA21, TEnvelopePage::CN, TEnvelopePage::AU, TEnvelopePage::TH10,
                                   TEnvelopePage::JP, TEnvelopePage::TW}) {
            const TEnvelopePageValues v = EnvelopePageValues(&S, page);
            // Rows may be present, but each must be blank. Unlike the EU and gc pages, these do
            // not fall back on the sequence number.
            for (const TEnvelopeRowValue& r : v.Rows)
                EXPECT_TRUE(r.Lines.join("").isEmpty()) << r.Control.toStdString();
            for (const TEnvelopeListValue& l : v.Lists)
                for (const QStringList& cells : l.Rows)
                    EXPECT_TRUE(cells.join("").isEmpty()) << l.Control.toStdString();
        }
    }
    // A plain entry stays bare, while one with a space, an empty one or one with a quote is put in
    // quotes, and a quote inside is doubled. The separator is a comma without a space.
    EXPECT_EQ(CommaText({"DP-1", "a b", "", "x\"y"}), "DP-1,\"a b\",\"\",\"x\"\"y\"");
}

// Field paths through nested records and record lists.
TEST(EnvelopeFieldPath, NestedRecordsAndLists)
{
    // Works on bare records without the fixture, since resolving a path needs no language, parser
    // or services.
    TEU30Envelope eu;
    eu.Submission->SubType = "var-type-ii";
    eu.Submission->ProcedureTracking->TrackNumbers = QStringList{"T1", "T2"};
    EXPECT_EQ(TextsAtPath(eu, "Submission.SubType"), QStringList{"var-type-ii"});
    // A string list at the end of a path gives one text per entry, in order.
    EXPECT_EQ(TextsAtPath(eu, "Submission.ProcedureTracking.TrackNumbers"), (QStringList{"T1", "T2"}));
    // An unknown field gives an empty result, which looks just like a field without a value.
    // IsFieldPath is what tells the two apart.
    EXPECT_TRUE(TextsAtPath(eu, "Submission.Missing").isEmpty());
    EXPECT_TRUE(TextsAtPath(eu, "Submission").isEmpty()); // a record is no text
    EXPECT_FALSE(IsFieldPath(eu, "Submission.Missing"));
    // With the nested record gone the path ends early and yields nothing, so callers need no null
    // check for each step.
    eu.Submission.reset();
    EXPECT_TRUE(TextsAtPath(eu, "Submission.SubType").isEmpty());

    TZA21Envelope za;
    for (const char* type : {"amendment", "variation"}) {
        TZASubmission* s = za.ZASubmissions.Add(std::make_unique<TZASubmission>());
        s->SubmissionType = type;
        s->Efficacies.Add(std::make_unique<TEfficacy>())->Desc = QString(type) + " study";
    }
    // A record list in the middle of a path is followed into every entry: two submissions give two
    // types, and their efficacies are gathered into one list of 1 + 1 = 2 records.
    EXPECT_EQ(TextsAtPath(za, "ZASubmissions.SubmissionType"), (QStringList{"amendment", "variation"}));
    EXPECT_EQ(RecordsAtPath(za, "ZASubmissions.Efficacies").size(), 2);
    // The empty path stands for the starting record itself.
    EXPECT_EQ(RecordsAtPath(za, "").value(0), &za);
}

// A sequence with an envelope per country; EU 2.0 or 3.0 records by `v30`.
std::unique_ptr<TSubmissionInfo> EuSequence(bool v30)
{
    auto S = std::make_unique<TSubmissionInfo>();
    S->Region = "eu";
    S->M1DTDVersion = v30 ? "3.0.2" : "2.0";
    S->SequenceNumber = "0003";
    for (const char* c : {"de", "fr"}) {
        // Both versions derive from this base, so the line that lists the envelope is shared by
        // the two branches.
        TEnvelopeRecord* r = nullptr;
        if (v30) {
            auto* e = static_cast<TEU30Envelope*>(S->EnvelopeList.Add(std::make_unique<TEU30Envelope>()));
            e->Country = c;
            // Two numbers for 3.0 and one for 2.0, so the tests see the joined form "de-1, de-2"
            // as well as a single value.
            e->ApplicationNumbers = QStringList{QString(c) + "-1", QString(c) + "-2"};
            // The 3.0 envelope gets an agency code, which has to be looked up for display. The 2.0
            // envelope gets plain agency names and no code.
            e->AgencyCode = QString("eu-") + c + "-bfarm";
            // Only the German envelope has related sequences. After a switch to France the list
            // must therefore be empty, which shows that old entries are removed.
            if (QString(c) == "de")
                e->RelatedSeqNumbers = QStringList{"0001", "0002"};
            r = e;
        } else {
            auto* e = static_cast<TEu20Envelope*>(S->EnvelopeList.Add(std::make_unique<TEu20Envelope>()));
            e->Country = c;
            e->ApplicationNumbers = QStringList{QString(c) + "-1"};
            e->AgencyNames = QStringList{QString(c) + " agency"};
            // The 2.0 counterpart: tracking numbers exist for Germany alone, so the switch has to
            // clear them.
            if (QString(c) == "de")
                e->TrackingNumbers = QStringList{"T1", "T2"};
            r = e;
        }
        // A plain pointer into EnvelopeList, valid while the returned sequence lives.
        S->EuEnvelopeList << r;
    }
    return S;
}

// The country switch refills every row from the chosen envelope, on a mixed
// application (the application's regional version says nothing of the sequence).
TEST_F(EnvelopePages, CountrySwitchRefillsEveryRow)
{
    parser->ApplicationInfo->Region = "eu";
    parser->ApplicationInfo->RegionDtdVersion = "3.0.2";
    for (bool v30 : {false, true}) {
        SCOPED_TRACE(v30 ? "3.0" : "2.0");
        auto S = EuSequence(v30);
        // A new form for each version, so nothing the first pass filled can satisfy the second.
        TFrmDetail frm;
        // Fills the form without showing it or calling FormShow. The page is chosen from the
        // sequence, which is 2.0 in the first pass although the application says 3.0.2.
        FillEnvelopePage(frm, S.get(), SubmissionPropertiesPage(S.get()));
        EXPECT_EQ(frm.pcDetail->currentIndex(), TFrmDetail::pgEnvelopes);
        EXPECT_EQ(frm.windowTitle(), lang->GetCommonStr("ectd.subm.info"));
        ASSERT_EQ(frm.countryList->count(), 2);
        EXPECT_EQ(frm.countryList->itemText(1), "fr - " + GetDestinationCodeValue("fr"));
        // The control pointers are fetched once and read again after the switch, so the refill
        // must update the existing controls and not replace them.
        auto* app = frm.EnvelopeControl<QLineEdit>("EdtEuApplication");
        auto* related = frm.EnvelopeControl<QListWidget>("LBEURelatedSequence");
        auto* tracking = frm.EnvelopeControl<QPlainTextEdit>("mmoTracking");
        EXPECT_EQ(app->text(), v30 ? "de-1, de-2" : "de-1");
        EXPECT_EQ(related->count(), v30 ? 2 : 0);
        EXPECT_EQ(tracking->toPlainText(), v30 ? "" : "T1\nT2");
        // The form is never shown, and isVisible would be false for every child. isVisibleTo asks
        // whether the control would appear along with the form.
        EXPECT_EQ(frm.EnvelopeControls.value("edtIdentifier")->isVisibleTo(&frm), v30);

        // Changing the index triggers the refill, so no handler is called by hand here.
        frm.countryList->setCurrentIndex(1);
        EXPECT_EQ(app->text(), v30 ? "fr-1, fr-2" : "fr-1");
        // For 3.0 the expected name is the lookup of the code "eu-fr-bfarm", for 2.0 the stored
        // name itself.
        EXPECT_EQ(frm.EnvelopeControl<QLineEdit>("EdtEuAgencyName")->text(),
                  v30 ? GetEUAgencyName("eu-fr-bfarm") : QString("fr agency"));
        EXPECT_EQ(related->count(), 0);
        EXPECT_EQ(tracking->toPlainText(), "");
        // The refill must not add the countries a second time.
        EXPECT_EQ(frm.countryList->count(), 2);
    }
}

TEST_F(EnvelopePages, GcSwitchAndPlaceholder)
{
    auto S = Read("gc", "1.0", "gc-1.0/gc-regional.xml");
    TFrmDetail frm;
    // The page is given outright here, so this test depends only on the fill and the switch.
    FillEnvelopePage(frm, S.get(), TEnvelopePage::GC10);
    ASSERT_EQ(frm.cbbGCCountryList->count(), 2);
    auto* app = frm.EnvelopeControl<QLineEdit>("edtGCApplicationNumber");
    const QString first = app->text();
    frm.cbbGCCountryList->setCurrentIndex(1);
    // The third argument picks the envelope by position, the same index as in the country box. The
    // form is compared with these computed values and not with fixed texts.
    const TEnvelopePageValues second = EnvelopePageValues(S.get(), TEnvelopePage::GC10, 1);
    EXPECT_EQ(app->text(), second.Text("edtGCApplicationNumber"));
    EXPECT_EQ(frm.EnvelopeControl<QLineEdit>("edtGCAgency")->text(), second.Text("edtGCAgency"));
    // Makes sure that the two envelopes differ in their agency. If they were equal, the check
    // before it would pass without any refill.
    EXPECT_NE(second.Text("edtGCAgency"), EnvelopePageValues(S.get(), TEnvelopePage::GC10, 0).Text("edtGCAgency"));
    // Going back must restore the first envelope's value, so the switch may not alter the records.
    frm.cbbGCCountryList->setCurrentIndex(0);
    EXPECT_EQ(app->text(), first);

    // Without envelopes: the placeholder item, the sequence number only; choosing it changes nothing.
    TSubmissionInfo empty;
    empty.Region = "gc";
    empty.M1DTDVersion = "1.1";
    empty.SequenceNumber = "0004";
    TFrmDetail frm2;
    FillEnvelopePage(frm2, &empty, TEnvelopePage::GC11);
    ASSERT_EQ(frm2.cbbGCCountryList->count(), 1);
    // The only item is already selected, so setting the index again would emit no signal. The
    // handler is therefore called directly.
    frm2.cbbGCCountryListChange();
    EXPECT_EQ(frm2.EnvelopeControl<QLineEdit>("edtGCSequenceNumber")->text(), "0004");
}

// The window: each region's page and group, th's licensee rows, the jp caption.
TEST_F(EnvelopePages, WindowShowsThePageOfTheRegion)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(std::string(f.region) + " " + f.version);
        auto S = Read(f.region, f.version, f.file);
        // -1 is no page index, so the comparison after the call fails if the hook never ran.
        int shown = -1;
        QString caption;
        bool ch = false, thLicensee = false;
        // The hook writes to locals of this pass by reference and is replaced in each pass.
        // ShowSubmissionProperties has to run it before returning, because the results are read
        // right after the call.
        FrmDetailShowHook() = [&](TFrmDetail& frm) {
            // Called here so that the form is in its opened state before tabs and controls are
            // inspected.
            frm.FormShow();
            shown = frm.pcDetail->currentIndex();
            caption = frm.windowTitle();
            ch = frm.EnvelopeControls.value("gbCH")->isVisibleTo(&frm);
            // The licensee rows belong to th 1.0. The older 0.92 shares the same tab but must hide
            // them.
            thLicensee = frm.EnvelopeControls.value("edtTHLicenseeType")->isVisibleTo(&frm);
            EXPECT_FALSE(frm.edtATC->isVisibleTo(&frm));
            int visible = 0;
            // All regions live as tabs of one control, and exactly one of them may be left
            // visible.
            for (int i = 0; i < TFrmDetail::pgCount; ++i)
                visible += frm.pcDetail->isTabVisible(i) ? 1 : 0;
            EXPECT_EQ(visible, 1);
        };
        ShowSubmissionProperties(S.get());
        // The expected index comes from the computed values, which the row test compares with
        // fixed page numbers.
        EXPECT_EQ(shown, EnvelopePageValues(S.get(), SubmissionPropertiesPage(S.get())).PageIndex);
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_EQ(caption, lang->GetCommonStr(QString(f.region) == "jp" ? "msg.mainunit.jpheader.caption"
                                                                           : "ectd.subm.info"));
        EXPECT_EQ(ch, QString(f.region) == "ch");
        EXPECT_EQ(thLicensee, QString(f.region) == "th" && QString(f.version) == "1.0");
    }
}

// The mixed EU fixture: a 2.0 and a 3.0.1 sequence, two countries each, opened
// as an application; the second country refills every row of either page.
TEST_F(EnvelopePages, MixedEuApplicationSwitchesCountries)
{
    // The whole folder is loaded the way an application is opened, so both sequences end up in one
    // parser->ApplicationInfo.
    parser->BackboneInfoManager->BackboneType = btApplication;
    parser->isLoadType = false;
    services->ShowLoading(true);
    parser->FillBackboneInfoList(QStringLiteral(CORVANE_TEST_DATA "/regional/eu-mixed"));
    ASSERT_EQ(parser->ApplicationInfo->GetSubmissionCount(), 2);
    int pages = 0;
    for (TSubmissionInfo* S : parser->ApplicationInfo->SubmissionList) {
        SCOPED_TRACE(S->SequenceNumber.toStdString());
        // Number 0001 is the 3.0.1 sequence and the other one is 2.0. All version-dependent
        // expectations below hang on this flag.
        const bool v30 = S->SequenceNumber == "0001";
        // Two sequences of one application get different pages, so the choice must rest on the
        // sequence.
        ASSERT_EQ(SubmissionPropertiesPage(S), v30 ? TEnvelopePage::EU30 : TEnvelopePage::EU20);
        TFrmDetail frm;
        FillEnvelopePage(frm, S, SubmissionPropertiesPage(S));
        ASSERT_EQ(frm.countryList->count(), 2);
        // Looks the control up by name and reads its present text at each call, so the same helper
        // serves before and after the switch.
        auto text = [&](const char* control) { return frm.EnvelopeControl<QLineEdit>(control)->text(); };
        EXPECT_EQ(text("EdtEuApplication"), "DE/H/0771/001");
        EXPECT_EQ(text("EdtEuApplicant"), "Brandholm Pharma GmbH");
        // Both versions show the same German agency name here, although the 2.0 page may take it
        // from elsewhere than a code.
        EXPECT_EQ(text("EdtEuAgencyName"), GetEUAgencyName("DE-BFARM"));
        // FormShow comes before the switch, so that the check on edtATC covers a refill on a form
        // that has been opened.
        frm.FormShow();
        frm.countryList->setCurrentIndex(1);
        EXPECT_FALSE(frm.edtATC->isVisibleTo(&frm));
        EXPECT_EQ(text("EdtEuApplication"), "FR/H/0771/001");
        EXPECT_EQ(text("EdtEuApplicant"), "Brandholm Pharma France SAS");
        // After the switch the sources differ: 3.0 looks up the code, while 2.0 shows the name
        // stored in its envelope.
        EXPECT_EQ(text("EdtEuAgencyName"),
                  v30 ? GetEUAgencyName("FR-ANSM") : QString("Agence nationale de securite du medicament"));
        EXPECT_EQ(text("EdtSubmDesc"), v30 ? "Type II variation in France" : "Initial application in France");
        // The French 2.0 envelope shows no number here, so anything left over from another
        // envelope would be noticed.
        EXPECT_EQ(text("edtSubNumber"), v30 ? "FR/H/0771/001/II/001" : "");
        EXPECT_EQ(frm.EnvelopeControl<QListWidget>("LBEURelatedSequence")->count(), 0);
        EXPECT_EQ(frm.EnvelopeControls.value("edtIdentifier")->isVisibleTo(&frm), v30);
        if (v30)
            EXPECT_EQ(text("edtIdentifier"), "7e8d9c0b-1a2f-4b3c-8d4e-5f6a7b8c9d0e");
        ++pages;
    }
    // Confirms that both sequences went through all checks above.
    EXPECT_EQ(pages, 2);
}

// The samples: an EU and a US sequence open on their pages with their envelopes.
TEST_F(EnvelopePages, SampleSequences)
{
    for (const char* sample : {"eu-app", "us-app"}) {
        // Repeated for each sample, because both are loaded one after the other into the same
        // parser.
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->ShowLoading(true);
        parser->FillBackboneInfoList(QStringLiteral(CORVANE_SAMPLES "/") + sample);
        // An empty application would skip the loop below and pass without checking anything.
        ASSERT_GT(parser->ApplicationInfo->SubmissionList.Count(), 0) << sample;
        for (TSubmissionInfo* S : parser->ApplicationInfo->SubmissionList) {
            const TEnvelopePageValues v = EnvelopePageValues(S, SubmissionPropertiesPage(S));
            SCOPED_TRACE(std::string(sample) + " " + S->SequenceNumber.toStdString());
            if (QString(sample) == "eu-app") {
                EXPECT_EQ(v.PageIndex, TFrmDetail::pgEnvelopes);
                EXPECT_FALSE(v.Text("EdtEuApplicant").isEmpty());
                // The samples are compared with the loaded sequence itself, so their contents may
                // change without touching the test as long as the required fields are filled.
                EXPECT_EQ(v.Text("EdtEuSeq"), S->SequenceNumber);
            } else {
                EXPECT_EQ(v.PageIndex, TFrmDetail::pgSubmInfo);
                EXPECT_EQ(v.Text("EdtCompanyName"), S->CompanyName);
                EXPECT_FALSE(v.Text("EdtSubmType").isEmpty());
            }
        }
    }
}

} // namespace
