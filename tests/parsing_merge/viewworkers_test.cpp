#include "parsing/viewworkers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// The file text built from the root's text must be what the document's own
// save writes, for every shape of prolog.
TEST(ViewWorkers, DocumentTextMatchesTheDocumentsOwnSave)
{
    struct Case
    {
        const char* name;
        const char* xml;
    };
    const Case cases[] = {
        {"plain", "<root a=\"1\"><leaf ID=\"x\">t</leaf></root>"},
        {"declaration and doctype",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ectd:ectd SYSTEM \"util/dtd/ich-ectd-3-2.dtd\">\n"
         "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\">"
         "<m2-common-technical-document-summaries><leaf ID=\"a\" xlink:href=\"m2/a.pdf\"><title>A &amp; B</title>"
         "</leaf></m2-common-technical-document-summaries></ectd:ectd>"},
        {"internal subset", "<!DOCTYPE r [<!ELEMENT r ANY>]><r><x/></r>"},
        {"standalone and a processing instruction first",
         "<?xml version=\"1.0\" standalone=\"yes\"?><?style href=\"s.xsl\"?><r>\xc3\xa9t\xc3\xa9 &lt;x&gt;</r>"},
        {"comment after the root", "<r><x/></r><!-- trailing -->"},
        {"version 1.1", "<?xml version=\"1.1\"?><r/>"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(QByteArray(c.xml), QStringLiteral("in.xml")));
        const QString saved = dir.filePath(QStringLiteral("saved.xml"));
        ASSERT_TRUE(doc.SaveToFile(saved, false));
        const TDocumentText text = SerialiseDocument(doc, true);
        EXPECT_EQ(text.File, ReadAll(saved));
        EXPECT_EQ(text.Root, doc.DocumentElement().Xml().toUtf8());
        // The document is as it was.
        EXPECT_EQ(doc.Xml(false).toUtf8(), ReadAll(saved));
        EXPECT_TRUE(SerialiseDocument(doc, false).File.isEmpty());
    }
    TXmlDocument empty;
    EXPECT_TRUE(SerialiseDocument(empty, true).Root.isEmpty());
}

// The files come back in list order whatever the threads do, read as the
// merge reads them; a missing file and one that does not parse say so.
TEST(ViewWorkers, PrefetchKeepsListOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<TDocumentPrefetch::TRequest> requests;
    std::vector<QString> kinds;
    for (int i = 0; i < 40; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.xml").arg(i));
        if (i % 13 == 5) {
            kinds.push_back(QStringLiteral("missing"));
        } else if (i % 11 == 7) {
            WriteAll(path, "not xml at all");
            kinds.push_back(QStringLiteral("broken"));
        } else {
            WriteAll(path, QStringLiteral("<r n=\"%1\"><!-- c --><s><leaf ID=\"a\"/><leaf ID=\"b\" container_file=\"kept\"/>"
                                          "</s></r>")
                               .arg(i)
                               .toUtf8());
            kinds.push_back(QStringLiteral("ok"));
        }
        requests.push_back({path, true, i % 2 == 0, false});
    }
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        TDocumentPrefetch prefetch(requests, threads, 2);
        int events = 0;
        for (int i = 0; i < int(requests.size()); ++i) {
            SCOPED_TRACE(i);
            TDocumentPrefetch::TResult r = prefetch.TakeNext([&] { ++events; });
            ASSERT_TRUE(r.Doc);
            EXPECT_EQ(r.Exists, kinds[size_t(i)] != QLatin1String("missing"));
            EXPECT_EQ(r.Loaded, kinds[size_t(i)] == QLatin1String("ok"));
            if (r.Loaded) {
                const TXmlNode root = r.Doc->DocumentElement();
                EXPECT_EQ(root.Attribute(QStringLiteral("n")), QString::number(i));
                EXPECT_EQ(r.Doc->FileName(), requests[size_t(i)].Path);
                EXPECT_FALSE(r.Doc->Xml(false).contains(QLatin1String("<!--")));
                const TXmlNode s = root.FirstChildElement(QStringLiteral("s"));
                const QList<TXmlNode> leaves = s.ChildElements();
                ASSERT_EQ(leaves.size(), 2);
                EXPECT_EQ(leaves[0].Attribute(QStringLiteral("container_file")),
                          requests[size_t(i)].Stamp ? requests[size_t(i)].Path : QString());
                EXPECT_EQ(leaves[1].Attribute(QStringLiteral("container_file")), QStringLiteral("kept"));
            }
            prefetch.Dispose(std::move(r.Doc));
        }
        EXPECT_FALSE(prefetch.TakeNext({}).Exists);
    }
}

