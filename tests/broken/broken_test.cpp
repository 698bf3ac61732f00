// Broken submissions: each folder of tests/data/broken shows one fault class.
// Each is copied into a private folder and opened the way the main window
// does (folder scan, application build, sequence view and current view with
// every lazy node expanded). Checked: the run ends, the expected log line or
// broken-sequence line appears, and nothing is written outside the program's
// data folder: the input folder, what lies beside it and HOME stay as they were.

#include "core/appentry/providerapp.h"
#include "core/db/dmdb.h"
#include "core/exports/exportfile.h"
#include "core/exports/treeexports.h"
#include "core/exports/treeexportservices.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/online/cacheconfig.h"
#include "core/model/stfmodel.h"
#include "core/online/onlinecontext.h"
#include "core/xml/xmldom.h"
#include "core/xml/xmlparsepolicy.h"
#include "parsing/eaeu.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/browser/browserview.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

// gtest finds this by argument-dependent lookup in QString's own namespace, so it stays global.
// Inside the anonymous namespace it would not be found, and a failed comparison would print
// strings through gtest's generic fallback instead of as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The result has no trailing slash when rel has none, and CopyTree() relies on that when it cuts
// the source prefix off each path.
QString BrokenData(const QString& rel) { return QStringLiteral(CORVANE_TEST_DATA "/broken/") + rel; }

// Every message logged while it lives.
class LogCapture
{
    // Attached to the root logger, so it receives the messages of child loggers that pass theirs
    // up, without naming any of them.
    class Appender : public log4cplus::Appender
    {
    public:
        QStringList messages;
        QStringList warnings; // the messages logged at WARN
        // log4cplus wants this call in the destructor of the most derived appender: it closes the
        // appender while the overrides still exist, which the base destructor could no longer do.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            messages << QString::fromStdString(event.getMessage());
            // The level is compared for equality, so a message logged at ERROR goes into messages
            // but not into warnings. Tests that look in Warnings() thereby check the level as well
            // as the text.
            if (event.getLogLevel() == log4cplus::WARN_LOG_LEVEL)
                warnings << messages.last();
        }
    };

public:
    // The root logger's reference keeps the appender alive; m_appender is a plain pointer beside
    // it for reading the lists.
    LogCapture() : m_appender(new Appender)
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    // The pointer can be wrapped a second time because log4cplus counts references inside the
    // appender itself. Removing it from the root drops the logger's reference, and the appender
    // goes with the last one.
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    bool Contains(const QString& part) const
    {
        return std::any_of(m_appender->messages.begin(), m_appender->messages.end(),
                           [&](const QString& m) { return m.contains(part); });
    }
    QString All() const { return m_appender->messages.join(QLatin1Char('\n')); }
    // A reference into the appender, valid as long as this capture lives; copy the list to keep it
    // longer.
    const QStringList& Warnings() const { return m_appender->warnings; }

private:
    // Not owned here: the logger's counted reference holds it from the constructor to the
    // destructor.
    Appender* m_appender;
};

// Path -> kind, size, time and content hash of everything below a folder (links not followed).
using TSnapshot = QMap<QString, QString>;

// Keys are paths relative to the folder, with their leading slash. Folders are recorded without a
// time, so a file made and removed again between two snapshots leaves no difference; the
// comparison is of end states.
TSnapshot Snapshot(const QString& folder, const QString& skip = QString())
{
    TSnapshot snap;
    // Hidden and System are both needed: without System, dangling links and device nodes would be
    // left out, and a run that made one would go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash in the prefix test keeps neighbours in: skipping /a/data leaves out /a/data/x
        // but still records /a/data2. skip must therefore come without a trailing slash.
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/'))))
            continue;
        const QFileInfo fi(path);
        QString what;
        // Tested before isDir(), which looks through a link at its target; a link to a folder
        // would otherwise be recorded as a plain folder.
        if (fi.isSymLink()) {
            what = QStringLiteral("link ") + fi.symLinkTarget();
        } else if (fi.isDir()) {
            what = QStringLiteral("dir");
        } else {
            QFile f(path);
            // Stays empty when the file cannot be opened, so an unreadable file is still compared
            // by size and time.
            QByteArray hash;
            if (f.open(QIODevice::ReadOnly))
                hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
            what = QStringLiteral("file %1 %2 %3")
                       .arg(fi.size())
                       .arg(fi.lastModified().toMSecsSinceEpoch())
                       .arg(QString::fromLatin1(hash));
        }
        snap.insert(path.mid(folder.size()), what);
    }
    return snap;
}

// A path new in after is reported because value() gives an empty string for a missing key and
// Snapshot() stores no empty descriptions. The second loop is needed for removals, which the first
// cannot see.
QStringList Differences(const TSnapshot& before, const TSnapshot& after)
{
    QStringList out;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            out << it.key() + QStringLiteral(": ") + it.value();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            out << it.key() + QStringLiteral(": removed");
    return out;
}

// Stops at the first failure and leaves what was copied so far. The target should be fresh, since
// QFile::copy() refuses to replace an existing file.
bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cutting off the length of from leaves the relative part with its leading slash, so
        // neither from nor to may end in a slash.
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            // Makes the parent here as well, so that the copy does not depend on the iterator
            // giving a folder before its files.
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

