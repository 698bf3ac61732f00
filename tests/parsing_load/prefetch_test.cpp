// Reading the sequences' files ahead of a build on worker threads.

#include "parsefixture.h"

#include "copyfolder.h"

#include "core/model/envelopefields.h"
#include "core/model/envelopes.h"
#include "parsing/regionalreaders.h"
#include "parsing/readqueue.h"
#include "parsing/sequenceprefetch.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <QStringList>

#include <vector>

namespace {

// A sequence folder with its index.xml naming regionalHref, and the regional
// file written at regionalOnDisk (nothing written when empty).
void WriteSequence(const QString& folder, const QString& regionalHref, const QString& regionalOnDisk)
{
    // The module-2 leaf gives the sequence one leaf that does not depend on the regional file.
    WriteTextFile(folder + QStringLiteral("index.xml"),
                  IndexXml(regionalHref, QStringLiteral("<leaf ID=\"a\" operation=\"new\" xlink:href=\"m2/a.pdf\">"
                                                        "<title>A</title></leaf>")));
    // An empty regionalOnDisk leaves the index naming a file that does not exist. The path may
    // also differ from regionalHref, as with M1/US on disk against m1/us in the index.
    if (!regionalOnDisk.isEmpty())
        WriteTextFile(folder + regionalOnDisk,
                      QStringLiteral("<?xml version=\"1.0\"?><fda-regional:fda-regional "
                                     "xmlns:fda-regional=\"http://www.ich.org/fda\" dtd-version=\"2.01\">"
                                     "<admin/><m1-regional/></fda-regional:fda-regional>"));
}

// Every field of an envelope record, nested records and lists included.
QString RecordText(const TEnvelopeRecord* r)
{
    // A missing record gets a text of its own, so a null on one side and an empty record on the
    // other do not compare equal.
    if (!r)
        return QStringLiteral("null");
    // The field descriptors take a non-const record, hence the cast. Nothing here may write
    // through it, since the caller handed over a const record.
    TEnvelopeRecord& record = const_cast<TEnvelopeRecord&>(*r);
    QString text = QString::fromLatin1(record.Fields().ClassName) + QLatin1Char('{');
    // The walk goes by the record's own field descriptions, so a field added to them enters the
    // comparison without a change here.
    for (const TFieldDesc* f : record.Fields().AllFields()) {
        text += QString::fromLatin1(f->Name) + QLatin1Char('=');
        switch (f->Kind) {
        case TFieldKind::Text:
            text += *f->Text(record);
            break;
        case TFieldKind::TextList:
            text += QLatin1Char('[') + f->TextList(record)->join(QLatin1Char(',')) + QLatin1Char(']');
            break;
        case TFieldKind::Integer:
            text += QString::number(*f->Integer(record));
            break;
        case TFieldKind::Boolean:
            text += *f->Boolean(record) ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case TFieldKind::Record:
            // Nested records are written by the same function, and a null one ends the recursion
            // with "null".
            text += RecordText(f->Nested(record));
            break;
        case TFieldKind::RecordList:
            // Items follow each other in list order, so two lists with the same records in another
            // order give different texts.
            for (int i = 0; i < f->Count(record); ++i)
                text += RecordText(f->Item(record, i));
            break;
        }
        text += QLatin1Char(';');
    }
    return text + QLatin1Char('}');
}

// What a build keeps of a sequence, as text, to compare two builds.
QStringList Digest(const TApplicationInfo& A)
{
    QStringList lines{QStringLiteral("study tagging files: ") + (A.ContainSTF ? QStringLiteral("yes") : QStringLiteral("no"))};
    for (const TSubmissionInfo* s : A.SubmissionList) {
        // The first line of each sequence holds its own values and the sizes of its lists. The
        // sizes show a lost or doubled section or item even though only envelopes and leaves are
        // written out below.
        lines << s->SequenceNumber + QLatin1Char('|') + s->Region + QLatin1Char('|') + s->RegionXmlFileName
                + QLatin1Char('|') + s->RegionXmlCheckSum + QLatin1Char('|') + s->M1DTDVersion + QLatin1Char('|')
                + QString::number(s->SectionsList.Count()) + QLatin1Char('|')
                + QString::number(s->EnvelopeList.Count()) + QLatin1Char('|') + s->SubmissionType
                + QLatin1Char('|') + s->ApplicationNumber + QLatin1Char('|')
                + QString::number(s->EuEnvelopeList.size()) + QLatin1Char('|')
                + QString::number(s->ItemNodeInfoList.size());
        for (const TEnvelopeRecord* e : s->EnvelopeList)
            lines << RecordText(e);
        // A leaf's sequence is written as its number and not as a pointer, because two builds hold
        // different objects. A leaf without a sequence gives an empty part.
        for (const TLeafInfo* l : s->OwnedLeaves)
            lines << l->ID + QLatin1Char('|') + l->operation + QLatin1Char('|') + l->url + QLatin1Char('|')
                    + l->containerFile + QLatin1Char('|') + l->relativePath + QLatin1Char('|') + l->title
                    + QLatin1Char('|') + l->parentSecProperties + QLatin1Char('|') + l->SectionNodeName
                    + QLatin1Char('|') + (l->SubmInfo ? l->SubmInfo->SequenceNumber : QString()) + QLatin1Char('|')
                    + l->SectionSpecificCountry + QLatin1Char('|') + l->SectionValue + QLatin1Char('|') + l->checksum
                    + QLatin1Char('|') + l->modified_file + QLatin1Char('|') + l->OriginalURL + QLatin1Char('|')
                    + l->OwnerFileName;
    }
    return lines;
}

} // namespace

