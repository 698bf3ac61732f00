// Leaf and section readers.

#include "parsefixture.h"

#include "core/model/envelopes.h"
#include "parsing/displayformat.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A leaf element read from XML text through a document of a given file name.
class LeafDoc
{
public:
    // The file name is never opened here. It is what a leaf without a container_file attribute
    // takes as its container, and so the base its href is resolved against.
    LeafDoc(const QString& xml, const QString& fileName = QStringLiteral("/apps/X/0001/index.xml"))
    {
        doc.LoadFromBytes(xml.toUtf8(), fileName);
    }
    TXmlNode Select(const char* xpath) const { return doc.SelectSingleNode(QString::fromLatin1(xpath)); }
    TXmlDocument doc;
};

} // namespace

// Reads one sequence directly, without opening a folder, and follows each leaf attribute to the
// field it ends up in.
TEST_F(ParseFixture, LeafFieldsWithoutXlinkDeclaration)
{
    // The index relies on the DTD's default for xmlns:xlink.
    const QString seq = ParsingData(QStringLiteral("noxmlns/0000/"));
    // Filled by hand with what an open would otherwise supply. The root ends in a slash, since
    // file names are put straight behind it.
    TBackboneInfo b;
    b.seqFolderName = QStringLiteral("0000");
    b.BackboneRootUrl = seq;
    b.BackboneUrl = seq + QStringLiteral("index.xml");
    const std::unique_ptr<TSubmissionInfo> S = parser->GetSubmissionInfoByBackboneInfo(&b);
    ASSERT_TRUE(S);
    // The href "0000/m1/us/..." found the regional file below the sequence folder.
    EXPECT_EQ(S->RegionXmlFileName, seq + QStringLiteral("m1/us/us-regional.xml"));
    EXPECT_EQ(S->RegionXmlCheckSum, QStringLiteral("abc123"));
    EXPECT_EQ(S->Region, QStringLiteral("us"));
    EXPECT_EQ(S->M1DTDVersion, QStringLiteral("2.01"));

    // Keyed by ID, so two leaves with the same ID would leave fewer than five entries and fail the
    // count below.
    QHash<QString, const TLeafInfo*> byId;
    for (const TLeafInfo* l : S->OwnedLeaves)
        byId.insert(l->ID, l);
    ASSERT_EQ(byId.size(), 5); // c1 (module 1), a1, a2, a3, b1

    const TLeafInfo* a1 = byId.value(QStringLiteral("a1"));
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->operation, QStringLiteral("replace"));
    EXPECT_EQ(a1->checksum, QStringLiteral("11"));
    EXPECT_EQ(a1->checksum_type, QStringLiteral("md5"));
    // The href stays exactly as written; only url below holds the resolved path.
    // m2/../m2/First.PDF gives m2/first.pdf below the sequence folder.
    EXPECT_EQ(a1->xlink_href, QStringLiteral("m2/../m2/First.PDF"));
    EXPECT_EQ(a1->xlink_type, QStringLiteral("simple"));
    EXPECT_EQ(a1->xlink_role, QStringLiteral("r"));
    EXPECT_EQ(a1->xlink_show, QStringLiteral("new"));
    EXPECT_EQ(a1->xlink_actuate, QStringLiteral("onRequest"));
    EXPECT_EQ(a1->xml_lang, QStringLiteral("en"));
    EXPECT_EQ(a1->modified_file, QStringLiteral("../0000/index.xml#x")); // from modified-leaf
    EXPECT_EQ(a1->application_version, QStringLiteral("PDF 1.4"));
    EXPECT_EQ(a1->version, QStringLiteral("v1"));
    EXPECT_EQ(a1->font_library, QStringLiteral("fl"));
    EXPECT_EQ(a1->keywords, QStringLiteral("k1"));
    EXPECT_EQ(a1->title, QStringLiteral("First document"));
    EXPECT_EQ(a1->elementName, QStringLiteral("leaf"));
    EXPECT_EQ(a1->SectionNodeName, QStringLiteral("m2-3-quality-overall-summary"));
    EXPECT_EQ(a1->Status, 254);
    EXPECT_EQ(a1->containerFile, seq + QStringLiteral("index.xml"));
    // Read from the index without a container_file of its own, the leaf names the same file as its
    // container and as its owner.
    EXPECT_EQ(a1->OwnerFileName, a1->containerFile);
    // ".." resolved and the name found without regard to case.
    EXPECT_EQ(a1->url, seq + QStringLiteral("m2/first.pdf"));
    EXPECT_EQ(a1->OriginalURL, a1->url);
    // Begins with the sequence folder's name, so it is relative to the application and not to the
    // sequence.
    EXPECT_EQ(a1->relativePath, QStringLiteral("0000/m2/first.pdf"));
    EXPECT_EQ(a1->SubmInfo, S.get());
    EXPECT_TRUE(a1->xmlns_xlink.isEmpty());

    const TLeafInfo* a2 = byId.value(QStringLiteral("a2"));
    EXPECT_EQ(a2->url, QStringLiteral("/somewhere/else.pdf")); // abs_url kept without href
    EXPECT_TRUE(a2->relativePath.isEmpty());
    EXPECT_EQ(a2->title, QStringLiteral("No href"));

    const TLeafInfo* a3 = byId.value(QStringLiteral("a3"));
    // This leaf declares the prefix itself, with another address than the other test documents
    // use, and its href is still found.
    EXPECT_EQ(a3->xmlns_xlink, QStringLiteral("http://www.w3.org/1999/xlink"));
    EXPECT_EQ(a3->url, seq + QStringLiteral("m2/third.pdf"));

    // The module-1 leaf resolves against the regional file's folder.
    const TLeafInfo* c1 = byId.value(QStringLiteral("c1"));
    // The href is relative to m1/us, where the regional file lies. Resolved against index.xml the
    // path would lack that part.
    EXPECT_EQ(c1->url, seq + QStringLiteral("m1/us/cover.pdf"));
    EXPECT_EQ(c1->containerFile, seq + QStringLiteral("m1/us/us-regional.xml"));
}

