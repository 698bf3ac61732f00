/*
 * Forwards mouse enter, leave and click to optional callbacks after the QFrame handling, and keeps
 * its colour in the palette.
 */
#include "mainwindow/flypanel.h"

#include <QMouseEvent>

void TFlyPanel::SetColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

QColor TFlyPanel::Color() const { return palette().color(QPalette::Window); }

void TFlyPanel::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TFlyPanel::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TFlyPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A click is a left release inside the panel, so dragging off before letting go cancels it.
    if (OnClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick(this);
}
