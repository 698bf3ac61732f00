// Online documents reached from a shown document and from the tree menus: a
// PDF link to a document not yet fetched, the default reader at a page, an
// in-progress sequence added from a local folder, and the viewer program
// missing.
#include "sampleportal.h"
#include "testsupport.h"
#include "testzip.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/online/handshake.h"
#include "core/online/portalhttp.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/openfile.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

const QString kSourceDoc = QStringLiteral("0000/m2/25-clin-over/clinical-overview.pdf");
const QString kLinkedDoc = QStringLiteral("vlz-301-report-body.pdf");

template <class F>
bool WaitFor(F done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !CopyTree(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target))
            return false;
    }
    return true;
}

TPortalReply Status(int status, const QByteArray& body = {})
{
    TPortalReply r;
    r.Status = status;
    r.Reason = status == 404 ? "Not Found" : "Error";
    r.Body = body;
    return r;
}

class OnlineLinksTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        CacheRoot = m_home.path() + "/.cache/eCTDCache";
        DesktopStartHook() = [this](const QString& program, const QStringList& args) {
            Started << program + u'|' + args.join(u'|');
            return true;
        };
        THttpSettings quick;
        quick.ConnectTimeoutSeconds = 5;
        quick.LowSpeedTimeSeconds = 2;
        SetHttpSettings(quick);
    }
    void TearDown() override
    {
        Frm.reset();
        Sample.reset();
        DesktopStartHook() = {};
        SetHttpSettings(THttpSettings());
        TPdfViewerLauncher::SetViewerProgram(QString());
        qputenv("HOME", m_oldHome);
        MainWindowTest::TearDown();
    }
    // The program's window opened from the portal's link.
    void Open(const QString& appNumber)
    {
        Sample = std::make_unique<TSamplePortal>(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", appNumber);
        Frm = std::make_unique<TFrmMain>(QStringList{Sample->HandshakeLink()});
        Frm->resize(1200, 800);
        Frm->show();
        TVirtualStringTree* tree = Frm->VSTeCTDTOC->Tree();
        ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && Frm->Parser()->DownloadSTFFinished; }, 60000));
        ASSERT_TRUE(Frm->IsHandShakeProtocol());
        tree->FullExpand();
    }
    // The first tree node whose leaf's relative path ends with the text.
    PVirtualNode LeafNode(const QString& pathEnd)
    {
        TVirtualStringTree* tree = Frm->VSTeCTDTOC->Tree();
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
            PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
            if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete" &&
                QString(r->LeafInfo->relativePath).replace('\\', '/').endsWith(pathEnd))
                return n;
        }
        return nullptr;
    }
    PItemNodeInfo Leaf(const QString& pathEnd)
    {
        const PVirtualNode n = LeafNode(pathEnd);
        return n ? Frm->VSTeCTDTOC->Tree()->GetNodeData<TItemNodeInfo>(n) : nullptr;
    }
    // Every tab closed, then the document in a new tab; its PDF control.
    TPdfControl* ShowOnly(PItemNodeInfo rec)
    {
        Frm->CloseAllTabs1Click();
        Frm->OpenDocFile(rec, true);
        if (!WaitForPdfTabs(Frm.get()) || Frm->pcContent->count() != 1)
            return nullptr;
        auto* op = qobject_cast<TOpenPDFFile*>(Frm->OpenerOfTab(0));
        return op && op->AFramePDF ? op->AFramePDF->FoxitPDFSDK1 : nullptr;
    }
    static TPdfLinkInfo FirstGoToR(const TPdfControl* ctl)
    {
        for (const TPdfLinkInfo& l : ctl->GetPageLinks(0))
            if (l.Kind == TPdfLinkInfo::lkGoToR)
                return l;
        return {};
    }
    // The messages shown, but the one that the test portal has no review service.
    QStringList Said() const
    {
        QStringList out = Messages;
        out.removeIf([](const QString& m) { return m.contains(QLatin1String("Annotation Service")); });
        return out;
    }
    QStringList Copies(const QString& name) const
    {
        QStringList out;
        for (QDirIterator it(CacheRoot, {name}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            out << it.next();
        return out;
    }

    TContextReset m_reset;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString CacheRoot;
    QStringList Started;
    std::unique_ptr<TSamplePortal> Sample;
    std::unique_ptr<TFrmMain> Frm;
};

} // namespace