TEST_F(ParseFixture, LeafReaderAddsContainerFileAndWalksPastLeaves)
{
    // One leaf sits inside another, so the parent of the inner one is not its section.
    LeafDoc d(QStringLiteral("<ectd:ectd xmlns:xlink=\"http://www.w3c.org/1999/xlink\"><m3-x>"
                             "<leaf ID=\"outer\" xlink:href=\"m3/a.pdf\"><title>A</title>"
                             "<leaf ID=\"inner\" xlink:href=\"m3/b.pdf\"><title>B</title></leaf></leaf>"
                             "</m3-x></ectd:ectd>"));
    TXmlNode inner = d.Select("//leaf[@ID='inner']");
    ASSERT_FALSE(inner.IsNull());
    const std::unique_ptr<TLeafInfo> L = parser->ReadLeafInfo(inner, nullptr);
    // The search for the section goes up past the outer leaf and stops at m3-x.
    EXPECT_EQ(L->SectionNodeName, QStringLiteral("m3-x"));
    // Reading changes the element: the document's file name is written into it as container_file.
    // A later reading of the same node finds the attribute there.
    EXPECT_EQ(inner.Attribute(QStringLiteral("container_file")), QStringLiteral("/apps/X/0001/index.xml"));
    EXPECT_EQ(L->url, QStringLiteral("/apps/X/0001/m3/b.pdf"));
    EXPECT_EQ(L->xlink_href, QStringLiteral("m3/b.pdf"));
    // A given container file is used as it is.
    inner.SetAttribute(QStringLiteral("container_file"), QStringLiteral("/apps/X/0002/index.xml"));
    // The folder of the given container replaces the document's own, so 0001 becomes 0002 in the
    // url although the document has not changed.
    EXPECT_EQ(parser->ReadLeafInfo(inner, nullptr)->url, QStringLiteral("/apps/X/0002/m3/b.pdf"));
}

TEST_F(ParseFixture, LeafSectionCountry)
{
    // The leaves are read with no sequence given, so the region that decides about the country
    // comes from ApplicationInfo.
    parser->ApplicationInfo->Region = QStringLiteral("eu");
    LeafDoc d(QStringLiteral(
        "<eu:eu-backbone><m1-eu><m1-3-pi>"
        "<specific country=\"de\"><leaf ID=\"de\"><title>t</title></leaf></specific>"
        "<pi-doc country=\" \"><leaf ID=\"blank\" extra=\"1\"><title>t</title></leaf></pi-doc>"
        "<specific country=\"fr\"><node-extension><title>N</title><leaf ID=\"ne\"><title>t</title></leaf>"
        "</node-extension></specific>"
        "</m1-3-pi></m1-eu></eu:eu-backbone>"));
    const auto de = parser->ReadLeafInfo(d.Select("//leaf[@ID='de']"), nullptr);
    EXPECT_EQ(de->SectionNodeName, QStringLiteral("specific"));
    // The field holds the converted code and not the attribute as written, so both sides go
    // through GetDestinationCodeValue.
    EXPECT_EQ(de->SectionSpecificCountry, GetDestinationCodeValue(QStringLiteral("de")));
    // A node extension in eu takes the country of the section around it.
    const auto ne = parser->ReadLeafInfo(d.Select("//leaf[@ID='ne']"), nullptr);
    EXPECT_EQ(ne->SectionNodeName, QStringLiteral("node-extension"));
    EXPECT_EQ(ne->SectionSpecificCountry, GetDestinationCodeValue(QStringLiteral("fr")));
    // A blank country in eu: the one the leaf's own attribute summary names.
    TXmlNode blank = d.Select("//leaf[@ID='blank']");
    // Set on the leaf itself, not on its section, whose country remains a single blank.
    blank.SetAttribute(QStringLiteral("country"), QStringLiteral("nl"));
    const auto b = parser->ReadLeafInfo(blank, nullptr);
    EXPECT_EQ(b->SectionNodeName, QStringLiteral("pi-doc"));
    EXPECT_EQ(b->SectionSpecificCountry, GetDestinationCodeValue(QStringLiteral("nl")));
    // Outside eu a blank country stays empty.
    parser->ApplicationInfo->Region = QStringLiteral("us");
    // The same element, still carrying country="nl". Only the region differs, so the leaf's own
    // attribute is used in eu alone of the two.
    EXPECT_TRUE(parser->ReadLeafInfo(blank, nullptr)->SectionSpecificCountry.isEmpty());
}

