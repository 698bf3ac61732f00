/*
 * Paints the product pictures at run time and builds the About box and the splash window around
 * them. Both pictures go through one painting function, which derives its layout from the target
 * rectangle, and each window constructor puts the result into a label. Texts that depend on the
 * language, the mode or the address fields are set when a window is shown, so the addresses must
 * be filled in before that.
 */
#include "mainwindow/dialogs/aboutsplash.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QFontMetrics>
#include <QPainter>
#include <QSysInfo>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Paints from back to front: gradient, sheets, then text. Sizes follow the height: at 500 x 270, w
// is 90, so the sheets are 67 x 90 with left edges at 30, 42 and 54 and top edges at 90, 80 and
// 70.
void drawProductPicture(QPainter& p, const QRect& r, const QString& subtitle)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(18, 52, 96));
    g.setColorAt(1.0, QColor(44, 120, 176));
    p.fillRect(r, g);
    p.setRenderHint(QPainter::Antialiasing);
    // A stack of document sheets.
    const int w = r.height() / 3;
    for (int i = 0; i < 3; ++i) {
        const QRect sheet(r.left() + 30 + i * 12, r.top() + r.height() / 2 - w / 2 - i * 10, w * 3 / 4, w);
        p.setPen(QPen(QColor(200, 215, 235), 1));
        // The alpha rises from 200 through 218 to 236, so the sheets in front are more opaque.
        p.setBrush(QColor(255, 255, 255, 200 + i * 18));
        p.drawRoundedRect(sheet, 4, 4);
        p.setPen(QPen(QColor(120, 150, 190), 2));
        for (int l = 1; l < 5; ++l)
            p.drawLine(sheet.left() + 8, sheet.top() + l * sheet.height() / 6, sheet.right() - 8,
                       sheet.top() + l * sheet.height() / 6);
    }
    p.setPen(Qt::white);
    // Title above the middle, subtitle below it, each on one line in a font
    // small enough to fit, so that neither runs into the other.
    const QRect text(r.left() + 30 + w + 40, r.top(), qMax(1, r.width() - w - 90), r.height());
    // Shrinks the font one pixel at a time until the line fits. It stops at 8 pixels, where a very
    // long line may still be wider than the rectangle.
    const auto fitted = [&](const QString& line, int pixels, bool bold) {
        QFont f = p.font();
        f.setBold(bold);
        f.setPixelSize(pixels);
        while (pixels > 8 && QFontMetrics(f).horizontalAdvance(line) > text.width())
            f.setPixelSize(--pixels);
        return f;
    };
    const QString title = QStringLiteral("TESSARA Corvane");
    // At height 270 the middle is 135: the title's rectangle is 133 high from the top and the
    // subtitle's starts at 137, so a gap stays between them whatever the font sizes.
    const int mid = text.top() + text.height() / 2;
    p.setFont(fitted(title, qMax(14, r.height() / 7), true));
    p.drawText(QRect(text.left(), text.top(), text.width(), mid - text.top() - 2),
               Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, title);
    p.setFont(fitted(subtitle, qMax(10, r.height() / 16), false));
    p.drawText(QRect(text.left(), mid + 2, text.width(), text.bottom() - mid - 2),
               Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, subtitle);
}

} // namespace

QPixmap DrawAboutPicture(const QSize& size)
{
    // A new QPixmap has undefined content; the gradient fill covers all of it, so no clearing is
    // needed here.
    QPixmap pm(size);
    QPainter p(&pm);
    drawProductPicture(p, QRect(QPoint(0, 0), size), QStringLiteral("eCTD submission viewer"));
    return pm;
}

QPixmap DrawSplashPicture(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    drawProductPicture(p, QRect(QPoint(0, 0), size), QStringLiteral("Loading..."));
    return pm;
}

QString EditionTitle(bool onlineMode)
{
    return onlineMode ? QStringLiteral("TESSARA Fyldo Kestrum") : QStringLiteral("TESSARA Fyldo Viewer Desktop Edition");
}

