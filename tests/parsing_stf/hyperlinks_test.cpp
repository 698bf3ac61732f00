// Links of study tagging files to leaves, and the sequence-number test.

#include "stf_fixture.h"

#include "parsing/hyperlinks.h"

// Two rules work together: the text must consist of digits, and it must sort from "0000" to "9999"
// as text, not as a number. "1" passes because it sorts after "0000", "000" fails because it is a
// prefix of "0000" and sorts before it, and "99999" fails because it extends "9999". "00a1" and
// "0001\n" lie inside that range, so the digit rule is what rejects them.
TEST(SequenceNum, AcceptsDigitTextsBetween0000And9999InTextOrder)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"0000", true}, {"9999", true},  {"0001", true},   {"12345", true}, // sorts before "9999"
        {"1", true},    {"99999", false}, {"000", false},   {"", false},     {"00a1", false},
        {" 001", false}, {"-001", false}, {"0001\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDmParse::IsSequenceNum(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Digits of other scripts are no sequence number.
    EXPECT_FALSE(TDmParse::IsSequenceNum(QStringLiteral("\u0660\u0661\u0662\u0663")));
}

// The part before "#" is scanned from the left, and the first four characters that form a sequence
// number win. What follows the run does not matter, so a folder "0002a" still counts as 0002.
TEST(SequenceNum, LinkNamesTheFirstFourCharacterRunBeforeTheFragment)
{
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("../../../0002/index.xml#leaf01")), QStringLiteral("0002"));
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("0002a/index.xml#leaf01")), QStringLiteral("0002"));
    // Overlapping windows: "a12345" gives "1234".
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("a12345/index.xml#x")), QStringLiteral("1234"));
    // No four digits stand in a row before "#", so the result is empty. GetLeafInfoByHref then
    // looks in the owner's sequence, as the first HandModel test shows.
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("../../../index.xml#leaf01")), QString());
    // Digits after "#" do not count; no "#" gives none.
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("index.xml#0003")), QString());
    // A file link names no sequence even when its path holds a folder "0003". This fits the rule
    // in the link table that file links stay in the owner's sequence.
    EXPECT_EQ(SequenceNumberOfLink(QStringLiteral("../0003/a.pdf")), QString());
}

TEST(LinkPaths, ComparedWithSlashesAndWithoutOuterBlanks)
{
    // The outer blanks go and each backslash becomes a slash, so a path stored in Windows form
    // compares equal to the same path taken from a link.
    EXPECT_EQ(LinkComparePath(QStringLiteral(" C:\\app\\0001\\index.xml ")), QStringLiteral("C:/app/0001/index.xml"));
    // Letter case is kept here. A link such as "PROTOCOL.PDF" that finds "Protocol.pdf" must
    // therefore get its case corrected before the paths are compared.
    EXPECT_NE(LinkComparePath(QStringLiteral("/App/index.xml")), LinkComparePath(QStringLiteral("/app/index.xml")));
}

// ---------------------------------------------------------------- the fixture application

class LinkTable : public StfFixture
{
protected:
    // The base must run first, because it creates the parser and services that OpenApplication
    // uses. A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on both
    // sequences being loaded.
    void SetUp() override
    {
        StfFixture::SetUp();
        root = StfData(QStringLiteral("app"));
        OpenApplication(root);
        ASSERT_TRUE(Sequence(QStringLiteral("0000")));
        ASSERT_TRUE(Sequence(QStringLiteral("0001")));
    }
    // Has no trailing slash, so the tests append paths that start with one, such as
    // "/0001/index.xml".
    QString root;
};

