// File > Add Sequence...: the backbone check, the refusals that leave the
// application alone, and the rebuilt tree with the added sequence in progress.
#include "mainwindow_fixture.h"

#include "core/base/childlookup.h"
#include "core/model/applicationinfo.h"
#include "core/common/commontext.h"
#include "core/model/configitem.h"
#include "mainwindow/addsequence.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// Tests adding an outside sequence folder to an open application. The fixture copies a sample
// sequence into a temporary folder, adjusts its regional file and answers the folder browser
// through a hook, so no dialog needs a user. Each test then compares the submission count, the
// list of added numbers, the messages and the configuration with what acceptance or refusal should
// leave. The hook must be set before the add command runs, and the application must be open for
// the counts to mean anything.
const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");
const QString kUsApp = QStringLiteral(CORVANE_SAMPLES "/us-app");

// Recurses into subfolders and stops at the first failure, leaving what was copied so far.
// QFile::copy does not overwrite, so the target must not already hold files of the same names.
bool CopyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        // The conditional picks the recursion for a folder and the file copy for anything else;
        // each branch is negated, so true means failure.
        if (fi.isDir() ? !CopyTree(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target))
            return false;
    }
    return true;
}

class AddSequenceTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1000, 700);
        Frm->show();
        // Counts the warning windows, so a test can require that none or exactly one was raised.
        Frm->WarningInfoShowHook = [this](TFrmOpenSubmErrorInfo&) { ++WarningWindows; };
    }
    void TearDown() override
    {
        // The window goes first, while the base fixture it was created under is still set up.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // A sequence folder outside the application, copied from a sample sequence.
    QString Sequence(const QString& sample, const QString& name)
    {
        const QString to = Dir.filePath(QStringLiteral("outside/") + name);
        EXPECT_TRUE(CopyTree(sample, to));
        // An eu sequence takes its number from the envelope.
        const QString regional = to + QStringLiteral("/m1/eu/eu-regional.xml");
        // A four-character name is written into the envelope: "0004" turns
        // <sequence>0003</sequence> into <sequence>0004</sequence>. Longer names such as
        // "badindex" keep the number of the sample, and a sequence without this file is left as
        // copied.
        if (QFileInfo::exists(regional) && name.size() == 4) {
            QString text = ReadText(regional);
            text.replace(QStringLiteral("<sequence>0003</sequence>"), QStringLiteral("<sequence>%1</sequence>").arg(name));
            QFile::remove(regional);
            WriteText(regional, text);
        }
        return to;
    }
    int SequenceCount() const { return Frm->Parser()->ApplicationInfo->GetSubmissionCount(); }
    QTemporaryDir Dir;
    std::unique_ptr<TFrmMain> Frm;
    int WarningWindows = 0;
};

