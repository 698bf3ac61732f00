// Bidirectional controls in shown text: marks in the trees and in what the
// application's style draws (lists, labels, tabs, headers); the text kept stays.
#include "platform/displaytext/displaytext.h"
#include "platform/displaytext/shownstyle.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treehelpers.h"

#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

namespace {

// U+202E is the right-to-left override: a display that obeys it lays out what follows from right
// to left, so "abc" and "live.pdf" read as "abcfdp.evil" while the stored characters keep their
// order.
const QString kDisguised = QStringLiteral("abc\u202Elive.pdf");
const QString kMarked = QStringLiteral("abc[U+202E]live.pdf");

// Records every text the style is asked to draw.
class TRecordingStyle : public QCommonStyle
{
public:
    // The text is noted exactly as it arrives, before the base class draws it, so Drawn shows what
    // a style layered above has passed down.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        Drawn.append(text);
        QCommonStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // QCommonStyle lays out the text of item view rows itself instead of sending it through
        // drawItemText, so that text is taken from the option. For an option of another type the
        // cast gives null and nothing is recorded.
        if (element == CE_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                Drawn.append(item->text);
        QCommonStyle::drawControl(element, option, painter, widget);
    }
    // The drawing functions are const, so the log must be mutable to grow inside them. Entries
    // pile up until a test clears them.
    mutable QStringList Drawn;
};

} // namespace

TEST(ShownText, BidiControlsBecomeMarks)
{
    // Together with U+202E in kDisguised, the rows cover U+202A to U+202E and U+2066 to U+2069.
    // The null string checks that empty input gives empty output.
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {kDisguised, kMarked},
        {QStringLiteral("plain.pdf"), QStringLiteral("plain.pdf")},
        {QString(), QString()},
        {QStringLiteral("\u202A\u202B\u202C\u202D"), QStringLiteral("[U+202A][U+202B][U+202C][U+202D]")},
        {QStringLiteral("x\u2066y\u2067z\u2068\u2069"), QStringLiteral("x[U+2066]y[U+2067]z[U+2068][U+2069]")},
        // Neighbours of the ranges and right-to-left letters stay.
        {QStringLiteral("\u2029\u202F\u2065\u206A\u05D0"), QStringLiteral("\u2029\u202F\u2065\u206A\u05D0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(ShownText(c.text), c.shown);
        // A second pass must change nothing: a mark is made of plain characters, so text shown
        // twice gains no nested brackets.
        EXPECT_EQ(ShownText(c.shown), c.shown);
    }
}

TEST(ShownText, TreeShowsMarksAndKeepsItsText)
{
    TVirtualStringTreeView view;
    view.resize(400, 200);
    TVirtualStringTree& tree = *view.Tree();
    PrepareTree(tree);
    tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = NameOf(*t, n);
    };
    // The text and hint handlers both hand over the raw name, so a mark seen below was added after
    // they returned.
    tree.OnGetHint = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, QString& hint) { hint = NameOf(*t, n); };
    QStringList painted;
    tree.OnDrawText = [&painted](TVirtualStringTree*, TVTCanvas&, PVirtualNode, TColumnIndex, const QString& text,
                                 const QRect&, bool&) { painted << text; };
    PVirtualNode node = AddNamed(tree, nullptr, kDisguised);
    const QModelIndex index = tree.IndexOf(node);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), kMarked);
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), kMarked);
    // GetText gives back the stored text, unlike the model's display and tool tip roles just
    // above.
    EXPECT_EQ(tree.GetText(node, 0), kDisguised);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Grabbing renders the widget at once, so painted holds this pass before it is checked.
    view.grab();
    EXPECT_TRUE(painted.contains(kMarked)) << painted.join(u'|').toStdString();
    EXPECT_FALSE(painted.contains(kDisguised));
}

// Lists, tables with their headers, labels and tabs: the widgets keep the text,
// the style draws it with marks.
TEST(ShownText, StyleDrawsMarksInListsLabelsTabsAndHeaders)
{
    auto* recording = new TRecordingStyle;
    // The recording style sits beneath this one and logs what comes out of it. setStyle takes no
    // ownership, so the style is declared before the widgets and outlives them.
    TShownTextStyle style(recording);
    QListWidget list;
    list.addItem(kDisguised);
    QTableWidget table(1, 1);
    table.setHorizontalHeaderLabels({kDisguised});
    table.setItem(0, 0, new QTableWidgetItem(kDisguised));
    QLabel label(kDisguised);
    QTabBar tabs;
    tabs.addTab(kDisguised);
    const struct
    {
        const char* name;
        QWidget* widget;
    } cases[] = {{"list", &list}, {"table", &table}, {"label", &label}, {"tabs", &tabs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->setStyle(&style);
        // Setting a widget's style does not reach its children, so the viewport and headers of an
        // item view need it set on them as well.
        if (auto* view = qobject_cast<QAbstractItemView*>(c.widget))
            for (QWidget* child : view->findChildren<QWidget*>())
                child->setStyle(&style);
        c.widget->resize(400, 200);
        // Clearing here keeps a match from an earlier widget from passing the check for this one.
        recording->Drawn.clear();
        c.widget->grab();
        EXPECT_TRUE(recording->Drawn.contains(kMarked)) << recording->Drawn.join(u'|').toStdString();
        EXPECT_FALSE(recording->Drawn.contains(kDisguised));
    }
    EXPECT_EQ(list.item(0)->text(), kDisguised);
    EXPECT_EQ(label.text(), kDisguised);
    EXPECT_EQ(tabs.tabText(0), kDisguised);
    // The header of the table was drawn too.
    table.horizontalHeader()->setStyle(&style);
    // The table's cell holds the same text as its header, so the loop cannot tell which of them
    // was drawn. With an empty log and only the header grabbed, a match must come from the header.
    recording->Drawn.clear();
    table.horizontalHeader()->grab();
    EXPECT_TRUE(recording->Drawn.contains(kMarked)) << recording->Drawn.join(u'|').toStdString();
}
