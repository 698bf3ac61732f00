// The envelope metadata branch of sequence nodes.

#include "regionalfixture.h"

#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

// A record with every plain kind, for the walk.
class TWalkRecord : public TEnvelopeRecord
{
public:
    // The walk test gives this field a caption, yet its expected lines have no "Country: xx", so a
    // field of this name gets no line of its own.
    QString Country = QStringLiteral("xx");
    QString Name = QStringLiteral("n");
    // Empty text gives no line even with a caption. Compare Count and Flag below, whose zero and
    // false still appear as "Count: 0" and "Flag: False".
    QString Empty;
    int Count = 0;
    bool Flag = false;
    // A list shows its caption as a heading and one indented entry per string. The entry label is
    // made from the caption by dropping the last letter: "Countries" gives "Countrie: de".
    QStringList Countries{QStringLiteral("de"), QStringLiteral("fr")};
    // The caption in the walk test is "Address", and as a string list it keeps that word whole in
    // its entries: "Address: a1". Phones has the same caption but shows "Addres".
    QStringList Addresses{QStringLiteral("a1")};
    // An empty list gives no heading, although the walk test supplies the caption "Nones".
    QStringList None;
    TObjectList<TTelephone> Phones;
    std::unique_ptr<TTelephone> Nested = std::make_unique<TTelephone>();
    // Stays null, so the walk has to pass over a missing record; its caption "Absent phone" must
    // not appear.
    std::unique_ptr<TTelephone> Absent;
    const TRecordFields& Fields() const override
    {
        // Built on the first call and shared by all instances, which works because the entries
        // name members and hold no values. The order here is the order of the shown lines. The
        // record name also selects the caption section, found even when the ini file spells it
        // "[twalkrecord]".
        static const TRecordFields f{"TWalkRecord",
                                     {Field<&TWalkRecord::Country>("Country"), Field<&TWalkRecord::Name>("Name"),
                                      Field<&TWalkRecord::Empty>("Empty"), Field<&TWalkRecord::Count>("Count"),
                                      Field<&TWalkRecord::Flag>("Flag"), Field<&TWalkRecord::Countries>("Countries"),
                                      Field<&TWalkRecord::Addresses>("Addresses"), Field<&TWalkRecord::None>("None"),
                                      Field<&TWalkRecord::Phones>("Phones"), Field<&TWalkRecord::Nested>("Nested"),
                                      Field<&TWalkRecord::Absent>("Absent")}};
        return f;
    }
};

} // namespace

// Gives each test a tree with one empty root node, below which the metadata branch is built. Tests
// compare the branch as indented text through Lines, so a wrong order, depth or caption shows up
// as a differing line.
class MetadataFixture : public RegionalFixture
{
protected:
    // The node data type is set before the first node is added, because top and the nodes below it
    // are read as TItemNodeInfo.
    void SetUp() override
    {
        RegionalFixture::SetUp();
        tree.SetNodeDataType<TItemNodeInfo>();
        top = tree.AddChild(nullptr);
    }
    // The nodes go first, while the parser and the records of the base fixture still exist.
    void TearDown() override
    {
        tree.Clear();
        RegionalFixture::TearDown();
    }
    // The nodes below a node as indented display texts.
    QStringList Lines(PVirtualNode node, int depth = 0)
    {
        // Walks depth first, each parent before its children, with two spaces per level. The given
        // node itself is left out, so its direct children stand at depth 0. A node without a
        // metadata record shows as "?", which makes a comparison fail instead of dereferencing
        // null.
        QStringList lines;
        for (PVirtualNode c = tree.GetFirstChild(node); c; c = tree.GetNextSibling(c)) {
            const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
            lines << QString(depth * 2, QLatin1Char(' ')) + (r->MetaDataInfo ? r->MetaDataInfo->DisplayText : QStringLiteral("?"));
            lines += Lines(c, depth + 1);
        }
        return lines;
    }
    QString T(const char* key) { return Text(key); }

    TVirtualStringTree tree;
    // Belongs to the tree and is dangling after tree.Clear(). A test that clears the tree and goes
    // on using top has to add a new node first.
    PVirtualNode top = nullptr;
};

