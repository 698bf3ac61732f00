// Study tagging files and the study elements of backbone sections.

#include "stf_fixture.h"

#include "core/common/commontext.h"
#include "parsing/stfreader.h"

namespace {

QString StudyFile(const QString& version, const QString& body = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" "
                          "xmlns:xlink=\"http://www.w3c.org/1999/xlink\" dtd-version=\"%1\">\n%2\n</ectd:study>\n")
        .arg(version, body.isEmpty() ? QStringLiteral("<study-identifier><title>T</title></study-identifier>") : body);
}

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
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(stfLeaf->url, false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFFileName, stfLeaf->url);
    EXPECT_EQ(parser->STFFileVersion, QStringLiteral("2.2"));
    EXPECT_EQ(F->STFTitle, QStringLiteral("A 12-week placebo-controlled study of tessalin in adults"));
    EXPECT_EQ(F->STFStudyID, QStringLiteral("ST-101"));

    // Categories: trimmed, info types mapped, the repeated one dropped.
    ASSERT_EQ(F->STFCategoryList.size(), 3);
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
    const QList<TSTFDocContent*>& D = F->STFDocContentList;
    EXPECT_EQ(D[0]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-syn")));
    EXPECT_EQ(D[1]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-prot")));
    EXPECT_EQ(D[2]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-crf")));
    EXPECT_EQ(D[3]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-body")));
    EXPECT_EQ(D[4]->LinkLeafInfo, Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
    EXPECT_EQ(D[5]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("cover")));
    EXPECT_EQ(D[6]->LinkLeafInfo, nullptr);
    for (const TSTFDocContent* d : D) {
        EXPECT_EQ(d->LinkHref, d->RelativeLinkHref);
        EXPECT_FALSE(d->LinkHref.isEmpty());
    }
    EXPECT_EQ(D[1]->LinkHref, QStringLiteral("PROTOCOL.PDF"));

    // Content blocks: the inner block first; documents name their own block.
    ASSERT_EQ(F->STFContentBlockList.size(), 2);
    TSTFContentBlock* inner = F->STFContentBlockList[0];
    TSTFContentBlock* outer = F->STFContentBlockList[1];
    EXPECT_EQ(inner->BlockTitle, QStringLiteral("Listings"));
    EXPECT_EQ(outer->BlockTitle, QStringLiteral("Appendices"));
    EXPECT_EQ(D[0]->ParentContentBlock, nullptr);
    EXPECT_EQ(D[1]->ParentContentBlock, outer);
    EXPECT_EQ(D[2]->ParentContentBlock, inner);
    EXPECT_EQ(D[3]->ParentContentBlock, nullptr);
    EXPECT_TRUE(outer->STFDocContentList.isEmpty());
    EXPECT_TRUE(outer->STFContentBlockList.isEmpty());
    ASSERT_EQ(outer->STFPropertyList.size(), 1);
    EXPECT_EQ(outer->STFPropertyList[0]->InfoType, QStringLiteral("fda")); // properties keep their info type
    ASSERT_EQ(outer->STFFileTagList.size(), 1);
    EXPECT_EQ(outer->STFFileTagList[0]->Name, QStringLiteral("protocol-or-amendment"));

    // File tags.
    const TSTFFileTag* syn = D[0]->STFFileTagList.value(0);
    ASSERT_TRUE(syn);
    EXPECT_EQ(syn->Name, QStringLiteral("synopsis"));
    EXPECT_EQ(syn->InfoType, QStringLiteral("ich")); // "ich-e3"
    EXPECT_EQ(syn->STFFileTagTitle, QStringLiteral("Synopsis"));
    EXPECT_EQ(syn->STFFileTagIndexInAll, GetTagTitleOrder(parser->STFFileTagTitleList, QStringLiteral("synopsis")));
    EXPECT_LT(syn->STFFileTagIndexInAll, 9900);
    ASSERT_EQ(D[2]->STFFileTagList.size(), 2);
    const TSTFFileTag* crf = D[2]->STFFileTagList[0];
    EXPECT_EQ(crf->STFFileTagTitle, QStringLiteral("Case Report Forms"));
    ASSERT_EQ(crf->STFPropertyList.size(), 1);
    EXPECT_EQ(crf->STFPropertyList[0]->Value, QStringLiteral("site-02"));
    EXPECT_EQ(D[2]->STFFileTagList[1]->InfoType, QStringLiteral("us")); // "fda"
    EXPECT_EQ(D[3]->STFFileTagList.value(0)->InfoType, QStringLiteral("Study Documents")); // no info type
    EXPECT_EQ(D[6]->STFFileTagList.value(0)->STFFileTagIndexInAll, 9999);               // unknown tag
    ASSERT_EQ(D[1]->STFPropertyList.size(), 1);
    EXPECT_EQ(D[1]->STFPropertyList[0]->Name, QStringLiteral("site-identifier"));

    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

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
    EXPECT_EQ(F->STFDocContentList[1]->LinkLeafInfo, Leaf(QStringLiteral("0000"), QStringLiteral("st101-body")));
    EXPECT_EQ(F->STFDocContentList[2]->LinkLeafInfo->title, QStringLiteral("Common 0001"));
    // File tags map info types in either format.
    EXPECT_EQ(F->STFDocContentList[0]->STFFileTagList.value(0)->InfoType, QStringLiteral("ich"));
}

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
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo, Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2")));
}

TEST_F(StudyApp, StudyElementOfASectionBecomesAStudySection)
{
    const TSubmissionInfo* S = Sequence(QStringLiteral("0000"));
    const TItemNodeInfo* record = nullptr;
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
    EXPECT_EQ(study->STFCategoryList[2]->Name, QString());
    EXPECT_EQ(study->STFCategoryList[2]->InfoType, QStringLiteral("ich-e3"));

    ASSERT_EQ(study->StudyLeafList.size(), 3);
    ASSERT_EQ(study->ChildECTDsList.Count(), 3);
    const QString folder = root + QStringLiteral("/0000/m4/42-stud-rep/tx-01/");
    TLeafInfo* report = study->StudyLeafList[0];
    EXPECT_EQ(report->StudySection, study);
    EXPECT_EQ(report->SubmInfo, S);
    EXPECT_EQ(report->title, QStringLiteral("TX-01 report"));
    // "appendix/../" is folded like in any other reference.
    EXPECT_EQ(report->url, folder + QStringLiteral("tx-01-report.pdf"));
    EXPECT_EQ(report->OriginalURL, report->url);
    EXPECT_EQ(report->relativePath, QStringLiteral("0000/m4/42-stud-rep/tx-01/tx-01-report.pdf"));
    ASSERT_EQ(report->STFPropertyList.size(), 1);
    EXPECT_EQ(report->STFPropertyList[0]->Value, QStringLiteral("site-7"));
    ASSERT_EQ(report->STFFileTagList.size(), 2);
    EXPECT_EQ(report->STFFileTagList[0]->InfoType, QStringLiteral("ich"));
    EXPECT_EQ(report->STFFileTagList[1]->InfoType, QStringLiteral("us"));
    EXPECT_EQ(report->STFFileTagList[1]->STFFileTagTitle, QStringLiteral("Pre Clinical Study Report"));

    // "./" dropped and the letter case taken from disk.
    TLeafInfo* amendment = study->StudyLeafList[1];
    EXPECT_EQ(amendment->url, folder + QStringLiteral("tx-01-amendment.pdf"));
    EXPECT_EQ(amendment->STFFileTagList.value(0)->InfoType, QStringLiteral("Study Documents"));

    TLeafInfo* none = study->StudyLeafList[2];
    EXPECT_TRUE(none->url.isEmpty());

    // The study leaves are leaf records of their sequence.
    EXPECT_EQ(Leaf(QStringLiteral("0000"), QStringLiteral("tx01-report")), report);
}

TEST_F(StudyApp, StudyLeafWithoutContainerTakesTheFolderOfItsFile)
{
    const QString file = tmp.path() + QStringLiteral("/seq/index.xml");
    WriteTextFile(file, QStringLiteral("<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" "
                                       "xmlns:xlink=\"http://www.w3c.org/1999/xlink\"><m4><study>"
                                       "<study-leaf ID=\"a\" xlink:href=\"m4/x/../a.pdf\"><title>A</title></study-leaf>"
                                       "</study></m4></ectd:ectd>"));
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    TXmlNode study = doc.DocumentElement().FirstChildElement().FirstChildElement(QStringLiteral("study"));
    TXmlNode leaf = study.FirstChildElement(QStringLiteral("study-leaf"));
    leaf.SetAttribute(QStringLiteral("container_file"), QStringLiteral(" "));
    TStudySection* section = parser->ParseStudySection(study, nullptr);
    ASSERT_TRUE(section);
    ASSERT_EQ(section->StudyLeafList.size(), 1);
    EXPECT_EQ(section->StudyLeafList[0]->url, tmp.path() + QStringLiteral("/seq/m4/a.pdf"));
}

// ---------------------------------------------------------------- versions and failures

class StudyFiles : public StfFixture
{
protected:
    QString Write(const QString& name, const QString& text)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        WriteTextFile(path, text);
        return path;
    }
};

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
        services->STFFileNameList().clear();
        const QString version = QString::fromLatin1(c.version);
        const QString body = QStringLiteral("<study-identifier><study-id>S22</study-id></study-identifier>"
                                            "<document-identifier><doc-id>S10</doc-id></document-identifier>");
        const QString path = Write(QStringLiteral("v-%1.xml").arg(version), StudyFile(version, body));
        LogCapture log;
        TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path, true);
        EXPECT_EQ(parser->STFFileVersion, version) << c.version;
        EXPECT_EQ(F != nullptr, c.read) << c.version;
        if (F)
            EXPECT_EQ(F->STFStudyID, QLatin1String(c.id) == QLatin1String("study-id") ? "S22" : "S10") << c.version;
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