// Arguments are in the order of symlink(): what the link says, then where it lies. A relative
// target is stored as written and resolved from the link's own folder. A failed assertion returns
// from this helper only; the test goes on, marked as failed.
void Link(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

class BrokenFixture : public ::testing::Test
{
protected:
    // One HOME for the whole program (the embedded database keeps its first
    // environment); APPDATA is the private one the test main made.
    static void SetUpTestSuite()
    {
        // Static, so the folder is made once and stays until the program ends, outliving each
        // fixture object that reads HOME in SetUp().
        static QTemporaryDir suiteHome;
        qputenv("HOME", suiteHome.path().toUtf8());
    }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = qEnvironmentVariable("HOME");
        appData = qEnvironmentVariable("APPDATA");
        ASSERT_FALSE(appData.isEmpty());
        // Snapshot() builds its keys and its skip test on a folder path without a trailing slash,
        // and dataFolder has to be a plain prefix extension of this path.
        while (appData.endsWith(QLatin1Char('/')))
            appData.chop(1);
        input = tmp.path() + QStringLiteral("/input");
        QDir().mkpath(input);

        // The build puts the program data and the template database beside the test program.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        // Checked after the override above, because the template is expected beside the test
        // program; a missing template stops here with its path instead of as a failed connection
        // below.
        ASSERT_TRUE(QFileInfo::exists(TDMDB::TemplateFileName())) << TDMDB::TemplateFileName().toStdString();
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // An earlier test leaves its database file behind. It has to go before TDMDB is
        // constructed, or this test would start with that one's applications.
        QFile::remove(TDMDB::DatabaseFileName());
        db = std::make_unique<TDMDB>();
        ASSERT_TRUE(db->conDB.Connected());
        // The code under test reaches the database through this global; db keeps the ownership, so
        // TearDown() sets the global back to null before it destroys the object.
        DMDB = db.get();
        dataFolder = GetDataFolder();
        // Drops the trailing slash, since Snapshot() adds its own when it tests what to skip.
        dataFolder.chop(1);
        toc.setObjectName(QStringLiteral("VSTeCTDTOC"));
        sequences.setObjectName(QStringLiteral("VSTeCTDSV"));
        // The services get the addresses of this fixture's trees, so they must be reset before the
        // fixture goes.
        TreeServices().VSTeCTDTOC = &toc;
        TreeServices().VSTeCTDSV = &sequences;
        // Takes the place of the error window: the texts are collected and a test can count them.
        // The hook captures this fixture, which is why TearDown() replaces the whole context.
        OnlineContext().ShowUnzipError = [this](const QString& text, const QString&) { unzipErrors << text; };
    }
    void TearDown() override
    {
        // The order matters. The trees are emptied while the parser still exists, then the globals
        // that point into this fixture are reset, then the parser goes before the database, and
        // the main window services are unregistered before their object is destroyed.
        toc.Clear();
        sequences.Clear();
        TreeServices() = TTreeServices();
        OnlineContext() = TOnlineContext();
        parser.reset();
        DMDB = nullptr;
        db.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    // Copies tests/data/broken/<name> into the input folder; returns its application folder.
    QString Prepare(const QString& name)
    {
        // EXPECT rather than ASSERT in the lines below, because gtest's fatal assertions cannot be
        // used in a function that returns a value.
        const QString from = BrokenData(name);
        EXPECT_TRUE(QFileInfo(from).isDir()) << from.toStdString();
        EXPECT_TRUE(CopyTree(from, input + QLatin1Char('/') + name));
        return input + QLatin1Char('/') + name + QStringLiteral("/app");
    }

    // Call this once the input is complete (copied folders, links, archives) and before the first
    // Open(); anything the test itself adds later would be reported as written by the program.
    void TakeSnapshots()
    {
        inputBefore = Snapshot(input);
        homeBefore = Snapshot(home);
        appDataBefore = Snapshot(appData, dataFolder);
    }
    // Takes the three snapshots again and compares. The program's data folder is left out on both
    // sides, because the database and the caches change there by design.
    void ExpectNothingWrittenOutside()
    {
        EXPECT_EQ(Differences(inputBefore, Snapshot(input)), QStringList()) << "input folder changed";
        EXPECT_EQ(Differences(homeBefore, Snapshot(home)), QStringList()) << "HOME changed";
        EXPECT_EQ(Differences(appDataBefore, Snapshot(appData, dataFolder)), QStringList())
            << "APPDATA changed outside the data folder";
    }

    // Counts the leaves below node while filling every node it reaches; a null node stands for the
    // root. The budget is shared by the whole recursion and drops by one per node visited: a
    // folder with three leaves costs four and returns three. At zero the walk ends, so a tree that
    // keeps producing nodes cannot hold the test.
    static int ExpandAll(TDmParse& p, TVirtualStringTree& tree, PVirtualNode node, int& budget)
    {
        // Filling comes before the first child is asked for, since a lazy node has no children
        // until then.
        FillLazyNode(p, &tree, node);
        int leaves = 0;
        for (PVirtualNode c = tree.GetFirstChild(node); c && budget > 0; c = tree.GetNextSibling(c)) {
            --budget;
            const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
            if (r && r->NodeType == ntLeaf)
                ++leaves;
            // Goes below leaves too: a replaced document is shown as a child of the one that
            // replaces it.
            leaves += ExpandAll(p, tree, c, budget);
        }
        return leaves;
    }

    // Every leaf title of a tree.
    static void Titles(TVirtualStringTree& tree, PVirtualNode node, QStringList& out)
    {
        // Does no filling of its own and has no budget, so it runs after ExpandAll() and sees the
        // nodes that walk has filled. Titles come in tree order, and repeated ones are kept, which
        // lets a test count them.
        for (PVirtualNode c = tree.GetFirstChild(node); c; c = tree.GetNextSibling(c)) {
            const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
            if (r && r->NodeType == ntLeaf && r->LeafInfo)
                out << r->LeafInfo->title;
            Titles(tree, c, out);
        }
    }

    // Opens the application folder as the main window does, builds both trees.
    void Open(const QString& folder)
    {
        // Tests may open several times on one fixture, so everything of the previous open goes
        // first, the trees ahead of the parser as in TearDown().
        toc.Clear();
        sequences.Clear();
        // Destroys the old parser before the new one is constructed, so the two never exist
        // together and the global DmParse checked below can be only the new one.
        parser.reset();
        parser = std::make_unique<TDmParse>();
        ASSERT_EQ(DmParse, parser.get());
        parser->TreeView = &toc;
        // Cleared so that the id comes from this folder and not from the previous open; the id
        // also names the application's cache folder, which the last test reads.
        db->ApplicationId.clear();
        db->AddApplication(folder);
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        // The services outlive a single open. Without this, HasBrokenLine() would find the lines
        // of the application opened before.
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);

        parser->AddApplicationToTreeView(&toc, nullptr);
        int budget = 100000;
        currentLeaves = ExpandAll(*parser, toc, nullptr, budget);
        parser->AddSubmissionsToSequenceView(&sequences, nullptr);
        // A fresh allowance, as the walk over the current view has used up part of the first.
        budget = 100000;
        sequenceLeaves = ExpandAll(*parser, sequences, nullptr, budget);
        currentTitles.clear();
        sequenceTitles.clear();
        Titles(toc, nullptr, currentTitles);
        Titles(sequences, nullptr, sequenceTitles);
        // Reads the same folder a second time through the application list's reader, so each
        // broken input goes through both readers and may be logged by both.
        provider = ReadApplicationFolder(folder);
    }

    // Sorted, so tests compare against a fixed list whatever order the parser keeps; a sequence
    // read twice would appear twice and fail the comparison.
    QStringList SequenceNumbers() const
    {
        QStringList list;
        for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
            list << s->SequenceNumber;
        list.sort();
        return list;
    }
    QStringList Broken() const { return services->BrokenSubmissionsInfoList(); }
    // Rebuilds the complete entry, translated text, carriage return, then path, and looks for an
    // equal one. A path that differs by a trailing slash or a longer tail does not match.
    bool HasBrokenLine(const char* key, const QString& path) const
    {
        const QString line = TDmParse::LangText(QString::fromLatin1(key)) + QLatin1Char('\r') + path;
        return Broken().contains(line);
    }

    QTemporaryDir tmp;
    // appData and dataFolder are held without trailing slashes, as Snapshot() needs them.
    QString home, appData, input, dataFolder;
    TSnapshot inputBefore, homeBefore, appDataBefore;
    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDMDB> db;
    std::unique_ptr<TDmParse> parser;
    std::unique_ptr<TProviderApp> provider;
    // The trees are members by value while the global services hold pointers to them, hence the
    // reset in TearDown(), which runs before members are destroyed.
    TVirtualStringTree toc;
    TVirtualStringTree sequences;
    // Leaf counts and titles describe the latest Open() only; each call sets them anew.
    int currentLeaves = 0;
    int sequenceLeaves = 0;
    QStringList currentTitles, sequenceTitles;
    QStringList unzipErrors;
};

} // namespace