TEST_F(MetadataFixture, EU301BranchShowsTheCaptionedFields)
{
    // The sequence belongs to the parser's application, so the test must not delete it.
    TSubmissionInfo* S = OpenFixture(QStringLiteral("eu-3.0.1"));
    parser->AddEnvelopeNodesByRegion(&tree, top, S);
    // Headings such as "Submission" or "INNs" have no value and therefore no colon; the entries of
    // a list stand one level deeper and repeat the singular label. Both related sequences are
    // expected, including 0012, which is the sequence's own number.
    const QStringList expected{
        T("str.metadata"),
        "  EU " + T("str.envelope"),
        "    " + T("str.envelope") + ": ema",
        "      Identifier: 8c1d7e20-5b3f-4a6e-9d21-0f4b8a7c6e53",
        "      Submission",
        "        Submission Type: var-type1b",
        "        Submission Mode: worksharing",
        "        Submission Number: EMEA/H/xxxx/WS/0117",
        "        Procedure Tracking",
        "          Tracking Numbers",
        "            Tracking Number: EMEA/H/C/004211",
        "            Tracking Number: EMEA/H/C/004212",
        "      Submission Unit Type: initial",
        "      Sequence: 0012",
        "      Applicant: Corrib Biotech Ltd.",
        "      Agency Code: EU-EMA",
        "      Procedure Type: centralised",
        "      Invented Names",
        "        Invented Name: Nefravia",
        "        Invented Name: Nefravia Duo",
        "      INNs",
        "        INN: nefrasiran",
        "        INN: valsartan",
        "      Related Sequences",
        "        Related Sequence: 0012",
        "        Related Sequence: 0009",
        "      Submission Description: Worksharing variation of the product information",
        "      Application Numbers",
        "        Application Number: EMEA/H/C/004211",
        "        Application Number: EMEA/H/C/004212",
    };
    // Compares the whole list, so an additional line, for instance for an empty field, fails as
    // well as a missing one.
    EXPECT_EQ(Lines(top), expected);
    // Record shapes and node types.
    const PVirtualNode root = tree.GetFirstChild(top);
    // The root is a pure heading: without a value, its display text is just the element name.
    const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(root);
    EXPECT_EQ(r->NodeType, ntMetadataRoot);
    EXPECT_TRUE(r->MetaDataInfo->Value.isEmpty());
    EXPECT_EQ(r->MetaDataInfo->Element, r->MetaDataInfo->DisplayText);
    // Two levels below the root: first the region heading "EU ...", then the envelope node with
    // the country.
    const PVirtualNode env = tree.GetFirstChild(tree.GetFirstChild(root));
    const TItemNodeInfo* e = tree.GetNodeData<TItemNodeInfo>(env);
    EXPECT_EQ(e->NodeType, ntMetaData);
    // Element and value are stored apart and joined with ": " for display, so the line "envelope:
    // ema" comes from these two parts.
    EXPECT_EQ(e->MetaDataInfo->Element, T("str.envelope"));
    EXPECT_EQ(e->MetaDataInfo->Value, QStringLiteral("ema"));
    EXPECT_EQ(e->SubmInfo, nullptr);
}

