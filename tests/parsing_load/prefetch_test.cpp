// Reading the sequences' files ahead of a build on worker threads.

#include "parsefixture.h"

#include "parsing/sequenceprefetch.h"

#include <QStringList>

#include <vector>

namespace {

// A sequence folder with its index.xml naming regionalHref, and the regional
// file written at regionalOnDisk (nothing written when empty).
void WriteSequence(const QString& folder, const QString& regionalHref, const QString& regionalOnDisk)
{
    WriteTextFile(folder + QStringLiteral("index.xml"),
                  IndexXml(regionalHref, QStringLiteral("<leaf ID=\"a\" operation=\"new\" xlink:href=\"m2/a.pdf\">"
                                                        "<title>A</title></leaf>")));
    if (!regionalOnDisk.isEmpty())
        WriteTextFile(folder + regionalOnDisk,
                      QStringLiteral("<?xml version=\"1.0\"?><fda-regional:fda-regional "
                                     "xmlns:fda-regional=\"http://www.ich.org/fda\" dtd-version=\"2.01\">"
                                     "<admin/><m1-regional/></fda-regional:fda-regional>"));
}

// What a build keeps of a sequence, as text, to compare two builds.
QStringList Digest(const TApplicationInfo& A)
{
    QStringList lines;
    for (const TSubmissionInfo* s : A.SubmissionList) {
        lines << s->SequenceNumber + QLatin1Char('|') + s->Region + QLatin1Char('|') + s->RegionXmlFileName
                + QLatin1Char('|') + s->RegionXmlCheckSum + QLatin1Char('|') + s->M1DTDVersion + QLatin1Char('|')
                + QString::number(s->SectionsList.Count()) + QLatin1Char('|')
                + QString::number(s->EnvelopeList.Count());
        for (const TLeafInfo* l : s->OwnedLeaves)
            lines << l->ID + QLatin1Char('|') + l->operation + QLatin1Char('|') + l->url + QLatin1Char('|')
                    + l->containerFile + QLatin1Char('|') + l->relativePath + QLatin1Char('|') + l->title
                    + QLatin1Char('|') + l->parentSecProperties + QLatin1Char('|') + l->SectionNodeName
                    + QLatin1Char('|') + (l->SubmInfo ? l->SubmInfo->SequenceNumber : QString()) + QLatin1Char('|')
                    + l->SectionSpecificCountry + QLatin1Char('|') + l->SectionValue + QLatin1Char('|') + l->checksum
                    + QLatin1Char('|') + l->modified_file + QLatin1Char('|') + l->OriginalURL;
    }
    return lines;
}

} // namespace

TEST_F(ParseFixture, PrefetchHandsOverEachSequencesFilesOnce)
{
    const QString app = tmp.path() + QStringLiteral("/app/");
    // 0000: regional file where the backbone names it; 0001: named regional file
    // missing; 0002: no index.xml; 0003: regional file on disk in other case.
    WriteSequence(app + QStringLiteral("0000/"), QStringLiteral("m1/us/us-regional.xml"),
                  QStringLiteral("m1/us/us-regional.xml"));
    WriteSequence(app + QStringLiteral("0001/"), QStringLiteral("m1/us/us-regional.xml"), QString());
    QDir().mkpath(app + QStringLiteral("0002"));
    WriteSequence(app + QStringLiteral("0003/"), QStringLiteral("m1/us/us-regional.xml"),
                  QStringLiteral("M1/US/us-regional.xml"));
    std::vector<TSequencePrefetch::TSource> sources;
    for (const char* seq : {"0000", "0001", "0002", "0003"}) {
        const QString root = app + QString::fromLatin1(seq) + QLatin1Char('/');
        sources.push_back({root + QStringLiteral("index.xml"), root});
    }

    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        TSequencePrefetch prefetch(sources, threads, 1);
        int idleCalls = 0;
        const auto idle = [&] { ++idleCalls; };
        std::vector<TSequencePrefetch::TFiles> taken;
        for (const auto& s : sources)
            taken.push_back(prefetch.Take(s.BackboneUrl, idle));
        if (threads == 0) {
            // No workers: nothing read, nothing waited for.
            for (const auto& f : taken)
                EXPECT_FALSE(f.Index);
            continue;
        }
        ASSERT_TRUE(taken[0].Index);
        EXPECT_EQ(taken[0].Index->FileName(), sources[0].BackboneUrl);
        EXPECT_EQ(taken[0].RegionalPath, sources[0].BackboneRootUrl + QStringLiteral("m1/us/us-regional.xml"));
        ASSERT_TRUE(taken[0].Regional);
        EXPECT_EQ(taken[0].Regional->FileName(), taken[0].RegionalPath);
        ASSERT_TRUE(taken[1].Index);
        EXPECT_FALSE(taken[1].Regional);
        EXPECT_TRUE(taken[1].RegionalPath.isEmpty());
        EXPECT_FALSE(taken[2].Index);
        ASSERT_TRUE(taken[3].Index);
        EXPECT_FALSE(taken[3].Regional); // the build finds it without regard to case

        // Taken once; a file not in the list gives nothing.
        EXPECT_FALSE(prefetch.Take(sources[0].BackboneUrl, idle).Index);
        EXPECT_FALSE(prefetch.Take(app + QStringLiteral("9999/index.xml"), idle).Index);
        for (auto& f : taken) {
            prefetch.Dispose(std::move(f.Index));
            prefetch.Dispose(std::move(f.Regional));
        }
        prefetch.Finish(idle);
        // After the workers stopped: a document handed back is freed at once.
        auto late = std::make_unique<TXmlDocument>();
        late->CreateNew(QStringLiteral("x"));
        prefetch.Dispose(std::move(late));
    }
}