TEST_F(ParseFixture, KoreanTitles)
{
    parser->ApplicationInfo->Region = QStringLiteral("kr");
    // With a pair of brackets in the right order the title is the text between them, and without
    // brackets it is kept whole. A "]" before the "[", or a "[" that is never closed, gives an
    // empty title.
    struct Case
    {
        const char* title;
        const char* expected;
    } cases[] = {
        {"[Name] more words", "Name"},
        {"plain title", "plain title"},
        {"a ] b [ c", ""},
        {"[open only", ""},
    };
    for (const Case& c : cases) {
        // A new document for each title, so nothing written into an element by an earlier reading
        // is left over.
        LeafDoc d(QStringLiteral("<r><s><leaf><title>%1</title></leaf></s></r>").arg(QLatin1String(c.title)));
        EXPECT_EQ(parser->ReadLeafInfo(d.Select("//leaf"), nullptr)->title, QLatin1String(c.expected)) << c.title;
    }
}

TEST_F(ParseFixture, SectionReaderNamesAndProperties)
{
    // Fills the lists with its own entries. A title entry is name=title, and a display entry is
    // name|attribute=label.
    parser->ApplicationInfo->Region = QStringLiteral("eu");
    parser->EUTitleList.Add(QStringLiteral("m1-3-pi=Product information"));
    parser->EUDisplayNameList.Add(QStringLiteral("pi-doc|type=Type"));
    parser->EUDisplayNameList.Add(QStringLiteral("pi-doc|xml:lang=Language"));
    // Has the right attribute but belongs to another element, so it must not serve as a label for
    // pi-doc.
    parser->EUDisplayNameList.Add(QStringLiteral("other|type=Other"));
    parser->EUTitleList.Add(QStringLiteral("pi-doc=PI document"));
    TSubmissionInfo S;
    S.Region = QStringLiteral("eu");

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<r><m1-3-pi/><pi-doc type=\"spc\" xml:lang=\"en\" other=\"1\"><leaf/></pi-doc>"
        "<pi-doc type=\" \" xml:lang=\"\"><leaf/></pi-doc>"
        "<specific country=\"ema\"><leaf/></specific>"
        "<node-extension><title>Extension title</title></node-extension></r>")));
    const QList<TXmlNode> kids = doc.DocumentElement().ChildElements();

    const auto pi = parser->ReadSectionInfo(kids[0], &S);
    EXPECT_EQ(pi->TagName, QStringLiteral("m1-3-pi"));
    EXPECT_EQ(pi->FriendlyName, QStringLiteral("Product information"));
    // Without properties the composite name is just the friendly name, with no angle brackets.
    EXPECT_EQ(pi->CompositeName, QStringLiteral("Product information"));
    // The element has no children. The pi-doc with a leaf inside is the opposite case further
    // down.
    EXPECT_TRUE(pi->EmptySection);
    EXPECT_EQ(pi->SubmInfo, &S);

    const auto doc1 = parser->ReadSectionInfo(kids[1], &S);
    // The element has three attributes, but "other" has no display entry for pi-doc and is left
    // out.
    ASSERT_EQ(doc1->PropertyValueObjectList.Count(), 2);
    EXPECT_EQ(doc1->PropertyValueObjectList[0]->PropertyName, QStringLiteral("type"));
    EXPECT_EQ(doc1->PropertyValueObjectList[0]->DisplayName, QStringLiteral("Type"));
    EXPECT_EQ(doc1->PropertyValueObjectList[0]->Value, QStringLiteral("spc"));
    EXPECT_EQ(doc1->PropertyValueObjectList[1]->PropertyName, QStringLiteral("xml:lang"));
    // The properties follow the title in angle brackets, separated by commas. Only this frame is
    // checked here, not how each property is written.
    EXPECT_TRUE(doc1->CompositeName.startsWith(QStringLiteral("PI document <")));
    EXPECT_TRUE(doc1->CompositeName.endsWith(QLatin1Char('>')));
    EXPECT_TRUE(doc1->CompositeName.contains(QStringLiteral(", ")));
    EXPECT_FALSE(doc1->EmptySection);
    // Element name and property values joined by underscores, without the labels: pi-doc, spc and
    // en.
    EXPECT_EQ(parser->GetSectionPathSegment(doc1.get()), QStringLiteral("pi-doc_spc_en"));

    const auto doc2 = parser->ReadSectionInfo(kids[2], &S);
    // A blank and an empty value both count as no value, so neither the brackets here nor the
    // underscores in the path segment appear.
    EXPECT_EQ(doc2->CompositeName, QStringLiteral("PI document")); // all values empty
    EXPECT_EQ(parser->GetSectionPathSegment(doc2.get()), QStringLiteral("pi-doc"));

    const auto specificSection = parser->ReadSectionInfo(kids[3], &S);
    // The test adds no title or label for this element; both names are expected all the same.
    EXPECT_EQ(specificSection->FriendlyName, QStringLiteral("Specific"));
    ASSERT_EQ(specificSection->PropertyValueObjectList.Count(), 1);
    EXPECT_EQ(specificSection->PropertyValueObjectList[0]->DisplayName, QStringLiteral("Country"));
    EXPECT_EQ(specificSection->PropertyValueObjectList[0]->Value, QStringLiteral("ema"));

    const auto ext = parser->ReadSectionInfo(kids[4], &S);
    // For a node extension the name comes from its own title child.
    EXPECT_EQ(ext->FriendlyName, QStringLiteral("Extension title"));
}