TEST_F(MetadataFixture, EveryFixtureShowsItsEnvelope)
{
    struct Case
    {
        const char* fixture;
        const char* heading;
        QStringList some; // lines that must appear
        int envelopes;    // envelope nodes (eu)
    };
    // The leading spaces belong to the expected text and fix the depth too: four spaces mean a
    // node directly below the region heading. Only selected lines are listed, so a row does not
    // have to repeat its whole envelope.
    const Case cases[] = {
        {"eu-1.4", "EU ", {"      Submission Number: DE/H/0412/001/II/014", "        ATC: C09CA01",
                           "        Agency Name: Bundesinstitut fuer Arzneimittel und Medizinprodukte",
                           "        Tracking Number: DE/H/0412/002", "      Submission Mode: single"}, 1},
        {"eu-2.0", "EU ", {"      Submission Type: extension", "        Application Number: DE/H/0412/001"}, 1},
        {"eu-3.0.2", "EU ", {"    %E: nl", "    %E: be", "    %E: de", "        Submission Type: var-type1a"}, 3},
        {"us-2.01", "US ", {"    Applicant Information", "      Company Name: Halverly Therapeutics LLC",
                            "        Date Format: yyyymmdd", "      Product Names", "        Product Name",
                            "          Product Name Type: proprietary", "        Related Sequence Numbers",
                            "          Related Sequence Number: 0005"}, 0},
        {"us-3.3", "US ", {"      Applicant ID: 080123456", "      Applicant Contacts", "        Applicant Contact",
                           "            Contact Type: fdaact1", "          Telephones", "            Telephone",
                           "              Telephone Number: +1-555-0188", "            Email: regulatory@ostravalane.example",
                           "    Applications", "      Application", "        Application Containing Files: true",
                           "            Cross Reference Application", "          Supplement Effective Date Type: fdasedt2"},
         0},
    };
    for (const Case& c : cases) {
        // The old nodes are removed before the next application is opened, and top is added anew
        // because Clear has freed it.
        tree.Clear();
        top = tree.AddChild(nullptr);
        TSubmissionInfo* S = OpenFixture(QString::fromLatin1(c.fixture));
        ASSERT_TRUE(S);
        parser->AddEnvelopeNodesByRegion(&tree, top, S);
        const QStringList lines = Lines(top);
        // Has to stop the test here, since the next checks index the first two lines.
        ASSERT_GE(lines.size(), 2) << c.fixture;
        EXPECT_EQ(lines[0], T("str.metadata"));
        // The US branch is headed by the administrative caption instead of the envelope caption.
        // That is also why the US rows expect 0 envelope nodes.
        const QString header = QString::fromLatin1(c.heading) == QLatin1String("US ") ? T("str.admin.info") : T("str.envelope");
        EXPECT_EQ(lines[1], QStringLiteral("  ") + QString::fromLatin1(c.heading) + header) << c.fixture;
        // Taken by copy because the placeholder %E is replaced in place by the envelope caption.
        for (QString line : c.some) {
            line.replace(QStringLiteral("%E"), T("str.envelope"));
            EXPECT_TRUE(lines.contains(line)) << c.fixture << ": " << line.toStdString() << "\n"
                                              << lines.join(QLatin1Char('\n')).toStdString();
        }
        // Counts the lines at depth 2 that read "envelope: something". The caption is escaped so
        // that its characters match literally. For eu-3.0.2 the lines for nl, be and de give 3.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^    ") + QRegularExpression::escape(T("str.envelope")) + QStringLiteral(": "))).size(),
                  c.envelopes)
            << c.fixture;
        // The country envelope of the eu-3.0.2 "fr" section is not shown.
        EXPECT_FALSE(lines.contains(QStringLiteral("    ") + T("str.envelope") + QStringLiteral(": fr")));
    }
}

