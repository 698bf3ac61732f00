// Events processed while an application opens: a second open, a close or
// other input to the window must not run under the open; the UI stall log.
#include "mainwindow_fixture.h"

#include "core/lang/dmlang.h"
#include "core/model/configitem.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/mainwindow.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

class OpeningTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1000, 700);
        Frm->show();
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<TFrmMain> Frm;
};

// Counts the mouse presses that reach it.
class TPressCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++Presses;
        e->accept();
    }
};

void Press(QWidget* w)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(OpeningTest, WhileAnApplicationOpensASecondOpenAndACloseAreRefused)
{
    // A plain folder would open in the Folder View with a warning.
    QTemporaryDir plain;
    bool ran = false, openingSeen = false, closed = true;
    QTimer::singleShot(0, Frm.get(), [&] {
        ran = true;
        openingSeen = Frm->IsOpeningApp();
        Frm->OpenApp(plain.path());
        closed = Frm->close();
    });
    Frm->OpenApp(kEuApp);

    ASSERT_TRUE(ran) << "no events were processed during the open";
    EXPECT_TRUE(openingSeen);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Frm->ConfigItem()->LastOpenedPath, kEuApp);
    EXPECT_EQ(Frm->ConfigItem()->ReopenList.value(0), kEuApp);
    EXPECT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);

    // Once the open is over the next one runs.
    EXPECT_FALSE(Frm->IsOpeningApp());
    Frm->OpenApp(plain.path());
    EXPECT_EQ(Frm->ConfigItem()->LastOpenedPath, plain.path());
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(OpeningTest, CommandsThatStartAnOpenDoNothingDuringOne)
{
    int opens = 0;
    Frm->OpenAppHook = [&](const QString&, const QString&) {
        ++opens;
        // A reopen entry of a folder that is gone would warn and consume the request.
        Frm->ReopenItemClick(QStringLiteral("/nonexistent/corvane/app"));
        Frm->actOpenEAEUExecute();
        Frm->OpenApp(kEuApp);
    };
    Frm->OpenApp(kEuApp);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Frm->IsOpeningApp());

    // Outside an open the same reopen entry warns.
    Frm->ReopenItemClick(QStringLiteral("/nonexistent/corvane/app"));
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(OpeningTest, UserInputGoesOnlyToOtherWindowsDuringAnOpen)
{
    auto* inWindow = new TPressCounter(Frm.get());
    inWindow->setGeometry(0, 0, 20, 20);
    inWindow->show();
    TPressCounter dialog; // a top-level window of its own, such as a message box
    dialog.resize(20, 20);
    dialog.show();

    Frm->OpenAppHook = [&](const QString&, const QString&) {
        Press(inWindow);
        Press(&dialog);
    };
    Frm->OpenApp(kEuApp);
    EXPECT_EQ(inWindow->Presses, 0);
    EXPECT_EQ(dialog.Presses, 1);

    // After the open the window takes input again.
    Press(inWindow);
    EXPECT_EQ(inWindow->Presses, 1);
}

TEST(StallMonitorTest, EnvironmentSwitchesTheLogOn)
{
    struct TCase
    {
        const char* value;
        int threshold; // 0: no monitor
    };
    const TCase cases[] = {{nullptr, 0}, {"", 0}, {"abc", 0}, {"0", 0}, {"-5", 0}, {"250", 250}};
    const QByteArray saved = qgetenv("CORVANE_STALL_LOG");
    for (const TCase& c : cases) {
        if (c.value)
            qputenv("CORVANE_STALL_LOG", c.value);
        else
            qunsetenv("CORVANE_STALL_LOG");
        std::unique_ptr<TStallMonitor> m(TStallMonitor::FromEnvironment());
        const char* shown = c.value ? c.value : "(unset)";
        if (c.threshold == 0) {
            EXPECT_EQ(m, nullptr) << shown;
        } else {
            ASSERT_NE(m, nullptr) << shown;
            EXPECT_EQ(m->ThresholdMs(), c.threshold);
        }
    }
    if (saved.isNull())
        qunsetenv("CORVANE_STALL_LOG");
    else
        qputenv("CORVANE_STALL_LOG", saved);
}

TEST(StallMonitorTest, ReportsAStretchWithoutEventProcessing)
{
    TStallMonitor monitor(40);
    QStringList contexts;
    monitor.Context = [&] {
        contexts.append(QStringLiteral("asked"));
        return QStringLiteral("test");
    };
    QCoreApplication::processEvents();
    monitor.ResetStatistics();
    QThread::msleep(150);
    QCoreApplication::processEvents(); // the heartbeat is overdue
    EXPECT_GE(monitor.StallCount(), 1);
    EXPECT_GE(monitor.LongestMs(), 150);
    EXPECT_FALSE(contexts.isEmpty());

    monitor.ResetStatistics();
    EXPECT_EQ(monitor.StallCount(), 0);
    EXPECT_EQ(monitor.LongestMs(), 0);
}

// EAEU dossiers have no section filters, so opening one says nothing about them.
TEST_F(OpeningTest, EaeuOpenSaysNothingAboutSectionFilters)
{
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QString source = QStringLiteral(CORVANE_TEST_DATA "/eaeu/app");
    for (const QString& rel : {QStringLiteral("2021/seq1.xml"), QStringLiteral("2022/seq2.xml")}) {
        QDir().mkpath(QFileInfo(copy.filePath(rel)).absolutePath());
        ASSERT_TRUE(QFile::copy(source + u'/' + rel, copy.filePath(rel)));
    }
    // the status texts are language texts
    std::unique_ptr<TDmLang> lang;
    if (!DmLang)
        lang = std::make_unique<TDmLang>();
    DmLang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
    Frm->OpenApp(copy.path());
    auto* status = Frm->findChild<QLabel*>(QStringLiteral("RzStatusPane1"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("section filter"))) << status->text().toStdString();
}