// Runs the prefetch without a build around it and checks what Take hands out for four kinds of
// sequence folder, with no worker, one worker and three.
TEST_F(ParseFixture, PrefetchHandsOverEachSequencesFilesOnce)
{
    const QString app = tmp.path() + QStringLiteral("/app/");
    // 0000: regional file where the backbone names it; 0001: named regional file
    // missing; 0002: no index.xml; 0003: regional file on disk in other case.
    WriteSequence(app + QStringLiteral("0000/"), QStringLiteral("m1/us/us-regional.xml"),
                  QStringLiteral("m1/us/us-regional.xml"));
    WriteSequence(app + QStringLiteral("0001/"), QStringLiteral("m1/us/us-regional.xml"), QString());
    // The folder is made but stays empty, so its listed index.xml cannot be read.
    QDir().mkpath(app + QStringLiteral("0002"));
    WriteSequence(app + QStringLiteral("0003/"), QStringLiteral("m1/us/us-regional.xml"),
                  QStringLiteral("M1/US/us-regional.xml"));
    std::vector<TSequencePrefetch::TSource> sources;
    for (const char* seq : {"0000", "0001", "0002", "0003"}) {
        // The root ends in a slash because the regional path expected below is the root with
        // "m1/us/us-regional.xml" put straight behind it.
        const QString root = app + QString::fromLatin1(seq) + QLatin1Char('/');
        sources.push_back({root + QStringLiteral("index.xml"), root});
    }

    // One worker and three must hand over the same files, so the checks do not depend on which
    // sequence is read first.
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        TSequencePrefetch prefetch(sources, threads, 1);
        int idleCalls = 0;
        const auto idle = [&] { ++idleCalls; };
        std::vector<TSequencePrefetch::TFiles> taken;
        // Every source is taken before anything is checked, so taken[i] belongs to sources[i], and
        // taken[0] to taken[3] are the folders 0000 to 0003.
        for (const auto& s : sources)
            taken.push_back(prefetch.Take(s.BackboneUrl, idle));
        // With no worker Take must still return, and with an empty Index. That is how the caller
        // learns that it has to read the file itself.
        if (threads == 0) {
            // No workers: nothing read, nothing waited for.
            for (const auto& f : taken)
                EXPECT_FALSE(f.Index);
            continue;
        }
        // These are fatal assertions because the next lines go through the pointers.
        ASSERT_TRUE(taken[0].Index);
        EXPECT_EQ(taken[0].Index->FileName(), sources[0].BackboneUrl);
        EXPECT_EQ(taken[0].RegionalPath, sources[0].BackboneRootUrl + QStringLiteral("m1/us/us-regional.xml"));
        ASSERT_TRUE(taken[0].Regional);
        EXPECT_EQ(taken[0].Regional->FileName(), taken[0].RegionalPath);
        // A missing regional file leaves the index usable: 0001 hands over its Index with no
        // Regional and an empty RegionalPath.
        ASSERT_TRUE(taken[1].Index);
        EXPECT_FALSE(taken[1].Regional);
        EXPECT_TRUE(taken[1].RegionalPath.isEmpty());
        EXPECT_FALSE(taken[2].Index);
        ASSERT_TRUE(taken[3].Index);
        EXPECT_FALSE(taken[3].Regional); // the build finds it without regard to case

        // Taken once; a file not in the list gives nothing.
        EXPECT_FALSE(prefetch.Take(sources[0].BackboneUrl, idle).Index);
        // The path was not among the sources, so no worker will ever deliver it. Take must answer
        // with nothing and not wait for it.
        EXPECT_FALSE(prefetch.Take(app + QStringLiteral("9999/index.xml"), idle).Index);
        // Documents go back to the prefetch when the caller is done with them. Some of the
        // pointers are null here, such as the index of 0002 and the regional file of 0001, so
        // Dispose is given null as well.
        for (auto& f : taken) {
            prefetch.Dispose(std::move(f.Index));
            prefetch.Dispose(std::move(f.Regional));
        }
        // Finish comes after the documents were handed back, and the Dispose below comes after
        // Finish, so handing back is tried on both sides of the workers' end.
        prefetch.Finish(idle);
        // After the workers stopped: a document handed back is freed at once.
        auto late = std::make_unique<TXmlDocument>();
        late->CreateNew(QStringLiteral("x"));
        prefetch.Dispose(std::move(late));
    }
}

