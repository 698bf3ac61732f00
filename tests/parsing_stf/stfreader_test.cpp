// Study tagging files and the study elements of backbone sections.

#include "stf_fixture.h"

#include "core/common/commontext.h"
#include "parsing/stfreader.h"

namespace {

// An empty body is replaced by a small header, since a study element without children gives no
// result at all. Both placeholders are filled by one arg() call, so a percent sign in the body is
// not taken for another placeholder.
QString StudyFile(const QString& version, const QString& body = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" "
                          "xmlns:xlink=\"http://www.w3c.org/1999/xlink\" dtd-version=\"%1\">\n%2\n</ectd:study>\n")
        .arg(version, body.isEmpty() ? QStringLiteral("<study-identifier><title>T</title></study-identifier>") : body);
}

// Turns the documents into a list of titles, so that one comparison checks their number and their
// order.
QStringList Titles(const QList<TSTFDocContent*>& list)
{
    QStringList out;
    for (const TSTFDocContent* d : list)
        out << d->title;
    return out;
}

} // namespace

class StudyApp : public StfFixture
{
protected:
    // The base comes first because OpenApplication needs its parser. With sequence 0000 asserted
    // here, the tests can use it without checking for null again.
    void SetUp() override
    {
        StfFixture::SetUp();
        root = StfData(QStringLiteral("app"));
        OpenApplication(root);
        ASSERT_TRUE(Sequence(QStringLiteral("0000")));
    }
    QString root;
};

