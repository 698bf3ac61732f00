// The current view of the merged table of contents and its cache files.

#include "view_fixture.h"

#include "parsing/leafdrafts.h"

#include <limits>

#include <libxml/parser.h>

#include <QElapsedTimer>
#include <QHash>

#include <functional>

namespace {

// The "all" files hold the merged sequences and the "Restructure" files the nested trees made from
// them. "Index" stands for the backbones, "region" for module 1.
const QStringList kCacheFiles = {QStringLiteral("index_all.xml"), QStringLiteral("region_all.xml"),
                                 QStringLiteral("Index_Restructure.xml"), QStringLiteral("Region_Restructure.xml")};

// A whole, well-formed document (not just what a recovering parser keeps).
bool IsWholeXml(const QString& path)
{
    const QByteArray bytes = ReadBytes(path);
    if (bytes.isEmpty())
        return false;
    // The recover option is left out on purpose: a document cut short then gives null instead of a
    // partial tree. xmlFreeDoc accepts that null.
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    const bool ok = doc && xmlDocGetRootElement(doc);
    xmlFreeDoc(doc);
    return ok;
}

// Half a document leaves its root element unclosed, so it can't be parsed as whole. The size check
// makes sure that there was real content to cut.
void Truncate(const QString& path)
{
    const QByteArray bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 100) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.left(bytes.size() / 2));
}

// The sequences of the sample application, changed on disk.
enum class TChange { Add, Remove, ChangeIndex, ChangeRegional };

// The assertions return from this function only, not from the calling test, which goes on with
// whatever state is on disk.
void ApplyChange(const QString& app, TChange change)
{
    switch (change) {
    case TChange::Add: {
        // 0004 appends to the last addendum of 0003 and sends another cover letter.
        ASSERT_TRUE(CopyFolder(app + QStringLiteral("/0003"), app + QStringLiteral("/0004")));
        for (const char* rel : {"/0004/index.xml", "/0004/m1/eu/eu-regional.xml"}) {
            QByteArray xml = ReadBytes(app + QLatin1String(rel));
            // The order matters. The second replacement inserts a reference to
            // vlz0003-m25-clin-over-add2; if the IDs were renamed after it, that reference would
            // become vlz0004 and no longer name the leaf of sequence 0003. A text that is absent
            // from one of the two files is simply not replaced there.
            xml.replace("vlz0003", "vlz0004");
            xml.replace("../0001/index.xml#vlz0001-m25-clin-over-add\"", "../0003/index.xml#vlz0003-m25-clin-over-add2\"");
            xml.replace("<sequence>0003</sequence>", "<sequence>0004</sequence>");
            WriteBytes(app + QLatin1String(rel), xml);
        }
        break;
    }
    case TChange::Remove:
        ASSERT_TRUE(QDir(app + QStringLiteral("/0003")).removeRecursively());
        break;
    case TChange::ChangeIndex: {
        // 0002 no longer replaces the batch analyses; its stability summary gets a new title.
        const QString path = app + QStringLiteral("/0002/index.xml");
        QByteArray xml = ReadBytes(path);
        const int start = xml.indexOf("<leaf ID=\"vlz0002-m3-s44-batches\"");
        // The search starts at the leaf found above, so it meets that leaf's own end tag. The 7
        // added below is the length of "</leaf>", which goes too.
        const int end = xml.indexOf("</leaf>", start);
        ASSERT_TRUE(start > 0 && end > start);
        xml.remove(start, end + 7 - start);
        xml.replace("Stability summary and conclusion", "Stability summary, revised");
        WriteBytes(path, xml);
        break;
    }
    case TChange::ChangeRegional: {
        const QString path = app + QStringLiteral("/0002/m1/eu/eu-regional.xml");
        QByteArray xml = ReadBytes(path);
        // Without this check a changed sample would make the replacement do nothing, and the test
        // would fail later for no visible reason.
        ASSERT_TRUE(xml.contains("Responses to the Day 120 list of questions"));
        xml.replace("Responses to the Day 120 list of questions", "Responses to the Day 180 list");
        WriteBytes(path, xml);
        break;
    }
    }
}

} // namespace

// ---------------------------------------------------------------- the tree

