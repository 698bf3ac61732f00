/*
 * Sorts the top-level rows of a tree list by taking them out of the widget, ordering the pointers
 * and putting them back.
 */
#include "properties/listsort.h"

#include "core/common/commontext.h"

#include <QTreeWidget>

#include <algorithm>

void SortRowsBySizeTexts(QTreeWidget* list, int column, bool& inOrder)
{
    QList<QTreeWidgetItem*> rows;
    while (list->topLevelItemCount() > 0)
        rows << list->takeTopLevelItem(0);
    const int columns = list->columnCount();
    const auto texts = [columns](const QTreeWidgetItem* it) {
        QStringList t;
        for (int c = 0; c < columns; ++c)
            t << it->text(c);
        return t;
    };
    const bool first = inOrder;
    // The sort is stable and strict in both directions, so rows that compare equal keep their
    // present order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int r = CompareSizeTexts(texts(a), texts(b), column);
        return first ? r < 0 : r > 0;
    });
    list->addTopLevelItems(rows);
    inOrder = !inOrder;
}