TEST_F(MetadataFixture, SampleSequencesShowTheirEnvelopeWhenExpanded)
{
    OpenApplication(SampleApp(QStringLiteral("eu-app")));
    // This test builds the sequence view itself and does not use top. The sequence nodes are
    // looked for below the first root node.
    parser->AddSubmissionsToSequenceView(&tree, nullptr);
    const PVirtualNode appNode = tree.GetFirstChild(nullptr);
    int sequences = 0;
    for (PVirtualNode seq = tree.GetFirstChild(appNode); seq; seq = tree.GetNextSibling(seq)) {
        const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(seq);
        // The application node may have children of other types; they are neither expanded nor
        // counted.
        if (!r || r->NodeType != ntSubmission)
            continue;
        ++sequences;
        // The metadata branch is built only when the sequence node is filled, and it has to be the
        // first child.
        ASSERT_TRUE(FillLazyNode(*parser, &tree, seq));
        const PVirtualNode meta = tree.GetFirstChild(seq);
        ASSERT_TRUE(meta);
        ASSERT_EQ(tree.GetNodeData<TItemNodeInfo>(meta)->NodeType, ntMetadataRoot);
        const QStringList lines = Lines(meta);
        const TSubmissionInfo* S = tree.GetNodeData<TItemNodeInfo>(seq)->SubmInfo;
        EXPECT_EQ(lines.value(0), QStringLiteral("EU ") + T("str.envelope"));
        EXPECT_EQ(lines.value(1), QStringLiteral("  ") + T("str.envelope") + QStringLiteral(": ema"));
        EXPECT_TRUE(lines.contains(QStringLiteral("    Sequence: ") + S->SequenceNumber)) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("    Applicant: Marrowind Pharma B.V.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("      Submission Type: ") + S->SubmissionType));
    }
    // Without this count the test would also pass if the loop had found no sequence at all.
    EXPECT_EQ(sequences, 4);
}

TEST_F(MetadataFixture, RegionAndVersionRules)
{
    struct Case
    {
        const char* region;
        const char* version;
        QStringList lines; // the first lines of the branch
        bool whole;        // and nothing else
    };
    // %M, %N and %A stand for the metadata, envelope and administrative captions. EU versions 3.1
    // and 4.0 get their two headings but no fields, although the list holds an envelope. "TW"
    // gives nothing while "tw" gives a branch, so the region is compared with its letter case; an
    // unknown region does not even get the metadata node.
    const Case cases[] = {
        {"eu", "3.1", {"%M", "  EU %N"}, true},
        {"eu", "4.0", {"%M", "  EU %N"}, true},
        {"jo", "0.9", {"%M", "  JO %N"}, true},
        {"gc", "1.5", {"%M", "  GC %N"}, true},
        {"tw", "1.0", {"%M", "  Taiwan %N"}, false},
        {"us", "3.3", {"%M", "  US %A", "    Applicant Information"}, true}, // the empty record of the constructor
        {"TW", "1.0", {}, true},
        {"xx", "1.0", {}, true},
    };
    for (const Case& c : cases) {
        tree.Clear();
        top = tree.AddChild(nullptr);
        TSubmissionInfo S;
        S.Region = QString::fromLatin1(c.region);
        S.M1DTDVersion = QString::fromLatin1(c.version);
        S.EnvelopeList.Add(std::make_unique<TEU30Envelope>()); // a record no rule above walks
        parser->AddEnvelopeNodesByRegion(&tree, top, &S);
        QStringList expected;
        // A copy again, since replace changes the string it is called on.
        for (QString l : c.lines)
            expected << l.replace(QStringLiteral("%M"), T("str.metadata"))
                            .replace(QStringLiteral("%N"), T("str.envelope"))
                            .replace(QStringLiteral("%A"), T("str.admin.info"));
        const QStringList lines = Lines(top);
        // For "tw" only the first lines are fixed and fields may follow. The other rows compare
        // everything, so an empty list means that no node was added.
        if (c.whole)
            EXPECT_EQ(lines, expected) << c.region << " " << c.version;
        else
            EXPECT_EQ(lines.mid(0, expected.size()), expected) << c.region << " " << c.version;
    }
}

TEST_F(MetadataFixture, FieldWalkKindsAndEntryLabels)
{
    // The section "[twalkrecord]" and the key "name" differ in case from the record and field
    // names and must still be found. Nested records take their captions from the section of their
    // own type, here "[TTelephone]".
    const QString captions = WriteIni(QStringLiteral("MD_test.ini"),
                                      QStringLiteral("[twalkrecord]\nCountry=Country\nname=Name\nEmpty=Empty\n"
                                                     "Count=Count\nFlag=Flag\nCountries=Countries\n"
                                                     "Addresses=Address\nNone=Nones\nPhones=Address\n"
                                                     "Nested=Nested phone\nAbsent=Absent phone\n"
                                                     "[TTelephone]\nTelephoneNumber=Number\n"));
    TWalkRecord rec;
    // The first phone has a number, the second stays empty. The second still gets its entry line
    // "Addres", with nothing below it, so entries of an object list are not dropped for being
    // empty.
    rec.Phones.Emplace()->TelephoneNumber = QStringLiteral("1");
    rec.Phones.Emplace();
    rec.Nested->TelephoneNumber = QStringLiteral("9");
    AddEnvelopeFieldsToTree(&rec, &tree, captions, top);
    // A single nested record puts its fields directly below its caption: "Nested phone", then
    // "Number: 9". A list of records adds a level for the entry, which puts "Number: 1" one step
    // deeper.
    const QStringList expected{"Name: n",     "Count: 0",        "Flag: False",       "Countries", "  Countrie: de",
                               "  Countrie: fr", "Address",      "  Address: a1",     "Address",   "  Addres",
                               "    Number: 1", "  Addres",      "Nested phone",      "  Number: 9"};
    EXPECT_EQ(Lines(top), expected);
    // Without a caption file nothing is shown.
    tree.Clear();
    top = tree.AddChild(nullptr);
    AddEnvelopeFieldsToTree(&rec, &tree, tmp.path() + QStringLiteral("/none.ini"), top);
    EXPECT_TRUE(Lines(top).isEmpty());
}

// The caption file is read once for many sequence nodes: a changed, an equally long but
// newer, a removed and another file each show what a new reading shows.
TEST_F(MetadataFixture, CaptionFileReadAgainWhenItChanges)
{
    const QString file = tmp.path() + QStringLiteral("/MD_change.ini");
    const QString other = WriteIni(QStringLiteral("MD_other.ini"), QStringLiteral("[twalkrecord]\nname=Other\n"));
    TWalkRecord rec;
    // Rebuilds the branch from scratch for each reading, so lines of an earlier caption file
    // cannot remain.
    auto show = [&](const QString& captions) {
        tree.Clear();
        top = tree.AddChild(nullptr);
        AddEnvelopeFieldsToTree(&rec, &tree, captions, top);
        return Lines(top);
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        QString captions;
        QStringList expected;
    };
    // A minute ahead, so the new file time differs clearly even where the file system stores times
    // coarsely or the steps run within the same moment.
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    // The rows depend on their order: each starts with the file as the row before left it. "The
    // first again" expects "Wide name" because that was the last text written, even after another
    // file was read in between.
    const Case cases[] = {
        {"first reading", [&] { WriteTextFile(file, QStringLiteral("[twalkrecord]\nname=Name\n")); }, file,
         {"Name: n"}},
        {"unchanged", [] {}, file, {"Name: n"}},
        {"longer", [&] { WriteTextFile(file, QStringLiteral("[twalkrecord]\nname=Long name\n")); }, file,
         {"Long name: n"}},
        {"as long, newer",
         [&] {
             // "Wide name" has nine characters like "Long name", so the file size stays the same
             // and only the time tells that the content changed.
             WriteTextFile(file, QStringLiteral("[twalkrecord]\nname=Wide name\n"));
             QFile f(file);
             // setFileTime needs an open file, and ReadWrite keeps the content where WriteOnly
             // would truncate it. A failing ASSERT leaves just this lambda, not the test, and is
             // allowed here because the lambda returns void.
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(later, QFileDevice::FileModificationTime));
         },
         file,
         {"Wide name: n"}},
        {"another file", [] {}, other, {"Other: n"}},
        {"the first again", [] {}, file, {"Wide name: n"}},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(file)); }, file, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to run before show, which reads the file in the state that this step leaves.
        c.change();
        EXPECT_EQ(show(c.captions), c.expected);
    }
}