TEST_F(StudyFiles, FilesThatCannotBeReadYieldNothing)
{
    const QString noVersion = Write(QStringLiteral("noversion.xml"),
                                    QStringLiteral("<ectd:study><study-identifier/></ectd:study>"));
    const QString noChildren = Write(QStringLiteral("empty.xml"), QStringLiteral("<ectd:study dtd-version=\"2.2\"/>"));
    const QString notXml = Write(QStringLiteral("garbage.xml"), QStringLiteral("not xml at all"));
    const QString pdf = Write(QStringLiteral("study.pdf"), StudyFile(QStringLiteral("2.2")));
    const QString missing = tmp.path() + QStringLiteral("/missing.xml");

    LogCapture log;
    EXPECT_EQ(parser->ParseSTFLeafInfo(noVersion, false), nullptr);
    EXPECT_EQ(parser->ParseSTFLeafInfo(noChildren, false), nullptr);
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
    EXPECT_TRUE(log.Errors().isEmpty());

    // Another extension is only logged.
    EXPECT_EQ(parser->ParseSTFLeafInfo(pdf, false), nullptr);
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
    EXPECT_TRUE(log.Lines(log4cplus::DEBUG_LOG_LEVEL).contains(QStringLiteral("Invalid STF name: ") + pdf));

    // Missing and unreadable files are listed.
    EXPECT_EQ(parser->ParseSTFLeafInfo(missing, false), nullptr);
    EXPECT_EQ(parser->ParseSTFLeafInfo(notXml, false), nullptr);
    EXPECT_EQ(services->STFFileNameList(), (QStringList{missing, notXml}));
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].startsWith(QStringLiteral("ParseSTFLeafInfo raise errors: ")));
}