TEST(PrefetchRegionalName, FollowsTheBuildsJoin)
{
    // Each case gives a backbone text, a root folder and the full path the workers should open. An
    // empty expected path means that the backbone names no regional file.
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
    // Backslashes become slashes and ".." is resolved. With root /a/0001/ the href
    // ..\0001\m1\eu\eu-regional.xml first joins to /a/0001/../0001/m1/eu/eu-regional.xml and ends
    // as /a/0001/m1/eu/eu-regional.xml. A leaf under m2-x does not count, nor does an m1-x without
    // a leaf.
    for (const Case& c : cases) {
        TXmlDocument doc;
        // The texts use the xlink prefix without declaring it, and loading has to accept that.
        ASSERT_TRUE(doc.LoadFromText(QString::fromLatin1(c.backbone))) << c.backbone;
        EXPECT_EQ(TSequencePrefetch::NamedRegionalFile(doc.DocumentElement(), QString::fromLatin1(c.root)),
                  QLatin1String(c.expected))
            << c.backbone;
    }
}

namespace {

// The application read again one sequence at a time, without workers, in the build's order.
void ReadEachSequenceInTurn(TDmParse& P)
{
    // Needs an earlier open: the sequences are cleared, but the backbone list that open filled
    // must still be there for the loop below. An empty list would give an empty digest and fail
    // the comparison.
    P.ClearApplicationInfo();
    P.ApplicationInfo->ContainSTF = false; // as a new open sets it
    // Going by index through the backbone list keeps the order in which the open found the
    // sequences.
    for (int i = 0; i < P.BackboneInfoManager->GetBackboneInfoCount(); ++i) {
        TBackboneInfo* b = P.BackboneInfoManager->GetBackboneInfoByIndex(i);
        std::unique_ptr<TSubmissionInfo> S = P.GetSubmissionInfoByBackboneInfo(b);
        // Ends only this helper, so the tests call it inside ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(S) << b->BackboneUrl.toStdString();
        // Added before the next sequence is read. A leaf's sequence is looked up in the list as it
        // stands at that moment, so collecting the sequences and adding them at the end could
        // change the leaves.
        P.ApplicationInfo->AddToSubmissionList(S);
    }
    // Digest writes the sequences in list order, so both sides need the same sorting before they
    // are compared.
    P.ApplicationInfo->SortSubmissions(stSequence);
}

} // namespace

// Compares a whole open, where files may come from the workers, with the plain reader over the
// same backbones. Equal digests mean that reading ahead changed nothing Digest writes down.
TEST_F(ParseFixture, BuildWithFilesReadAheadEqualsReadingEachSequence)
{
    for (const char* sample : {"eu-app", "us-app"}) {
        SCOPED_TRACE(sample);
        const QString app = SampleApp(QString::fromLatin1(sample));
        // The eu-app round leaves this flag on, while the us-app round expects it off.
        parser->ApplicationInfo->ContainSTF = false;
        OpenApplication(app);
        // With at least two sequences the comparison also covers their order.
        ASSERT_GE(parser->ApplicationInfo->GetSubmissionCount(), 2);
        // The EU sample's first sequence holds a study tagging file.
        EXPECT_EQ(parser->ApplicationInfo->ContainSTF, std::strcmp(sample, "eu-app") == 0);
        // Kept as text, because the second reading clears the sequences this one was made from.
        const QStringList built = Digest(*parser->ApplicationInfo);

        // The same sequences read one at a time, without workers, in the build's order.
        ASSERT_NO_FATAL_FAILURE(ReadEachSequenceInTurn(*parser));
        EXPECT_EQ(Digest(*parser->ApplicationInfo), built);
    }
}

