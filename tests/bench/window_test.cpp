// The open in the main window: what the trees show after an open whose sequence
// fills take their files read ahead is what they show when every fill reads its
// own files (texts, icons, lifecycle marks, rows, expansion, selection), first and
// from the cache, on the EU sample and on a generated application; and the window
// benchmark opens an application and counts what it shows.
#include <gtest/gtest.h>

#include "generator.h"
#include "window.h"

#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/configitem.h"
#include "core/model/defineunit.h"
#include "mainwindow/dialogs/opensubmerrorinfo.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// One line per row of the view's model, children after their parent, hidden
// nodes absent: level, text, normal and state image, lifecycle status of a leaf,
// the node's and the view's expansion, selection and focus.
QStringList Rows(TVirtualStringTreeView* view)
{
    TVirtualStringTree* tree = view->Tree();
    QStringList lines;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        const int rows = tree->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = tree->index(r, 0, parent);
            const PVirtualNode node = tree->NodeFromIndex(index);
            const TItemNodeInfo* rec = tree->GetNodeData<TItemNodeInfo>(node);
            QString status;
            if (rec && rec->NodeType == ntLeaf && rec->LeafInfo)
                status = QString::number(GetLeafLifecycleStatus(rec->LeafInfo));
            lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6%7|%8%9")
                             .arg(level)
                             .arg(tree->GetText(node, 0))
                             .arg(tree->GetImageIndex(node, ikNormal, 0))
                             .arg(tree->GetImageIndex(node, ikState, 0))
                             .arg(status)
                             .arg(tree->Expanded(node) ? 'E' : '-')
                             .arg(view->isExpanded(index) ? 'e' : '-')
                             .arg(tree->Selected(node) ? 'S' : '-')
                             .arg(tree->FocusedNode() == node ? 'F' : '-'));
            walk(index, level + 1);
        }
    };
    walk(QModelIndex(), 0);
    return lines;
}

// A generated application of `sequences` sequences of 60 leaves in tmp's "app"
// folder (its clean path; empty when it could not be made).
QString GenerateApp(const QTemporaryDir& tmp, int sequences)
{
    bench::GenerateOptions options;
    options.sequences = sequences;
    options.leaves = 60;
    const QString dir = QDir::cleanPath(tmp.filePath(QStringLiteral("app")));
    return bench::Generate(options, dir).ok ? dir : QString();
}

class WindowOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build's program folder, with the template of the cache database.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        SetMainMessageDlgHook([this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            Messages.append(msg);
            return mrOk;
        });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1000, 700);
        Frm->show();
        ASSERT_TRUE(DMDB && DMDB->conDB.Connected());
    }
    void TearDown() override
    {
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }

    // Opens the folder (from nothing cached when first) and returns both trees' rows.
    QStringList Open(const QString& folder, bool readAhead, bool first)
    {
        if (first && DMDB && DMDB->conDB.Connected()) {
            DMDB->ApplicationId.clear();
            DMDB->AddApplication(folder);
            DMDB->ClearCacheDB(DMDB->ApplicationId);
            QDir(GetTocCacheFolder() + DMDB->ApplicationId).removeRecursively();
            DMDB->ApplicationId.clear();
        }
        Frm->Parser()->FillsReadAhead = readAhead;
        Frm->OpenApp(folder);
        Frm->Parser()->FillsReadAhead = true;
        QCoreApplication::processEvents();
        QStringList rows = Rows(Frm->VSTeCTDTOC);
        rows.append(QStringLiteral("-- sequences"));
        rows += Rows(Frm->VSTeCTDSV);
        return rows;
    }

    void ExpectSameOpen(const QString& folder, int minRows)
    {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first open" : "open from the cache");
            const QStringList reference = Open(folder, false, first);
            const QStringList ahead = Open(folder, true, first);
            ASSERT_GE(reference.size(), minRows);
            ASSERT_EQ(ahead.size(), reference.size());
            for (int i = 0; i < reference.size(); ++i)
                ASSERT_EQ(ahead[i].toStdString(), reference[i].toStdString()) << "row " << i;
        }
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    }

    // Adds the folders one after the other (Add Sequence) to the open
    // application and returns the trees' rows, the Sequences tab visited, and
    // the warning window's text.
    QStringList Add(const QStringList& folders, bool incrementally)
    {
        QString warnings;
        Frm->WarningInfoShowHook = [&warnings](TFrmOpenSubmErrorInfo& w) {
            warnings += w.mmWarningInfo->toPlainText() + QStringLiteral("\n--\n");
        };
        Frm->Parser()->AddsIncrementally = incrementally;
        for (const QString& folder : folders) {
            int asked = 0;
            Frm->AddSequenceFolderHook = [&](const QString&) { return asked++ ? QString() : folder; };
            Frm->AddInprogressSequence1Click();
        }
        Frm->AddSequenceFolderHook = nullptr;
        Frm->Parser()->AddsIncrementally = true;
        Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
        QCoreApplication::processEvents();
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        QCoreApplication::processEvents();
        Frm->WarningInfoShowHook = [](TFrmOpenSubmErrorInfo&) {};
        QStringList rows = Rows(Frm->VSTeCTDTOC);
        rows.append(QStringLiteral("-- sequences"));
        rows += Rows(Frm->VSTeCTDSV);
        rows.append(QStringLiteral("-- warnings"));
        rows += warnings.split(QLatin1Char('\n'));
        return rows;
    }

    // The Folder View's rows, the page visited.
    QStringList FolderRows()
    {
        Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
        QCoreApplication::processEvents();
        const QStringList rows = Rows(Frm->VSTFolder);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        QCoreApplication::processEvents();
        return rows;
    }

    static void ExpectSameRows(const QStringList& rows, const QStringList& reference)
    {
        ASSERT_EQ(rows.size(), reference.size());
        for (int i = 0; i < reference.size(); ++i)
            ASSERT_EQ(rows[i].toStdString(), reference[i].toStdString()) << "row " << i;
    }

    std::unique_ptr<TFrmMain> Frm;
    QStringList Messages;
};

