/*
 * Draws the busy picture and builds the two waiting windows around it. The picture advances by
 * timer, so it turns while the event loop runs. Both windows start it in showEvent and stop it in
 * hideEvent, which keeps the timer idle while they are hidden. Texts from the language module
 * replace the built-in English ones at show time, so a language chosen after construction still
 * applies.
 */
#include "mainwindow/loading.h"

#include "core/lang/dmlang.h"
#include "core/lang/positions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TAnimatedPicture::TAnimatedPicture(QWidget* parent) : QWidget(parent)
{
    setFixedSize(150, 150);
    m_timer.setInterval(80);
    // Twelve steps of 80 ms make one turn in 960 ms.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void TAnimatedPicture::Start() { m_timer.start(); }
void TAnimatedPicture::Stop() { m_timer.stop(); }

void TAnimatedPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    // At the fixed size of 150 this gives 48, so a bar reaches from 26.4 to 55.2 pixels off the
    // centre and stays inside the half width of 75.
    const double r = qMin(width(), height()) * 0.32;
    for (int i = 0; i < 12; ++i) {
        // The number of steps since bar i was the brightest. Adding 12 avoids a negative
        // remainder: step 2 and bar 5 give 9.
        const int age = (m_step - i + 12) % 12;
        QColor col(30, 90, 160);
        // Age 0 is opaque at 255 and age 11 is 57, so the alpha stays in range and the oldest bar
        // remains visible.
        col.setAlpha(255 - age * 18);
        // Saving and restoring keeps the translation and rotation of one bar from adding to the
        // next.
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawRoundedRect(QRectF(r * 0.55, -5, r * 0.6, 10), 5, 5);
        p.restore();
    }
}

namespace {

// CustomizeWindowHint with just a title leaves out the close button; the program decides when
// these windows go.
const Qt::WindowFlags kToolWindow = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowStaysOnTopHint;

} // namespace

TFrmLoading::TFrmLoading(QWidget* parent) : QDialog(parent, kToolWindow)
{
    setObjectName(QStringLiteral("FrmLoading"));
    setWindowTitle(QStringLiteral("TESSARA Corvane - Loading..."));
    setModal(false);
    setFixedSize(524, 170);

    imgLoading = new TAnimatedPicture(this);
    imgLoading->setObjectName(QStringLiteral("imgLoading"));
    lblText = new QLabel(QStringLiteral("Please wait while loading contents..."), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, 100);
    pb1->setTextVisible(false);
    // The bar and the percent label stay hidden until a caller such as ShowLoading asks for
    // progress.
    pb1->hide();
    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setLayoutDirection(Qt::RightToLeft);
    LblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblStatus->setMinimumWidth(44);
    LblStatus->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(pb1, 1);
    bar->addWidget(LblStatus);
    auto* right = new QVBoxLayout;
    right->addStretch();
    right->addWidget(lblText);
    right->addLayout(bar);
    right->addStretch();
    auto* main = new QHBoxLayout(this);
    main->addWidget(imgLoading);
    main->addLayout(right, 1);

    // The size is fixed above, so rect() already has its final centre here.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFrmLoading::SetStatusText(const QString& text)
{
    LblStatus->setText(text + QLatin1Char('%'));
    // A long job may not return to the event loop soon, so the label is painted now.
    LblStatus->repaint();
}

void TFrmLoading::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    imgLoading->Start();
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
}

void TFrmLoading::hideEvent(QHideEvent* event)
{
    imgLoading->Stop();
    QDialog::hideEvent(event);
}

TFrmWait::TFrmWait(QWidget* parent) : QDialog(parent, kToolWindow)
{
    setObjectName(QStringLiteral("FrmWait"));
    setWindowTitle(QStringLiteral("Please wait..."));
    setFixedSize(443, 177);
    imgWait = new TAnimatedPicture(this);
    imgWait->setObjectName(QStringLiteral("imgWait"));
    lblText = new QLabel(
        QStringLiteral("Processing Study Tagging Files and building the Study View. Please wait... "), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    auto* main = new QHBoxLayout(this);
    main->addWidget(imgWait);
    main->addWidget(lblText, 1);
    // Centred over the top-level window of the parent; without a parent the placement is left to
    // the system.
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

void TFrmWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    imgWait->Start();
}

void TFrmWait::hideEvent(QHideEvent* event)
{
    imgWait->Stop();
    QDialog::hideEvent(event);
}
