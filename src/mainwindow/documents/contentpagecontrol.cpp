/*
 * Draws a strip of equally wide document tabs and turns mouse input on it into callbacks. At each
 * paint the strip asks the control to draw the tabs in view, and the control reads caption,
 * picture index and tag from the page, so the page setters store a value and request a repaint.
 * The strip also sets the control's MouseState, which decides whether the close mark looks
 * pressed. OnChange is raised by Change(), which the press and release handlers call, so a switch
 * made by code stays silent. Both buttons are children of the strip and must be placed again
 * whenever the active tab moves.
 */
#include "mainwindow/documents/contentpagecontrol.h"

#include "platform/displaytext/displaytext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>

namespace {

constexpr int kTabHeight = 26;

} // namespace

// ---------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TKOLTPageControl* owner) : QWidget(nullptr), m_owner(owner) {}

int TTabSheet::PageIndex() const
{
    // The index is looked up on each call and not stored, so it stays right when pages are added,
    // removed or moved. The const_cast is there because indexOf takes a non-const pointer; the
    // sheet is not changed.
    return m_owner ? m_owner->indexOf(const_cast<TTabSheet*>(this)) : -1;
}

void TTabSheet::SetCaption(const QString& caption)
{
    m_caption = caption;
    const int i = PageIndex();
    // Before the sheet is attached there is no tab to rename. The caption is then just stored, and
    // AttachPage uses it for the tab text.
    if (i >= 0) {
        m_owner->setTabText(i, ShownText(caption));
        m_owner->tabBar()->update();
    }
}

void TTabSheet::SetImageIndex(int index)
{
    m_imageIndex = index;
    if (m_owner)
        m_owner->tabBar()->update();
}

void TTabSheet::SetTag(int tag)
{
    // The tab bar knows nothing of the tag. DrawTab reads it from the sheet while painting, so a
    // repaint is what makes a new status picture and text colour appear.
    m_tag = tag;
    if (m_owner)
        m_owner->tabBar()->update();
}

// ---------------------------------------------------------------- tab strip

TKOLTTabBar::TKOLTTabBar(TKOLTPageControl* owner) : QTabBar(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("pcContentTabs"));
    // Without tracking, Qt sends move events only while a button is held, and OnMouseMove would
    // miss plain hovering.
    setMouseTracking(true);
    setUsesScrollButtons(true);
    setExpanding(false);
    setDrawBase(false);
    // Qt must not shorten the text itself, as FitCaption does the cutting when a tab is drawn.
    setElideMode(Qt::ElideNone);
}

QSize TKOLTTabBar::tabSizeHint(int) const
{
    // The width does not depend on the caption, which is why long captions have to be cut in
    // DrawTab.
    return QSize(m_owner->TabWidth(), kTabHeight);
}

void TKOLTTabBar::paintEvent(QPaintEvent*)
{
    // The base class paint is not called, so whatever is to be seen on the strip must be drawn
    // here or in DrawTab.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (r.intersects(rect()))
            m_owner->DrawTab(p, i, r, i == currentIndex());
    }
    // Scrolling the strip moves the active tab without a resize or a change of page. Placing the
    // buttons after each paint lets them follow it.
    m_owner->PlaceButtons();
}

void TKOLTTabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int tab = tabAt(pos);
    if (event->button() == Qt::LeftButton && tab >= 0) {
        // The base handler may switch the current tab during the press. Comparing the index before
        // and after it tells a real change from a click on the tab that is already active, which
        // must not raise OnChange.
        const int before = currentIndex();
        QTabBar::mousePressEvent(event);
        if (m_owner->InCloseZone(tab, pos))
            m_owner->MouseState = msDown;
        update();
        if (currentIndex() != before)
            m_owner->Change();
    } else {
        QTabBar::mousePressEvent(event);
    }
    // Runs for every button and also beside the tabs, after any OnChange. The position is in strip
    // coordinates.
    if (m_owner->OnMouseDown)
        m_owner->OnMouseDown(event->button(), pos);
}

void TKOLTTabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    // Any movement after the press takes back the pressed look of the close mark. The test avoids
    // a repaint for each move while nothing is pressed.
    if (m_owner->MouseState != msUp) {
        m_owner->MouseState = msUp;
        update();
    }
    if (m_owner->OnMouseMove)
        m_owner->OnMouseMove(event->position().toPoint());
}

void TKOLTTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int tab = tabAt(pos);
    // What counts is where the button is released. MouseState affects just the look of the mark
    // and is not asked here.
    if (event->button() == Qt::LeftButton && tab >= 0 && m_owner->InCloseZone(tab, pos)) {
        m_owner->MouseState = msUp;
        const int active = m_owner->ActivePageIndex();
        // The event names the active page, not the tab under the pointer.
        if (m_owner->OnTabImageClick && active >= 0 && m_owner->HasCloseMark(active)) {
            m_owner->OnTabImageClick(active);
            // The handler may have closed the page, which makes another one current without a
            // mouse press. Calling Change() here reports that to OnChange and moves the buttons.
            m_owner->Change();
        }
    }
    update();
}

void TKOLTTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTabBar::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && m_owner->OnDoubleClick) {
        // Double clicks are reported in the control's coordinates, the ones IndexOfTabAt expects,
        // whereas OnMouseDown and OnMouseMove pass strip coordinates.
        const QPoint p = mapTo(m_owner, event->position().toPoint());
        m_owner->OnDoubleClick(p.x(), p.y());
    }
}

void TKOLTTabBar::enterEvent(QEnterEvent* event)
{
    QTabBar::enterEvent(event);
    if (m_owner->OnMouseEnter)
        m_owner->OnMouseEnter();
}

void TKOLTTabBar::leaveEvent(QEvent* event)
{
    QTabBar::leaveEvent(event);
    if (m_owner->OnMouseLeave)
        m_owner->OnMouseLeave();
}

void TKOLTTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    m_owner->PlaceButtons();
}

// ---------------------------------------------------------------- control

