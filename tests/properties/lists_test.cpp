/*
 * Builds small applications in memory and checks the tracking table, its window and exports, and
 * the list of regulatory activities. The fixture adds submissions and hangs envelopes on them; a
 * test then hands the application to a builder function or to a window. A window gets its
 * application, countries and list items before FormShow or show runs, because the rows are built
 * from them. The common context and the program folder are shared by the whole process, so the
 * fixture replaces them before each test and puts the context back afterwards.
 */
#include "core/common/commoncontext.h"
#include "core/exports/exportfile.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_us.h"
#include "parsing/displayformat.h"
#include "properties/frmreguactivitylist.h"
#include "properties/frmsubmissionmatrix.h"
#include "properties/trackingtable.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

class ListsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole context is copied before anything changes, so that TearDown can restore it in
        // one assignment.
        m_saved = CommonContext();
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        app = std::make_unique<TApplicationInfo>();
        app->Region = "eu";
        // The context gets a bare pointer while the fixture keeps ownership, so it must not be
        // used once the fixture is gone.
        CommonContext().ApplicationInfo = app.get();
    }
    void TearDown() override
    {
        // Restored while app is still alive; the members are destroyed after TearDown, so the
        // context never points at a freed application.
        CommonContext() = m_saved;
        lang.reset();
        SetAppDirOverride(QString());
    }
    // Adds a submission and returns a pointer that the application owns. The region is copied at
    // the time of the call, so a test that needs another region must change app->Region first.
    TSubmissionInfo* Seq(const QString& n, const QString& m1 = QStringLiteral("2.0"))
    {
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = n;
        s->M1DTDVersion = m1;
        s->Region = app->Region;
        // The pointer is read before the handover, since AddToSubmissionList gets the unique_ptr
        // by reference and may leave it empty.
        TSubmissionInfo* raw = s.get();
        app->AddToSubmissionList(s);
        return raw;
    }
    // Gives a submission an envelope whose applicant contains the country, so that a test can tell
    // from "Applicant de" which envelope is being shown. EnvelopeList creates the object and
    // EuEnvelopeList refers to the same one.
    TEu20Envelope* Eu20(TSubmissionInfo* s, const QString& country)
    {
        auto* e = s->EnvelopeList.Emplace<TEu20Envelope>();
        e->Country = country;
        e->Applicant = "Applicant " + country;
        e->InventedNames = {"Alpha", "Beta"};
        e->Inns = {"gamma"};
        e->TrackingNumbers = {"T-1", "T-2"};
        e->SeqNumber = s->SequenceNumber;
        s->EuEnvelopeList << e;
        return e;
    }
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TApplicationInfo> app;

private:
    TCommonContext m_saved;
};

TEST_F(ListsFixture, TrackingTableMarksCountriesIgnoringCaseOnly)
{
    TSubmissionInfo* a = Seq("0000");
    Eu20(a, "de");
    Eu20(a, "FR");
    TSubmissionInfo* b = Seq("0001");
    Eu20(b, "fr");
    Seq("0002"); // no envelopes
    TSubmissionInfo* d = Seq("0003", "3.1");
    Eu20(d, "de"); // a version that lists none

    // The countries come out sorted, whatever order they are passed in. "def" is there to catch a
    // match on part of a code: "de" must not mark it.
    const TTrackingTable t = BuildTrackingTable(*app, true, {"fr", "de", "def"});
    EXPECT_EQ(t.Countries, (QStringList{"de", "def", "fr"}));
    ASSERT_EQ(t.Rows.size(), 4);
    // Submission 0000 has "de" and "FR", which gives a mark under de, a blank under def and a mark
    // under fr.
    EXPECT_EQ(t.Rows[0].Marks, (QStringList{"X", " ", "X"}));
    EXPECT_EQ(t.Rows[1].Marks, (QStringList{" ", " ", "X"}));
    EXPECT_EQ(t.Rows[2].Marks, (QStringList{" ", " ", " "}));
    EXPECT_EQ(t.Rows[3].Marks, (QStringList{" ", " ", " "}));
    // With false as the second argument there are no rows, although the application holds four
    // submissions.
    EXPECT_TRUE(BuildTrackingTable(*app, false, {"de"}).Rows.isEmpty());

    const TTrackingEnvelope v = TrackingEnvelopeOf(a->EuEnvelopeList[0]);
    // Invented names are joined by commas and the INN follows in brackets; of the two tracking
    // numbers the first is taken.
    EXPECT_EQ(v.Product, "Alpha,Beta (gamma)");
    EXPECT_EQ(v.Tracking, "T-1");
    EXPECT_EQ(v.Applicant, "Applicant de");
    // This envelope type keeps its numbers under ProcedureTracking. With no invented names the INN
    // stands alone, without brackets.
    auto* e30 = b->EnvelopeList.Emplace<TEU30Envelope>();
    e30->Submission->ProcedureTracking->TrackNumbers = {"P-9"};
    e30->Inns = {"gamma"};
    EXPECT_EQ(TrackingEnvelopeOf(e30).Tracking, "P-9");
    EXPECT_EQ(TrackingEnvelopeOf(e30).Product, "gamma");
}

