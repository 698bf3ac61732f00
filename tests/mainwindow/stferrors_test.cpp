// The study view's build lists the study tagging files it could not read in
// the "Parsing STF Error" window, reached by the user's click on its tab. The
// fixture stf/broken: st-901's file holds no XML, st-902's is missing.
#include "mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// What the timer callback in ClickTab gathered. Count is 0 and the texts are empty when no error
// window came up; Title and Text hold the last window seen if there was more than one.
struct TShown
{
    int Count = 0;
    QString Title, Text;
};

class StudyErrorsTest : public MainWindowTest
{
protected:
    // The main window is destroyed before the base fixture's TearDown, so it does not outlive
    // anything the base class takes down. reset() on an empty pointer does nothing.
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
        // An empty table of contents means there is nothing to build the study view from, so the
        // tab is not clicked. The Count of 0 returned here looks like a build without errors; the
        // tests therefore also check which page is current.
        if (!Frm->VSTeCTDTOC->Tree()->GetFirst())
            return TShown{};
        return ClickTab(Frm->pcLeft, Frm->tsStudyView);
    }
    // Clicks the tab of page and answers the error window with OK.
    TShown ClickTab(QTabWidget* pages, QWidget* page)
    {
        // Declared before the timer because the callback holds a reference to it. Locals are
        // destroyed in reverse order, so the timer goes first and cannot fire into a dead object.
        TShown shown;
        QTimer answer;
        answer.setInterval(5);
        // A modal dialog runs its own event loop inside the mouse click below, so code after the
        // click cannot answer it. The repeating timer keeps ticking in that nested loop and closes
        // the window from there.
        QObject::connect(&answer, &QTimer::timeout, [&shown] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // With no modal window the cast gives null and the tick is ignored. Any other modal
            // dialog is neither counted nor answered.
            if (!d || d->objectName() != QLatin1String("FrmSTFFileNameList"))
                return;
            // OK closes the window in the same tick, so one window is counted once. A second
            // window in the same click would bring Count to 2, which the tests comparing it with 1
            // would catch.
            ++shown.Count;
            shown.Title = d->windowTitle();
            if (auto* memo = d->findChild<QPlainTextEdit*>(QStringLiteral("mmSTFError")))
                shown.Text = memo->toPlainText();
            if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("btnOK")))
                ok->click();
        });
        answer.start();
        // The empty name matches any tab bar. The search stays at direct children because a tab
        // widget nested in one of the pages has a bar of its own deeper down.
        QTabBar* bar = pages->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
        const int index = pages->indexOf(page);
        // indexOf returns -1 for a page that is not in these tabs. Nothing is clicked then, and
        // the empty TShown goes back to the caller.
        if (bar && index >= 0)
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
    // Two files fail but one window is expected: the failures are gathered and shown together.
    EXPECT_EQ(shown.Count, 1);
    EXPECT_EQ(shown.Title, "Parsing STF Error");
    const QStringList lines = shown.Text.split(u'\n');
    // Splitting an empty text still gives one entry, so 2 does mean two listed files. The
    // assertion also guards the indexing of lines[0] and lines[1] below.
    ASSERT_EQ(lines.size(), 2) << shown.Text.toStdString();
    // The order of the two files is left open. As there are exactly two lines and no line can end
    // in both names, passing both checks means each file is listed once.
    EXPECT_TRUE(lines[0].endsWith("st-901/stf-st-901.xml") || lines[1].endsWith("st-901/stf-st-901.xml"));
    EXPECT_TRUE(lines[0].endsWith("st-902/stf-st-902.xml") || lines[1].endsWith("st-902/stf-st-902.xml"));
}