TEST_F(StudyFiles, UpperCaseExtensionWithTrailingBlankIsAccepted)
{
    const QString path = Write(QStringLiteral("upper.XML"), StudyFile(QStringLiteral("2.2")));
    TSTFLeafInfo* F = parser->ParseSTFLeafInfo(path + QLatin1Char(' '), false);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->STFTitle, QStringLiteral("T"));
    // Letter case of the name as given is found on disk too.
    EXPECT_TRUE(parser->ParseSTFLeafInfo(tmp.path() + QStringLiteral("/UPPER.xml"), true));
}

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
    ASSERT_FALSE(F->STFDocContentList.isEmpty());
    EXPECT_EQ(F->STFDocContentList[0]->title, QStringLiteral("A"));
    EXPECT_EQ(F->STFDocContentList[0]->LinkLeafInfo, nullptr); // no application is open
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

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
    EXPECT_EQ(F->STFCategoryList[0]->InfoType, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[0]->Value, QStringLiteral("Study Documents"));
    EXPECT_EQ(F->STFCategoryList[1]->InfoType, QStringLiteral("ich"));
    EXPECT_EQ(F->STFCategoryList[2]->Name, QStringLiteral("Species"));
}

TEST(STFVersion, NumberOfTheLeadingDigits)
{
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("2.2")), 2.2);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("2.2.1")), 2.2);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral(" 10 ")), 10.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("x")), 0.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral("")), 0.0);
    EXPECT_DOUBLE_EQ(STFVersionNumber(QStringLiteral(".")), 0.0);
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
    ASSERT_TRUE(F->STFDocContentList[1]->LinkLeafInfo);
    EXPECT_TRUE(QFileInfo::exists(F->STFDocContentList[1]->LinkLeafInfo->url));
    EXPECT_EQ(F->STFDocContentList[1]->STFFileTagList.value(0)->STFFileTagTitle, QStringLiteral("Study Report Body"));
    EXPECT_TRUE(services->STFFileNameList().isEmpty());
}

// The parser answers with the leaf's versions (the study view's list of a
// study file), not with an empty list.
TEST_F(StudyApp, ParserGivesEveryVersionOfALeaf)
{
    TLeafInfo* first = Leaf(QStringLiteral("0000"), QStringLiteral("st101-syn"));
    TLeafInfo* second = Leaf(QStringLiteral("0001"), QStringLiteral("st101-syn2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(parser->GetLifecycleLeafList(first), (QList<TLeafInfo*>{first, second}));
    EXPECT_EQ(parser->GetLifecycleLeafList(second), (QList<TLeafInfo*>{first, second}));
    TLeafInfo* single = Leaf(QStringLiteral("0000"), QStringLiteral("st101-stf"));
    EXPECT_EQ(parser->GetLifecycleLeafList(single), QList<TLeafInfo*>{single});
}
