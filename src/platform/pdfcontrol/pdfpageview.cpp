/*
 * Lays out the pages of a PDF in rows, renders the ones in sight through Poppler and turns mouse,
 * wheel and key input into scrolling, page changes and signals. The document holder caches parsed
 * pages and links and can be shared by the page view and the thumbnail model. Changes of layout,
 * zoom or size go through Relayout, which derives the scale, row positions and scroll ranges that
 * painting, hit testing and paging then read. In continuous mode scrolling can change m_current,
 * so callers save it before Relayout, and m_settingCurrent marks scrolls that must not choose a
 * page.
 */
#include "platform/pdfcontrol/pdfpageview.h"

#include <poppler/qt6/poppler-link.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 8;        // pixels between pages and around them
// The limit counts pictures, not bytes: doubling the scale makes each picture about four times as
// large.
constexpr int kCacheLimit = 12; // page pictures held

} // namespace

// ---------------------------------------------------------------- document

TPdfDocumentHolder::TPdfDocumentHolder(std::unique_ptr<Poppler::Document> doc, std::unique_ptr<QIODevice> device)
    : m_device(std::move(device)), m_doc(std::move(doc))
{
    const int n = m_doc ? m_doc->numPages() : 0;
    m_sizes.resize(n);
    // Sizes come from the page tree; the pages themselves are not parsed yet.
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<Poppler::Page> p = m_doc->page(i);
        // A page Poppler cannot load still gets a size, so the layout keeps a place for it and
        // page indexes stay aligned.
        m_sizes[i] = p ? p->pageSizeF() : QSizeF(612, 792);
    }
}

// Defined here, where Poppler's classes are complete, because the header only declares them.
// Members die in reverse order of declaration: pages before the document, and the document before
// the device it reads from.
TPdfDocumentHolder::~TPdfDocumentHolder() = default;

// The holder keeps ownership, so the pointer must not be deleted or outlive it. A page that fails
// to load is stored as null and is not tried again.
Poppler::Page* TPdfDocumentHolder::Page(int index)
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    auto it = m_pages.find(index);
    if (it == m_pages.end())
        it = m_pages.insert(index, std::shared_ptr<Poppler::Page>(m_doc->page(index).release()));
    return it->get();
}

QSizeF TPdfDocumentHolder::PageSize(int index) const
{
    return index >= 0 && index < m_sizes.size() ? m_sizes[index] : QSizeF();
}

// The reference points into m_links, and reading another page's links may move the entries. Use it
// at once or copy it.
const QList<TPdfLinkInfo>& TPdfDocumentHolder::Links(int index)
{
    auto it = m_links.find(index);
    if (it == m_links.end())
        it = m_links.insert(index, ReadPageLinks(m_doc.get(), Page(index), index));
    return *it;
}

QImage TPdfDocumentHolder::Render(int index, double scale)
{
    Poppler::Page* p = Page(index);
    if (!p)
        return QImage();
    ++m_renderCount;
    // Poppler wants dots per inch and a point is 1/72 inch, so a scale of 2 asks for 144 dpi.
    return p->renderToImage(72.0 * scale, 72.0 * scale);
}

