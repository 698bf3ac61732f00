// Documents that a crafted submission names outside its folders are refused
// by every route that would open them; Copy Link still copies the link.
#include "mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QMenu>
#include <QTemporaryDir>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <memory>
#include <mutex>

namespace {

// Collects the warnings that reach the root logger while the object exists. Other levels are left
// out, so a test can count the lines exactly.
class TWarnCapture
{
public:
    // The old level is saved in the initializer list, before the body changes it, so that the
    // destructor can restore it. The shared pointer owns the appender and keeps it alive for Lines
    // after it is added to the logger.
    TWarnCapture() : m_appender(new Appender()), m_level(log4cplus::Logger::getRoot().getLogLevel())
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
        log4cplus::Logger::getRoot().addAppender(m_appender);
    }
    ~TWarnCapture()
    {
        log4cplus::Logger::getRoot().removeAppender(m_appender);
        log4cplus::Logger::getRoot().setLogLevel(m_level);
    }
    QStringList Lines() const
    {
        // The cast is valid because the constructor puts an object of this class into the pointer
        // and nothing replaces it.
        auto* a = static_cast<Appender*>(m_appender.get());
        std::lock_guard<std::mutex> lock(a->Mutex);
        return a->Lines;
    }

private:
    class Appender : public log4cplus::Appender
    {
    public:
        // log4cplus requires this call in the destructor of the derived class, so that the
        // appender is closed while its own members still exist.
        ~Appender() override { destructorImpl(); }
        void close() override {}
        std::mutex Mutex;
        QStringList Lines;

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            if (event.getLogLevel() != log4cplus::WARN_LOG_LEVEL)
                return;
            // Logging may happen on another thread than the one that calls Lines, so both take the
            // same lock.
            std::lock_guard<std::mutex> lock(Mutex);
            Lines << QString::fromStdString(event.getMessage());
        }
    };
    log4cplus::SharedAppenderPtr m_appender;
    log4cplus::LogLevel m_level;
};

void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Cutting off the source folder leaves the relative path with its leading slash:
        // "from/0003/index.xml" becomes "to/0003/index.xml". Files already at the target are not
        // overwritten, because QFile::copy refuses to.
        const QString target = to + f.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(f, target);
    }
}

const QString kCrafted = QStringLiteral("m2/25-clin-over/clinical-overview-addendum-2.pdf");

class OutsideTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path() + QStringLiteral("/eu-app");
        CopyTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"), app);
        // The file lies beside the application folder, one level above it, so "../../secret.txt"
        // read from the 0003 folder leads to it: the first step up reaches eu-app, the second the
        // temporary folder.
        WriteText(tmp.path() + QStringLiteral("/secret.txt"), QStringLiteral("not for the viewer"));
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // 0003's append leaf names href instead of its document; the application is opened.
    void OpenWithHref(const QString& href)
    {
        const QString index = app + QStringLiteral("/0003/index.xml");
        QString text = ReadText(index);
        // Without this check a changed sample would make the replacement do nothing, and the test
        // would go on with a harmless link.
        ASSERT_TRUE(text.contains(kCrafted));
        text.replace(QStringLiteral("xlink:href=\"") + kCrafted, QStringLiteral("xlink:href=\"") + href);
        WriteText(index, text);
        Frm->OpenApp(app);
        Toc = Frm->VSTeCTDTOC->Tree();
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        // LeafOf walks the nodes that are in the tree, so the whole tree is expanded first.
        // Messages from opening are then dropped, and the tests count just those of their own
        // actions.
        ExpandSubtree(Toc, Toc->GetFirst());
        Messages.clear();
    }
    // The first leaf of the tree named by href.
    PVirtualNode LeafOf(const QString& href) const
    {
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
            if (const TItemNodeInfo* r = Toc->GetNodeData<TItemNodeInfo>(n);
                r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->xlink_href == href)
                return n;
        return nullptr;
    }
    void Trigger(const char* item)
    {
        QAction* a = Frm->pmTOCPopup->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    // This text names the href as the submission writes it, while LinkRefusal names the path that
    // the link leads to.
    QString Refusal(const QString& href) const
    {
        return QStringLiteral("The document \"%1\" lies outside the application and is not opened.").arg(href);
    }
    // The refusal of a PDF link, naming its target.
    QString LinkRefusal(const QString& target) const
    {
        return QStringLiteral("The link leads outside the application folder and was not followed: %1").arg(target);
    }

    QTemporaryDir tmp;
    QString app;
    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
};

} // namespace

