// Refused writes: a command that cannot write a user file says so once and
// goes on, the file left as it was; the data folder is checked at start; Qt's
// own settings stay in the data folder.
#include "mainwindow_fixture.h"
#include "copyfolder.h"

#include "core/base/savefile.h"
#include "core/base/writefailures.h"
#include "core/db/dmdb.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "mainwindow/configfile.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "mainwindow/dialogs/frmconfig.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "pdfviewer/handofffile.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sys/mount.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The tests lean on this sample having four sequences, the last being 0003: a copy renumbered to
// 0004 makes five, and reopening brings the count back to four.
const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

// A folder where the file should be: refused for root too.
void PutFolderInPlace(const QString& file)
{
    // A plain file at this path would make mkpath fail. The result is ignored because the file may
    // not exist yet.
    QFile::remove(file);
    // The inner folder keeps the outer one from being empty, so neither a plain remove nor a
    // rename of a file over it can clear the way.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/keep")));
}

// GetDataFolder ends in a separator, so "/x/data/" becomes "/x/data" here. The start tests need
// this form to put a plain file at that very path and to look for it in a message.
QString DataFolderPath()
{
    QString folder = GetDataFolder();
    folder.chop(1);
    return folder;
}

// Opens the sample in a shown window before each test and leaves Messages empty, so that whatever
// a test counts comes from its own commands. Messages and Types are filled through the base
// fixture.
class RefusedWritesTest : public MainWindowTest
{
public: // the case tables reach in
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1000, 700);
        Frm->show();
        Frm->WarningInfoShowHook = [](TFrmOpenSubmErrorInfo&) {};
        Frm->OpenApp(kEuApp);
        Toc = Frm->VSTeCTDTOC->Tree();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a
        // filled tree. TearDown still runs.
        ASSERT_NE(Toc->GetFirst(), nullptr);
        ASSERT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    }
    void TearDown() override
    {
        // The refusal is set through a free function and outlives the window, so it is lifted
        // first: neither the closing window nor the next test may meet it.
        SetWriteWholeFileRefusal({});
        // The window goes while the base fixture is still set up. Toc points into it and must not
        // be used after this.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Messages that name the file.
    int Naming(const QString& file) const
    {
        // Counts messages, not mentions: one message that names the file twice still gives 1. The
        // path is compared in native form, as the message is expected to show it.
        int n = 0;
        for (const QString& m : Messages)
            n += m.contains(QDir::toNativeSeparators(file)) ? 1 : 0;
        return n;
    }
    // Gives null when no action in the menu has this object name, and the cases use the result
    // unchecked, so a renamed action has to be renamed in the tables too.
    QAction* Filter(const char* name) const { return Frm->PMFilters->findChild<QAction*>(QString::fromLatin1(name)); }
    // A fitting fifth sequence outside the application.
    QString NewSequence()
    {
        // Folder name and sequence number move on together, from 0003 to 0004, so the copy follows
        // directly on the last sequence of the sample.
        const QString to = Dir.filePath(QStringLiteral("outside/0004"));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(CopyFolder(kEuApp + QStringLiteral("/0003"), to));
        const QString regional = to + QStringLiteral("/m1/eu/eu-regional.xml");
        QString text = ReadText(regional);
        text.replace(QStringLiteral("<sequence>0003</sequence>"), QStringLiteral("<sequence>0004</sequence>"));
        QFile::remove(regional);
        WriteText(regional, text);
        return to;
    }
    // Walks the tree in order and expands closed section nodes on the way, before asking for the
    // next node, so that the walk goes on into their children. Leaves with the operation "delete"
    // are passed over. Returns null when no leaf fits, which the caller has to check.
    PVirtualNode FirstLeaf()
    {
        bool expanding = false;
        ExpandTopLevelNodes(Toc, expanding);
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n)) {
            const TItemNodeInfo* r = Toc->GetNodeData<TItemNodeInfo>(n);
            if (r && r->NodeType == ntSection && !Toc->Expanded(n))
                Toc->SetExpanded(n, true);
            if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete")
                return n;
        }
        return nullptr;
    }
    // Looked up anew on each call instead of being kept, because opening an application may change
    // the menu. Null when there is no entry to reopen.
    QAction* ReopenEntry() const { return Frm->File1->findChild<QAction*>(QStringLiteral("mniReopen1")); }

    QTemporaryDir Dir;
    std::unique_ptr<TFrmMain> Frm;
    // Owned by the window, not by the fixture.
    TVirtualStringTree* Toc = nullptr;
    // Carries the option's value from Run to Check of the options case, as those two lambdas share
    // nothing but the fixture.
    bool LogicalBefore = false;
};