// Builds one intact folder and four that each have a single defect, so each expected text can be
// tied to its cause. A missing file and an unparsable one give different texts for both the index
// and the regional file.
TEST_F(AddSequenceTest, CheckBackboneFileListsEachProblemWithAnEmptyEntry)
{
    const QString good = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("good"));
    const QString noIndex = Dir.filePath(QStringLiteral("outside/noindex"));
    QDir().mkpath(noIndex);
    const QString badIndex = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("badindex"));
    // The file exists but ends inside a tag, which separates a parse failure from a missing index.
    WriteText(badIndex + QStringLiteral("/index.xml"), QStringLiteral("<?xml version=\"1.0\"?><ectd:ectd><m1"));
    const QString noRegional = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("noregional"));
    QFile::remove(noRegional + QStringLiteral("/m1/eu/eu-regional.xml"));
    const QString badRegional = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("badregional"));
    WriteText(badRegional + QStringLiteral("/m1/eu/eu-regional.xml"), QStringLiteral("<eu:eu-backbone><m1-eu>"));

    struct Case
    {
        QString folder;
        bool result;
        QString key;      // the first entry's text, empty when none
        QString path;     // what follows the carriage return
    } cases[] = {
        {good, true, {}, {}},
        {noIndex, false, QStringLiteral("log.index.xml.not.exist"), noIndex + QStringLiteral("/index.xml")},
        {badIndex, false, QStringLiteral("msg.open.index.xml.failed"), badIndex + QStringLiteral("/index.xml")},
        {noRegional, false, QStringLiteral("log.regional.xml.not.exist"),
         noRegional + QStringLiteral("/m1/eu/eu-regional.xml")},
        {badRegional, false, QStringLiteral("msg.open.regional.xml.failed"),
         badRegional + QStringLiteral("/m1/eu/eu-regional.xml")},
    };
    TDmParse& parser = *Frm->Parser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TBackboneInfo b;
        b.BackboneUrl = c.folder + QStringLiteral("/index.xml");
        // The root keeps its trailing slash, unlike the folder in the table.
        b.BackboneRootUrl = c.folder + QLatin1Char('/');
        QStringList broken;
        EXPECT_EQ(CheckBackboneFile(parser, &b, broken), c.result);
        // An empty key marks the intact folder: it must report nothing, and there are no entries
        // to index below.
        if (c.key.isEmpty()) {
            EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('|')).toStdString();
            continue;
        }
        // One problem takes two entries, the text and then an empty one. This has to be an
        // assertion that ends the test, because both entries are indexed next.
        ASSERT_EQ(broken.size(), 2) << broken.join(QLatin1Char('|')).toStdString();
        // Only the start is compared: language text, carriage return, then the path. Anything
        // after the path is left open.
        EXPECT_TRUE(broken[0].startsWith(TDmParse::LangText(c.key) + QLatin1Char('\r') + c.path))
            << broken[0].toStdString();
        EXPECT_TRUE(broken[1].isEmpty());
    }
    QStringList none;
    // A null backbone fails without adding an entry, so the caller gets false and no text to show.
    EXPECT_FALSE(CheckBackboneFile(parser, nullptr, none));
    EXPECT_TRUE(none.isEmpty());
}

// Follows one accepted folder through all the places that must agree: the submission list, the
// list of added numbers, the configuration in memory and on disk, and the tree. Opening the
// application again must undo the addition.
TEST_F(AddSequenceTest, AFittingSequenceJoinsInProgressAndIsRememberedAsLastFolder)
{
    Frm->OpenApp(kEuApp);
    ASSERT_EQ(SequenceCount(), 4);
    const QString added = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("0004"));
    int asked = 0;
    // The first call returns the folder and later calls return an empty string, which means
    // Cancel. A refusal would therefore end instead of looping, and asked would exceed 1.
    Frm->AddSequenceFolderHook = [&](const QString&) { return asked++ ? QString() : added; };
    Frm->AddInprogressSequence1Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(SequenceCount(), 5);
    TApplicationInfo& app = *Frm->Parser()->ApplicationInfo;
    const TSubmissionInfo* found = nullptr;
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (app.GetSubmissionByIndex(i)->SequenceNumber == QLatin1String("0004"))
            found = app.GetSubmissionByIndex(i);
    // The tree check below compares against this pointer, so a null here would match nodes that
    // have no submission.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->InProcessType, iptInProcess);
    EXPECT_TRUE(Frm->Parser()->AddSequenceNumberList.Contains(QStringLiteral("0004")));
    EXPECT_EQ(Frm->ConfigItem()->LastInProcessPath, added);
    // The path must also have reached config.xml, not just the object in memory.
    EXPECT_TRUE(ReadText(GetDataFolder() + QStringLiteral("config.xml")).contains(added));
    // The table of contents is built again, the added sequence among its nodes.
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    ASSERT_NE(toc->GetFirst(), nullptr);
    bool inTree = false;
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        // Compares by address: the node must refer to the very submission found above, not to one
        // with an equal number.
        if (r && r->SubmInfo == found)
            inTree = true;
    }
    EXPECT_TRUE(inTree);
    EXPECT_EQ(WarningWindows, 0);
    // A new open forgets the added sequence.
    Frm->OpenApp(kEuApp);
    EXPECT_EQ(SequenceCount(), 4);
    EXPECT_EQ(Frm->Parser()->AddSequenceNumberList.Count(), 0);
}

