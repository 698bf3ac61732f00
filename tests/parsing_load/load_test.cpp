// Folder scan, application build and the loading of the samples.

#include "parsefixture.h"

#include "core/settings/settings.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <functional>

// Drives the parser from folders on disk to the loaded application and checks what it keeps and
// what it reports. Most tests write a folder tree in a temporary directory or take a sample, call
// OpenApplication or OpenSequence, then read ApplicationInfo, BackboneInfoManager and the
// services' broken-submissions list. Others feed the same pipeline by hand, with
// AddToBackboneInfoList followed by BuildInternalAppInfo, or with GetSubmissionInfoByBackboneInfo
// for one index. A report in the broken list takes two entries, the message with a carriage return
// and the path, then an empty string, so the expected lists are built in pairs.
TEST_F(ParseFixture, ConstructionSetsRunLongState)
{
    EXPECT_TRUE(parser->SaveCompiledToc);
    EXPECT_FALSE(parser->DownloadSTFFinished);
    EXPECT_EQ(parser->STFFileVersion, QStringLiteral("2.2"));
    EXPECT_EQ(parser->HandshakeMsgProtocolType, ptNone);
    // An ASSERT, because the element reads below would run past the end of a shorter list. An
    // index equals its number padded to four digits: 42 gives "0042".
    ASSERT_EQ(parser->arrSequences.size(), 10000);
    EXPECT_EQ(parser->arrSequences[0], QStringLiteral("0000"));
    EXPECT_EQ(parser->arrSequences[42], QStringLiteral("0042"));
    EXPECT_EQ(parser->arrSequences[1205], QStringLiteral("1205"));
    EXPECT_EQ(parser->arrSequences[9999], QStringLiteral("9999"));
    EXPECT_EQ(parser->arrSequences[9999], QStringLiteral("9999"));
    EXPECT_EQ(parser->BackboneInfoManager->STFFileTagTitleURL,
              GetSystemDir() + QStringLiteral("STF-Valid-Values-Latest.xml"));
    // Before anything is loaded the current sequence is an empty object, not null, so its fields
    // can be read at once. ClearApplicationInfo has to bring this state back.
    ASSERT_TRUE(parser->SubmissionInfo);
    EXPECT_TRUE(parser->SubmissionInfo->SequenceNumber.isEmpty());
    // The settings were read from the shipped system folder.
    EXPECT_FALSE(parser->UserSettings->LanguageFileName.isEmpty());
}

TEST_F(ParseFixture, FolderScanListsSequencesAndBrokenFoldersExactly)
{
    const QString root = ParsingData(QStringLiteral("scan-app"));
    OpenApplication(root);

    // Every folder with a valid index.xml becomes a sequence, in name order
    // (the list is sorted newest first afterwards).
    TBackboneInfoManager& m = *parser->BackboneInfoManager;
    // Stops the test here if the scan found fewer entries, since the lookups by index below
    // dereference their result directly.
    ASSERT_EQ(m.GetBackboneInfoCount(), 3);
    EXPECT_EQ(m.GetBackboneInfoByIndex(0)->seqFolderName, QStringLiteral("0000"));
    EXPECT_EQ(m.GetBackboneInfoByIndex(1)->seqFolderName, QStringLiteral("0001"));
    // A folder name need not be a number: any folder with a usable index.xml counts, and its name
    // serves as the sequence number.
    EXPECT_EQ(m.GetBackboneInfoByIndex(2)->seqFolderName, QStringLiteral("extra"));
    EXPECT_EQ(m.GetBackboneInfoByIndex(1)->BackboneUrl, root + QStringLiteral("/0001/index.xml"));
    // The root URL ends with a slash while the application root passed in does not. Entries built
    // by hand in the later tests follow the same form.
    EXPECT_EQ(m.GetBackboneInfoByIndex(1)->BackboneRootUrl, root + QStringLiteral("/0001/"));
    EXPECT_EQ(m.GetBackboneInfoByIndex(1)->PrimaryApplicationRoot, QStringLiteral("scan-app"));

    // Letters come after digits in character order, so a descending sort puts "extra" before
    // "0001". The manager's own list, checked above, stays ascending.
    EXPECT_EQ(SequenceNumbers(), (QStringList{"extra", "0001", "0000"}));
    const QStringList expected{Text("log.index.xml.not.exist") + QStringLiteral("\r") + root + QStringLiteral("/util"),
                               QString()};
    // Without this check a missing text would go unnoticed, because the expected line is built
    // from the same lookup and both sides would carry the same empty message.
    EXPECT_FALSE(Text("log.index.xml.not.exist").isEmpty());
    EXPECT_EQ(services->BrokenSubmissionsInfoList(), expected);

    const TApplicationInfo& A = *parser->ApplicationInfo;
    EXPECT_EQ(A.AppFolderName, QStringLiteral("scan-app"));
    EXPECT_EQ(A.PhysicalFolderName, QStringLiteral("scan-app"));
    EXPECT_EQ(A.Region, QStringLiteral("eu"));
    EXPECT_EQ(A.RegionDtdVersion, QStringLiteral("3.0.1"));
    EXPECT_FALSE(A.IsMixedDtd);
    EXPECT_TRUE(parser->isLoadType);
    // Progress: 5 after the scan, then per sequence, 20 at the end.
    EXPECT_EQ(services->LoadingPosition, 20);
    // Only a lower bound, so additional progress steps do not break the test.
    EXPECT_GE(services->SetLoadingProgressCount, 5);
}