TEST_F(StudyApp, StudyFileIsReadWithItsLeavesLinked)
{
    TLeafInfo* stfLeaf = Leaf(QStringLiteral("0000"), QStringLiteral("st101-stf"));
    ASSERT_TRUE(stfLeaf);
    // The second argument asks for the header alone; false reads the documents as well.
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFFileName, stfLeaf->url);
    // The version is kept on the parser, not on the result, so it describes the file read last.
    EXPECT_EQ(parser->STFFileVersion, QStringLiteral("2.2"));
    EXPECT_EQ(F->STFTitle, QStringLiteral("A 12-week placebo-controlled study of tessalin in adults"));
    EXPECT_EQ(F->STFStudyID, QStringLiteral("ST-101"));

    // Categories: trimmed, info types mapped, the repeated one dropped.
    ASSERT_EQ(F->STFCategoryList.size(), 3);
    // Each entry is written as name|info type|value. "ich" and "us" are the mapped forms;
    // MapSTFInfoType turns "ich-e3" into "ich" and "fda" into "us".
    const QStringList expectedCategories{"route-of-admin|ich|oral", "type-of-control|ich|placebo",
                                         "duration|us|medium"};
    for (int i = 0; i < 3; ++i) {
        const TSTFCategory* c = F->STFCategoryList[i];
        EXPECT_EQ(c->Name + '|' + c->InfoType + '|' + c->Value, expectedCategories[i]);
    }

    // Every document content in document order, nested ones included.
    EXPECT_EQ(Titles(F->STFDocContentList),
              (QStringList{"Synopsis", "Protocol", "Case report forms", "Report body", "Synopsis, second version",
                           "Cover letter", "Missing appendix"}));
    // One flat list holds the documents from each level. "Protocol" lies in the outer block and
    // "Case report forms" in the inner one, yet both stand between the top-level "Synopsis" and
    // "Report body".
    const QList<TSTFDocContent*>& D = F->STFDocContentList;
    EXPECT_EQ(D[0]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-syn")));
    EXPECT_EQ(D[1]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-prot")));
    EXPECT_EQ(D[2]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-crf")));
    EXPECT_EQ(D[3]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-body")));
    // The study file belongs to 0000, but this document's link leads to a leaf of 0001. It
    // resolves because the whole application is loaded.
    EXPECT_EQ(D[4]->LinkLeafInfo, Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
    EXPECT_EQ(D[5]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("cover")));
    // The file of this link has no leaf. The document stays in the list with a null link, so code
    // that uses LinkLeafInfo has to check it.
    EXPECT_EQ(D[6]->LinkLeafInfo, nullptr);
    for (const TSTFDocContent* d : D) {
        EXPECT_EQ(d->LinkHref, d->RelativeLinkHref);
        EXPECT_FALSE(d->LinkHref.isEmpty());
    }
    // The href stays as written in the file, although the lookup above found the leaf of
    // "Protocol.pdf".
    EXPECT_EQ(D[1]->LinkHref, QStringLiteral("PROTOCOL.PDF"));

    // Content blocks: the inner block first; documents name their own block.
    ASSERT_EQ(F->STFContentBlockList.size(), 2);
    TSTFContentBlock* inner = F->STFContentBlockList[0];
    TSTFContentBlock* outer = F->STFContentBlockList[1];
    EXPECT_EQ(inner->BlockTitle, QStringLiteral("Listings"));
    EXPECT_EQ(outer->BlockTitle, QStringLiteral("Appendices"));
    EXPECT_EQ(D[0]->ParentContentBlock, nullptr);
    // Blocks and documents are tied from below: each document points to its nearest block, and a
    // top-level document has null here.
    EXPECT_EQ(D[1]->ParentContentBlock, outer);
    EXPECT_EQ(D[2]->ParentContentBlock, inner);
    EXPECT_EQ(D[3]->ParentContentBlock, nullptr);
    // The outer block does not list what lies inside it. Its contents are found through the flat
    // lists of F and the ParentContentBlock pointers.
    EXPECT_TRUE(outer->STFDocContentList.isEmpty());
    EXPECT_TRUE(outer->STFContentBlockList.isEmpty());
    ASSERT_EQ(outer->STFPropertyList.size(), 1);
    EXPECT_EQ(outer->STFPropertyList[0]->InfoType, QStringLiteral("fda")); // properties keep their info type
    ASSERT_EQ(outer->STFFileTagList.size(), 1);
    EXPECT_EQ(outer->STFFileTagList[0]->Name, QStringLiteral("protocol-or-amendment"));

    // File tags.
    const TSTFFileTag* syn = D[0]->STFFileTagList.value(0);
    // value(0) gives null for an empty list, so an absent tag is reported by this check and does
    // not cause an out-of-range access.
    ASSERT_TRUE(syn);
    EXPECT_EQ(syn->Name, QStringLiteral("synopsis"));
    EXPECT_EQ(syn->InfoType, QStringLiteral("ich")); // "ich-e3"
    EXPECT_EQ(syn->STFFileTagTitle, QStringLiteral("Synopsis"));
    // The index is the position of the tag name in the parser's title list. An unknown tag gets
    // 9999, as the last document shows, so a value below 9900 proves that the tag was found.
    EXPECT_EQ(syn->STFFileTagIndexInAll, GetTagTitleOrder(parser->STFFileTagTitleList, QStringLiteral("synopsis")));
    EXPECT_LT(syn->STFFileTagIndexInAll, 9900);
    ASSERT_EQ(D[2]->STFFileTagList.size(), 2);
    const TSTFFileTag* crf = D[2]->STFFileTagList[0];
    EXPECT_EQ(crf->STFFileTagTitle, QStringLiteral("Case Report Forms"));
    // This property belongs to the file tag. The one checked for D[1] further down belongs to the
    // document itself, so the two levels must not be mixed.
    ASSERT_EQ(crf->STFPropertyList.size(), 1);
    EXPECT_EQ(crf->STFPropertyList[0]->Value, QStringLiteral("site-02"));
    EXPECT_EQ(D[2]->STFFileTagList[1]->InfoType, QStringLiteral("us")); // "fda"
    EXPECT_EQ(D[3]->STFFileTagList.value(0)->InfoType, QStringLiteral("Study Documents")); // no info type
    EXPECT_EQ(D[6]->STFFileTagList.value(0)->STFFileTagIndexInAll, 9999);               // unknown tag
    ASSERT_EQ(D[1]->STFPropertyList.size(), 1);
    EXPECT_EQ(D[1]->STFPropertyList[0]->Name, QStringLiteral("site-identifier"));

    // A link without a leaf is no reading error, so the study file does not enter the error list.
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

// Reads the same file as the test above. Title, ID and categories come from the header, while
// documents and blocks are left out even though the file has them.
TEST_F(StudyApp, HeaderOnlyLeavesTheDocumentPartOut)
{
    TLeafInfo* stfLeaf = Leaf(QStringLiteral("0000"), QStringLiteral("st101-stf"));
    ASSERT_TRUE(stfLeaf);
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, true);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFStudyID, QStringLiteral("ST-101"));
    EXPECT_EQ(F->STFCategoryList.size(), 3);
    EXPECT_TRUE(F->STFDocContentList.isEmpty());
    EXPECT_TRUE(F->STFContentBlockList.isEmpty());
}

// Version 1.0 shares the result type with 2.2 but not the mapping of categories: "fda" stays "fda"
// here, where the newer format gives "us".
TEST_F(StudyApp, OlderFormatReadsItsOwnNamesAndKeepsInfoTypes)
{
    TLeafInfo* stfLeaf = Leaf(QStringLiteral("0001"), QStringLiteral("st101-stf1"));
    ASSERT_TRUE(stfLeaf);
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, false);
    ASSERT_TRUE(F);
    EXPECT_EQ(parser->STFFileVersion, QStringLiteral("1.0"));
    EXPECT_EQ(F->STFStudyID, QStringLiteral("ST-101"));
    ASSERT_EQ(F->STFCategoryList.size(), 1);
    EXPECT_EQ(F->STFCategoryList[0]->InfoType, QStringLiteral("fda"));
    ASSERT_EQ(F->STFDocContentList.size(), 3);
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo, Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
    // The link leads from 0001 back to 0000, so links across sequences work in both directions.
    EXPECT_EQ(F->STFDocContentList[1]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-body")));
    // "Common 0001" tells this leaf from the one with the same ID in 0000.
    EXPECT_EQ(F->STFDocContentList[2]->LinkLeafInfo->title, QStringLiteral("Common 0001"));
    // File tags map info types in either format.
    EXPECT_EQ(F->STFDocContentList[0]->STFFileTagList.value(0)->InfoType, QStringLiteral("ich"));
}

// A study file that names no category still gets one entry, with the same text in name, info type
// and value. Code that groups studies by category can thus expect at least one.
TEST_F(StudyApp, StudyWithoutCategoriesGetsTheDefaultOne)
{
    TLeafInfo* stfLeaf = Leaf(QStringLiteral("0001"), QStringLiteral("st102-stf"));
    ASSERT_TRUE(stfLeaf);
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, false);
    ASSERT_TRUE(F);
    ASSERT_EQ(F->STFCategoryList.size(), 1);
    EXPECT_EQ(F->STFCategoryList[0]->Name, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[0]->InfoType, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[0]->Value, QStringLiteral("Study Documents"));
    ASSERT_EQ(F->STFDocContentList.size(), 1);
    // The older study file of ST-101 links to this same leaf, so one leaf can be the target of
    // documents in several study files.
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo, Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
}

// Here the study is written as an element inside the backbone, not in a file of its own. Its data
// ends up in a TStudySection, and its leaves become ordinary leaves of the sequence.
TEST_F(StudyApp, StudyElementOfASectionBecomesAStudySection)
{
    const TSubmissionInfo* S = Sequence(QStringLiteral("0000"));
    const TItemNodeInfo* record = nullptr;
    // The loop does not stop at a match, so record ends as the last study section of the sequence.
    for (const TItemNodeInfo* r : S->ItemNodeInfoList)
        if (r->NodeType == ntStudySection)
            record = r;
    ASSERT_TRUE(record);
    TStudySection* study = record->StudySection;
    ASSERT_TRUE(study);
    EXPECT_EQ(study->StudyID, QStringLiteral("TX-01"));
    EXPECT_EQ(study->StudyTitle, QStringLiteral("28-day oral toxicity study in the rat"));
    EXPECT_EQ(study->RelatedStudyList, (QStringList{"TX-00", "TX-02"}));

    // Categories of sections: defaults only for absent attributes, no mapping.
    ASSERT_EQ(study->STFCategoryList.size(), 3);
    EXPECT_EQ(study->STFCategoryList[1]->InfoType, QStringLiteral("Study Documents"));
    // An attribute that is present but empty stays empty, while an absent info type gets the
    // default above. The value "ich-e3" below also stays as it is, unlike in a study file of
    // version 2.2.
    EXPECT_EQ(study->STFCategoryList[2]->Name, QString());
    EXPECT_EQ(study->STFCategoryList[2]->InfoType, QStringLiteral("ich-e3"));

    ASSERT_EQ(study->StudyLeafList.size(), 3);
    // The three leaves are held twice: in the study's own list and among its children.
    ASSERT_EQ(study->ChildECTDsList.Count(), 3);
    const QString folder = root + QStringLiteral("/0000/m4/42-stud-rep/tx-01/");
    TLeafInfo* report = study->StudyLeafList[0];
    EXPECT_EQ(report->StudySection, study);
    EXPECT_EQ(report->SubmInfo, S);
    EXPECT_EQ(report->title, QStringLiteral("TX-01 report"));
    // "appendix/../" is folded like in any other reference.
    EXPECT_EQ(report->url, folder + QStringLiteral("tx-01-report.pdf"));
    // No redirection has taken place at this point, so both urls are the same folded path.
    EXPECT_EQ(report->OriginalURL, report->url);
    // The relative path starts with the sequence folder, which means it counts from the
    // application's folder and not from the sequence.
    EXPECT_EQ(report->relativePath, QStringLiteral("0000/m4/42-stud-rep/tx-01/tx-01-report.pdf"));
    ASSERT_EQ(report->STFPropertyList.size(), 1);
    EXPECT_EQ(report->STFPropertyList[0]->Value, QStringLiteral("site-7"));
    ASSERT_EQ(report->STFFileTagList.size(), 2);
    // File tags of study leaves do have their info types mapped, in contrast to the categories of
    // the same section.
    EXPECT_EQ(report->STFFileTagList[0]->InfoType, QStringLiteral("ich"));
    EXPECT_EQ(report->STFFileTagList[1]->InfoType, QStringLiteral("us"));
    EXPECT_EQ(report->STFFileTagList[1]->STFFileTagTitle, QStringLiteral("Pre Clinical Study Report"));

    // "./" dropped and the letter case taken from disk.
    TLeafInfo* amendment = study->StudyLeafList[1];
    EXPECT_EQ(amendment->url, folder + QStringLiteral("tx-01-amendment.pdf"));
    EXPECT_EQ(amendment->STFFileTagList.value(0)->InfoType, QStringLiteral("Study Documents"));

    // The third leaf has no usable reference. It still counts as a leaf, with an empty url, so
    // callers must not expect each study leaf to have a file.
    TLeafInfo* none = study->StudyLeafList[2];
    EXPECT_TRUE(none->url.isEmpty());

    // The study leaves are leaf records of their sequence.
    EXPECT_EQ(Leaf(QStringLiteral("0000"), QStringLiteral("tx01-report")), report);
}

// The base folder for the href normally comes from the attribute container_file. When that is
// blank, the folder of the loaded XML document takes its place.
TEST_F(StudyApp, StudyLeafWithoutContainerTakesTheFolderOfItsFile)
{
    const QString file = tmp.path() + QStringLiteral("/seq/index.xml");
    WriteTextFile(file, QStringLiteral("<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" "
                                       "xmlns:xlink=\"http://www.w3c.org/1999/xlink\"><m4><study>"
                                       "<study-leaf ID=\"a\" xlink:href=\"m4/x/../a.pdf\"><title>A</title></study-leaf>"
                                       "</study></m4></ectd:ectd>"));
    // The document is loaded directly and not through OpenSequence, so no sequence stands behind
    // the node and no earlier step has filled in the attribute.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    // Goes from the root to its first child, m4, and from there to the study element.
    TXmlNode study = doc.DocumentElement().FirstChildElement().FirstChildElement(QStringLiteral("study"));
    TXmlNode leaf = study.FirstChildElement(QStringLiteral("study-leaf"));
    // A single blank counts as no container. An empty-text check without trimming would accept it
    // and build a wrong folder.
    leaf.SetAttribute(QStringLiteral("container_file"), QStringLiteral(" "));
    // The null second argument shows that a section can be read without an owner.
    TStudySection* section = parser->ParseStudySection(study, nullptr);
    ASSERT_TRUE(section);
    ASSERT_EQ(section->StudyLeafList.size(), 1);
    // "m4/x/../a.pdf" is joined to the folder "seq" and folded to "m4/a.pdf". No such file was
    // written, so the path does not depend on the file being there.
    EXPECT_EQ(section->StudyLeafList[0]->url, tmp.path() + QStringLiteral("/seq/m4/a.pdf"));
}

// ---------------------------------------------------------------- versions and failures

class StudyFiles : public StfFixture
{
protected:
    // Files go into the fixture's temporary folder, which Qt deletes together with tmp. The full
    // path is returned because ParseSTFLeafInfo takes one.
    QString Write(const QString& name, const QString& text)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        WriteTextFile(path, text);
        return path;
    }
};