// The waiting thread keeps processing events: work that needs an event to
// finish does finish.
TEST(ViewWorkers, WaitingProcessesEvents)
{
    std::atomic<bool> released{false};
    std::atomic<int> events{0};
    TBackgroundTask task;
    task.Start([&] {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    task.Wait([&] {
        ++events;
        released = true;
    });
    EXPECT_TRUE(released);
    EXPECT_GE(events.load(), 1);
    // Started again after a wait, and waited for by the destructor.
    std::atomic<bool> ran{false};
    {
        TBackgroundTask again;
        again.Start([&] { ran = true; });
    }
    EXPECT_TRUE(ran);
}

TEST(ViewWorkers, FilesAreWrittenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    ASSERT_TRUE(WriteFileBytes(path, "<r/>\n"));
    EXPECT_EQ(ReadAll(path), QByteArray("<r/>\n"));
    EXPECT_FALSE(WriteFileBytes(path, QByteArray()));
    EXPECT_EQ(ReadAll(path), QByteArray("<r/>\n"));
    EXPECT_FALSE(WriteFileBytes(dir.filePath(QStringLiteral("missing/out.xml")), "<r/>"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
}

// Cache files read ahead are handed out only for the paths asked for and only
// while both files are the ones that were there when reading began.
TEST(ViewWorkers, CachedFilesReadAheadOnlyWhileUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString index = dir.filePath(QStringLiteral("Index_Restructure.xml"));
    const QString regional = dir.filePath(QStringLiteral("Region_Restructure.xml"));
    const QByteArray indexText = "<?xml version=\"1.0\"?>\n<ectd:ectd><m2/></ectd:ectd>\n";
    const QByteArray regionalText = "<eu:eu-backbone><m1-eu/></eu:eu-backbone>";
    const auto reset = [&] {
        WriteAll(index, indexText);
        WriteAll(regional, regionalText);
    };
    // Replaced the way the cache writer replaces a file: a new file renamed into place.
    const auto replace = [&](const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(WriteFileBytes(path, bytes));
    };
    std::unique_ptr<TXmlDocument> gotIndex, gotRegional;
    bool regionalLoaded = false;
    int events = 0;
    const std::function<void()> pump = [&] { ++events; };

    struct Case
    {
        const char* name;
        std::function<void()> meanwhile; // between reading and taking
        bool otherPaths;
        bool taken;
        bool regionalWhole;
    };
    const Case cases[] = {
        {"unchanged", [] {}, false, true, true},
        {"asked for other files", [] {}, true, false, false},
        {"backbone replaced", [&] { replace(index, indexText); }, false, false, false},
        {"regional replaced", [&] { replace(regional, regionalText + " "); }, false, false, false},
        {"regional removed", [&] { QFile::remove(regional); }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        TCachedFilesPreload preload;
        ASSERT_TRUE(preload.Start(index, regional));
        c.meanwhile();
        gotIndex.reset();
        gotRegional.reset();
        const bool taken = preload.Take(c.otherPaths ? index + QStringLiteral(".x") : index, regional, gotIndex,
                                        gotRegional, regionalLoaded, pump);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(bool(gotIndex), c.taken);
        if (taken) {
            EXPECT_EQ(gotIndex->DocumentElement().NodeName(), "ectd:ectd");
            EXPECT_EQ(regionalLoaded, c.regionalWhole);
            EXPECT_EQ(gotRegional->DocumentElement().NodeName(), "eu:eu-backbone");
        }
        // Handed out once.
        EXPECT_FALSE(preload.Take(index, regional, gotIndex, gotRegional, regionalLoaded, pump));
    }

    // A cut-off backbone is never handed out; a missing regional file reads as none.
    reset();
    WriteAll(index, indexText.left(indexText.size() - 8));
    {
        TCachedFilesPreload preload;
        ASSERT_TRUE(preload.Start(index, regional));
        EXPECT_FALSE(preload.Take(index, regional, gotIndex, gotRegional, regionalLoaded, pump));
    }
    reset();
    QFile::remove(regional);
    {
        TCachedFilesPreload preload;
        ASSERT_TRUE(preload.Start(index, regional));
        ASSERT_TRUE(preload.Take(index, regional, gotIndex, gotRegional, regionalLoaded, pump));
        EXPECT_FALSE(regionalLoaded);
    }
    // The stamp handed out is what walking the taken backbone finds.
    const std::pair<const char*, bool> stamps[] = {
        {"<ectd:ectd><m2><leaf container_file=\"a.xml\"/></m2></ectd:ectd>", true},
        {"<ectd:ectd><m2><leaf container_file=\"a.xml\"/><m3><leaf/></m3></m2></ectd:ectd>", false},
        {"<ectd:ectd><m5><study-leaf/></m5></ectd:ectd>", false},
        {"<ectd:ectd><m2/></ectd:ectd>", true},
    };
    for (const auto& [text, expected] : stamps) {
        SCOPED_TRACE(text);
        reset();
        WriteAll(index, QByteArray(text));
        TCachedFilesPreload preload;
        ASSERT_TRUE(preload.Start(index, regional));
        bool stamped = !expected;
        ASSERT_TRUE(preload.Take(index, regional, gotIndex, gotRegional, regionalLoaded, pump, &stamped));
        EXPECT_EQ(stamped, expected);
        EXPECT_EQ(stamped, EveryLeafStamped(gotIndex->DocumentElement().Raw()));
    }
    // Nothing to read without the backbone.
    QFile::remove(index);
    TCachedFilesPreload preload;
    EXPECT_FALSE(preload.Start(index, regional));
    EXPECT_FALSE(preload.Take(index, regional, gotIndex, gotRegional, regionalLoaded, pump));
}

// The walk on threads answers as the walk on one thread, wherever the leaf
// without its container file lies.
TEST(ViewWorkers, EveryLeafStampedOnThreadsAgreesWithTheWalk)
{
    const QByteArray S = "<leaf container_file=\"a.xml\"><title>t</title></leaf>";
    const QByteArray U = "<leaf><title>t</title></leaf>";
    const struct
    {
        QByteArray body;
        bool stamped;
    } cases[] = {
        {"", true},
        {"<m2>" + S + "<s>" + S + "<t>" + S + "</t></s></m2><m3><s/>" + S + "</m3>", true},
        {U + "<m2>" + S + "</m2>", false},
        {"<m2>" + S + U + "</m2><m3/>", false},
        {"<m2><s>" + S + "</s></m2><m3><s><t><u>" + U + "</u></t></s></m3>", false},
        {"<m2><s><study-leaf/></s></m2>", false},
        {"<m2><s><study-leaf container_file=\"b.xml\"/>text</s></m2><!-- c --><m4/>", true},
    };
    for (const auto& c : cases) {
        const QByteArray xml = "<ectd>" + c.body + "</ectd>";
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, 0);
        ASSERT_NE(doc, nullptr) << xml.constData();
        const xmlNode* root = xmlDocGetRootElement(doc);
        EXPECT_EQ(EveryLeafStamped(root), c.stamped) << xml.constData();
        for (const int helpers : {0, 3})
            EXPECT_EQ(EveryLeafStampedOnThreads(root, helpers), c.stamped) << xml.constData() << " " << helpers;
        xmlFreeDoc(doc);
    }
}