TEST_F(ParseFixture, SingleSequenceOpenNamesApplicationAndSequenceFolders)
{
    // The trailing slash matters: seqFolderName keeps it as "0001/", while the sequence number
    // below comes out without it.
    const QString seq = ParsingData(QStringLiteral("scan-app/0001/"));
    OpenSequence(seq);
    TBackboneInfoManager& m = *parser->BackboneInfoManager;
    ASSERT_EQ(m.GetBackboneInfoCount(), 1);
    // SingleBackboneInfo is dereferenced in the next checks, so a null has to end the test here.
    ASSERT_TRUE(m.SingleBackboneInfo);
    EXPECT_EQ(m.SingleBackboneInfo->seqFolderName, QStringLiteral("0001/"));
    EXPECT_EQ(m.SingleBackboneInfo->BackboneUrl, seq + QStringLiteral("index.xml"));
    EXPECT_EQ(m.BackboneType, btSubmission);
    // Only the sequence folder was passed in; the application name is that of its parent folder.
    EXPECT_EQ(parser->ApplicationInfo->AppFolderName, QStringLiteral("scan-app"));
    EXPECT_EQ(SequenceNumbers(), QStringList{QStringLiteral("0001")});
    EXPECT_EQ(parser->SubmissionInfo->SequenceNumber, QStringLiteral("0001"));
    EXPECT_TRUE(services->BrokenSubmissionsInfoList().isEmpty());
}

TEST_F(ParseFixture, SequenceAddedTwiceIsKeptOnce)
{
    const QString root = ParsingData(QStringLiteral("scan-app"));
    OpenApplication(root);
    // Describes a folder that OpenApplication has already loaded, so the manager is handed the
    // same backbone a second time.
    auto again = std::make_unique<TBackboneInfo>();
    again->seqFolderName = QStringLiteral("0001");
    again->BackboneUrl = root + QStringLiteral("/0001/index.xml");
    again->BackboneRootUrl = root + QStringLiteral("/0001/");
    again->InProcessType = iptInProcess;
    // Ownership moves to the manager here, and the local pointer is null afterwards.
    parser->BackboneInfoManager->AddToBackboneInfoList(std::move(again));
    // This is the second build on an application that is already filled. It must neither list 0001
    // twice nor lose the other sequences.
    parser->BuildInternalAppInfo();
    EXPECT_EQ(SequenceNumbers(), (QStringList{"extra", "0001", "0000"}));
    // The parser never refers to a dropped sequence.
    EXPECT_GE(parser->ApplicationInfo->GetIndexBySubmission(parser->SubmissionInfo), 0);
}