TEST_F(BrokenFixture, MalformedXml)
{
    const QString app = Prepare(QStringLiteral("malformed-xml"));
    TakeSnapshots();
    LogCapture log;
    Open(app);
    // Neither the text without XML nor the empty file is a backbone; both are listed as broken.
    EXPECT_TRUE(HasBrokenLine("log.index.xml.not.exist", app + QStringLiteral("/0001"))) << Broken().join('|').toStdString();
    EXPECT_TRUE(HasBrokenLine("log.index.xml.not.exist", app + QStringLiteral("/0003"))) << Broken().join('|').toStdString();
    // A file cut in the middle keeps what was read before the break; an unreadable regional file drops its sequence.
    EXPECT_TRUE(SequenceNumbers().contains(QStringLiteral("0000")));
    EXPECT_TRUE(SequenceNumbers().contains(QStringLiteral("0002")));
    EXPECT_FALSE(SequenceNumbers().contains(QStringLiteral("0001")));
    // Either outcome passes for this sequence: it was read after all, or the log names the
    // regional file that could not be read.
    EXPECT_TRUE(log.Contains(QStringLiteral("the file cannot be read: ") + app + QStringLiteral("/0004/m1/eu/eu-regional.xml"))
                || SequenceNumbers().contains(QStringLiteral("0004")))
        << log.All().toStdString();
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Good leaf"))) << sequenceTitles.join('|').toStdString();
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, WrongEncodings)
{
    const QString app = Prepare(QStringLiteral("wrong-encoding"));
    TakeSnapshots();
    Open(app);
    // Every sequence is either read or listed as broken; none is lost without a line.
    for (const QString& s : {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002"),
                             QStringLiteral("0003"), QStringLiteral("0004")})
        EXPECT_TRUE(SequenceNumbers().contains(s)
                    || HasBrokenLine("log.index.xml.not.exist", app + QLatin1Char('/') + s))
            << s.toStdString() << " " << Broken().join('|').toStdString();
    // The real UTF-16 file reads with its text intact.
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("UTF-16 \u00fc"))) << sequenceTitles.join('|').toStdString();
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, ExternalEntitiesAreNeverResolved)
{
    const QString app = Prepare(QStringLiteral("external-entities"));
    TakeSnapshots();
    QElapsedTimer timer;
    timer.start();
    Open(app);
    // The bound is generous on purpose: it separates a parse of local files from a wait for a
    // connection, and is no measure of speed.
    EXPECT_LT(timer.elapsed(), 60000) << "no network fetch may hold the open";
    EXPECT_EQ(SequenceNumbers(), QStringList{QStringLiteral("0000")});
    const QString all = currentTitles.join('|') + sequenceTitles.join('|') + parser->ApplicationInfo->Caption;
    EXPECT_FALSE(all.contains(QStringLiteral("SECRET"))) << all.toStdString();
    // Guards the search above, which would also pass on empty texts if nothing had been read at
    // all.
    EXPECT_GT(sequenceLeaves, 0);
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, EntityExpansionBombsStaySmall)
{
    const QString app = Prepare(QStringLiteral("billion-laughs"));
    TakeSnapshots();
    QElapsedTimer timer;
    timer.start();
    Open(app);
    EXPECT_LT(timer.elapsed(), 60000);
    // Expansion would show in the time or in the length of a title, so both are bounded. Whether
    // the sequence is read or refused is left open here.
    for (const QString& t : currentTitles + sequenceTitles)
        EXPECT_LT(t.size(), 1000000) << "an entity was expanded";
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, MissingModule1)
{
    const QString app = Prepare(QStringLiteral("missing-module1"));
    TakeSnapshots();
    LogCapture log;
    Open(app);
    // The absence of the regional file costs a log line with its full path, not the sequence: all
    // three numbers are still expected below.
    EXPECT_TRUE(log.Contains(QStringLiteral("regional backbone file does not exist. filename: ") + app
                             + QStringLiteral("/0000/m1/eu/eu-regional.xml")))
        << log.All().toStdString();
    // The sequences still open with their module-2 leaves.
    EXPECT_EQ(SequenceNumbers(), (QStringList{QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")}));
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Leaf without module 1"))) << sequenceTitles.join('|').toStdString();
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, UnsafeHrefs)
{
    const QString app = Prepare(QStringLiteral("unsafe-hrefs"));
    TakeSnapshots();
    LogCapture log;
    Open(app);
    EXPECT_EQ(SequenceNumbers(), (QStringList{QStringLiteral("0000"), QStringLiteral("0001")}));
    // Module-1 references that climb out of the sequence are not followed out of it.
    for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
        if (!s->RegionXmlFileName.isEmpty())
            EXPECT_TRUE(s->RegionXmlFileName.startsWith(app + QLatin1Char('/'))) << s->RegionXmlFileName.toStdString();
    // The leaves with such references are still listed: a bad href may not take its leaf or the
    // whole sequence out of the view.
    EXPECT_GE(sequenceLeaves, 15);
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, CyclicAndDanglingLifecycleChains)
{
    const QString app = Prepare(QStringLiteral("lifecycle-chains"));
    TakeSnapshots();
    QElapsedTimer timer;
    timer.start();
    Open(app);
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_EQ(SequenceNumbers(), (QStringList{QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")}));
    // Every leaf of the cycle and the dangling one stays in the current view, once.
    for (const char* t : {"A replaced by 0001", "A replaced by 0002", "Dangling"}) {
        // Exactly one: zero would mean that the chain swallowed the document, two that the walk
        // around the cycle listed it again.
        EXPECT_EQ(currentTitles.count(QString::fromLatin1(t)), 1) << t << ": " << currentTitles.join('|').toStdString();
    }
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, DuplicateIds)
{
    const QString app = Prepare(QStringLiteral("duplicate-ids"));
    TakeSnapshots();
    Open(app);
    EXPECT_EQ(SequenceNumbers(), (QStringList{QStringLiteral("0000"), QStringLiteral("0001")}));
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("First dup")));
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Second dup")));
    // The replacing leaf has to be shown although its target id is ambiguous; which of the two
    // leaves it replaces is not fixed by this test.
    EXPECT_TRUE(currentTitles.contains(QStringLiteral("Dup replacing dup"))) << currentTitles.join('|').toStdString();
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, SequenceFolderThatIsAFile)
{
    const QString app = Prepare(QStringLiteral("sequence-is-file"));
    TakeSnapshots();
    Open(app);
    // The file is no sequence; a folder named index.xml is no backbone.
    EXPECT_TRUE(SequenceNumbers().contains(QStringLiteral("0000")));
    EXPECT_FALSE(SequenceNumbers().contains(QStringLiteral("0001")));
    EXPECT_FALSE(SequenceNumbers().contains(QStringLiteral("0002")));
    // Two keys are accepted because a folder of that name can be taken either for a missing
    // backbone or for one that fails to open. The two lines also differ in path: the sequence
    // folder for the first, the file for the second.
    EXPECT_TRUE(HasBrokenLine("log.index.xml.not.exist", app + QStringLiteral("/0002"))
                || HasBrokenLine("msg.open.index.xml.failed", app + QStringLiteral("/0002/index.xml")))
        << Broken().join('|').toStdString();
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Good sequence")));
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, SymbolicLinkLoops)
{
    const QString app = Prepare(QStringLiteral("symlink-loop"));
    // A folder link back up, a link to itself, two links to each other, and a sequence that is a link out.
    Link(QStringLiteral(".."), app + QStringLiteral("/0000/m2/loop"));
    // The links are made after the copy, since CopyTree() judges entries by what a link points to,
    // and before the snapshot, so that they count as input.
    Link(QStringLiteral("0001"), app + QStringLiteral("/0001"));
    Link(QStringLiteral("0003"), app + QStringLiteral("/0002"));
    Link(QStringLiteral("0002"), app + QStringLiteral("/0003"));
    // Resolved from the application folder, two levels up is the input folder, which contains this
    // application again: a scan that followed the link without a check would come back to itself.
    Link(QStringLiteral("../.."), app + QStringLiteral("/0004"));
    TakeSnapshots();
    QElapsedTimer timer;
    timer.start();
    Open(app);
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_TRUE(SequenceNumbers().contains(QStringLiteral("0000")));
    EXPECT_FALSE(SequenceNumbers().contains(QStringLiteral("0001")));
    EXPECT_FALSE(SequenceNumbers().contains(QStringLiteral("0002")));
    EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Through a loop")));
    // The application list's reader went over the same loops and has to return a result too.
    ASSERT_TRUE(provider);
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, OddNames)
{
    const QString app = Prepare(QStringLiteral("odd-names"));
    TakeSnapshots();
    Open(app);
    EXPECT_TRUE(SequenceNumbers().contains(QStringLiteral("0000")));
    EXPECT_GE(sequenceLeaves, 9);
    // A reference written in other letter case finds the file.
    bool upperFound = false;
    // Looks for the leaf by its id and asks whether its url names an existing file. Where the file
    // system tells letter case apart, this needs the url in the file's own spelling, not in that
    // of the reference.
    for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
        for (int i = 0; i < s->OwnedLeaves.Count(); ++i)
            if (s->OwnedLeaves[i]->ID == QLatin1String("o4"))
                upperFound = upperFound || QFileInfo(s->OwnedLeaves[i]->url).isFile();
    EXPECT_TRUE(upperFound);
    ExpectNothingWrittenOutside();
}

TEST_F(BrokenFixture, Ectd4Folder)
{
    const QString app = Prepare(QStringLiteral("ectd4"));
    TakeSnapshots();
    Open(app);
    // Nothing readable is left, yet the open has to run to its end: both trees were built and
    // walked without a single sequence.
    EXPECT_TRUE(SequenceNumbers().isEmpty());
    EXPECT_TRUE(HasBrokenLine("log.index.xml.not.exist", app + QStringLiteral("/1"))) << Broken().join('|').toStdString();
    ExpectNothingWrittenOutside();
}

namespace {

// For a symbolic link, data holds the link's target. A mode of zero means that no Unix attributes
// are set on the entry.
struct TZipItem
{
    QByteArray name;
    QByteArray data;
    mode_t mode = 0;
};

// Builds entries that an ordinary archiver would not write, with names as given and any file type.
// Returns false when the archive cannot be opened, filled or written.
bool MakeZip(const QString& path, const QList<TZipItem>& items)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const TZipItem& item : items) {
        // libzip takes over the copy (an empty entry needs no buffer).
        void* copy = nullptr;
        if (!item.data.isEmpty()) {
            copy = malloc(static_cast<size_t>(item.data.size()));
            memcpy(copy, item.data.constData(), static_cast<size_t>(item.data.size()));
        }
        // The last argument tells libzip to free the buffer itself, which fits the malloc above;
        // for an empty entry there is nothing to free.
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(item.data.size()), copy ? 1 : 0);
        // ENC_RAW stores the name's bytes as they are, so dot-dot parts, a leading slash and
        // backslashes reach the reader unchanged.
        const zip_int64_t index = zip_file_add(za, item.name.constData(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source passes to the archive only when the add succeeds; after a failure it still
            // belongs to the caller and has to be freed here.
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        // Unix keeps type and permissions in the upper 16 bits of the external attributes. A link
        // with mode 0777 is octal 120777, hex A1FF, and is stored as A1FF0000.
        if (item.mode != 0)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(item.mode) << 16);
    }
    // libzip writes the entries on close, so an error in writing comes out here and not at the
    // add.
    return zip_close(za) == 0;
}

} // namespace

TEST_F(BrokenFixture, ArchiveWithEscapingEntriesAndLinks)
{
    const QString zipFolder = input + QStringLiteral("/archives");
    QDir().mkpath(zipFolder);
    // Borrows a real backbone from another test folder, so that most archives hold something that
    // could be opened, not just the entry to be refused.
    const QByteArray index = [] {
        QFile f(BrokenData(QStringLiteral("duplicate-ids/app/0000/index.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(index.isEmpty());
    struct TCase
    {
        const char* name;
        QList<TZipItem> items;
    };
    // Names are relative to the target, the cache's folder for the case plus app. The nested one
    // goes two folders down and three up and so ends one above the target. In link-then-file the
    // second entry is harmless by name and leaves its folder only through the link made by the
    // first.
    const QList<TCase> cases{
        {"dotdot", {{"0000/index.xml", index}, {"../evil.txt", "x"}}},
        {"nested-dotdot", {{"0000/index.xml", index}, {"0000/m2/../../../evil.txt", "x"}}},
        {"absolute", {{"0000/index.xml", index}, {"/tmp/corvane-evil.txt", "x"}}},
        {"backslash", {{"0000/index.xml", index}, {"..\\..\\evil.txt", "x"}}},
        {"link", {{"0000/index.xml", index}, {"0000/m2", "../../..", S_IFLNK | 0777}}},
        {"link-then-file", {{"0000/up", "..", S_IFLNK | 0777}, {"0000/up/evil.txt", "x"}}},
        {"device", {{"0000/index.xml", index}, {"0000/dev", "", S_IFCHR | 0644}}},
    };
    for (const TCase& c : cases)
        ASSERT_TRUE(MakeZip(zipFolder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".zip"), c.items))
            << c.name;
    // After the archives are written, as they lie in the input folder themselves.
    TakeSnapshots();
    const QString cache = GetCacheFolder();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook appends, so the list is emptied for each case to make the count of one below
        // hold per archive.
        unzipErrors.clear();
        const QString target = cache + QLatin1String(c.name) + QStringLiteral("/app");
        EXPECT_FALSE(UnzipFileToLocalDir(zipFolder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".zip"),
                                         target));
        EXPECT_EQ(unzipErrors.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/corvane-evil.txt")));
        // Searches the whole cache and not just the target: an entry climbing one or two folders
        // up would still land inside the cache, where the snapshots do not look.
        QDirIterator it(cache, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            EXPECT_FALSE(QFileInfo(p).isSymLink()) << p.toStdString();
            EXPECT_FALSE(p.endsWith(QStringLiteral("evil.txt"))) << p.toStdString();
        }
        // Whatever was extracted before the refusal opens like any other folder.
        if (QFileInfo(target).isDir())
            Open(target);
    }
    ExpectNothingWrittenOutside();
}

// ---------------------------------------------------------------- nesting depth

namespace {

// Makes the parent folders as needed and replaces an existing file; the file is closed on return,
// so a reader can open it at once.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// `levels` levels of <x> elements, the outermost one included.
QByteArray Chain(int levels, const char* name = "x")
{
    const QByteArray open = QByteArray("<") + name + '>';
    const QByteArray close = QByteArray("</") + name + '>';
    // Chain(3) opens three elements inside each other and closes them again; a count of zero gives
    // empty bytes.
    return open.repeated(levels) + close.repeated(levels);
}

// Just the start tag of the root; DeepIndex() writes the matching end tag in its last line.
const char* const kEctdRoot =
    "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" "
    "dtd-version=\"3.2\">";

// A backbone whose deepest element lies `levels` levels down: module 3's
// regional information holds a chain of node extensions with one document
// at the bottom (its title is the deepest element). With `replaces` the
// document replaces the one of sequence 0000.
QByteArray DeepIndex(const QString& seq, int levels, bool replaces)
{
    // With 10 levels there are 4 extensions, at levels 5 to 8, the leaf at 9 and its title at 10.
    // Values below 7 leave no extension, so the smallest useful one is 7.
    const int extensions = levels - 6; // ectd, m3, m3-2, m3-2-r above; leaf and its title below
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += kEctdRoot;
    x += "<m1-administrative-information-and-prescribing-information><leaf ID=\"m1-" + seq.toUtf8()
        + "\" operation=\"new\" xlink:href=\"m1/eu/eu-regional.xml\"><title>EU Module 1</title></leaf>"
          "</m1-administrative-information-and-prescribing-information>";
    x += "<m3-quality><m3-2-body-of-data><m3-2-r-regional-information>";
    for (int i = 1; i <= extensions; ++i)
        x += "<node-extension><title>Level " + QByteArray::number(i) + "</title>";
    // The reference names bottom-0 in sequence 0000, so that sequence has to be written by this
    // function with replaces false, under the same application folder.
    if (replaces)
        x += "<leaf ID=\"bottom-1\" operation=\"replace\" modified-file=\"../0000/index.xml#bottom-0\" "
             "xlink:href=\"m3/bottom.pdf\"><title>Bottom document, second version</title></leaf>";
    else
        x += "<leaf ID=\"bottom-0\" operation=\"new\" xlink:href=\"m3/bottom.pdf\"><title>Bottom document</title></leaf>";
    x += QByteArray("</node-extension>").repeated(extensions);
    x += "</m3-2-r-regional-information></m3-2-body-of-data></m3-quality></ectd:ectd>\n";
    return x;
}

// An EU regional file; `levels` > 0 nests a chain of elements in it so that
// its deepest element lies that many levels down.
QByteArray Regional(const QString& seq, int levels = 0)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<eu:eu-backbone xmlns:eu=\"http://europa.eu.int\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" "
                   "dtd-version=\"3.0.1\"><eu-envelope><envelope country=\"ema\"><submission type=\"maa\"/>"
                   "<applicant>Deep Pharma</applicant><sequence>"
        + seq.toUtf8() + "</sequence></envelope></eu-envelope><m1-eu>";
    // Two levels are taken by the root and m1-eu: 10 levels put a chain of 8 in here. The envelope
    // reaches level 4 by itself, so the depth asked for holds from 4 upwards.
    if (levels > 0)
        x += Chain(levels - 2, "m1-responses");
    x += "</m1-eu></eu:eu-backbone>\n";
    return x;
}

// A dossier whose header holds a chain of elements reaching `levels` levels.
QByteArray DeepDossier(int levels)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<doc:DrugRegistrationDocDossierContentDetails xmlns:doc=\"urn:EEC:R:022\" "
                   "xmlns:csdo=\"urn:EEC:M:SimpleDataObjects\" xmlns:hcsdo=\"urn:EEC:M:HC:SimpleDataObjects\" "
                   "xmlns:hccdo=\"urn:EEC:M:HC:ComplexDataObjects\"><csdo:EDocCode>R.022</csdo:EDocCode>";
    // The root is one level, hence the chain of levels - 1. It stands before the document details,
    // so a reader meets the deep part first. The details reach level 3, which is the least depth
    // this can give.
    x += Chain(levels - 1, "csdo:Note");
    x += "<hccdo:RegistrationDossierDocDetails><csdo:DocId>D1</csdo:DocId>"
         "<hcsdo:SubmissionSequence>000001</hcsdo:SubmissionSequence>"
         "<hcsdo:DocCopyBinaryText mediaTypeCode=\"*.pdf\">JVBERi0xLjQK</hcsdo:DocCopyBinaryText>"
         "</hccdo:RegistrationDossierDocDetails></doc:DrugRegistrationDocDossierContentDetails>\n";
    return x;
}

// The current-view node of a table of contents.
PVirtualNode CurrentViewNode(TVirtualStringTree& tree)
{
    // Looks among the children of the first top-level node, the application. Returns null when the
    // tree is empty or has no such child, so callers check it.
    for (PVirtualNode c = tree.GetFirstChild(tree.GetFirstChild(nullptr)); c; c = tree.GetNextSibling(c)) {
        const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
        if (r && r->NodeType == ntCurrent)
            return c;
    }
    return nullptr;
}

// Levels of elements of a document, the root counted.
int ElementDepth(const TXmlNode& root)
{
    int deepest = 0;
    // An explicit stack instead of recursion, so that the depth being measured does not use up the
    // call stack. The order of visits does not matter for a maximum.
    std::vector<std::pair<TXmlNode, int>> stack{{root, 1}};
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (const TXmlNode& c : node.ChildElements())
            stack.emplace_back(c, level + 1);
    }
    return deepest;
}

} // namespace

TEST_F(BrokenFixture, EveryReaderRefusesAFileNestedOneLevelBeyondTheLimit)
{
    // Shared by all helpers below, so each file, application and cache folder gets a path of its
    // own and nothing cached for an earlier run can answer for a later one.
    int n = 0;
    // Writes the bytes to a file of its own and gives its path.
    auto file = [&](const QByteArray& bytes, const QString& suffix = QStringLiteral(".xml")) {
        const QString path = tmp.path() + QStringLiteral("/reader-%1").arg(++n) + suffix;
        WriteBytes(path, bytes);
        return path;
    };
    // Opens an application of one sequence; true when the sequence was read.
    auto openOne = [&](const QByteArray& index, const QByteArray& regional, const QString& refused) {
        const QString app = tmp.path() + QStringLiteral("/app-%1").arg(++n);
        WriteBytes(app + QStringLiteral("/0000/index.xml"), index);
        WriteBytes(app + QStringLiteral("/0000/m1/eu/eu-regional.xml"), regional);
        Open(app);
        // Compares the whole list: the application holds one sequence, so a refusal leaves it
        // empty.
        const bool read = SequenceNumbers() == QStringList{QStringLiteral("0000")};
        // A refused file is listed with the other broken sequences.
        EXPECT_EQ(HasBrokenLine("msg.open.xml.too.deep", app + refused), !read) << Broken().join('|').toStdString();
        return read;
    };
    // reads() builds an input of exactly that many levels, hands it to one reader and tells
    // whether the reader accepted it. The closures refer to locals of this test and must not
    // outlive it.
    struct TReader
    {
        const char* name;
        std::function<bool(int levels)> reads;
    };
    const std::vector<TReader> readers = {
        {"XML file",
         [&](int levels) {
             TXmlDocument doc;
             const bool read = doc.LoadFromFile(file(Chain(levels)));
             // A refusal has to give its reason too: TooDeep() separates this case from a file
             // that is malformed.
             EXPECT_EQ(doc.TooDeep(), !read);
             EXPECT_EQ(doc.IsEmpty(), !read) << "a refused file keeps nothing";
             return read;
         }},
        {"XML text",
         [&](int levels) {
             TXmlDocument doc;
             return doc.LoadFromText(QString::fromUtf8(Chain(levels)));
         }},
        {"XML bytes with a prefixed root",
         [&](int levels) {
             TXmlDocument doc;
             bool whole = false;
             // The root written by hand is the first level, so the chain gets one less. The flag
             // must agree with the result: a refused document may not be reported as read whole.
             const bool read = doc.LoadFromBytes("<a:x xmlns:a=\"urn:a\">" + Chain(levels - 1) + "</a:x>",
                                                 QStringLiteral("bytes.xml"), &whole);
             EXPECT_EQ(whole, read);
             return read;
         }},
        {"backbone",
         [&](int levels) {
             // The regional file stays shallow, so a refusal can come only from the backbone; the
             // next reader turns this round with a backbone of 10 levels.
             return openOne(DeepIndex(QStringLiteral("0000"), levels, false), Regional(QStringLiteral("0000")),
                            QStringLiteral("/0000/index.xml"));
         }},
        {"regional file",
         [&](int levels) {
             return openOne(DeepIndex(QStringLiteral("0000"), 10, false), Regional(QStringLiteral("0000"), levels),
                            QStringLiteral("/0000/m1/eu/eu-regional.xml"));
         }},
        {"study tagging file",
         [&](int levels) {
             // The study element and its identifier take two levels, and the chain hangs inside
             // the identifier.
             const QByteArray stf = "<ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" dtd-version=\"2.2\">"
                                    "<study-identifier><title>Deep study</title><study-id>S-1</study-id>"
                + Chain(levels - 2) + "</study-identifier></ectd:study>";
             // The method needs a parser object. One is left over from the openOne() calls above,
             // but this keeps the reader independent of its place in the list.
             if (!parser)
                 parser = std::make_unique<TDmParse>();
             // The application keeps what the reader made.
             return parser->ParseSTFLeafInfo(file(stf), true) != nullptr;
         }},
        {"EAEU dossier head",
         [&](int levels) { return IsEAEUDossierXml(file(DeepDossier(levels))); }},
        {"EAEU dossier split",
         [&](int levels) {
             const QString cache = tmp.path() + QStringLiteral("/split-%1").arg(++n);
             QDir().mkpath(cache);
             // The result names the depth as the cause whenever the split fails, and not when it
             // succeeds.
             const TEAEUSplitResult r = SplitEAEUDossier(file(DeepDossier(levels)), cache, cache + QStringLiteral("/cut.xml"));
             EXPECT_EQ(r.TooDeep, !r.Ok);
             return r.Ok;
         }},
        {"XML document shown with its stylesheet",
         [&](int levels) {
             // The chain holds no text, so the word can appear in the output only through the
             // template, that is, when the document was loaded and transformed.
             const QString xsl = file("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                      "<xsl:template match=\"/\"><p>shown</p></xsl:template></xsl:stylesheet>",
                                      QStringLiteral(".xsl"));
             return TransformXmlFile(file(Chain(levels)), xsl).contains(QStringLiteral("shown"));
         }},
    };
    for (const TReader& r : readers) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        // Two calls fix the limit from both sides: the last permitted depth and the first refused
        // one. A reader with its own or a shifted limit fails one of them.
        EXPECT_TRUE(r.reads(kXmlMaxElementDepth)) << "a file at the limit is read";
        EXPECT_FALSE(r.reads(kXmlMaxElementDepth + 1)) << "a file beyond the limit is broken";
    }
}

