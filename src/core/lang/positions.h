#pragma once

// Window layouts: "positions/<language>/<Window>.xml" moves and resizes
// single widgets of a window or frame, by objectName, in pixels for 96 dpi
// scaled to the screen.

#include <QList>
#include <QString>

class QWidget;

struct TPositionItem
{
    QString CtrlName;
    int height = 0;
    int left = 0;
    int top = 0;
    int width = 0;
};

using TPositionItemList = QList<TPositionItem>;

// Logical dots per inch of the primary screen divided by 96; 1.0 without a screen.
double GetScreenScale();

// Empties items, then reads the file's entries scaled by the language
// module's SystemScale (1.0 without one). False for a missing file and for a
// failed reading (logged; the entries read before it stay).
bool GetPositionItems(const QString& fileName, TPositionItemList& items);
// The same with a given scale.
bool GetPositionItems(const QString& fileName, TPositionItemList& items, double scale);
// The first entry named exactly ctrlName, or null.
const TPositionItem* FindPositionItem(const QString& ctrlName, const TPositionItemList& items);
void ClearPositionItemsList(TPositionItemList& items);

// Applies the window's or frame's layout file to the widgets it owns that may
// be placed (labels, buttons, edits, memos, list boxes, group boxes, combo
// boxes, list views, date pickers, plain panels). A missing file changes nothing.
void ApplyPositionItems(QWidget* window);