// The section titles of the readers (a leaf's section, a section's own) are the
// title list's answers for the name and region as the list stands at each read.
TEST_F(ParseFixture, SectionTitlesFollowTheTitleListAsItChanges)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<r><m2-x><leaf ID=\"a\"/></m2-x><m1-regional><leaf ID=\"b\"/></m1-regional><m3-y><leaf ID=\"c\"/></m3-y></r>")));
    // Three names: m2-x is looked up as it stands, m1-regional under a longer mapped name, and
    // m3-y has a title only in the US list.
    const QList<TXmlNode> sections = doc.DocumentElement().ChildElements();
    TSubmissionInfo eu;
    eu.Region = QStringLiteral("eu");
    TSubmissionInfo us;
    us.Region = QStringLiteral("us");
    TSubmissionInfo none; // a region without a title list
    none.Region = QStringLiteral("xx");
    // Each step changes the lists the step before left behind, so the order of the table is part
    // of the test.
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    // Followed through for the EU list: "changed" rewrites entry 0, the m2-x one; the insert puts
    // M2-X=First ahead of it; the delete takes that entry away again, so the rewritten title is
    // back. Then the list is sorted and emptied.
    const Step steps[] = {
        {"no titles", [] {}},
        {"added", [&] { parser->EUTitleList.Add(QStringLiteral("m2-x=Summaries")); }},
        {"added for the mapped name",
         [&] { parser->EUTitleList.Add(QStringLiteral("m1-administrative-information-and-prescribing-information=Admin")); }},
        {"changed", [&] { parser->EUTitleList.SetString(0, QStringLiteral("m2-x=Summaries, again")); }},
        {"an earlier entry of the name", [&] { parser->EUTitleList.Insert(0, QStringLiteral("M2-X=First")); }},
        {"other region's list", [&] { parser->USTitleList.Add(QStringLiteral("m3-y=Quality")); }},
        {"deleted", [&] { parser->EUTitleList.Delete(0); }},
        {"sorted", [&] { parser->EUTitleList.Sort(); }},
        {"cleared", [&] { parser->EUTitleList.Clear(); }},
    };
    for (TSubmissionInfo* S : {&eu, &us, &none}) {
        SCOPED_TRACE(S->Region.toStdString());
        parser->ApplicationInfo->Region = S->Region;
        // Each region starts from empty lists, or the index 0 used by the steps would meet entries
        // of the round before.
        parser->EUTitleList.Clear();
        parser->USTitleList.Clear();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            // The second round repeats each question with the list unchanged, so an answer
            // remembered from the first must still be right.
            for (int round = 0; round < 2; ++round) // read again: the same answers
                for (const TXmlNode& X : sections) {
                    const auto section = parser->ReadSectionInfo(X, S);
                    // The expected title is asked from the list anew each time. A reader that
                    // holds on to titles must notice each change, or the two differ.
                    EXPECT_EQ(section->FriendlyName, parser->GetTitleFromTitleList(section->TagName, S->Region, false));
                    const auto leaf = parser->ReadLeafInfo(X.FirstChildElement(), S);
                    // The leaf's section is looked up under the element's written name, while the
                    // section above goes by its TagName.
                    EXPECT_EQ(leaf->SectionValue, parser->GetTitleFromTitleList(X.NodeName(), S->Region, false));
                }
        }
    }
    // A blank name stays a null or an empty text, as the list gives it.
    EXPECT_TRUE(parser->SectionTitleOf(QString(), QStringLiteral("eu")).isNull());
    EXPECT_FALSE(parser->SectionTitleOf(QStringLiteral(""), QStringLiteral("eu")).isNull());
    // Asked again after the empty text. Qt treats a null and an empty string as equal, so a
    // remembered answer for one could be handed out for the other.
    EXPECT_TRUE(parser->SectionTitleOf(QString(), QStringLiteral("eu")).isNull());
}

