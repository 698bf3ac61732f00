// EAEU dossiers: recognition, discovery, the split and load, document files.

#include "eaeu_fixture.h"

#include <QBuffer>

namespace {

// Both texts go in unescaped, so callers pass valid XML. The two-argument arg() fills its places
// in one pass, so a percent sign in the entries is not taken for a place marker.
QString Dossier(const QString& code, const QString& entries)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<doc:DrugRegistrationDocDossierContentDetails xmlns:doc=\"urn:d\" xmlns:csdo=\"urn:c\" "
               "xmlns:hcsdo=\"urn:h\" xmlns:hccdo=\"urn:hc\">\n"
               "<csdo:EDocCode>%1</csdo:EDocCode><hcsdo:ApplicationId>A1</hcsdo:ApplicationId>\n%2"
               "</doc:DrugRegistrationDocDossierContentDetails>\n")
        .arg(code, entries);
}

// Builds one document entry to be passed to Dossier(). The sequence is the fifth argument but
// stands third in the XML, hence the %5 before %3. The id, name and media type are free so that
// tests can pass odd ones.
QString Entry(const QString& docId, const QString& docName, const QString& media, const QString& base64,
              const QString& seq = QStringLiteral("000001"))
{
    return QStringLiteral("<hccdo:RegistrationDossierDocDetails><csdo:DocId>%1</csdo:DocId>"
                          "<csdo:DocName>%2</csdo:DocName><hcsdo:SubmissionSequence>%5</hcsdo:SubmissionSequence>"
                          "<hcsdo:DocCopyBinaryText mediaTypeCode=\"%3\">%4</hcsdo:DocCopyBinaryText>"
                          "</hccdo:RegistrationDossierDocDetails>\n")
        .arg(docId, docName, media, base64, seq);
}

} // namespace

// ---------------------------------------------------------------- recognition