// Leaves that carry a container_file attribute in the files as written: the
// build with the leaves read ahead gives what the reader gives reading each itself.
TEST_F(ParseFixture, LeavesNamingTheirContainerReadAheadEqualReadingEachSequence)
{
    // Each case edits one leaf of one file in a private copy of the EU sample, then compares the
    // two ways of reading that copy.
    struct Case
    {
        const char* name;
        const char* file;    // in the application's folder
        const char* leafId;  // the leaf given the attribute
        const char* container; // "APP" stands for the application's folder
    };
    // The container decides where a leaf's href is resolved and which sequence it belongs to. The
    // cases therefore point it at its own file, at sequences read before and after it, at a path
    // without a root, at a missing file and at blanks.
    const Case cases[] = {
        {"its own index", "0001/index.xml", "vlz0001-m25-clin-over-add", "APP/0001/index.xml"},
        {"an earlier sequence's index", "0001/index.xml", "vlz0001-m25-clin-over-add", "APP/0000/index.xml"},
        {"a later sequence's index", "0001/index.xml", "vlz0001-m3-s44-batches", "APP/0003/index.xml"},
        {"a path relative to the application", "0002/index.xml", "vlz0002-m3-s44-batches", "0000/index.xml"},
        {"a file that is not there", "0002/index.xml", "vlz0002-m3-s44-batches", "APP/0009/index.xml"},
        {"a blank one", "0002/index.xml", "vlz0002-m3-p81-stab-summary", "  "},
        {"a regional leaf naming a sequence's index", "0002/m1/eu/eu-regional.xml", "vlz0002-m1-cover",
         "APP/0001/index.xml"},
        {"a regional leaf naming its own file", "0002/m1/eu/eu-regional.xml", "vlz0002-m1-pi-en",
         "APP/0002/m1/eu/eu-regional.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the edit below changes a sample file and must not
        // reach the next case.
        QTemporaryDir dir;
        const QString app = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(CopyFolder(SampleApp(QStringLiteral("eu-app")), app));
        const QString path = app + QLatin1Char('/') + QString::fromLatin1(c.file);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(in.readAll());
        in.close();
        // The closing quote is part of the search text, so an ID that merely begins with leafId
        // does not match. The text must stand in the sample exactly so, with ID as the first
        // attribute, which the next assertion checks.
        const QString leaf = QStringLiteral("<leaf ID=\"%1\"").arg(QString::fromLatin1(c.leafId));
        ASSERT_TRUE(xml.contains(leaf));
        // Only values containing APP change: APP/0003/index.xml gets the copy's full path, while
        // 0000/index.xml and the blank value stay as written.
        const QString container = QString::fromLatin1(c.container).replace(QStringLiteral("APP"), app);
        // The attribute goes in right behind the ID, as in <leaf ID="vlz0002-m1-cover"
        // container_file="...">.
        xml.replace(leaf, leaf + QStringLiteral(" container_file=\"%1\"").arg(container));
        ASSERT_NO_FATAL_FAILURE(WriteTextFile(path, xml));

        parser->ApplicationInfo->ContainSTF = false;
        OpenApplication(app);
        // The containers name sequences up to 0003, so the copy must open with at least four.
        ASSERT_GE(parser->ApplicationInfo->GetSubmissionCount(), 4);
        const QStringList built = Digest(*parser->ApplicationInfo);
        // Makes sure the edited leaf was read at all; two digests that both lack it would be equal
        // too.
        ASSERT_TRUE(built.join(QLatin1Char('\n')).contains(QString::fromLatin1(c.leafId)));
        ASSERT_NO_FATAL_FAILURE(ReadEachSequenceInTurn(*parser));
        EXPECT_EQ(Digest(*parser->ApplicationInfo), built);
        // The sequences are dropped while the copied folder still exists; dir removes it when the
        // round ends.
        parser->ClearApplicationInfo();
    }
}

namespace {

// An EU regional file: root attributes, the first child's name and its content.
QString EuRegional(const QString& rootAttributes, const QString& first, const QString& envelopes)
{
    // The second value fills both the opening and the closing tag, so eu-envelope and hr-envelope
    // both give well-formed XML.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<eu:eu-backbone xmlns:eu=\"http://europa.eu.int\" "
                          "xmlns:xlink=\"http://www.w3c.org/1999/xlink\" xml:lang=\"en\" %1>\n"
                          "<%2>%3</%2>\n"
                          "<m1-eu><m1-0-cover><specific country=\"ema\">"
                          "<leaf ID=\"c\" operation=\"new\" xlink:href=\"c.pdf\"><title>Cover</title></leaf>"
                          "</specific></m1-0-cover></m1-eu>\n"
                          "</eu:eu-backbone>\n")
        .arg(rootAttributes, first, envelopes);
}

QString EuEnvelope(const QString& element, const QString& country, const QString& sequence,
                   const QString& inside = QString())
{
    // The country goes into the applicant and the invented name, and the sequence into the
    // identifier and the description. A record mixed up with another envelope's thus shows in the
    // digest.
    return QStringLiteral("<%1 country=\"%2\"><identifier>id-%3</identifier>"
                          "<submission type=\"var-type2\"><number>EMEA/H/C/0042</number></submission>"
                          "<submission-unit type=\"initial\"/><applicant>Applicant %2</applicant>"
                          "<agency code=\"EU-EMA\"/><procedure type=\"centralised\"/>%4"
                          "<invented-name>Name %2</invented-name><inn>inn</inn><sequence>%3</sequence>"
                          "<submission-description>Description %3</submission-description></%1>")
        .arg(element, country, sequence, inside);
}

} // namespace