// The rows fit a comparison of texts with "2.2", not of numbers. "10" and "2.10" sort before "2.2"
// and go to the older reader, while "2.2.1" and "3.0" sort after it and are refused with an error.
// Versions whose number is zero, such as "x", give nothing and report nothing.
TEST_F(StudyFiles, VersionChoosesTheReader)
{
    const struct {
        const char* version;
        bool read;    // a result
        bool listed;  // in the error list
        const char* id; // the identifier element the reader looks at
    } cases[] = {
        {"2.2", true, false, "study-id"},   {"1.0", true, false, "doc-id"},   {"10", true, false, "doc-id"},
        {"2.10", true, false, "doc-id"},    {"2.2.1", false, true, nullptr},  {"3.0", false, true, nullptr},
        {"0", false, false, nullptr},       {"x", false, false, nullptr},     {"0.0", false, false, nullptr},
    };
    for (const auto& c : cases) {
        // The services keep collecting names across reads, so the list is emptied for each row.
        services->STFFileNameList().clear();
        const QString version = QString::fromLatin1(c.version);
        // Both formats' identifiers are present with different IDs. "S22" or "S10" in the result
        // therefore tells which reader ran.
        const QString body = QStringLiteral("<study-identifier><study-id>S22</study-id></study-identifier>"
                                            "<document-identifier><doc-id>S10</doc-id></document-identifier>");
        const QString path = Write(QStringLiteral("v-%1.xml").arg(version), StudyFile(version, body));
        // A new capture for each row keeps the errors of one version out of the count for the
        // next.
        LogCapture log;
        TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path, true);
        // The version is stored even when the file is refused, so it must not be taken as a sign
        // of success.
        EXPECT_EQ(parser->STFFileVersion, version) << c.version;
        EXPECT_EQ(F != nullptr, c.read) << c.version;
        if (F)
            EXPECT_EQ(F->STFStudyID, QLatin1String(c.id) == QLatin1String("study-id") ? "S22" : "S10") << c.version;
        // Each refused version is listed by its full path, exactly once.
        EXPECT_EQ(services->STFFileNameList(), c.listed ? QStringList{path} : QStringList()) << c.version;
        const QStringList errors = log.Errors();
        if (c.listed) {
            ASSERT_EQ(errors.size(), 1) << c.version;
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("ParseSTFLeafInfo raise errors: "))) << c.version;
        } else {
            EXPECT_TRUE(errors.isEmpty()) << c.version;
        }
    }
}

