/*
 * Builds a closable, document-mode tab widget whose top-right corner holds a back and a forward
 * button, both hidden until a caller shows them through the class's accessors.
 */
#include "mainwindow/contentpagecontrol.h"

#include <QHBoxLayout>
#include <QStyle>

TKOLTPageControl::TKOLTPageControl(QWidget* parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    setTabsClosable(true);
    // A corner takes a single widget, so one container holds both buttons.
    auto* corner = new QWidget(this);
    auto* lay = new QHBoxLayout(corner);
    lay->setContentsMargins(0, 0, 0, 0);
    m_back = new QToolButton(corner);
    m_back->setObjectName(QStringLiteral("pcContentBack"));
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setAutoRaise(true);
    m_back->hide();
    m_forward = new QToolButton(corner);
    m_forward->setObjectName(QStringLiteral("pcContentForward"));
    m_forward->setArrowType(Qt::RightArrow);
    m_forward->setAutoRaise(true);
    m_forward->hide();
    lay->addWidget(m_back);
    lay->addWidget(m_forward);
    setCornerWidget(corner, Qt::TopRightCorner);
}
