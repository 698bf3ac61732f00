// Broken submissions: each folder of tests/data/broken shows one fault class.
// Each is copied into a private folder and opened the way the main window
// does (folder scan, application build, sequence view and current view with
// every lazy node expanded). Checked: the run ends, the expected log line or
// broken-sequence line appears, and nothing is written outside the program's
// data folder: the input folder, what lies beside it and HOME stay as they were.

#include "core/appentry/providerapp.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/online/cacheconfig.h"
#include "core/online/onlinecontext.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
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

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString BrokenData(const QString& rel) { return QStringLiteral(CORVANE_TEST_DATA "/broken/") + rel; }

// Every message logged while it lives.
class LogCapture
{
    class Appender : public log4cplus::Appender
    {
    public:
        QStringList messages;
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            messages << QString::fromStdString(event.getMessage());
        }
    };

public:
    LogCapture() : m_appender(new Appender)
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    bool Contains(const QString& part) const
    {
        return std::any_of(m_appender->messages.begin(), m_appender->messages.end(),
                           [&](const QString& m) { return m.contains(part); });
    }
    QString All() const { return m_appender->messages.join(QLatin1Char('\n')); }

private:
    Appender* m_appender;
};

// Path -> kind, size, time and content hash of everything below a folder (links not followed).
using TSnapshot = QMap<QString, QString>;