// A click on a link to a document not yet fetched: it is fetched into the
// documents cache and shown in the tab. A 404, a 500, an empty answer and a
// refused connection each say that it cannot be opened and leave no copy
// (also of an earlier one), and the next click fetches it again.
TEST_F(OnlineLinksTest, LinkFetchesItsTargetAndAFailureLeavesNoCopy)
{
    ASSERT_NO_FATAL_FAILURE(Open("EUAPP-011"));
    PItemNodeInfo source = Leaf(kSourceDoc);
    ASSERT_NE(source, nullptr);
    Frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    TPdfControl* ctl = ShowOnly(source);
    ASSERT_NE(ctl, nullptr);
    const TPdfLinkInfo link = FirstGoToR(ctl);
    ASSERT_EQ(link.Kind, TPdfLinkInfo::lkGoToR);
    const QString copy = QDir::cleanPath(QFileInfo(ctl->FilePath()).absolutePath() + u'/' + link.FileName);
    ASSERT_TRUE(copy.endsWith(kLinkedDoc)) << copy.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));

    const auto follow = [&] {
        ctl->ClickLink(link);
        EXPECT_TRUE(WaitForPdfTabs(Frm.get()));
    };
    const auto lastRequest = [&] { return Sample->Of("get-document").last(); };
    follow();
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
    EXPECT_EQ(Frm->pcContent->count(), 1);
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(copy));
    EXPECT_GT(ctl->PageCount(), 0);
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_TRUE(QUrl::fromPercentEncoding(lastRequest().Target).contains("0000/m5/")) << lastRequest().Target.constData();
    EXPECT_EQ(lastRequest().Status, 200);
    EXPECT_FALSE(lastRequest().HadIfModifiedSince);

    TFnGetDocument* fn = Frm->HandshakeMsg()->FnGetDocument;
    ASSERT_NE(fn, nullptr);
    const QString portalTemplate = fn->CallbackFnURL;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct TCase
    {
        const char* name;
        std::function<TPortalReply(const QString&)> answer; // none: the portal is gone
        const char* said;
    };
    const TCase cases[] = {
        {"404", [](const QString&) { return Status(404); }, "the portal answered with HTTP status 404"},
        {"500", [](const QString&) { return Status(500, "no"); }, "the portal answered with HTTP status 500"},
        {"empty", [](const QString&) { return TPortalReply(); }, "cannot be opened"},
        {"refused", {}, "the portal refused the connection"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ctl = ShowOnly(source);
        ASSERT_NE(ctl, nullptr);
        const QString shown = ctl->FilePath();
        // an earlier copy of the linked document is in the cache
        ASSERT_TRUE(QFileInfo(copy).isFile() ||
                    QFile::copy(QStringLiteral(CORVANE_SAMPLES) + "/eu-app/" +
                                    QDir(CacheRoot + "/EUAPP-011").relativeFilePath(copy),
                                copy));
        if (c.answer)
            Sample->DocumentAnswer = c.answer;
        else
            fn->CallbackFnURL.replace(QString(":%1/").arg(QUrl(Sample->Url("/")).port()),
                                      QString(":%1/").arg(closedPort));
        Messages.clear();
        follow();
        ASSERT_EQ(Said().size(), 1);
        EXPECT_TRUE(Said()[0].startsWith("The document cannot be opened")) << Said()[0].toStdString();
        EXPECT_TRUE(Said()[0].contains(QString::fromLatin1(c.said))) << Said()[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(ctl->FilePath(), shown);
        EXPECT_EQ(Frm->pcContent->count(), 1);

        // the portal delivers again: the next click fetches the document anew
        Sample->DocumentAnswer = nullptr;
        fn->CallbackFnURL = portalTemplate;
        follow();
        EXPECT_EQ(Said().size(), 1) << Said().join('|').toStdString();
        EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(copy));
        EXPECT_EQ(lastRequest().Status, 200);
        EXPECT_FALSE(lastRequest().HadIfModifiedSince);
    }
}

