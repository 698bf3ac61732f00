/*
 * Checks the chronology report of an application's sequences: the computed rows, the window that
 * shows them, and the text, HTML and workbook exports. ChronologyReportRows is called directly for
 * the row rules, while the window is reached through ShowNodeProperties, whose show hook hands the
 * form to the test body. Messages raised by an export are caught by a replaced prompt and gathered
 * in one list, which the assertions then read by dialog type. Language, parser and window services
 * are reachable from outside the fixture, so SetUp installs them before each test and TearDown
 * takes them away again.
 */
#include "../core_exports/exporttestsupport.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/frmsubmissioninfolist.h"
#include "properties/propertiesdispatch.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

namespace {

// Gives each test a fresh temporary folder, language, parser and message list, so no export file
// or recorded message carries over from one test to the next.
class Chronology : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Folder and interface language are set before the language and parser objects are built,
        // so anything those look up while starting finds the test's program data.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        SetMainWindowServices(&services);
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        parser = std::make_unique<TDmParse>();
        // Answers mrOk at once and keeps text and type, so no modal box blocks the run. The lambda
        // holds this, so it must be reset before the fixture goes away.
        ExportPrompts().MessageDlg = [this](const QString& msg, const QString&, TMsgDlgType type, TMsgDlgButtons,
                                            bool) {
            messages.append({msg, type});
            return int(mrOk);
        };
        // Claims success without opening the exported file, so no external program starts during a
        // test.
        ExportPrompts().OpenFile = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // The hook refers to locals of an Open call that has already returned, so it is cleared
        // before anything else.
        ChronologyShowHook() = nullptr;
        ResetExportPrompts();
        // Parser and language go in the reverse order of their creation, while the services
        // pointer is still set for their destructors.
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        SetAppDirOverride(QString());
    }
    QString T(const char* key) const { return lang->GetCommonStr(key); }
    TSubmissionInfo* Add(TApplicationInfo& app, const char* region, const char* seq)
    {
        // The application takes the sequence over. The plain pointer is fetched before the
        // hand-over and stays usable as long as app lives.
        auto s = std::make_unique<TSubmissionInfo>();
        s->Region = region;
        s->SequenceNumber = seq;
        TSubmissionInfo* raw = s.get();
        app.AddToSubmissionList(s);
        return raw;
    }
    // The window as the Properties command on the application opens it, filled.
    void Open(TApplicationInfo* app, const std::function<void(TFrmSubmissionInfoList&)>& use)
    {
        // Captures by reference, so the hook has to run inside the ShowNodeProperties call below.
        // FormShow fills the list before the test body looks at it.
        ChronologyShowHook() = [&](TFrmSubmissionInfoList& frm) {
            frm.FormShow();
            use(frm);
        };
        // The braces zero the remaining members. NodeType selects the application's properties,
        // and the second argument of the call ends up in lblAN.
        TItemNodeInfo rec{};
        rec.NodeType = ntApplication;
        rec.AppInfo = app;
        ShowNodeProperties(&rec, "Display text");
    }
    QStringList Texts(TMsgDlgType type) const
    {
        // Keeps the order in which the messages appeared, so tests may index the result.
        QStringList out;
        for (const ShownMessage& m : messages)
            if (m.Type == type)
                out << m.Text;
        return out;
    }

    QTemporaryDir dir;
    THeadlessMainWindowServices services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    QList<ShownMessage> messages;
};