TSnapshot Snapshot(const QString& folder, const QString& skip = QString())
{
    TSnapshot snap;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/'))))
            continue;
        const QFileInfo fi(path);
        QString what;
        if (fi.isSymLink()) {
            what = QStringLiteral("link ") + fi.symLinkTarget();
        } else if (fi.isDir()) {
            what = QStringLiteral("dir");
        } else {
            QFile f(path);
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

bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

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
        static QTemporaryDir suiteHome;
        qputenv("HOME", suiteHome.path().toUtf8());
    }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = qEnvironmentVariable("HOME");
        appData = qEnvironmentVariable("APPDATA");
        ASSERT_FALSE(appData.isEmpty());
        while (appData.endsWith(QLatin1Char('/')))
            appData.chop(1);
        input = tmp.path() + QStringLiteral("/input");
        QDir().mkpath(input);

        // The build puts the program data and the template database beside the test program.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        ASSERT_TRUE(QFileInfo::exists(TDMDB::TemplateFileName())) << TDMDB::TemplateFileName().toStdString();
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        QFile::remove(TDMDB::DatabaseFileName());
        db = std::make_unique<TDMDB>();
        ASSERT_TRUE(db->conDB.Connected());
        DMDB = db.get();
        dataFolder = GetDataFolder();
        dataFolder.chop(1);
        toc.setObjectName(QStringLiteral("VSTeCTDTOC"));
        sequences.setObjectName(QStringLiteral("VSTeCTDSV"));
        TreeServices().VSTeCTDTOC = &toc;
        TreeServices().VSTeCTDSV = &sequences;
        OnlineContext().ShowUnzipError = [this](const QString& text, const QString&) { unzipErrors << text; };
    }
    void TearDown() override
    {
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
        const QString from = BrokenData(name);
        EXPECT_TRUE(QFileInfo(from).isDir()) << from.toStdString();
        EXPECT_TRUE(CopyTree(from, input + QLatin1Char('/') + name));
        return input + QLatin1Char('/') + name + QStringLiteral("/app");
    }

    void TakeSnapshots()
    {
        inputBefore = Snapshot(input);
        homeBefore = Snapshot(home);
        appDataBefore = Snapshot(appData, dataFolder);
    }
    void ExpectNothingWrittenOutside()
    {
        EXPECT_EQ(Differences(inputBefore, Snapshot(input)), QStringList()) << "input folder changed";
        EXPECT_EQ(Differences(homeBefore, Snapshot(home)), QStringList()) << "HOME changed";
        EXPECT_EQ(Differences(appDataBefore, Snapshot(appData, dataFolder)), QStringList())
            << "APPDATA changed outside the data folder";
    }

    static int ExpandAll(TDmParse& p, TVirtualStringTree& tree, PVirtualNode node, int& budget)
    {
        FillLazyNode(p, &tree, node);
        int leaves = 0;
        for (PVirtualNode c = tree.GetFirstChild(node); c && budget > 0; c = tree.GetNextSibling(c)) {
            --budget;
            const TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(c);
            if (r && r->NodeType == ntLeaf)
                ++leaves;
            leaves += ExpandAll(p, tree, c, budget);
        }
        return leaves;
    }

    // Every leaf title of a tree.
    static void Titles(TVirtualStringTree& tree, PVirtualNode node, QStringList& out)
    {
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
        toc.Clear();
        sequences.Clear();
        parser.reset();
        parser = std::make_unique<TDmParse>();
        ASSERT_EQ(DmParse, parser.get());
        parser->TreeView = &toc;
        db->ApplicationId.clear();
        db->AddApplication(folder);
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);

        parser->AddApplicationToTreeView(&toc, nullptr);
        int budget = 100000;
        currentLeaves = ExpandAll(*parser, toc, nullptr, budget);
        parser->AddSubmissionsToSequenceView(&sequences, nullptr);
        budget = 100000;
        sequenceLeaves = ExpandAll(*parser, sequences, nullptr, budget);
        currentTitles.clear();
        sequenceTitles.clear();
        Titles(toc, nullptr, currentTitles);
        Titles(sequences, nullptr, sequenceTitles);
        provider = ReadApplicationFolder(folder);
    }

    QStringList SequenceNumbers() const
    {
        QStringList list;
        for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
            list << s->SequenceNumber;
        list.sort();
        return list;
    }
    QStringList Broken() const { return services->BrokenSubmissionsInfoList(); }
    bool HasBrokenLine(const char* key, const QString& path) const
    {
        const QString line = TDmParse::LangText(QString::fromLatin1(key)) + QLatin1Char('\r') + path;
        return Broken().contains(line);
    }

    QTemporaryDir tmp;
    QString home, appData, input, dataFolder;
    TSnapshot inputBefore, homeBefore, appDataBefore;
    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDMDB> db;
    std::unique_ptr<TDmParse> parser;
    std::unique_ptr<TProviderApp> provider;
    TVirtualStringTree toc;
    TVirtualStringTree sequences;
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
    EXPECT_LT(timer.elapsed(), 60000) << "no network fetch may hold the open";
    EXPECT_EQ(SequenceNumbers(), QStringList{QStringLiteral("0000")});
    const QString all = currentTitles.join('|') + sequenceTitles.join('|') + parser->ApplicationInfo->Caption;
    EXPECT_FALSE(all.contains(QStringLiteral("SECRET"))) << all.toStdString();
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
    Link(QStringLiteral("0001"), app + QStringLiteral("/0001"));
    Link(QStringLiteral("0003"), app + QStringLiteral("/0002"));
    Link(QStringLiteral("0002"), app + QStringLiteral("/0003"));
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
    EXPECT_TRUE(SequenceNumbers().isEmpty());
    EXPECT_TRUE(HasBrokenLine("log.index.xml.not.exist", app + QStringLiteral("/1"))) << Broken().join('|').toStdString();
    ExpectNothingWrittenOutside();
}

namespace {

struct TZipItem
{
    QByteArray name;
    QByteArray data;
    mode_t mode = 0;
};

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
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(item.data.size()), copy ? 1 : 0);
        const zip_int64_t index = zip_file_add(za, item.name.constData(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (item.mode != 0)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(item.mode) << 16);
    }
    return zip_close(za) == 0;
}

} // namespace

TEST_F(BrokenFixture, ArchiveWithEscapingEntriesAndLinks)
{
    const QString zipFolder = input + QStringLiteral("/archives");
    QDir().mkpath(zipFolder);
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
    TakeSnapshots();
    const QString cache = GetCacheFolder();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        unzipErrors.clear();
        const QString target = cache + QLatin1String(c.name) + QStringLiteral("/app");
        EXPECT_FALSE(UnzipFileToLocalDir(zipFolder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".zip"),
                                         target));
        EXPECT_EQ(unzipErrors.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/corvane-evil.txt")));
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