// Results are compared by pointer, not by ID. "common" and "cover" exist in both 0000 and 0001,
// and an ID comparison would accept the leaf of the wrong sequence.
TEST_F(LinkTable, ResolvesLinksOfTheLoadedApplication)
{
    const QString stf0000 = root + QStringLiteral("/0000/m5/53-clin-stud-rep/st-101/stf-st-101.xml");
    const QString stf0001 = root + QStringLiteral("/0001/m5/53-clin-stud-rep/st-101/stf-st-101.xml");
    const QString regional0001 = root + QStringLiteral("/0001/m1/eu/eu-regional.xml");
    const QString index0001 = root + QStringLiteral("/0001/index.xml");
    // The same owner path in Windows form. It must lead to the same sequence and the same folder
    // as the form with slashes.
    QString backslashed = stf0000;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));

    const struct {
        QString owner;
        const char* link;
        const char* sequence; // null: no leaf
        const char* id;
    } cases[] = {
        // leaf links in the owner's sequence
        {stf0000, "../../../index.xml#st101-syn", "0000", "st101-syn"},
        {stf0000, "..\\..\\..\\index.xml#st101-body", "0000", "st101-body"},
        {backslashed, "../../../index.xml#st101-body", "0000", "st101-body"},
        {stf0000, "../../../index.xml#common", "0000", "common"},
        {stf0000, "../../../m1/eu/eu-regional.xml#cover", "0000", "cover"},
        {index0001, "index.xml#common", "0001", "common"},
        {regional0001, "eu-regional.xml#cover", "0001", "cover"},
        // leaf links to another sequence
        {stf0000, "../../../../0001/index.xml#st101-syn2", "0001", "st101-syn2"},
        {stf0000, "../../../../0001/index.xml#common", "0001", "common"},
        {stf0000, "../../../../0001/m1/eu/eu-regional.xml#cover", "0001", "cover"},
        {stf0000, "0001a/index.xml#common", "0001", "common"},
        {stf0001, "../../../../0000/index.xml#st101-body", "0000", "st101-body"},
        // leaf links that denote nothing
        {stf0000, "../../../index.xml#cover", nullptr, nullptr},          // a regional leaf, not a backbone one
        {stf0000, "../../../m1/eu/eu-regional.xml#common", nullptr, nullptr},
        {stf0000, "../../../index.xml#ST101-SYN", nullptr, nullptr},      // IDs are exact
        {stf0000, "../../../INDEX.XML#st101-syn", nullptr, nullptr},      // "index.xml" is looked for as written
        {stf0000, "../../../index.xml#nosuch", nullptr, nullptr},
        {stf0000, "../../../index.xml#", nullptr, nullptr},
        {stf0000, "../../../../0002/index.xml#st101-syn", nullptr, nullptr}, // not loaded
        // file links, resolved beside the owner
        {stf0000, "synopsis.pdf", "0000", "st101-syn"},
        {stf0000, "PROTOCOL.PDF", "0000", "st101-prot"},                  // "Protocol.pdf" on disk
        {stf0000, "./sub/../report-body.pdf", "0000", "st101-body"},
        {stf0000, "missing-appendix.pdf", nullptr, nullptr},
        // file links stay in the owner's sequence
        {stf0000, "../../../../0001/m5/53-clin-stud-rep/st-101/synopsis.pdf", nullptr, nullptr},
        // no link, or an owner that no loaded sequence holds
        {stf0000, "", nullptr, nullptr},
        {stf0000, "   ", nullptr, nullptr},
        {QStringLiteral("/elsewhere/stf.xml"), "../../../index.xml#st101-syn", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromLatin1(c.link);
        TLeafInfo* found = parser->GetLeafInfoByHref(c.owner, link);
        // Rows that expect no leaf end here, because their id is null too and must not reach the
        // lookup below.
        if (!c.sequence) {
            EXPECT_EQ(found, nullptr) << c.link << " from " << c.owner.toStdString();
            continue;
        }
        // The expected leaf comes from a plain walk over the sequence's records, independent of
        // the link code under test.
        TLeafInfo* expected = Leaf(QString::fromLatin1(c.sequence), QString::fromLatin1(c.id));
        // Without this check a mistyped ID in the table would give a null expected leaf, and a
        // link that resolves to nothing would then pass.
        ASSERT_TRUE(expected) << c.id;
        EXPECT_EQ(found, expected) << c.link << " from " << c.owner.toStdString();
    }
}