// Failures come in three strengths: a file with no version or no children is passed over silently,
// a wrong extension leaves a debug line, and a file that is missing or not XML goes to the error
// list.
TEST_F(StudyFiles, FilesThatCannotBeReadYieldNothing)
{
    const QString noVersion = Write(QStringLiteral("noversion.xml"),
                                    QStringLiteral("<ectd:study><study-identifier/></ectd:study>"));
    const QString noChildren = Write(QStringLiteral("empty.xml"), QStringLiteral("<ectd:study dtd-version=\"2.2\"/>"));
    const QString notXml = Write(QStringLiteral("garbage.xml"), QStringLiteral("not xml at all"));
    // The content is a valid study file, so the extension alone must cause the refusal.
    const QString pdf = Write(QStringLiteral("study.pdf"), StudyFile(QStringLiteral("2.2")));
    const QString missing = tmp.path() + QStringLiteral("/missing.xml");

    LogCapture log;
    EXPECT_EQ(parser->ParseSTFLeafInfo(noVersion, false), nullptr);
    EXPECT_EQ(parser->ParseSTFLeafInfo(noChildren, false), nullptr);
    // Checked before the other files are read, because the list and the capture keep growing
    // through the test.
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
    EXPECT_TRUE(log.Errors().isEmpty());

    // Another extension is only logged.
    EXPECT_EQ(parser->ParseSTFLeafInfo(pdf, false), nullptr);
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
    EXPECT_TRUE(log.Lines(log4cplus::DEBUG_LOG_LEVEL).contains(QStringLiteral("Invalid STF name: ") + pdf));

    // Missing and unreadable files are listed.
    EXPECT_EQ(parser->ParseSTFLeafInfo(missing, false), nullptr);
    EXPECT_EQ(parser->ParseSTFLeafInfo(notXml, false), nullptr);
    // Names stand in the order of the calls, and the earlier quiet failures have added nothing.
    EXPECT_EQ(services->STFFileNameList(), (QStringList{missing, notXml}));
    // Two files are listed, but a single error is logged for both calls together. The list and the
    // log are therefore not interchangeable.
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].startsWith(QStringLiteral("ParseSTFLeafInfo raise errors: ")));
}

