/*
 * Extends the tab widget with two corner buttons that callers reach by pointer, and exposes each
 * button's tooltip as a string property.
 */
#pragma once

// The content page control: the document tabs with back and forward buttons.

#include <QString>
#include <QTabWidget>
#include <QToolButton>

class TKOLTPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(QString BackButtonHint READ BackButtonHint WRITE SetBackButtonHint)
    Q_PROPERTY(QString ForwardButtonHint READ ForwardButtonHint WRITE SetForwardButtonHint)
public:
    explicit TKOLTPageControl(QWidget* parent = nullptr);

    // The tooltip itself is the storage, so these four accessors need the buttons to exist, which
    // the constructor sees to before it returns.
    QString BackButtonHint() const { return m_back->toolTip(); }
    void SetBackButtonHint(const QString& hint) { m_back->setToolTip(hint); }
    QString ForwardButtonHint() const { return m_forward->toolTip(); }
    void SetForwardButtonHint(const QString& hint) { m_forward->setToolTip(hint); }

    QToolButton* BackButton() const { return m_back; }
    QToolButton* ForwardButton() const { return m_forward; }

private:
    QToolButton* m_back;
    QToolButton* m_forward;
};