// From the folder st-102 the link folds to ".../0001/m5/53-clin-stud-rep/st-101/synopsis.pdf".
// Sequence 0000 has a synopsis.pdf in its own st-101 folder, so the whole path has to match and
// not just the file name.
TEST_F(LinkTable, FileLinkWithParentStepsFindsTheLeafBesideTheFolder)
{
    const QString stf0102 = root + QStringLiteral("/0001/m5/53-clin-stud-rep/st-102/stf-st-102.xml");
    EXPECT_EQ(parser->GetLeafInfoByHref(stf0102, QStringLiteral("../st-101/synopsis.pdf")),
              Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
}

TEST_F(LinkTable, SingleSequenceResolvesOnlyInsideItself)
{
    // SetUp has loaded the whole application. It must be dropped first, or sequence 0000 could
    // still answer the links that are expected to find nothing.
    parser->ClearApplicationInfo();
    OpenSequence(root + QStringLiteral("/0001/"));
    ASSERT_EQ(parser->SubmissionInfo->SequenceNumber, QStringLiteral("0001"));
    const QString stf = root + QStringLiteral("/0001/m5/53-clin-stud-rep/st-101/stf-st-101.xml");
    TLeafInfo* common = parser->GetLeafInfoByHref(stf, QStringLiteral("../../../index.xml#common"));
    ASSERT_TRUE(common);
    // Both sequences have a leaf "common", so the title is what shows that the one from 0001 was
    // found.
    EXPECT_EQ(common->title, QStringLiteral("Common 0001"));
    EXPECT_EQ(parser->GetLeafInfoByHref(stf, QStringLiteral("../../../../0000/index.xml#st101-body")), nullptr);
    // Here the owner itself lies in a sequence that is not loaded, so even a link into its own
    // index.xml gives nothing.
    EXPECT_EQ(parser->GetLeafInfoByHref(root + QStringLiteral("/0000/index.xml"), QStringLiteral("index.xml#common")),
              nullptr);
}

// ---------------------------------------------------------------- a model built by hand

class HandModel : public StfFixture
{
protected:
    // Adds a bare sequence to the application without reading a file. The raw pointer is taken
    // before AddToSubmissionList, since that call receives the unique_ptr by name and s may no
    // longer own the object afterwards.
    TSubmissionInfo* AddSequence(const QString& number, const QString& region, const QString& m1Version,
                                 const QString& backboneUrl)
    {
        auto backbone = std::make_unique<TBackboneInfo>();
        backbone->BackboneUrl = backboneUrl;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        s->Region = region;
        s->M1DTDVersion = m1Version;
        // The sequence holds a plain pointer, so the backbone is kept alive by the backbones
        // member until the fixture is destroyed.
        s->BackboneInfo = backbone.get();
        backbones.push_back(std::move(backbone));
        TSubmissionInfo* raw = s.get();
        EXPECT_TRUE(parser->ApplicationInfo->AddToSubmissionList(s));
        return raw;
    }
    // A leaf alone is not enough: the ntLeaf record ties it to the sequence, as in a loaded
    // backbone. The id serves links with a fragment, and the url serves links to a file.
    TLeafInfo* AddLeaf(TSubmissionInfo* s, const QString& id, const QString& ownerFile, const QString& url)
    {
        TLeafInfo* L = s->NewLeafInfo();
        L->ID = id;
        L->OwnerFileName = ownerFile;
        L->url = url;
        L->SubmInfo = s;
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        return L;
    }
    // Two sequences 0002 and 0003, each with a backbone leaf "leaf01" and a
    // study file in m5; the links start from 0003's study file.
    void Build(const QString& region, const QString& m1Version)
    {
        // OpenApplication sets this type for loaded data. No folder is read here, so it has to be
        // set by hand.
        parser->BackboneInfoManager->BackboneType = btApplication;
        for (const char* n : {"0002", "0003"}) {
            const QString number = QString::fromLatin1(n);
            const QString folder = QStringLiteral("/apps/a1/") + number + QLatin1Char('/');
            TSubmissionInfo* s = AddSequence(number, region, m1Version, folder + QStringLiteral("index.xml"));
            // A second Build overwrites both entries, so the map keeps no pointer to leaves of a
            // model that was cleared before.
            leaf01[number] = AddLeaf(s, QStringLiteral("leaf01"), folder + QStringLiteral("index.xml"),
                                     folder + QStringLiteral("m5/doc.pdf"));
            AddLeaf(s, QStringLiteral("stf"), folder + QStringLiteral("index.xml"),
                    folder + QStringLiteral("m5/53/stf.xml"));
            AddLeaf(s, QStringLiteral("reg01"), folder + QStringLiteral("m1/xx/regional-m1.xml"),
                    folder + QStringLiteral("m1/xx/cover.pdf"));
        }
    }
    void TearDown() override
    {
        // The model goes while the backbones it points to still exist. The base then destroys the
        // parser, so this call has to come first.
        parser->ClearApplicationInfo();
        StfFixture::TearDown();
    }
    std::vector<std::unique_ptr<TBackboneInfo>> backbones;
    QHash<QString, TLeafInfo*> leaf01;
    // Equals the url of the leaf "stf" that Build adds to 0003, so links are resolved from a file
    // the model knows.
    const QString owner = QStringLiteral("/apps/a1/0003/m5/53/stf.xml");
};

TEST_F(HandModel, LinkWithoutSequenceFolderStaysInTheOwnersSequence)
{
    Build(QStringLiteral("eu"), QStringLiteral("3.0.1"));
    EXPECT_EQ(parser->GetLeafInfoByHref(owner, QStringLiteral("../../../index.xml#leaf01")), leaf01["0003"]);
}

// The link names 0002 but starts in 0003. For region "us" the version decides: 3.2 follows the
// link to the leaf of 0002, while from 3.3 on the leaf with the same ID in the owner's sequence
// 0003 is returned.
TEST_F(HandModel, OtherSequenceLinksStayInTheirOwnSequenceForUS33)
{
    const struct {
        const char* region;
        const char* version;
        const char* expected;
    } cases[] = {
        {"eu", "3.0.1", "0002"}, {"us", "3.2", "0002"}, {"us", "2.01", "0002"},
        {"us", "3.3", "0003"},   {"us", "3.30", "0003"}, {"us", "4.0", "0003"},
    };
    for (const auto& c : cases) {
        // Each round adds 0002 and 0003 again, and AddSequence expects the list to accept them, so
        // the previous pair must be gone.
        parser->ClearApplicationInfo();
        Build(QString::fromLatin1(c.region), QString::fromLatin1(c.version));
        EXPECT_EQ(parser->GetLeafInfoByHref(owner, QStringLiteral("../../../0002/index.xml#leaf01")),
                  leaf01[QString::fromLatin1(c.expected)])
            << c.region << " " << c.version;
    }
}

TEST_F(HandModel, RegionalLeafNeedsARegionalLink)
{
    Build(QStringLiteral("eu"), QStringLiteral("3.0.1"));
    // "regional-m1.xml" contains neither "index.xml" nor "regional.xml".
    EXPECT_EQ(parser->GetLeafInfoByHref(owner, QStringLiteral("../../../m1/xx/regional-m1.xml#reg01")), nullptr);
    // The ID "reg01" does exist in 0003, but its owner file is the regional one. A link through
    // index.xml finds backbone leaves and not this one.
    EXPECT_EQ(parser->GetLeafInfoByHref(owner, QStringLiteral("../../../index.xml#reg01")), nullptr);
}

// The link becomes "/apps/a1/0003/m5/53/beside.pdf" while the leaf stores the same path with
// backslashes. The second check also gives the owner in Windows form, so both sides of the
// comparison need the same folding.
TEST_F(HandModel, FileLinkMatchesStoredPathsWithEitherSeparator)
{
    Build(QStringLiteral("eu"), QStringLiteral("3.0.1"));
    TLeafInfo* doc = leaf01["0003"];
    doc->url = QStringLiteral("\\apps\\a1\\0003\\m5\\53\\beside.pdf");
    EXPECT_EQ(parser->GetLeafInfoByHref(owner, QStringLiteral("beside.pdf")), doc);
    EXPECT_EQ(parser->GetLeafInfoByHref(QStringLiteral("\\apps\\a1\\0003\\m5\\53\\stf.xml"),
                                        QStringLiteral("beside.pdf")),
              doc);
}

// The owner "index.xml" has no folder part to resolve a file link against, so "doc.pdf" finds
// nothing although the leaf's url is that very text. A link with a fragment needs no folder and
// still works.
TEST_F(HandModel, OwnerWithoutSeparatorGivesNoFileLink)
{
    parser->BackboneInfoManager->BackboneType = btApplication;
    TSubmissionInfo* s = AddSequence(QStringLiteral("0001"), QStringLiteral("eu"), QStringLiteral("3.0.1"),
                                     QStringLiteral("index.xml"));
    TLeafInfo* L = AddLeaf(s, QStringLiteral("a"), QStringLiteral("index.xml"), QStringLiteral("doc.pdf"));
    EXPECT_EQ(parser->GetLeafInfoByHref(QStringLiteral("index.xml"), QStringLiteral("doc.pdf")), nullptr);
    EXPECT_EQ(parser->GetLeafInfoByHref(QStringLiteral("index.xml"), QStringLiteral("index.xml#a")), L);
}

// A "." step is dropped and ".." removes the step before it: "/a/b/./c/../d.xml" loses "c" and
// gives "/a/b/d.xml". Backslashes come out as slashes, and a relative path is completed with the
// current directory.
TEST(ParserPaths, FullPathNameFoldsDotSteps)
{
    EXPECT_EQ(TDmParse::GetFullPathNameEx(QStringLiteral("/a/b/./c/../d.xml")), QStringLiteral("/a/b/d.xml"));
    EXPECT_EQ(TDmParse::GetFullPathNameEx(QStringLiteral("\\a\\b\\..\\d.xml")), QStringLiteral("/a/d.xml"));
    EXPECT_EQ(TDmParse::GetFullPathNameEx(QStringLiteral("x/../y.xml")), QDir::current().absoluteFilePath("y.xml"));
}

// The region is set directly, with no application open, so the file name depends on that field at
// the time of the call.
TEST_F(StfFixture, SectionFilterFileFollowsTheApplicationRegion)
{
    parser->ApplicationInfo->Region = QStringLiteral("eu");
    EXPECT_EQ(parser->GetSectionFilterSettingsFileFullName(),
              GetSectionFilterSettingsDir() + GetSectionFilterSettingsFile(QStringLiteral("eu")));
    EXPECT_TRUE(parser->GetSectionFilterSettingsFileFullName().startsWith(GetSystemDir()));
}