// Module-1 versions of the sequences -> mixed flag and greatest version (text order).
struct TVersionCase
{
    // The position in the list is the sequence number, so the first version goes to folder 0000
    // and the second to 0001.
    QStringList versions; // "" : no regional file
    // True as soon as two sequences differ. A sequence without a version also counts as different
    // from one that has a version.
    bool mixed;
    QString maxVersion;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// TVersionCase. A failing case is then shown by its versions, such as "3.3,3.10", instead of raw
// bytes.
inline void PrintTo(const TVersionCase& c, std::ostream* os)
{
    *os << c.versions.join(QLatin1Char(',')).toStdString();
}

// Joins the parser fixture with the parameter source, so the test body can use both the fixture
// members and GetParam().
class VersionTable : public ParseFixture, public ::testing::WithParamInterface<TVersionCase>
{
};

TEST_P(VersionTable, MixedAndMaxVersion)
{
    const TVersionCase& c = GetParam();
    const QString root = tmp.path() + QStringLiteral("/app");
    for (int i = 0; i < c.versions.size(); ++i) {
        // The number is padded to four digits in base 10, so i = 1 gives the folder "/0001".
        const QString seq = root + QStringLiteral("/%1").arg(i, 4, 10, QLatin1Char('0'));
        // The index names the regional file even when the case has none, so an empty version
        // leaves a reference to a file that does not exist.
        WriteTextFile(seq + QStringLiteral("/index.xml"), IndexXml(QStringLiteral("m1/us/us-regional.xml")));
        if (!c.versions[i].isEmpty())
            WriteTextFile(seq + QStringLiteral("/m1/us/us-regional.xml"),
                          QStringLiteral("<fda-regional:fda-regional dtd-version=\"%1\"><admin/><m1-regional/>"
                                         "</fda-regional:fda-regional>")
                              .arg(c.versions[i]));
    }
    OpenApplication(root);
    const TApplicationInfo& A = *parser->ApplicationInfo;
    // A sequence whose regional file is missing still counts as a submission; it only lacks a
    // version.
    EXPECT_EQ(A.GetSubmissionCount(), c.versions.size());
    EXPECT_EQ(A.IsMixedDtd, c.mixed);
    EXPECT_EQ(A.MaxRegionalDTDVersion, c.maxVersion);
    EXPECT_EQ(A.Region, QStringLiteral("us"));
}

// The second case pins down the text order: "3.3" and "3.10" first differ at the third character,
// and '3' is greater than '1', so "3.3" wins although ten is the larger number.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTable,
    ::testing::Values(TVersionCase{{"2.01", "2.3"}, true, "2.3"}, TVersionCase{{"3.3", "3.10"}, true, "3.3"},
                      TVersionCase{{"2.01", "2.01"}, false, "2.01"},
                      // A missing regional file gives the empty us root: no version.
                      TVersionCase{{"", "2.01"}, true, "2.01"}, TVersionCase{{"3.3"}, false, "3.3"}));

// Sequence 0000 refers to a regional file that is never written, so it has no version; 0001
// carries 2.01. Adding them one at a time shows that isLoadType stays false after the first build
// and turns true only with the second.
TEST_F(ParseFixture, TitleLanguageAndCodeListsWaitForTheFirstVersionedSequence)
{
    const QString root = tmp.path() + QStringLiteral("/app");
    WriteTextFile(root + QStringLiteral("/0000/index.xml"), IndexXml(QStringLiteral("m1/us/us-regional.xml")));
    WriteTextFile(root + QStringLiteral("/0001/index.xml"), IndexXml(QStringLiteral("m1/us/us-regional.xml")));
    WriteTextFile(root + QStringLiteral("/0001/m1/us/us-regional.xml"),
                  QStringLiteral("<fda-regional:fda-regional dtd-version=\"2.01\"><admin/><m1-regional/>"
                                 "</fda-regional:fda-regional>"));
    int asked = 0;
    QString askedRegion;
    parser->TocLanguagePrompt = [&](TNodeTitleLanguage* saved, const TNodeTitleLanguage*) {
        ++asked;
        askedRegion = saved ? saved->Region : QString();
        return false;
    };
    // OpenApplication would scan both folders at once. Setting the manager and the flag by hand
    // lets the sequences arrive separately.
    parser->BackboneInfoManager->BackboneType = btApplication;
    parser->isLoadType = false;
    parser->BackboneInfoManager->ClearBackboneInfoList();
    // Makes an entry of the same shape as the scan does, with the full path of index.xml and a
    // root that ends with a slash, and gives it to the manager.
    auto add = [&](const QString& seq) {
        auto b = std::make_unique<TBackboneInfo>();
        b->seqFolderName = seq;
        b->BackboneUrl = root + QLatin1Char('/') + seq + QStringLiteral("/index.xml");
        b->BackboneRootUrl = root + QLatin1Char('/') + seq + QLatin1Char('/');
        parser->BackboneInfoManager->AddToBackboneInfoList(std::move(b));
    };
    add(QStringLiteral("0000"));
    parser->BuildInternalAppInfo();
    EXPECT_FALSE(parser->isLoadType); // the only sequence has no version
    add(QStringLiteral("0001"));
    parser->BuildInternalAppInfo();
    EXPECT_TRUE(parser->isLoadType);
    // 0000 was in the list for both builds and still counts once.
    EXPECT_EQ(parser->ApplicationInfo->GetSubmissionCount(), 2);
}

