#pragma once

// A panel that reports the mouse entering and leaving it.

#include <QFrame>

#include <functional>

class TFlyPanel : public QFrame
{
public:
    explicit TFlyPanel(QWidget* parent = nullptr) : QFrame(parent) { setAutoFillBackground(true); }

    std::function<void(QObject* Sender)> OnMouseEnter;
    std::function<void(QObject* Sender)> OnMouseLeave;
    std::function<void(QObject* Sender)> OnClick;

    // Sets the background colour.
    void SetColor(const QColor& color);
    QColor Color() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
