/*
 * Drives the attribute dialogs for sections and studies without a user: the tests fill model
 * records on the stack, hand them to a dialog directly or through ShowNodeProperties(), and
 * compare the grid cells as string lists. Through the dispatch, AttributeDialogShowHook() passes
 * the dialog to the test. The sort state is static per dialog class and the hook is global, so the
 * fixture resets the state before a test and the hook after it. The language texts have to be
 * loaded before a dialog is built, since titles and captions are compared with them.
 */
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/model/stfmodel.h"
#include "properties/frmnodedetail.h"
#include "properties/propertiesdispatch.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

class AttributeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The literal ends in a slash here, and the override is cleared again in TearDown so that
        // it does not reach other tests in the process.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Without this reset the first title click of a test would depend on the last click of the
        // test before it.
        TFrmNodeDetail::SortState() = {};
        TFrmSTFLeafInfoDetail::SortState() = {};
    }
    void TearDown() override
    {
        // The hooks set by the tests capture local variables by reference, so a hook left in place
        // would point at variables that are gone.
        AttributeDialogShowHook() = nullptr;
        lang.reset();
        SetAppDirOverride(QString());
    }
    std::unique_ptr<TDmLang> lang;
};

// A cell without an item reads as an empty string, so the list has one entry per row and positions
// stay comparable.
QStringList Column(const QTableWidget* g, int c)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return out;
}

// The values mix cases on purpose: ordinal order is B, a, c (66, 97, 99), while an order that
// ignores case would leave a, B, c as it was filled in and prove nothing.
void Fill(TSectionInfo& s)
{
    s.FriendlyName = "3.2.P.1 Description and Composition";
    s.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("product-name", "Product Name", "a"));
    s.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("dosageform", "Dosage Form", "B"));
    s.PropertyValueObjectList.Add(std::make_unique<TPropertyValueObject>("manufacturer", "Manufacturer", "c"));
}

// The title-click sort: first click ascending, second descending, another
// title in the direction last used; ordinal ("B" before "a").
TEST_F(AttributeDialogs, SectionGridSortsByTitleClicks)
{
    TSectionInfo s;
    Fill(s);
    TFrmNodeDetail frm;
    FillSectionAttributes(frm, &s);
    EXPECT_EQ(frm.lblTitle->text(), s.FriendlyName);
    EXPECT_EQ(frm.GridPropList->horizontalHeaderItem(0)->text(), lang->GetCommonStr("str.attribute"));
    EXPECT_EQ(frm.GridPropList->horizontalHeaderItem(1)->text(), lang->GetCommonStr("str.value"));
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"a", "B", "c"}));

    // Row -1 stands for the title row. The names in column 0 have to move along with their values,
    // which the second check shows.
    frm.GridPropListMouseDown(Qt::LeftButton, -1, 1);
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"B", "a", "c"}));
    EXPECT_EQ(Column(frm.GridPropList, 0), (QStringList{"Dosage Form", "Product Name", "Manufacturer"}));
    frm.GridPropListMouseDown(Qt::LeftButton, -1, 1);
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"c", "a", "B"}));
    // The last sort was descending, so the first click on the other title starts descending too:
    // Product, Manufacturer, Dosage.
    frm.GridPropListMouseDown(Qt::LeftButton, -1, 0);
    EXPECT_EQ(Column(frm.GridPropList, 0), (QStringList{"Product Name", "Manufacturer", "Dosage Form"}));
    // A right press does nothing; a data-row press on the sorted column flips without sorting.
    frm.GridPropListMouseDown(Qt::RightButton, -1, 1);
    EXPECT_EQ(Column(frm.GridPropList, 0), (QStringList{"Product Name", "Manufacturer", "Dosage Form"}));
    // Row 1 is a data row and column 0 the sorted one: the direction turns from descending to
    // ascending while the rows stay put.
    frm.GridPropListMouseDown(Qt::LeftButton, 1, 0);
    EXPECT_EQ(Column(frm.GridPropList, 0), (QStringList{"Product Name", "Manufacturer", "Dosage Form"}));
    EXPECT_FALSE(TFrmNodeDetail::SortState().Descending);

    // The state outlives the dialog and belongs to its kind only.
    TFrmNodeDetail again;
    FillSectionAttributes(again, &s);
    // Column 0 is still the last column, so this click flips ascending to descending. A fresh
    // state would have put Dosage Form first.
    again.GridPropListMouseDown(Qt::LeftButton, -1, 0);
    EXPECT_TRUE(TFrmNodeDetail::SortState().Descending);
    EXPECT_EQ(Column(again.GridPropList, 0), (QStringList{"Product Name", "Manufacturer", "Dosage Form"}));
    EXPECT_EQ(TFrmSTFLeafInfoDetail::SortState().LastColumn, -1);
}

// Real presses on the header and the rows reach the handler.
TEST_F(AttributeDialogs, PressesOnTheGrid)
{
    TSectionInfo s;
    Fill(s);
    TFrmNodeDetail frm;
    FillSectionAttributes(frm, &s);
    // The header needs its real layout before a click position can be worked out from it.
    frm.show();
    QHeaderView* header = frm.GridPropList->horizontalHeader();
    const QPoint value(header->sectionViewportPosition(1) + 10, header->height() / 2);
    // Mouse events of a header are handled by its viewport, so they are sent there and not to the
    // header itself.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, value);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, value);
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"B", "a", "c"}));
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, value);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, value);
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"c", "a", "B"}));
}