// The name is trimmed before use, and the extension is compared without regard to case, so
// "upper.XML " is read like any other study file.
TEST_F(StudyFiles, UpperCaseExtensionWithTrailingBlankIsAccepted)
{
    const QString path = Write(QStringLiteral("upper.XML"), StudyFile(QStringLiteral("2.2")));
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path + QLatin1Char(' '), false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFTitle, QStringLiteral("T"));
    // Letter case of the name as given is found on disk too.
    EXPECT_TRUE(parser->ParseSTFLeafInfo(tmp.path() + QStringLiteral("/UPPER.xml"), true));
}

// A syntax error does not discard the file. What was built before the broken tag is used, and the
// file is not listed as an error.
TEST_F(StudyFiles, MalformedFileKeepsWhatWasReadBeforeTheError)
{
    const QString path = Write(QStringLiteral("cut.xml"),
                               QStringLiteral("<ectd:study dtd-version=\"2.2\"><study-identifier><title>Cut</title>"
                                              "<study-id>C-1</study-id></study-identifier><study-document>"
                                              "<doc-content xlink:href=\"a.pdf\"><title>A</title></doc-content>"
                                              "<doc-content <<<"));
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path, false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFStudyID, QStringLiteral("C-1"));
    // Asks for at least one document, not for exactly one, so the test does not fix what becomes
    // of the broken second element.
    ASSERT_FALSE(F->STFDocContentList.isEmpty());
    EXPECT_EQ(F->STFDocContentList[0]->title, QStringLiteral("A"));
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo, nullptr); // no application is open
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

// A category counts as repeated when name, info type and value agree exactly after the defaults
// are filled in. The second and third both end with "ich" and "Study Documents", and "species"
// against "Species" is enough to keep them apart.
TEST_F(StudyFiles, EmptyCategoryTextsBecomeStudyDocuments)
{
    const QString path =
        Write(QStringLiteral("cat.xml"),
              StudyFile(QStringLiteral("2.2"),
                        QStringLiteral("<study-identifier><category name=\"species\">  </category>"
                                       "<category info-type=\"ich\" name=\"species\"/>"
                                       "<category name=\"Species\" info-type=\"ich\">Study Documents</category>"
                                       "</study-identifier>")));
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path, true);
    ASSERT_TRUE(F);
    // The first two differ only in the info type; the third differs in case.
    ASSERT_EQ(F->STFCategoryList.size(), 3);
    // The absent info type and the blank value both take the default, so a blank value counts like
    // an empty one.
    EXPECT_EQ(F->STFCategoryList[0]->InfoType, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[0]->Value, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[1]->InfoType, QStringLiteral("ich"));
    EXPECT_EQ(F->STFCategoryList[2]->Name, QStringLiteral("Species"));
}

// Reading stops at the first character that does not fit a number, so "2.2.1" gives 2.2, and text
// without leading digits gives 0. The number alone cannot tell 2.2.1 from 2.2, although the reader
// treats them differently.
TEST(STFVersion, NumberOfTheLeadingDigits)
{
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("2.2")), 2.2);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("2.2.1")), 2.2);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral(" 10 ")), 10.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("x")), 0.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("")), 0.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral(".")), 0.0);
    // The mapping is exact: "ich-e3" and "fda" are replaced, and "FDA" in capitals comes back
    // unchanged.
    EXPECT_EQ(MapSTFInfoType(QStringLiteral("ich-e3")), QStringLiteral("ich"));
    EXPECT_EQ(MapSTFInfoType(QStringLiteral("fda")), QStringLiteral("us"));
    EXPECT_EQ(MapSTFInfoType(QStringLiteral("FDA")), QStringLiteral("FDA"));
}

// ---------------------------------------------------------------- the sample

