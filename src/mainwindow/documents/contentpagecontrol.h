#pragma once

// The content page control (`TKOLTPageControl`): document tabs drawn by the
// control itself (document-kind picture, lifecycle-status picture, caption
// cut to the tab width, close mark, accent line on the active tab), with back
// and forward buttons that float on the right end of the active tab. It knows
// nothing of documents: the main window sets each page's caption,
// `ImageIndex` and `Tag` and answers the events.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

class QFontMetrics;
class TKOLTPageControl;

enum TMouseState { msDown, msUp };

using TDoubleClickEvent = std::function<void(int xPos, int yPos)>;
using TTabImageClickEvent = std::function<void(int TabIndex)>;
using TBackButtonClickEvent = std::function<void(TKOLTPageControl* Sender, int TabIndex)>;
using TForwardButtonClickEvent = std::function<void(TKOLTPageControl* Sender, int TabIndex)>;

// One page of the control: the caption, the document-kind image and the Tag
// (a lifecycle status code; 0 none) that the tab shows.
class TTabSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TTabSheet(TKOLTPageControl* owner);

    TKOLTPageControl* PageControl() const { return m_owner; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int Tag() const { return m_tag; }
    void SetTag(int tag);
    // Position among the control's pages; -1 when not attached.
    int PageIndex() const;

private:
    TKOLTPageControl* m_owner;
    QString m_caption;
    int m_imageIndex = -1;
    int m_tag = 0;
};

// The tab strip; drawing and mouse handling follow the control.
class TKOLTTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TKOLTTabBar(TKOLTPageControl* owner);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TKOLTPageControl* m_owner;
};

class TKOLTPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(QString BackButtonHint READ BackButtonHint WRITE SetBackButtonHint)
    Q_PROPERTY(QString ForwardButtonHint READ ForwardButtonHint WRITE SetForwardButtonHint)
    Q_PROPERTY(QString AlwaysShowedTabString READ AlwaysShowedTabString WRITE SetAlwaysShowedTabString)
public:
    explicit TKOLTPageControl(QWidget* parent = nullptr);
    ~TKOLTPageControl() override;

    // ---- pages ----
    // Adds the sheet as the last page (its caption becomes the tab's text).
    void AttachPage(TTabSheet* sheet);
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const;
    int ActivePageIndex() const { return currentIndex(); }
    // Activates a page without raising OnChange (as a program's assignment does).
    void SetActivePageIndex(int index);
    TTabSheet* ActivePage() const { return Pages(currentIndex()); }
    // The tab under a point of the control, or -1.
    int IndexOfTabAt(const QPoint& pos) const;
    QRect TabRect(int index) const;

    // ---- look ----
    // The image list that ImageIndex and Tag select from.
    void SetImages(const QList<QIcon>& images);
    const QList<QIcon>& Images() const { return m_images; }
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int width);
    QString AlwaysShowedTabString() const { return FAlwaysShowedTabString; }
    void SetAlwaysShowedTabString(const QString& value);
    TMouseState MouseState = msUp;

    // The caption as a tab draws it: whole when narrower than TabWidth - 105,
    // else the first characters whose width reaches that limit and "...".
    static QString FitCaption(const QString& caption, const QFontMetrics& metrics, int limit);
    int CaptionLimit() const { return m_tabWidth - 105; }
    // The close hot zone of a tab: x from its right edge - 14 to its right
    // edge, y from 3 to its bottom edge (control coordinates).
    bool InCloseZone(int tabIndex, const QPoint& pos) const;
    // Whether the page shows a close mark.
    bool HasCloseMark(int tabIndex) const;

    // ---- back and forward buttons ----
    QString BackButtonCaption() const { return FBackButtonCaption; }
    void SetBackButtonCaption(const QString& v);
    QString BackButtonHint() const { return FBackButtonHint; }
    void SetBackButtonHint(const QString& v);
    int BackButtonImageIndex() const { return FBackButtonImageIndex; }
    void SetBackButtonImageIndex(int v);
    bool BackButtonEnabled() const { return FBackButtonEnabled; }
    void SetBackButtonEnabled(bool v);
    bool BackButtonVisible() const { return FBackButtonVisible; }
    void SetBackButtonVisible(bool v);
    QString ForwardButtonCaption() const { return FForwardButtonCaption; }
    void SetForwardButtonCaption(const QString& v);
    QString ForwardButtonHint() const { return FForwardButtonHint; }
    void SetForwardButtonHint(const QString& v);
    int ForwardButtonImageIndex() const { return FForwardButtonImageIndex; }
    void SetForwardButtonImageIndex(int v);
    bool ForwardButtonEnabled() const { return FForwardButtonnEnabled; }
    void SetForwardButtonEnabled(bool v);
    bool ForwardButtonVisible() const { return FForwardButtonVisible; }
    void SetForwardButtonVisible(bool v);
    QToolButton* BackButton() const { return FBackButton; }
    QToolButton* ForwardButton() const { return FForwardButton; }
    // Puts the buttons at the right end of the active tab.
    void PlaceButtons();

    // ---- events ----
    TDoubleClickEvent OnDoubleClick;
    TTabImageClickEvent OnTabImageClick;
    TBackButtonClickEvent OnBackButtonClick;
    TForwardButtonClickEvent OnForwardButtonClick;
    // Raised when the user selects a tab (not when a program activates one).
    std::function<void()> OnChange;
    std::function<void(Qt::MouseButton button, const QPoint& pos)> OnMouseDown;
    std::function<void(const QPoint& pos)> OnMouseMove;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // Inherited change handling: OnChange, then the buttons are placed.
    void Change();

private:
    friend class TKOLTTabBar;
    void DrawTab(QPainter& painter, int index, const QRect& rect, bool active);
    QPixmap CloseMark(bool active, bool down) const;
    QPixmap ImageOf(int index) const;

    TKOLTTabBar* m_bar;
    QList<QIcon> m_images;
    int m_tabWidth = 281;
    QString FAlwaysShowedTabString;
    QToolButton* FBackButton;
    QToolButton* FForwardButton;
    int FForwardButtonImageIndex = -1;
    int FBackButtonImageIndex = -1;
    bool FBackButtonEnabled = false;
    bool FForwardButtonVisible = false;
    QString FForwardButtonCaption;
    bool FBackButtonVisible = false;
    QString FBackButtonCaption;
    bool FForwardButtonnEnabled = false;
    QString FBackButtonHint;
    QString FForwardButtonHint;
};