TEST_F(ParseFixture, BadInputNeverStopsTheLoad)
{
    const QString root = tmp.path() + QStringLiteral("/app");
    const QString good = IndexXml(QStringLiteral("m1/eu/eu-regional.xml"));
    // 0000: fine. 0001: regional file is not XML. 0002: unknown regional root.
    // 0003: truncated index (what was read is kept). 0004: empty folder.
    // 0005: regional file missing. 0006: huge title.
    for (const char* s : {"0000", "0001", "0002", "0003", "0005", "0006"})
        WriteTextFile(root + QLatin1Char('/') + QLatin1String(s) + QStringLiteral("/index.xml"), good);
    // Used for 0000 and 0006, the two sequences whose regional file is complete.
    const QString regional = QStringLiteral(
        "<eu:eu-backbone dtd-version=\"3.0.1\"><eu-envelope/><m1-eu><m1-0-cover/></m1-eu></eu:eu-backbone>");
    WriteTextFile(root + QStringLiteral("/0000/m1/eu/eu-regional.xml"), regional);
    WriteTextFile(root + QStringLiteral("/0001/m1/eu/eu-regional.xml"), QStringLiteral("not xml at all"));
    WriteTextFile(root + QStringLiteral("/0002/m1/eu/eu-regional.xml"),
                  QStringLiteral("<mystery dtd-version=\"9\"><a/><b/></mystery>"));
    // Overwrites the complete index written by the loop. The cut falls inside the href of the
    // regional file, which is why a report below ends in "m1/eu/eu-". A change to the text made by
    // IndexXml moves the cut and with it that expected path.
    WriteTextFile(root + QStringLiteral("/0003/index.xml"), good.left(good.size() / 2 + 40));
    QDir().mkpath(root + QStringLiteral("/0004"));
    // Two mebibytes, that is 2,097,152 characters. The title has to arrive at full length, as the
    // size check below shows.
    const QString huge(2 * 1024 * 1024, QLatin1Char('x'));
    WriteTextFile(root + QStringLiteral("/0006/index.xml"),
                  IndexXml(QStringLiteral("m1/eu/eu-regional.xml"),
                           QStringLiteral("<m2-3-quality-overall-summary><leaf ID=\"h\" xlink:href=\"a.pdf\"><title>")
                               + huge + QStringLiteral("</title></leaf></m2-3-quality-overall-summary>")));
    WriteTextFile(root + QStringLiteral("/0006/m1/eu/eu-regional.xml"), regional);

    QElapsedTimer t;
    t.start();
    OpenApplication(root);
    // A coarse limit in milliseconds that catches a load which hangs or grows out of proportion;
    // it is no measure of speed.
    EXPECT_LT(t.elapsed(), 10000);

    // 0001 is dropped (unreadable regional file); the others open.
    EXPECT_EQ(SequenceNumbers(), (QStringList{"0006", "0005", "0003", "0002", "0000"}));
    const TApplicationInfo& A = *parser->ApplicationInfo;
    // The index of 0002 points to m1/eu, but the unknown root element of the regional file makes
    // the region "us".
    EXPECT_EQ(A.GetSubmissionBySequenceNum(QStringLiteral("0002"))->Region, QStringLiteral("us"));
    // With no regional file to read, 0005 still gets the region "eu", and only its version stays
    // empty.
    EXPECT_EQ(A.GetSubmissionBySequenceNum(QStringLiteral("0005"))->Region, QStringLiteral("eu"));
    EXPECT_TRUE(A.GetSubmissionBySequenceNum(QStringLiteral("0005"))->M1DTDVersion.isEmpty());
    const TSubmissionInfo* big = A.GetSubmissionBySequenceNum(QStringLiteral("0006"));
    ASSERT_EQ(big->OwnedLeaves.Count(), 1);
    // Comparing the sizes keeps a failure readable; a mismatch of the strings themselves would
    // print millions of characters.
    EXPECT_EQ(big->OwnedLeaves[0]->title.size(), huge.size());
    // Each loss is reported.
    const auto line = [&](const char* key, const QString& rel) {
        return Text(key) + QStringLiteral("\r") + root + QLatin1Char('/') + rel;
    };
    // The order counts. The folder without an index comes first, then the sequences in ascending
    // number. 0003 gives two reports, one for the partial read and one for its cut reference;
    // 0000, 0002 and 0006 give none.
    const QStringList expected{line("log.index.xml.not.exist", "0004"),
                               QString(),
                               line("log.open.main.bb.error", "0001/m1/eu/eu-regional.xml"),
                               QString(),
                               line("log.xml.read.in.part", "0003/index.xml"),
                               QString(),
                               // the href as far as the cut index holds it
                               line("log.regional.not.exist", "0003/m1/eu/eu-"),
                               QString(),
                               line("log.regional.not.exist", "0005/m1/eu/eu-regional.xml"),
                               QString()};
    // Joining with a bar makes the empty entries visible, and the standard strings print as plain
    // text when the check fails.
    EXPECT_EQ(services->BrokenSubmissionsInfoList().join(u'|').toStdString(), expected.join(u'|').toStdString());
}