TEST_F(StfFixture, SampleStudyFileLinksItsDocuments)
{
    const QString root = SampleApp(QStringLiteral("eu-app"));
    OpenApplication(root);
    const QString file = root + QStringLiteral("/0000/m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/"
                                               "5351-stud-rep-contr/vlz-301/stf-vlz-301.xml");
    TLeafInfo* stfLeaf = Leaf(QStringLiteral("0000"), QStringLiteral("vlz0000-m5-vlz301-stf"));
    ASSERT_TRUE(stfLeaf);
    // The leaf's url is the full path on disk, which is why it can be handed to ParseSTFLeafInfo
    // as it is.
    EXPECT_EQ(stfLeaf->url, file);
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFStudyID, QStringLiteral("VLZ-301"));
    ASSERT_EQ(F->STFCategoryList.size(), 2);
    EXPECT_EQ(F->STFCategoryList[1]->Value, QStringLiteral("placebo"));
    ASSERT_EQ(F->STFDocContentList.size(), 2);
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo,
              Leaf(QStringLiteral("0000"), QStringLiteral("vlz0000-m5-vlz301-synopsis")));
    EXPECT_EQ(F->STFDocContentList[1]->LinkLeafInfo,
              Leaf(QStringLiteral("0000"), QStringLiteral("vlz0000-m5-vlz301-body")));
    // The next line goes through this pointer, so a null link has to end the test here.
    ASSERT_TRUE(F->STFDocContentList[1]->LinkLeafInfo);
    EXPECT_TRUE(QFileInfo::exists(F->STFDocContentList[1]->LinkLeafInfo->url));
    EXPECT_EQ(F->STFDocContentList[1]->STFFileTagList.value(0)->STFFileTagTitle, QStringLiteral("Study Report Body"));
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

// The parser answers with the leaf's versions (the study view's list of a
// study file), not with an empty list.
TEST_F(StudyApp, ParserGivesEveryVersionOfALeaf)
{
    // The two leaves have different IDs and lie in different sequences, yet they are versions of
    // one document.
    TLeafInfo* first = Leaf(QStringLiteral("0000"), QStringLiteral("st101-syn"));
    TLeafInfo* second = Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2"));
    ASSERT_TRUE(first && second);
    // Asking from the older or the newer leaf gives the same list, with the older version first.
    EXPECT_EQ(parser->GetLifecycleLeafList(first), (QList<TLeafInfo*>{first, second}));
    EXPECT_EQ(parser->GetLifecycleLeafList(second), (QList<TLeafInfo*>{first, second}));
    TLeafInfo* single = Leaf(QStringLiteral("0000"), QStringLiteral("st101-stf"));
    // A leaf without other versions gives a list with just itself, so callers need no special case
    // for it.
    EXPECT_EQ(parser->GetLifecycleLeafList(single), QList<TLeafInfo*>{single});
}

// ---------------------------------------------------------------- header-only read

namespace {

// What a read gives, side effects included.
struct THeaderOutcome
{
    bool read = false;
    QString version, title, id;
    QStringList categories; // name|info type|value
    QStringList listed, errors, warnings;

    // Two reads count as equal when their side effects agree as well. A new field has to be added
    // here and in PrintTo, or a difference in it goes unnoticed.
    bool operator==(const THeaderOutcome& o) const
    {
        return read == o.read && version == o.version && title == o.title && id == o.id
            && categories == o.categories && listed == o.listed && errors == o.errors && warnings == o.warnings;
    }
};

// Lies in the same namespace as the type so that gtest finds it by the argument's type. Listed
// files and warnings are shown as counts to keep the message short.
void PrintTo(const THeaderOutcome& o, std::ostream* os)
{
    *os << "read=" << o.read << " version=" << o.version.toStdString() << " title=" << o.title.toStdString()
        << " id=" << o.id.toStdString() << " categories=" << o.categories.join(QLatin1Char(';')).toStdString()
        << " listed=" << o.listed.size() << " errors=" << o.errors.join(QLatin1Char(';')).toStdString()
        << " warnings=" << o.warnings.size();
}

} // namespace

class StudyHeaders : public StudyFiles
{
protected:
    // Performs one read and gathers everything it changes. The results are copied into values, so
    // two outcomes can be compared after later reads have altered the parser and the services.
    THeaderOutcome Read(const QString& path, bool headerOnly)
    {
        services->STFFileNameList().clear();
        // A marker that no test file uses as its version. If a read leaves the field alone,
        // "unset" remains and does not pass for the version of the file before.
        parser->STFFileVersion = QStringLiteral("unset");
        LogCapture log;
        THeaderOutcome o;
        const TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path, headerOnly);
        // For a refused file the title, ID and categories stay empty, while the version, list and
        // log are still recorded.
        o.read = F != nullptr;
        o.version = parser->STFFileVersion;
        if (F) {
            o.title = F->STFTitle;
            o.id = F->STFStudyID;
            for (const TSTFCategory* c : F->STFCategoryList)
                o.categories << c->Name + QLatin1Char('|') + c->InfoType + QLatin1Char('|') + c->Value;
        }
        o.listed = services->STFFileNameList();
        o.errors = log.Errors();
        // Takes warnings and anything above them, so errors are contained in this list too.
        o.warnings = log.Lines(log4cplus::WARN_LOG_LEVEL);
        return o;
    }
};