// Runs three refusals in a single command, so it also shows that a refused folder leads back to
// the browser. Nothing may change even after several attempts.
TEST_F(AddSequenceTest, RefusedFoldersLeaveTheApplicationAndConfigurationAlone)
{
    Frm->OpenApp(kEuApp);
    ASSERT_EQ(SequenceCount(), 4);
    const QString before = Frm->ConfigItem()->LastInProcessPath;
    // The content comes from 0003, but the envelope is rewritten to 0002, a number the application
    // already holds.
    const QString repeated = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("0002"));
    const QString otherRegion = Sequence(kUsApp + QStringLiteral("/0001"), QStringLiteral("0007"));
    const QString empty = Dir.filePath(QStringLiteral("outside/empty"));
    QDir().mkpath(empty);
    // Each refusal shows the browser again; the last answer is Cancel.
    QStringList answers{empty, repeated, otherRegion, QString()};
    QStringList starts;
    Frm->AddSequenceFolderHook = [&](const QString& start) {
        starts.append(start);
        return answers.takeFirst();
    };
    Frm->AddInprogressSequence1Click();
    ASSERT_EQ(Messages.size(), 3) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Messages[0], FormatPercentS(TDmParse::LangText(QStringLiteral("msg.mainunit.reselect.sequence.folder")), {empty}));
    EXPECT_EQ(Messages[1], TDmParse::LangText(QStringLiteral("msg.mainunit.select.sequence.exists")));
    EXPECT_EQ(Messages[2], TDmParse::LangText(QStringLiteral("msg.mainunit.select.sequence.incorrect.region")));
    // Three refused folders and the final Cancel make four showings.
    EXPECT_EQ(starts.size(), 4);
    EXPECT_EQ(SequenceCount(), 4);
    EXPECT_EQ(Frm->Parser()->AddSequenceNumberList.Count(), 0);
    EXPECT_EQ(Frm->ConfigItem()->LastInProcessPath, before);
    EXPECT_EQ(WarningWindows, 0);
}