// Run issues the command. The loop then tests the messages and the refused file in the same way
// for all cases, and Check tests what the command itself should still have done.
struct TCommandCase
{
    const char* Name;
    std::function<void(RefusedWritesTest&)> Run;
    std::function<void(RefusedWritesTest&)> Check;
};

// The cases share one window and build on each other, so their order matters: the second M1 click
// undoes the first, the review toggle goes on and then off, and the reopen brings five sequences
// back to four.
TEST_F(RefusedWritesTest, ConfigRefusedAfterStartEachCommandSaysSoOnceAndGoesOn)
{
    const QString config = GetConfigXmlFile();
    // Done after SetUp has started the window and opened the sample, so start and first open still
    // had a usable settings file.
    PutFolderInPlace(config);
    int dialogs = 0;
    Frm->FiltersDialogHook = [&](TFrmFiltersSetting& d) {
        ++dialogs;
        d.btnOkClick();
        return d.result();
    };
    // The counter lives in the lambda: the first call gets the new folder (asked is 0), later
    // calls get an empty string, which stands for a cancelled choice and ends the asking.
    Frm->AddSequenceFolderHook = [this, asked = 0](const QString&) mutable {
        return asked++ ? QString() : NewSequence();
    };
    const TCommandCase cases[] = {
        {"module button M1", [](RefusedWritesTest& t) { t.Frm->tbM1->click(); },
         [](RefusedWritesTest& t) { EXPECT_TRUE(t.Frm->GlobalFilter()->Module1Filter); }},
        {"module button M1 again", [](RefusedWritesTest& t) { t.Frm->tbM1->click(); },
         [](RefusedWritesTest& t) { EXPECT_FALSE(t.Frm->GlobalFilter()->Module1Filter); }},
        {"filter settings", [](RefusedWritesTest& t) { t.Frm->Filters1->trigger(); },
         [&](RefusedWritesTest&) { EXPECT_EQ(dialogs, 1); }},
        {"subject matter", [](RefusedWritesTest& t) { t.Filter("mniClinical")->trigger(); },
         [](RefusedWritesTest& t) { EXPECT_TRUE(t.Filter("mniClinical")->isChecked()); }},
        {"subject matter show all", [](RefusedWritesTest& t) { t.Filter("mniSubjectMatterAll")->trigger(); },
         [](RefusedWritesTest& t) { EXPECT_TRUE(t.Filter("mniSubjectMatterAll")->isChecked()); }},
        {"review toggle",
         [](RefusedWritesTest& t) {
             t.Frm->tbtnFNotReviewed->setEnabled(true); // as a review session with the privilege leaves it
             t.Frm->tbtnFNotReviewed->click();
         },
         [](RefusedWritesTest& t) { EXPECT_TRUE(t.Frm->tbtnFNotReviewed2->isChecked()); }},
        {"review toggle off", [](RefusedWritesTest& t) { t.Frm->tbtnFNotReviewed->click(); },
         [](RefusedWritesTest& t) { EXPECT_FALSE(t.Frm->tbtnFNotReviewed2->isChecked()); }},
        {"add sequence", [](RefusedWritesTest& t) { t.Frm->AddInprogressSequence1->trigger(); },
         [](RefusedWritesTest& t) { EXPECT_EQ(t.Frm->Parser()->ApplicationInfo->GetSubmissionCount(), 5); }},
        {"options with the logical order changed",
         [](RefusedWritesTest& t) {
             // Has to be read before the dialog flips the option, or Check would have nothing to
             // compare with.
             t.LogicalBefore = t.Frm->ConfigItem()->ShowSectionInLogical;
             t.Frm->OptionsDialogHook = [](TFrmConfig& d) {
                 d.cbSectionLogicalOrder->setChecked(!d.cbSectionLogicalOrder->isChecked());
                 d.btnOKClick();
             };
             t.Frm->Options1->trigger();
         },
         [](RefusedWritesTest& t) {
             EXPECT_NE(t.Frm->ConfigItem()->ShowSectionInLogical, t.LogicalBefore);
             EXPECT_EQ(t.Frm->pcLeft->currentWidget(), t.Frm->tsTOC) << "the rebuild after the write runs";
             EXPECT_NE(t.Toc->GetFirst(), nullptr);
         }},
        {"reopen", [](RefusedWritesTest& t) { t.ReopenEntry()->trigger(); },
         [](RefusedWritesTest& t) {
             ASSERT_NE(t.Toc->GetFirst(), nullptr) << "the open finishes";
             EXPECT_EQ(t.Frm->Parser()->ApplicationInfo->GetSubmissionCount(), 4);
             EXPECT_EQ(t.Frm->ConfigItem()->LastOpenedPath, kEuApp);
         }},
    };
    // The reopen case uses this entry unchecked, so a missing one stops the test here instead of
    // crashing it.
    ASSERT_NE(ReopenEntry(), nullptr);
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptied per case, so that a message left by one command is not charged to the next.
        Messages.clear();
        Types.clear();
        c.Run(*this);
        EXPECT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('|')).toStdString();
        // Together with the size of 1, this means the sole message is the one about the settings
        // file.
        EXPECT_EQ(Naming(config), 1);
        // value(0) gives a default instead of reading past the end when no message came and the
        // EXPECT above has already failed.
        EXPECT_EQ(Types.value(0), mtError);
        EXPECT_TRUE(QFileInfo(config).isDir()) << "the refused entry is left as it was";
        c.Check(*this);
    }
}