// A copy of the EU sample with one fault: what the opening warnings list.
TEST_F(ParseFixture, EveryBrokenSequenceOfTheEuSampleIsReported)
{
    // The part of each path after the source folder is appended to the target, leading slash
    // included: "/0001/index.xml" lands in to + "/0001/index.xml". The source must therefore be
    // given without a trailing slash.
    const auto copyTree = [](const QString& from, const QString& to) {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString target = to + f.mid(from.size());
            // QFile::copy does not create folders, so the parent has to exist first.
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(f, target);
        }
    };
    // ReadWrite keeps the existing content, whereas opening with WriteOnly would empty the file
    // before its size is read. The ASSERT leaves only this lambda; the calling test carries on.
    const auto cutInHalf = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2);
    };
    const struct
    {
        const char* what;
        // Receives the root of the copied application and damages it before the parser opens it.
        std::function<void(const QString& app)> fault;
        // Here the removal of 0001 gives no report, while in a whole application its absence is
        // reported because other sequences modify its documents.
        bool single; // 0003 opened alone
        QStringList lines; // key, then the path below the application
        QStringList sequences;
    } cases[] = {
        {"the sample as it is", [](const QString&) {}, false, {}, {"0003", "0002", "0001", "0000"}},
        {"an index cut in half", [&](const QString& a) { cutInHalf(a + "/0002/index.xml"); }, false,
         {"log.xml.read.in.part", "0002/index.xml"}, {"0003", "0002", "0001", "0000"}},
        {"an index deleted", [](const QString& a) { QFile::remove(a + "/0001/index.xml"); }, false,
         {"log.index.xml.not.exist", "0001", "log.sequence.not.in.application", "0001"}, {"0003", "0002", "0000"}},
        {"a regional file deleted", [](const QString& a) { QFile::remove(a + "/0003/m1/eu/eu-regional.xml"); },
         false, {"log.regional.not.exist", "0003/m1/eu/eu-regional.xml"}, {"0003", "0002", "0001", "0000"}},
        {"a regional file unreadable",
         [](const QString& a) { WriteTextFile(a + "/0001/m1/eu/eu-regional.xml", QStringLiteral("\x01 not xml")); },
         false,
         {"log.open.main.bb.error", "0001/m1/eu/eu-regional.xml", "log.sequence.not.in.application", "0001"},
         {"0003", "0002", "0000"}},
        {"a regional file cut in half", [&](const QString& a) { cutInHalf(a + "/0000/m1/eu/eu-regional.xml"); },
         false, {"log.xml.read.in.part", "0000/m1/eu/eu-regional.xml"}, {"0003", "0002", "0001", "0000"}},
        {"a sequence folder copied under another number",
         [&](const QString& a) { copyTree(a + "/0003", a + "/0004"); }, false,
         {"log.sequence.number.twice", "0004/index.xml"}, {"0003", "0002", "0001", "0000"}},
        {"a single sequence whose modified sequences are missing",
         [](const QString& a) { QDir(a + "/0001").removeRecursively(); }, true, {}, {"0003"}},
    };
    // One parser serves all the rows, and each row expects only its own reports, so every open
    // must begin with an empty broken list and drop the previous application.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory in each turn, removed at the end of it, so the fault of one row never
        // reaches the next.
        QTemporaryDir dir;
        const QString app = dir.path() + QStringLiteral("/eu-app");
        copyTree(SampleApp(QStringLiteral("eu-app")), app);
        c.fault(app);
        if (c.single)
            OpenSequence(app + QStringLiteral("/0003"));
        else
            OpenApplication(app);
        QStringList expected;
        // Takes two entries per turn, key and path. The bound keeps c.lines[i + 1] inside the
        // list, and an empty list gives no expected reports.
        for (int i = 0; i + 1 < c.lines.size(); i += 2) {
            QString text = Text(c.lines[i].toLatin1().constData());
            // Folder 0004 is a plain copy of 0003, so its files still carry the number 0003. That
            // number goes into the message, while the reported path names folder 0004.
            if (c.lines[i] == QLatin1String("log.sequence.number.twice"))
                text.replace(QStringLiteral("%s"), QStringLiteral("0003"));
            if (c.lines[i] == QLatin1String("log.sequence.not.in.application")) {
                // 0002 and 0003 each modify one document of 0001.
                text.replace(text.indexOf(QStringLiteral("%s")), 2, QStringLiteral("0001"));
                // The text has two "%s" markers with different values. Replacing by position fills
                // one at a time: once the first holds the sequence number, indexOf finds the
                // second, which takes the document count.
                text.replace(text.indexOf(QStringLiteral("%s")), 2, QStringLiteral("2"));
            }
            expected << text + QStringLiteral("\r") + app + QLatin1Char('/') + c.lines[i + 1] << QString();
        }
        EXPECT_EQ(services->BrokenSubmissionsInfoList().join(u'|').toStdString(), expected.join(u'|').toStdString());
        EXPECT_EQ(SequenceNumbers(), c.sequences);
    }
}