// Rows per region: the submission type by the sequence's own region, the
// last column's heading by the last row, the tw and ch layouts.
TEST_F(Chronology, RowsPerRegion)
{
    TApplicationInfo app;
    // One application holds three regions. Each row must follow the rules of its own region
    // although the report is asked for as "us".
    TSubmissionInfo* us33 = Add(app, "us", "0002");
    us33->M1DTDVersion = "3.3";
    us33->SubmissionDate = "20240105";
    us33->CompanyName = "Halverly";
    us33->USAdmin = std::make_unique<TUSAdmin>();
    // Two applications in the set give two types in one cell, joined by ", " in the order added:
    // fdast4, then fdast2.
    for (const char* t : {"fdast4", "fdast2"})
        us33->USAdmin->US33Admin->ApplicationSet.Add(std::make_unique<TUS33Application>())->SubmissionInfo->SubmissionType = t;
    TSubmissionInfo* eu = Add(app, "eu", "0001");
    eu->SubmissionType = "var-type2";
    eu->SequenceDescription = "Variation";
    TSubmissionInfo* jp = Add(app, "jp", "0003");
    jp->Applicant = "Northwind K.K.";
    jp->CompanyName = "not shown";

    TChronologyReport r = ChronologyReportRows(&app, "us");
    ASSERT_EQ(r.List.Items.size(), 3);
    EXPECT_FALSE(r.FirstColumnHidden);
    // The cells are date, number, description, type and company. No description was set, so the
    // third stays empty.
    EXPECT_EQ(r.List.Items[0],
              (QStringList{"20240105", "0002", "", getFormatedSubmissionType("fdast4", "us") + ", " +
                                                         getFormatedSubmissionType("fdast2", "us"), "Halverly"}));
    EXPECT_EQ(r.List.Items[1][3], GetEUSubmissionTypeDisplay("var-type2"));
    EXPECT_EQ(r.List.Items[2][4], "Northwind K.K.");
    EXPECT_EQ(r.List.Columns[4], T("ectd.applicant")); // the last row is jp's
    EXPECT_EQ(r.List.Columns[0], "Submission Date");

    // tw: no first column, the envelope's values.
    TApplicationInfo twApp;
    // The sequence's own number "x" must not appear, since the row takes "0002" from the envelope.
    TSubmissionInfo* tw = Add(twApp, "tw", "x");
    tw->TWEnvelope = std::make_unique<TTWEnvelope>();
    tw->TWEnvelope->SeqNumber = "0002";
    tw->TWEnvelope->SubmissionDesc = "Registration";
    tw->TWEnvelope->Applicant->Name = "Northwind Taiwan";
    r = ChronologyReportRows(&twApp, "tw");
    EXPECT_TRUE(r.FirstColumnHidden);
    // The hidden column keeps its place with an empty heading and empty cells, so the other
    // columns have the same indexes in every layout.
    EXPECT_EQ(r.List.Columns[0], "");
    EXPECT_EQ(r.List.Columns[4], T("ectd.company.name"));
    EXPECT_EQ(r.List.Items[0], (QStringList{"", "0002", "Registration", "", "Northwind Taiwan"}));

    // ch without envelope: empty agency and description.
    TApplicationInfo chApp;
    TSubmissionInfo* ch = Add(chApp, "ch", "0004");
    ch->Applicant = "Northwind AG";
    ch->SequenceDescription = "not shown";
    r = ChronologyReportRows(&chApp, "ch");
    EXPECT_EQ(r.List.Columns[0], T("ectd.agency"));
    EXPECT_EQ(r.List.Columns[4], T("ectd.applicant"));
    EXPECT_EQ(r.List.Items[0][0], "");
    EXPECT_EQ(r.List.Items[0][2], "");
    EXPECT_EQ(r.List.Items[0][4], "Northwind AG");

    // A null application gives an empty list.
    EXPECT_TRUE(ChronologyReportRows(nullptr, "eu").List.Items.isEmpty());
}

// The text export: UTF-16 with byte-order mark, 20/40 padding, the hidden tw
// column still padded; an upper-case ending counts.
TEST_F(Chronology, TextExport)
{
    // The caption line of the export comes from the parser's application. The app that is opened
    // has no caption of its own here.
    parser->ApplicationInfo->Region = "tw";
    parser->ApplicationInfo->Caption = "Velorin";
    TApplicationInfo app;
    TSubmissionInfo* tw = Add(app, "tw", "x");
    tw->TWEnvelope = std::make_unique<TTWEnvelope>();
    tw->TWEnvelope->SeqNumber = "0002";
    tw->TWEnvelope->Applicant->Name = "Northwind Taiwan";
    Open(&app, [&](TFrmSubmissionInfoList& frm) {
        EXPECT_EQ(frm.lblAN->text(), "Display text");
        EXPECT_TRUE(frm.lbReport->isColumnHidden(0));
        frm.ExportTo(dir.filePath("X.TXT"));
        EXPECT_FALSE(services.ExportingContent());
    });
    // A line is 20 + 20 + 20 + 40 + 20 = 120 characters while no cell is too long, because
    // leftJustified pads but does not cut. "0002" gets 16 blanks, and the hidden date 20.
    const QString pad20(20, ' ');
    const QStringList lines = exportedLines(dir.filePath("X.TXT"));
    EXPECT_EQ(lines, (QStringList{"", T("ectd.application.number") + ": Velorin", "",
                                  pad20 + QString("Sequence").leftJustified(20) + QString("Description").leftJustified(20) +
                                      QString("Submission Type").leftJustified(40) + T("ectd.company.name").leftJustified(20),
                                  pad20 + QString("0002").leftJustified(20) + pad20 + QString(40, ' ') +
                                      QString("Northwind Taiwan").leftJustified(20),
                                  ""}));
    EXPECT_EQ(Texts(mtInformation), QStringList{T("msg.chronology.report.export.txt.succ")});
}

