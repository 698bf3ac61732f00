/*
 * Checks how window layouts are read from XML files and applied to widgets. GetPositionItems turns
 * one file into a list of entries at a given scale, and ApplyPositionItems moves a form's child
 * widgets to such entries. The form's object name and the interface language select the file, and
 * the children are matched by object name. The tests that apply layouts set SystemScale and the
 * language through shared module state, so each expected rectangle depends on the assignments
 * before it.
 */
#include "langtestsupport.h"

#include "core/lang/positions.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

namespace {

QString LayoutFile(const char* lang, const char* window)
{
    return TestAppDir() + "positions/" + lang + '/' + window + ".xml";
}

struct LayoutWindow
{
    // Declared first because the initialisers below pass its address as parent. The form's
    // destructor then deletes the children.
    QWidget form;
    QLabel* lblName = new QLabel(&form);
    QPushButton* btnOk = new QPushButton(&form);
    QFrame* pnlTop = new QFrame(&form);
    QTabWidget* tabs = new QTabWidget(&form);
    QTreeView* tree = new QTreeView(&form);
    // Differs from the rectangles expected after a layout is applied, so a widget that still has
    // it was not moved.
    const QRect design{1, 2, 3, 4};

    explicit LayoutWindow(const char* name)
    {
        form.setObjectName(name);
        lblName->setObjectName("lblName");
        btnOk->setObjectName("btnOk");
        pnlTop->setObjectName("pnlTop");
        tabs->setObjectName("tabs");
        tree->setObjectName("tree");
        // The explicit element type is needed: the five pointers have different types, so the list
        // type could not be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{lblName, btnOk, pnlTop, tabs, tree})
            w->setGeometry(design);
    }
};

} // namespace

TEST(Positions, ScreenScale)
{
    EXPECT_DOUBLE_EQ(GetScreenScale(), QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 96.0);
}

TEST(Positions, ReadingScalesAndTruncates)
{
    // Sizes are cut, not rounded: 75 * 1.25 = 93.75 gives 93, and 75 * 1.5 = 112.5 gives 112.
    const struct
    {
        double scale;
        int width, height;
    } table[] = {{1.0, 75, 20}, {1.25, 93, 25}, {1.5, 112, 30}};
    for (const auto& row : table) {
        TPositionItemList items;
        ASSERT_TRUE(GetPositionItems(LayoutFile("en", "FrmLayout"), items, row.scale));
        ASSERT_EQ(items.size(), 7) << "the comment is skipped, the duplicate kept";
        const TPositionItem* label = FindPositionItem("lblName", items);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->width, row.width) << row.scale;
        EXPECT_EQ(label->height, row.height) << row.scale;
        const TPositionItem* button = FindPositionItem("btnOk", items);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->height, static_cast<int>(25 * row.scale)); // 25 at 1.25 gives 31
    }
    TPositionItemList items;
    GetPositionItems(LayoutFile("en", "FrmLayout"), items, 1.0);
    // Compares addresses: the result points into the list, so it must not be used after the list
    // is cleared.
    EXPECT_EQ(FindPositionItem("lblName", items), &items[0]); // the first of two entries
    EXPECT_EQ(FindPositionItem("lblname", items), nullptr);   // exact names
    ClearPositionItemsList(items);
    EXPECT_TRUE(items.isEmpty());
}

TEST(Positions, ReadingFailures)
{
    // Starts with an old entry to show that even a failed read empties the list first.
    TPositionItemList items{TPositionItem{"old"}};
    EXPECT_FALSE(GetPositionItems(LayoutFile("en", "Missing"), items, 1.0));
    EXPECT_TRUE(items.isEmpty());

    // Entries before the failure stay.
    EXPECT_FALSE(GetPositionItems(LayoutFile("en", "FrmNoWidth"), items, 1.0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].CtrlName, "lblName");
    EXPECT_FALSE(GetPositionItems(LayoutFile("en", "FrmBadNumber"), items, 1.0));
    EXPECT_TRUE(items.isEmpty());

    // A root without entries counts as success, so callers cannot take an empty list as a sign of
    // failure.
    EXPECT_TRUE(GetPositionItems(LayoutFile("en", "FrmEmptyRoot"), items, 1.0));
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(LangFixture, ApplyPositionItems)
{
    lang->SystemScale = 1.0;
    LayoutWindow w("FrmLayout");
    ApplyPositionItems(&w.form);
    EXPECT_EQ(w.lblName->geometry(), QRect(10, 12, 75, 20));
    EXPECT_EQ(w.btnOk->geometry(), QRect(100, 40, 80, 25));
    EXPECT_EQ(w.pnlTop->geometry(), QRect(0, 0, 200, 30));
    // Page controls and trees keep their design layout.
    EXPECT_EQ(w.tabs->geometry(), w.design);
    EXPECT_EQ(w.tree->geometry(), w.design);
}

TEST_F(LangFixture, ApplyPositionItemsScaledAndByLanguage)
{
    // At 1.5 the entry 10, 12, 75, 20 becomes 15, 18, 112 (from 112.5) and 30.
    lang->SystemScale = 1.5;
    LayoutWindow w("FrmLayout");
    ApplyPositionItems(&w.form);
    EXPECT_EQ(w.lblName->geometry(), QRect(15, 18, 112, 30));

    lang->SystemScale = 1.0;
    FolderContext().InterfaceLanguage = "de";
    ApplyPositionItems(&w.form);
    EXPECT_EQ(w.lblName->geometry(), QRect(300, 301, 302, 21));

    // A blank language uses the English folder.
    FolderContext().InterfaceLanguage = "  ";
    ApplyPositionItems(&w.form);
    EXPECT_EQ(w.lblName->geometry(), QRect(10, 12, 75, 20));

    // A language without layout files changes nothing.
    FolderContext().InterfaceLanguage = "fr";
    // Put back by hand, since the label still has the English geometry and an unchanged result
    // could not be recognised otherwise.
    w.lblName->setGeometry(w.design);
    ApplyPositionItems(&w.form);
    EXPECT_EQ(w.lblName->geometry(), w.design);
}

TEST_F(LangFixture, FailedLayoutChangesNothing)
{
    // Reading this layout yields lblName before it fails, yet the label stays put: a partly read
    // list is not applied.
    LayoutWindow noWidth("FrmNoWidth");
    ApplyPositionItems(&noWidth.form);
    EXPECT_EQ(noWidth.lblName->geometry(), noWidth.design);
    EXPECT_EQ(noWidth.btnOk->geometry(), noWidth.design);

    // Only windows and frames; a window without a file keeps its layout.
    LayoutWindow other("FrmWithoutFile");
    ApplyPositionItems(&other.form);
    EXPECT_EQ(other.lblName->geometry(), other.design);
    LayoutWindow inner("FrmLayout");
    // With a parent the form is no longer a window, so its layout is skipped although the file
    // exists.
    inner.form.setParent(&other.form);
    ApplyPositionItems(&inner.form);
    EXPECT_EQ(inner.lblName->geometry(), inner.design);
    inner.form.setParent(nullptr);

    // The property makes the same child form count as a frame, and the layout is applied despite
    // the parent.
    inner.form.setProperty("isFrame", true);
    inner.form.setParent(&other.form);
    ApplyPositionItems(&inner.form);
    EXPECT_EQ(inner.lblName->geometry(), QRect(10, 12, 75, 20));
    inner.form.setParent(nullptr);
}
