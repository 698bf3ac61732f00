/*
 * Runs the top line, the properties dispatch and the detail window on real widgets and checks the
 * texts, positions and visibility they end up with. Top-line tests either load a sample
 * application through the parser or build a submission, leaf and node record on the stack, hand
 * the record to SetTopLineInfo and read the labels back by object name. Dispatch tests need no
 * widgets: they ask which page or kind of target a record leads to. Window tests fill a TFrmDetail
 * directly or catch it through the show hook. Expected texts come from the same display lookups
 * the program uses, so the tests pin how a line is put together, not the wording of the language
 * file.
 */
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/frmdetail.h"
#include "properties/propertiesdispatch.h"
#include "properties/toplineinfo.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Gives each test a fresh parser, language table and bar. The bar itself is never shown, so
// isVisible() would be false for all its children; the tests read isHidden() instead, which
// follows a child's own show and hide calls. Records built inside a test are borrowed by raw
// pointer and have to outlive the SetTopLineInfo call that gets them.
class PropsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory override and the services are in place before the language table and the
        // parser are created, and TearDown withdraws them only after those objects are gone.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        parser = std::make_unique<TDmParse>();

        bar = std::make_unique<QWidget>();
        bar->resize(1200, 44);
        TTopLineControls c;
        // The controls struct carries raw pointers. Every widget in it is the bar or a child of
        // the bar, so the bar is the single owner and freeing it frees them all.
        c.PnlTopBar = bar.get();
        c.LblTop01 = label("LblTop01", 6);
        c.LblTop02 = label("LblTop02", 6);
        c.LblTop03 = label("LblTop03", 22);
        c.LblTop04 = label("LblTop04", 22);
        c.imgStatus = label("imgStatus", 6);
        c.imgStatus->setFixedSize(16, 16);
        c.CbCountryList = new QComboBox(bar.get());
        c.CbCountryList->setObjectName("CbCountryList");
        c.CbCountryList->setGeometry(6, 6, 123, 20);
        c.rzmbTools = new QToolBar(bar.get());
        c.rzmbTools->setObjectName("rzmbTools");
        // Every control starts explicitly hidden, so a test that finds one not hidden knows that
        // SetTopLineInfo showed it.
        for (QWidget* w : bar->findChildren<QWidget*>())
            w->hide();
        top = std::make_unique<TTopLineInfo>(c);
    }
    void TearDown() override
    {
        // A hook set by a test captures that test's locals by reference, so it must not survive
        // into the next test.
        FrmDetailShowHook() = nullptr;
        // Goes in reverse of SetUp: the top line goes before the bar whose widgets it was given,
        // and the services are unregistered before they are destroyed, so the global pointer never
        // refers to a dead object.
        top.reset();
        bar.reset();
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }
    // Makes a label at x 0 on the given row; y 6 is the first row and y 22 the second. The object
    // name is the key by which L() finds it later. Horizontal placement is left to the code under
    // test, which is expected to move the first row to x 70.
    QLabel* label(const char* name, int y)
    {
        auto* l = new QLabel(bar.get());
        l->setObjectName(name);
        l->move(0, y);
        return l;
    }
    // Searches by object name and type. An unknown name gives null, and callers use the result
    // directly, so names have to match those set in SetUp.
    QLabel* L(const char* name) { return bar->findChild<QLabel*>(name); }
    // Loads one sample folder into the parser as an application backbone. Callers read
    // parser->ApplicationInfo as soon as this returns.
    void Open(const char* sample)
    {
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->ShowLoading(true);
        parser->FillBackboneInfoList(QStringLiteral(CORVANE_SAMPLES "/") + sample);
    }
    // Collects the leaf records of all sequences, keeping only those with both a LeafInfo and a
    // SubmInfo, so callers may follow both pointers unchecked. The records still belong to the
    // parser and are valid only while it keeps them.
    QList<PItemNodeInfo> LeafRecords()
    {
        QList<PItemNodeInfo> out;
        for (TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
            for (PItemNodeInfo r : s->ItemNodeInfoList)
                if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->SubmInfo)
                    out << r;
        return out;
    }
    // The second row as it should read: the translated title caption, a colon and the leaf title.
    QString Title(const TLeafInfo* l) { return lang->GetCommonStr("msg.mainunit.upper.title") + ": " + l->title; }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    std::unique_ptr<QWidget> bar;
    std::unique_ptr<TTopLineInfo> top;
};

// ---------------------------------------------------------------- top line on the samples

TEST_F(PropsFixture, TopLineOfEveryUsSampleLeaf)
{
    Open("us-app");
    const QList<PItemNodeInfo> leaves = LeafRecords();
    // An empty list would let the loop below pass without checking a single leaf.
    ASSERT_FALSE(leaves.isEmpty());
    for (PItemNodeInfo r : leaves) {
        const TSubmissionInfo* S = r->LeafInfo->SubmInfo;
        // The same top-line object serves all leaves in turn, so anything left over from the
        // previous leaf would show up as a mismatch in the next one.
        top->SetTopLineInfo(r);
        SCOPED_TRACE(r->LeafInfo->ID.toStdString());
        // The closing space ends the match after the sequence number: "123456-0002 " does not
        // accept a row that begins with "123456-00021".
        EXPECT_TRUE(L("LblTop01")->text().startsWith(S->ApplicationNumber + "-" + S->SequenceNumber + " "));
        EXPECT_EQ(L("LblTop03")->text(), Title(r->LeafInfo));
        EXPECT_FALSE(L("LblTop01")->isHidden());
        // Module-1 version 3.3: no date.
        EXPECT_TRUE(L("LblTop02")->isHidden());
        EXPECT_TRUE(bar->findChild<QComboBox*>("CbCountryList")->isHidden());
    }
}

