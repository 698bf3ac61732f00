#pragma once

// The page area of TPdfControl and the document it shares with its panels.

#include "platform/pdfcontrol/pdfcontrol.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QSet>
#include <QVector>

#include <memory>

namespace Poppler {
class Document;
class Page;
}

// The open document: the Poppler document, its pages (loaded when first
// asked), their sizes and links (read when first asked).
class TPdfDocumentHolder
{
public:
    // device: what the document reads from when it was loaded from one; kept
    // as long as the document.
    explicit TPdfDocumentHolder(std::unique_ptr<Poppler::Document> doc, std::unique_ptr<QIODevice> device = nullptr);
    ~TPdfDocumentHolder();

    Poppler::Document* Doc() const { return m_doc.get(); }
    int PageCount() const { return m_sizes.size(); }
    Poppler::Page* Page(int index);
    QSizeF PageSize(int index) const;
    const QList<TPdfLinkInfo>& Links(int index);
    // Renders one page at the scale (pixels per point); counted.
    QImage Render(int index, double scale);
    int RenderCount() const { return m_renderCount; }

private:
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Poppler::Document> m_doc;
    QVector<QSizeF> m_sizes;
    QHash<int, std::shared_ptr<Poppler::Page>> m_pages;
    QHash<int, QList<TPdfLinkInfo>> m_links;
    int m_renderCount = 0;
};

// Reads the links of a Poppler page.
QList<TPdfLinkInfo> ReadPageLinks(Poppler::Document* doc, Poppler::Page* page, int pageIndex);

class TPdfPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TPdfPageView(QWidget* parent = nullptr);

    void SetDocument(std::shared_ptr<TPdfDocumentHolder> doc);
    void SetLayout(bool continuous, int columns);
    bool Continuous() const { return m_continuous; }
    int Columns() const { return m_columns; }
    // 0 actual size, 1 fit page, 2 fit width, otherwise a percentage.
    void SetZoom(int zoomLevel);
    // The same, keeping the page point under anchor (viewport coordinates) where it is.
    void ZoomAt(int zoomLevel, const QPoint& anchor);
    double Scale() const { return m_scale; }
    int CurrentPage() const { return m_current; }
    void GoToPage(int index);
    // Rectangle of a page in viewport coordinates (empty when not laid out in sight).
    QRect PageRect(int index) const;
    // The link under a viewport point, or null.
    const TPdfLinkInfo* LinkAt(const QPoint& pos);
    // Pages whose pictures are held.
    QList<int> CachedPages() const { return m_cache.keys(); }

    QSet<QPair<int, int>> Marked; // (page, annotation) marked with a blue box
    std::function<QList<TPdfAnnot>(int page)> AnnotsOfPage;

signals:
    void CurrentPageChanged(int index);
    void LinkClicked(const TPdfLinkInfo& link);
    // The scale changed (a zoom, or a fitting zoom after a resize).
    void ScaleChanged();
    // Ctrl+wheel: zoom steps (positive: in) at a viewport point.
    void ZoomWheel(int steps, const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int RowOf(int page) const { return page / m_columns; }
    int RowCount() const;
    QSizeF RowSizePoints(int row) const;
    void Relayout();
    void UpdateCurrentFromScroll();
    void SetCurrent(int index);
    const QImage& PageImage(int index);
    // Page rectangle in content coordinates.
    QRect ContentRect(int index) const;

    std::shared_ptr<TPdfDocumentHolder> m_doc;
    bool m_continuous = true;
    int m_columns = 1;
    int m_zoom = 0;
    double m_scale = 1.0;
    int m_current = -1;
    QVector<int> m_rowTop;   // content y of each row (continuous)
    QVector<int> m_rowHeight;
    int m_contentWidth = 0;
    QHash<int, QImage> m_cache;
    QList<int> m_cacheOrder;
    bool m_settingCurrent = false;
};

// The pages panel: one thumbnail per page, rendered when the row is first shown.
class TPdfThumbnailModel : public QAbstractListModel
{
public:
    void SetDocument(std::shared_ptr<TPdfDocumentHolder> doc);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<TPdfDocumentHolder> m_doc;
    mutable QHash<int, QImage> m_thumbs;
};