TEST_F(ViewFixture, CurrentViewNestsTheLifecycleOfEverySequence)
{
    Open(app);
    const PVirtualNode current = BuildView(tree);
    const QString dump = Dump(tree, current);
    // Module 1 from the merged regional files first, then modules 2 to 5 of the backbones.
    QStringList top;
    // Reads SectionInfo without a check, so it relies on the direct children of the current view
    // being sections.
    for (PVirtualNode c = tree.GetFirstChild(current); c; c = tree.GetNextSibling(c))
        top << tree.GetNodeData<TItemNodeInfo>(c)->SectionInfo->TagName;
    EXPECT_EQ(top, (QStringList{"m1-eu", "m2-common-technical-document-summaries", "m3-quality",
                                "m4-nonclinical-study-reports", "m5-clinical-study-reports"}));
    // Each leaf knows the sequence it came from; superseded leaves sit below their successors.
    const char* expected[] = {
        // replace chain over three sequences
        "          L vlz0002-m3-s44-batches \"Drug substance batch analyses - veltrazolide\" 0002\n"
        "            L vlz0000-m3-s44-batches \"Drug substance batch analyses - veltrazolide\" 0000\n"
        "            L vlz0001-m3-s44-batches \"Drug substance batch analyses - veltrazolide\" 0001\n",
        // append to an append
        "    L vlz0000-m25-clin-over \"Clinical overview\" 0000\n"
        "      L vlz0001-m25-clin-over-add \"Clinical overview - addendum\" 0001\n"
        "        L vlz0003-m25-clin-over-add2 \"Clinical overview - addendum 2\" 0003\n",
        // delete
        "          L vlz0000-m3-p83-stab-data \"Stability data - 24 months\" 0000\n"
        "            L vlz0002-m3-p83-stab-data-del \"Stability data - 24 months\" 0002\n",
        // module 1 replace across folders
        "        L vlz0002-m1-pi-en \"Product information (SmPC, labelling and package leaflet) - English\" 0002\n"
        "          L vlz0000-m1-pi-en \"Product information (SmPC, labelling and package leaflet) - English\" 0000\n",
        // new leaves of every sequence side by side
        "      L vlz0003-m1-cover \"Cover letter\" 0003\n"
        "      L vlz0002-m1-cover \"Cover letter\" 0002\n"
        "      L vlz0001-m1-cover \"Cover letter\" 0001\n"
        "      L vlz0000-m1-cover \"Cover letter\" 0000\n",
        "          L vlz0002-m3-p81-stab-summary \"Stability summary and conclusion\" 0002\n",
    };
    // Each part has to appear as one unbroken block. Lines after its first are matched with their
    // full indentation, so the text checks who is below whom as well as the order of neighbours.
    for (const char* part : expected)
        EXPECT_TRUE(dump.contains(QString::fromUtf8(part))) << part << "\nin\n" << dump.toStdString();
    // The regional admin part is not shown; every leaf of the four sequences is, once.
    EXPECT_EQ(dump.count(QStringLiteral("L vlz")), 14 + 4 + 5 + 6 - 4); // module-1 pointers of the backbones are not
    // One of the four backbone pointers taken off the count above, which comes to 29 - 4 = 25 leaf
    // lines. A leaf that is lost or shown twice would change that number.
    EXPECT_FALSE(dump.contains(QStringLiteral("vlz0000-m1-eu-regional")));
    // The merged trees are kept with the application for the exports.
    EXPECT_FALSE(parser->ApplicationInfo->GetUnzippedBackboneStream().isEmpty());
    EXPECT_FALSE(parser->ApplicationInfo->GetUnzippedRegionalStream().isEmpty());
    // Sorted newest first afterwards.
    EXPECT_EQ(parser->ApplicationInfo->GetSubmissionByIndex(0)->SequenceNumber, QStringLiteral("0003"));
}

// Passes the application node where the current-view node is expected. The total count would
// reveal nodes added at any depth, and the missing cache file shows that no merge was saved.
TEST_F(ViewFixture, ExpandingAnythingButTheCurrentViewNodeDoesNothing)
{
    Open(app);
    parser->AddApplicationToTreeView(&tree, nullptr);
    const PVirtualNode root = tree.GetFirstChild(nullptr);
    const int before = tree.TotalCount();
    parser->AddSubNodesToCurrentNode(&tree, root);
    EXPECT_EQ(tree.TotalCount(), before);
    EXPECT_FALSE(QFileInfo::exists(CacheFile(QStringLiteral("index_all.xml"))));
}

TEST_F(ViewFixture, FullMergeProgress)
{
    // With n sequences there are n - 1 steps, and the division keeps its fraction until the end.
    // For n = 4 the last step gives 17.5 * 3 + 22 = 74.5, shown as 74; whole-number division would
    // give 73. For n = 3 it is 68.67, shown as 68.
    struct Case
    {
        QStringList removed;
        int last;
    };
    // 70 / n * k + 22 for k = 1 .. n - 1.
    const Case cases[] = {{{"0002", "0003"}, 57}, {{"0003"}, 68}, {{}, 74}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(CopyFolder(app, copy));
        for (const QString& seq : c.removed)
            QDir(copy + QLatin1Char('/') + seq).removeRecursively();
        // Opened without a database, so no cache can shorten the merge and every step is reported.
        Open(copy, false);
        // Reset after the reading, so that only the steps of building the view are counted.
        services->SetLoadingProgressCount = 0;
        BuildView(tree);
        EXPECT_EQ(services->SetLoadingProgressCount, 3 - c.removed.size()) << c.last;
        EXPECT_EQ(services->LoadingPosition, c.last);
    }
}

// ---------------------------------------------------------------- the cache