// Calls the reader for one backbone without a scan, to separate two failures that both return
// null: an index that exists but cannot be parsed is reported, an index that is not there is not.
TEST_F(ParseFixture, UnreadableIndexGivesBrokenLinesAndNoSequence)
{
    const QString root = tmp.path() + QStringLiteral("/app");
    WriteTextFile(root + QStringLiteral("/0000/index.xml"), IndexXml(QStringLiteral("m1/us/us-regional.xml")));
    auto b = std::make_unique<TBackboneInfo>();
    b->seqFolderName = QStringLiteral("0000");
    b->BackboneRootUrl = root + QStringLiteral("/0000/");
    b->BackboneUrl = b->BackboneRootUrl + QStringLiteral("index.xml");
    WriteTextFile(b->BackboneUrl, QStringLiteral("\x01\x02 garbage"));
    // Cleared so that the comparison below sees only what this one call adds.
    services->BrokenSubmissionsInfoList().clear();
    // The test keeps ownership of the entry and passes a plain pointer, which lets it change the
    // URL and use the same entry again below.
    EXPECT_FALSE(parser->GetSubmissionInfoByBackboneInfo(b.get()));
    const QStringList expected{Text("msg.open.index.xml.failed") + QStringLiteral("\r") + b->BackboneUrl, QString()};
    EXPECT_EQ(services->BrokenSubmissionsInfoList(), expected);
    // A missing backbone file: null, silently.
    b->BackboneUrl = root + QStringLiteral("/none/index.xml");
    services->BrokenSubmissionsInfoList().clear();
    EXPECT_FALSE(parser->GetSubmissionInfoByBackboneInfo(b.get()));
    EXPECT_TRUE(services->BrokenSubmissionsInfoList().isEmpty());
}

