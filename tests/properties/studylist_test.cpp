// The Studies window and the Promotional Materials report over rows made
// here: columns, search, exports (HTML, workbook, one row, unwritable and
// unknown targets) and the report's rows per section tag.
#include "../core_exports/exporttestsupport.h"

#include "properties/frmpromotionalmaterialrpt.h"
#include "properties/frmstudylist.h"
#include "properties/studyexports.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Replaces the save dialog by a function that returns saveAs, so a test picks the target by
// setting saveAs before it clicks an export button; the titles and proposed names are collected on
// the way. List items point to records and studies without owning them. The fixture owns both, as
// the forms are locals of the tests and are destroyed before it.
class StudyListTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        lang.LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Reads saveAs through this at the moment of the call, so one test can export to several
        // targets in turn.
        ReportSaveFileName() = [this](QWidget*, const QString& title, const QString& proposed) {
            dialogTitles << title;
            proposals << proposed;
            return saveAs;
        };
    }
    void TearDown() override
    {
        // The function holds a pointer to this fixture and must not stay behind for the next test.
        ReportSaveFileName() = nullptr;
        ExportFixture::TearDown();
    }
    // STFLeafInfo is set only when categories are given, so searches also meet items without one.
    // The categories themselves stay with the caller, which has to keep them alive while the form
    // searches.
    TStudyListItem* Add(TFrmStudyList& f, const QString& id, const QString& title, const QString& type,
                        const QList<TSTFCategory*>& categories = {})
    {
        TStudyListItem* item = f.StudyList.Emplace();
        item->StudyID = id;
        item->StudyTitle = title;
        item->StudyType = type;
        // Each record has its own allocation, so the pointer kept in the item stays valid when the
        // vector grows.
        records.push_back(std::make_unique<TItemNodeInfo>());
        item->itemNodeInfo = records.back().get();
        if (!categories.isEmpty()) {
            studies.push_back(std::make_unique<TSTFLeafInfo>());
            studies.back()->STFCategoryList = categories;
            item->itemNodeInfo->STFLeafInfo = studies.back().get();
        }
        return item;
    }
    static QStringList Headings(const QTreeWidget* list)
    {
        QStringList out;
        for (int c = 0; c < list->columnCount(); ++c)
            out << list->headerItem()->text(c);
        return out;
    }
    static QStringList Rows(const QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            // Starts at 1 because column 0 has an empty heading and holds no text to compare.
            for (int c = 1; c < list->columnCount(); ++c)
                cells << list->topLevelItem(i)->text(c);
            out << cells.join('|');
        }
        return out;
    }

    TDmLang lang;
    TDmParse parser;
    std::vector<std::unique_ptr<TItemNodeInfo>> records;
    std::vector<std::unique_ptr<TSTFLeafInfo>> studies;
    TSTFCategory species{};
    QStringList dialogTitles, proposals;
    QString saveAs;
};

} // namespace

TEST_F(StudyListTest, ColumnsFollowTheRows)
{
    parser.ApplicationInfo->Region = QStringLiteral("eu");
    {
        TFrmStudyList f;
        Add(f, "node-extension", "Extension one", "Clinical");
        Add(f, "node-extension", "Extension two", "Nonclinical");
        f.FormShow();
        // Both rows have the ID "node-extension", so there is no Study ID column, and the title
        // column takes its heading from the caption of FrmNodeDetail.
        EXPECT_EQ(Headings(f.lvStudyList), (QStringList{"", "Study Type", lang.GetFormCaption("FrmNodeDetail")}));
        // Guards the check above: if the lookup gave an empty text, both sides would be empty and
        // still compare equal.
        EXPECT_FALSE(lang.GetFormCaption("FrmNodeDetail").isEmpty());
        EXPECT_EQ(Rows(f.lvStudyList), (QStringList{"Clinical|Extension one", "Nonclinical|Extension two"}));
    }
    {
        parser.ApplicationInfo->Region = QStringLiteral("us");
        TFrmStudyList f;
        Add(f, "ST-1", "Study one", "Clinical");
        Add(f, "node-extension", "Extension", "Nonclinical");
        f.FormShow();
        EXPECT_EQ(Headings(f.lvStudyList), (QStringList{"", "Study Type", "Study ID", "Title"}));
        // With an ordinary ID such as ST-1 among the rows the list has both columns. The extension
        // then shows its title under Study ID and leaves Title blank, so the text "node-extension"
        // never appears.
        EXPECT_EQ(Rows(f.lvStudyList), (QStringList{"Clinical|ST-1|Study one", "Nonclinical|Extension|"}));
        EXPECT_TRUE(f.btnExportStudy->isEnabled());
    }
}

