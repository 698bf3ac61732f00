// The study view's build lists the study tagging files it could not read in
// the "Parsing STF Error" window, reached by the user's click on its tab. The
// fixture stf/broken: st-901's file holds no XML, st-902's is missing.
#include "mainwindow_fixture.h"

#include "mainwindow/mainwindow.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

struct TShown
{
    int Count = 0;
    QString Title, Text;
};

class StudyErrorsTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Opens Folder, clicks the "Study View" tab and answers the error window with OK.
    TShown ClickStudyView(const QString& folder)
    {
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->show();
        Frm->OpenApp(folder);
        TShown shown;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&shown] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != QLatin1String("FrmSTFFileNameList"))
                return;
            ++shown.Count;
            shown.Title = d->windowTitle();
            if (auto* memo = d->findChild<QPlainTextEdit*>(QStringLiteral("mmSTFError")))
                shown.Text = memo->toPlainText();
            if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("btnOK")))
                ok->click();
        });
        answer.start();
        QTabBar* bar = Frm->pcLeft->findChild<QTabBar*>();
        const int index = Frm->pcLeft->indexOf(Frm->tsStudyView);
        if (bar && index >= 0 && Frm->VSTeCTDTOC->Tree()->GetFirst())
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        answer.stop();
        return shown;
    }
    std::unique_ptr<TFrmMain> Frm;
};

TEST_F(StudyErrorsTest, BrokenStudyFilesAreListedOnce)
{
    const TShown shown = ClickStudyView(QStringLiteral(CORVANE_TEST_DATA "/stf/broken"));
    ASSERT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    EXPECT_EQ(shown.Count, 1);
    EXPECT_EQ(shown.Title, "Parsing STF Error");
    const QStringList lines = shown.Text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << shown.Text.toStdString();
    EXPECT_TRUE(lines[0].endsWith("st-901/stf-st-901.xml") || lines[1].endsWith("st-901/stf-st-901.xml"));
    EXPECT_TRUE(lines[0].endsWith("st-902/stf-st-902.xml") || lines[1].endsWith("st-902/stf-st-902.xml"));
}

TEST_F(StudyErrorsTest, ReadableStudyFilesShowNoWindow)
{
    const TShown shown = ClickStudyView(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    ASSERT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    EXPECT_NE(Frm->VSTSTF->Tree()->GetFirst(), nullptr);
    EXPECT_EQ(shown.Count, 0);
}

} // namespace