// The loop calls Refuse first, then reads the old content, then calls Run. The path Refuse returns
// is the one looked for in the message and compared before and after.
struct TFileCase
{
    const char* Name;
    std::function<QString(RefusedWritesTest&)> Refuse; // returns the refused file
    std::function<void(RefusedWritesTest&)> Run;
};

TEST_F(RefusedWritesTest, EveryUserFileRefusedGivesOneMessageAndKeepsTheOldFile)
{
    // Refuses one exact path, so it has to be spelled just as the program spells it. The lambda
    // holds its own copy of the name because it is called long after this function has returned.
    const auto byName = [](const QString& file) {
        SetWriteWholeFileRefusal([file](const QString& path) { return path == file; });
        return file;
    };
    const TFileCase cases[] = {
        {"application list", [&](RefusedWritesTest&) { return byName(GetAppListFile()); },
         [](RefusedWritesTest& t) {
             t.ReopenEntry()->trigger();
             EXPECT_NE(t.Toc->GetFirst(), nullptr) << "the open finishes";
         }},
        {"bookmarks", [&](RefusedWritesTest&) { return byName(GetOfflineInfoFile()); },
         [](RefusedWritesTest& t) {
             const int before = t.Frm->lvOfflineList->topLevelItemCount();
             // The menu command works on the focused node. If FirstLeaf found nothing, the check
             // on the next line ends the case.
             t.Toc->SetFocusedNode(t.FirstLeaf());
             ASSERT_NE(t.Toc->FocusedNode(), nullptr);
             // The menu is never shown here, so its opening step is called by hand before the
             // action is triggered.
             TocPopupOpening(*t.Frm);
             t.Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("AddToOfflineWorkspace1"))->trigger();
             EXPECT_EQ(t.Frm->lvOfflineList->topLevelItemCount(), before) << "nothing listed that was not kept";
         }},
        {"filter settings file", [&](RefusedWritesTest&) { return byName(GetDataFolder() + "EU_FiltersSettings.xml"); },
         [](RefusedWritesTest& t) {
             t.Frm->FiltersDialogHook = [](TFrmFiltersSetting& d) {
                 // One section is unchecked so that there is a real change to refuse. Had it been
                 // applied, the section's name would turn up in FilteredSectionsNameList.
                 for (QTreeWidgetItemIterator it(d.VSTSectionSet); *it; ++it)
                     if (TFrmFiltersSetting::NodeOf(*it)->ElementName == QLatin1String("m1-0-cover"))
                         (*it)->setCheckState(0, Qt::Unchecked);
                 d.btnOkClick();
                 return d.result();
             };
             t.Frm->Filters1->trigger();
             EXPECT_FALSE(t.Frm->FilteredSectionsNameList.contains(QStringLiteral("m1-0-cover")))
                 << "the dialog says so itself and stays open; nothing is applied";
         }},
        {"install language (folder in place)",
         [](RefusedWritesTest&) {
             const QString ini = GetDataFolder() + QStringLiteral("InstallHistory.ini");
             PutFolderInPlace(ini);
             return ini;
         },
         [](RefusedWritesTest&) { WriteInstallLanguage(GetDataFolder() + QStringLiteral("InstallHistory.ini"), "de"); }},
        {"hand-off file",
         [](RefusedWritesTest& t) {
             // The name of the hand-off file is not known beforehand, so the refusal goes by the
             // ending of the temporary copy. What is returned is the folder, which is why the loop
             // tests this case in a branch of its own.
             SetWriteWholeFileRefusal([](const QString& path) { return path.endsWith(QLatin1String(".onw.tmp")); });
             return t.Dir.filePath(QStringLiteral("handoff"));
         },
         [](RefusedWritesTest& t) {
             TOpenInNewWindowInfo info;
             info.RelativePath = QStringLiteral("a.pdf");
             EXPECT_TRUE(WriteHandOffFile(t.Dir.filePath(QStringLiteral("handoff")), info).isEmpty());
             EXPECT_TRUE(QDir(t.Dir.filePath(QStringLiteral("handoff"))).isEmpty()) << "no temporary file left";
         }},
    };
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = c.Refuse(*this);
        // Read after Refuse, so a folder put in place counts as empty content. It gives the same
        // empty value after the run, and the comparison holds for files and folders alike.
        const QByteArray before = QFileInfo(file).isFile() ? ReadText(file).toUtf8() : QByteArray();
        Messages.clear();
        {
            // The block closes before the messages are counted, so whatever is reported when this
            // object ends is included.
            TWriteFailures command; // the hand-off's caller; the others bring their own
            c.Run(*this);
        }
        // Lifted before the ASSERT, which can leave the test at once.
        SetWriteWholeFileRefusal({});
        ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('|')).toStdString();
        if (QString(c.Name) == QLatin1String("hand-off file")) {
            EXPECT_TRUE(Messages[0].contains(QLatin1String(".onw"))) << Messages[0].toStdString();
            EXPECT_FALSE(Messages[0].contains(QLatin1String(".tmp"))) << "named as the file, not its temporary copy";
        } else {
            EXPECT_EQ(Naming(file), 1) << Messages[0].toStdString();
            EXPECT_EQ(QFileInfo(file).isFile() ? ReadText(file).toUtf8() : QByteArray(), before);
        }
    }
}