TEST_F(EaeuFixture, RecognitionTable)
{
    // The payload QUJD is the base64 form of "ABC". The table shows that the suffix may be upper
    // case, that blanks around the code are ignored, that a dossier without entries still counts,
    // and that a file ending inside the code does not.
    const QString dir = tmp.path();
    WriteBytes(dir + "/ok.xml", Dossier("R.022", Entry("D1", "a.pdf", "*.pdf", "QUJD")).toUtf8());
    WriteBytes(dir + "/upper.XML", Dossier("R.022", Entry("D1", "a.pdf", "*.pdf", "QUJD")).toUtf8());
    WriteBytes(dir + "/other-code.xml", Dossier("R.017", Entry("D1", "a.pdf", "*.pdf", "QUJD")).toUtf8());
    WriteBytes(dir + "/padded-code.xml", Dossier(" R.022 ", "").toUtf8());
    WriteBytes(dir + "/ectd.xml", "<ectd:ectd xmlns:ectd=\"urn:e\"><m1/></ectd:ectd>");
    WriteBytes(dir + "/broken.xml", "<doc:DrugRegistrationDocDossierContentDetails><csdo:EDocCode>R.0");
    // The documents after the header are not read: a fault there does not matter.
    WriteBytes(dir + "/late-fault.xml", (Dossier("R.022", Entry("D1", "a.pdf", "*.pdf", "QUJD")) + "<<").toUtf8());
    const struct
    {
        const char* file;
        bool dossier;
    } cases[] = {
        {"ok.xml", true},          {"upper.XML", true},    {"other-code.xml", false}, {"padded-code.xml", true},
        {"ectd.xml", false},       {"broken.xml", false},  {"late-fault.xml", true},  {"missing.xml", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEAEUDossierXml(dir + "/" + c.file), c.dossier) << c.file;
    EXPECT_FALSE(IsEAEUDossierXml(EaeuData("app/other/seq1.XML.txt")));
    EXPECT_FALSE(IsEAEUDossierXml(EaeuData("app/other/r017.xml")));
    EXPECT_TRUE(IsEAEUDossierXml(EaeuData("app/2021/seq1.xml")));
    EXPECT_EQ(GetEAEUSubmissionSequence(EaeuData("app/2021/seq1.xml")), QStringLiteral("000001"));
    EXPECT_EQ(GetEAEUSubmissionSequence(dir + "/ectd.xml"), QString());
    // The two recognisers exclude each other: an eCTD root is not taken for a dossier, nor a
    // dossier for an eCTD root.
    EXPECT_TRUE(IsEctdRootXml(dir + "/ectd.xml"));
    EXPECT_FALSE(IsEctdRootXml(dir + "/ok.xml"));
}

// ---------------------------------------------------------------- discovery

TEST_F(EaeuFixture, DiscoveryWithoutDuplicatesKeepsTheWalkAndAsksNothing)
{
    CopyApp(false);
    int asked = 0;
    // The prompt only counts its calls; its default choice must have no effect, because without
    // duplicates it is not called.
    EAEUServices().DupXMLPrompt = [&](int, const QString&) {
        ++asked;
        return TEAEUDupChoice{};
    };
    ASSERT_EQ(DiscoverEAEUBackbones(*parser, root, xmlfileList), 2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(BackboneFiles(), (QStringList{"seq1.xml", "seq2.xml"}));
    EXPECT_EQ(parser->BackboneInfoManager->BackboneType, btApplication);
    EXPECT_EQ(parser->ApplicationInfo->AppFolderName, QStringLiteral("app"));
    ASSERT_EQ(xmlfileList.size(), 2);
    EXPECT_TRUE(xmlfileList[0].IsValid && xmlfileList[1].IsValid);
    EXPECT_EQ(xmlfileList[1].SequenceNumber, QStringLiteral("000002"));
    EXPECT_GT(xmlfileList[1].FileSize, 0);
}

// Two files carry sequence 000002: seq2.xml is newer and smaller, seq2-big.xml older and larger.
// Type 0 takes the latest and type 1 the largest.
TEST_F(EaeuFixture, DuplicateSequenceChosenByTimeOrSize)
{
    CopyApp(true);
    const struct
    {
        int loadType;
        const char* chosen;
    } cases[] = {{0, "seq2.xml"}, {1, "seq2-big.xml"}};
    for (const auto& c : cases) {
        Config().ShowEAEUDupXML = true; // no prompt seam: the stored type holds
        Config().EAEUXmlLoadType = c.loadType;
        // The same parser and list are used on both turns, so a second discovery has to replace
        // the first result rather than add to it.
        ASSERT_EQ(DiscoverEAEUBackbones(*parser, root, xmlfileList), 2);
        EXPECT_EQ(BackboneFiles(), (QStringList{"seq1.xml", c.chosen})) << c.loadType;
        EXPECT_TRUE(HasDuplicateSequence(xmlfileList));
        // The file that loses stays in the list, which is why the duplicate is still reported, but
        // it is no longer valid. Of seq1, seq2 and seq2-big, two remain valid.
        int valid = 0;
        for (const TEAEUXmlFile& f : xmlfileList)
            valid += f.IsValid ? 1 : 0;
        EXPECT_EQ(valid, 2);
    }
}

TEST_F(EaeuFixture, DuplicateDialogChoiceIsStoredAndNoPromptStopsAsking)
{
    CopyApp(true);
    Config().ShowEAEUDupXML = true;
    // No choice has been stored yet; the dialog must still get a usable preselection.
    Config().EAEUXmlLoadType = -1;
    QList<int> preselected;
    QString duplicates;
    EAEUServices().DupXMLPrompt = [&](int p, const QString& named) {
        preselected << p;
        duplicates = named;
        // The answer is type 0 with the second member set. The checks below show the effect: the
        // type is stored and ShowEAEUDupXML is switched off.
        return TEAEUDupChoice{0, true};
    };
    ASSERT_EQ(DiscoverEAEUBackbones(*parser, root, xmlfileList), 2);
    EXPECT_EQ(preselected, QList<int>{1}); // a negative stored type selects 1
    // the question names the sequence and its files
    const QStringList lines = duplicates.split('\n');
    // There is one line per duplicated sequence, and only 000002 is duplicated here.
    ASSERT_EQ(lines.size(), 1) << duplicates.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Sequence ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("seq2.xml") && lines[0].contains("seq2-big.xml")) << lines[0].toStdString();
    EXPECT_EQ(Config().EAEUXmlLoadType, 0);
    EXPECT_FALSE(Config().ShowEAEUDupXML);
    EXPECT_EQ(BackboneFiles(), (QStringList{"seq1.xml", "seq2.xml"}));
    // The next open uses the stored type without asking.
    ASSERT_EQ(DiscoverEAEUBackbones(*parser, root, xmlfileList), 2);
    // The size is still 1, so the second discovery did not call the prompt, although it was still
    // installed.
    EXPECT_EQ(preselected.size(), 1);
}

TEST_F(EaeuFixture, OnlineDuplicatesTakeTheLatestWithoutTouchingTheStoredChoice)
{
    CopyApp(true);
    // This flag puts the parser in online mode, where duplicates are reported by a message and not
    // asked about.
    services->HandShakeProtocol = true;
    Config().ShowEAEUDupXML = true;
    // The stored type would take seq2-big.xml. Since the result below is seq2.xml, the test can
    // tell the online rule from the stored one.
    Config().EAEUXmlLoadType = 1;
    bool asked = false;
    EAEUServices().DupXMLPrompt = [&](int, const QString&) {
        asked = true;
        return TEAEUDupChoice{};
    };
    ASSERT_EQ(DiscoverEAEUBackbones(*parser, root, xmlfileList), 2);
    EXPECT_FALSE(asked);
    ASSERT_EQ(messages.size(), 1);
    // The message is the translated text, a blank line, then the same kind of "Sequence" line that
    // the dialog gets.
    EXPECT_TRUE(messages[0].startsWith(TDmParse::LangText(QStringLiteral("msg.duplicate.xml")) + "\n\nSequence "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("seq2-big.xml")) << messages[0].toStdString();
    EXPECT_EQ(BackboneFiles(), (QStringList{"seq1.xml", "seq2.xml"}));
    EXPECT_EQ(Config().EAEUXmlLoadType, 1);
    // Online no cut copy is made, so the file without binaries is the dossier itself.
    for (const TBackboneInfo* b : parser->BackboneInfoManager->BackboneInfoList)
        EXPECT_EQ(b->EAEUNotBinFile, b->BackboneUrl);
}

// The only XML file is a dossier with another document code, and it lies in a subfolder, so the
// walk has something to reject.
TEST_F(EaeuFixture, FolderWithoutDossiersGivesNoSequence)
{
    QDir().mkpath(tmp.path() + "/empty/sub");
    WriteBytes(tmp.path() + "/empty/sub/r017.xml", ReadAll(EaeuData("app/other/r017.xml")));
    // A type that a successful discovery would overwrite with btApplication; seeing it unchanged
    // proves that an empty result leaves the parser's type alone.
    parser->BackboneInfoManager->BackboneType = btNeeSSubm;
    EXPECT_EQ(DiscoverEAEUBackbones(*parser, tmp.path() + "/empty", xmlfileList), 0);
    EXPECT_EQ(parser->BackboneInfoManager->BackboneType, btNeeSSubm);
    EXPECT_TRUE(xmlfileList.isEmpty());
}

// ---------------------------------------------------------------- split and load

TEST_F(EaeuFixture, SplitWritesEachDocumentAndACutDossier)
{
    // The third argument below names the cut dossier. It lies in the same folder as the parts,
    // which are named after their DocId.
    const QString cache = GetCacheFolder() + "t/seq1/";
    QDir().mkpath(cache);
    const TEAEUSplitResult r = SplitEAEUDossier(EaeuData("app/2021/seq1.xml"), cache, cache + "seq1.xml");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // The cut dossier is not counted among the document files: the three are D1, D2 and D3.
    EXPECT_EQ(r.DocumentFiles.size(), 3);
    const QByteArray cut = ReadAll(cache + "seq1.xml");
    // The payload elements are gone from the cut while the entries around them stay, which keeps
    // it small but complete as a list of documents.
    EXPECT_FALSE(cut.contains("DocCopyBinaryText"));
    EXPECT_TRUE(cut.contains("<csdo:DocId>D3</csdo:DocId>"));
    // The ampersand must be escaped again on writing; a bare one would make the cut dossier
    // unreadable as XML.
    EXPECT_TRUE(cut.contains("Applicant &amp; Co"));
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(cache + "seq1.xml"));
    EXPECT_EQ(doc.DocumentElement().ChildElements("hccdo:RegistrationDossierDocDetails").size(), 3);
    TXmlDocument part;
    ASSERT_TRUE(part.LoadFromFile(cache + "D2.xml"));
    EXPECT_EQ(part.DocumentElement().NodeName(), QStringLiteral("hcsdo:DocCopyBinaryText"));
    EXPECT_EQ(part.DocumentElement().Attribute("mediaTypeCode"), QStringLiteral("*.docx"));
    // Each part is an XML document of its own, so it has to carry the namespace declaration that
    // its prefix had from the dossier's root.
    EXPECT_EQ(part.DocumentElement().Attribute("xmlns:hcsdo"), QStringLiteral("urn:EEC:M:HC:SimpleDataObjects:v1.0.3"));
    for (const char* id : {"D1", "D2", "D3"}) {
        // Decoding goes to a QIODevice, so a buffer in memory can stand in for the target file.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(DecodeEAEUSplitFile(cache + id + ".xml", out)) << id;
        // The originals have different extensions, so the file is looked up by its id, as in
        // "D2.*" for D2.docx.
        const QString original = QDir(EaeuData("originals")).entryInfoList({QString(id) + ".*"}).value(0).filePath();
        EXPECT_EQ(out.data(), ReadAll(original)) << id;
    }
}

TEST_F(EaeuFixture, LoadingAFolderReadsEverySequenceInAFixedOrder)
{
    CopyApp(true);
    // Type 1 selects seq2-big.xml, the file that also contains D6; with type 0 the list would have
    // five documents.
    Config().EAEUXmlLoadType = 1;
    ASSERT_EQ(OpenFolder(root), 2);
    // Sequences are put in descending order, whatever order their loading ends in.
    EXPECT_EQ(SequenceNumbers(), (QStringList{"000002", "000001"}));
    for (const TBackboneInfo* b : parser->BackboneInfoManager->BackboneInfoList)
        EXPECT_TRUE(b->EAEUParsed);
    TApplicationInfo& A = *parser->ApplicationInfo;
    EXPECT_EQ(A.Region, QStringLiteral("eaeu"));
    EXPECT_EQ(A.Caption, QStringLiteral("APP-2021-7 AM"));
    EXPECT_EQ(parser->SubmissionInfo, A.GetSubmissionByIndex(0));
    // The progress range is the number of dossiers loaded, not the three files found.
    EXPECT_EQ(services->LoadingMax, 2);

    const TSubmissionInfo* S1 = A.GetSubmissionBySequenceNum("000001");
    ASSERT_TRUE(S1 && S1->EAEUSubmInfo);
    EXPECT_EQ(S1->EAEUSubmInfo->EDocId, QStringLiteral("EDOC-000001"));
    EXPECT_EQ(S1->EAEUSubmInfo->RegistrationNumberId, QStringLiteral("RN-77"));
    EXPECT_EQ(S1->ApplicationNumber, QStringLiteral("APP-2021-7"));
    // The cache path is the opened folder's name, the dossier's path inside it and its name
    // without suffix, so equal file names from different folders do not meet.
    EXPECT_EQ(S1->EAEUXMLNotBinary, GetCacheFolder() + "app/2021/seq1/seq1.xml");
    ASSERT_EQ(S1->EnvelopeList.Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(S1->EAEUXMLNotBinary));

    // Newest sequence first, then document order.
    QStringList order;
    for (const TLeafInfo* L : parser->EAEUAllLeafList)
        order << L->EAEU().DocId;
    EXPECT_EQ(order, (QStringList{"D4", "D5", "D6", "D1", "D2", "D3"}));

    const TLeafInfo* D1 = Leaf("D1");
    ASSERT_TRUE(D1);
    EXPECT_EQ(D1->ID, QStringLiteral("D1"));
    EXPECT_EQ(D1->title, QStringLiteral("smpc.pdf"));
    EXPECT_EQ(D1->EAEU().DrugRegistrationDocCode, QStringLiteral("1008"));
    // The name appears here with a plain ampersand, while the file has it escaped.
    EXPECT_EQ(D1->EAEU().BusinessEntityName, QStringLiteral("Applicant & Co"));
    EXPECT_EQ(D1->EAEU().EAEUFileType, QStringLiteral(".pdf"));
    EXPECT_EQ(D1->relativePath, QStringLiteral("D1/smpc.pdf"));
    EXPECT_EQ(D1->Status, 254);
    EXPECT_EQ(D1->containerFile, S1->EAEUXMLNotBinary);
    // The two paths differ in kind: xmlUrl is the split part with the base64 text, url the place
    // where the decoded document will be written on request.
    EXPECT_EQ(D1->EAEU().xmlUrl, GetCacheFolder() + "app/2021/seq1/D1.xml");
    EXPECT_EQ(D1->url, GetCacheFolder() + "app/2021/seq1/smpc.pdf");
    EXPECT_EQ(Leaf("D2")->relativePath, QStringLiteral("D2/limits.pdf"));
    // For a replacing document the operation says what it does and the enum text names the DocId
    // it acts on, here D1.
    EXPECT_EQ(Leaf("D4")->operation, QStringLiteral("replace"));
    EXPECT_EQ(Leaf("D4")->EAEU().DrugAttributeEnumText, QStringLiteral("D1"));
}

// Online, the dossier is not split: the envelope comes from its header and the
// entries from a cut made in memory.
TEST_F(EaeuFixture, OnlineLoadingReadsEnvelopesAndEntriesWithoutSplitting)
{
    CopyApp(false);
    services->HandShakeProtocol = true;
    ASSERT_EQ(OpenFolder(root), 2);
    const TApplicationInfo& A = *parser->ApplicationInfo;
    ASSERT_EQ(A.GetSubmissionCount(), 2);
    for (const TSubmissionInfo* S : A.SubmissionList) {
        // Offline this path points into the cache; online it has to stay under the opened folder,
        // because no cut is written.
        EXPECT_EQ(S->EAEUXMLNotBinary.left(root.size()), root) << S->SequenceNumber.toStdString();
        ASSERT_EQ(S->EnvelopeList.Count(), 1) << S->SequenceNumber.toStdString();
        EXPECT_EQ(S->ApplicationNumber, QStringLiteral("APP-2021-7"));
    }
    // D1 to D3 come from the first sequence, D4 and D5 from the second.
    EXPECT_EQ(parser->EAEUAllLeafList.size(), 5);
    EXPECT_FALSE(QFileInfo::exists(GetCacheFolder() + "app/2021/seq1/D1.xml"));
}

// Opening a folder does not write the documents; ExtractEAEULeafFile does so for one leaf at a
// time. The result is compared byte by byte with the original.
TEST_F(EaeuFixture, DocumentsAreWrittenWithTheOriginalBytes)
{
    CopyApp(false);
    ASSERT_EQ(OpenFolder(root), 2);
    const struct
    {
        const char* id;
        const char* file;
        const char* original;
    } cases[] = {
        {"D1", "2021/seq1/smpc.pdf", "D1.pdf"},      {"D2", "2021/seq1/limits.docx", "D2.docx"},
        {"D3", "2021/seq1/cover.pdf", "D3.pdf"},     {"D4", "2022/seq2/smpc-v2.pdf", "D4.pdf"},
        {"D5", "2022/seq2/limits-add.docx", "D5.docx"},
    };
    for (const auto& c : cases) {
        TLeafInfo* L = Leaf(c.id);
        ASSERT_TRUE(L) << c.id;
        ASSERT_TRUE(ExtractEAEULeafFile(L)) << c.id;
        const QString target = GetCacheFolder() + "app/" + c.file;
        EXPECT_EQ(L->url, target);
        EXPECT_EQ(ReadAll(target), ReadAll(EaeuData(QStringLiteral("originals/") + c.original))) << c.id;
        EXPECT_FALSE(QFileInfo(target).isExecutable());
    }
}

// Loading waits for its workers, so each one has to report its end even when its dossier cannot be
// read. Otherwise FillBackboneInfoListEAEU would not return.
TEST_F(EaeuFixture, EveryWorkerEndsAlsoOnFailure)
{
    const QString dir = tmp.path() + "/d";
    WriteBytes(dir + "/good.xml", ReadAll(EaeuData("app/2021/seq1.xml")));
    // This file is complete at first, so that the discovery accepts it; it is cut to 1500 bytes
    // only afterwards.
    WriteBytes(dir + "/broken.xml", ReadAll(EaeuData("app/2022/seq2.xml")));
    ASSERT_EQ(DiscoverEAEUBackbones(*parser, dir, xmlfileList), 2);
    // One file goes bad and one vanishes after the discovery.
    WriteBytes(dir + "/broken.xml", ReadAll(EaeuData("app/2022/seq2.xml")).left(1500));
    // An entry for a file that does not exist acts like a dossier deleted between discovery and
    // loading.
    auto gone = std::make_unique<TBackboneInfo>();
    gone->BackboneUrl = dir + "/gone.xml";
    parser->BackboneInfoManager->AddToBackboneInfoList(std::move(gone));
    parser->FillBackboneInfoListEAEU(dir);
    // EAEUParsed means that the work on a dossier has ended, not that it succeeded: it is set for
    // the broken and the absent file too.
    for (const TBackboneInfo* b : parser->BackboneInfoManager->BackboneInfoList)
        EXPECT_TRUE(b->EAEUParsed) << b->BackboneUrl.toStdString();
    // The failed dossiers add neither a sequence nor leaves; the good one still gives its three
    // documents.
    EXPECT_EQ(SequenceNumbers(), QStringList{"000001"});
    EXPECT_EQ(parser->EAEUAllLeafList.size(), 3);
    // A broken split leaves no cut dossier behind.
    EXPECT_FALSE(QFileInfo::exists(GetCacheFolder() + "d/broken/broken.xml"));
}

// ---------------------------------------------------------------- hostile content

TEST_F(EaeuFixture, NamesFromTheDossierNeverLeaveItsCacheFolder)
{
    const QString dir = tmp.path() + "/h";
    // The first entry has a path in its DocId, which names the split part; D2, D3 and D6 have one
    // in their DocName, which names the written document. D4 and D5 test the extension.
    const QString entries = Entry("../x", "a.pdf", "*.pdf", "QUJD") + Entry("D2", "a/b", "*.pdf", "QUJD")
        + Entry("D3", "../../evil.pdf", "*.pdf", "QUJD") + Entry("D4", "run", "*.desktop", "QUJD")
        + Entry("D5", "x.pdf.desktop", "*.pdf", "QUJD") + Entry("D6", "..", "*.pdf", "QUJD");
    WriteBytes(dir + "/hostile.xml", Dossier("R.022", entries).toUtf8());
    ASSERT_EQ(OpenFolder(dir), 1);
    const QString cache = GetCacheFolder() + "h/hostile/";
    EXPECT_FALSE(QFileInfo::exists(GetCacheFolder() + "h/x.xml"));
    EXPECT_FALSE(QFileInfo::exists(cache + "../x.xml"));
    QStringList written = QDir(cache).entryList(QDir::Files, QDir::Name);
    // The names checked here are the cut dossier and one part for each usable DocId. No document
    // is among them, since opening only splits.
    EXPECT_EQ(written, (QStringList{"D2.xml", "D3.xml", "D4.xml", "D5.xml", "D6.xml", "hostile.xml"}));

    TLeafInfo* up = Leaf("../x");
    // The entry with the unusable id is still listed as a leaf; it merely has no part file and so
    // cannot be extracted.
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->EAEU().xmlUrl.isEmpty());
    EXPECT_FALSE(ExtractEAEULeafFile(up));
    // These have a usable id, so their parts exist, but the document name is refused. The empty
    // url marks that there is no target, and extraction fails.
    for (const char* id : {"D2", "D3", "D6"}) {
        TLeafInfo* L = Leaf(id);
        ASSERT_TRUE(L) << id;
        EXPECT_TRUE(L->url.isEmpty()) << id;
        EXPECT_FALSE(ExtractEAEULeafFile(L)) << id;
    }
    // A plain extension is kept; the file is written without execute permission.
    TLeafInfo* D4 = Leaf("D4");
    ASSERT_TRUE(ExtractEAEULeafFile(D4));
    EXPECT_EQ(D4->url, cache + "run.desktop");
    EXPECT_EQ(ReadAll(cache + "run.desktop"), QByteArray("ABC"));
    EXPECT_FALSE(QFileInfo(cache + "run.desktop").isExecutable());
    TLeafInfo* D5 = Leaf("D5");
    ASSERT_TRUE(ExtractEAEULeafFile(D5));
    // The extension of the media type is added because the name ends in another one;
    // "x.pdf.desktop" becomes "x.pdf.desktop.pdf".
    EXPECT_EQ(D5->url, cache + "x.pdf.desktop.pdf");
    EXPECT_FALSE(QFileInfo::exists(GetCacheFolder() + "h/evil.pdf"));
}