// The section reader's names are the elements' names as written, prefix and
// all, equal ones in one shared text; after the application is cleared too.
TEST_F(ParseFixture, SectionNamesAreTheWrittenNames)
{
    // Nine elements with seven different names: m2-x and a:m2-x each occur twice. The others
    // differ only in prefix, last letter or a trailing dash, so comparing part of a name would mix
    // them up.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns=\"urn:default\"><m2-x/><a:m2-x/><b:m2-x/><m2-x/><a:m2-x/>"
        "<m2-y/><m2-x-/><a:m2-y/><node-extension><title>T</title></node-extension></r>")));
    TSubmissionInfo S;
    S.Region = QStringLiteral("eu");
    // The second round runs after the application was cleared and must give the same names.
    for (int round = 0; round < 2; ++round) {
        // Holds the first buffer seen for each name. It starts empty in each round, so buffers
        // from before the clear are not compared with later ones.
        QHash<QString, const QChar*> buffers;
        for (const TXmlNode& X : doc.DocumentElement().ChildElements()) {
            const auto section = parser->ReadSectionInfo(X, &S);
            EXPECT_EQ(section->TagName, X.NodeName());
            // The first time a name occurs it is compared with itself and passes; from the second
            // time on the earlier buffer is required.
            const QChar* buffer = buffers.value(section->TagName, section->TagName.constData());
            EXPECT_EQ(section->TagName.constData(), buffer) << section->TagName.toStdString();
            // The copy of the name kept as key shares the text's buffer, so the address cannot be
            // given to another text once section is gone.
            buffers.insert(section->TagName, buffer);
        }
        EXPECT_EQ(buffers.size(), 7);
        parser->ClearApplicationInfo();
    }
}

TEST_F(ParseFixture, SectionIssueDateAndAuAlias)
{
    parser->USDisplayNameList.Add(QStringLiteral("m1-15-x|issue-date=Issue date"));
    parser->AUTitleList.Add(QStringLiteral("m1-3-1-3-pack-ins-3.1=Package insert (3.1)"));
    TSubmissionInfo us;
    us.Region = QStringLiteral("us");
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral("<r><m1-15-x issue-date=\"20190307\"/><m1-3-1-3-pack-ins/></r>")));
    const QList<TXmlNode> kids = doc.DocumentElement().ChildElements();
    const auto issued = parser->ReadSectionInfo(kids[0], &us);
    // The date is rewritten from year, month, day to month/day/year: 20190307 becomes 03/07/2019.
    EXPECT_TRUE(issued->CompositeName.endsWith(QStringLiteral(" <03/07/2019>")))
        << issued->CompositeName.toStdString();

    TSubmissionInfo au;
    au.Region = QStringLiteral("au");
    au.M1DTDVersion = QStringLiteral("3.1");
    const auto alias = parser->ReadSectionInfo(kids[1], &au);
    // For au with version 3.1 the version is added to the element's name, and the longer name then
    // finds its entry in the title list.
    EXPECT_EQ(alias->TagName, QStringLiteral("m1-3-1-3-pack-ins-3.1"));
    EXPECT_EQ(alias->FriendlyName, QStringLiteral("Package insert (3.1)"));
    au.M1DTDVersion = QStringLiteral("3.0");
    // The same element and the same TSubmissionInfo with the version changed to 3.0: the suffix is
    // gone, so the version is looked at in each reading.
    EXPECT_EQ(parser->ReadSectionInfo(kids[1], &au)->TagName, QStringLiteral("m1-3-1-3-pack-ins"));
}

