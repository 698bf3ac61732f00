#pragma once

// The application's style with ShownText applied to every text the style
// draws: labels, tab and header captions, buttons, combo boxes and the cells
// of lists and tables. Installed once at program start.

#include <QProxyStyle>

class TShownTextStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