// The HTML export: its title, every heading, escaped values, no links.
TEST_F(Chronology, HtmlExport)
{
    parser->ApplicationInfo->Region = "us";
    parser->ApplicationInfo->Caption = "Corimavex <inj>";
    TApplicationInfo app;
    TSubmissionInfo* s = Add(app, "us", "0000");
    s->SequenceDescription = "A & B";
    s->CompanyName = dir.path(); // a folder name: never a link
    Open(&app, [&](TFrmSubmissionInfoList& frm) { frm.ExportTo(dir.filePath("chrono.html")); });
    const QStringList lines = exportedLines(dir.filePath("chrono.html"));
    ASSERT_GT(lines.size(), 10);
    // The title puts "--" between report name and caption, and the caption's angle brackets are
    // escaped here as well as in the table cell.
    EXPECT_EQ(lines[3], T("msg.chronology.report.caption") + " -- Corimavex &lt;inj&gt;");
    EXPECT_TRUE(lines.contains("<td colspan=\"4\">Corimavex &lt;inj&gt;</td>"));
    EXPECT_TRUE(lines.contains("<td><b>Submission Type</b></td>"));
    EXPECT_TRUE(lines.contains("<td>A &amp; B</td>"));
    // Values that were not set, such as the date, become a non-breaking space.
    EXPECT_TRUE(lines.contains("<td>&nbsp;</td>"));
    EXPECT_FALSE(lines.join("").contains("<a "));
    EXPECT_EQ(lines.last(), "</html>");
    // Success is announced as a confirmation for HTML but as information for text and workbook.
    EXPECT_EQ(Texts(mtConfirmation), QStringList{T("msg.chronology.report.export.html.succ")});
}

// The workbook: written as .xlsx, A1 the heading with the caption, every
// cell a string; an unknown ending warns; an unwritable file is an error.
TEST_F(Chronology, WorkbookAndFailures)
{
    parser->ApplicationInfo->Region = "us";
    parser->ApplicationInfo->Caption = "Corimavex";
    TApplicationInfo app;
    TSubmissionInfo* s = Add(app, "us", "0001");
    s->SubmissionDate = "20240105";
    // The leading zeros would be lost if the cell were written as a number: 42 instead of 0042.
    s->CompanyName = "0042";
    Open(&app, [&](TFrmSubmissionInfoList& frm) {
        // Four attempts: .xls is saved as chrono.xlsx, .csv is refused with a warning, and two
        // paths in a folder that does not exist end in one error each.
        frm.ExportTo(dir.filePath("chrono.xls"));
        frm.ExportTo(dir.filePath("chrono.csv"));
        frm.ExportTo(dir.filePath("missing/folder/chrono.txt"));
        frm.ExportTo(dir.filePath("missing/folder/chrono.html"));
    });
    const ReadWorkbook book(dir.filePath("chrono.xlsx"));
    ASSERT_TRUE(book.Ok);
    EXPECT_EQ(book.Cells.value("A1"), T("ectd.application.number") + ": Corimavex");
    EXPECT_EQ(book.Cells.value("A2"), "Submission Date");
    EXPECT_EQ(book.Cells.value("A3"), "20240105");
    EXPECT_EQ(book.Cells.value("B3"), "0001");
    EXPECT_EQ(book.Cells.value("E3"), "0042");
    EXPECT_TRUE(book.Sheet.contains("r=\"E3\"") && book.Sheet.contains("t=\"s\""));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("chrono.csv")));
    ASSERT_EQ(Texts(mtInformation).size(), 1);
    EXPECT_TRUE(Texts(mtInformation)[0].contains("chrono.xlsx"));
    ASSERT_EQ(Texts(mtWarning).size(), 1);
    EXPECT_TRUE(Texts(mtWarning)[0].contains("chrono.csv"));
    EXPECT_EQ(Texts(mtError).size(), 2);
    EXPECT_TRUE(Texts(mtConfirmation).isEmpty());
    // Both indicators must be down again after the failed exports too, or the main window would
    // stay busy.
    EXPECT_FALSE(services.ExportingContent());
    EXPECT_FALSE(services.LoadingShowing);
}

// The US sample: one row per sequence, in the list's order, sortable.
TEST_F(Chronology, UsSample)
{
    // Backbone type, load type and loading indicator are prepared before the load, which fills
    // parser->ApplicationInfo.
    parser->BackboneInfoManager->BackboneType = btApplication;
    parser->isLoadType = false;
    services.ShowLoading(true);
    parser->FillBackboneInfoList(QStringLiteral(CORVANE_SAMPLES "/us-app"));
    TApplicationInfo* app = parser->ApplicationInfo.get();
    ASSERT_EQ(app->GetSubmissionCount(), 2);
    Open(app, [&](TFrmSubmissionInfoList& frm) {
        ASSERT_EQ(frm.lbReport->topLevelItemCount(), 2);
        EXPECT_EQ(frm.lbReport->topLevelItem(0)->text(1), app->GetSubmissionByIndex(0)->SequenceNumber);
        EXPECT_FALSE(frm.lbReport->topLevelItem(0)->text(3).isEmpty());
        // Each further click on the same column reverses the order, so with two different numbers
        // the top row changes between the second and the third click. Comparing the two states
        // leaves open which direction comes first.
        frm.lbReportColumnClick(1);
        frm.lbReportColumnClick(1);
        const QString afterTwo = frm.lbReport->topLevelItem(0)->text(1);
        frm.lbReportColumnClick(1);
        EXPECT_NE(frm.lbReport->topLevelItem(0)->text(1), afterTwo);
        EXPECT_EQ(frm.AppCaption(), app->Caption);
    });
}

} // namespace
