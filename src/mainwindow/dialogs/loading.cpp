/*
 * Shows busy windows during long work, logs stretches in which the event loop stood still, and
 * drops user input to one window. Both progress windows start their animated picture when shown
 * and stop it when hidden, so a hidden window takes no timer ticks. The picture and the stall
 * monitor depend on timers and therefore on a running event loop: without one the picture freezes,
 * and the monitor sees the gap at its next tick. The input blocker works as an event filter on the
 * application for as long as it exists.
 */
#include "mainwindow/dialogs/loading.h"

#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTime>
#include <QVBoxLayout>

#include <log4cplus/logger.h>

// Twelve steps of 80 ms make one turn in about 0.96 s. The timer is only set up here; nothing
// moves until Start().
TAnimatedPicture::TAnimatedPicture(QWidget* parent) : QWidget(parent)
{
    setFixedSize(150, 150);
    m_timer.setInterval(80);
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
    const double r = qMin(width(), height()) * 0.32;
    for (int i = 0; i < 12; ++i) {
        // Number of steps since spoke i was the leading one. Adding 12 keeps the left operand of %
        // from going negative: step 2 and spoke 5 give (2 - 5 + 12) % 12 = 9.
        const int age = (m_step - i + 12) % 12;
        QColor col(30, 90, 160);
        // Opacity falls from 255 at age 0 to 57 at age 11, so the tail stays faintly visible and
        // alpha never leaves its range.
        col.setAlpha(255 - age * 18);
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        // The origin is now the centre and the x axis points along the spoke. With the fixed 150
        // pixel size r is 48, so a bar runs from 26.4 to 55.2 and stays inside the widget at every
        // angle.
        p.drawRoundedRect(QRectF(r * 0.55, -5, r * 0.6, 10), 5, 5);
        p.restore();
    }
}

namespace {

// CustomizeWindowHint switches off the default title bar buttons and only the title is asked for
// again, so these windows offer no close button.
const Qt::WindowFlags kToolWindow = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowStaysOnTopHint;

} // namespace

TFrmLoading::TFrmLoading(QWidget* parent) : QDialog(parent, kToolWindow)
{
    setObjectName(QStringLiteral("FrmLoading"));
    setWindowTitle(QStringLiteral("TESSARA Corvane - Loading..."));
    TQuestionScope::HideWhileAsking(this);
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

    // rect() already has the size fixed above, so its centre (261, 84) is the offset from the
    // screen's middle to the top left corner.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFrmLoading::SetStatusText(const QString& text)
{
    // The same figure again (one per sequence read or merged) needs no paint of the window.
    const QString shown = text + QLatin1Char('%');
    if (LblStatus->text() == shown)
        return;
    LblStatus->setText(shown);
    // Paints synchronously; update() would only queue a paint that waits for the event loop, which
    // may be busy with the load.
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

// ------------------------------------------------------------------ stall monitor

TStallMonitor::TStallMonitor(int thresholdMs, QObject* parent) : QObject(parent), m_threshold(qMax(1, thresholdMs))
{
    m_clock.start();
    m_beat.setTimerType(Qt::PreciseTimer);
    // A quarter of the threshold, held between 1 and 10 ms: 20 gives 5, 200 gives 10, and 3 gives
    // 0, which is raised to 1.
    m_beat.setInterval(qBound(1, m_threshold / 4, 10));
    QObject::connect(&m_beat, &QTimer::timeout, this, [this] { Beat(); });
    m_beat.start();
    Write(QStringLiteral("UI stall log on: stretches over %1 ms").arg(m_threshold));
}

// The monitor belongs to parent; when that is null, the caller has to delete it.
TStallMonitor* TStallMonitor::FromEnvironment(QObject* parent)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CORVANE_STALL_LOG", &ok);
    return ok && ms > 0 ? new TStallMonitor(ms, parent) : nullptr;
}

void TStallMonitor::ResetStatistics()
{
    m_longest = 0;
    m_count = 0;
    // Restarts the measurement too, otherwise the time before the reset would count in the first
    // gap after it.
    m_last = m_clock.elapsed();
}

void TStallMonitor::Beat()
{
    const qint64 now = m_clock.elapsed();
    const qint64 gap = now - m_last;
    // Moved on before any return, so each gap covers just the time since the previous beat. Time
    // spent below in Context and Write falls into the next gap.
    m_last = now;
    if (gap > m_longest)
        m_longest = gap;
    // A gap equal to the threshold is no stall, though it can still be the longest one.
    if (gap <= m_threshold)
        return;
    ++m_count;
    // The stall is noticed at its end, so its start is reckoned back: a 400 ms gap seen at
    // 12:00:01.500 began at 12:00:01.100.
    const QString from = QTime::currentTime().addMSecs(-gap).toString(QStringLiteral("HH:mm:ss.zzz"));
    QString text = QStringLiteral("UI stall: %1 ms without event processing from %2").arg(gap).arg(from);
    if (Context) {
        const QString extra = Context();
        if (!extra.isEmpty())
            text += QStringLiteral(" (") + extra + QLatin1Char(')');
    }
    Write(text);
}

void TStallMonitor::Write(const QString& text)
{
    // Asked for explicitly: written whatever the configured log level.
    log4cplus::Logger::getRoot().forcedLog(log4cplus::WARN_LOG_LEVEL, text.toStdString());
}

// ------------------------------------------------------------------ input blocker

TUserInputBlocker::TUserInputBlocker(QWidget* window) : m_window(window)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TUserInputBlocker::~TUserInputBlocker()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TUserInputBlocker::Blocks(QObject* receiver, const QEvent* event) const
{
    // The QPointer turns null when the window is destroyed; from then on nothing is blocked.
    if (!m_window || !receiver)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
    case QEvent::Shortcut:
        break;
    case QEvent::Close:
        // Only the window itself: its pages and tabs may still be closed by the code.
        return receiver == m_window;
    default:
        return false;
    }
    // A shortcut object is no widget, so the widget that is its parent stands in for it.
    const QWidget* w = qobject_cast<const QWidget*>(receiver);
    if (!w)
        if (const auto* shortcut = qobject_cast<const QShortcut*>(receiver))
            w = qobject_cast<const QWidget*>(shortcut->parent());
    // Child widgets report the blocked window here, while a dialog opened over it is a window of
    // its own and keeps its input.
    if (w)
        return w->window() == m_window;
    // Shortcuts of actions (the menus' and tool bars').
    return event->type() == QEvent::Shortcut;
}

bool TUserInputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    if (!Blocks(watched, event))
        return false;
    // A close event starts out accepted, and filtering it alone would leave it so, which Qt takes
    // as consent to close.
    if (event->type() == QEvent::Close)
        event->ignore();
    return true;
}