TEST_F(ParseFixture, LoadsTheEuSample)
{
    OpenApplication(SampleApp(QStringLiteral("eu-app")));
    const TApplicationInfo& A = *parser->ApplicationInfo;
    EXPECT_EQ(SequenceNumbers(), (QStringList{"0003", "0002", "0001", "0000"}));
    EXPECT_EQ(A.Region, QStringLiteral("eu"));
    EXPECT_EQ(A.RegionDtdVersion, QStringLiteral("3.0.1"));
    EXPECT_EQ(A.MaxRegionalDTDVersion, QStringLiteral("3.0.1"));
    EXPECT_FALSE(A.IsMixedDtd);
    EXPECT_TRUE(A.ContainSTF);
    EXPECT_TRUE(services->BrokenSubmissionsInfoList().isEmpty());
    // Checks hold for every sequence, not only the current one, so a fault in an older sequence
    // shows up too.
    for (const TSubmissionInfo* s : A.SubmissionList) {
        EXPECT_EQ(s->Region, QStringLiteral("eu"));
        EXPECT_EQ(s->DTDVersion, QStringLiteral("3.2"));
        EXPECT_TRUE(s->RegionXmlFileName.endsWith(s->SequenceNumber + QStringLiteral("/m1/eu/eu-regional.xml")))
            << s->RegionXmlFileName.toStdString();
        EXPECT_FALSE(s->RegionXmlCheckSum.isEmpty());
        EXPECT_GE(s->SectionsList.Count(), 2);
        // Every document reference of the sample exists on disk.
        for (const TLeafInfo* l : s->OwnedLeaves) {
            // A leaf points back to the submission that owns it, even when it modifies a document
            // of an earlier sequence.
            EXPECT_EQ(l->SubmInfo, s);
            if (l->operation == QLatin1String("delete"))
                continue; // no document
            EXPECT_TRUE(QFileInfo::exists(l->url)) << l->url.toStdString() << " " << l->xlink_href.toStdString();
            EXPECT_EQ(l->SubmInfo, s);
            // The relative path starts at the application folder, so its first part is the folder
            // of the sequence itself, as in "0003/".
            EXPECT_TRUE(l->relativePath.startsWith(s->SequenceNumber + QLatin1Char('/'))) << l->relativePath.toStdString();
        }
    }
    // Opening an application makes the newest sequence current. This compares pointers: it must be
    // the very object in the application's list, not a copy.
    EXPECT_EQ(parser->SubmissionInfo, A.GetSubmissionBySequenceNum(QStringLiteral("0003")));
}

TEST_F(ParseFixture, LoadsTheUsSample)
{
    OpenApplication(SampleApp(QStringLiteral("us-app")));
    const TApplicationInfo& A = *parser->ApplicationInfo;
    EXPECT_EQ(SequenceNumbers(), (QStringList{"0001", "0000"}));
    EXPECT_EQ(A.Region, QStringLiteral("us"));
    EXPECT_EQ(A.RegionDtdVersion, QStringLiteral("3.3"));
    EXPECT_TRUE(A.ContainsUS33Sequence);
    EXPECT_FALSE(A.IsMixedDtd);
    EXPECT_EQ(A.MaxSeqNum, QStringLiteral("0001"));
    // The forms were moved into a first m1-1-forms section.
    const TSubmissionInfo* s0 = A.GetSubmissionBySequenceNum(QStringLiteral("0000"));
    ASSERT_TRUE(s0);
    // The node gives no section type by itself, so the cast relies on the first node being a
    // section. The tag name is checked straight after.
    const auto* m1 = static_cast<const TSectionInfo*>(s0->SectionsList[0]->objeCTD);
    EXPECT_EQ(m1->TagName, QStringLiteral("m1-regional"));
    // Ends the test before the first child is read from an empty list.
    ASSERT_GE(m1->ChildECTDsList.Count(), 1);
    EXPECT_EQ(static_cast<const TSectionInfo*>(m1->ChildECTDsList[0]->objeCTD)->TagName,
              QStringLiteral("m1-1-forms"));
    for (const TSubmissionInfo* s : A.SubmissionList)
        for (const TLeafInfo* l : s->OwnedLeaves)
            EXPECT_TRUE(QFileInfo::exists(l->url)) << l->url.toStdString();
}

