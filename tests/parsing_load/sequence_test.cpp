// Reading one sequence: regional file, region, structure check, paths and dates.

#include "parsefixture.h"

// One row ties a root element name to the region it must give and to the module-1 element written
// below that root. The members are plain pointers, so rows have to be built from string literals
// or other text that outlives the tests.
struct TRegionCase
{
    const char* rootName;
    const char* region;
    // Serves as input for the generated file and, outside the jp row, also as the expected tag
    // name of the first section.
    const char* module1;
};

// WithParamInterface supplies GetParam() on top of the folder and parser of the plain fixture,
// which is what TEST_P needs.
class RegionTable : public ParseFixture, public ::testing::WithParamInterface<TRegionCase>
{
};

// The region is checked twice, once through a full read from disk and once by asking
// RegionOfRootName directly. The regional file lies in "m1/xx" under a neutral name, so the region
// has to come from the root element and not from the path.
TEST_P(RegionTable, RegionalRootGivesRegionAndModule1Content)
{
    const TRegionCase& c = GetParam();
    // The trailing slash matters, because file names are appended to this string without a
    // separator.
    const QString seq = tmp.path() + QStringLiteral("/app/0000/");
    WriteTextFile(seq + QStringLiteral("index.xml"), IndexXml(QStringLiteral("m1/xx/regional.xml")));
    // Each place marker occurs twice, for the opening and the closing tag, and one arg() call
    // fills both. The eu row gives an eu:eu-backbone root with an envelope as child 0 and m1-eu as
    // child 1.
    WriteTextFile(seq + QStringLiteral("m1/xx/regional.xml"),
                  QStringLiteral("<%1 dtd-version=\"1.0\"><envelope/><%2><s1><leaf ID=\"l\" xlink:href=\"a.pdf\">"
                                 "<title>A</title></leaf></s1></%2></%1>")
                      .arg(QLatin1String(c.rootName), QLatin1String(c.module1)));
    TBackboneInfo b;
    b.seqFolderName = QStringLiteral("0000");
    b.BackboneRootUrl = seq;
    b.BackboneUrl = seq + QStringLiteral("index.xml");
    const std::unique_ptr<TSubmissionInfo> S = parser->GetSubmissionInfoByBackboneInfo(&b);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Region, QLatin1String(c.region));
    EXPECT_EQ(TDmParse::RegionOfRootName(QLatin1String(c.rootName)), QLatin1String(c.region));
    EXPECT_EQ(S->M1DTDVersion, QStringLiteral("1.0"));
    // The regional file above contains no such text. Module1FileDiscovery shows that this field
    // takes the checksum attribute of the index leaf that points to the regional file.
    EXPECT_EQ(S->RegionXmlCheckSum, QStringLiteral("cs"));
    // Module-1 section plus the module-2 section of the index.
    if (QLatin1String(c.region) == QLatin1String("jp")) {
        // For jp a single entry is expected, and its tag name is not compared.
        EXPECT_EQ(S->SectionsList.Count(), 1);
    } else {
        // This has to be an ASSERT, since the next line reads entry 0 and would be invalid on an
        // empty list.
        ASSERT_EQ(S->SectionsList.Count(), 2);
        // The cast is unchecked, so the entry must really hold a TSectionInfo. Index 0 also fixes
        // the order: module 1 comes before the section of the index.
        EXPECT_EQ(static_cast<TSectionInfo*>(S->SectionsList[0]->objeCTD)->TagName, QLatin1String(c.module1));
    }
}

// Each row runs as a test of its own. Both hcsc spellings lead to ca although their module-1
// elements differ, and the last row shows that an unknown root name falls back to us.
INSTANTIATE_TEST_SUITE_P(
    Roots, RegionTable,
    ::testing::Values(TRegionCase{"eu:eu-backbone", "eu", "m1-eu"},
                      TRegionCase{"hcsc:ectd", "ca", "m1-administrative-information-and-prescribing-information"},
                      TRegionCase{"hcsc_ectd", "ca", "m1-administrative-and-product-information"},
                      TRegionCase{"universal", "jp", "document"}, TRegionCase{"ch:ch-backbone", "ch", "m1-ch"},
                      TRegionCase{"tw:tw-backbone", "tw", "m1-tw"}, TRegionCase{"mcc:za-backbone", "za", "m1-za"},
                      TRegionCase{"gc:gc-backbone", "gc", "m1-gc"}, TRegionCase{"jo:jo-backbone", "jo", "m1-jo"},
                      TRegionCase{"th_ectd", "th", "m1-th"}, TRegionCase{"tga_ectd", "au", "m1-au"},
                      TRegionCase{"cn_ectd", "cn", "cn-content"}, TRegionCase{"kr:kr-backbone", "kr", "m1-kr"},
                      TRegionCase{"fda-regional:fda-regional", "us", "m1-regional"},
                      TRegionCase{"anything-else", "us", "m1-regional"}));