// Three rules that turn text from a dossier into file names are checked here: which names are
// accepted, which cache folder a dossier gets, and which extension a media type gives.
TEST_F(EaeuFixture, UnsafeNameTable)
{
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"D1", true},  {"a.pdf", true}, {"", false},   {".", false},   {"..", false},   {"../x", false},
        {"a/b", false}, {"a\\b", false}, {".hidden", false}, {"a\nb", false}, {"x..y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeEAEUFileName(QString::fromUtf8(c.name)), c.safe) << c.name;
    // Arguments are the opened path and the dossier. When the dossier itself was opened, or lies
    // outside the opened folder, its own parent folder gives the first part; the file system root
    // has no name and becomes "_".
    EXPECT_EQ(GetEAEUCachePath("/data/D", "/data/D/2021/a.xml"), QStringLiteral("D/2021/a/"));
    EXPECT_EQ(GetEAEUCachePath("/data/D", "/data/D/a.xml"), QStringLiteral("D/a/"));
    EXPECT_EQ(GetEAEUCachePath("/data/D/a.xml", "/data/D/a.xml"), QStringLiteral("D/a/"));
    EXPECT_EQ(GetEAEUCachePath("/", "/a.xml"), QStringLiteral("_/a/"));
    EXPECT_EQ(GetEAEUCachePath("/data/D", "/elsewhere/E/a.xml"), QStringLiteral("E/a/"));
    // Without a leading "*." the result is ".pdf". After it, one to ten ASCII letters or digits
    // are kept with their case, and anything else becomes ".bin": ten characters pass, eleven do
    // not, nor does a second dot.
    const struct
    {
        const char* media;
        const char* ext;
    } exts[] = {{"*.pdf", ".pdf"},       {"*.DOCX", ".DOCX"},           {"", ".pdf"},
                {"*", ".pdf"},           {"pdf", ".pdf"},               {"*pdf", ".pdf"},
                {"*.zip", ".zip"},       {"*.htm", ".htm"},             {"*.sas", ".sas"},
                {"*.rar", ".rar"},       {"*.abcdefghij", ".abcdefghij"}, {"*.abcdefghijk", ".bin"},
                {"*.pdf/../x", ".bin"},  {"*.tar.gz", ".bin"},          {"*..pdf", ".bin"},
                {"*.a b", ".bin"},       {"*.p\xc3\xa4t", ".bin"},        {"*.", ".bin"}};
    for (const auto& e : exts)
        EXPECT_EQ(EAEUDocumentExtension(QString::fromUtf8(e.media)), QString::fromLatin1(e.ext)) << e.media;
}