// Checks the first row twice: loosely, that it begins with the country and sequence number of some
// envelope in the list, then strictly, that it names the ema envelope with the sequence number of
// the submission.
TEST_F(PropsFixture, TopLineOfEveryEuSampleLeaf)
{
    Open("eu-app");
    const QList<PItemNodeInfo> leaves = LeafRecords();
    ASSERT_FALSE(leaves.isEmpty());
    for (PItemNodeInfo r : leaves) {
        const TSubmissionInfo* S = r->LeafInfo->SubmInfo;
        SCOPED_TRACE((S->SequenceNumber + "/" + r->LeafInfo->ID).toStdString());
        ASSERT_FALSE(S->EuEnvelopeList.isEmpty());
        top->SetTopLineInfo(r);
        bool fromAnEnvelope = false;
        for (const TEnvelopeRecord* env : S->EuEnvelopeList) {
            // The list holds envelopes of two unrelated-looking versions behind one base type. The
            // 3.0 type is tried first; anything else is taken to be the 2.0 type and dereferenced
            // at once, so an entry of a third type would crash here.
            const QString country = dynamic_cast<const TEU30Envelope*>(env)
                                        ? dynamic_cast<const TEU30Envelope*>(env)->Country
                                        : dynamic_cast<const TEu20Envelope*>(env)->Country;
            // One matching envelope is enough, so the result is gathered with |= and judged after
            // the loop.
            fromAnEnvelope |= L("LblTop01")->text().startsWith(GetDestinationCodeValue(country) + " " +
                                                               parser->GetEUEnvelopSeqNumber(env));
        }
        EXPECT_TRUE(fromAnEnvelope) << L("LblTop01")->text().toStdString();
        // One envelope in every sample sequence: never a country list, and the
        // line names the envelope's country whatever country the leaf has.
        EXPECT_TRUE(bar->findChild<QComboBox*>("CbCountryList")->isHidden());
        EXPECT_TRUE(L("LblTop01")->text().startsWith(GetDestinationCodeValue("ema") + " " + S->SequenceNumber + "-"))
            << L("LblTop01")->text().toStdString();
        EXPECT_EQ(L("LblTop03")->text(), Title(r->LeafInfo));
        EXPECT_FALSE(L("LblTop02")->isHidden());
        // The date row sits 50 pixels right of the wider row.
        const int wider = std::max(L("LblTop01")->x() + L("LblTop01")->width(), L("LblTop03")->x() + L("LblTop03")->width());
        // The row to measure from is chosen by width, with equal widths going to the second row.
        // With both rows starting at 70 and widths of 200 and 150, the first row ends at 270 and
        // the date belongs at 320.
        EXPECT_EQ(L("LblTop02")->x(), (L("LblTop03")->width() < L("LblTop01")->width()
                                           ? L("LblTop01")->x() + L("LblTop01")->width()
                                           : L("LblTop03")->x() + L("LblTop03")->width()) + 50);
        (void)wider;
    }
}

// ---------------------------------------------------------------- top line by region