// ---------------------------------------------------------------- the data folder at start

struct TStartCase
{
    const char* Name;
    std::function<QString()> Refuse; // returns the folder the message names
    std::function<void()> Restore;
};

// Uses the base fixture, since RefusedWritesTest would already have started a window on a good
// data folder.
TEST_F(MainWindowTest, DataFolderRefusedAtStartIsNamedAndTheCommandLineOpenFinishes)
{
    const TStartCase cases[] = {
        {"data folder is a file",
         [] {
             const QString folder = DataFolderPath();
             // The folder has to go first: a file cannot be created under the name of an existing
             // folder.
             QDir(folder).removeRecursively();
             WriteText(folder, QStringLiteral("not a folder"));
             return folder;
         },
         [] { QFile::remove(DataFolderPath()); }},
        {"cache database is no database",
         [] {
             WriteText(TDMDB::DatabaseFileName(), QStringLiteral("not a database"));
             // The message is expected to name the cache folder, not the database file. The last
             // character, a separator, is cut off.
             return GetTocCacheFolder().chopped(1);
         },
         [] { QFile::remove(TDMDB::DatabaseFileName()); }},
    };
    for (const TStartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        const QString named = c.Refuse();
        {
            TFrmMain frm(QStringList{kEuApp});
            frm.WarningInfoShowHook = [](TFrmOpenSubmErrorInfo&) {};
            // Counted straight after the constructor, before the application is opened, so the
            // message must come from the start itself.
            ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(Messages[0].contains(QDir::toNativeSeparators(named))) << Messages[0].toStdString();
            // Holds both when there is no database object and when there is one that is not
            // connected.
            EXPECT_FALSE(DMDB && DMDB->conDB.Connected()) << "the program goes on without the cache";
            frm.show();
            // Called directly instead of waiting for the timer. This is the step that opens the
            // application given on the command line.
            frm.Timer2Timer();
            EXPECT_NE(frm.VSTeCTDTOC->Tree()->GetFirst(), nullptr) << "the application of the command line opens";
            // Name is a plain character pointer, so it is compared through std::string: == on two
            // pointers would compare addresses, not text.
            if (c.Name == std::string("data folder is a file"))
                EXPECT_EQ(Messages.size(), 1) << "its refused settings were named at start already: "
                                              << Messages.join(QLatin1Char('|')).toStdString();
        }
        c.Restore();
        // The first case removed the whole data folder. For the second, mkpath simply succeeds on
        // the folder that is there.
        ASSERT_TRUE(QDir().mkpath(GetDataFolder()));
    }
}