TEST_F(AttributeDialogs, SwapAndSortBounds)
{
    TSectionInfo s;
    Fill(s);
    TFrmNodeDetail frm;
    FillSectionAttributes(frm, &s);
    // The grid has rows 0 to 2, so 3 is just past the end and -1 just before the start. Swapping a
    // row with itself also reports false.
    EXPECT_FALSE(SwapGridRows(frm.GridPropList, 0, 3));
    EXPECT_FALSE(SwapGridRows(frm.GridPropList, -1, 0));
    EXPECT_FALSE(SwapGridRows(frm.GridPropList, 1, 1));
    EXPECT_TRUE(SwapGridRows(frm.GridPropList, 0, 2));
    EXPECT_EQ(Column(frm.GridPropList, 1), (QStringList{"c", "B", "a"}));
    EXPECT_FALSE(SortGridByColumn(frm.GridPropList, 2, false));
    EXPECT_FALSE(SortValueListByColumn(frm.GridPropList, -1, false));
    // After the swap above the names read Manufacturer, Dosage Form, Product Name, so exchanging
    // rows 0 and 1 gives the order below.
    EXPECT_TRUE(SwapValueListRows(frm.GridPropList, 0, 1));
    EXPECT_EQ(Column(frm.GridPropList, 0), (QStringList{"Dosage Form", "Manufacturer", "Product Name"}));

    // No attributes: only the title row.
    TSectionInfo empty;
    TFrmNodeDetail none;
    FillSectionAttributes(none, &empty);
    EXPECT_EQ(none.GridPropList->rowCount(), 0);
    // An empty grid with a valid column counts as sorted; false is kept for a column out of range,
    // as above.
    EXPECT_TRUE(SortGridByColumn(none.GridPropList, 0, true));
}

// A study's categories: "[info type] value", caption and titles from the
// language texts, through the dispatch for both study records.
TEST_F(AttributeDialogs, StudyCategories)
{
    // The study records hold only pointers to these categories, so the categories have to live
    // until the last dialog has been shown.
    TSTFCategory species{}, route{};
    species.Name = "species";
    species.InfoType = "ich";
    species.Value = "rat";
    route.Name = "route-of-admin";
    route.InfoType = "ich";
    route.Value = "Oral";
    TStudySection study;
    study.StudyID = "TOX-001";
    study.StudyTitle = "28-day toxicity";
    study.STFCategoryList = {&species, &route};
    TSTFLeafInfo stf;
    stf.STFStudyID = "TOX-002";
    stf.STFTitle = "Carcinogenicity";
    stf.STFCategoryList = {&route};

    QStringList seen;
    AttributeDialogShowHook() = [&](QDialog& d) {
        // The cast is unchecked: it holds because both node types used below lead to this dialog
        // class.
        auto& frm = static_cast<TFrmSTFLeafInfoDetail&>(d);
        frm.FormShow();
        EXPECT_EQ(frm.windowTitle(), lang->GetCommonStr("msg.mainunit.study.properties"));
        EXPECT_FALSE(frm.windowTitle().isEmpty());
        EXPECT_EQ(frm.vleDetail->horizontalHeaderItem(0)->text(), lang->GetCommonStr("str.property"));
        seen << frm.LblStudyNumber->toPlainText() + "|" + frm.lblTitle->toPlainText() + "|" +
                    Column(frm.vleDetail, 0).join(",") + "|" + Column(frm.vleDetail, 1).join(",");
        // Ascending by value puts "[ich] Oral" ahead of "[ich] rat", since 'O' (79) sorts before
        // 'r' (114). The second study has a single row, so its order cannot change.
        frm.vleDetailMouseDown(Qt::LeftButton, -1, 1);
        seen << Column(frm.vleDetail, 1).join(",");
    };
    TItemNodeInfo rec{};
    rec.NodeType = ntStudySection;
    rec.StudySection = &study;
    ShowNodeProperties(&rec, QString());
    // StudySection stays set from the first call, so the TOX-002 result also shows that the node
    // type decides which record is used.
    rec.NodeType = ntSTFCompositeSection;
    rec.STFLeafInfo = &stf;
    ShowNodeProperties(&rec, QString());
    EXPECT_EQ(seen, (QStringList{"TOX-001|28-day toxicity|species,route-of-admin|[ich] rat,[ich] Oral",
                                 "[ich] Oral,[ich] rat", "TOX-002|Carcinogenicity|route-of-admin|[ich] Oral",
                                 "[ich] Oral"}));
}

// A section that is no module-1 section opens the attribute dialog.
TEST_F(AttributeDialogs, SectionThroughTheDispatch)
{
    TSectionInfo s;
    Fill(s);
    QString title;
    // The title is copied inside the hook, where the dialog is at hand; the test keeps no
    // reference to it afterwards.
    AttributeDialogShowHook() = [&](QDialog& d) { title = static_cast<TFrmNodeDetail&>(d).lblTitle->text(); };
    TItemNodeInfo rec{};
    rec.NodeType = ntSection;
    rec.SectionInfo = &s;
    ShowNodeProperties(&rec, QString());
    EXPECT_EQ(title, s.FriendlyName);
}

} // namespace