TEST_F(ListsFixture, TrackingWindowShowsSortsAndEmptiesTheEnvelope)
{
    TSubmissionInfo* a = Seq("0000");
    Eu20(a, "de");
    Seq("0001");
    TSubmissionInfo* c = Seq("0002");
    Eu20(c, "fr");
    TFrmSubmissionMatrix frm;
    frm.setWindowTitle("Drug");
    frm.Application = app.get();
    frm.EUCountries = {"fr", "de"};
    frm.FormShow();
    // One sequence column and two countries make three; de comes before fr although EUCountries
    // names fr first.
    ASSERT_EQ(frm.LVMatrix->columnCount(), 3);
    EXPECT_EQ(frm.LVMatrix->headerItem()->text(1), "de");
    EXPECT_EQ(frm.LVMatrix->columnWidth(1), 30);
    // FormShow already selects a row: the combo box lists the countries of the current submission,
    // here just the one of 0000.
    EXPECT_EQ(frm.CbCountryList->count(), 1);
    EXPECT_TRUE(frm.CbCountryList->currentText().startsWith("de - "));
    EXPECT_EQ(frm.EdtApplicant->text(), "Applicant de");
    EXPECT_TRUE(frm.windowTitle().endsWith(" - Alpha,Beta (gamma)"));

    frm.LVMatrix->setCurrentItem(frm.LVMatrix->topLevelItem(1)); // 0001: no envelope
    EXPECT_EQ(frm.CbCountryList->count(), 0);
    EXPECT_TRUE(frm.EdtApplicant->text().isEmpty());

    frm.LVMatrixColumnClick(0); // the first click on the sequence column sorts descending
    EXPECT_EQ(frm.LVMatrix->topLevelItem(0)->text(0), "0002");
    // A first click on a country column sorts ascending. A blank ranks below "X", so 0002, the one
    // submission with fr, ends up at index 2.
    frm.LVMatrixColumnClick(2);
    EXPECT_EQ(frm.nSortDescOrAsc, 1);
    frm.LVMatrix->setCurrentItem(frm.LVMatrix->topLevelItem(2)); // "X" for fr sorts last
    EXPECT_TRUE(frm.CbCountryList->currentText().startsWith("fr - "));

    // Swiss: the sequence column alone.
    TFrmSubmissionMatrix ch;
    // EUCountries stays unset here, so no country columns are added.
    ch.Application = app.get();
    ch.FormShow();
    EXPECT_EQ(ch.LVMatrix->columnCount(), 1);
}