TEST_F(StudyErrorsTest, ReadableStudyFilesShowNoWindow)
{
    const TShown shown = ClickStudyView(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    ASSERT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    // A filled outline shows that the study view was built, so the missing window is not just the
    // result of a build that never ran.
    EXPECT_NE(Frm->VSTSTF->Tree()->GetFirst(), nullptr);
    EXPECT_EQ(shown.Count, 0);
}

// A US application, whose study view offers the Category View page, with a
// study tagging file that holds no XML and one that is missing.
QString WriteUsStudyApp(const QString& root)
{
    const QString seq = root + QStringLiteral("/0000/");
    // The hrefs are relative to the sequence folder 0000, where the files below are written. Both
    // study leaves are declared here, though only st-901 gets a file.
    WriteText(seq + QStringLiteral("index.xml"), QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ectd:ectd xmlns:ectd="http://www.ich.org/ectd" xmlns:xlink="http://www.w3c.org/1999/xlink" dtd-version="3.2">
  <m1-administrative-information-and-prescribing-information>
    <leaf ID="r0000" operation="new" xlink:type="simple" xlink:href="m1/us/us-regional.xml"><title>US Module 1</title></leaf>
  </m1-administrative-information-and-prescribing-information>
  <m5-clinical-study-reports>
    <m5-3-clinical-study-reports>
      <m5-3-5-reports-of-efficacy-and-safety-studies>
        <m5-3-5-1-study-reports-of-controlled-clinical-studies-pertinent-to-the-claimed-indication>
          <leaf ID="st901-stf" operation="new" xlink:type="simple" xlink:href="m5/53-clin-stud-rep/st-901/stf-st-901.xml" application-version="STF 2.2"><title>Study ST-901</title></leaf>
          <leaf ID="st902-stf" operation="new" xlink:type="simple" xlink:href="m5/53-clin-stud-rep/st-902/stf-st-902.xml" application-version="STF 2.2"><title>Study ST-902</title></leaf>
        </m5-3-5-1-study-reports-of-controlled-clinical-studies-pertinent-to-the-claimed-indication>
      </m5-3-5-reports-of-efficacy-and-safety-studies>
    </m5-3-clinical-study-reports>
  </m5-clinical-study-reports>
</ectd:ectd>
)"));
    WriteText(seq + QStringLiteral("m1/us/us-regional.xml"), QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<fda-regional:fda-regional xmlns:fda-regional="http://www.ich.org/fda" xmlns:xlink="http://www.w3c.org/1999/xlink" xml:lang="en" dtd-version="2.01">
  <admin>
    <applicant-info><company-name>Halverly Therapeutics LLC</company-name>
      <date-of-submission><date format="yyyymmdd">20190307</date></date-of-submission></applicant-info>
    <product-description><application-number>204518</application-number>
      <prod-name type="proprietary">Qorveta</prod-name></product-description>
    <application-information application-type="nda">
      <submission submission-type="original-application"><sequence-number>0000</sequence-number></submission>
    </application-information>
  </admin>
  <m1-regional/>
</fda-regional:fda-regional>
)"));
    WriteText(seq + QStringLiteral("m5/53-clin-stud-rep/st-901/stf-st-901.xml"), QStringLiteral("no XML here"));
    return root;
}

// With the Category View page on top, a study view marked for refresh builds
// both trees again from the table of contents and lists only this build's
// unreadable files.
TEST_F(StudyErrorsTest, RebuildWithTheCategoryPageOnTopBuildsBothTreesAndListsItsOwnErrors)
{
    QTemporaryDir tmp;
    const TShown first = ClickStudyView(WriteUsStudyApp(tmp.path() + QStringLiteral("/app")));
    ASSERT_EQ(Frm->pcLeft->currentWidget(), Frm->tsStudyView);
    EXPECT_EQ(Frm->Parser()->ApplicationInfo->Region, QStringLiteral("us"));
    EXPECT_EQ(first.Count, 1);
    ClickTab(Frm->pcStudyView, Frm->tsCategoryView);
    ASSERT_EQ(Frm->pcStudyView->currentWidget(), Frm->tsCategoryView);
    TVirtualStringTree* category = Frm->VSTSTFCategoryView->Tree();
    ASSERT_NE(category->GetFirst(), nullptr);
    // A marker on the first build's root record. If the rebuild kept the old nodes, the text would
    // still be there when it is checked below.
    category->GetNodeData<TItemNodeInfo>(category->GetFirst())->displayText = QStringLiteral("before");

    Frm->needToRefreshSTF = true;
    // Clicking the tab that is already current would not change the page, so the test goes to the
    // table of contents and comes back to set off the rebuild.
    ClickTab(Frm->pcLeft, Frm->tsTOC);
    const TShown again = ClickTab(Frm->pcLeft, Frm->tsStudyView);
    EXPECT_EQ(again.Count, 1);
    EXPECT_EQ(again.Text.split(u'\n').size(), 2) << again.Text.toStdString();
    // If the first build's entries were carried over, the text would have four lines instead of
    // two and differ from the first one.
    EXPECT_EQ(again.Text, first.Text);
    EXPECT_EQ(Frm->pcStudyView->currentWidget(), Frm->tsCategoryView);
    EXPECT_NE(Frm->VSTSTF->Tree()->GetFirst(), nullptr);
    // The root is fetched again after the rebuild, since a node pointer taken earlier may no
    // longer belong to the tree.
    const PVirtualNode root = category->GetFirst();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(category->GetNodeData<TItemNodeInfo>(root)->displayText.isEmpty()) << "the tree is built anew";
    const PVirtualNode group = category->GetFirstChild(root);
    ASSERT_NE(group, nullptr);
    const TItemNodeInfo* r = category->GetNodeData<TItemNodeInfo>(group);
    EXPECT_EQ(r->NodeType, ntCategory);
    EXPECT_EQ(r->Study().CategoryNodeInfo.cgName, QStringLiteral("Study Documents"));
}


} // namespace