TEST_F(WindowOpenTest, ReadAheadFillsShowWhatOwnReadingShowsOnTheEuSample)
{
    ExpectSameOpen(QStringLiteral(CORVANE_SAMPLES "/eu-app"), 40);
}

TEST_F(WindowOpenTest, ReadAheadFillsShowWhatOwnReadingShowsOnAGeneratedApplication)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = GenerateApp(tmp, 12);
    ASSERT_FALSE(dir.isEmpty());
    // Sequence nodes with their modules, and the current view's modules.
    ExpectSameOpen(dir, 12 * 5);
}

// The leaves ordered by file name take keys made on the fill's workers and their
// container files as the workers read them: the order and every row are those of
// fills that read their own files, in each leaf order. Fallbacks: regional leaves
// (no container file of their own), a document that is missing (its leaf's key is
// made in the sort), names whose order is not the documents'.
TEST_F(WindowOpenTest, ReadAheadFillsShowWhatOwnReadingShowsInEveryLeafOrder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = GenerateApp(tmp, 8);
    ASSERT_FALSE(dir.isEmpty());
    // Two documents of one sequence gone: their leaves' paths are looked for elsewhere.
    QStringList removed;
    QDirIterator it(dir + QStringLiteral("/0003/m2"), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && removed.size() < 2) {
        removed << it.next();
        ASSERT_TRUE(QFile::remove(removed.last()));
    }
    ASSERT_EQ(removed.size(), 2);
    struct Case
    {
        const char* name;
        QString folder;
        TOrderOfLeafType order;
        int minRows;
    };
    const Case cases[] = {
        {"generated, by file name", dir, oltFileName, 8 * 5},
        {"generated, by leaf title", dir, oltLeafTitle, 8 * 5},
        {"EU sample, by file name", QStringLiteral(CORVANE_SAMPLES "/eu-app"), oltFileName, 40},
    };
    TConfigItem& config = *Frm->ConfigItem();
    const TOrderOfLeafType before = config.OrderOfLeafType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.OrderOfLeafType = c.order;
        ExpectSameOpen(c.folder, c.minRows);
    }
    config.OrderOfLeafType = before;
}

// Add Sequence reads the added sequence alone and merges it onto the cache's
// merge: the trees, the Sequences tab and the warnings are those of a new read
// and merge of every sequence; the cache keeps the application's own sequences.
TEST_F(WindowOpenTest, AddedSequencesShowWhatANewReadOfEverySequenceShows)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = GenerateApp(tmp, 14);
    ASSERT_FALSE(dir.isEmpty());
    // The newest two and one older lie outside; a missing sequence that later ones
    // refer to gives warnings.
    QDir().mkpath(tmp.filePath(QStringLiteral("out")));
    const QString a = tmp.filePath(QStringLiteral("out/0012"));
    const QString b = tmp.filePath(QStringLiteral("out/0013"));
    ASSERT_TRUE(QDir().rename(dir + QStringLiteral("/0012"), a));
    ASSERT_TRUE(QDir().rename(dir + QStringLiteral("/0013"), b));
    const QString older = tmp.filePath(QStringLiteral("out/0008"));
    ASSERT_TRUE(QDir().rename(dir + QStringLiteral("/0008"), older));
    ASSERT_TRUE(QDir(dir + QStringLiteral("/0004")).removeRecursively());

    struct Case
    {
        const char* name;
        bool first;
        QStringList folders;
    };
    const Case cases[] = {
        {"after a first open", true, {a}},
        {"after an open from the cache", false, {a}},
        {"two, one after the other", false, {a, b}},
        {"the newer one first", false, {b, a}},
        {"one older than the newest", false, {older}},
    };
    Frm->WarningInfoShowHook = [](TFrmOpenSubmErrorInfo&) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(dir, true, c.first);
        const QStringList reference = Add(c.folders, false);
        ASSERT_GE(reference.size(), 12 * 5);
        Open(dir, true, c.first);
        const QStringList opened = Rows(Frm->VSTeCTDTOC);
        const QStringList folders = FolderRows();
        ASSERT_GT(folders.size(), 14);
        ExpectSameRows(Add(c.folders, true), reference);
        // The application's folder, built again on the page's visit.
        ExpectSameRows(FolderRows(), folders);
        // The cache database never lists an added sequence; the next open from
        // the cache shows the application as before.
        const QString none = DMDB->conDB.SelectValue(
            QStringLiteral("SELECT COUNT(*) FROM Sequence WHERE Pid = ? AND Sequence_Number IN ('0012', '0013')"),
            {DMDB->ApplicationId});
        EXPECT_EQ(none.toInt(), 0);
        Open(dir, true, false);
        ExpectSameRows(Rows(Frm->VSTeCTDTOC), opened);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
}