TEST_F(ViewFixture, SecondOpenBuildsTheSameTreeFromTheCacheFiles)
{
    // Without a database: no cache.
    Open(app, false);
    // Dump takes the tree by reference, so it sees the nodes that BuildView adds while the
    // arguments are worked out. The same form is used throughout the tests.
    const QString plain = Dump(tree, BuildView(tree));
    // SetUp starts with a new database and removes numbered folders, so a folder "1" would have
    // been made by this open.
    EXPECT_FALSE(QDir(GetTocCacheFolder() + QStringLiteral("1")).exists());

    LogCapture log;
    Open(app);
    const QString first = Dump(tree, BuildView(tree));
    EXPECT_EQ(first, plain);
    for (const QString& name : kCacheFiles) {
        EXPECT_TRUE(IsWholeXml(CacheFile(name))) << name.toStdString();
        EXPECT_FALSE(ReadBytes(CacheFile(name)).contains("\n  <")) << "indented: " << name.toStdString();
    }
    // These two messages mark the slow path, merging and then nesting. The second open is told
    // apart from the first by which of them is missing.
    EXPECT_TRUE(log.Contains(QStringLiteral("-- mergeXml cost seconds: ")));
    EXPECT_TRUE(log.Contains(QStringLiteral("-- RestructureMergedXML cost seconds: ")));

    // Unchanged: the shown trees come from the restructured files, without nesting.
    log.Clear();
    // Kept to show that the next open leaves the file's bytes as they are.
    const QByteArray restructured = ReadBytes(CacheFile(QStringLiteral("Index_Restructure.xml")));
    Open(app);
    const QString second = Dump(tree, BuildView(tree));
    EXPECT_EQ(second, first);
    EXPECT_TRUE(log.Contains(QStringLiteral("-- CheckChange mergeXml cost seconds: ")));
    EXPECT_FALSE(log.Contains(QStringLiteral("There are differences cache.")));
    // Equal trees alone would not prove that the cache was used, because a new merge gives the
    // same tree. The missing message shows that nesting was skipped.
    EXPECT_FALSE(log.Contains(QStringLiteral("-- RestructureMergedXML cost seconds: ")));
    EXPECT_EQ(ReadBytes(CacheFile(QStringLiteral("Index_Restructure.xml"))), restructured);

    // Proof that the tree is read from the file: a title changed there shows up.
    QByteArray edited = restructured;
    ASSERT_TRUE(edited.contains("Quality overall summary"));
    edited.replace("Quality overall summary", "Quality overall summary (cached)");
    WriteBytes(CacheFile(QStringLiteral("Index_Restructure.xml")), edited);
    Open(app);
    // The sequences still hold the old title, so the new one can only come from the cache file.
    EXPECT_TRUE(Dump(tree, BuildView(tree)).contains(QStringLiteral("\"Quality overall summary (cached)\"")));
}

// A view built from the cache files frees its documents on a thread of its
// own: the builds that follow at once, and the parser's end, are unchanged.
TEST_F(ViewFixture, ViewsBuiltWhileTheLastOnesDocumentsAreFreedAreTheSame)
{
    Open(app, false);
    const QString plain = Dump(tree, BuildView(tree));
    // Three states of the cache: complete, one leaf without its container file, and merged files
    // whose nested versions are gone and must be made again.
    enum class TCache { Restructured, UnstampedLeaf, MergedOnly };
    for (const TCache c : {TCache::Restructured, TCache::UnstampedLeaf, TCache::MergedOnly}) {
        SCOPED_TRACE(int(c));
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(CopyFolder(app, copy));
        Open(copy);
        BuildView(tree);
        if (c == TCache::UnstampedLeaf) {
            QByteArray xml = ReadBytes(CacheFile(QStringLiteral("Index_Restructure.xml")));
            // Finds the first such attribute after the start of module 3. The 16 below is the
            // length of the name, the equals sign and the opening quote, so the search for the
            // closing quote starts inside the value. For a three-letter value, 16 + 3 + 1 = 20
            // characters are removed.
            const int at = xml.indexOf("container_file=\"", xml.indexOf("<m3"));
            ASSERT_GT(at, 0);
            xml.remove(at, xml.indexOf('"', at + 16) + 1 - at);
            WriteBytes(CacheFile(QStringLiteral("Index_Restructure.xml")), xml);
        } else if (c == TCache::MergedOnly) {
            // The merged files stay, so the nested trees can be made from them without reading the
            // sequences into a new merge.
            ASSERT_TRUE(QFile::remove(CacheFile(QStringLiteral("Index_Restructure.xml"))));
            ASSERT_TRUE(QFile::remove(CacheFile(QStringLiteral("Region_Restructure.xml"))));
        }
        Open(copy);
        // A leaf without its container file is given the oldest sequence's.
        QString expected = c == TCache::UnstampedLeaf ? QString() : plain;
        // The builds follow each other without waiting and on one parser, so a later one can run
        // while the documents of the one before are still being freed.
        for (int i = 0; i < 3; ++i) {
            tree.Clear();
            const QString dump = Dump(tree, BuildView(tree));
            // For the leaf without its container file there is no result from outside to compare
            // with, so the first build sets the text that the other two must repeat.
            if (expected.isEmpty())
                expected = dump;
            EXPECT_EQ(dump, expected) << "build " << i;
        }
        // Ends the parser right after the last build, when freeing may still be going on, and
        // before the temporary folder is deleted.
        parser.reset();
    }
}