TEST_F(OutsideTest, EveryRouteRefusesADocumentOutsideTheApplication)
{
    // Up out of the application; upward far enough to reach a system file. (An
    // absolute href is read below its sequence folder, so it stays inside.)
    const QString secret = QFileInfo(tmp.path() + QStringLiteral("/secret.txt")).canonicalFilePath();
    // Each case pairs the link as written with the path it leads to. Going up from the root folder
    // stays at the root, so the long run of ".." in the second case reaches /etc/passwd without
    // knowing how deep the temporary folder is.
    const struct
    {
        QString href;
        QString resolved;
    } cases[] = {
        {QStringLiteral("../../secret.txt"), secret},
        {QStringLiteral("../../../../../../../../../../../../etc/passwd"), QStringLiteral("/etc/passwd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href.toStdString());
        // Each case needs a fresh copy: OpenWithHref has rewritten index.xml in the case before,
        // and CopyTree would not replace the changed file.
        QDir(app).removeRecursively();
        CopyTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"), app);
        OpenWithHref(c.href);
        const PVirtualNode leaf = LeafOf(c.href);
        ASSERT_NE(leaf, nullptr);
        Toc->SetFocusedNode(leaf);
        // Created after the application is opened, so warnings from reading the crafted index are
        // not counted below.
        TWarnCapture log;
        // Viewers may already have been started earlier in the process, so the count before the
        // routes is compared, not zero.
        const int viewers = PdfViewerLauncher().StartedViewers().size();
        for (const char* route : {"miOpenNewTab", "miOpenFile", "mniOpenInDefaultPDFReader1",
                                  "mniLocateInWindowsExploreToc"}) {
            Messages.clear();
            Trigger(route);
            EXPECT_EQ(Frm->pcContent->count(), 0) << route;
            ASSERT_EQ(Messages.size(), 1) << route;
            EXPECT_EQ(Messages[0], Refusal(c.href)) << route;
        }
        Frm->miOpenNewTabClick(false); // a double-click
        EXPECT_EQ(Frm->pcContent->count(), 0);
        // A PDF link to the same file, of each kind that leaves the document.
        for (const char* kind : {"GoToR", "Launch"}) {
            Messages.clear();
            // The flag starts as false, so true afterwards shows that the handler itself stopped
            // the link from being followed.
            bool cancel = false;
            Frm->onFoxitHyperLink(nullptr, QLatin1String(kind), c.resolved, 0, cancel);
            EXPECT_TRUE(cancel);
            ASSERT_EQ(Messages.size(), 1) << kind;
            EXPECT_EQ(Messages[0].toStdString(), LinkRefusal(c.resolved).toStdString()) << kind;
        }
        EXPECT_EQ(Frm->pcContent->count(), 0);
        EXPECT_EQ(PdfViewerLauncher().StartedViewers().size(), viewers);
        // Each refusal is logged with where the path leads.
        const QStringList lines = log.Lines();
        // Seven refusals: four menu commands, one double-click and two kinds of PDF link.
        ASSERT_EQ(lines.size(), 7);
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(c.resolved)) << line.toStdString();
        // Copy Link copies what the submission says.
        Messages.clear();
        Trigger("miCopyLink");
        EXPECT_TRUE(Messages.isEmpty());
    }
}

TEST_F(OutsideTest, DocumentsOfTheApplicationStillOpen)
{
    // The section call keeps the first two parts of the path, "m2/25-clin-over". The link leaves
    // the 0003 folder but ends in 0001 of the same application, which shows that the limit is the
    // application folder and not the sequence folder.
    OpenWithHref(QStringLiteral("../0001/") + kCrafted.section(u'/', 0, 1) + QStringLiteral("/clinical-overview-addendum.pdf"));
    const PVirtualNode leaf = LeafOf(QStringLiteral("../0001/m2/25-clin-over/clinical-overview-addendum.pdf"));
    ASSERT_NE(leaf, nullptr);
    Toc->SetFocusedNode(leaf);
    Frm->miOpenNewTabClick(false);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Frm->pcContent->count(), 1);
}