TEST_F(BrokenFixture, RefusedFilesAreLoggedAtWarn)
{
    const QString app = tmp.path() + QStringLiteral("/deep");
    // One level too deep, while the second sequence has 12 and is fine, so the test also shows
    // that a refusal stays with its own sequence.
    WriteBytes(app + QStringLiteral("/0000/index.xml"), DeepIndex(QStringLiteral("0000"), kXmlMaxElementDepth + 1, false));
    WriteBytes(app + QStringLiteral("/0000/m1/eu/eu-regional.xml"), Regional(QStringLiteral("0000")));
    WriteBytes(app + QStringLiteral("/0001/index.xml"), DeepIndex(QStringLiteral("0001"), 12, false));
    WriteBytes(app + QStringLiteral("/0001/m1/eu/eu-regional.xml"), Regional(QStringLiteral("0001")));
    LogCapture log;
    Open(app);
    // The other sequence opens as ever; the deep one is listed as broken once and logged at WARN
    // (by the sequence reader and by the application list's reader).
    EXPECT_EQ(SequenceNumbers(), QStringList{QStringLiteral("0001")});
    EXPECT_EQ(Broken().count(TDmParse::LangText(QStringLiteral("msg.open.xml.too.deep")) + QLatin1Char('\r') + app
                             + QStringLiteral("/0000/index.xml")),
              1)
        << Broken().join('|').toStdString();
    // Compared as a complete line, so prefix, reason and path are all fixed, and looked for in
    // Warnings(), where a message of another level would be missing.
    const QString line = QStringLiteral("The XML file was not read: ") + XmlTooDeepText() + QStringLiteral(": ") + app
        + QStringLiteral("/0000/index.xml");
    EXPECT_TRUE(log.Warnings().contains(line)) << log.All().toStdString();
}