TEST_F(ParseFixture, ItemListOfTheEuSample)
{
    // Goes through a full open, so it also covers the records made while a sequence is built.
    OpenApplication(SampleApp(QStringLiteral("eu-app")));
    const TSubmissionInfo* s = parser->ApplicationInfo->GetSubmissionBySequenceNum(QStringLiteral("0000"));
    ASSERT_TRUE(s);
    // One record per section and leaf, each leaf with its parent section's record.
    int leaves = 0;
    for (const TItemNodeInfo* r : s->ItemNodeInfoList) {
        EXPECT_EQ(r->docType, dtOTHER);
        if (r->NodeType == ntLeaf) {
            ++leaves;
            // Fatal, because the next line goes through the parent pointer.
            ASSERT_TRUE(r->ParentItemNodeInfo);
            EXPECT_EQ(r->ParentItemNodeInfo->NodeType, ntSection);
        }
    }
    EXPECT_EQ(leaves, s->OwnedLeaves.Count()); // the module-1 leaf of index.xml is only read for its file
    // The first section is module 1 of the regional file; the specific section holds its country.
    const auto* m1 = static_cast<const TSectionInfo*>(s->SectionsList[0]->objeCTD);
    EXPECT_EQ(m1->TagName, QStringLiteral("m1-eu"));
    bool sawCover = false;
    for (const TLeafInfo* l : s->OwnedLeaves)
        if (l->ID == QLatin1String("vlz0000-m1-cover")) {
            sawCover = true;
            EXPECT_EQ(l->SectionNodeName, QStringLiteral("specific"));
            EXPECT_FALSE(l->SectionSpecificCountry.isEmpty());
        }
    // Without this the loop would pass unnoticed if the cover leaf were missing.
    EXPECT_TRUE(sawCover);
}

TEST_F(ParseFixture, LeafSequenceFollowsTheListAsItChanges)
{
    // Each step changes the sequence list (or not), then reads a leaf of a container file:
    // its sequence is the first listed one with that backbone or regional file, as a
    // pass over the list finds it, however the reads before went.
    const QString app = tmp.path() + QStringLiteral("/app/");
    // The containers named in the steps exist on disk, so each path stands for a real file.
    for (const char* f : {"0000/index.xml", "0001/index.xml", "0001/m1/eu/eu-regional.xml", "0001/m1/eu/other.xml",
                          "0002/index.xml"})
        WriteTextFile(app + QLatin1String(f), QStringLiteral("<x/>"));
    TBackboneInfo b0, b1, b2;
    b0.BackboneUrl = app + QStringLiteral("0000/index.xml");
    b1.BackboneUrl = app + QStringLiteral("0001/index.xml");
    b2.BackboneUrl = app + QStringLiteral("0002/index.xml");
    // A reference to the parser's own list, so changes made here reach the reader without any
    // notice to it.
    TObjectList<TSubmissionInfo>& list = parser->ApplicationInfo->SubmissionList;
    // Keeps an extracted sequence alive to the end of the test. A sequence added later cannot get
    // its address, so an outdated pointer in a leaf cannot pass for a new one.
    std::vector<std::unique_ptr<TSubmissionInfo>> dropped;
    TSubmissionInfo* s1 = nullptr;
    // The list owns the new sequence. The returned pointer is good only until the sequence leaves
    // the list, so s1 must not be used after "clear".
    auto add = [&](TBackboneInfo* b, const char* number, const QString& regional) {
        auto S = std::make_unique<TSubmissionInfo>();
        S->BackboneInfo = b;
        S->SequenceNumber = QLatin1String(number);
        S->RegionXmlFileName = regional;
        // Taken before the move, which leaves S null.
        TSubmissionInfo* raw = S.get();
        list.Add(std::move(S));
        return raw;
    };
    // The plain answer to compare with: a pass from the front, so the first of two sequences with
    // the same backbone wins. A regional file name counts as much as a backbone.
    auto firstListed = [&](const QString& file) -> TSubmissionInfo* {
        for (TSubmissionInfo* s : list)
            if ((s->BackboneInfo && s->BackboneInfo->BackboneUrl == file) || s->RegionXmlFileName == file)
                return s;
        return nullptr;
    };
    // The steps name their change by key, and the empty key changes nothing. Looking up with at()
    // makes a misspelt name throw.
    const std::map<std::string, std::function<void()>> changes = {
        {"", [] {}},
        {"add 0000", [&] { add(&b0, "0000", QString()); }},
        {"add 0001", [&] { s1 = add(&b1, "0001", app + QStringLiteral("0001/m1/eu/eu-regional.xml")); }},
        {"add a second 0001", [&] { add(&b1, "0001b", QString()); }},
        {"drop the first", [&] { dropped.push_back(parser->ApplicationInfo->ExtractSubmissionByIndex(0)); }},
        {"rename a regional file, add 0002",
         [&] {
             // The rename alters a sequence already in the list; the add after it alters the list
             // itself. Both must show in the next reading.
             s1->RegionXmlFileName = app + QStringLiteral("0001/m1/eu/other.xml");
             add(&b2, "0002", QString());
         }},
        {"clear", [&] { list.Clear(); }},
    };
    struct Step
    {
        const char* change;
        const char* container;
        const char* sequence; // expected, "" for none
    };
    // The steps build on each other. After "add a second 0001" two sequences share one backbone
    // and the first is expected. After "drop the first" 0000 is gone, so its index gives none
    // while 0001 is still found at its new position.
    const Step steps[] = {
        {"add 0000", "0000/index.xml", "0000"},
        {"", "0000/index.xml", "0000"},
        {"", "0001/index.xml", ""},
        {"add 0001", "0001/index.xml", "0001"},
        {"", "0001/m1/eu/eu-regional.xml", "0001"},
        {"", "0000/index.xml", "0000"},
        {"add a second 0001", "0001/index.xml", "0001"},
        {"drop the first", "0000/index.xml", ""},
        {"", "0001/index.xml", "0001"},
        {"rename a regional file, add 0002", "0001/m1/eu/other.xml", "0001"},
        {"", "0001/m1/eu/eu-regional.xml", ""},
        {"", "0002/index.xml", "0002"},
        {"clear", "0002/index.xml", ""},
    };
    for (const Step& step : steps) {
        changes.at(step.change)();
        const QString container = app + QLatin1String(step.container);
        // The document keeps the default file name of LeafDoc, so the container_file attribute
        // alone ties the leaf to a sequence.
        LeafDoc d(QStringLiteral("<ectd:ectd xmlns:xlink=\"http://www.w3c.org/1999/xlink\"><m3-x>"
                                 "<leaf ID=\"a\" xlink:href=\"m3/a.pdf\" container_file=\"%1\"><title>A</title></leaf>"
                                 "</m3-x></ectd:ectd>")
                      .arg(container));
        const std::unique_ptr<TLeafInfo> L = parser->ReadLeafInfo(d.Select("//leaf"), nullptr);
        const TSubmissionInfo* expected = firstListed(container);
        const std::string what = std::string(step.change) + " / " + step.container;
        EXPECT_EQ(L->SubmInfo, expected) << what;
        // Checked against the number written in the table as well, so a mistake in firstListed
        // does not go unnoticed.
        EXPECT_EQ(L->SubmInfo ? L->SubmInfo->SequenceNumber : QString(), QLatin1String(step.sequence)) << what;
        // The owner is the container even where no listed sequence matches it.
        EXPECT_EQ(L->OwnerFileName, container) << what;
    }
}