// The header-only read builds no document; it gives what the whole read
// gives for the header, for every kind of file, read ahead or not.
TEST_F(StudyHeaders, HeaderOnlyReadMatchesTheDocumentRead)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n";
    // Left open on purpose: the cases add their own content and append the closing tag, or leave
    // it out to get a cut file.
    const QByteArray open = "<ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" dtd-version=\"2.2\">";
    const QByteArray close = "</ectd:study>";
    // Uses both mapped info types and a value with outer blanks, so the shared header already
    // covers mapping and trimming.
    const QByteArray header = "<study-identifier><title>T</title><study-id>S-1</study-id>"
                              "<category name=\"species\" info-type=\"ich-e3\">rat</category>"
                              "<category name=\"route\" info-type=\"fda\"> oral </category></study-identifier>";
    // Builds 1100 nested elements that are never closed. The case "too-deep" must fail in the same
    // way in both reads.
    QByteArray deep;
    for (int i = 0; i < 1100; ++i)
        deep += "<n>";
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"plain", head + open + header + "<study-document><doc-content xlink:href=\"a.pdf\"><title>D</title>"
                                         "</doc-content></study-document>" + close},
        {"older-format", head + "<ectd:study dtd-version=\"1.0\"><document-identifier><title>Old</title>"
                                "<doc-id>D-1</doc-id><study-id>no</study-id>"
                                "<category name=\"n\" info-type=\"ich-e3\">v</category></document-identifier>"
                                "<study-identifier><title>not this</title></study-identifier></ectd:study>"},
        {"two-headers", head + open + header + "<study-identifier><title>Second</title>"
                                               "<category name=\"species\" info-type=\"ich\">rat</category>"
                                               "<category name=\"sex\">male</category></study-identifier>" + close},
        {"mixed-text", head + open + "<study-identifier><title> A <!--c--> B <![CDATA[ c ]]><b> d </b>&amp;&#65;"
                                     "<?pi x?>e</title><study-id>\n  S 2\n</study-id></study-identifier>" + close},
        {"cdata-runs", head + open + "<study-identifier><title><![CDATA[ x ]]> <![CDATA[y ]]></title>"
                                     "</study-identifier>" + close},
        {"internal-entity", head + "<!DOCTYPE ectd:study [<!ENTITY e \"EXPANDED\">]>" + open
                                + "<study-identifier><title>x&e;y</title></study-identifier>" + close},
        {"external-entity", head + "<!DOCTYPE ectd:study [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>" + open
                                + "<study-identifier><title>&ext;</title><study-id>E</study-id>"
                                  "</study-identifier>" + close},
        {"undeclared-with-dtd", head + "<!DOCTYPE ectd:study SYSTEM \"missing.dtd\">" + open
                                    + "<study-identifier><title>a&undeclared;b</title></study-identifier>" + close},
        {"undeclared", head + open + "<study-identifier><title>a&undeclared;b</title></study-identifier>" + close},
        {"attribute-refs", head + open + "<study-identifier><category name=\"a&amp;b&#38;c&amp;#38;&lt;\" "
                                         "info-type=\" ich \">v</category></study-identifier>" + close},
        {"prefixed-names", head + open + "<ectd:study-identifier><title>no</title></ectd:study-identifier>"
                                         "<study-identifier><ectd:title>no</ectd:title><study-id>P</study-id>"
                                         "</study-identifier>" + close},
        {"nested-header", head + open + "<study-document><study-identifier><title>no</title>"
                                        "</study-identifier></study-document>" + close},
        {"blank-category", head + open + "<study-identifier><category name=\" \" info-type=\"\">  </category>"
                                         "<category/></study-identifier>" + close},
        {"cut-in-header", head + open + "<study-identifier><title>Cut</title><study-id>C"},
        {"cut-after-header", head + open + header + "<study-document><doc-content <<<"},
        {"not-xml", "not xml at all"},
        {"empty-file", ""},
        {"no-children", head + "<ectd:study dtd-version=\"2.2\"/>"},
        {"blank-children", head + "<ectd:study dtd-version=\"2.2\">  \n  </ectd:study>"},
        {"comment-child", head + "<ectd:study dtd-version=\"2.2\"><!-- only --></ectd:study>"},
        {"text-child", head + "<ectd:study dtd-version=\"2.2\"> words </ectd:study>"},
        {"no-version", head + "<ectd:study>" + header + close},
        {"zero-version", head + "<ectd:study dtd-version=\"0.0\">" + header + close},
        {"newer-version", head + "<ectd:study dtd-version=\"3.0\">" + header + close},
        {"repeated-attribute", head + "<ectd:study dtd-version=\"1.0\" dtd-version=\"2.2\">" + header + close},
        {"too-deep", head + open + "<study-identifier><title>" + deep},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + open
                       + "<study-identifier><title>caf\xe9</title></study-identifier>" + close},
        {"utf8", head + open + "<study-identifier><title>\xe8\xa9\xa6\xe9\xa8\x93</title></study-identifier>"
                     + close},
    };
    for (const auto& c : cases) {
        const QString path = tmp.path() + QStringLiteral("/h-%1.xml").arg(QLatin1String(c.name));
        {
            // The bytes are written as they are, because WriteTextFile would turn the Latin-1 byte
            // of "caf\xe9" into UTF-8. The inner scope closes the file, so its content is on disk
            // before the first read.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        // The whole read is the reference. The header-only read has its own way through the file
        // and must agree on the result and on the side effects.
        const THeaderOutcome whole = Read(path, false);
        EXPECT_EQ(Read(path, true), whole) << c.name;
        // The third read should be answered from memory. It must still fill the version, list and
        // log as if the file had been opened at that moment.
        parser->ReadSTFHeadersAhead({path});
        EXPECT_EQ(Read(path, true), whole) << c.name << " (read ahead)";
        // Forgotten before the next case, and so that the reads after the loop go to the files
        // again.
        parser->ForgetSTFHeaders();
    }
    // A few results as they stand, so that a fault shared by both reads shows too.
    const THeaderOutcome mixed = Read(tmp.path() + QStringLiteral("/h-mixed-text.xml"), true);
    // Text is trimmed piece by piece and then joined: " A " and " B " give "AB", the CDATA piece
    // keeps its blanks as " c ", the nested element gives "d", the two references give "&A", and
    // "e" follows the processing instruction.
    EXPECT_EQ(mixed.title, QStringLiteral("AB c d&Ae"));
    // The line breaks and blanks around the text go, while the blank inside "S 2" stays.
    EXPECT_EQ(mixed.id, QStringLiteral("S 2"));
    // The external entity is not fetched. Its reference adds nothing, and the title is empty.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-external-entity.xml"), true).title, QString());
    // An entity declared inside the file is not expanded either, so "x&e;y" keeps just its two
    // letters.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-internal-entity.xml"), true).title, QStringLiteral("xy"));
    // References are decoded once. "&amp;#38;" becomes the text "&#38;" and is not decoded again
    // to "&", and the info type " ich " is trimmed.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-attribute-refs.xml"), true).categories,
              QStringList{QStringLiteral("a&b&c&#38;<|ich|v")});
    // With two headers the later title replaces the earlier one, while the categories add up.
    // "species" from the second header equals the first one once "ich-e3" has become "ich", so it
    // is dropped.
    const THeaderOutcome two = Read(tmp.path() + QStringLiteral("/h-two-headers.xml"), true);
    EXPECT_EQ(two.title, QStringLiteral("Second"));
    EXPECT_EQ(two.categories, (QStringList{QStringLiteral("species|ich|rat"), QStringLiteral("route|us|oral"),
                                           QStringLiteral("sex|Study Documents|male")}));
    // The file ends inside the ID, and the part that was read is kept.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-cut-in-header.xml"), true).id, QStringLiteral("C"));
    // Nesting beyond the limit counts as a file that cannot be read, so it is listed, unlike a
    // file that is merely cut off.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-too-deep.xml"), true).listed.size(), 1);
    // The encoding named in the XML declaration is followed, so the single byte becomes the right
    // letter.
    EXPECT_EQ(Read(tmp.path() + QStringLiteral("/h-latin1.xml"), true).title, QStringLiteral("caf\u00e9"));
}