// The merged streams are the nested trees' texts, the same whether the view
// was built from the sequences or from the cache, with or without a database.
TEST_F(ViewFixture, MergedStreamsHoldTheNestedTrees)
{
    // Reads through the parser member each time it is called, so after another Open it gives the
    // new parser's streams.
    auto streams = [&] {
        return std::make_pair(parser->ApplicationInfo->GetUnzippedBackboneStream(),
                              parser->ApplicationInfo->GetUnzippedRegionalStream());
    };
    Open(app, false);
    BuildView(tree);
    const auto plain = streams();
    // The stream begins with the root element itself; the XML declaration exists only in the file.
    ASSERT_TRUE(plain.first.startsWith(QLatin1String("<ectd:ectd"))) << plain.first.left(80).toStdString();
    ASSERT_FALSE(plain.second.isEmpty());

    Open(app);
    BuildView(tree);
    EXPECT_EQ(streams(), plain);
    // The restructured file holds the same root, after its prolog.
    for (const auto& [name, text] : {std::make_pair(QStringLiteral("Index_Restructure.xml"), plain.first),
                                     std::make_pair(QStringLiteral("Region_Restructure.xml"), plain.second)}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray file = ReadBytes(CacheFile(name));
        // The file is expected to start with the declaration on a line of its own and to end with
        // the stream's text and a line break.
        EXPECT_TRUE(file.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
        EXPECT_TRUE(file.endsWith(text.toUtf8() + '\n'));
    }

    // This open finds cache files written by the one before, so the streams now come from the
    // cached trees.
    Open(app);
    BuildView(tree);
    EXPECT_EQ(streams(), plain);
}

TEST_F(ViewFixture, OtherTreesNeitherReadNorWriteTheCache)
{
    Open(app);
    // Compared without regard to sibling order: the later build only has to show the same
    // structure and texts.
    const QString shown = Canonical(other, BuildView(other));
    for (const QString& name : kCacheFiles)
        EXPECT_FALSE(QFileInfo::exists(CacheFile(name))) << name.toStdString();
    Open(app);
    BuildView(tree);
    // A well-formed but nearly empty document. If the other tree took it from the cache, its view
    // would lose the sections and leaves of the sequences, and the comparison below would fail.
    WriteBytes(CacheFile(QStringLiteral("Index_Restructure.xml")), "<ectd:ectd><m1/><m2-x/></ectd:ectd>");
    Open(app);
    EXPECT_EQ(Canonical(other, BuildView(other)), shown);
}

TEST_F(ViewFixture, ChangedSequencesAreFoundThroughTheDatabaseAndMerged)
{
    // The listLog text is the start of the message naming the kind of change found, present must
    // appear in the new view, and absent must not. A null absent skips that check, as an added
    // sequence takes nothing away.
    struct Case
    {
        TChange change;
        const char* listLog;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {TChange::Add, "AddSequenceList :",
         "        L vlz0003-m25-clin-over-add2 \"Clinical overview - addendum 2\" 0003\n"
         "          L vlz0004-m25-clin-over-add2 \"Clinical overview - addendum 2\" 0004\n",
         nullptr},
        {TChange::Remove, "DelSequenceList :", "L vlz0001-m25-clin-over-add", "vlz0003"},
        {TChange::ChangeIndex, "indexUpdateList:", "L vlz0002-m3-p81-stab-summary \"Stability summary, revised\" 0002",
         "vlz0002-m3-s44-batches"},
        {TChange::ChangeRegional, "RegionUpdateList :", "\"Responses to the Day 180 list\" 0002", "Day 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listLog);
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(CopyFolder(app, copy));
        // Every case works on its own copy and gets its own open, so one change can't influence
        // the next.
        Open(copy);
        BuildView(tree);
        Open(copy);
        BuildView(tree); // a second open: the database now holds current rows
        ApplyChange(copy, c.change);

        // Capturing starts after the two preparing opens, so the messages belong to the changed
        // folder alone.
        LogCapture log;
        Open(copy);
        const PVirtualNode current = BuildView(tree);
        // This exact text is kept for the last open. The comparison with a fresh merge uses
        // Canonical instead, because merging a change into the saved files may order siblings
        // differently.
        const QString dump = Dump(tree, current);
        EXPECT_TRUE(log.Contains(QStringLiteral("There are differences cache.")));
        EXPECT_TRUE(log.Contains(QString::fromLatin1(c.listLog)));
        EXPECT_TRUE(dump.contains(QString::fromUtf8(c.present))) << dump.toStdString();
        if (c.absent)
            EXPECT_FALSE(dump.contains(QString::fromUtf8(c.absent))) << dump.toStdString();
        // The same as a merge from scratch of the changed folder.
        EXPECT_EQ(Canonical(tree, current), Canonical(other, BuildView(other)));
        for (const QString& name : kCacheFiles)
            EXPECT_TRUE(IsWholeXml(CacheFile(name))) << name.toStdString();

        // The database took the new state: the next open finds no change.
        log.Clear();
        Open(copy);
        const QString again = Dump(tree, BuildView(tree));
        // If the new state had not been recorded, every later open would find the same difference
        // again and merge once more.
        EXPECT_FALSE(log.Contains(QStringLiteral("There are differences cache.")));
        EXPECT_EQ(again, dump);
        // The trees and the parser are released while the copied folder still exists; it is
        // deleted at the end of the round.
        tree.Clear();
        other.Clear();
        parser.reset();
    }
}

TEST_F(ViewFixture, MergedFilesSavedBeforeTheDatabaseRecordedThemHoldNoSequenceTwice)
{
    Open(app);
    BuildView(tree);
    Open(app);
    BuildView(tree);
    ApplyChange(app, TChange::Add);
    Open(app);
    const PVirtualNode current = BuildView(tree);
    // Taken with sequence 0004 properly merged and recorded; the repeated merge has to come to the
    // same content.
    const QString expected = Canonical(tree, current);
    // As if the program had stopped between writing the merged files and recording the new state.
    db->conDB.Execute(QStringLiteral("DELETE FROM Sequence WHERE Pid = ? AND Sequence_Number = ?"),
                      {db->ApplicationId, QStringLiteral("0004")});
    LogCapture log;
    Open(app);
    const PVirtualNode again = BuildView(tree);
    // Shows that the removed row really made 0004 look new. Without this the test could pass
    // simply because the cache was used unchanged.
    EXPECT_TRUE(log.Contains(QStringLiteral("AddSequenceList :")));
    // The saved merge already holds 0004, so adding it blindly would show this leaf twice.
    EXPECT_EQ(Dump(tree, again).count(QStringLiteral("L vlz0004-m25-clin-over-add2")), 1);
    EXPECT_EQ(Canonical(tree, again), expected);
}

TEST_F(ViewFixture, DamagedOrMissingCacheFilesAreRebuilt)
{
    // The files are either deleted or cut in half. The changed flag adds sequence 0004 before the
    // damage, and sameOrder marks the cases where the merged file is intact, so nesting it again
    // must repeat even the sibling order.
    struct Case
    {
        QStringList damaged;
        bool remove;
        bool changed;
        bool sameOrder; // the same merge is nested again
    };
    // Three kinds of damage: only the nested file, which can be made again from its merged file;
    // both files of a pair, which needs the sequences; and the merged file together with a change,
    // where there is no usable base to merge the change into.
    const Case cases[] = {
        {{"Index_Restructure.xml"}, false, false, true},
        {{"Region_Restructure.xml"}, false, false, true},
        {{"Index_Restructure.xml"}, true, false, true},
        {{"Index_Restructure.xml", "index_all.xml"}, false, false, false},
        {{"Region_Restructure.xml", "region_all.xml"}, true, false, false},
        {{"index_all.xml"}, false, true, false},
        {{"region_all.xml"}, false, true, false},
        {{"region_all.xml"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged.join(QLatin1Char(' ')).toStdString() + (c.remove ? " removed" : " cut")
                     + (c.changed ? " changed" : ""));
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(CopyFolder(app, copy));
        Open(copy);
        const QString first = Dump(tree, BuildView(tree));
        // The change goes to disk before the cache is damaged, so the next open meets both at
        // once.
        if (c.changed)
            ApplyChange(copy, TChange::Add);
        for (const QString& name : c.damaged) {
            if (c.remove)
                ASSERT_TRUE(QFile::remove(CacheFile(name)));
            else
                Truncate(CacheFile(name));
        }
        LogCapture log;
        Open(copy);
        const PVirtualNode current = BuildView(tree);
        // A leaf's line ends with its sequence number, so searching for the number with a line
        // break finds leaves of that sequence and not digits inside an ID.
        const QString dump = Dump(tree, current);
        if (c.sameOrder && !c.changed)
            EXPECT_EQ(dump, first);
        EXPECT_TRUE(log.Contains(QStringLiteral("-- RestructureMergedXML cost seconds: ")));
        // Never the oldest sequence alone: every sequence's leaves are there.
        for (const char* seq : {"0000\n", "0001\n", "0002\n", "0003\n"})
            EXPECT_TRUE(dump.contains(QString::fromLatin1(seq))) << seq;
        if (c.changed)
            EXPECT_TRUE(dump.contains(QStringLiteral("vlz0004-m25-clin-over-add2")));
        EXPECT_EQ(Canonical(tree, current), Canonical(other, BuildView(other)));
        // The rebuild must also repair the files on disk, not just the tree shown now.
        for (const QString& name : kCacheFiles)
            EXPECT_TRUE(IsWholeXml(CacheFile(name))) << name.toStdString();
        tree.Clear();
        other.Clear();
        parser.reset();
    }
}

TEST_F(ViewFixture, LogicalSectionsAreJoinedBeforeNesting)
{
    // Set before the folder is opened and put back after the view is built, so both steps run with
    // the option on.
    services->ConfigItem()->ShowSectionInLogical = true;
    Open(app);
    const QString dump = Dump(tree, BuildView(tree));
    services->ConfigItem()->ShowSectionInLogical = false;
    // The two "Specific" mock-up sections of module 1 become one.
    EXPECT_EQ(dump.count(QStringLiteral("[m1-3-2-mockup]")), 1);
    // Only the text from this section to the next one named here is examined, because other
    // sections of module 1 may carry the same "specific" tag. One hit in that stretch means the
    // two were joined.
    const int mockup = dump.indexOf(QStringLiteral("[m1-3-2-mockup]"));
    const int next = dump.indexOf(QStringLiteral("[m1-responses]"));
    ASSERT_GT(next, mockup);
    EXPECT_EQ(dump.mid(mockup, next - mockup).count(QStringLiteral("[specific]")), 1);
    // Both leaves must still be there; dropping one of the two sections would also leave a single
    // heading.
    EXPECT_TRUE(dump.contains(QStringLiteral("vlz0000-m1-mockup-fr")));
    EXPECT_TRUE(dump.contains(QStringLiteral("vlz0000-m1-mockup-de")));
}

// ---------------------------------------------------------------- timing

// Times the view of a generated application, e.g.
//   ectd-bench generate --sequences 300 --leaves 300 DIR
//   CORVANE_VIEW_BENCH=DIR parsing_view_tests --gtest_filter='*GeneratedApplication*'
TEST_F(ViewFixture, GeneratedApplicationTiming)
{
    const QString folder = qEnvironmentVariable("CORVANE_VIEW_BENCH");
    if (folder.isEmpty())
        GTEST_SKIP() << "CORVANE_VIEW_BENCH not set";
    // The first round fills the cache of the new database, the second finds nothing changed and
    // can use it, and the third opens without a database and merges everything.
    for (const char* round : {"first", "unchanged", "no cache"}) {
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        Open(folder, QByteArray(round) != "no cache");
        // Returns the time of the open and starts again from zero, so the next figure covers the
        // view alone.
        const qint64 open = timer.restart();
        const PVirtualNode current = BuildView(tree);
        const qint64 view = timer.elapsed();
        std::printf("round=%s open_ms=%lld view_ms=%lld nodes=%d\n", round, open, view, tree.TotalCount());
        // The capture lives for one round, so these timing messages belong to the figures just
        // printed.
        for (const QString& m : log.Messages())
            if (m.startsWith(QLatin1String("-- ")))
                std::printf("  %s\n", qPrintable(m));
        EXPECT_GT(tree.ChildCount(current), 1);
    }
}

// ---------------------------------------------------------------- documents on disk

// The view's leaves get the document paths the reader found: a document whose
// name differs in case on disk gets the name on disk, a missing one keeps the
// path its reference gives.
TEST_F(ViewFixture, ViewLeavesPointAtTheDocumentsTheReaderFound)
{
    const QString batches = app + QStringLiteral("/0002/m3/32-body-data/32s-drug-sub/veltrazolide-kestrel-fine-chemicals/"
                                                "32s4-contr-drug-sub/32s44-batch-anal/");
    // Only the case of the name changes, while the reference in the sequence keeps the old
    // spelling.
    ASSERT_TRUE(QFile::rename(batches + QStringLiteral("substance-batches.pdf"), batches + QStringLiteral("Substance-Batches.PDF")));
    const QString addendum = app + QStringLiteral("/0003/m2/25-clin-over/clinical-overview-addendum-2.pdf");
    ASSERT_TRUE(QFile::remove(addendum));

    Open(app);
    // Filled from the parser's own lists before any view exists, as the reference for the view's
    // paths. IDs start with the number of their sequence, which keeps equal documents of different
    // sequences apart.
    QHash<QString, QString> readUrls; // ID -> url of the sequence's own leaf
    for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
        for (const TItemNodeInfo* r : s->ItemNodeInfoList)
            if (r && r->NodeType == ntLeaf && r->LeafInfo)
                readUrls.insert(r->LeafInfo->ID, r->LeafInfo->url);
    // Settles first that the reader itself found the renamed file and kept the missing one's path.
    // A failure further down is then the view's.
    ASSERT_EQ(readUrls.value(QStringLiteral("vlz0002-m3-s44-batches")), batches + QStringLiteral("Substance-Batches.PDF"));
    ASSERT_EQ(readUrls.value(QStringLiteral("vlz0003-m25-clin-over-add2")), addendum);

    const PVirtualNode current = BuildView(tree);
    QHash<QString, QString> viewUrls;
    // A std::function, because the lambda has to call itself by name for the children.
    std::function<void(PVirtualNode)> walk = [&](PVirtualNode n) {
        for (PVirtualNode c = tree.GetFirstChild(n); c; c = tree.GetNextSibling(c)) {
            const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
            if (r && r->NodeType == ntLeaf && r->LeafInfo)
                viewUrls.insert(r->LeafInfo->ID, r->LeafInfo->url);
            walk(c);
        }
    };
    walk(current);
    EXPECT_EQ(viewUrls.value(QStringLiteral("vlz0002-m3-s44-batches")), batches + QStringLiteral("Substance-Batches.PDF"));
    EXPECT_EQ(viewUrls.value(QStringLiteral("vlz0003-m25-clin-over-add2")), addendum);
    // An almost empty view would pass the loop below without testing anything.
    EXPECT_GT(viewUrls.size(), 10);
    for (auto it = viewUrls.constBegin(); it != viewUrls.constEnd(); ++it)
        EXPECT_EQ(it.value(), readUrls.value(it.key())) << it.key().toStdString();

    // Built again without a new read, the view still finds the renamed document.
    tree.Clear();
    // Emptied so that the last check can't be met by an entry left over from the first build.
    // There is no new Open, so the parser's existing results are used.
    viewUrls.clear();
    walk(BuildView(tree));
    EXPECT_EQ(viewUrls.value(QStringLiteral("vlz0002-m3-s44-batches")), batches + QStringLiteral("Substance-Batches.PDF"));
}

// ---------------------------------------------------------------- leaves read ahead

// Every field the leaf reader sets, as text.
QString LeafDigest(const TLeafInfo& l)
{
    // The separator is part of what tests rely on: they search for "|specific|" and for a path
    // followed by a bar, which pins a match to a whole field or its end. A leaf without a
    // submission gives "-" for the number.
    const QStringList fields = {l.ID, l.containerFile, l.parentSecProperties, l.checksum, l.checksum_type,
                                l.operation, l.xlink_href, l.xlink_type, l.xml_lang, l.modified_file, l.url,
                                l.title, l.elementName, l.application_version, l.version, l.font_library,
                                l.keywords, l.xmlns_xlink, l.xlink_role, l.xlink_show, l.xlink_actuate,
                                l.SectionNodeName, l.SectionSpecificCountry, l.SectionValue, l.OwnerFileName,
                                l.SubmInfo ? l.SubmInfo->SequenceNumber : QStringLiteral("-"),
                                QString::number(l.Status), l.OriginalURL, l.relativePath};
    return fields.join(QLatin1Char('|'));
}

// The view's leaves read on worker threads ahead of the node build are the
// leaves the build reads itself: first open, from the cache, without a database.
TEST_F(ViewFixture, LeavesReadAheadOnWorkersEqualLeavesReadInTurn)
{
    // Lines are collected in tree order, so comparing two lists checks the order of the leaves as
    // well as their fields.
    auto digest = [&](PVirtualNode current) {
        QStringList lines;
        std::function<void(PVirtualNode)> walk = [&](PVirtualNode n) {
            for (PVirtualNode c = tree.GetFirstChild(n); c; c = tree.GetNextSibling(c)) {
                const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
                if (r && r->NodeType == ntLeaf && r->LeafInfo)
                    lines << LeafDigest(*r->LeafInfo);
                walk(c);
            }
        };
        walk(current);
        return lines;
    };
    // The setting belongs to the class and would carry over into later tests. A destructor puts it
    // back to 0 even when a failed assertion leaves the test early.
    struct TRestore
    {
        ~TRestore() { TLeafDrafts::SetLeavesPerThread(0); }
    } restore;
    // A share this large is never reached, so the build reads every leaf itself and gives the
    // reference result.
    TLeafDrafts::SetLeavesPerThread(std::numeric_limits<size_t>::max());
    Open(app, false);
    const QStringList inTurn = digest(BuildView(tree));
    ASSERT_GT(inTurn.size(), 20);
    // Makes sure the sample has leaves below a "specific" section, so the section fields in the
    // digest are compared with real values.
    ASSERT_TRUE(inTurn.join(QLatin1Char('\n')).contains(QStringLiteral("|specific|")));

    // One leaf per thread is the smallest share, so even this small sample is read on workers.
    TLeafDrafts::SetLeavesPerThread(1);
    Open(app, false);
    EXPECT_EQ(digest(BuildView(tree)), inTurn);
    Open(app);
    EXPECT_EQ(digest(BuildView(tree)), inTurn);
    // The open before this one wrote the cache, so these leaves are read from the cached trees.
    Open(app);
    EXPECT_EQ(digest(BuildView(tree)), inTurn);
}

// The cached view's leaves read ahead during the sequences' reading give the
// view the build gives reading them itself; where the cached files are not
// taken as read, or are reshaped before the build, the build reads them itself.
TEST_F(ViewFixture, CachedLeavesReadAheadDuringTheReadingEqualLeavesReadInTurn)
{
    // These messages are the evidence that leaves read ahead were taken. The trees are meant to be
    // equal either way and can't show it.
    const QString kBackbone = QStringLiteral("-- The backbone's leaves were read ahead with the cached files.");
    const QString kRegional = QStringLiteral("-- The regional leaves were read ahead with the cached files.");
    enum class TBefore { Nothing, ChangeSequence, RemoveRegionalCache, UnstampLeaves, Logical, MoveDocuments };
    struct Case
    {
        const char* name;
        TBefore before;
        bool editAfterReading; // the cached backbone replaced once the reading has begun
        bool readAhead;        // the leaves read ahead are taken
    };
    // Reading ahead helps only while the cached files are what the build will use. A changed
    // sequence, a missing file, a file replaced in the meantime or joined sections rule that out.
    // A missing attribute or moved documents leave the files themselves valid, so those leaves are
    // still taken.
    const Case cases[] = {
        {"unchanged", TBefore::Nothing, false, true},
        {"changed sequence", TBefore::ChangeSequence, false, false},
        {"missing regional cache file", TBefore::RemoveRegionalCache, false, false},
        {"cache of another state", TBefore::Nothing, true, false},
        {"leaves without their container file", TBefore::UnstampLeaves, false, true},
        {"logical sections", TBefore::Logical, false, false},
        {"documents renamed and removed", TBefore::MoveDocuments, false, true},
    };
    // Restores both settings on every way out, including an assertion that ends the test early.
    struct TRestore
    {
        TConfigItem* config;
        ~TRestore()
        {
            TLeafDrafts::SetLeavesPerThread(0);
            config->ShowSectionInLogical = false;
        }
    } restore{services->ConfigItem()};
    struct TResult
    {
        QString dump;
        QStringList leaves;
        bool backbone = false;
        bool regional = false;
    };
    // Plays one case from its own copy to the finished view. It uses EXPECT checks throughout
    // because the ASSERT macros return without a value, which a lambda returning TResult can't do.
    auto run = [&](const Case& c, bool ahead) -> TResult {
        TResult result;
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/app");
        EXPECT_TRUE(CopyFolder(app, copy));
        // The preparing open reads in turn for both variants, so they start from a cache made the
        // same way.
        TLeafDrafts::SetLeavesPerThread(std::numeric_limits<size_t>::max());
        Open(copy);
        BuildView(tree);
        tree.Clear();
        switch (c.before) {
        case TBefore::Nothing:
            break;
        case TBefore::ChangeSequence:
            ApplyChange(copy, TChange::ChangeIndex);
            break;
        case TBefore::RemoveRegionalCache:
            EXPECT_TRUE(QFile::remove(CacheFile(QStringLiteral("Region_Restructure.xml"))));
            break;
        case TBefore::UnstampLeaves: {
            QByteArray xml = ReadBytes(CacheFile(QStringLiteral("Index_Restructure.xml")));
            // The same cut as in the test of freed documents: the first container file attribute
            // of module 3, from its name to its closing quote.
            const int at = xml.indexOf("container_file=\"", xml.indexOf("<m3"));
            EXPECT_GT(at, 0);
            xml.remove(at, xml.indexOf('"', at + 16) + 1 - at);
            WriteBytes(CacheFile(QStringLiteral("Index_Restructure.xml")), xml);
            break;
        }
        case TBefore::Logical:
            services->ConfigItem()->ShowSectionInLogical = true;
            break;
        case TBefore::MoveDocuments: {
            // One document is renamed in case only and two are removed, one in module 2 and one in
            // module 1, so the paths of both the backbone and the regional leaves have to be
            // worked out again.
            const QString batches = copy + QStringLiteral("/0002/m3/32-body-data/32s-drug-sub/"
                                                          "veltrazolide-kestrel-fine-chemicals/32s4-contr-drug-sub/"
                                                          "32s44-batch-anal/");
            EXPECT_TRUE(QFile::rename(batches + QStringLiteral("substance-batches.pdf"),
                                      batches + QStringLiteral("Substance-Batches.PDF")));
            EXPECT_TRUE(QFile::remove(copy + QStringLiteral("/0003/m2/25-clin-over/clinical-overview-addendum-2.pdf")));
            EXPECT_TRUE(QFile::remove(copy + QStringLiteral("/0000/m1/eu/10-cover/ema/ema-cover.pdf")));
            break;
        }
        }
        // From here on the two variants differ. The value has to be set before Open, since reading
        // ahead starts there.
        TLeafDrafts::SetLeavesPerThread(ahead ? 1 : std::numeric_limits<size_t>::max());
        LogCapture log;
        Open(copy);
        // The edit falls between the reading, which may already have read the old file, and the
        // build, which must notice that the file is a different one.
        if (c.editAfterReading) {
            QByteArray xml = ReadBytes(CacheFile(QStringLiteral("Index_Restructure.xml")));
            EXPECT_TRUE(xml.contains("Quality overall summary"));
            xml.replace("Quality overall summary", "Quality overall summary (cached)");
            WriteBytes(CacheFile(QStringLiteral("Index_Restructure.xml")), xml);
        }
        const PVirtualNode current = BuildView(tree);
        result.dump = Dump(tree, current);
        std::function<void(PVirtualNode)> walk = [&](PVirtualNode n) {
            for (PVirtualNode ch = tree.GetFirstChild(n); ch; ch = tree.GetNextSibling(ch)) {
                const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(ch);
                // Each run has its own temporary folder. Writing APP for its path makes the
                // digests of two runs comparable.
                if (r && r->NodeType == ntLeaf && r->LeafInfo)
                    result.leaves << LeafDigest(*r->LeafInfo).replace(copy, QStringLiteral("APP"));
                walk(ch);
            }
        };
        walk(current);
        result.backbone = log.Contains(kBackbone);
        result.regional = log.Contains(kRegional);
        // Put back here as well as in the guard, because the next run prepares its cache with the
        // option off.
        services->ConfigItem()->ShowSectionInLogical = false;
        // Everything that refers to the copied folder is released before the return deletes it.
        tree.Clear();
        other.Clear();
        parser.reset();
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TResult inTurn = run(c, false);
        const TResult ahead = run(c, true);
        ASSERT_GT(inTurn.leaves.size(), 20);
        EXPECT_EQ(ahead.dump, inTurn.dump);
        EXPECT_EQ(ahead.leaves, inTurn.leaves);
        // If the reference run had also taken leaves read ahead, the comparisons above would
        // compare the feature with itself.
        EXPECT_FALSE(inTurn.backbone || inTurn.regional);
        // One flag serves for both parts. The changed index, the missing regional file and the
        // replaced backbone each touch a single file, yet neither set of leaves is expected to be
        // taken then.
        EXPECT_EQ(ahead.backbone, c.readAhead);
        EXPECT_EQ(ahead.regional, c.readAhead);
        // The new title proves that the build dropped what was read before the edit and used the
        // file as it is now.
        if (c.editAfterReading)
            EXPECT_TRUE(ahead.dump.contains(QStringLiteral("\"Quality overall summary (cached)\"")));
        // Equal results could both be wrong, so this checks that the path really has the spelling
        // on disk. The bar marks the end of the path in the digest.
        if (c.before == TBefore::MoveDocuments)
            EXPECT_TRUE(ahead.leaves.join(QLatin1Char('\n')).contains(QStringLiteral("32s44-batch-anal/Substance-Batches.PDF|")));
    }
}