// Builds on EditionTitle, so the window title and the label cannot drift apart; a version string
// of 1.2 would end the caption in " R1.2".
QString EditionCaption(bool onlineMode)
{
    return EditionTitle(onlineMode) + QStringLiteral(" R") + GetAppVersion();
}

TAboutBox::TAboutBox(QWidget* parent, bool onlineMode)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_online(onlineMode)
{
    setObjectName(QStringLiteral("AboutBox"));
    // The picture takes 270 of the 340 pixels in height; the two rows below it share the rest.
    setFixedSize(500, 340);
    imgProduct = new QLabel(this);
    imgProduct->setObjectName(QStringLiteral("imgProduct"));
    imgProduct->setFixedSize(500, 270);
    imgProduct->setPixmap(DrawAboutPicture(QSize(500, 270)));
    lbEdition = new QLabel(this);
    lbEdition->setObjectName(QStringLiteral("lbEdition"));
    lblSupport = new QLabel(QStringLiteral("Support :"), this);
    lblSupport->setObjectName(QStringLiteral("lblSupport"));
    lblSupportLink = new QLabel(this);
    lblSupportLink->setObjectName(QStringLiteral("lblSupportLink"));
    lblSupportLink->setOpenExternalLinks(true);
    lblOrder = new QLabel(QStringLiteral("Order :"), this);
    lblOrder->setObjectName(QStringLiteral("lblOrder"));
    lblWebLink = new QLabel(this);
    lblWebLink->setObjectName(QStringLiteral("lblWebLink"));
    lblWebLink->setOpenExternalLinks(true);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* links = new QHBoxLayout;
    links->addWidget(lblSupport);
    links->addWidget(lblSupportLink);
    links->addSpacing(20);
    links->addWidget(lblOrder);
    links->addWidget(lblWebLink);
    links->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbEdition, 1);
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 8, 8);
    main->addWidget(imgProduct);
    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(8, 0, 0, 0);
    lower->addLayout(bottom);
    lower->addLayout(links);
    main->addLayout(lower);
    // Centres by subtracting half the window's size, which works before the first show because the
    // size is already fixed. Without a primary screen the position is left to the system.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Runs on every show, so changed addresses or a changed language take effect the next time. The
// translation goes first; the texts set after it replace whatever it put into those labels.
void TAboutBox::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // The address goes into rich text, so it is escaped first. The single arg() call fills both
    // places of %1, the link target and the visible text.
    const QString web = WebAddress.toHtmlEscaped();
    lblWebLink->setText(web.isEmpty() ? QString() : QStringLiteral("<a href=\"%1\">%1</a>").arg(web));
    const QString mail = SupportAddress.toHtmlEscaped();
    lblSupportLink->setText(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail));
    setWindowTitle(EditionTitle(m_online));
    // WordSize is that of the running build, not of the system: a 32-bit build on 64-bit Windows
    // shows 32.
    lbEdition->setText(EditionCaption(m_online) + QStringLiteral("  %1-bit").arg(QSysInfo::WordSize));
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    // Lets the splash appear without taking the keyboard focus from the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(508, 278);
    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    // Stretches any picture to the label's size, so LoadPicture can take files of other
    // dimensions; the aspect ratio is not kept.
    imgSplash->setScaledContents(true);
    imgSplash->setPixmap(DrawSplashPicture(QSize(508, 250)));
    lblAttribution = new QLabel(QStringLiteral("PDF rendering by Poppler"), this);
    lblAttribution->setObjectName(QStringLiteral("lblAttribution"));
    lblAttribution->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 8, 4);
    main->setSpacing(2);
    main->addWidget(imgSplash, 1);
    main->addWidget(lblAttribution);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Loads into a local pixmap first, so a failed load leaves the current picture in place.
bool TFrmSplash::LoadPicture(const QString& fileName)
{
    QPixmap pm;
    if (!pm.load(fileName))
        return false;
    imgSplash->setPixmap(pm);
    return true;
}

void TFrmSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}