QList<TPdfLinkInfo> ReadPageLinks(Poppler::Document* doc, Poppler::Page* page, int pageIndex)
{
    QList<TPdfLinkInfo> result;
    if (!page)
        return result;
    for (const std::unique_ptr<Poppler::Link>& l : page->links()) {
        TPdfLinkInfo info;
        info.PageIndex = pageIndex;
        // Links of every kind are appended, unknown ones too, so this stays equal to the link's
        // position in the returned list.
        info.Index = result.size();
        // Poppler may give an area with negative width or height; normalizing makes x and y the
        // top-left corner.
        info.Area = l->linkArea().normalized();
        switch (l->linkType()) {
        case Poppler::Link::Goto: {
            auto* g = static_cast<Poppler::LinkGoto*>(l.get());
            const Poppler::LinkDestination dest = g->destination();
            info.DestName = dest.destinationName();
            // The name of an external destination belongs to the other file, so it is kept as text
            // and not looked up in this document.
            if (g->isExternal()) {
                info.Kind = TPdfLinkInfo::lkGoToR;
                info.FileName = g->fileName();
                info.DestPageIndex = dest.pageNumber() > 0 ? dest.pageNumber() - 1 : -1;
            } else {
                info.Kind = TPdfLinkInfo::lkGoTo;
                int page1 = dest.pageNumber();
                // A link may carry just a name and no page number; the document then resolves it.
                // Poppler counts pages from 1, so a name leading to page 5 gives index 4, and an
                // unresolved one gives -1.
                if (page1 <= 0 && !info.DestName.isEmpty() && doc) {
                    if (std::unique_ptr<Poppler::LinkDestination> named = doc->linkDestination(info.DestName))
                        page1 = named->pageNumber();
                }
                info.DestPageIndex = page1 > 0 ? page1 - 1 : -1;
            }
            break;
        }
        case Poppler::Link::Execute: {
            auto* e = static_cast<Poppler::LinkExecute*>(l.get());
            info.Kind = TPdfLinkInfo::lkLaunch;
            info.FileName = e->fileName();
            info.Parameters = e->parameters();
            break;
        }
        case Poppler::Link::Browse:
            info.Kind = TPdfLinkInfo::lkUri;
            info.Uri = static_cast<Poppler::LinkBrowse*>(l.get())->url();
            break;
        default:
            info.Kind = TPdfLinkInfo::lkOther;
            break;
        }
        result.append(info);
    }
    return result;
}

// ---------------------------------------------------------------- view

TPdfPageView::TPdfPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("PageView"));
    // Without tracking, moves arrive only while a button is down, and the link cursor and tooltip
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
}