// Full and read-only tmpfs data folders, in a mount namespace of their own:
// the test program runs itself under unshare with the case in the environment.
TEST(DataFolderOnTmpfs, FullAndReadOnlyFoldersAreNamedAtStart)
{
    for (const char* kind : {"full", "readonly"}) {
        SCOPED_TRACE(kind);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_TMPFS_CASE"), QString::fromLatin1(kind));
        // Lets the child run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Private propagation keeps the child's mounts out of the parent's namespace. The filter
        // matches the child test alone, so the child does not start this test again.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=DataFolderOnTmpfsChild.*")});
        if (!child.waitForStarted(10000))
            GTEST_SKIP() << "no unshare here";
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        // Both conditions are needed: a failing child test also exits with an error, but the
        // "unshare:" prefix marks a message from the tool itself.
        if (child.exitCode() != 0 && out.contains(QLatin1String("unshare:")))
            GTEST_SKIP() << "no mount namespace here: " << out.left(300).toStdString();
        // Asked before the result checks, because a child that skipped exits with 0 and yet has no
        // passed test to show.
        if (out.contains(QLatin1String("CANNOT MOUNT")))
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        EXPECT_EQ(child.exitCode(), 0) << out.right(3000).toStdString();
        // An exit code of 0 is not enough: gtest also gives it when the test was skipped or the
        // filter matched nothing.
        EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.right(3000).toStdString();
    }
}