// The EU envelopes the workers read ahead give the records the reader makes
// itself; the files they do not read ahead (other versions, a regional file
// they did not read) are read as before.
TEST_F(ParseFixture, EnvelopesReadAheadEqualReadingEachSequence)
{
    // The version attribute decides whether the workers read the envelopes. Most cases use this
    // one; 2.0 and 3.1 are there to give none.
    const QString dtd301 = QStringLiteral("dtd-version=\"3.0.1\"");
    struct Case
    {
        const char* name;
        QString rootAttributes;
        QString first;
        QString envelopes;
        QString regionalHref;   // empty: m1/eu/eu-regional.xml
        QString regionalOnDisk; // empty: where the backbone names it
        // Counted from the regional text alone: two for the case with ema and nl, zero for
        // versions 2.0 and 3.1, which are left to the ordinary reading.
        size_t readAhead; // envelopes the workers read from the file
    };
    // The position in the list is the folder name, so the sequence written into each envelope
    // follows it: the first case is 0000 and the last 0008.
    const std::vector<Case> cases = {
        {"one envelope", dtd301, QStringLiteral("eu-envelope"), EuEnvelope(QStringLiteral("envelope"), QStringLiteral("ema"), QStringLiteral("0000")), {}, {}, 1},
        {"two countries", QStringLiteral("dtd-version=\"3.0.2\""), QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("ema"), QStringLiteral("0001"))
             + EuEnvelope(QStringLiteral("envelope"), QStringLiteral("nl"), QStringLiteral("0001")), {}, {}, 2},
        {"comment inside", QStringLiteral("dtd-version=\"3.0\""), QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("de"), QStringLiteral("0002"), QStringLiteral("<!-- x --><related-sequence>0001</related-sequence>")), {}, {}, 1},
        {"schema version", QStringLiteral("schema-version=\"3.0.1\""), QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("fr"), QStringLiteral("0003")), {}, {}, 1},
        {"upper-case element", dtd301, QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("ENVELOPE"), QStringLiteral("ema"), QStringLiteral("0004")), {}, {}, 1},
        {"croatian envelope", dtd301, QStringLiteral("hr-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("hr"), QStringLiteral("0005")), {}, {}, 1},
        {"element reader", QStringLiteral("dtd-version=\"2.0\""), QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("ema"), QStringLiteral("0006")), {}, {}, 0},
        {"no reader", QStringLiteral("dtd-version=\"3.1\""), QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("ema"), QStringLiteral("0007")), {}, {}, 0},
        {"file in other case", dtd301, QStringLiteral("eu-envelope"),
         EuEnvelope(QStringLiteral("envelope"), QStringLiteral("ema"), QStringLiteral("0008")), {},
         QStringLiteral("M1/EU/eu-regional.xml"), 1},
    };
    const QString app = tmp.path() + QStringLiteral("/euapp/");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Padded to four digits with zeros, so index 7 gives 0007/.
        const QString folder = app + QStringLiteral("%1/").arg(int(i), 4, 10, QLatin1Char('0'));
        const QString href = c.regionalHref.isEmpty() ? QStringLiteral("m1/eu/eu-regional.xml") : c.regionalHref;
        WriteTextFile(folder + QStringLiteral("index.xml"),
                      IndexXml(href, QStringLiteral("<leaf ID=\"a%1\" operation=\"new\" xlink:href=\"m2/a.pdf\">"
                                                              "<title>A</title></leaf>").arg(int(i))));
        const QString regional = EuRegional(c.rootAttributes, c.first, c.envelopes);
        // For the last case the index names m1/eu while the file lies under M1/EU, so it is found
        // only when case is disregarded.
        WriteTextFile(folder + (c.regionalOnDisk.isEmpty() ? href : c.regionalOnDisk), regional);
        // What the workers read of the file alone.
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(regional)) << c.name;
        // Works on the text in memory and not on the path, which is why the case with the
        // differently written folder still counts one envelope.
        const std::vector<TEnvelopeAhead> ahead = ReadEUEnvelopesAhead(*parser, doc.DocumentElement());
        EXPECT_EQ(ahead.size(), c.readAhead) << c.name;
        for (const TEnvelopeAhead& a : ahead)
            EXPECT_TRUE(a.Record) << c.name;
    }

    OpenApplication(app);
    // Cases without a reader for their version must still open as sequences, so the count is the
    // full number of cases.
    ASSERT_EQ(parser->ApplicationInfo->GetSubmissionCount(), int(cases.size()));
    const QStringList built = Digest(*parser->ApplicationInfo);

    ASSERT_NO_FATAL_FAILURE(ReadEachSequenceInTurn(*parser));
    const QStringList plain = Digest(*parser->ApplicationInfo);
    EXPECT_EQ(plain, built);
    // The cases read envelopes at all: the mapper's records are there to compare.
    EXPECT_TRUE(plain.join(QLatin1Char('\n')).contains(QStringLiteral("Applicant nl")));
}