// Module 1 is accepted as the only child or as the second of two. With three children it is
// refused even though m1-eu is present, and a lone envelope does not count as module 1.
TEST(RegionalStructure, ModulePositionByChildCount)
{
    struct Case
    {
        const char* xml;
        bool hasModule1;
        // Compared only when hasModule1 is true, so the 1 in the other rows has no effect.
        int index;
    } cases[] = {
        {"<eu:eu-backbone/>", false, 1},
        {"<eu:eu-backbone><m1-eu/></eu:eu-backbone>", true, 0},
        {"<eu:eu-backbone><eu-envelope/></eu:eu-backbone>", false, 1},
        {"<eu:eu-backbone><eu-envelope/><m1-eu/></eu:eu-backbone>", true, 1},
        {"<eu:eu-backbone><eu-envelope/><other/><m1-eu/></eu:eu-backbone>", false, 1},
        {"<hcsc:ectd><e/><m1-administrative-and-product-information/></hcsc:ectd>", true, 1},
        {"<x><admin/><m1-regional/></x>", true, 1},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        // The rows use prefixes such as "eu:" without declaring them, so the loader must accept
        // that. A failure here ends the whole test, not just the row.
        ASSERT_TRUE(doc.LoadFromText(QString::fromLatin1(c.xml)));
        const TRegionalShape shape = TDmParse::CheckRegionalStructure(doc.DocumentElement());
        EXPECT_EQ(shape.HasModule1, c.hasModule1) << c.xml;
        if (c.hasModule1) {
            EXPECT_EQ(shape.Module1Index, c.index) << c.xml;
        }
    }
}

// No file is read here: region and root name follow from the path text alone, with slashes or
// backslashes. An unknown or empty path gives an empty region and a null root.
TEST(EmptyRegionalRoot, KnownPathEndings)
{
    struct Case
    {
        const char* path;
        const char* region;
        const char* root;
    } cases[] = {
        {"/a/0000/m1/us/us-regional.xml", "us", "fda-regional:fda-regional"},
        {"/a/0000/m1/eu/eu-regional.xml", "eu", "eu:eu-backbone"},
        {"/a/0000/m1/ca/ca-regional.xml", "ca", "hcsc:ectd"},
        {"/a/0000/m1/jp/jp-regional-index.xml", "jp", "universal"},
        {"/a/0000/m1/kr/kr-regional.xml", "kr", "kr:kr-backbone"},
        {"C:\\a\\0000\\m1\\au\\au-regional.xml", "au", "tga_ectd"},
        {"/a/0000/m1/xx/xx-regional.xml", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Document, region and root are new for each row, so a row that should give nothing cannot
        // pass or fail on leftovers of the row before.
        TXmlDocument doc;
        QString region;
        TXmlNode root;
        TDmParse::CreateEmptyRegionalRoot(QString::fromLatin1(c.path), region, root, doc);
        EXPECT_EQ(region, QLatin1String(c.region)) << c.path;
        // A null node is turned into an empty string first, so NodeName() is not called on it and
        // the row can simply expect "".
        EXPECT_EQ(root.IsNull() ? QString() : root.NodeName(), QLatin1String(c.root)) << c.path;
    }
}

TEST_F(ParseFixture, Module1FileDiscovery)
{
    // The href starts with the sequence folder: it is not repeated.
    TSubmissionInfo S;
    TBackboneInfo b;
    // The last folder, 0001, is what an href may repeat. Plain joining of
    // "0001/m1/us/us-regional.xml" would give "/apps/X/0001/0001/m1/us/us-regional.xml". Nothing
    // is written to disk, so the name must be found without the file existing.
    b.BackboneRootUrl = QStringLiteral("/apps/X/0001/");
    S.BackboneInfo = &b;
    struct Case
    {
        const char* index;
        const char* expected;
    } cases[] = {
        {"<ectd:ectd><m1-x><leaf checksum=\"k\" xlink:href=\"0001/m1/us/us-regional.xml\"/></m1-x></ectd:ectd>",
         "/apps/X/0001/m1/us/us-regional.xml"},
        {"<ectd:ectd><m1-x><leaf checksum=\"k\" xlink:href=\"m1/us/us-regional.xml\"/></m1-x></ectd:ectd>",
         "/apps/X/0001/m1/us/us-regional.xml"},
        {"<ectd:ectd><m1-x><leaf checksum=\"k\" xlink:href=\"../0001/m1\\eu\\eu-regional.xml\"/></m1-x></ectd:ectd>",
         "/apps/X/0001/m1/eu/eu-regional.xml"},
        // Only the first child is tried, and it must be a module-1 element.
        {"<ectd:ectd><m2-x><leaf xlink:href=\"m1/us/us-regional.xml\"/></m2-x></ectd:ectd>", ""},
        {"<ectd:ectd><m1-x/></ectd:ectd>", ""},
        {"<ectd:ectd/>", ""},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(QString::fromLatin1(c.index)));
        EXPECT_EQ(parser->getModule1FileName(doc.DocumentElement(), &S), QLatin1String(c.expected)) << c.index;
    }
    // S is shared by all rows and the call writes to it. The first three rows carry the checksum
    // "k", and the later rows, which find no file, must leave it in place.
    EXPECT_EQ(S.RegionXmlCheckSum, QStringLiteral("k"));
}