TEST_F(StudyListTest, SearchByTextTypeAndCategory)
{
    TFrmStudyList f;
    TSTFCategory rat;
    rat.Name = "species";
    rat.InfoType = "ich";
    rat.Value = "rat";
    Add(f, "TX-1", "Toxicity in dogs", "Nonclinical", {&rat});
    Add(f, "ST-1", "Efficacy in adults", "Clinical");
    Add(f, "ST-2", "Safety in adults", "Clinical");
    f.FormShow();
    struct TCase
    {
        const char* text;
        bool nonclinical, clinical;
        QStringList rows;
    };
    // An empty text ignores the type boxes: only Nonclinical is ticked, yet all three rows are
    // listed. "ADULTS" finds nothing because both studies on adults are Clinical and that box is
    // clear. "RAT" and "st-2" show that case does not matter, the first through the category value
    // "rat", the second through the ID.
    const std::vector<TCase> cases = {
        {"", true, false, {"Nonclinical|TX-1|Toxicity in dogs", "Clinical|ST-1|Efficacy in adults",
                           "Clinical|ST-2|Safety in adults"}}, // an empty search lists all
        {"adults", true, true, {"Clinical|ST-1|Efficacy in adults", "Clinical|ST-2|Safety in adults"}},
        {"ADULTS", true, false, {}},
        {"RAT", true, true, {"Nonclinical|TX-1|Toxicity in dogs"}}, // a category value
        {"st-2", true, true, {"Clinical|ST-2|Safety in adults"}},
        {"adults", false, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so that a message left by an earlier search is not taken for this
        // one's.
        messages.clear();
        f.edtSearch->setText(QString::fromUtf8(c.text));
        f.cbNonC->setChecked(c.nonclinical);
        f.cbClinical->setChecked(c.clinical);
        f.btnSearchClick();
        EXPECT_EQ(Rows(f.lvStudyList), c.rows);
        EXPECT_EQ(f.btnExportStudy->isEnabled(), !c.rows.isEmpty());
        const bool noResultShown = !messageTexts(mtInformation).isEmpty();
        // The "no result" message needs at least one ticked type: it comes for "ADULTS" but not
        // for the last case, where both boxes are clear and the list just stays empty.
        EXPECT_EQ(noResultShown, c.rows.isEmpty() && (c.nonclinical || c.clinical));
    }
    // The hint text comes and goes.
    f.edtSearch->setText(QString());
    // Leaving the empty field writes the hint into it as its text, so entering has to remove it
    // again before the user types.
    f.edtSearchExit();
    EXPECT_EQ(f.edtSearch->text(), TFrmStudyList::SearchHint());
    f.edtSearchEnter();
    EXPECT_TRUE(f.edtSearch->text().isEmpty());
}

TEST_F(StudyListTest, ExportsWriteTheListOrOneRow)
{
    parser.ApplicationInfo->Caption = "APP <1>";
    TFrmStudyList f;
    f.DisplayCaption = "Display";
    Add(f, "ST-1", "Study <b>one</b>", "Clinical");
    Add(f, "ST-2", "", "Clinical");
    f.FormShow();
    // HTML: every row, escaped, blanks as &nbsp;.
    saveAs = path("studies.html");
    f.btnExportStudyClick();
    EXPECT_EQ(dialogTitles.value(0), lang.GetCommonStr("str.export.study.list"));
    EXPECT_EQ(proposals.value(0), QStringLiteral("Studies"));
    const QStringList lines = exportedLines(saveAs);
    // The caption cell spans the three text columns: Study Type, Study ID and Title.
    EXPECT_TRUE(lines.contains("<td colspan=\"3\">APP &lt;1&gt;</td>"));
    EXPECT_TRUE(lines.contains("<td>Study &lt;b&gt;one&lt;/b&gt;</td>"));
    // Comes from ST-2, whose title is empty.
    EXPECT_TRUE(lines.contains("<td>&nbsp;</td>"));
    // Two studies plus the caption row and the heading row.
    EXPECT_EQ(lines.count("<tr>"), 4);
    // Workbook of the selected row: its data in row 3 only, the image column left out.
    f.lvStudyList->topLevelItem(1)->setSelected(true);
    saveAs = path("one.xls");
    f.ExportStudyList1Click();
    ReadWorkbook book(path("one.xlsx"));
    ASSERT_TRUE(book.Ok);
    // The workbook takes its caption from DisplayCaption, while the HTML above shows the Caption
    // of the application.
    EXPECT_EQ(book.Cells.value("B1"), QStringLiteral("Display"));
    EXPECT_EQ(book.Cells.value("A2"), QStringLiteral("Study Type"));
    EXPECT_EQ(book.Cells.value("A3"), QStringLiteral("Clinical"));
    EXPECT_EQ(book.Cells.value("B3"), QStringLiteral("ST-2"));
    // ST-1 is not selected; had the whole list been written, a second data row would fill A4.
    EXPECT_FALSE(book.Cells.contains("A4"));
    // An unwritable target and an unknown ending warn.
    messages.clear();
    // The parent folders do not exist, so the file cannot be created, and the warning has to name
    // the path.
    saveAs = path("missing/folder/studies.html");
    f.btnExportStudyClick();
    ASSERT_EQ(messageTexts(mtWarning).size(), 1);
    EXPECT_TRUE(messageTexts(mtWarning).first().contains(saveAs));
    messages.clear();
    // The ending selects the format; .txt matches none, so a warning comes and no file is written.
    saveAs = path("studies.txt");
    f.btnExportStudyClick();
    EXPECT_EQ(messageTexts(mtWarning).size(), 1);
    EXPECT_FALSE(QFile::exists(saveAs));
    // The popup's Export only with a selected row.
    f.lvStudyList->clearSelection();
    f.pmStudyListPopup();
    EXPECT_FALSE(f.ExportStudyList1->isVisible());
}

TEST_F(StudyListTest, PromotionalRowsPerTagAndTheirExport)
{
    TFrmPromotionalMaterailRpt f;
    f.ApplicationInfo = "NDA 1";
    auto add = [&](const char* tag, const char* title, const char* audience, const char* doc, const char* type,
                   const char* id, const char* date) {
        // The order of the values is that of the record: tag, title, audience, document type,
        // material type, ID and issue date.
        auto* r = new TPromotionalMaterialRecord{tag, title, audience, doc, type, id, date};
        f.PMSectionList << r;
    };
    // An "x" marks a value that must not be shown for its tag, so one that slips through appears
    // in the rows below.
    add("m1-15-promotional-material", "<b>Audience</b>", "consumer", "x", "x", "x", "x");
    add("m1-15-2-materials", "Materials", "x", "brochure", "x", "x", "x");
    add("m1-15-2-1-material", "Material", "x", "x", "print", "M-1", "");
    add("m1-other", "Other", "x", "x", "x", "x", "x");
    f.FormShow();
    QStringList rows;
    for (int i = 0; i < f.lvPromotionalMt->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << f.lvPromotionalMt->topLevelItem(i)->text(c);
        rows << cells.join('|');
    }
    // The tag decides which columns are filled besides the title: audience for the first, document
    // type for the second, and material type, ID and date for the third, whose date is empty here.
    // Another tag shows the title alone.
    EXPECT_EQ(rows, (QStringList{"<b>Audience</b>|consumer||||", "Materials||brochure|||", "Material|||print|M-1|",
                                 "Other|||||"}));
    saveAs = path("pm.html");
    f.btnExportClick();
    EXPECT_EQ(proposals.value(0), QStringLiteral("Promotional Materials - NDA 1"));
    const QStringList lines = exportedLines(saveAs);
    EXPECT_TRUE(lines.contains("<td>&lt;b&gt;Audience&lt;/b&gt;</td>"));
    EXPECT_TRUE(lines.contains("<td colspan=\"5\">NDA 1</td>"));
    EXPECT_TRUE(lines.contains("<td><b>Issue Date</b></td>"));
    // Blank cells per row, out of six columns: the first two rows fill two cells and leave 4 each,
    // "Material" fills three and leaves 3, "Other" has its title only and leaves 5, together 16.
    EXPECT_EQ(lines.count("<td>&nbsp;</td>"), 4 + 4 + 3 + 5);
    // The workbook: the caption in the first column.
    saveAs = path("pm.xls");
    f.btnExportClick();
    ReadWorkbook book(path("pm.xlsx"));
    ASSERT_TRUE(book.Ok);
    // Escaping belongs to the HTML export; the workbook keeps the title as it was entered. Data
    // starts in row 3, below the caption and the headings.
    EXPECT_EQ(book.Cells.value("A3"), QStringLiteral("<b>Audience</b>"));
    EXPECT_EQ(book.Cells.value("B3"), QStringLiteral("consumer"));
    EXPECT_EQ(book.Cells.value("F2"), QStringLiteral("Issue Date"));
}

TEST_F(StudyListTest, EmptyPromotionalListStillWritesTheHeadings)
{
    TFrmPromotionalMaterailRpt f;
    f.FormShow();
    saveAs = path("empty.html");
    f.btnExportClick();
    const QStringList lines = exportedLines(saveAs);
    // The caption row and the heading row. Unlike the section attribute list, this report is
    // exported even without data.
    EXPECT_EQ(lines.count("<tr>"), 2);
}