TEST_F(ListsFixture, TrackingExports)
{
    TSubmissionInfo* a = Seq("0000");
    Eu20(a, "de")->Applicant = "A & <B>";
    TFrmSubmissionMatrix frm;
    frm.setWindowTitle("Drug");
    frm.Application = app.get();
    frm.EUCountries = {"de"};
    frm.FormShow();
    QTemporaryDir dir;
    const QStringList text = TrackingTableTextLines(frm.ExportContent());
    EXPECT_EQ(text[3], frm.CbCountryList->currentText());
    EXPECT_EQ(text[5], "Applicant:A & <B>");
    // The sequence column is 12 characters wide and each country column 4: "Sequence" plus four
    // blanks, then "de" plus two.
    EXPECT_EQ(text[13], QString("Sequence    de  "));
    EXPECT_EQ(text[14], QString("0000        X   "));
    EXPECT_TRUE(frm.ExportTo(dir.filePath("t.txt")).Successful);
    QFile f(dir.filePath("t.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_TRUE(f.read(2) == QByteArray("\xff\xfe", 2));

    const QStringList html = TrackingTableHtmlLines(frm.ExportContent());
    EXPECT_TRUE(html.join("\n").contains("Applicant:A &amp; &lt;B&gt;"));
    EXPECT_TRUE(frm.ExportTo(dir.filePath("t.htm")).Successful);
    EXPECT_TRUE(frm.ExportTo(dir.filePath("t.xls")).Successful);
    // A request for .xls is written under the .xlsx name.
    EXPECT_TRUE(QFile::exists(dir.filePath("t.xlsx")));

    const TExportResult odd = frm.ExportTo(dir.filePath("t.doc"));
    EXPECT_FALSE(odd.Successful);
    EXPECT_TRUE(odd.ErrorStr.contains("t.doc"));
    EXPECT_FALSE(frm.ExportTo(dir.filePath("missing/dir/t.txt")).Successful);

    QString shown;
    QStringList warned;
    frm.ShowExported = [&](const QString&, const QString& file) { shown = file; };
    frm.Warn = [&](const QString& e) { warned << e; };
    frm.AskFileName = [&](const QString&, const QString&) { return dir.filePath("u.xls"); };
    frm.btnExportClick();
    // ShowExported receives the name actually written, not the one that was asked for.
    EXPECT_EQ(shown, dir.filePath("u.xlsx"));
    frm.AskFileName = [&](const QString&, const QString&) { return dir.filePath("u.pdf"); };
    frm.btnExportClick();
    // One warning in total: the .pdf name was rejected and the export before it gave none.
    EXPECT_EQ(warned.size(), 1);
}

TEST_F(ListsFixture, ActivityRows)
{
    EXPECT_EQ(ReguActivityUnitsText({"0012", "0003", "0007"}), "0003,0007,0012");
    // An entry with a blank is put in quotes. It also comes first, as both the blank and the quote
    // rank below a digit.
    EXPECT_EQ(ReguActivityUnitsText({"0002", "00 1"}), "\"00 1\",0002");

    TSubmissionInfo* s = Seq("0001");
    s->SubmissionDate = "20200517";
    TReguActListItem item;
    item.actTitle = "Variation";
    item.actSequenceList = {"0001"};
    item.actSubmInfo = s;
    EXPECT_EQ(ReguActivityRowTexts(item, app.get(), '.')[2], "2020.05.17");
    s->SubmissionDate = "garbage";
    EXPECT_EQ(ReguActivityRowTexts(item, app.get(), '.')[2], getFormattedSubmissionDate("garbage")); // as the parser gives it

    // Set before Seq is called, because Seq copies the region into the submission.
    app->Region = "us";
    TSubmissionInfo* us = Seq("0002", "3.3");
    us->USAdmin = std::make_unique<TUSAdmin>();
    for (const char* type : {"original-application", "amendment"}) {
        auto* a = us->USAdmin->US33Admin->ApplicationSet.Emplace();
        a->SubmissionInfo->SubmissionType = type;
    }
    item.actSubmInfo = us;
    // Two applications give two submission types in one cell, hence a single separator.
    EXPECT_EQ(ReguActivityRowTexts(item, app.get(), '.')[1].count(", "), 1);
}

TEST_F(ListsFixture, ActivityWindowOpensOnlyAfterAPressOnARow)
{
    TSubmissionInfo* s = Seq("0001");
    TFrmReguActivityList frm;
    frm.Application = app.get();
    auto* item = frm.AReguActList.Emplace();
    item->actTitle = "A";
    item->actSequenceList = {"0001"};
    item->actSubmInfo = s;
    TSubmissionInfo* opened = nullptr;
    frm.OpenActivity = [&](TSubmissionInfo* x) { opened = x; };
    // The window needs a size and must be shown before visualItemRect can give a usable position
    // for the click.
    frm.resize(700, 400);
    frm.show();
    ASSERT_EQ(frm.lvReguActList->topLevelItemCount(), 1);
    EXPECT_FALSE(frm.btnOpenActivity->isEnabled());
    const QRect row = frm.lvReguActList->visualItemRect(frm.lvReguActList->topLevelItem(0));
    // The click goes to the viewport, because item views take mouse input there and visualItemRect
    // uses its coordinates.
    QTest::mouseClick(frm.lvReguActList->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(frm.btnOpenActivity->isEnabled());
    EXPECT_TRUE(frm.OpenRegulatoryActivityView1->isEnabled());
    frm.btnOpenActivityClick();
    EXPECT_EQ(opened, s);
    // A point 40 pixels below the only row hits no item, and that press disables the button again.
    QTest::mouseClick(frm.lvReguActList->viewport(), Qt::LeftButton, {}, QPoint(10, row.bottom() + 40));
    EXPECT_FALSE(frm.btnOpenActivity->isEnabled());
}

} // namespace