// The index does hold a section with a leaf, yet an index that does not begin with module 1 is
// expected to yield no sections at all.
TEST_F(ParseFixture, IndexWithoutModule1GivesNoRegionAndNoSections)
{
    const QString seq = tmp.path() + QStringLiteral("/app/0000/");
    WriteTextFile(seq + QStringLiteral("index.xml"),
                  QStringLiteral("<ectd:ectd><m2-x><leaf xlink:href=\"a.pdf\"/></m2-x></ectd:ectd>"));
    TBackboneInfo b;
    // The trailing slash is deliberate input: SequenceNumber must come out as "0000" without it.
    b.seqFolderName = QStringLiteral("0000/");
    b.BackboneRootUrl = seq;
    b.BackboneUrl = seq + QStringLiteral("index.xml");
    const std::unique_ptr<TSubmissionInfo> S = parser->GetSubmissionInfoByBackboneInfo(&b);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0000"));
    EXPECT_TRUE(S->Region.isEmpty());
    EXPECT_EQ(S->SectionsList.Count(), 0);
}

// The index points to a regional file that is never written. Reading must go on, with the region
// taken from the file name in the index, as in the us row of KnownPathEndings.
TEST_F(ParseFixture, MissingRegionalFileStillReadsModules2To5)
{
    const QString seq = tmp.path() + QStringLiteral("/app/0000/");
    WriteTextFile(seq + QStringLiteral("index.xml"), IndexXml(QStringLiteral("m1/us/us-regional.xml")));
    TBackboneInfo b;
    b.seqFolderName = QStringLiteral("0000");
    b.BackboneRootUrl = seq;
    b.BackboneUrl = seq + QStringLiteral("index.xml");
    const std::unique_ptr<TSubmissionInfo> S = parser->GetSubmissionInfoByBackboneInfo(&b);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Region, QStringLiteral("us"));
    // The full path is kept even though nothing exists there.
    EXPECT_EQ(S->RegionXmlFileName, seq + QStringLiteral("m1/us/us-regional.xml"));
    ASSERT_EQ(S->SectionsList.Count(), 1);
    EXPECT_EQ(static_cast<TSectionInfo*>(S->SectionsList[0]->objeCTD)->TagName,
              QStringLiteral("m2-common-technical-document-summaries"));
}

