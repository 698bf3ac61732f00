/*
 * Replaces the text on its way to the base style, which still does all the drawing. Captions pass
 * through drawItemText and item view cells through drawControl, so a change to the shown text has
 * to reach both.
 */
#include "platform/displaytext/shownstyle.h"

#include "platform/displaytext/displaytext.h"

#include <QStyleOptionViewItem>

void TShownTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                                   const QString& text, QPalette::ColorRole textRole) const
{
    QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, ShownText(text), textRole);
}

void TShownTextStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    // Item views draw their cells' text themselves, not through drawItemText.
    if (element == CE_ItemViewItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            // The option belongs to the view and is const, so the text is replaced in a copy.
            QStyleOptionViewItem shown(*item);
            shown.text = ShownText(item->text);
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