// "Open in default PDF Reader" of the tree menu: the document is fetched into
// the documents cache and the reader starts on that copy at the page asked
// for; a document the portal does not deliver starts nothing.
TEST_F(OnlineLinksTest, DefaultReaderReadsTheFetchedCopyAtThePage)
{
    QTemporaryDir xdg;
    struct TEnv
    {
        const char* vars[4] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
        QList<QByteArray> saved;
        TEnv()
        {
            for (const char* v : vars)
                saved.append(qgetenv(v));
        }
        ~TEnv()
        {
            for (int i = 0; i < 4; ++i)
                saved[i].isNull() ? qunsetenv(vars[i]) : qputenv(vars[i], saved[i]);
        }
    } env;
    qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
    qputenv("XDG_DATA_DIRS", QByteArray("/usr/share"));
    qputenv("XDG_CURRENT_DESKTOP", "");
    WriteText(xdg.filePath("config/mimeapps.list"),
              QStringLiteral("[Default Applications]\napplication/pdf=test-okular.desktop;\n"));
    WriteText(xdg.filePath("data/applications/test-okular.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Okular\nExec=/opt/kde/bin/okular %U\n"));

    ASSERT_NO_FATAL_FAILURE(Open("EUAPP-012"));
    const PVirtualNode node = LeafNode(kSourceDoc);
    ASSERT_NE(node, nullptr);
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    Frm->VSTeCTDTOC->Tree()->SetFocusedNode(node);
    QAction* reader = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("mniOpenInDefaultPDFReader1"));
    ASSERT_NE(reader, nullptr);

    Frm->jumpToPDFPageIndex = 2;
    reader->trigger();
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
    const QStringList copies = Copies(QFileInfo(kSourceDoc).fileName());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].endsWith(kSourceDoc)) << copies[0].toStdString();
    EXPECT_TRUE(IsPathInsideFolder(copies[0], Frm->Parser()->CachedDocsPath));
    EXPECT_EQ(Started, QStringList{"/opt/kde/bin/okular|--page|3|" + copies[0]});
    EXPECT_EQ(Frm->jumpToPDFPageIndex, -1);
    ASSERT_EQ(Sample->Of("get-document").size(), 1);
    EXPECT_EQ(Sample->Of("get-document")[0].Status, 200);

    // Not delivered: the message, no reader, no copy.
    Sample->DocumentAnswer = [](const QString&) { return Status(500, "no"); };
    Started.clear();
    Frm->jumpToPDFPageIndex = 0;
    reader->trigger();
    ASSERT_EQ(Said().size(), 1);
    EXPECT_TRUE(Said()[0].startsWith("The document cannot be opened")) << Said()[0].toStdString();
    EXPECT_TRUE(Started.isEmpty()) << Started.join('\n').toStdString();
    EXPECT_TRUE(Copies(QFileInfo(kSourceDoc).fileName()).isEmpty());
}

// A link followed with "open-doc-in-which-tab" "2" to "4" hands the server
// address on; without the viewer program, "Open in New Window" of a server
// PDF has the desktop open its server address.
TEST_F(OnlineLinksTest, LinksHandTheServerAddressOnAndNoViewerOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(Open("EUAPP-013"));
    PItemNodeInfo source = Leaf(kSourceDoc);
    ASSERT_NE(source, nullptr);
    TPdfControl* ctl = ShowOnly(source);
    ASSERT_NE(ctl, nullptr);
    const TPdfLinkInfo link = FirstGoToR(ctl);
    ASSERT_EQ(link.Kind, TPdfLinkInfo::lkGoToR);
    const int served = Sample->Of("get-document").size();

    // "4": the web browser gets the server address of the linked document.
    Frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("4");
    ctl->ClickLink(link);
    ASSERT_EQ(Started.size(), 1);
    const QString address = Started[0].section(u'|', -1);
    EXPECT_TRUE(address.startsWith(Sample->Url("/get-document?"))) << Started[0].toStdString();
    EXPECT_TRUE(QUrl::fromPercentEncoding(address.toUtf8()).contains("0000/m5/") ||
                QUrl::fromPercentEncoding(address.toUtf8()).contains("0000\\m5\\"))
        << address.toStdString();
    EXPECT_TRUE(address.contains(kLinkedDoc));
    EXPECT_EQ(Sample->Of("get-document").size(), served);

    // "2": the viewer program started for the server address (it fetches the document itself).
    const QString viewer = m_home.path() + "/bin/CorvanePDFViewer";
    WriteText(viewer, "#!/bin/sh\n");
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFileDevice::ExeOwner);
    TPdfViewerLauncher::SetViewerProgram(viewer);
    Frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("2");
    Started.clear();
    ctl->ClickLink(link);
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].startsWith(viewer + u'|')) << Started[0].toStdString();
    const QString handOff = Started[0].section(u'|', 1, 1);
    EXPECT_TRUE(IsPathInsideFolder(handOff, Frm->Parser()->CachedDocsPath)) << handOff.toStdString();
    EXPECT_TRUE(ReadText(handOff).contains("isHandshake=1")) << ReadText(handOff).toStdString();
    EXPECT_EQ(Sample->Of("get-document").size(), served);

    // No viewer program: the desktop opens the server address.
    TPdfViewerLauncher::SetViewerProgram(m_home.path() + "/no-such-viewer");
    Started.clear();
    ctl->ClickLink(link);
    EXPECT_EQ(Started, QStringList{u'|' + address});
    Started.clear();
    QAction* newWindow = Frm->pmPageContent->findChild<QAction*>(QStringLiteral("miOpenInNewWindow"));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].startsWith(u'|' + Sample->Url("/get-document?"))) << Started[0].toStdString();
    EXPECT_TRUE(Started[0].contains(QFileInfo(kSourceDoc).fileName())) << Started[0].toStdString();
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
}