TEST(PrefetchRegionalName, FollowsTheBuildsJoin)
{
    struct Case
    {
        const char* backbone;
        const char* root;
        const char* expected;
    } cases[] = {
        {"<ectd><m1-x><leaf xlink:href=\"m1/us/us-regional.xml\"/></m1-x></ectd>", "/a/0001/",
         "/a/0001/m1/us/us-regional.xml"},
        {"<ectd><m1-x><leaf xlink:href=\"..\\0001\\m1\\eu\\eu-regional.xml\"/></m1-x></ectd>", "/a/0001/",
         "/a/0001/m1/eu/eu-regional.xml"},
        {"<ectd><m1-x><leaf xlink:href=\"m1/eu/r.xml\"/></m1-x></ectd>", "C:\\a\\0001\\", "C:/a/0001/m1/eu/r.xml"},
        {"<ectd><m2-x><leaf xlink:href=\"m1/us/us-regional.xml\"/></m2-x></ectd>", "/a/0001/", ""},
        {"<ectd><m1-x/></ectd>", "/a/0001/", ""},
        {"<ectd/>", "/a/0001/", ""},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(QString::fromLatin1(c.backbone))) << c.backbone;
        EXPECT_EQ(TSequencePrefetch::NamedRegionalFile(doc.DocumentElement(), QString::fromLatin1(c.root)),
                  QLatin1String(c.expected))
            << c.backbone;
    }
}

TEST_F(ParseFixture, BuildWithFilesReadAheadEqualsReadingEachSequence)
{
    for (const char* sample : {"eu-app", "us-app"}) {
        SCOPED_TRACE(sample);
        const QString app = SampleApp(QString::fromLatin1(sample));
        OpenApplication(app);
        ASSERT_GE(parser->ApplicationInfo->GetSubmissionCount(), 2);
        const QStringList built = Digest(*parser->ApplicationInfo);

        // The same sequences read one at a time, without workers, in the build's order.
        TDmParse& P = *parser;
        P.ClearApplicationInfo();
        for (int i = 0; i < P.BackboneInfoManager->GetBackboneInfoCount(); ++i) {
            TBackboneInfo* b = P.BackboneInfoManager->GetBackboneInfoByIndex(i);
            std::unique_ptr<TSubmissionInfo> S = P.GetSubmissionInfoByBackboneInfo(b);
            ASSERT_TRUE(S) << b->BackboneUrl.toStdString();
            P.ApplicationInfo->AddToSubmissionList(S);
        }
        P.ApplicationInfo->SortSubmissions(stSequence);
        EXPECT_EQ(Digest(*P.ApplicationInfo), built);
    }
}