// The same-file builds asked for while the top-level expansion fills node after
// node wait for its end: the one build after it lists what a build over the whole
// opened application lists, first and from the cache; the cache database lists
// every sequence.
TEST_F(WindowOpenTest, SameFileListAfterTheOpenCoversEverySequenceFilled)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = GenerateApp(tmp, 12);
    ASSERT_FALSE(dir.isEmpty());
    // A document of the first sequence that a later one and the newest refer to as well.
    auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QRegularExpression href(QStringLiteral("xlink:href=\"(m2/[^\"]+)\""));
    const QRegularExpressionMatch shared = href.match(read(dir + QStringLiteral("/0000/index.xml")));
    ASSERT_TRUE(shared.hasMatch());
    for (const char* sequence : {"0005", "0011"}) {
        const QString file = dir + QLatin1Char('/') + QLatin1String(sequence) + QStringLiteral("/index.xml");
        QString text = read(file);
        const QRegularExpressionMatch own = href.match(text);
        ASSERT_TRUE(own.hasMatch()) << sequence;
        text.replace(own.capturedStart(1), own.capturedLength(1), QStringLiteral("../0000/") + shared.captured(1));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first open" : "open from the cache");
        Open(dir, true, first);
        QElapsedTimer limit;
        limit.start();
        while (!Frm->threadRSEnd && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(Frm->threadRSEnd);
        // The sequences' rows, written on a worker while the window processed its events.
        EXPECT_EQ(DMDB->conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Sequence WHERE Pid = ?"),
                                          {DMDB->ApplicationId})
                      .toInt(),
                  12);
        QList<PItemNodeInfo> whole;
        Frm->BuildReferrencedFileList(whole, nullptr);
        ASSERT_FALSE(whole.isEmpty());
        EXPECT_EQ(Frm->GloLeafList, whole);
        // The newest sequence is filled last: its record is listed too.
        QStringList sequences;
        for (const TItemNodeInfo* r : std::as_const(whole))
            if (r->LeafInfo && r->LeafInfo->SubmInfo)
                sequences.append(r->LeafInfo->SubmInfo->SequenceNumber);
        EXPECT_TRUE(sequences.contains(QStringLiteral("0011"))) << sequences.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(sequences.contains(QStringLiteral("0005"))) << sequences.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
}

TEST(WindowBenchTest, OpensTheEuSampleInTheWindowFirstAndFromTheCache)
{
    // The benchmark takes the program data from its own folder, as the load benchmark does.
    for (const bool noCache : {true, false}) {
        const bench::WindowResult r = bench::RunWindow({QStringLiteral(CORVANE_SAMPLES "/eu-app"), noCache});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sequences, 4);
        EXPECT_EQ(r.viewLeaves, 25);
        EXPECT_EQ(r.viewCurrent, 20);
        EXPECT_GT(r.sequenceViewNodes, 4) << "the Sequences tab lists the sequences once visited";
        EXPECT_GT(r.rows, 4);
        EXPECT_TRUE(r.messages.isEmpty());
        EXPECT_GE(r.longestStallMs, 0);
        EXPECT_EQ(r.cacheFilesFound, !noCache);
        // The open's main steps in their order, then what follows it.
        QStringList names;
        for (const bench::WindowStep& s : r.steps)
            names.append(s.name);
        qsizetype at = -1;
        for (const char* step :
             {"read", "current_view", "toc_expansion", "finish", "idle", "first_paint", "sequences_tab", "resort",
              "add-sequence", "add-sequence.read", "add-sequence.toc_expansion"}) {
            const qsizetype found = names.indexOf(QLatin1String(step));
            EXPECT_GT(found, at) << step << " in " << names.join(QLatin1Char(' ')).toStdString();
            at = found;
        }
    }
}

} // namespace