// The read's own thread runs what it is handed in order, reports the first
// failure once at the end, and leaves nothing unrun.
TEST(ReadQueue, RunsInOrderAndReportsTheFirstFailure)
{
    // Needs no lock: the test looks at it only after Finish or the destructor has waited for the
    // thread.
    std::vector<int> order; // written by the queue's thread only
    {
        TReadQueue queue;
        std::atomic<bool> release{false};
        // Holds the queue's thread until release is set, so the works added below pile up behind
        // it and their order is really put to the test.
        queue.Add([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            order.push_back(0);
        });
        for (int i = 1; i < 50; ++i)
            queue.Add([&order, i] { order.push_back(i); });
        // The two failures stand between works 49 and 50, so 50 shows that the queue goes on after
        // a throw.
        queue.Add([] { throw std::runtime_error("first"); });
        queue.Add([] { throw std::runtime_error("second"); });
        queue.Add([&order] { order.push_back(50); });
        int events = 0;
        EXPECT_THROW(
            {
                try {
                    // Finish must call this function again and again while it waits. The third
                    // call lets the first work go; with fewer calls that work would never end and
                    // the test would hang.
                    queue.Finish([&] {
                        if (++events == 3)
                            release = true;
                    });
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "first");
                    // Thrown on, so that EXPECT_THROW outside sees the exception after its text
                    // was compared.
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_GE(events, 3); // events kept coming while the first work waited
        // Work 0, works 1 to 49 and work 50 make 51 entries; the two that throw add none. The
        // assertion is fatal because the loop indexes up to 50.
        ASSERT_EQ(order.size(), 51u);
        for (int i = 0; i <= 50; ++i)
            EXPECT_EQ(order[size_t(i)], i);
        // Reported once; work handed over later still runs.
        EXPECT_NO_THROW(queue.Finish(nullptr));
        // Nobody calls Finish after this, so only the destructor at the end of the block can run
        // it. It touches order, which is declared outside the block and outlives the queue.
        queue.Add([&order] { order.push_back(51); });
        // Left for the destructor, which runs it.
    }
    // The 51 entries from before and the late one. Read after the block, when the queue's thread
    // has ended.
    EXPECT_EQ(order.size(), 52u);
}