TEST_F(BrokenFixture, AnApplicationAtTheLimitLoadsShowsAndExports)
{
    // The lifecycle nesting puts a replaced document one level below the one
    // that replaces it: backbones one level under the limit give merged files
    // at the limit.
    const int levels = kXmlMaxElementDepth - 1;
    // The leaf of 0001 sits at levels - 1. The leaf it replaces is nested in it at levels, and
    // that one's title is at levels + 1, which is kXmlMaxElementDepth.
    const QString app = tmp.path() + QStringLiteral("/at-limit");
    for (const QString& seq : {QStringLiteral("0000"), QStringLiteral("0001")}) {
        // Only 0001 replaces; 0000 has to bring the original that the reference points to.
        WriteBytes(app + QLatin1Char('/') + seq + QStringLiteral("/index.xml"), DeepIndex(seq, levels, seq != QLatin1String("0000")));
        WriteBytes(app + QLatin1Char('/') + seq + QStringLiteral("/m1/eu/eu-regional.xml"), Regional(seq));
        WriteBytes(app + QLatin1Char('/') + seq + QStringLiteral("/m3/bottom.pdf"), "%PDF-1.4\n%%EOF\n");
    }
    // Answers every question of the export with No, so no dialog waits for a user.
    ExportPrompts().MessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrNo; };
    // The export writes each node's display text (the tree views' texts are not part of this test).
    TDefaultTreeExportServices exports;
    // The lambda and the registered pointer both refer to the local exports object, so the
    // registration has to end before this function returns.
    exports.NodeText = [&exports](TVirtualStringTree* t, PVirtualNode n) {
        QString display, link;
        exports.GetDisplayText(t->GetNodeData<TItemNodeInfo>(n), display, link);
        return display;
    };
    SetTreeExportServices(&exports);
    // Undoes the two global settings on each way out, also when an ASSERT returns early. Declared
    // after exports, it is destroyed first, while the registered object still exists.
    struct TExportReset
    {
        ~TExportReset()
        {
            ResetExportPrompts();
            SetTreeExportServices(nullptr);
        }
    } exportReset;

    // The second round opens the same folder again with the database and cache files of the first
    // still in place, so it reads back what the first round wrote.
    for (const char* open : {"first", "from the cache"}) {
        SCOPED_TRACE(open);
        LogCapture log;
        Open(app);
        EXPECT_EQ(SequenceNumbers(), (QStringList{QStringLiteral("0000"), QStringLiteral("0001")}));
        EXPECT_TRUE(Broken().isEmpty()) << Broken().join('|').toStdString();
        EXPECT_FALSE(log.Contains(XmlTooDeepText())) << log.All().toStdString();
        // The current view shows the document at the bottom with the version it replaced below it.
        EXPECT_TRUE(currentTitles.contains(QStringLiteral("Bottom document, second version")))
            << currentTitles.join('|').toStdString();
        // List entries are compared whole, so the title of the second version does not satisfy
        // this check; the replaced document needs a row of its own.
        EXPECT_TRUE(currentTitles.contains(QStringLiteral("Bottom document"))) << currentTitles.join('|').toStdString();
        EXPECT_TRUE(sequenceTitles.contains(QStringLiteral("Bottom document"))) << sequenceTitles.join('|').toStdString();

        const PVirtualNode current = CurrentViewNode(toc);
        ASSERT_TRUE(current);
        // The label's length makes the names differ: 5 for the first round and 14 for the second.
        const QString html = tmp.path() + QStringLiteral("/export-%1.html").arg(QLatin1String(open).size());
        ASSERT_TRUE(ExportTocViewToHtml(html, current, &toc));
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The export is UTF-16 with a byte order mark: the first two bytes are passed over and the
        // rest is counted in units of two, so 10 bytes give 4 units.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        EXPECT_TRUE(text.contains(QStringLiteral("Bottom document, second version")));
        // DeepIndex() numbers its extensions from 1 to levels - 6, so this is the deepest one;
        // finding it shows that the export went all the way down.
        EXPECT_TRUE(text.contains(QStringLiteral("Level %1").arg(levels - 6)));
        QString workbook;
        // The path of the written file comes back through workbook, and the size check below uses
        // that path rather than the one asked for.
        EXPECT_TRUE(ExportTocViewToExcel(tmp.path() + QStringLiteral("/export-%1.xlsx").arg(QLatin1String(open).size()),
                                         current, &toc, false, nullptr, &workbook));
        EXPECT_GT(QFileInfo(workbook).size(), 0);
    }
    // The merged file of the cache lies at the limit and was read back.
    TXmlDocument merged;
    // The database still holds the id set by the last Open(), and that id names the application's
    // folder in the cache.
    ASSERT_TRUE(merged.LoadFromFile(GetTocCacheFolder() + db->ApplicationId + QStringLiteral("/Index_Restructure.xml")));
    // Equality, not an upper bound: a smaller depth would mean that the nesting was cut or that
    // the input no longer reaches the limit, and the test would then prove nothing about it.
    EXPECT_EQ(ElementDepth(merged.DocumentElement()), kXmlMaxElementDepth);
}