TKOLTPageControl::TKOLTPageControl(QWidget* parent) : QTabWidget(parent)
{
    m_bar = new TKOLTTabBar(this);
    // QTabWidget requires its own tab bar to be set before the first page is added, so this
    // belongs in the constructor.
    setTabBar(m_bar);
    setDocumentMode(true);
    setFocusPolicy(Qt::NoFocus); // TabStop false
    FAlwaysShowedTabString = QStringLiteral("Validation Results");

    auto makeButton = [this](const char* name, Qt::ArrowType arrow) {
        // With the strip as parent, the buttons can be positioned straight from tabRect without
        // mapping coordinates.
        auto* b = new QToolButton(m_bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setArrowType(arrow);
        b->setFixedSize(18, 18);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    FBackButton = makeButton("pcContentBack", Qt::LeftArrow);
    FForwardButton = makeButton("pcContentForward", Qt::RightArrow);
    // The callback is read at the time of the click, so it may be set or replaced after
    // construction. It gets the active page index, as the buttons stand on that tab.
    connect(FBackButton, &QToolButton::clicked, this, [this] {
        if (OnBackButtonClick)
            OnBackButtonClick(this, ActivePageIndex());
    });
    connect(FForwardButton, &QToolButton::clicked, this, [this] {
        if (OnForwardButtonClick)
            OnForwardButtonClick(this, ActivePageIndex());
    });
}

TKOLTPageControl::~TKOLTPageControl() = default;

void TKOLTPageControl::AttachPage(TTabSheet* sheet)
{
    // The sheet must not be null and should have been created with this control as owner, because
    // PageIndex and the sheet's setters go through that owner. addTab also reparents the sheet.
    addTab(sheet, ShownText(sheet->Caption()));
}

TTabSheet* TKOLTPageControl::Pages(int index) const
{
    // Gives null for an index out of range and for a page that is not a TTabSheet, so callers have
    // to check.
    return qobject_cast<TTabSheet*>(widget(index));
}

void TKOLTPageControl::SetActivePageIndex(int index)
{
    setCurrentIndex(index);
    PlaceButtons();
}

int TKOLTPageControl::IndexOfTabAt(const QPoint& pos) const
{
    // The strip may not start at the control's origin, so the point is mapped before the tab is
    // looked up.
    return m_bar->tabAt(m_bar->mapFrom(this, pos));
}

QRect TKOLTPageControl::TabRect(int index) const
{
    const QRect r = m_bar->tabRect(index);
    return r.isNull() ? r : QRect(m_bar->mapTo(this, r.topLeft()), r.size());
}

void TKOLTPageControl::SetImages(const QList<QIcon>& images)
{
    m_images = images;
    m_bar->update();
}

void TKOLTPageControl::SetTabWidth(int width)
{
    m_tabWidth = width;
    m_bar->updateGeometry();
    m_bar->update();
}

void TKOLTPageControl::SetAlwaysShowedTabString(const QString& value)
{
    // update() only schedules a paint. By the time DrawTab runs, the assignment below is done and
    // the close marks follow the new string.
    m_bar->update();
    FAlwaysShowedTabString = value;
}

QString TKOLTPageControl::FitCaption(const QString& caption, const QFontMetrics& metrics, int limit)
{
    // With the default tab width of 281 the limit is 176. A caption of 30 characters, each 8
    // pixels wide, measures 240; the loop stops at 22 characters, where the width reaches 176, and
    // the dots are added after them.
    if (metrics.horizontalAdvance(caption) < limit)
        return caption;
    QString taken;
    for (const QChar c : caption) {
        taken += c;
        if (metrics.horizontalAdvance(taken) >= limit)
            break;
    }
    return taken + QStringLiteral("...");
}

bool TKOLTPageControl::InCloseZone(int tabIndex, const QPoint& pos) const
{
    const QRect r = m_bar->tabRect(tabIndex);
    if (r.isNull())
        return false;
    // The position is in strip coordinates. For a first tab with left 0 and width 281, right() is
    // 280, so x from 266 to 280 hits the zone.
    return pos.x() >= r.right() - 14 && pos.x() <= r.right() && pos.y() >= 3 && pos.y() <= r.bottom();
}

bool TKOLTPageControl::HasCloseMark(int tabIndex) const
{
    const TTabSheet* s = Pages(tabIndex);
    const QString caption = s ? s->Caption() : tabText(tabIndex);
    // A page whose caption contains the string gets no mark and raises no close event: with the
    // default, "Validation Results (3)" has none. The empty case needs its own test because every
    // string contains the empty one, which would remove all marks.
    return FAlwaysShowedTabString.isEmpty() || !caption.contains(FAlwaysShowedTabString, Qt::CaseSensitive);
}

void TKOLTPageControl::Change()
{
    if (OnChange)
        OnChange();
    if (ActivePageIndex() != -1)
        PlaceButtons();
}

QPixmap TKOLTPageControl::ImageOf(int index) const
{
    // A null pixmap stands for no picture, and the default index -1 ends here too. DrawTab counts
    // its width as 0, so the caption moves left.
    if (index < 0 || index >= m_images.size())
        return QPixmap();
    return m_images[index].pixmap(16, 16);
}

QPixmap TKOLTPageControl::CloseMark(bool active, bool down) const
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (active && down)
        p.fillRect(QRect(1, 1, 14, 14), QColor(0xc0, 0x30, 0x30));
    // Grey on an inactive tab, dark on the active one, and white on a red square while pressed.
    QColor c = !active ? QColor(0xa0, 0xa0, 0xa0) : (down ? Qt::white : QColor(0x50, 0x50, 0x50));
    p.setPen(QPen(c, 2));
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
    return pm;
}

void TKOLTPageControl::DrawTab(QPainter& painter, int index, const QRect& rect, bool active)
{
    const TTabSheet* sheet = Pages(index);
    const QString fullCaption = sheet ? ShownText(sheet->Caption()) : tabText(index);
    const int imageIndex = sheet ? sheet->ImageIndex() : -1;
    const int tag = sheet ? sheet->Tag() : 0;
    // One painter serves all tabs in a paint pass. Without save and restore, the clip rectangle
    // set below would carry over and hide the next tab.
    painter.save();
    painter.fillRect(rect.adjusted(0, -2, 0, 2), active ? QColor(Qt::white) : palette().color(QPalette::Button));
    painter.setPen(QColor(0xc8, 0xc8, 0xc8));
    painter.drawRect(rect.adjusted(0, 0, -1, 0));

    const QString caption = FitCaption(fullCaption, painter.fontMetrics(), CaptionLimit());
    const QPixmap docType = ImageOf(imageIndex);
    const QPixmap status = tag != 0 ? ImageOf(tag) : QPixmap();
    // The contents of the active tab sit 4 pixels lower than those of the others, which leaves
    // room for the accent line.
    const int top = rect.top() + (active ? 6 : 2) + 2;
    const int statusW = status.isNull() ? 0 : status.width();
    const int docW = docType.isNull() ? 0 : docType.width();

    QColor font = active ? QColor(Qt::black) : QColor(Qt::gray);
    if (active && tag != 0 && (tag == 6 || tag == 16))
        font = Qt::red;
    int textX;
    if (tag != 0) {
        // The status picture comes first, then the document picture. With both 16 pixels wide they
        // start at left + 2 and left + 20, and the text at left + 38. Without a tag the document
        // picture starts at left + 2 and the text at left + 20.
        textX = rect.left() + docW + statusW + 6;
        if (!status.isNull())
            painter.drawPixmap(rect.left() + 2, top, status);
        if (!docType.isNull())
            painter.drawPixmap(rect.left() + statusW + 4, top, docType);
    } else {
        textX = rect.left() + docW + 4;
        if (!docType.isNull())
            painter.drawPixmap(rect.left() + 2, top, docType);
    }
    painter.setClipRect(rect);
    painter.setPen(font);
    const QRect textRect(textX, top, rect.right() - 20 - textX, 16);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (HasCloseMark(index))
        painter.drawPixmap(rect.right() - 19, top, CloseMark(active, MouseState == msDown));
    if (active) {
        // The accent line: 3 + middle + 3 pixels along the top.
        const QColor accent(0x2f, 0x6f, 0xc0);
        painter.fillRect(QRect(rect.left() + 2, rect.top() + 2, 3, 3), accent.lighter(130));
        // For a tab 281 wide with left 0, the end pieces cover x 2 to 4 and 276 to 278, and this
        // middle piece covers 5 to 275.
        painter.fillRect(QRect(rect.left() + 5, rect.top() + 2, rect.width() - 10, 3), accent);
        painter.fillRect(QRect(rect.right() - 4, rect.top() + 2, 3, 3), accent.lighter(130));
    }
    painter.restore();
}

void TKOLTPageControl::PlaceButtons()
{
    const int active = ActivePageIndex();
    if (active < 0)
        return;
    const QRect r = m_bar->tabRect(active);
    // With right() at 280, the 18-pixel buttons cover x 222 to 239 and 242 to 259, just left of
    // the close mark, which starts at 261.
    FBackButton->move(r.right() - 58, r.top() + 3);
    FForwardButton->move(r.right() - 38, r.top() + 3);
    FBackButton->raise();
    FForwardButton->raise();
    if (FBackButtonImageIndex != -1 && FBackButtonImageIndex < m_images.size())
        FBackButton->setIcon(m_images[FBackButtonImageIndex]);
    if (FForwardButtonImageIndex != -1 && FForwardButtonImageIndex < m_images.size())
        FForwardButton->setIcon(m_images[FForwardButtonImageIndex]);
}

// ---------------------------------------------------------------- button properties

void TKOLTPageControl::SetBackButtonCaption(const QString& v)
{
    FBackButtonCaption = v;
    if (FBackButton->text() != v)
        FBackButton->setText(v);
}

void TKOLTPageControl::SetForwardButtonCaption(const QString& v)
{
    FForwardButtonCaption = v;
    if (FForwardButton->text() != v)
        FForwardButton->setText(v);
}

void TKOLTPageControl::SetBackButtonHint(const QString& v)
{
    FBackButtonHint = v;
    if (FBackButton->toolTip() != v)
        FBackButton->setToolTip(v);
}

void TKOLTPageControl::SetForwardButtonHint(const QString& v)
{
    FForwardButtonHint = v;
    if (FForwardButton->toolTip() != v)
        FForwardButton->setToolTip(v);
}

void TKOLTPageControl::SetBackButtonImageIndex(int v)
{
    FBackButtonImageIndex = v;
    if (v != -1 && v < m_images.size()) {
        FBackButton->setIcon(m_images[v]);
        // QToolButton shows its arrow in place of the icon as long as an arrow type is set. This
        // runs only if the list already holds the index, so SetImages should be called first.
        FBackButton->setArrowType(Qt::NoArrow);
    }
}

void TKOLTPageControl::SetForwardButtonImageIndex(int v)
{
    FForwardButtonImageIndex = v;
    if (v != -1 && v < m_images.size()) {
        FForwardButton->setIcon(m_images[v]);
        FForwardButton->setArrowType(Qt::NoArrow);
    }
}

void TKOLTPageControl::SetBackButtonEnabled(bool v)
{
    FBackButtonEnabled = v;
    if (FBackButton->isEnabled() != v)
        FBackButton->setEnabled(v);
    PlaceButtons();
}

void TKOLTPageControl::SetForwardButtonEnabled(bool v)
{
    FForwardButtonnEnabled = v;
    if (FForwardButton->isEnabled() != v)
        FForwardButton->setEnabled(v);
    PlaceButtons();
}

void TKOLTPageControl::SetBackButtonVisible(bool v)
{
    FBackButtonVisible = v;
    if (FBackButton->isHidden() == v)
        FBackButton->setVisible(v);
    PlaceButtons();
}

void TKOLTPageControl::SetForwardButtonVisible(bool v)
{
    FForwardButtonVisible = v;
    if (FForwardButton->isHidden() == v)
        FForwardButton->setVisible(v);
    PlaceButtons();
}