// Headers read ahead stand only for files found as named; the others are
// read when asked for, as before.
TEST_F(StudyHeaders, ReadAheadLeavesOtherNamesToTheRead)
{
    const QString path = Write(QStringLiteral("Ahead.xml"), StudyFile(QStringLiteral("2.2")));
    const QString otherCase = tmp.path() + QStringLiteral("/AHEAD.xml");
    const QString missing = tmp.path() + QStringLiteral("/gone.xml");
    // Of these four names just the first matches the file exactly. The others need a search by
    // letter case, trimming or an error report, and that work is left to the later read.
    parser->ReadSTFHeadersAhead({path, otherCase, missing, path + QLatin1Char(' ')});
    EXPECT_TRUE(parser->HasSTFHeadersAhead());
    EXPECT_EQ(Read(otherCase, true).title, QStringLiteral("T"));
    EXPECT_EQ(Read(path + QLatin1Char(' '), true).title, QStringLiteral("T"));
    // The missing file is reported when it is asked for. Read empties the list first, so the entry
    // cannot stem from the read ahead.
    EXPECT_EQ(Read(missing, true).listed, QStringList{missing});
    // A file changed after the read ahead is read again once the headers are forgotten.
    WriteTextFile(path, StudyFile(QStringLiteral("2.2"), QStringLiteral("<study-identifier><title>New</title>"
                                                                        "</study-identifier>")));
    // The file already holds "New" at this point. The old title proves that the answer came from
    // memory and the file was not opened.
    EXPECT_EQ(Read(path, true).title, QStringLiteral("T"));
    // Whoever reads headers ahead has to forget them when the files may have changed; nothing here
    // notices a change by itself.
    parser->ForgetSTFHeaders();
    EXPECT_FALSE(parser->HasSTFHeadersAhead());
    EXPECT_EQ(Read(path, true).title, QStringLiteral("New"));
}