struct RegionCase
{
    // One region and module-1 version with the date behaviour expected of it. The gap is the
    // distance in pixels from the end of the first row to the date; it is checked only when the
    // date is shown, so 0 in the other rows is just a filler.
    const char* region;
    const char* version;
    bool dateShown;
    int gap;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TopLineRegion : public PropsFixture, public ::testing::WithParamInterface<RegionCase>
{};

// Uses a hand-made submission, so the outcome depends on region and version alone and not on what
// a sample happens to contain.
TEST_P(TopLineRegion, DateAndGap)
{
    const RegionCase rc = GetParam();
    TSubmissionInfo S;
    S.Region = rc.region;
    S.M1DTDVersion = rc.version;
    S.ApplicationNumber = "123456";
    S.SequenceNumber = "0002";
    S.SubmissionDate = "20240105";
    S.SubmissionIdentifier = "ID1";
    // For jp the first row comes from the header's DocID, not from the application and sequence
    // numbers set above.
    if (S.Region == "jp") {
        S.JPHeader = std::make_unique<TJPHeader>();
        S.JPHeader->DocID = "DOC-7";
    }
    TLeafInfo leaf;
    leaf.title = "A document";
    leaf.operation = "new";
    leaf.SubmInfo = &S;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    top->SetTopLineInfo(&r);
    EXPECT_EQ(L("LblTop03")->text(), Title(&leaf));
    EXPECT_EQ(!L("LblTop02")->isHidden(), rc.dateShown);
    EXPECT_EQ(L("LblTop01")->x(), 70);
    if (rc.dateShown) {
        // The stored date 20240105 has to come out with dashes, behind a caption and a colon. Only
        // the ending is compared, which leaves the caption to the language file.
        EXPECT_TRUE(L("LblTop02")->text().endsWith(": 2024-01-05")) << L("LblTop02")->text().toStdString();
        // Measured from the actual label width, so the check holds for any font. A first row 180
        // pixels wide with a gap of 100 puts the date at 70 + 180 + 100 = 350.
        EXPECT_EQ(L("LblTop02")->x(), 70 + L("LblTop01")->width() + rc.gap);
    }
}

// The us rows pin the version limit: 3.3 drops the date, while 3.10 keeps it because it counts as
// 3.1 and not as minor version ten. A version that is no number, such as "x", counts as earlier
// than 3.3. kr is the one region here with a gap of 50 instead of 100.
INSTANTIATE_TEST_SUITE_P(Regions, TopLineRegion,
                         ::testing::Values(RegionCase{"us", "3.2", true, 100}, RegionCase{"us", "3.3", false, 0},
                                           RegionCase{"us", "3.10", true, 100}, RegionCase{"us", "x", true, 100},
                                           RegionCase{"za", "2.1", false, 0}, RegionCase{"gc", "1.0", false, 0},
                                           RegionCase{"au", "3.0", false, 0}, RegionCase{"th", "1.0", false, 0},
                                           RegionCase{"jo", "1.0", false, 0}, RegionCase{"ca", "2.2", true, 100},
                                           RegionCase{"jp", "1.0", true, 100}, RegionCase{"kr", "1.0", true, 50},
                                           RegionCase{"cn", "1.0", false, 0}, RegionCase{"tw", "1.0", false, 0}));

// The first row of each region, as the line puts it together.
TEST_F(PropsFixture, FirstRowTextByRegion)
{
    struct Case
    {
        const char* region;
        const char* version;
        // A function rather than a string, so the display lookups run at the comparison, after the
        // top line has been set.
        std::function<QString()> expected;
    };
    const auto appType = [] { return GetUSApplicationTypeDisplay("nda"); };
    const auto type = [](const char* region) { return getFormatedSubmissionType("original-application", region); };
    // Shows where each region takes its numbers from: us and za use the application number, ca the
    // submission identifier, jp only the DocID, and kr the numbers without any type. tw and ch
    // read their own envelope, and ch lists both submission types separated by a space.
    const Case cases[] = {
        {"us", "3.2", [&] { return "123456-0002 " + appType() + ", " + type("us"); }},
        {"za", "2.1", [&] { return "123456-0002 " + appType() + ", " + type("za"); }},
        {"ca", "2.2", [&] { return QString("ID1 - 0002 ") + type("ca"); }},
        {"kr", "1.0", [] { return QString("123456-0002"); }},
        {"jp", "1.0", [] { return QString("DOC-7"); }},
        {"tw", "1.0", [] { return QString("TW-APP-9-0007 ") + (DmParse ? DmParse->ApplicationInfo->GetSubmissionUnitTypeDisplay("initial") : QString()); }},
        {"ch", "1.4", [] { return QString("CH-55-0002 ") + GetCHSubmissionTypesDisplay("new-ma") + " " + GetCHSubmissionTypesDisplay("var"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        TSubmissionInfo S;
        S.Region = c.region;
        S.M1DTDVersion = c.version;
        S.ApplicationNumber = "123456";
        S.ApplicationType = "nda";
        S.SequenceNumber = "0002";
        S.SubmissionType = "original-application";
        S.SubmissionIdentifier = "ID1";
        // The jp, tw and ch data are filled in for every case, not just their own. The values
        // differ on purpose: the TW envelope has sequence 0007 while the submission has 0002, so a
        // row built from the wrong source cannot match.
        S.JPHeader = std::make_unique<TJPHeader>();
        S.JPHeader->DocID = "DOC-7";
        S.TWEnvelope = std::make_unique<TTWEnvelope>();
        S.TWEnvelope->SeqNumber = "0007";
        S.TWEnvelope->SubmissionUnitType = "initial";
        S.TWEnvelope->InventedNames.Emplace()->PreAssignedApplicationNumber = "TW-APP-9";
        auto ch = std::make_unique<TCHEnvelope>();
        ch->ApplicationNumbers = {"CH-55"};
        ch->ECTDSequence = "0002";
        ch->SubmissionType = {"new-ma", "var"};
        // The typed list only borrows the envelope while EnvelopeList takes ownership. The raw
        // pointer has to be taken first, because ch is null after the move.
        S.CHEnvelopeList << ch.get();
        S.EnvelopeList.Add(std::move(ch));
        TLeafInfo leaf;
        leaf.title = "Doc";
        leaf.SubmInfo = &S;
        TItemNodeInfo r;
        r.NodeType = ntLeaf;
        r.LeafInfo = &leaf;
        top->SetTopLineInfo(&r);
        EXPECT_EQ(L("LblTop01")->text(), c.expected());
        EXPECT_FALSE(L("LblTop01")->isHidden());
        EXPECT_EQ(L("LblTop03")->text(), Title(&leaf));
    }
}

// German writes decimals with a comma, so a conversion through the default locale would not read
// "3.3" as three point three. The version check has to give the same answer there, and text that
// is no number or is empty counts as not 3.3.
TEST(TopLineVersion, US33IgnoresTheLocaleSeparator)
{
    // Copies the current default locale. The default is process-wide, so it is put back at the
    // end; the checks are EXPECT and not ASSERT, so a failing one does not skip that step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(TTopLineInfo::IsUS33OrLater("3.3"));
    EXPECT_TRUE(TTopLineInfo::IsUS33OrLater("3.4"));
    EXPECT_FALSE(TTopLineInfo::IsUS33OrLater("3.2"));
    EXPECT_FALSE(TTopLineInfo::IsUS33OrLater("abc"));
    EXPECT_FALSE(TTopLineInfo::IsUS33OrLater(""));
    QLocale::setDefault(saved);
}

// The accepted versions are a fixed set and not a range: 10.0 is in, while 3.1, 3.0.3 and 4.0 are
// out although they lie between accepted ones.
TEST(TopLineVersion, EuVersions)
{
    for (const char* v : {"1.4", "2.0", "3.0", "3.0.1", "3.0.2", "10.0"})
        EXPECT_TRUE(TTopLineInfo::IsEUTopLineVersion(v)) << v;
    for (const char* v : {"3.1", "3.0.3", "4.0"})
        EXPECT_FALSE(TTopLineInfo::IsEUTopLineVersion(v)) << v;
}

TEST(TopLineWrap, OnlineAddressLines)
{
    const QString address(300, QLatin1Char('a'));
    // At a width of 1280 a line takes 115 characters, so 300 characters split into 115, 115 and
    // the remaining 70, joined by CR LF.
    const QStringList lines = TTopLineInfo::WrapAddress(address, 1280).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 115);
    EXPECT_EQ(lines[1].size(), 115);
    EXPECT_EQ(lines[2].size(), 70);
}

// ---------------------------------------------------------------- clearing

TEST_F(PropsFixture, NothingOfThePreviousDocumentStays)
{
    // A us record that fills all three labels with text easy to recognise: number 111, a date in
    // 2024 and the title "US doc". Whatever record follows, none of these may remain.
    TSubmissionInfo us;
    us.Region = "us";
    us.M1DTDVersion = "3.2";
    us.ApplicationNumber = "111";
    us.SequenceNumber = "0001";
    us.SubmissionDate = "20240101";
    TLeafInfo usLeaf;
    usLeaf.title = "US doc";
    usLeaf.SubmInfo = &us;
    TItemNodeInfo usRec;
    usRec.NodeType = ntLeaf;
    usRec.LeafInfo = &usLeaf;

    struct Next
    {
        const char* region;
        const char* version;
        // Whether the second row is expected to show the title of the new leaf. Regions or
        // versions without a top line of their own have false here.
        bool title;
    };
    // These records carry no envelopes and no JPHeader, so they also check that jp and eu 3.0
    // still show the title when their regional data is absent.
    for (const Next n : {Next{"cn", "1.0", true}, Next{"eu", "3.1", false}, Next{"eaeu", "1.0", false},
                         Next{"xx", "1.0", false}, Next{"jp", "1.0", true}, Next{"ch", "1.0", false},
                         Next{"eu", "3.0", true}}) {
        SCOPED_TRACE(n.region);
        // Each case starts again from the filled us line, so it does not depend on what the case
        // before it left behind.
        top->SetTopLineInfo(&usRec);
        // Proves that there is a date to clear; otherwise the date check further down could pass
        // on a label that was never shown.
        ASSERT_FALSE(L("LblTop02")->isHidden());
        TSubmissionInfo S;
        S.Region = n.region;
        S.M1DTDVersion = n.version;
        S.SequenceNumber = "0009";
        TLeafInfo leaf;
        leaf.title = "Next doc";
        leaf.SubmInfo = &S;
        TItemNodeInfo r;
        r.NodeType = ntLeaf;
        r.LeafInfo = &leaf;
        top->SetTopLineInfo(&r);
        EXPECT_FALSE(L("LblTop01")->text().contains("111"));
        EXPECT_FALSE(L("LblTop03")->text().contains("US doc"));
        // The next submission has no date, so a hidden label and a visible one without the old
        // year are both accepted.
        EXPECT_TRUE(L("LblTop02")->isHidden() || !L("LblTop02")->text().contains("2024"));
        // Compares in both directions. Where a title is expected it has to be visible and exact;
        // where it is not, a hidden label or a different text will do.
        EXPECT_EQ(!L("LblTop03")->isHidden() && L("LblTop03")->text() == Title(&leaf), n.title);
    }
}

TEST_F(PropsFixture, SectionHidesTheWholeLine)
{
    TSubmissionInfo us;
    us.Region = "kr";
    TLeafInfo leaf;
    leaf.SubmInfo = &us;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    top->SetTopLineInfo(&r);
    // The leaf before this fills the line, so the section has something to hide. The section
    // record needs nothing but its node type for that.
    TItemNodeInfo section;
    section.NodeType = ntSection;
    top->SetTopLineInfo(&section);
    // Looks at direct children only. The combo box and the tool bar have inner widgets of their
    // own, whose hidden flags say nothing about the line.
    for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(PropsFixture, FilePathsAndOrphans)
{
    struct C
    {
        // The path goes into NotLeafInfo and the record has no LeafInfo, which is how a file
        // outside the backbone reaches the top line.
        const char* path;
        TBackboneType bt;
        bool orphaned;
    };
    // The same x.pdf is orphaned under an application backbone but an ordinary file under the two
    // NeeS types, where its path is shown. index.xml is never reported as orphaned, even under
    // btApplication.
    for (const C c : {C{"/a/0000/index.xml", btApplication, false}, C{"/a/0000/x.pdf", btApplication, true},
                      C{"/a/0000/x.pdf", btNeeSApp, false}, C{"/a/0000/x.pdf", btNeeSSubm, false}}) {
        parser->BackboneInfoManager->BackboneType = c.bt;
        TItemNodeInfo r;
        r.NodeType = ntLeaf;
        r.NotLeafInfo = c.path;
        top->SetTopLineInfo(&r);
        EXPECT_EQ(L("LblTop03")->text(), c.orphaned ? lang->GetCommonStr("str.orphaned.file") : QString(c.path));
        EXPECT_EQ(!L("imgStatus")->isHidden(), c.orphaned);
        // The orphaned-file image comes from the program's docs folder.
        EXPECT_EQ(!L("imgStatus")->pixmap().isNull(), c.orphaned) << c.path;
    }
}

// With several envelopes the line offers a country list and shows the first country. A leaf that
// names a country itself overrides the list: the list disappears and the matching envelope is
// used.
TEST_F(PropsFixture, EuCountryListAndLeafCountry)
{
    TSubmissionInfo S;
    S.Region = "eu";
    S.M1DTDVersion = "3.0.1";
    S.SequenceNumber = "0003";
    for (const char* country : {"at", "de", "fr"}) {
        auto e = std::make_unique<TEU30Envelope>();
        e->Country = country;
        e->ApplicationNumbers = {QString("N-") + country};
        S.EuEnvelopeList << e.get();
        S.EnvelopeList.Add(std::move(e));
    }
    TLeafInfo leaf;
    leaf.title = "Doc";
    leaf.SubmInfo = &S;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    top->SetTopLineInfo(&r);
    auto* cb = bar->findChild<QComboBox*>("CbCountryList");
    EXPECT_FALSE(cb->isHidden());
    ASSERT_EQ(cb->count(), 3);
    EXPECT_TRUE(L("LblTop01")->text().contains("N-at"));
    // No second SetTopLineInfo call follows: changing the selection alone has to rewrite the first
    // row.
    cb->setCurrentIndex(1);
    EXPECT_TRUE(L("LblTop01")->text().contains("N-de"));

    // The leaf's country is given in lower case with more text behind it, and still has to find
    // the "de" envelope.
    leaf.SectionSpecificCountry = GetDestinationCodeValue("de").toLower() + " extra";
    top->SetTopLineInfo(&r);
    EXPECT_TRUE(cb->isHidden());
    EXPECT_TRUE(L("LblTop01")->text().contains("N-de"));
}


// ---------------------------------------------------------------- EU first row by module-1 version

struct EuRowCase
{
    const char* version;
    const char* seq;
    QStringList applicationNumbers;
    QStringList trackingNumbers; // before 3.0 only
    const char* expectedNumbers; // what follows the sequence number, "" for none
    bool changed;                // the version takes the EU line
};

// Builds one envelope per case, of the type that belongs to the version, and puts the expected row
// together as country, sequence number, dash and numbers if there are any, then submission type
// and procedure.
TEST_F(PropsFixture, EuFirstRowByVersion)
{
    // Before 3.0, application and tracking numbers are joined by a comma, and a number present in
    // both lists appears once. Tracking numbers alone are enough for the dash. The 3.0.2 case has
    // no numbers and so no dash, and 3.1 does not take the EU line at all.
    const EuRowCase cases[] = {
        {"1.4", "0002", {"DE/H/0001"}, {"DE/H/0001/II/003"}, "DE/H/0001,DE/H/0001/II/003", true},
        {"2.0", "0002", {}, {"DE/H/0001/II/003"}, "DE/H/0001/II/003", true},
        {"2.0", "0002", {"DE/H/0001"}, {"DE/H/0001"}, "DE/H/0001", true},
        {"3.0.1", "0000", {"EMEA/H/C/009817"}, {}, "EMEA/H/C/009817", true},
        {"3.0.2", "0001", {}, {}, "", true},
        {"3.1", "0000", {"EMEA/H/C/009817"}, {}, "", false},
    };
    for (const EuRowCase& c : cases) {
        SCOPED_TRACE(c.version);
        TSubmissionInfo S;
        S.Region = "eu";
        S.M1DTDVersion = c.version;
        S.SequenceNumber = c.seq;
        // A comparison of text, not of numbers. It sorts "1.4" and "2.0" before "3.0" and "3.0.1"
        // after it, which is enough for this table; "10.0" would also sort as before 3.0.
        const bool before30 = QString(c.version) < "3.0";
        QString type, procedure;
        if (before30) {
            auto e = std::make_unique<TEu20Envelope>();
            e->Country = "de";
            e->SeqNumber = c.seq;
            e->ApplicationNumbers = c.applicationNumbers;
            e->TrackingNumbers = c.trackingNumbers;
            // The chained assignment keeps the raw code in a local too, so the expected row can be
            // built from the same value after the envelope has been moved away.
            e->SubmissionType = type = "var-type2";
            e->ProcedureType = procedure = "mutual-recognition";
            S.EuEnvelopeList << e.get();
            S.EnvelopeList.Add(std::move(e));
        } else {
            auto e = std::make_unique<TEU30Envelope>();
            e->Country = "ema";
            e->SeqNumber = c.seq;
            e->ApplicationNumbers = c.applicationNumbers;
            e->Submission->SubType = type = "maa";
            e->ProcedureType = procedure = "centralised";
            S.EuEnvelopeList << e.get();
            S.EnvelopeList.Add(std::move(e));
        }
        TLeafInfo leaf;
        leaf.title = "Doc";
        leaf.SubmInfo = &S;
        TItemNodeInfo r;
        r.NodeType = ntLeaf;
        r.LeafInfo = &leaf;
        // A marker text. For 3.1 the row has to be empty afterwards, which shows that it was
        // cleared and not merely left alone.
        L("LblTop01")->setText("before");
        top->SetTopLineInfo(&r);
        if (!c.changed) {
            EXPECT_EQ(L("LblTop01")->text(), "");
            continue;
        }
        QString expected = GetDestinationCodeValue(before30 ? "de" : "ema") + " " + c.seq;
        // Looks at the first character, so an empty string adds neither dash nor numbers and the
        // row runs straight from the sequence number to the type.
        if (*c.expectedNumbers)
            expected += QString("-") + c.expectedNumbers;
        expected += " " + GetEUSubmissionTypeDisplay(type) + ", " + GetProcedureTypeValue(procedure);
        EXPECT_EQ(L("LblTop01")->text(), expected);
        EXPECT_FALSE(L("LblTop01")->text().contains(" -")) << "no stray dash";
    }
}

// Envelopes made for a section's country are not envelopes of the sequence:
// no country list for them, and a leaf of such a country shows the envelope
// the regional file has.
TEST_F(PropsFixture, EuSectionCountriesAddNoEnvelopeToTheLine)
{
    TSubmissionInfo S;
    S.Region = "eu";
    S.M1DTDVersion = "3.0.1";
    S.SequenceNumber = "0000";
    for (const char* country : {"ema", "de", "fr"}) {
        auto e = std::make_unique<TEU30Envelope>();
        e->Country = country;
        e->SeqNumber = "0000";
        // Only the ema envelope counts as coming from the regional file. Three envelopes without
        // this flag would bring up the country list; here two of the three are flagged, which
        // leaves one and therefore no list.
        e->FromSectionCountry = QString(country) != "ema";
        if (!e->FromSectionCountry)
            e->ApplicationNumbers = {"EMEA/H/C/009817"};
        S.EuEnvelopeList << e.get();
        S.EnvelopeList.Add(std::move(e));
    }
    TLeafInfo leaf;
    leaf.title = "Mock-up outer carton - Germany";
    leaf.SubmInfo = &S;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    // Runs once for a leaf without a country and once for a "de" leaf. Both have to show the ema
    // envelope, although the list does contain one for de.
    for (const char* country : {"", "de"}) {
        SCOPED_TRACE(country);
        leaf.SectionSpecificCountry = country;
        top->SetTopLineInfo(&r);
        EXPECT_TRUE(bar->findChild<QComboBox*>("CbCountryList")->isHidden());
        EXPECT_TRUE(L("LblTop01")->text().startsWith(GetDestinationCodeValue("ema") + " 0000-EMEA/H/C/009817"))
            << L("LblTop01")->text().toStdString();
    }
}

// On a narrow bar the rows keep apart and inside the bar; long texts are
// drawn shortened and keep their whole text for the tool tip.
TEST_F(PropsFixture, TopLineFitsTheBarWithoutOverlap)
{
    TSubmissionInfo S;
    S.Region = "us";
    S.M1DTDVersion = "3.2";
    S.ApplicationNumber = "123456";
    S.SequenceNumber = "0002";
    S.SubmissionDate = "20240105";
    S.SubmissionType = QString(40, QLatin1Char('x'));
    TLeafInfo leaf;
    leaf.title = QString("A very long document title that goes on and on ").repeated(4);
    leaf.SubmInfo = &S;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &leaf;
    // From roomy to far too narrow. The title is about 190 characters long, so the two smaller
    // widths force it to be shortened.
    for (int width : {1200, 500, 300}) {
        SCOPED_TRACE(width);
        bar->resize(width, 34);
        top->SetTopLineInfo(&r);
        QLabel* first = L("LblTop01");
        QLabel* date = L("LblTop02");
        QLabel* title = L("LblTop03");
        EXPECT_EQ(title->text(), Title(&leaf)) << "the whole text stays";
        // QRect::right() is the last pixel inside the rectangle, x + width - 1, so a label that
        // just fits ends at width - 1.
        for (QLabel* l : {first, date, title})
            EXPECT_LE(l->geometry().right(), width - 1) << l->objectName().toStdString();
        EXPECT_FALSE(date->isHidden());
        // Adding 1 gives the first free pixel after the row. The two labels may touch there but
        // not overlap.
        EXPECT_LE(first->geometry().right() + 1, date->x()) << "first row and date apart";
        EXPECT_LE(first->geometry().bottom(), title->y()) << "two rows";
        EXPECT_LE(title->geometry().bottom(), 34);
        EXPECT_GE(first->x(), bar->findChild<QToolBar*>("rzmbTools")->geometry().right());
        // Below 1200 the title has to be shortened. At 1200 it depends on the font: it is
        // shortened only if its full text needs more than 1200 - 74 = 1126 pixels.
        EXPECT_EQ(TTopLineInfo::IsElided(title), width < 1200 || title->sizeHint().width() > width - 74);
    }
    bar->resize(1200, 44);
}

// ---------------------------------------------------------------- dispatch

struct PageCase
{
    const char* region;
    const char* version;
    TEnvelopePage page;
};

// The page is chosen from region and version alone, so no parser, language file or widgets are set
// up.
class DispatchPage : public ::testing::TestWithParam<PageCase>
{};

TEST_P(DispatchPage, ByRegionAndVersion)
{
    TSubmissionInfo S;
    S.Region = GetParam().region;
    S.M1DTDVersion = GetParam().version;
    EXPECT_EQ(SubmissionPropertiesPage(&S), GetParam().page);
}

// us, tw and cn ignore the version, while gc and za match exact ones, so gc 1.2 and za 2.0 have no
// page. jo accepts 1.0 and 2.0 but not 0.9. th 0.91 shares the page of 0.92. Regions are compared
// with case: "EU" finds nothing where "eu" does. Versions the eu pages do not know, such as 3.1,
// also give None.
INSTANTIATE_TEST_SUITE_P(
    Pages, DispatchPage,
    ::testing::Values(PageCase{"us", "9", TEnvelopePage::US}, PageCase{"tw", "", TEnvelopePage::TW},
                      PageCase{"eu", "1.4", TEnvelopePage::EU20}, PageCase{"eu", "10.0", TEnvelopePage::EU20},
                      PageCase{"eu", "3.0", TEnvelopePage::EU30}, PageCase{"eu", "3.0.2", TEnvelopePage::EU30},
                      PageCase{"eu", "3.1", TEnvelopePage::None}, PageCase{"EU", "3.0", TEnvelopePage::None},
                      PageCase{"ch", "1.5", TEnvelopePage::CH}, PageCase{"ca", "2.2", TEnvelopePage::CA},
                      PageCase{"jp", "1.0", TEnvelopePage::JP}, PageCase{"gc", "1.0", TEnvelopePage::GC10},
                      PageCase{"gc", "1.1", TEnvelopePage::GC11}, PageCase{"gc", "1.2", TEnvelopePage::None},
                      PageCase{"jo", "1.0", TEnvelopePage::JO10}, PageCase{"jo", "2.0", TEnvelopePage::JO10},
                      PageCase{"jo", "0.9", TEnvelopePage::None}, PageCase{"cn", "", TEnvelopePage::CN},
                      PageCase{"za", "1.0", TEnvelopePage::ZA10}, PageCase{"za", "2.1", TEnvelopePage::ZA21},
                      PageCase{"za", "2.0", TEnvelopePage::None}, PageCase{"au", "3.1", TEnvelopePage::AU},
                      PageCase{"th", "0.91", TEnvelopePage::TH092}, PageCase{"th", "0.92", TEnvelopePage::TH092},
                      PageCase{"th", "1.0", TEnvelopePage::TH10}, PageCase{"th", "0.93", TEnvelopePage::None},
                      PageCase{"kr", "1.0", TEnvelopePage::KR}, PageCase{"eaeu", "1.0", TEnvelopePage::None},
                      PageCase{"Nees", "", TEnvelopePage::None}));

// Walks one record of each kind through PropertiesTargetOf. Where a record needs further data, the
// case without it comes first or beside it, to show that the result is then None or a plainer
// kind.
TEST(Dispatch, ByNodeType)
{
    TSubmissionInfo S;
    S.Region = "eu";
    S.M1DTDVersion = "3.0.1";
    TSectionInfo m1;
    // This flag alone separates the two section results: with it the target is the submission and
    // its page follows from SubmInfo, without it the section's own attributes.
    m1.IsM1SectionNode = true;
    m1.SubmInfo = &S;
    TSectionInfo m2;
    TItemNodeInfo r;
    r.NodeType = ntSection;
    r.SectionInfo = &m1;
    TPropertiesTarget t = PropertiesTargetOf(&r);
    EXPECT_EQ(t.Kind, TPropertiesKind::Submission);
    EXPECT_EQ(t.Page, TEnvelopePage::EU30);
    r.SectionInfo = &m2;
    EXPECT_EQ(PropertiesTargetOf(&r).Kind, TPropertiesKind::SectionAttributes);

    TSTFLeafInfo stf;
    TSTFDocContent content;
    TLeafInfo linked;
    content.LinkLeafInfo = &linked;
    stf.STFDocContentList << &content;
    TItemNodeInfo s;
    s.NodeType = ntSTFLeaf;
    s.STFLeafInfo = &stf;
    // An index of -1 selects no document of the study file, so there is nothing to show. Index 0
    // selects the first one and leads to the leaf it links to, with the content entry passed
    // along.
    s.STFDocContentIndex = -1;
    EXPECT_EQ(PropertiesTargetOf(&s).Kind, TPropertiesKind::None);
    s.STFDocContentIndex = 0;
    t = PropertiesTargetOf(&s);
    EXPECT_EQ(t.Kind, TPropertiesKind::Leaf);
    EXPECT_EQ(t.Leaf, &linked);
    EXPECT_EQ(t.Content, &content);
    // The entry is a local that is destroyed before stf, so the list is emptied to keep stf from
    // holding a dangling pointer.
    stf.STFDocContentList.clear();

    TItemNodeInfo f;
    f.NodeType = ntPhysicsFile;
    EXPECT_EQ(PropertiesTargetOf(&f).Kind, TPropertiesKind::None);
    TPhysicsFileInfo pf;
    pf.LongFileName = "/x/y.pdf";
    // With file data attached, a plain file is shown as a leaf target that carries a path; without
    // it the same node type has no target.
    f.PhysicsFileInfo = &pf;
    t = PropertiesTargetOf(&f);
    EXPECT_EQ(t.Kind, TPropertiesKind::Leaf);
    EXPECT_EQ(t.FilePath, "/x/y.pdf");

    TItemNodeInfo a;
    a.NodeType = ntApplication;
    EXPECT_EQ(PropertiesTargetOf(&a).Kind, TPropertiesKind::Chronology);
    TItemNodeInfo other;
    other.NodeType = ntTempLoading;
    EXPECT_EQ(PropertiesTargetOf(&other).Kind, TPropertiesKind::None);
}

// ---------------------------------------------------------------- the window

TEST_F(PropsFixture, LeafPagesOfASampleLeaf)
{
    Open("us-app");
    const QList<PItemNodeInfo> leaves = LeafRecords();
    ASSERT_FALSE(leaves.isEmpty());
    TLeafInfo* leaf = leaves.first()->LeafInfo;
    // All checks sit inside the hook. If the window never opened they would be skipped silently,
    // so the flag is tested at the end.
    bool shown = false;
    FrmDetailShowHook() = [&](TFrmDetail& frm) {
        shown = true;
        auto* tabs = frm.findChild<QTabWidget*>("pcDetail");
        EXPECT_EQ(tabs->currentIndex(), TFrmDetail::pgLeaf);
        EXPECT_TRUE(tabs->isTabVisible(TFrmDetail::pgECTD));
        EXPECT_FALSE(tabs->isTabVisible(TFrmDetail::pgStudy));
        EXPECT_EQ(frm.findChild<QLineEdit*>("EdtLeafID")->text(), leaf->ID);
        EXPECT_EQ(frm.findChild<QLineEdit*>("EdtXlinkHref")->text(), leaf->xlink_href);
        EXPECT_EQ(frm.findChild<QLineEdit*>("EdtOperation")->text(), leaf->operation);
        EXPECT_EQ(frm.findChild<QLineEdit*>("EdtSequenceNumber")->text(), leaf->SubmInfo->SequenceNumber);
        EXPECT_EQ(frm.findChild<QPlainTextEdit*>("MMFolderTitle")->toPlainText(), leaf->title);
        EXPECT_EQ(frm.findChild<QPlainTextEdit*>("MMRelativePath")->toPlainText(), leaf->relativePath);
        // The window splits the leaf's url into root and relative path; put together again, the
        // two fields have to give the full url.
        EXPECT_EQ(frm.findChild<QPlainTextEdit*>("MMRootPath")->toPlainText() + leaf->relativePath, leaf->url);
        EXPECT_FALSE(frm.findChild<QLineEdit*>("EdtFileSize")->text().isEmpty());
        // A missing file would put the not-found message into this field, so a non-empty text that
        // differs from it means the sample file was located.
        EXPECT_NE(frm.findChild<QLineEdit*>("EdtFileSize")->text(), lang->GetCommonStr("msg.mainunit.file.not.found"));
        EXPECT_EQ(frm.findChild<QLineEdit*>("EdtVerifyResult")->text(),
                  lang->GetCommonStr("msg.mainunit.verify.status.notverified"));
        EXPECT_EQ(frm.windowTitle(), lang->GetCommonStr("msg.mainunit.leaf.doc.properties") + " - " +
                                         leaf->SubmInfo->SequenceNumber + ": " + leaf->ID);
    };
    ShowNodeProperties(leaves.first(), QString());
    EXPECT_TRUE(shown);
}

// The section heading of a leaf is the display text of its section in the
// tree ("Specific <EMA>"), not the element name of the section.
TEST_F(PropsFixture, SectionHeadingIsTheSectionsDisplayText)
{
    Open("eu-app");
    const QList<PItemNodeInfo> leaves = LeafRecords();
    ASSERT_FALSE(leaves.isEmpty());
    TLeafInfo* leaf = leaves.first()->LeafInfo;
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    // The tree draws its texts through this callback, so the heading can be had from the tree and
    // need not be read from the leaf.
    tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = t->GetNodeData<TItemNodeInfo>(n)->displayText;
    };
    const PVirtualNode section = tree.AddChild(nullptr);
    tree.GetNodeData<TItemNodeInfo>(section)->NodeType = ntSection;
    tree.GetNodeData<TItemNodeInfo>(section)->displayText = "Specific <EMA>";
    const PVirtualNode node = tree.AddChild(section);
    tree.GetNodeData<TItemNodeInfo>(node)->NodeType = ntLeaf;
    tree.GetNodeData<TItemNodeInfo>(node)->LeafInfo = leaf;
    // The second round passes no tree. The section's display text is then out of reach, and the
    // heading falls back to the leaf's SectionValue.
    for (TVirtualStringTree* t : {&tree, static_cast<TVirtualStringTree*>(nullptr)}) {
        TFrmDetail frm;
        FillLeafProperties(frm, t, leaf, QString(), nullptr, nullptr);
        EXPECT_EQ(frm.findChild<QPlainTextEdit*>("MMCTDSection")->toPlainText(),
                  t ? QStringLiteral("Specific <EMA>") : leaf->SectionValue);
    }
}

// The same missing file is judged by the operation: a deleted leaf is expected to have no file, so
// its size stays empty, while a replacing leaf reports that the file was not found.
TEST_F(PropsFixture, DeletedLeafAndMissingFile)
{
    TSubmissionInfo S;
    S.Region = "us";
    S.SequenceNumber = "0001";
    TLeafInfo leaf;
    leaf.ID = "L1";
    leaf.operation = "delete";
    leaf.url = "/nowhere/0001/m2/a.pdf";
    leaf.relativePath = "0001/m2/a.pdf";
    leaf.modified_file = "../0000/m2/a.pdf";
    leaf.SubmInfo = &S;
    TFrmDetail frm;
    FillLeafProperties(frm, nullptr, &leaf, QString(), nullptr, nullptr);
    EXPECT_EQ(frm.EdtCurrentStatus->text(), lang->GetCommonStr("str.na"));
    EXPECT_TRUE(frm.EdtFileSize->text().isEmpty());
    EXPECT_EQ(frm.EdtOrigUrl->text(), "../0000/m2/a.pdf");
    // The root is the url with the relative path cut from its end: "/nowhere/0001/m2/a.pdf"
    // without "0001/m2/a.pdf" leaves "/nowhere/".
    EXPECT_EQ(frm.MMRootPath->toPlainText(), "/nowhere/");

    leaf.operation = "replace";
    // A second window, so no field can still hold a value from the deleted leaf.
    TFrmDetail frm2;
    FillLeafProperties(frm2, nullptr, &leaf, QString(), nullptr, nullptr);
    EXPECT_EQ(frm2.EdtFileSize->text(), lang->GetCommonStr("msg.mainunit.file.not.found"));
}

TEST_F(PropsFixture, EaeuLeafOpensOnItsPage)
{
    // The region is set on the application as well as on the submission of the leaf.
    parser->ApplicationInfo->Region = "eaeu";
    TSubmissionInfo S;
    S.Region = "eaeu";
    TLeafInfo leaf;
    leaf.EditEAEU().DocId = "D-1";
    leaf.EditEAEU().OperationAtribute = "op";
    leaf.url = "/x/y.pdf";
    leaf.relativePath = "y.pdf";
    leaf.SubmInfo = &S;
    TFrmDetail frm;
    FillLeafProperties(frm, nullptr, &leaf, QString(), nullptr, nullptr);
    EXPECT_EQ(frm.pcDetail->currentIndex(), TFrmDetail::pgEAEULeaf);
    EXPECT_EQ(frm.findChild<QLineEdit*>("edtEAEUDocId")->text(), "D-1");
    EXPECT_EQ(frm.findChild<QLineEdit*>("edtEAEUOperationAtribute")->text(), "op");
    // The leaf does have a url and a relative path, but for eaeu the window opens on its own page
    // and the fields of the common leaf page stay empty.
    EXPECT_TRUE(frm.MMRootPath->toPlainText().isEmpty());
    EXPECT_TRUE(frm.MMRelativePath->toPlainText().isEmpty());
    EXPECT_TRUE(frm.EdtVerifyResult->text().isEmpty());
}

// The window keeps its client area whatever pages a node shows; each page is
// reachable by its tab and scrolls when taller than the area; OK stays inside.
TEST_F(PropsFixture, WindowKeepsItsSizeAndEveryPageScrolls)
{
    TFrmDetail frm;
    // The window has to be really shown, since layout sizes and isVisible() mean nothing before
    // that.
    frm.show();
    EXPECT_EQ(frm.size(), QSize(577, 496));
    const QRect window = frm.rect();
    // mapTo turns the button's corner into window coordinates, so the rectangle can be compared
    // with the client area however deeply the button is nested.
    EXPECT_TRUE(window.contains(QRect(frm.btnOK->mapTo(&frm, QPoint(0, 0)), frm.btnOK->size())));
    for (int i = 0; i < TFrmDetail::pgCount; ++i) {
        // Clearing first leaves page i as the only one shown, so its size is judged without the
        // others.
        frm.HideAllPages();
        frm.ShowPage(i);
        frm.pcDetail->setCurrentIndex(i);
        // Layout work is posted to the event queue; without this the sizes read below could still
        // be those of the page before.
        QCoreApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(frm.pcDetail->currentWidget());
        ASSERT_NE(scroll, nullptr) << i;
        EXPECT_EQ(scroll->widget(), frm.Pages[i]) << i;
        EXPECT_TRUE(frm.Pages[i]->isVisible()) << i;
        EXPECT_EQ(frm.size(), QSize(577, 496)) << i;
        // The part of the page that does not fit. A page needing 600 pixels in a viewport of 400
        // overflows by 200, so the scroll bar must reach at least 200 to bring its end into view.
        const int overflow = frm.Pages[i]->minimumSizeHint().height() - scroll->viewport()->height();
        if (overflow > 0)
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), overflow) << i;
        EXPECT_TRUE(window.contains(QRect(frm.btnOK->mapTo(&frm, QPoint(0, 0)), frm.btnOK->size()))) << i;
    }
}

// A path under the root loses that prefix, also when it is written with backslashes, which come
// back as forward slashes. A path outside the root is returned whole.
TEST(BareFile, RelativeOnlyUnderTheRoot)
{
    EXPECT_EQ(RelativeToRoot("/apps/a/0000/m1/x.pdf", "/apps/a/"), "0000/m1/x.pdf");
    EXPECT_EQ(RelativeToRoot("\\apps\\a\\0000\\x.pdf", "/apps/a/"), "0000/x.pdf");
    EXPECT_EQ(RelativeToRoot("/elsewhere/b/x.pdf", "/apps/a/"), "/elsewhere/b/x.pdf");
}

} // namespace