TEST_F(ParseFixture, ClearApplicationInfoDropsReferences)
{
    OpenApplication(SampleApp(QStringLiteral("us-app")));
    // The sequences go away with the application, so SubmissionInfo must be pointed at an empty
    // object again. The us sample had filled the region and set the 3.3 flag, so the checks below
    // prove a real reset.
    parser->ClearApplicationInfo();
    EXPECT_EQ(parser->ApplicationInfo->GetSubmissionCount(), 0);
    ASSERT_TRUE(parser->SubmissionInfo);
    EXPECT_TRUE(parser->SubmissionInfo->SequenceNumber.isEmpty());
    EXPECT_TRUE(parser->ApplicationInfo->Region.isEmpty());
    EXPECT_FALSE(parser->ApplicationInfo->ContainsUS33Sequence);
}

TEST_F(ParseFixture, UsDrugNames)
{
    // No application is opened here, so the region is set by hand.
    parser->ApplicationInfo->Region = QStringLiteral("us");
    TSubmissionInfo s;
    // Each call appends to the same submission, so the products build up from one check to the
    // next.
    auto add = [&](const char* name, const char* type) {
        TProductName* p = s.ProductNameList.Emplace();
        p->ProdName = QString::fromLatin1(name);
        p->ProdType = QString::fromLatin1(type);
    };
    EXPECT_EQ(parser->BuildDrugNames(&s), QString());
    add("Corimavex", "proprietary");
    EXPECT_EQ(parser->BuildDrugNames(&s), QStringLiteral("Corimavex"));
    add("cx-12", "code");
    // The proprietary name leads and the code name follows in parentheses.
    EXPECT_EQ(parser->BuildDrugNames(&s), QStringLiteral("Corimavex (cx-12)"));
    add("corimab", "established");
    add("corimab", "established"); // already contained
    // An established name takes the place of the code name in the parentheses, so "cx-12"
    // disappears although it is still in the list. The name added twice appears once.
    EXPECT_EQ(parser->BuildDrugNames(&s), QStringLiteral("Corimavex (corimab)"));
    // The result is returned and also stored in the submission.
    EXPECT_EQ(s.ProductNameString, QStringLiteral("Corimavex (corimab)"));
}

// By hand: --gtest_also_run_disabled_tests --gtest_filter=*LargeApplication*
TEST_F(ParseFixture, DISABLED_LargeApplicationTiming)
{
    // 300 sequences of 300 leaves make 90,000 leaves.
    const int sequences = 300, leaves = 300;
    const QString root = tmp.path() + QStringLiteral("/big");
    const QString regional = QStringLiteral(
        "<eu:eu-backbone dtd-version=\"3.0.1\"><eu-envelope/><m1-eu><m1-0-cover><specific country=\"ema\">"
        "<leaf ID=\"c\" xlink:href=\"10-cover/c.pdf\"><title>Cover</title></leaf></specific></m1-0-cover></m1-eu>"
        "</eu:eu-backbone>");
    for (int s = 0; s < sequences; ++s) {
        QString body;
        // The leaves rotate through twenty section tags: l = 42 goes into m2-2 with the ID "l42"
        // and the file m2/f42.pdf. Each arg call fills all the places of its marker. The PDF files
        // themselves are never written, so only references are loaded.
        for (int l = 0; l < leaves; ++l)
            body += QStringLiteral("<m2-%1><leaf ID=\"l%2\" operation=\"new\" checksum=\"x\" xlink:href=\"m2/f%2.pdf\">"
                                   "<title>Leaf %2</title></leaf></m2-%1>")
                        .arg(l % 20)
                        .arg(l);
        const QString seq = root + QStringLiteral("/%1").arg(s, 4, 10, QLatin1Char('0'));
        WriteTextFile(seq + QStringLiteral("/index.xml"), IndexXml(QStringLiteral("m1/eu/eu-regional.xml"), body));
        WriteTextFile(seq + QStringLiteral("/m1/eu/eu-regional.xml"), regional);
    }
    QElapsedTimer t;
    // Started after the files are written, so the time covers the load alone.
    t.start();
    OpenApplication(root);
    const qint64 load = t.elapsed();
    // Confirms that every sequence was loaded; a load that stopped early would give a misleadingly
    // short time.
    EXPECT_EQ(parser->ApplicationInfo->GetSubmissionCount(), sequences);
    // The time is printed and not checked, since it depends on the machine.
    std::printf("load of %d x %d leaves: %lld ms\n", sequences, leaves, static_cast<long long>(load));
}