TEST(DataFolderOnTmpfsChild, Run)
{
    // In an ordinary run of the whole program the variable is unset and this test skips itself, so
    // it does not mount over anything there.
    const QByteArray kind = qgetenv("CORVANE_TMPFS_CASE");
    if (kind.isEmpty())
        GTEST_SKIP() << "run by DataFolderOnTmpfs in a mount namespace of its own";
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray at = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m") != 0) {
        printf("CANNOT MOUNT\n");
        GTEST_SKIP();
    }
    // Unmounts on whichever way the test ends. Being declared after mountPoint, it is destroyed
    // first, so the temporary folder is removed when nothing is mounted on it any more. MNT_DETACH
    // works even while files there are still open.
    struct TUnmount
    {
        QByteArray at;
        ~TUnmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{at};
    // Has to come before DataFolderPath, so that the data folder lies on the small tmpfs.
    qputenv("APPDATA", at);
    const QString folder = DataFolderPath();
    // Made while the tmpfs still takes writes; on a full or read-only one it could not be created.
    ASSERT_TRUE(QDir().mkpath(folder));
    if (kind == "full") {
        QFile fill(mountPoint.filePath(QStringLiteral("fill")));
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush sends each block to the file system at once, so a full disk shows in the loop
        // condition instead of staying hidden in QFile's buffer. With 1 MiB and blocks of 4096
        // bytes it ends after at most 256 rounds.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    } else {
        // A remount changes the flags of the existing mount and keeps its content, so the data
        // folder made above stays there.
        ASSERT_EQ(::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // Makes sure the refusal is real before the start is tested; otherwise a missing message would
    // prove nothing.
    ASSERT_FALSE(CanWriteFolder(folder));

    SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
    QStringList messages;
    // There is no fixture here to collect messages. The hook must be in place before the window is
    // made, because the message comes from the constructor.
    SetMainMessageDlgHook([&](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
        messages.append(msg);
        return int(mrOk);
    });
    {
        TFrmMain frm(QStringList{kEuApp});
        frm.WarningInfoShowHook = [](TFrmOpenSubmErrorInfo&) {};
        ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(folder))) << messages[0].toStdString();
        frm.show();
        frm.Timer2Timer();
        EXPECT_NE(frm.VSTeCTDTOC->Tree()->GetFirst(), nullptr) << "the application of the command line opens";
        // Still 1: opening the application must not report the same folder again.
        EXPECT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    }
    // The hook refers to the local list, so it is taken out before that list goes.
    SetMainMessageDlgHook({});
    SetAppDirOverride(QString());
}

// ---------------------------------------------------------------- Qt's own settings

TEST_F(MainWindowTest, OpenDialogHistoryStaysInTheDataFolder)
{
    QTemporaryDir home;
    QTemporaryDir picked;
    ASSERT_TRUE(home.isValid() && picked.isValid());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore below relies on that difference.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Qt prefers this variable to HOME when it looks for the settings folder. Left set, it would
    // lead stray settings past the folder being watched.
    qunsetenv("XDG_CONFIG_HOME");
    {
        TFrmMain frm(QStringList{});
        frm.show();
        bool accepted = false;
        QStringList otherModals;
        QElapsedTimer waited;
        waited.start();
        // trigger() below does not return while the open dialog is up, so the dialog has to be
        // answered from a timer that fires inside its event loop.
        QTimer poll; // until the dialog is up; any other modal window is noted and closed
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &frm, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                // Gives up after 30 seconds without a modal window.
                if (waited.elapsed() > 30000)
                    poll.stop();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Once the open dialog has been answered, a second file dialog counts as unexpected
            // too.
            if (!dialog || accepted) {
                otherModals << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') +
                                   modal->windowTitle();
                if (auto* other = qobject_cast<QDialog*>(modal))
                    other->reject();
                else
                    modal->close();
                return;
            }
            // The absolute path typed in: a selection would race the dialog's folder model.
            dialog->setDirectory(picked.path());
            // The object name Qt gives the name field in its own dialog, so this depends on the
            // native one not being used.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(picked.path());
            accepted = true;
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        poll.start();
        frm.actOpen->trigger();
        poll.stop();
        EXPECT_TRUE(accepted) << "the open dialog was shown";
        EXPECT_TRUE(otherModals.isEmpty()) << otherModals.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(frm.ConfigItem()->LastOpenedPath, picked.path()) << "the picked folder was opened";
    }
    QStringList written;
    // Walked after the window is gone, so settings saved on closing are seen as well. Hidden
    // entries are included because Qt's usual place is the hidden folder .config.
    for (QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        written << it.next();
    if (oldHome.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", oldHome);
    // Nothing to do if it was unset before, since the test itself left it unset.
    if (!oldXdg.isNull())
        qputenv("XDG_CONFIG_HOME", oldXdg);
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
    // The other half of the proof: an empty home alone would also result if no settings had been
    // written at all.
    EXPECT_TRUE(QFileInfo::exists(GetDataFolder() + QStringLiteral("qt/QtProject.conf")));
}

} // namespace
