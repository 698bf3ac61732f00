/*
 * Reads window layout files into item lists and applies them to live widgets. ApplyPositionItems
 * finds the file for a window, GetPositionItems parses it and scales each number while reading,
 * and the collected widgets are then matched to the entries by objectName. Items therefore hold
 * final pixels and must not be scaled again. A parse error is caught in GetPositionItems and
 * becomes a false result, which leaves the window in its design layout.
 */
#include "core/lang/positions.h"

#include "core/base/log.h"
#include "core/common/textrules.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/xml/xmldom.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <stdexcept>

double GetScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // 120 dots per inch give 1.25, 96 give 1.0.
    return screen->logicalDotsPerInchX() / 96.0;
}

namespace {

// Throws for an absent or non-numeric attribute; GetPositionItems catches it, so one bad number
// ends the reading of the file.
int scaledAttribute(const TXmlNode& node, const char* name, double scale)
{
    const QString attr = QLatin1String(name);
    if (!node.HasAttribute(attr))
        throw std::runtime_error(std::string("missing attribute \"") + name + "\" of " +
                                 node.NodeName().toStdString());
    int value = 0;
    if (!TryStrToInt(node.Attribute(attr), value))
        throw std::runtime_error("'" + node.Attribute(attr).toStdString() + "' is not a valid integer value");
    // The cast drops the fraction: 101 at scale 1.25 is 126.25 and becomes 126.
    return static_cast<int>(value * scale);
}

} // namespace

bool GetPositionItems(const QString& fileName, TPositionItemList& items)
{
    return GetPositionItems(fileName, items, DmLang ? DmLang->SystemScale : 1.0);
}

bool GetPositionItems(const QString& fileName, TPositionItemList& items, double scale)
{
    // Emptied before the file test, so a missing file leaves no entries of an earlier call.
    ClearPositionItemsList(items);
    if (!QFileInfo(fileName).isFile())
        return false;
    try {
        TXmlDocument doc;
        doc.LoadFromFile(fileName);
        const TXmlNode root = doc.DocumentElement();
        // A document without content is a successful reading with no entries.
        if (root.IsNull() || root.ChildCount() == 0)
            return true;
        const TXmlNode container = root.FirstChild();
        for (const TXmlNode& child : container.ChildNodes()) {
            // A comment has no attributes and would make scaledAttribute throw.
            if (child.NodeType() == TXmlNodeType::Comment)
                continue;
            TPositionItem item;
            item.CtrlName = child.NodeName();
            item.height = scaledAttribute(child, "height", scale);
            item.left = scaledAttribute(child, "left", scale);
            item.top = scaledAttribute(child, "top", scale);
            item.width = scaledAttribute(child, "width", scale);
            // Appended only once all four numbers are read, so no entry is half filled.
            items.append(item);
        }
        return true;
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("GetPositionItems() raised an error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// The result points into items and is invalid once the list is cleared or changed.
const TPositionItem* FindPositionItem(const QString& ctrlName, const TPositionItemList& items)
{
    for (const TPositionItem& item : items)
        if (item.CtrlName == ctrlName)
            return &item;
    return nullptr;
}

void ClearPositionItemsList(TPositionItemList& items)
{
    items.clear();
}

namespace {

bool isFormOrFrame(const QWidget* w)
{
    return w->isWindow() || w->property("isFrame").toBool();
}

// The kinds of widget a layout file may place. Page controls, tab pages,
// trees, other grids and other containers keep their design layout.
bool takesPart(const QWidget* w)
{
    // Tested before the classes, so a window's file cannot move a frame nested in it.
    if (w->property("isFrame").toBool())
        return false;
    // A plain QFrame stands for a panel.
    if (w->metaObject() == &QFrame::staticMetaObject)
        return true;
    // These casts accept subclasses too, while the panel test above wants exactly QFrame;
    // otherwise every QFrame descendant would count as a panel.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTableWidget*>(w) ||
           qobject_cast<const QListWidget*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTreeWidget*>(w) ||
           qobject_cast<const QDateTimeEdit*>(w);
}

void collectWidgets(const QWidget* owner, QList<QWidget*>& out)
{
    for (QObject* child : owner->children()) {
        if (!child->isWidgetType())
            continue;
        auto* w = static_cast<QWidget*>(child);
        if (w->isWindow())
            continue;
        out.append(w);
        // A nested frame is listed but not entered, so equal names inside it stay untouched.
        if (!w->property("isFrame").toBool())
            collectWidgets(w, out);
    }
}

} // namespace

void ApplyPositionItems(QWidget* window)
{
    if (!window || !isFormOrFrame(window))
        return;
    const QString fileName = GetFormPositionFileName(window);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    TPositionItemList items;
    if (!GetPositionItems(fileName, items)) {
        // Entries read before the failure are dropped, so a layout is never half applied.
        ClearPositionItemsList(items);
        return;
    }
    QList<QWidget*> widgets;
    collectWidgets(window, widgets);
    for (QWidget* w : widgets) {
        if (w->objectName().isEmpty() || !takesPart(w))
            continue;
        // Qt takes the position relative to the parent: left 10 inside a panel counts from the
        // panel's edge.
        if (const TPositionItem* item = FindPositionItem(w->objectName(), items))
            w->setGeometry(item->left, item->top, item->width, item->height);
    }
    ClearPositionItemsList(items);
}