// The extension is added to names that lack it, so "pack" becomes "pack.zip", but not doubled:
// "data.sas" stays as it is. The plus sign in the last media type is not allowed, which leads to
// "x.bin".
TEST_F(EaeuFixture, WrittenDocumentsKeepTheirMediaTypesExtension)
{
    const QString dir = tmp.path() + "/k";
    WriteBytes(dir + "/kinds.xml",
               Dossier("R.022", Entry("D1", "pack", "*.zip", "QUJD") + Entry("D2", "page", "*.HTM", "QUJD")
                                    + Entry("D3", "data.sas", "*.sas", "QUJD") + Entry("D4", "x", "*.a+b", "QUJD"))
                   .toUtf8());
    ASSERT_EQ(OpenFolder(dir), 1);
    const QString cache = GetCacheFolder() + "k/kinds/";
    const struct
    {
        const char* id;
        const char* file;
    } cases[] = {{"D1", "pack.zip"}, {"D2", "page.HTM"}, {"D3", "data.sas"}, {"D4", "x.bin"}};
    for (const auto& c : cases) {
        TLeafInfo* L = Leaf(c.id);
        ASSERT_TRUE(L) << c.id;
        ASSERT_TRUE(ExtractEAEULeafFile(L)) << c.id;
        EXPECT_EQ(L->url, cache + c.file);
        EXPECT_EQ(ReadAll(cache + c.file), QByteArray("ABC")) << c.id;
    }
}