namespace {

// Every text of a leaf, for comparing two readings field by field.
constexpr QString TLeafInfo::*kLeafTexts[] = {
    &TLeafInfo::ID, &TLeafInfo::checksum, &TLeafInfo::checksum_type, &TLeafInfo::operation,
    &TLeafInfo::xlink_href, &TLeafInfo::xlink_type, &TLeafInfo::xlink_role, &TLeafInfo::xlink_show,
    &TLeafInfo::xlink_actuate, &TLeafInfo::title, &TLeafInfo::modified_file, &TLeafInfo::url,
    &TLeafInfo::containerFile, &TLeafInfo::elementName, &TLeafInfo::application_version,
    &TLeafInfo::version, &TLeafInfo::font_library, &TLeafInfo::keywords, &TLeafInfo::xmlns_xlink,
    &TLeafInfo::xml_lang, &TLeafInfo::SectionNodeName, &TLeafInfo::SectionValue, &TLeafInfo::SectionSpecificCountry,
    &TLeafInfo::OwnerFileName, &TLeafInfo::ActualChecksum, &TLeafInfo::parentSecProperties,
    &TLeafInfo::relativePath, &TLeafInfo::OriginalURL};

} // namespace

TEST_F(ParseFixture, LeavesReadAgainShareTextsAndKeepTheirOwnValues)
{
    // The first reading of a sequence, then the same sequence's elements read again
    // (the views do) and elements that share an ID or a section but not every value.
    const QString first = QStringLiteral(
        "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\">"
        "<m2-3-quality-overall-summary><leaf ID=\"a\" operation=\"new\" checksum=\"c-a\" checksum-type=\"md5\" "
        "xlink:href=\"m2/a.pdf\" application-version=\"PDF 1.4\" xml:lang=\"en\"><title>Doc A</title></leaf>"
        "<leaf ID=\"b\" operation=\"new\" checksum=\"c-b\" checksum-type=\"md5\" xlink:href=\"m2/b.pdf\">"
        "<title>Doc B</title></leaf>"
        "<leaf operation=\"new\" checksum=\"c-n\" xlink:href=\"m2/n.pdf\"><title>No ID</title></leaf>"
        "</m2-3-quality-overall-summary></ectd:ectd>");
    // The cases range from an element equal to leaf "a" to ones sharing only its ID, having no ID,
    // or having empty values. MD5 against md5 also shows that texts differing only in case stay
    // apart.
    struct Case
    {
        const char* name;
        const char* leaf; // the element read again, in a section of its own
        bool sameTexts;   // the same values as the first reading's leaf "a"
    } cases[] = {
        {"same element", "<leaf ID=\"a\" operation=\"new\" checksum=\"c-a\" checksum-type=\"md5\" xlink:href=\"m2/a.pdf\" "
                         "application-version=\"PDF 1.4\" xml:lang=\"en\"><title>Doc A</title></leaf>", true},
        {"same ID, other values", "<leaf ID=\"b\" operation=\"replace\" checksum=\"c-x\" checksum-type=\"MD5\" "
                                  "xlink:href=\"m2/x.pdf\" modified-file=\"../0000/index.xml#b\"><title>Doc X</title></leaf>", false},
        {"same ID, title only differs", "<leaf ID=\"a\" operation=\"new\" checksum=\"c-a\" checksum-type=\"md5\" "
                                        "xlink:href=\"m2/a.pdf\" application-version=\"PDF 1.4\" xml:lang=\"en\">"
                                        "<title>Doc A2</title></leaf>", false},
        {"no ID", "<leaf operation=\"new\" checksum=\"c-n\" xlink:href=\"m2/other.pdf\"><title>No ID 2</title></leaf>", false},
        {"empty values", "<leaf ID=\"\" operation=\"\" checksum=\"\"><title></title></leaf>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString again = QStringLiteral(
            "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\">"
            "<m2-4-nonclinical-overview>%1</m2-4-nonclinical-overview></ectd:ectd>").arg(QLatin1String(c.leaf));
        LeafDoc a(first, QStringLiteral("/apps/X/0000/index.xml"));
        // An equal element must also come from the same file to have the same url and relative
        // path, so only that case gets the first document's name.
        LeafDoc b(again, c.sameTexts ? QStringLiteral("/apps/X/0000/index.xml") : QStringLiteral("/apps/X/0001/index.xml"));
        // The element read with nothing held: the plain reading.
        parser->ReadTexts().Clear();
        // Read while no texts are held, so these values owe nothing to an earlier leaf. They are
        // the measure for the second reading.
        const auto plain = parser->ReadLeafInfo(b.Select("//leaf"), nullptr);
        // Read again after the first sequence's leaves.
        parser->ReadTexts().Clear();
        std::vector<std::unique_ptr<TLeafInfo>> held;
        // In document order: held[0] is leaf "a", held[1] is "b", and held[2] is the one without
        // an ID.
        for (const TXmlNode& leaf : a.doc.SelectNodes(QStringLiteral("//leaf")))
            held.push_back(parser->ReadLeafInfo(leaf, nullptr));
        // The same element once more, now with the first document's texts held. Its section is
        // still m2-4-nonclinical-overview, which must not be replaced by the section of the leaf
        // sharing its ID.
        const auto shared = parser->ReadLeafInfo(b.Select("//leaf"), nullptr);
        for (QString TLeafInfo::*text : kLeafTexts) {
            EXPECT_EQ(shared.get()->*text, plain.get()->*text);
            // Qt's comparison takes a null and an empty text as equal, so this is checked
            // separately. An attribute that is missing and one that is empty could otherwise be
            // swapped.
            EXPECT_EQ((shared.get()->*text).isNull(), (plain.get()->*text).isNull());
        }
        // An eCTD leaf has none of the EAEU fields.
        EXPECT_FALSE(shared->HasEAEU());
        EXPECT_FALSE(plain->HasEAEU());
        // Equal values of the same document's leaf hold one buffer.
        if (c.sameTexts)
            for (QString TLeafInfo::*text : {&TLeafInfo::ID, &TLeafInfo::checksum, &TLeafInfo::title, &TLeafInfo::url,
                                             &TLeafInfo::relativePath, &TLeafInfo::operation})
                EXPECT_EQ((shared.get()->*text).constData(), (held[0].get()->*text).constData());
        // Texts that repeat from leaf to leaf hold one buffer too.
        EXPECT_EQ(held[1]->checksum_type.constData(), held[0]->checksum_type.constData());
        // The leaf without an ID takes part in the sharing too, so it does not depend on finding
        // an earlier leaf by ID.
        EXPECT_EQ(held[2]->SectionNodeName.constData(), held[0]->SectionNodeName.constData());
    }
}