TEST_F(MetadataFixture, MetaDataObjectsLiveWithTheTree)
{
    TSubmissionInfo* S = OpenFixture(QStringLiteral("eu-3.0.2"));
    // Many expansions of the same sequence: old nodes deleted, their records released by the store.
    for (int i = 0; i < 200; ++i) {
        // Removes only the children, so top stays valid through all 200 rounds.
        tree.DeleteChildren(top);
        parser->AddEnvelopeNodesByRegion(&tree, top, S);
    }
    // Plain texts, independent of the nodes, so they can serve as the reference after the tree has
    // been cleared below.
    const QStringList lines = Lines(top);
    EXPECT_EQ(lines.value(0), T("str.metadata"));
    EXPECT_GT(lines.size(), 20);

    // The store grows past its pruning size with nodes only added, then with some
    // deleted between: every node still shown keeps its texts.
    for (const bool deleteSome : {false, true}) {
        SCOPED_TRACE(deleteSome ? "some deleted" : "only added");
        tree.Clear();
        std::vector<PVirtualNode> tops;
        for (int i = 0; i < 120; ++i) {
            tops.push_back(tree.AddChild(nullptr));
            parser->AddEnvelopeNodesByRegion(&tree, tops.back(), S);
            // Runs at i = 1, 4, 7 and so on. At i = 1 the list is t0, t1 and t0 goes; at i = 4 it
            // is t3. That removes 40 of the 120 nodes and leaves gaps between living ones. Nothing
            // is removed at i = 0, so there are at least two entries here.
            if (deleteSome && i % 3 == 1) { // the one added before
                // The node is deleted before its pointer leaves the list, as the list holds the
                // handle needed for it.
                tree.DeleteNode(tops[tops.size() - 2]);
                tops.erase(tops.end() - 2);
            }
        }
        for (PVirtualNode t : tops)
            EXPECT_EQ(Lines(t), lines);
    }
}