// Another application's sequence (no procedure tracking number in common):
// asked with both names; No adds nothing, Yes adds it. An empty number asks nothing.
TEST_F(AddSequenceTest, ASequenceOfAnotherApplicationIsAskedFor)
{
    // Copies 0003 under a new number and swaps the tracking number and product name in its
    // regional file. An empty tracking argument leaves <number></number>, which is the case
    // without a number.
    const auto variant = [&](const QString& name, const QString& tracking, const QString& product) {
        const QString to = Sequence(kEuApp + QStringLiteral("/0003"), name);
        const QString regional = to + QStringLiteral("/m1/eu/eu-regional.xml");
        QString text = ReadText(regional);
        text.replace(QStringLiteral("<number>EMEA/H/C/009817</number>"), QStringLiteral("<number>%1</number>").arg(tracking));
        text.replace(QStringLiteral("Veltrazol</invented-name>"), product + QStringLiteral("</invented-name>"));
        QFile::remove(regional);
        WriteText(regional, text);
        return to;
    };
    const QString other = variant(QStringLiteral("0004"), QStringLiteral("EMEA/H/C/001111"), QStringLiteral("Quorvex"));
    const QString noNumber = variant(QStringLiteral("0005"), QString(), QStringLiteral("Quorvex"));
    struct Case
    {
        QString folder;
        int answer;
        int questions;
        int sequences;
    };
    // The open application has 4 sequences, so 5 means the folder was added. The last row answers
    // No but still expects 5, because with no question asked the answer is never used.
    const Case cases[] = {{other, mrNo, 1, 4}, {other, mrYes, 1, 5}, {noNumber, mrNo, 0, 5}};
    for (const Case& c : cases) {
        // Opening again drops the sequence added by the previous case, so each one starts from 4.
        Frm->OpenApp(kEuApp);
        ASSERT_EQ(SequenceCount(), 4);
        Messages.clear();
        Types.clear();
        Answer = c.answer;
        QStringList answers{c.folder, QString()};
        // The guard keeps returning Cancel once the list is used up, however often the browser is
        // shown.
        Frm->AddSequenceFolderHook = [&](const QString&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
        QAction* add = FindChildOf<QAction>(Frm.get(), QStringLiteral("AddInprogressSequence1"));
        ASSERT_NE(add, nullptr);
        // Triggers the action instead of calling the handler, so the connection between them is
        // covered too.
        add->trigger();
        const std::string where = c.folder.toStdString() + " " + std::to_string(c.answer);
        ASSERT_EQ(Messages.size(), c.questions) << where << Messages.join(QLatin1Char('|')).toStdString();
        if (c.questions) {
            EXPECT_EQ(Types[0], mtConfirmation) << where;
            EXPECT_TRUE(Messages[0].contains(QStringLiteral("Quorvex (EMEA/H/C/001111)"))) << Messages[0].toStdString();
            EXPECT_TRUE(Messages[0].contains(QStringLiteral("Veltrazol (EMEA/H/C/009817)"))) << Messages[0].toStdString();
        }
        EXPECT_EQ(SequenceCount(), c.sequences) << where;
        EXPECT_EQ(Frm->Parser()->AddSequenceNumberList.Count(), c.sequences - 4) << where;
    }
}

// With a document open, the command asks about closing before it shows the folder browser. Cancel
// at that point must keep the document, the tree and the submissions as they were.
TEST_F(AddSequenceTest, CancelOfTheCloseQuestionChangesNothing)
{
    Frm->OpenApp(kEuApp);
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    PItemNodeInfo leaf = nullptr;
    // Stops at the first leaf that carries LeafInfo; other nodes have no document to open.
    for (PVirtualNode n = toc->GetFirst(); n && !leaf; n = toc->GetNext(n))
        if (auto* r = toc->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntLeaf && r->LeafInfo)
            leaf = r;
    ASSERT_NE(leaf, nullptr);
    Frm->OpenOrActivateDocument(leaf);
    ASSERT_EQ(Frm->OpenedItemNodeInfoList.size(), 1);
    const PVirtualNode root = toc->GetFirst();
    int asked = 0;
    Frm->AddSequenceFolderHook = [&](const QString&) {
        ++asked;
        return QString();
    };
    Answer = mrCancel;
    Frm->AddInprogressSequence1Click();
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.size(), 1);
    // The same node address as before shows that the tree was not rebuilt.
    EXPECT_EQ(toc->GetFirst(), root);
    EXPECT_EQ(SequenceCount(), 4);
}

// A broken regional file does not send the user back to the browser: one request is enough, and
// the problem appears in a single warning window instead.
TEST_F(AddSequenceTest, AnUnreadableRegionalFileIsListedAfterTheRebuild)
{
    Frm->OpenApp(kEuApp);
    const QString added = Sequence(kEuApp + QStringLiteral("/0003"), QStringLiteral("0005"));
    // Overwrites the file after Sequence has put the number in, so only the folder name still says
    // 0005.
    WriteText(added + QStringLiteral("/m1/eu/eu-regional.xml"), QStringLiteral("<eu:eu-backbone><m1-eu>"));
    int asked = 0;
    Frm->AddSequenceFolderHook = [&](const QString&) { return asked++ ? QString() : added; };
    Frm->AddInprogressSequence1Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(WarningWindows, 1);
}

} // namespace