// Pure text work, without looking at the disk. In the first row "../../" drops m1 and 0001 from
// "C:/a/b/0001/m1", which leaves "C:/a/b/util/x.pdf". Surplus ".." steps stop at the root of a
// rooted path but are kept for a relative one: "a" with "../../x" gives "../x". Two leading
// slashes survive, while doubled slashes further in become one.
TEST(AbsolutePath, JoinsAndNormalises)
{
    struct Case
    {
        const char* base;
        const char* rel;
        const char* expected;
    } cases[] = {
        {"C:\\a\\b\\0001\\m1", "../../util/x.pdf", "C:/a/b/util/x.pdf"},
        {"C:\\a\\b\\", "m2/x.pdf", "C:/a/b/m2/x.pdf"},
        {"/a/b/0001/", "x/../y.pdf", "/a/b/0001/y.pdf"},
        {"/a/b/0001/", "./m2\\y.pdf", "/a/b/0001/m2/y.pdf"},
        {"/a/b/0001/", "../../../../../../etc/z", "/etc/z"},
        {"/a/b/0001/m1/eu", "../../../0000/m1/eu/a.pdf", "/a/b/0000/m1/eu/a.pdf"},
        {"/a/b/", "", "/a/b/"},
        // Paths that need no folding come back as joined; the others are folded.
        {"/a/b/0001/", "m2/x.pdf", "/a/b/0001/m2/x.pdf"},
        {"/a/.hidden/", "...x/.y.pdf", "/a/.hidden/...x/.y.pdf"},
        {"//srv/share/", "x.pdf", "//srv/share/x.pdf"},
        {"///srv/", "x", "//srv/x"},
        {"/a//b/", "c.pdf", "/a/b/c.pdf"},
        {"/a/b", ".", "/a/b"},
        {"/a/b/", "c/..", "/a/b"},
        {"/a/b/", "c/", "/a/b/c/"},
        {"/", "", "/"},
        {"", "", ""},
        {"", "x/y/", "x/y/"},
        {"a", "../../x", "../x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDmParse::GetAbsolutePathEx(QString::fromLatin1(c.base), QString::fromLatin1(c.rel)),
                  QLatin1String(c.expected))
            << c.base << " + " << c.rel;
}

TEST(SubmissionDate, FixedPositions)
{
    // The text must have the form year-month-day with dashes, and the result is midnight of that
    // day. Missing dashes, empty text and month 13 all give an invalid date instead of a guess.
    EXPECT_EQ(TDmParse::GetSubmissionDate(QStringLiteral("2019-03-07")), QDateTime(QDate(2019, 3, 7), QTime(0, 0)));
    EXPECT_FALSE(TDmParse::GetSubmissionDate(QStringLiteral("20190307")).isValid());
    EXPECT_FALSE(TDmParse::GetSubmissionDate(QString()).isValid());
    EXPECT_FALSE(TDmParse::GetSubmissionDate(QStringLiteral("2019-13-07")).isValid());
    // The folder keeps its trailing slash, so a file name can be appended directly.
    EXPECT_EQ(TDmParse::GetFileFolder(QStringLiteral("C:\\a\\b.xml")), QStringLiteral("C:/a/"));
}

TEST_F(ParseFixture, RelativePathFromLocalPaths)
{
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/data/APP/0003/m1/eu/a.pdf")),
              QStringLiteral("0003/m1/eu/a.pdf"));
    // With 0003 twice before the module folder the path is cut at the first one, whereas the next
    // check, with 0009 and then 0002, is cut at the later number.
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("C:\\data\\0003\\x\\0003\\m2\\b.pdf")),
              QStringLiteral("0003/x/0003/m2/b.pdf"));
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/d/0009/x/0002/m3/b.pdf")),
              QStringLiteral("0002/m3/b.pdf"));
    // For a URL the value of relativepath is taken, and the closing brace after it is dropped.
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("http://h/x?relativepath=0001/m1/a.pdf}")),
              QStringLiteral("0001/m1/a.pdf"));
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/plain/file.pdf")), QStringLiteral("/plain/file.pdf"));
    // A number after the last module folder is no candidate; "M" counts as "m".
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/d/0005/m2/0001/x.pdf")),
              QStringLiteral("0005/m2/0001/x.pdf"));
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/d/0003/M4/a.pdf")), QStringLiteral("0003/M4/a.pdf"));
    // m6 is not accepted as a module folder, so the path comes back unchanged despite the number
    // in front of it.
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/d/0003/m6/a.pdf")), QStringLiteral("/d/0003/m6/a.pdf"));
    EXPECT_EQ(parser->GetRelativePathFromURL(QStringLiteral("/d/0003/m1/")), QStringLiteral("0003/m1/"));
}

// The result must carry the spelling found on disk, not the one asked for. When nothing matches,
// the input comes back unchanged, so callers cannot take a returned path as proof that the file
// exists.
TEST_F(ParseFixture, ReferencesResolveWithoutRegardToCase)
{
    const QString file = tmp.path() + QStringLiteral("/App/0000/M2/Report.PDF");
    WriteTextFile(file, QStringLiteral("x"));
    EXPECT_EQ(parser->ResolveExistingPath(tmp.path() + QStringLiteral("/app/0000/m2/report.pdf")), file);
    const QString missing = tmp.path() + QStringLiteral("/app/0000/m2/none.pdf");
    EXPECT_EQ(parser->ResolveExistingPath(missing), missing);
}