TEST_F(EaeuFixture, OnlineFileTypeFollowsTheSameRule)
{
    const struct
    {
        const char* media;
        const char* docName;
        const char* type;
        const char* relativePath;
    } cases[] = {
        {"*.zip", "pack", ".zip", "D1/pack.zip"},   {"*.PDF", "a.PDF", ".PDF", "D1/a.PDF"},
        {"*.sas", "t.sas", ".sas", "D1/t.sas"},     {"", "cover", ".pdf", "D1/cover.pdf"},
        {"*pdf", "b", ".pdf", "D1/b.pdf"},          {"*.x/../y", "c", ".bin", "D1/c.bin"},
    };
    // ReadEAEULeaf is called directly with an online context, so no folder is opened and nothing
    // is split.
    TEAEUWorkContext ctx;
    ctx.Online = true;
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(Dossier("R.022", Entry("D1", c.docName, c.media, "QUJD"))));
        const QList<TXmlNode> entries = doc.DocumentElement().ChildElements("hccdo:RegistrationDossierDocDetails");
        ASSERT_EQ(entries.size(), 1);
        // The entry is read from the parsed text alone: there is no submission, and the dossier
        // path given here is never written.
        const std::unique_ptr<TLeafInfo> L = ReadEAEULeaf(entries.first(), nullptr, tmp.path() + "/d.xml", ctx);
        ASSERT_TRUE(L) << c.media;
        EXPECT_EQ(L->EAEU().EAEUFileType, QString::fromLatin1(c.type)) << c.media;
        // The relative path is the DocId as folder, then the document name with its extension,
        // added only when the name does not already end in it.
        EXPECT_EQ(L->relativePath, QString::fromLatin1(c.relativePath)) << c.media;
    }
}