void TPdfPageView::SetDocument(std::shared_ptr<TPdfDocumentHolder> doc)
{
    m_doc = std::move(doc);
    m_cache.clear();
    // Pictures are keyed by page index alone, and Relayout drops them only when the scale changes,
    // so a new document has to clear them here.
    m_cacheOrder.clear();
    Marked.clear();
    // Set before Relayout, which reads the current row's height for the scroll range in
    // single-page mode.
    m_current = m_doc && m_doc->PageCount() > 0 ? 0 : -1;
    Relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TPdfPageView::SetLayout(bool continuous, int columns)
{
    // Saved first because Relayout can shrink the scroll range, which scrolls the view and may
    // move m_current.
    const int keep = m_current;
    m_continuous = continuous;
    // At least one column, since RowOf and RowCount divide by it.
    m_columns = std::max(1, columns);
    Relayout();
    if (keep >= 0)
        GoToPage(keep);
    viewport()->update();
}

// Returns to the top of the current page, so the place within the page is lost; ZoomAt keeps it.
void TPdfPageView::SetZoom(int zoomLevel)
{
    const int keep = m_current;
    m_zoom = zoomLevel;
    Relayout();
    if (keep >= 0)
        GoToPage(keep);
    viewport()->update();
}

void TPdfPageView::ZoomAt(int zoomLevel, const QPoint& anchor)
{
    if (!m_doc || m_doc->PageCount() == 0 || m_rowTop.isEmpty()) {
        SetZoom(zoomLevel);
        return;
    }
    // The page under the anchor (else the current one) and the anchor's place on it.
    int page = m_current >= 0 ? m_current : 0;
    for (int p = 0; p < m_doc->PageCount(); ++p) {
        const QRect r = PageRect(p);
        if (!r.isEmpty() && r.contains(anchor)) {
            page = p;
            break;
        }
    }
    // If the anchor lies in a gap, the current page serves as reference and the fractions below
    // may fall outside 0..1.
    const QRect before = ContentRect(page);
    const QPoint content = anchor + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // A fraction of the page survives the change of scale, a pixel offset would not. With the page
    // at x 8, 600 wide, and the anchor at 308 unscrolled, fx is 0.5; at 1200 wide the bar goes to
    // 8 + 600 - 308 = 300.
    const double fx = before.width() > 0 ? double(content.x() - before.x()) / before.width() : 0.0;
    const double fy = before.height() > 0 ? double(content.y() - before.y()) / before.height() : 0.0;

    m_zoom = zoomLevel;
    Relayout();
    const QRect after = ContentRect(page);
    const int x = after.x() + int(std::lround(fx * after.width())) - anchor.x();
    const int y = after.y() + int(std::lround(fy * after.height())) - anchor.y();
    // The bars clamp these values, so near the edges of the content the point can shift.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    viewport()->update();
}

int TPdfPageView::RowCount() const
{
    if (!m_doc)
        return 0;
    // Rounds up so that a short last row counts: 5 pages in 2 columns make (5 + 1) / 2 = 3 rows.
    return (m_doc->PageCount() + m_columns - 1) / m_columns;
}

// Widths add up and the tallest page sets the height. Gaps are left out because they are pixels
// and do not scale. Needs a document.
QSizeF TPdfPageView::RowSizePoints(int row) const
{
    QSizeF s(0, 0);
    for (int c = 0; c < m_columns; ++c) {
        const int p = row * m_columns + c;
        if (p >= m_doc->PageCount())
            break;
        const QSizeF ps = m_doc->PageSize(p);
        s.setWidth(s.width() + ps.width());
        s.setHeight(std::max(s.height(), ps.height()));
    }
    return s;
}

void TPdfPageView::Relayout()
{
    m_rowTop.clear();
    m_rowHeight.clear();
    if (!m_doc || m_doc->PageCount() == 0) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    const int rows = RowCount();
    // The widest and tallest row decide the fitting scales.
    double maxW = 0, maxH = 0;
    for (int r = 0; r < rows; ++r) {
        const QSizeF s = RowSizePoints(r);
        maxW = std::max(maxW, s.width());
        maxH = std::max(maxH, s.height());
    }
    // Gaps keep their pixel size at any zoom, so they come off the view before dividing: 628
    // pixels for one 612-point column give (628 - 16) / 612 = 1. The lower bound of 0.05 keeps the
    // scale positive in a tiny view.
    const double gapsW = kGap * (m_columns + 1);
    const double fitW = std::max(0.05, (viewport()->width() - gapsW) / std::max(1.0, maxW));
    const double fitH = std::max(0.05, (viewport()->height() - 2.0 * kGap) / std::max(1.0, maxH));
    // Pixels per point at actual size: 96 dpi gives 1.333, and a zoom of 150 then gives 2.
    const double dpiScale = logicalDpiX() / 72.0;
    double scale;
    switch (m_zoom) {
    case 0:
        scale = dpiScale;
        break;
    case 1:
        scale = std::min(fitW, fitH);
        break;
    case 2:
        scale = fitW;
        break;
    default:
        scale = dpiScale * std::clamp(m_zoom, 5, 6400) / 100.0;
        break;
    }
    // Held pictures fit one scale only. A resize that leaves the scale alone keeps them.
    const bool scaleChanged = std::abs(scale - m_scale) > 1e-9;
    if (scaleChanged) {
        m_scale = scale;
        m_cache.clear();
        m_cacheOrder.clear();
    }
    m_rowTop.resize(rows);
    m_rowHeight.resize(rows);
    int y = kGap;
    int contentW = 0;
    for (int r = 0; r < rows; ++r) {
        const QSizeF s = RowSizePoints(r);
        m_rowHeight[r] = int(std::ceil(s.height() * m_scale));
        // In single-page mode just one row is shown, so all rows share the same top; y then goes
        // unused.
        m_rowTop[r] = m_continuous ? y : kGap;
        y += m_rowHeight[r] + kGap;
        contentW = std::max(contentW, int(std::ceil(s.width() * m_scale)) + kGap * (m_columns + 1));
    }
    m_contentWidth = contentW;
    // y already includes the gap after the last row: two rows of 100 pixels end at 8 + 108 + 108 =
    // 224.
    const int contentH = m_continuous ? y : (m_current >= 0 ? m_rowHeight[RowOf(m_current)] + 2 * kGap : 0);
    verticalScrollBar()->setRange(0, std::max(0, contentH - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, contentW - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // Emitted last, so that a slot finds the rows and scroll ranges finished.
    if (scaleChanged)
        emit ScaleChanged();
}

QRect TPdfPageView::ContentRect(int index) const
{
    if (!m_doc || index < 0 || index >= m_doc->PageCount() || m_rowTop.isEmpty())
        return QRect();
    const int row = RowOf(index);
    const QSizeF rowSize = RowSizePoints(row);
    const int rowW = int(std::ceil(rowSize.width() * m_scale)) + kGap * (m_columns - 1);
    // Rows are centred in the wider of content and view: a 600-pixel page in a 1000-pixel view
    // starts at x 200.
    const int width = std::max(m_contentWidth, viewport()->width());
    int x = std::max(kGap, (width - rowW) / 2);
    for (int p = row * m_columns; p < index; ++p)
        x += int(std::ceil(m_doc->PageSize(p).width() * m_scale)) + kGap;
    const QSizeF ps = m_doc->PageSize(index);
    return QRect(x, m_rowTop[row], int(std::ceil(ps.width() * m_scale)), int(std::ceil(ps.height() * m_scale)));
}

QRect TPdfPageView::PageRect(int index) const
{
    // Rows share one top in this mode, so without this test pages of other rows would appear to
    // lie under the current one.
    if (!m_continuous && (m_current < 0 || RowOf(index) != RowOf(m_current)))
        return QRect();
    const QRect r = ContentRect(index);
    if (r.isNull())
        return r;
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// Least recently used pictures go first: a hit moves the page to the end of m_cacheOrder, and
// eviction takes from the front. The reference is good until the next call, which may insert or
// remove entries.
const QImage& TPdfPageView::PageImage(int index)
{
    auto it = m_cache.find(index);
    if (it != m_cache.end()) {
        m_cacheOrder.removeOne(index);
        m_cacheOrder.append(index);
        return *it;
    }
    while (m_cacheOrder.size() >= kCacheLimit)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder.append(index);
    // A null picture is stored as well, so a page that fails to render is not retried at each
    // repaint.
    return *m_cache.insert(index, m_doc->Render(index, m_scale));
}

void TPdfPageView::paintEvent(QPaintEvent*)
{
    if (!m_doc || m_doc->PageCount() == 0)
        return;
    QPainter painter(viewport());
    const QRect sight = viewport()->rect();
    const int rows = RowCount();
    int firstRow = 0, lastRow = rows - 1;
    if (m_continuous) {
        const int top = verticalScrollBar()->value();
        const int bottom = top + sight.height();
        // Rows are in ascending order: find the first in sight.
        firstRow = int(std::upper_bound(m_rowTop.begin(), m_rowTop.end(), top) - m_rowTop.begin()) - 1;
        // The search gives the row before the first one starting below top. Unscrolled, top is 0
        // and the first row starts at 8, which gives -1.
        firstRow = std::max(0, firstRow);
        lastRow = firstRow;
        while (lastRow + 1 < rows && m_rowTop[lastRow + 1] < bottom)
            ++lastRow;
    } else {
        firstRow = lastRow = RowOf(std::max(0, m_current));
    }
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const int p = r * m_columns + c;
            if (p >= m_doc->PageCount())
                break;
            const QRect rect = PageRect(p);
            // Checked before PageImage, so a page scrolled out sideways is not rendered either.
            if (!rect.intersects(sight))
                continue;
            painter.fillRect(rect.translated(2, 2), QColor(0, 0, 0, 60));
            painter.fillRect(rect, Qt::white);
            const QImage& img = PageImage(p);
            // Without a picture the page stays a white sheet.
            if (!img.isNull())
                painter.drawImage(rect.topLeft(), img);
            if (AnnotsOfPage && !Marked.isEmpty()) {
                const QList<TPdfAnnot> annots = AnnotsOfPage(p);
                painter.setPen(QPen(QColor(0, 0, 255), 1));
                for (int a = 0; a < annots.size(); ++a) {
                    // The second number is the position in the list AnnotsOfPage returns, so that
                    // order must match the one used when marking.
                    if (!Marked.contains({p, a}))
                        continue;
                    const QRectF n = annots[a].Area;
                    painter.drawRect(QRectF(rect.x() + n.x() * rect.width(), rect.y() + n.y() * rect.height(),
                                            n.width() * rect.width(), n.height() * rect.height()));
                }
            }
        }
    }
}

void TPdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int keep = m_current;
    Relayout();
    // Just the fitting zooms move the row tops on a resize; at a fixed scale the old scroll
    // position still shows the same place.
    if ((m_zoom == 1 || m_zoom == 2) && keep >= 0 && m_continuous) {
        m_settingCurrent = true;
        verticalScrollBar()->setValue(m_rowTop.value(RowOf(keep)) - kGap);
        m_settingCurrent = false;
    }
}

void TPdfPageView::scrollContentsBy(int, int)
{
    // Repaints the whole viewport instead of shifting its pixels.
    viewport()->update();
    if (m_continuous && !m_settingCurrent)
        UpdateCurrentFromScroll();
}

void TPdfPageView::UpdateCurrentFromScroll()
{
    if (!m_doc || m_rowTop.isEmpty())
        return;
    // The row that holds the line a third down the view is the current one.
    const int probe = verticalScrollBar()->value() + viewport()->height() / 3;
    int row = int(std::upper_bound(m_rowTop.begin(), m_rowTop.end(), probe) - m_rowTop.begin()) - 1;
    row = std::clamp(row, 0, RowCount() - 1);
    // At the very top the first row wins even when rows are short: with 100-pixel rows in a
    // 900-pixel view the probe at 300 would pick the third row.
    if (verticalScrollBar()->value() == 0)
        row = 0;
    const int page = row * m_columns;
    // Compares rows, not pages, so the right page of a spread stays current: with 2 columns and
    // page 3 current, row 1 would otherwise reset it to 2.
    if (page != m_current && RowOf(m_current) != row)
        SetCurrent(page);
}

void TPdfPageView::SetCurrent(int index)
{
    // Signals real changes only, so a slot that asks for the same page again causes no loop.
    if (index == m_current)
        return;
    m_current = index;
    emit CurrentPageChanged(index);
}

void TPdfPageView::GoToPage(int index)
{
    if (!m_doc || index < 0 || index >= m_doc->PageCount())
        return;
    if (m_continuous) {
        // Near the end the bar stops short of the wanted row, and the probe line could then choose
        // another page than the one asked for.
        m_settingCurrent = true;
        verticalScrollBar()->setValue(m_rowTop.value(RowOf(index)) - kGap);
        m_settingCurrent = false;
        SetCurrent(index);
    } else {
        // Must come before Relayout, which sizes the scroll range for the new current row.
        SetCurrent(index);
        Relayout();
        verticalScrollBar()->setValue(0);
    }
    viewport()->update();
}

// The pointer leads into the holder's link list; it does not survive a change of document and may
// not survive reading another page's links.
const TPdfLinkInfo* TPdfPageView::LinkAt(const QPoint& pos)
{
    if (!m_doc)
        return nullptr;
    for (int p = 0; p < m_doc->PageCount(); ++p) {
        // Only the pages in sight can be under the pointer.
        if (m_continuous) {
            const int y0 = m_rowTop.value(RowOf(p)) - verticalScrollBar()->value();
            // Rows run downwards, so all later pages are below the view too.
            if (y0 > viewport()->height())
                break;
            if (y0 + m_rowHeight.value(RowOf(p)) < 0)
                continue;
        } else if (RowOf(p) != RowOf(m_current)) {
            continue;
        }
        const QRect rect = PageRect(p);
        if (!rect.contains(pos))
            continue;
        // Turns the point into fractions of the page, the unit of Area. The first matching link
        // wins where areas overlap.
        const QPointF n((pos.x() - rect.x()) / double(rect.width()), (pos.y() - rect.y()) / double(rect.height()));
        for (const TPdfLinkInfo& l : m_doc->Links(p))
            if (l.Area.contains(n))
                return &l;
        return nullptr;
    }
    return nullptr;
}

void TPdfPageView::mouseMoveEvent(QMouseEvent* event)
{
    const TPdfLinkInfo* l = LinkAt(event->position().toPoint());
    viewport()->setCursor(l ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->setToolTip(l ? l->LinkData() : QString());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TPdfPageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (const TPdfLinkInfo* l = LinkAt(event->position().toPoint())) {
            // A slot may open another document or read more links, which would leave the pointer
            // dangling.
            const TPdfLinkInfo copy = *l;
            emit LinkClicked(copy);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TPdfPageView::keyPressEvent(QKeyEvent* event)
{
    if (!m_doc)
        return QAbstractScrollArea::keyPressEvent(event);
    const int step = m_columns;
    switch (event->key()) {
    case Qt::Key_PageDown:
        if (!m_continuous) {
            // Goes to the first page of the next row; on the last row the limit keeps the index
            // inside the document.
            GoToPage(std::min(m_doc->PageCount() - 1, (RowOf(m_current) + 1) * m_columns));
            return;
        }
        // In continuous mode the base class scrolls by the page step set in Relayout.
        break;
    case Qt::Key_PageUp:
        if (!m_continuous) {
            GoToPage(std::max(0, m_current - step));
            return;
        }
        break;
    case Qt::Key_Home:
        GoToPage(0);
        return;
    case Qt::Key_End:
        GoToPage(m_doc->PageCount() - 1);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TPdfPageView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Zooms around the mouse; a step per notch (120), at least one.
        const int dy = event->angleDelta().y();
        // A delta of 240 gives 2 steps; 30 divides to 0 and is raised to 1, and -30 likewise
        // becomes -1.
        if (m_doc && dy != 0)
            emit ZoomWheel(dy > 0 ? std::max(1, dy / 120) : std::min(-1, dy / 120), event->position().toPoint());
        event->accept();
        return;
    }
    // One page at a time: turning the wheel past the page's end turns the page.
    if (m_doc && !m_continuous) {
        QScrollBar* sb = verticalScrollBar();
        const int dy = event->angleDelta().y();
        // A page that fits the view has a maximum of 0, so it counts as being at its end and each
        // turn changes the page.
        if (dy < 0 && sb->value() >= sb->maximum() && RowOf(m_current) + 1 < RowCount()) {
            GoToPage((RowOf(m_current) + 1) * m_columns);
            return;
        }
        if (dy > 0 && sb->value() <= 0 && m_current >= m_columns) {
            GoToPage(m_current - m_columns);
            // GoToPage went to the top; going backwards, reading continues at the bottom of the
            // earlier page.
            sb->setValue(sb->maximum());
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

// ---------------------------------------------------------------- thumbnails

void TPdfThumbnailModel::SetDocument(std::shared_ptr<TPdfDocumentHolder> doc)
{
    // The reset makes attached views drop indexes and pictures of the former document.
    beginResetModel();
    m_doc = std::move(doc);
    m_thumbs.clear();
    endResetModel();
}

int TPdfThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_doc ? 0 : m_doc->PageCount();
}

QVariant TPdfThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!m_doc || !index.isValid())
        return QVariant();
    const int p = index.row();
    if (role == Qt::DisplayRole)
        return QString::number(p + 1);
    if (role == Qt::DecorationRole) {
        auto it = m_thumbs.find(p);
        // Rendered when a view first asks for the decoration, then kept until the next
        // SetDocument, null results included. This bypasses Render, so thumbnails do not raise
        // RenderCount.
        if (it == m_thumbs.end()) {
            QImage img;
            if (Poppler::Page* page = m_doc->Page(p)) {
                const QSizeF s = m_doc->PageSize(p);
                // Fits the longer side to 96 pixels: 612 by 792 points become about 74 by 96.
                const double scale = 96.0 / std::max(1.0, std::max(s.width(), s.height()));
                img = page->renderToImage(72.0 * scale, 72.0 * scale);
            }
            it = m_thumbs.insert(p, img);
        }
        return *it;
    }
    // A fixed size lets the view place its rows without rendering any thumbnail.
    if (role == Qt::SizeHintRole)
        return QSize(120, 124);
    return QVariant();
}