// An in-progress sequence added from a local folder: its documents open from
// that folder (no request to the portal), a link of one to a document of an
// earlier sequence fetches that from the portal, and a product-information
// archive of it stays where it is after its extraction.
TEST_F(OnlineLinksTest, AddedLocalSequenceOpensFromItsFolderAndKeepsItsFiles)
{
    ASSERT_NO_FATAL_FAILURE(Open("EUAPP-014"));
    QTemporaryDir outside;
    const QString added = outside.filePath("seq/0004");
    ASSERT_TRUE(CopyTree(QStringLiteral(CORVANE_SAMPLES) + "/eu-app/0003", added));
    const QString regional = added + "/m1/eu/eu-regional.xml";
    QString text = ReadText(regional);
    text.replace("<sequence>0003</sequence>", "<sequence>0004</sequence>");
    QFile::remove(regional);
    WriteText(regional, text);
    Frm->AddSequenceFolderHook = [&, asked = 0](const QString&) mutable { return asked++ ? QString() : added; };
    ASSERT_TRUE(Frm->AddInprogressSequence1->isEnabled());
    Frm->AddInprogressSequence1->trigger();
    ASSERT_TRUE(Frm->Parser()->AddSequenceNumberList.Contains("0004"));
    EXPECT_TRUE(IsPathInsideFolder(added + "/m1/eu/x.pdf", Frm->DocumentRoots()));
    EXPECT_FALSE(IsPathInsideFolder(outside.filePath("seq/other.pdf"), Frm->DocumentRoots()));

    TVirtualStringTree* tree = Frm->VSTeCTDTOC->Tree();
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr; }));
    tree->FullExpand();
    PItemNodeInfo rec = nullptr;
    for (PVirtualNode n = tree->GetFirst(); n && !rec; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete" && r->LeafInfo->SubmInfo &&
            r->LeafInfo->SubmInfo->SequenceNumber == "0004" &&
            r->LeafInfo->url.endsWith("clinical-overview-addendum-2.pdf"))
            rec = r;
    }
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(IsPathInsideFolder(rec->LeafInfo->url, added)) << rec->LeafInfo->url.toStdString();
    const int served = Sample->Of("get-document").size();
    Messages.clear();
    Frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    TPdfControl* ctl = ShowOnly(rec);
    ASSERT_NE(ctl, nullptr);
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(rec->LeafInfo->url));
    EXPECT_EQ(Sample->Of("get-document").size(), served);

    // Its link to a document of sequence 0000, which lies on the portal: fetched into the cache.
    const TPdfLinkInfo link = FirstGoToR(ctl);
    ASSERT_EQ(link.Kind, TPdfLinkInfo::lkGoToR);
    ctl->ClickLink(link);
    ASSERT_TRUE(WaitForPdfTabs(Frm.get()));
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
    EXPECT_TRUE(ctl->FilePath().endsWith(kLinkedDoc)) << ctl->FilePath().toStdString();
    EXPECT_TRUE(IsPathInsideFolder(ctl->FilePath(), Frm->Parser()->CachedDocsPath)) << ctl->FilePath().toStdString();
    ASSERT_EQ(Sample->Of("get-document").size(), served + 1);
    EXPECT_EQ(Sample->Of("get-document").last().Status, 200);
    EXPECT_EQ(ctl->CurPage(), 1);

    // closing its tab leaves the local file
    Frm->CloseAllTabs1Click();
    EXPECT_TRUE(QFileInfo(rec->LeafInfo->url).isFile());
    const int fetched = Sample->Of("get-document").size();

    // A package of the added sequence is extracted, and the archive stays.
    const QString archive = added + "/m1/eu/pack.zip";
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MakeZipArchive({{QStringLiteral("Pim.xml"), QByteArray("<pim/>")}}));
    }
    TPhysicsFileInfo file;
    file.LongFileName = archive;
    file.FileName = QStringLiteral("pack.zip");
    TItemNodeInfo fileRec;
    fileRec.NodeType = ntPhysicsFile;
    fileRec.PhysicsFileInfo = &file;
    Frm->OpenDocFile(&fileRec, true);
    EXPECT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(Sample->Of("get-document").size(), fetched);
    Frm->CloseAllTabs1Click();
}