// ---------------------------------------------------------------- base64

TEST_F(EaeuFixture, Base64IsStrictAndIgnoresLineBreaks)
{
    // Blanks and line breaks are skipped before groups of four are counted. Short groups, padding
    // inside or before data, data after padding, foreign characters and empty text are failures,
    // and a failure returns no bytes.
    const struct
    {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"QUJD", true, "ABC"},         {"QUI=", true, "AB"},         {"QQ==", true, "A"},
        {"QU\nJD\r\n", true, "ABC"},   {" Q U J D ", true, "ABC"},   {"QUJ", false, ""},
        {"QU=D", false, ""},           {"QQ==QUJD", false, ""},      {"QU*D", false, ""},
        {"", false, ""},               {"QQ=", false, ""},           {"=QUJ", false, ""},
    };
    for (const auto& c : cases) {
        // Starting with true means a decoder that fails without setting the flag is caught.
        bool ok = true;
        const QByteArray bytes = Base64StrToBytes(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(bytes, QByteArray(c.bytes)) << c.text;
    }
    // Line breaks that fall inside the 4096-character pieces change nothing.
    QByteArray data;
    // 6144 bytes are 2048 groups of three, which gives 8192 base64 characters without padding:
    // exactly two pieces of 4096.
    for (int i = 0; i < 6144; ++i)
        data.append(char(i * 7 % 251));
    const QByteArray b64 = data.toBase64();
    ASSERT_EQ(b64.size(), 8192);
    QByteArray wrapped;
    // A wrapped line has 78 characters with its break. Offset 8192 is thus 2 characters into a
    // line, after 7982 base64 characters, so a cut there splits a group of four.
    for (int i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + "\r\n";
    const QString target = tmp.path() + "/doc.bin";
    ASSERT_TRUE(Base64ToFile(QString::fromLatin1(b64), target));
    EXPECT_EQ(ReadAll(target), data);
    ASSERT_TRUE(Base64ToFile(QString::fromLatin1(wrapped), target));
    EXPECT_EQ(ReadAll(target), data);
    // A failed decode is a failure and leaves the old file.
    EXPECT_FALSE(Base64ToFile(QString::fromLatin1(wrapped.left(wrapped.size() - 5)), target));
    // The call above drops the last break and three characters, leaving 8189, which is no multiple
    // of four. Here the fault is the very last character, after all the good data has been read.
    EXPECT_FALSE(Base64ToFile(QString::fromLatin1(b64) + "!", target));
    EXPECT_FALSE(Base64ToFile(QString(), target));
    // After three failures the target still has the full earlier content, so a failed decode must
    // not truncate or replace the file.
    EXPECT_EQ(ReadAll(target), data);
}

// QUJDRA starts with a complete group for "ABC" but ends in half a group; the second document has
// no payload at all. Neither may leave a partial or empty file.
TEST_F(EaeuFixture, ADamagedDocumentIsNoSuccess)
{
    const QString dir = tmp.path() + "/bad";
    WriteBytes(dir + "/bad.xml",
               Dossier("R.022", Entry("D1", "a.pdf", "*.pdf", "QUJDRA") + Entry("D2", "b.pdf", "*.pdf", ""))
                   .toUtf8());
    // Opening still succeeds, since the payload is decoded only when a document is extracted.
    ASSERT_EQ(OpenFolder(dir), 1);
    for (const char* id : {"D1", "D2"}) {
        TLeafInfo* L = Leaf(id);
        ASSERT_TRUE(L);
        EXPECT_FALSE(ExtractEAEULeafFile(L)) << id;
        EXPECT_FALSE(QFileInfo::exists(L->url)) << id;
    }
}

// ---------------------------------------------------------------- order

TEST_F(EaeuFixture, LeafOrderAndLevelsCompareAsNumbers)
{
    // The values are chosen so that comparing text would give another order: as text "9" is
    // greater than "10", and 10 comes before 2.
    TLeafInfo a, b, c, d;
    a.EditEAEU().SubmissionSequence = "9";
    a.EditEAEU().EAEUOrderIndex = 10;
    b.EditEAEU().SubmissionSequence = "9";
    b.EditEAEU().EAEUOrderIndex = 2;
    c.EditEAEU().SubmissionSequence = "10";
    c.EditEAEU().EAEUOrderIndex = 0;
    d.EditEAEU().SubmissionSequence = "9";
    d.EditEAEU().EAEUOrderIndex = 9;
    QList<TLeafInfo*> list{&a, &b, &c, &d};
    SortEAEUAllLeafList(list);
    // The newest sequence comes first, then the order index upwards: c has sequence 10, and b, d
    // and a share sequence 9 with indexes 2, 9 and 10.
    EXPECT_EQ(list, (QList<TLeafInfo*>{&c, &b, &d, &a}));

    a.EditEAEU().EAEULeafNodeLevel = 10;
    b.EditEAEU().EAEULeafNodeLevel = 9;
    EXPECT_GT(CompareEAEULeavesByLevel(&a, &b), 0);
    b.EditEAEU().EAEULeafNodeLevel = 10;
    // Level and sequence are equal, so the result is 0 even though the order indexes are 10 and 2:
    // this comparison does not look at them.
    EXPECT_EQ(CompareEAEULeavesByLevel(&a, &b), 0);
    c.EditEAEU().EAEULeafNodeLevel = 10;
    // At equal levels the older sequence comes first, the reverse of the sort above.
    EXPECT_LT(CompareEAEULeavesByLevel(&a, &c), 0); // sequence 9 before 10
}

// The envelope comes from the header part only, read by the EAEU XPath mapping.
TEST_F(EaeuFixture, EnvelopeIsReadByItsMappingFromTheHeaderPart)
{
    CopyApp(false);
    const QString dossier = root + QStringLiteral("/2021/seq1.xml");
    // The part ends before the first document entry, so the envelope of a very large dossier can
    // be read without going through its payloads.
    const QByteArray part = ReadEAEUEnvelopePart(dossier);
    ASSERT_FALSE(part.isEmpty());
    EXPECT_TRUE(part.contains("EDOC-000001"));
    EXPECT_FALSE(part.contains("RegistrationDossierDocDetails"));
    EXPECT_FALSE(part.contains("DocCopyBinaryText"));
    EXPECT_LT(part.size(), 2000);
    // A file that cannot be read gives an empty part, not a partial one.
    EXPECT_TRUE(ReadEAEUEnvelopePart(tmp.path() + QStringLiteral("/missing.xml")).isEmpty());

    // Only the dossier path is set: ParseEAEUMetaData needs nothing else from the submission and
    // fills its envelope list and application number.
    TSubmissionInfo S;
    S.EAEUXMLNotBinary = dossier;
    parser->ParseEAEUMetaData(&S);
    ASSERT_EQ(S.EnvelopeList.Count(), 1);
    // The list holds envelopes by their base type; the cast gives null if another kind was
    // created.
    const auto* E = dynamic_cast<const TEAEUEnvelope*>(S.EnvelopeList.Items(0));
    ASSERT_TRUE(E);
    EXPECT_EQ(E->ApplicationID, QStringLiteral("APP-2021-7"));
    EXPECT_EQ(E->DocId, QStringLiteral("EDOC-000001"));
    EXPECT_EQ(E->UnifiedCountryCode, QStringLiteral("AM"));
    EXPECT_EQ(S.ApplicationNumber, QStringLiteral("APP-2021-7"));

    // Another mapping file gives other values: the fields follow the file.
    const QString programData = tmp.path() + QStringLiteral("/program/");
    // The whole mapping folder is copied first, so that only the EAEU file differs from the normal
    // program data.
    CopyTree(QStringLiteral(CORVANE_PROGRAM_DATA "/system/XPath"), programData + QStringLiteral("system/XPath"));
    WriteBytes(programData + QStringLiteral("system/XPath/XPATH_EAEU.ini"),
               "[TEAEUEnvelope]\nApplicationID=hcsdo:RegistrationNumberId\nDocId=csdo:EDocId\n");
    SetAppDirOverride(programData);
    TSubmissionInfo T;
    T.EAEUXMLNotBinary = dossier;
    parser->ParseEAEUMetaData(&T);
    // The override outlives this test, so it is put back before the next ASSERT, which could leave
    // the function early and hand the changed mapping to later tests.
    SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
    ASSERT_EQ(T.EnvelopeList.Count(), 1);
    // The new mapping takes ApplicationID from the registration number, so the same dossier now
    // gives RN-77 where it gave APP-2021-7 before.
    EXPECT_EQ(T.ApplicationNumber, QStringLiteral("RN-77"));
}
