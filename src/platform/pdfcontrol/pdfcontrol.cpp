/*
 * Shows a PDF document through Poppler in a widget with a title bar, tool bar, side panels and
 * page view. Both ways of opening close the earlier document, read the file with ReadPdfDocument
 * and end in ShowDocument, which gives one shared document holder to the page view and the
 * thumbnails. The asynchronous way reads on a detached thread that shares a TPdfLoad with the
 * control; the lock in it decides whether the result is still wanted. Bookmarks, layers and
 * attachments are filled when their panel is first needed. Clicked links and bookmarks that jump
 * within the document record the page left in a backward stack, which the forward stack mirrors.
 */
#include "platform/pdfcontrol/pdfcontrol.h"

#include "platform/pdfcontrol/pdfpageview.h"

#include <poppler/qt6/poppler-annotation.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Poppler's messages while a document is read on this thread go to the list.
thread_local QStringList* t_popplerMessages = nullptr;

// Poppler has one message handler for the whole process, so the thread-local pointer decides where
// a message goes. Loads on different threads therefore do not mix their messages, and a thread
// without a collector writes to the debug output.
void PopplerMessage(const QString& message, const QVariant&)
{
    if (t_popplerMessages)
        t_popplerMessages->append(message.trimmed());
    else
        qDebug("poppler: %s", qUtf8Printable(message));
}

// Collects Poppler's messages while it lives.
class TPopplerMessages
{
public:
    // Collectors nest: the one active before is remembered and put back by the destructor. This
    // holds as long as they end in reverse order on the thread that made them, as local variables
    // do.
    TPopplerMessages()
    {
        static std::once_flag once;
        // The handler stays installed for the rest of the process, and call_once keeps two threads
        // that start their first load together from setting it twice.
        std::call_once(once, [] { Poppler::setDebugErrorFunction(&PopplerMessage, QVariant()); });
        m_outer = t_popplerMessages;
        t_popplerMessages = &Messages;
    }
    ~TPopplerMessages() { t_popplerMessages = m_outer; }
    // The distinct messages in order, at most a few of them.
    QString Text() const
    {
        constexpr int kMost = 8;
        QStringList unique;
        for (const QString& m : Messages)
            if (!m.isEmpty() && !unique.contains(m))
                unique << m;
        // Eleven distinct messages give more = 3: the first six and the last two stay, and "3
        // more" goes between them at index 6. Both the first cause and the final outcome thus
        // remain readable.
        const qsizetype more = unique.size() - kMost;
        if (more > 0) {
            unique = unique.mid(0, kMost - 2) + unique.mid(unique.size() - 2);
            unique.insert(kMost - 2, QStringLiteral("%1 more").arg(more));
        }
        return unique.join(QStringLiteral("; "));
    }
    QStringList Messages;

private:
    QStringList* m_outer = nullptr;
};

// One hook for the whole process, shared by all controls. While it is empty, addresses go to
// QDesktopServices.
std::function<bool(const QString&)>& OpenUrlHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

// Only web and mail addresses go to the desktop browser.
bool IsWebAddress(const QString& uri)
{
    // An address without a scheme gives an empty one and is refused, as are file addresses.
    const QString scheme = QUrl(uri.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The order must match the tabs added in CreatePanels, because the same index selects the name,
// the tab and the fill method.
const char* const kPanelNames[] = {"Bookmarks", "Pages", "Layer", "Attachments"};

// Poppler joins several PDF subtypes in one value: AGeom covers squares and circles, AHighlight
// also underlines and strike-outs. The text is therefore coarser than the subtype in the file.
QString AnnotSubtypeText(Poppler::Annotation::SubType t)
{
    switch (t) {
    case Poppler::Annotation::AText: return QStringLiteral("Text");
    case Poppler::Annotation::ALine: return QStringLiteral("Line");
    case Poppler::Annotation::AGeom: return QStringLiteral("Square");
    case Poppler::Annotation::AHighlight: return QStringLiteral("Highlight");
    case Poppler::Annotation::AStamp: return QStringLiteral("Stamp");
    case Poppler::Annotation::AInk: return QStringLiteral("Ink");
    case Poppler::Annotation::ALink: return QStringLiteral("Link");
    case Poppler::Annotation::ACaret: return QStringLiteral("Caret");
    case Poppler::Annotation::AFileAttachment: return QStringLiteral("FileAttachment");
    case Poppler::Annotation::ASound: return QStringLiteral("Sound");
    case Poppler::Annotation::AMovie: return QStringLiteral("Movie");
    case Poppler::Annotation::AScreen: return QStringLiteral("Screen");
    case Poppler::Annotation::AWidget: return QStringLiteral("Widget");
    case Poppler::Annotation::ARichMedia: return QStringLiteral("RichMedia");
    default: return QStringLiteral("Unknown");
    }
}

using TCancelFlag = std::shared_ptr<std::atomic<bool>>;

// A file whose reads end, as at its end, once its load is given up: Poppler
// then stops reading a long file soon after.
class TCancellableFile : public QFile
{
public:
    TCancellableFile(const QString& name, TCancelFlag cancelled) : QFile(name), m_cancelled(std::move(cancelled)) {}

protected:
    // The open mode is unbuffered, so reads come here and see the flag soon after it is set. The
    // answer is 0, not -1, so Poppler meets an end of file and not a read error.
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_cancelled->load())
            return 0;
        return QFile::readData(data, maxSize);
    }

private:
    TCancelFlag m_cancelled;
};

// What reading a file gave: the document, or the error code and reason.
struct TPdfReadResult
{
    // Null means the read failed; then Code and Reason are set. On success Code stays 0.
    std::shared_ptr<TPdfDocumentHolder> Doc;
    // Not an owner: the device belongs to the holder in Doc. It is kept here so that the worker
    // can move it to another thread.
    QIODevice* Device = nullptr; // what Doc reads from, when it reads from a device
    // 2 means the document needs a password, or another one; 1 stands for the other failures.
    int Code = 0;
    QString Reason;
};

// Reads a document; runs on any thread. With a cancel flag the file is read
// through a device that stops when the flag is set.
TPdfReadResult ReadPdfDocument(const QString& path, const QString& password, const TCancelFlag& cancelled)
{
    TPdfReadResult r;
    // Fills r and moves it out, so r must not be used after a call; each call is therefore a
    // return.
    const auto fail = [&r](int code, const QString& reason) {
        r.Code = code;
        r.Reason = reason;
        return std::move(r);
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(1, QStringLiteral("the file does not exist"));
    if (!info.isFile() || !info.isReadable())
        return fail(1, QStringLiteral("the file cannot be read"));
    if (info.size() == 0)
        return fail(1, QStringLiteral("the file is empty"));
    // Must exist before the load starts, or Poppler's messages would go to the debug output and be
    // absent from the reason.
    TPopplerMessages messages;
    // Declared before the document on purpose of order: locals end in reverse, so on an early
    // return the document goes while the device it reads from still exists.
    std::unique_ptr<TCancellableFile> device;
    std::unique_ptr<Poppler::Document> doc;
    if (cancelled) {
        device = std::make_unique<TCancellableFile>(path, cancelled);
        if (!device->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return fail(1, QStringLiteral("the file cannot be read"));
        // The one password is tried as owner and as user password, so either kind opens the
        // document.
        doc = Poppler::Document::load(device.get(), password.toUtf8(), password.toUtf8());
        // Comes before the test for a null document, because a file cut short by the flag may fail
        // to load or load damaged. Neither should be reported as a fault of the file.
        if (cancelled->load())
            return fail(1, QStringLiteral("the load was given up"));
    } else {
        doc = Poppler::Document::load(path, password.toUtf8(), password.toUtf8());
    }
    if (!doc) {
        const QString why = messages.Text();
        return fail(1, QStringLiteral("the file cannot be read as a PDF document") +
                           (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
    }
    // With a wrong or absent password Poppler still returns a document, but a locked one. It has
    // its own code so that a caller can tell this case from a damaged file.
    if (doc->isLocked())
        return fail(2, QStringLiteral("the document is protected by a password"));
    if (doc->numPages() <= 0) {
        const QString why = messages.Text();
        return fail(1, QStringLiteral("the document has no pages") +
                           (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
    }
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    // Must be taken before the next line, which moves the device into the holder and leaves this
    // pointer null.
    r.Device = device.get();
    r.Doc = std::make_shared<TPdfDocumentHolder>(std::move(doc), std::move(device));
    return r;
}

// The workers still reading, so the end of the application can stop them.
struct TRunningLoads
{
    // Guards Flags, and is the lock that waiting on Done releases.
    std::mutex Lock;
    std::condition_variable Done;
    QList<TCancelFlag> Flags;
};

TRunningLoads& RunningLoadList()
{
    // Never deleted, since a detached worker may still lock it while static objects are being
    // destroyed at exit.
    static auto* loads = new TRunningLoads; // outlives the workers
    return *loads;
}

// Waits two seconds at most; after that the application goes on closing even if a worker is still
// reading.
void StopLoadsAtExit()
{
    TPdfControl::StopRunningLoads(2000);
}

} // namespace

// One OpenFileAsync: the worker fills the result and hands it to the control
// while the control still wants it.
struct TPdfLoad
{
    // Path and Password are set before the thread starts and not changed afterwards, so they are
    // read without the lock. The control and the worker both hold the load by shared pointer, so
    // either may finish first.
    QString Path;
    QString Password;
    // Each load has its own flag, so giving up one leaves other loads running.
    TCancelFlag Cancelled = std::make_shared<std::atomic<bool>>(false);
    std::mutex Lock;
    TPdfControl* Receiver = nullptr; // under Lock; null once given up
    TPdfReadResult Result;           // the worker's until it hands it over
};

QString TPdfLinkInfo::KindText() const
{
    switch (Kind) {
    case lkGoTo: return QStringLiteral("goto");
    case lkGoToR: return QStringLiteral("gotor");
    case lkUri: return QStringLiteral("uri");
    case lkLaunch: return QStringLiteral("launch");
    default: return QStringLiteral("other");
    }
}

// Pages are written from 1, and an unknown destination counts as page 1. Index 4 gives ":5" for a
// link inside the document and the file name followed by ":5" for one into another file; index -1
// gives ":1".
QString TPdfLinkInfo::LinkData() const
{
    const QString page = QString::number(DestPageIndex >= 0 ? DestPageIndex + 1 : 1);
    switch (Kind) {
    case lkGoTo: return QStringLiteral(":") + page;
    case lkGoToR: return FileName + QStringLiteral(":") + page;
    case lkUri: return Uri;
    case lkLaunch: return FileName;
    default: return QString();
    }
}

// Applies to every control in the process. An empty function brings back the desktop's own
// handling.
void TPdfControl::SetOpenUrlHook(std::function<bool(const QString& url)> hook)
{
    OpenUrlHook() = std::move(hook);
}

TPdfControl::TPdfControl(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PdfControl"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_titleBar = new QLabel(this);
    m_titleBar->setObjectName(QStringLiteral("TitleBar"));
    m_titleBar->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(m_titleBar);
    CreateToolBar();
    lay->addWidget(m_toolBar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("PanelSplitter"));
    split->setChildrenCollapsible(false);
    // The panels are made and added before the view because the splitter places its children in
    // the order they are added.
    CreatePanels();
    split->addWidget(m_panels);
    m_view = new TPdfPageView(split);
    split->addWidget(m_view);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    lay->addWidget(split, 1);
    m_panels->hide();

    // The view asks for annotations through this callback, so its indexes are those of
    // GetPageAnnots, which SetAnnotMarked also uses.
    m_view->AnnotsOfPage = [this](int p) { return GetPageAnnots(p); };
    connect(m_view, &TPdfPageView::CurrentPageChanged, this, [this](int) {
        UpdatePageBox();
        emit PageChange();
    });
    connect(m_view, &TPdfPageView::LinkClicked, this, [this](const TPdfLinkInfo& l) { ClickLink(l); });
    connect(m_view, &TPdfPageView::ScaleChanged, this, [this] { UpdateZoomLabel(); });
    connect(m_view, &TPdfPageView::ZoomWheel, this, [this](int steps, const QPoint& at) { ZoomBy(steps, at); });
    UpdatePageBox();
    UpdateZoomLabel();
}

TPdfControl::~TPdfControl()
{
    // Takes the control out of the load, so the worker cannot post to a destroyed object. A call
    // already queued is dropped by Qt together with its receiver.
    AbandonLoad();
}

// The order of appending to m_buttons fixes the index that ShowToolbarButton takes: 4 is the
// first-page button, 6 the page box, 7 the page count, 15 the panels button. A new entry belongs
// at the end, or the later indexes shift.
void TPdfControl::CreateToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    // Indexes 0-3 (open, save, print, mail) have no button here: a document is read only.
    for (int i = 0; i < 4; ++i)
        m_buttons.append(nullptr);
    auto add = [this](const QString& text, const char* name, std::function<void()> fn) {
        QAction* a = m_toolBar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
        m_buttons.append(a);
        return a;
    };
    add(QStringLiteral("|<"), "btnFirstPage", [this] { GoToPage(0); });
    // With facing pages the buttons move two pages at a time. GoToPage ignores a target outside
    // the document, so no check is needed at either end.
    add(QStringLiteral("<"), "btnPrevPage", [this] { GoToPage(CurPage() - std::max(1, LayoutFacingCount() >= 2 ? 2 : 1)); });
    m_pageBox = new QLineEdit(m_toolBar);
    m_pageBox->setObjectName(QStringLiteral("edtPage"));
    m_pageBox->setFixedWidth(50);
    m_pageBox->setValidator(new QIntValidator(1, 1000000, m_pageBox));
    // The box counts from 1 and GoToPage from 0. The validator's upper bound is not the page
    // count; a number past the last page is dropped by GoToPage.
    connect(m_pageBox, &QLineEdit::returnPressed, this, [this] { GoToPage(m_pageBox->text().toInt() - 1); });
    m_buttons.append(m_toolBar->addWidget(m_pageBox));
    m_pageCountLabel = new QLabel(m_toolBar);
    m_pageCountLabel->setObjectName(QStringLiteral("lblPageCount"));
    m_buttons.append(m_toolBar->addWidget(m_pageCountLabel));
    add(QStringLiteral(">"), "btnNextPage", [this] { GoToPage(CurPage() + (LayoutFacingCount() >= 2 ? 2 : 1)); });
    add(QStringLiteral(">|"), "btnLastPage", [this] { GoToPage(PageCount() - 1); });
    add(QStringLiteral("-"), "btnZoomOut", [this] { ZoomBy(-1, m_view->viewport()->rect().center()); });
    add(QStringLiteral("+"), "btnZoomIn", [this] { ZoomBy(1, m_view->viewport()->rect().center()); });
    // Named, not "100%": the zoom label beside it shows the zoom in use.
    QAction* actualSize = add(QStringLiteral("Actual Size"), "btnActualSize", [this] { SetZoomLevel(0); });
    add(QStringLiteral("Fit Page"), "btnFitPage", [this] { SetZoomLevel(1); });
    add(QStringLiteral("Fit Width"), "btnFitWidth", [this] { SetZoomLevel(2); });
    add(QStringLiteral("Panels"), "btnPanels", [this] { ShowNavigationPanels(!NavigationPanelsVisible()); });
    // The zoom in use, between "+" and "100%" (tool-bar index 16, after the buttons).
    m_zoomLabel = new QLabel(m_toolBar);
    m_zoomLabel->setObjectName(QStringLiteral("lblZoom"));
    // Reserves room for the widest text, 6400 being the zoom limit, so the buttons after it do not
    // shift as the number changes.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral(" 6400% ")));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    // Placed before "Actual Size" on the bar but appended last to the list, so the indexes of the
    // earlier buttons stay as they are.
    m_buttons.append(m_toolBar->insertWidget(actualSize, m_zoomLabel));
}

// A PDF point is 1/72 inch, so 100% means 72 points fill one logical inch of the screen. At 96 dpi
// a scale of 1 gives 7200 / 96 = 75%; at 144 dpi a scale of 2 gives 100%.
int TPdfControl::ZoomPercent() const
{
    return qRound(EffectiveScale() * 7200.0 / m_view->logicalDpiX());
}

void TPdfControl::ZoomBy(int steps, const QPoint& anchor)
{
    if (steps == 0)
        return;
    // Starts from the zoom really in use, so the first step after Fit Page or Fit Width continues
    // from what is on screen.
    int zoom = ZoomPercent();
    // The added 1 makes a step down undo a step up in spite of integer division: 100 becomes 126,
    // and 126 * 4 / 5 is 100 again. Without it 125 would also work, but 101 would go to 126 and
    // back to 100. At the limits of 10 and 6400 the steps stop being exact opposites.
    for (int i = 0; i < std::abs(steps); ++i)
        zoom = steps > 0 ? std::min(6400, zoom * 5 / 4 + 1) : std::max(10, zoom * 4 / 5);
    // Replaces a fit level of 1 or 2 with a percentage, so the fit mode is left.
    m_zoomLevel = zoom;
    m_view->ZoomAt(zoom, anchor);
    UpdateZoomLabel();
}

void TPdfControl::UpdateZoomLabel()
{
    m_zoomLabel->setText(m_doc ? QString::number(ZoomPercent()) + u'%' : QString());
}

void TPdfControl::CreatePanels()
{
    m_panels = new QTabWidget(this);
    m_panels->setObjectName(QStringLiteral("NavigationPanels"));
    m_panels->setMinimumWidth(150);
    m_outline = new QTreeWidget(m_panels);
    m_outline->setObjectName(QStringLiteral("Bookmarks"));
    m_outline->setHeaderHidden(true);
    connect(m_outline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* i) { OnOutlineActivated(i); });
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { OnOutlineActivated(i); });
    m_panels->addTab(m_outline, QStringLiteral("Bookmarks"));

    m_thumbnails = new QListView(m_panels);
    m_thumbnails->setObjectName(QStringLiteral("Pages"));
    m_thumbnails->setUniformItemSizes(true);
    m_thumbnails->setIconSize(QSize(96, 96));
    // The view does not own its model, so the parent set on the next line is what deletes it.
    m_thumbModel = new TPdfThumbnailModel;
    m_thumbModel->setParent(m_thumbnails);
    m_thumbnails->setModel(m_thumbModel);
    // Rows of the thumbnail model are page indexes.
    connect(m_thumbnails, &QListView::clicked, this, [this](const QModelIndex& i) { GoToPage(i.row()); });
    m_panels->addTab(m_thumbnails, QStringLiteral("Pages"));

    m_layers = new QTreeView(m_panels);
    m_layers->setObjectName(QStringLiteral("Layer"));
    m_layers->setHeaderHidden(true);
    m_panels->addTab(m_layers, QStringLiteral("Layer"));

    m_attachments = new QListWidget(m_panels);
    m_attachments->setObjectName(QStringLiteral("Attachments"));
    m_panels->addTab(m_attachments, QStringLiteral("Attachments"));

    // Index 1 has no case because the thumbnails get their document in ShowDocument. The fill
    // methods do nothing when already filled or when no document is open.
    connect(m_panels, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 0)
            FillOutline();
        else if (i == 2)
            FillLayers();
        else if (i == 3)
            FillAttachments();
    });
}

// ---------------------------------------------------------------- document

bool TPdfControl::OpenFile(const QString& path, const QString& password)
{
    // The earlier document is closed first, so a failed open leaves the control empty.
    CloseFile();
    m_lastError.clear();
    // Without a cancel flag the read runs to its end on the calling thread and blocks it.
    TPdfReadResult r = ReadPdfDocument(path, password, nullptr);
    return ShowDocument(path, std::move(r.Doc), r.Code, r.Reason);
}

void TPdfControl::OpenFileAsync(const QString& path, const QString& password, std::function<void(bool)> done)
{
    CloseFile();
    m_lastError.clear();
    // Must follow CloseFile, which clears the callback of the earlier load. The new callback is
    // dropped without a call if this load is given up.
    m_loadDone = std::move(done);
    // A static initialiser, so the exit routine is registered once however many files are opened.
    static const bool exitHook = [] {
        qAddPostRoutine(&StopLoadsAtExit);
        return true;
    }();
    Q_UNUSED(exitHook);
    auto load = std::make_shared<TPdfLoad>();
    load->Path = path;
    load->Password = password;
    load->Receiver = this;
    m_load = load;
    setCursor(Qt::BusyCursor);
    {
        // The flag is listed before the thread starts, so StopRunningLoads cannot miss a worker
        // that is just beginning.
        TRunningLoads& running = RunningLoadList();
        std::lock_guard<std::mutex> g(running.Lock);
        running.Flags.append(load->Cancelled);
    }
    std::thread([load]() mutable {
        const TCancelFlag flag = load->Cancelled;
        TPdfReadResult r = ReadPdfDocument(load->Path, load->Password, flag);
        {
            // Held over both the test and the posting. AbandonLoad needs the same lock to clear
            // Receiver, so the control cannot be destroyed between the two.
            std::lock_guard<std::mutex> g(load->Lock);
            // The move to the UI thread has to happen here, since Qt lets an object be pushed to
            // another thread only from the thread it lives in.
            if (load->Receiver) {
                // The device is used, and deleted, on the UI thread from now on.
                if (r.Device && QCoreApplication::instance())
                    r.Device->moveToThread(QCoreApplication::instance()->thread());
                load->Result = std::move(r);
                TPdfControl* receiver = load->Receiver;
                QMetaObject::invokeMethod(
                    receiver, [receiver, load] { receiver->FinishLoad(load); }, Qt::QueuedConnection);
            }
        }
        // A document nobody wants any more goes here, before the worker counts as stopped.
        r = TPdfReadResult();
        // Dropped before the flag leaves the list, so a wait in StopRunningLoads also covers
        // freeing an unwanted document. A wanted result lives on in the queued call.
        load.reset();
        TRunningLoads& running = RunningLoadList();
        std::lock_guard<std::mutex> g(running.Lock);
        // Shared pointers compare by address, so this removes the worker's own flag and not
        // another with the same value.
        running.Flags.removeOne(flag);
        running.Done.notify_all();
    }).detach();
}

void TPdfControl::FinishLoad(const std::shared_ptr<TPdfLoad>& load)
{
    // A call queued just before its load was given up still arrives, perhaps when another file is
    // already loading. The comparison discards it.
    if (m_load != load)
        return;
    m_load.reset();
    unsetCursor();
    TPdfReadResult r;
    {
        std::lock_guard<std::mutex> g(load->Lock);
        load->Receiver = nullptr;
        r = std::move(load->Result);
    }
    // Moved to a local because a slot of the signals below may start another load and set
    // m_loadDone anew. For the same reason m_load is cleared before them.
    const std::function<void(bool)> done = std::move(m_loadDone);
    m_loadDone = nullptr;
    const bool opened = ShowDocument(load->Path, std::move(r.Doc), r.Code, r.Reason);
    emit OpenFinished(opened);
    if (done)
        done(opened);
}

// Does not wait for the worker: it is cut off from the control at once and ends by itself when it
// next sees the flag. The load's callback is never called.
void TPdfControl::AbandonLoad()
{
    m_loadDone = nullptr;
    if (!m_load)
        return;
    {
        std::lock_guard<std::mutex> g(m_load->Lock);
        m_load->Receiver = nullptr;
    }
    m_load->Cancelled->store(true);
    m_load.reset();
    unsetCursor();
}

// Counts the workers of all controls, including those whose load was given up but which have not
// ended yet.
int TPdfControl::RunningLoads()
{
    TRunningLoads& running = RunningLoadList();
    std::lock_guard<std::mutex> g(running.Lock);
    return int(running.Flags.size());
}

bool TPdfControl::StopRunningLoads(int msecs)
{
    TRunningLoads& running = RunningLoadList();
    std::unique_lock<std::mutex> g(running.Lock);
    // Controls stay attached to their loads here, unlike in AbandonLoad, so a load stopped this
    // way can still be reported to its control as failed.
    for (const TCancelFlag& f : running.Flags)
        f->store(true);
    // The wait releases the lock, which the workers need to remove their flags. The result is
    // false if a worker is still running when the time is up.
    return running.Done.wait_for(g, std::chrono::milliseconds(msecs), [&running] { return running.Flags.isEmpty(); });
}

bool TPdfControl::ShowDocument(const QString& path, std::shared_ptr<TPdfDocumentHolder> doc, int errorCode,
                               const QString& reason)
{
    // Both callers have already run CloseFile, so the control stays empty after an error.
    if (!doc) {
        m_lastError = reason;
        emit ErrorOccured(errorCode, reason + QStringLiteral(": ") + path);
        return false;
    }
    m_doc = std::move(doc);
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_titleBar->setText(QFileInfo(path).fileName());
    // Lets each panel be filled again for the new document. The panel in view is filled below; the
    // others wait until they are chosen.
    m_outlineFilled = m_attachmentsFilled = m_layersFilled = false;
    m_outline->clear();
    m_attachments->clear();
    m_layers->setModel(nullptr);
    m_thumbModel->SetDocument(m_doc);
    m_view->SetDocument(m_doc);
    const int panel = m_panels->currentIndex();
    if (!m_panels->isHidden()) {
        if (panel == 0)
            FillOutline();
        else if (panel == 2)
            FillLayers();
        else if (panel == 3)
            FillAttachments();
    }
    UpdatePageBox();
    UpdateZoomLabel();
    return true;
}

// Also gives up a load in progress. The last error is kept, and the two open methods clear it
// themselves.
void TPdfControl::CloseFile()
{
    AbandonLoad();
    m_view->SetDocument(nullptr);
    m_thumbModel->SetDocument(nullptr);
    m_outline->clear();
    m_attachments->clear();
    // The layer model belongs to the Poppler document, so the view must let go of it before m_doc
    // is released.
    m_layers->setModel(nullptr);
    m_doc.reset();
    m_filePath.clear();
    m_titleBar->clear();
    // The stacks hold page indexes, which mean nothing in another document.
    m_backward.clear();
    m_forward.clear();
    UpdatePageBox();
    UpdateZoomLabel();
}

bool TPdfControl::IsOpen() const
{
    return m_doc != nullptr;
}

int TPdfControl::PageCount() const
{
    return m_doc ? m_doc->PageCount() : 0;
}

// -1 when no document is open; PushHistory relies on this to skip such a page.
int TPdfControl::CurPage() const
{
    return m_doc ? m_view->CurrentPage() : -1;
}

// A page outside the document is ignored, not moved to the nearest valid one.
void TPdfControl::GoToPage(int pageIndex)
{
    if (!m_doc || pageIndex < 0 || pageIndex >= PageCount())
        return;
    m_view->GoToPage(pageIndex);
}

QSizeF TPdfControl::PageSize(int pageIndex) const
{
    return m_doc ? m_doc->PageSize(pageIndex) : QSizeF();
}

QString TPdfControl::GetPageText(int pageIndex) const
{
    if (!m_doc)
        return QString();
    Poppler::Page* p = m_doc->Page(pageIndex);
    // An empty rectangle asks Poppler for the text of the whole page.
    return p ? p->text(QRectF()) : QString();
}

int TPdfControl::RenderedPageCount() const
{
    return m_doc ? m_doc->RenderCount() : 0;
}

// ---------------------------------------------------------------- view

void TPdfControl::SetLayoutShowMode(int showMode, int facingCount)
{
    // Mode 1 is continuous and other values show single rows; a facing count of 2 or more gives
    // two columns, anything lower one.
    m_view->SetLayout(showMode == 1, facingCount >= 2 ? 2 : 1);
}

int TPdfControl::LayoutShowMode() const
{
    return m_view->Continuous() ? 1 : 0;
}

int TPdfControl::LayoutFacingCount() const
{
    return m_view->Columns();
}

void TPdfControl::SetZoomLevel(int zoom)
{
    // 0 is actual size, 1 fits the page, 2 fits the width, and larger values are percentages such
    // as those ZoomBy stores. Negative values count as 0.
    m_zoomLevel = zoom < 0 ? 0 : zoom;
    m_view->SetZoom(m_zoomLevel);
    UpdateZoomLabel();
}

double TPdfControl::EffectiveScale() const
{
    return m_view->Scale();
}

void TPdfControl::UpdatePageBox()
{
    const int n = PageCount();
    m_pageBox->setText(n > 0 ? QString::number(CurPage() + 1) : QString());
    m_pageCountLabel->setText(QStringLiteral(" / ") + QString::number(n) + QStringLiteral(" "));
}

// ---------------------------------------------------------------- panels and bars

void TPdfControl::ShowNavigationPanels(bool show)
{
    m_panels->setVisible(show);
    // Showing the panels again on the same tab sends no currentChanged, so a document opened while
    // they were hidden is filled in here.
    if (show) {
        const int i = m_panels->currentIndex();
        if (i == 0)
            FillOutline();
        else if (i == 2)
            FillLayers();
        else if (i == 3)
            FillAttachments();
    }
}

void TPdfControl::ShowNavPanelByString(const QString& panelName)
{
    for (int i = 0; i < 4; ++i) {
        if (panelName.compare(QLatin1String(kPanelNames[i]), Qt::CaseInsensitive) == 0) {
            // May already fill the panel through currentChanged; the filled flags turn the second
            // request from ShowNavigationPanels into nothing. An unknown name changes nothing at
            // all.
            m_panels->setCurrentIndex(i);
            ShowNavigationPanels(true);
            return;
        }
    }
}

bool TPdfControl::NavigationPanelsVisible() const
{
    // Tests the panels' own hidden state, so the answer is right even while the control or its
    // window is not on screen.
    return !m_panels->isHidden();
}

QString TPdfControl::CurrentNavPanel() const
{
    return NavigationPanelsVisible() ? QString::fromLatin1(kPanelNames[m_panels->currentIndex()]) : QString();
}

void TPdfControl::ShowTitleBar(bool show)
{
    m_titleBar->setVisible(show);
}

bool TPdfControl::TitleBarVisible() const
{
    return !m_titleBar->isHidden();
}

void TPdfControl::ShowToolbarButton(int index, bool show)
{
    if (index >= 0 && index < m_buttons.size() && m_buttons[index])
        m_buttons[index]->setVisible(show);
}

bool TPdfControl::ToolbarButtonVisible(int index) const
{
    return index >= 0 && index < m_buttons.size() && m_buttons[index] && m_buttons[index]->isVisible();
}

void TPdfControl::FillOutline()
{
    if (m_outlineFilled || !m_doc)
        return;
    // Set even if the outline proves empty, so a document without bookmarks is asked once.
    m_outlineFilled = true;
    std::function<void(const QVector<Poppler::OutlineItem>&, QTreeWidgetItem*)> add =
        [&](const QVector<Poppler::OutlineItem>& items, QTreeWidgetItem* parent) {
            for (const Poppler::OutlineItem& o : items) {
                auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_outline);
                it->setText(0, o.name());
                int page = -1;
                if (QSharedPointer<const Poppler::LinkDestination> d = o.destination()) {
                    page = d->pageNumber() - 1;
                    // A bookmark may name its destination instead of giving a page; the name is
                    // then looked up in the document. If that fails too, the page stays negative
                    // and activating the bookmark does not jump.
                    if (page < 0 && !d->destinationName().isEmpty())
                        if (auto named = m_doc->Doc()->linkDestination(d->destinationName()))
                            page = named->pageNumber() - 1;
                }
                // These three roles are what OnOutlineActivated reads back: page index, other
                // file, address.
                it->setData(0, Qt::UserRole, page);
                it->setData(0, Qt::UserRole + 1, o.externalFileName());
                it->setData(0, Qt::UserRole + 2, o.uri());
                if (o.hasChildren())
                    add(o.children(), it);
                it->setExpanded(o.isOpen());
            }
        };
    add(m_doc->Doc()->outline(), nullptr);
}

// Reads the document and not the tree, so it works before the Bookmarks panel is filled. Each
// level is indented by two spaces: a title at depth 2 starts with four.
QStringList TPdfControl::OutlineTitles() const
{
    QStringList result;
    if (!m_doc)
        return result;
    std::function<void(const QVector<Poppler::OutlineItem>&, int)> walk = [&](const QVector<Poppler::OutlineItem>& items,
                                                                               int depth) {
        for (const Poppler::OutlineItem& o : items) {
            result.append(QString(depth * 2, u' ') + o.name());
            if (o.hasChildren())
                walk(o.children(), depth + 1);
        }
    };
    walk(m_doc->Doc()->outline(), 0);
    return result;
}

void TPdfControl::OnOutlineActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString external = item->data(0, Qt::UserRole + 1).toString();
    const QString uri = item->data(0, Qt::UserRole + 2).toString();
    const int page = item->data(0, Qt::UserRole).toInt();
    // Another file takes precedence over an address, and an address over a page. The page goes out
    // counted from 0, with an unknown one sent as 0.
    if (!external.isEmpty()) {
        emit DoGoToRAction(external, QString::number(std::max(0, page)));
    } else if (!uri.isEmpty()) {
        if (IsWebAddress(uri))
            OpenUrlHook() ? OpenUrlHook()(uri) : QDesktopServices::openUrl(QUrl(uri));
    } else if (page >= 0 && page != CurPage()) {
        // The page must be recorded before GoToPage changes it. A new jump clears the forward
        // stack, since its pages no longer follow from here.
        PushHistory(CurPage(), m_backward);
        m_forward.clear();
        GoToPage(page);
    }
}

void TPdfControl::FillAttachments()
{
    if (m_attachmentsFilled || !m_doc)
        return;
    m_attachmentsFilled = true;
    m_attachments->addItems(AttachmentNames());
}

QStringList TPdfControl::AttachmentNames() const
{
    QStringList names;
    if (!m_doc || !m_doc->Doc()->hasEmbeddedFiles())
        return names;
    // The document owns these objects, so they are not deleted here.
    for (Poppler::EmbeddedFile* f : m_doc->Doc()->embeddedFiles())
        names.append(f->name());
    return names;
}

void TPdfControl::FillLayers()
{
    if (m_layersFilled || !m_doc)
        return;
    m_layersFilled = true;
    if (m_doc->Doc()->hasOptionalContent())
        m_layers->setModel(m_doc->Doc()->optionalContentModel());
}

// ---------------------------------------------------------------- links and annotations

int NamedDestinationPageOf(const QString& pdfFile, const QString& name)
{
    // -1 is the answer for every failure: no name, no such file, a document that cannot be read or
    // is locked, or an unknown destination.
    if (name.isEmpty() || !QFileInfo(pdfFile).isFile())
        return -1;
    TPopplerMessages messages;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdfFile);
    if (!doc || doc->isLocked())
        return -1;
    std::unique_ptr<Poppler::LinkDestination> dest = doc->linkDestination(name);
    const int page = dest ? dest->pageNumber() : 0;
    // Poppler counts pages from 1: in a file of 10 pages, page 3 gives 2, while 0 and 11 give -1.
    return page > 0 && page <= doc->numPages() ? page - 1 : -1;
}

QList<TPdfLinkInfo> TPdfControl::GetPageLinks(int pageIndex) const
{
    if (!m_doc || pageIndex < 0 || pageIndex >= PageCount())
        return {};
    return m_doc->Links(pageIndex);
}

QList<TPdfAnnot> TPdfControl::GetPageAnnots(int pageIndex) const
{
    QList<TPdfAnnot> result;
    if (!m_doc)
        return result;
    Poppler::Page* p = m_doc->Page(pageIndex);
    if (!p)
        return result;
    // Link annotations come in page order as the links do.
    const QList<TPdfLinkInfo>& links = m_doc->Links(pageIndex);
    // Counts link annotations alone: for text, link, highlight, link the two links get LinkIndex 0
    // and 1. If there are more link annotations than links, the rest keep the default.
    int link = 0;
    for (const std::unique_ptr<Poppler::Annotation>& a : p->annotations()) {
        TPdfAnnot t;
        t.Subtype = AnnotSubtypeText(a->subType());
        // The boundary is in fractions of the page size; normalized() turns a rectangle with
        // negative width or height the right way round.
        t.Area = a->boundary().normalized();
        if (a->subType() == Poppler::Annotation::ALink && link < links.size())
            t.LinkIndex = link++;
        result.append(t);
    }
    return result;
}

void TPdfControl::SetAnnotMarked(int pageIndex, int annotIndex, bool marked)
{
    if (marked)
        m_view->Marked.insert({pageIndex, annotIndex});
    else
        m_view->Marked.remove({pageIndex, annotIndex});
    m_view->viewport()->update();
}

bool TPdfControl::AnnotMarked(int pageIndex, int annotIndex) const
{
    return m_view->Marked.contains({pageIndex, annotIndex});
}

void TPdfControl::ClickLink(const TPdfLinkInfo& link)
{
    bool cancel = false;
    // The owner hears of the click first and may set cancel to stop what follows. The flag is a
    // local read straight afterwards, so the slot must be connected directly, not queued.
    emit HyperLink(this, link.KindText(), link.LinkData(), link, &cancel);
    if (cancel)
        return;
    switch (link.Kind) {
    case TPdfLinkInfo::lkGoTo:
        if (link.DestPageIndex >= 0 && link.DestPageIndex != CurPage()) {
            PushHistory(CurPage(), m_backward);
            m_forward.clear();
            GoToPage(link.DestPageIndex);
        }
        break;
    case TPdfLinkInfo::lkGoToR:
        // A named destination is passed as its name, otherwise the page as a number counted from
        // 0, unlike LinkData, which counts from 1.
        emit DoGoToRAction(link.FileName, link.DestName.isEmpty() ? QString::number(std::max(0, link.DestPageIndex))
                                                                   : link.DestName);
        break;
    case TPdfLinkInfo::lkUri:
        if (IsWebAddress(link.Uri))
            OpenUrlHook() ? OpenUrlHook()(link.Uri) : QDesktopServices::openUrl(QUrl(link.Uri.trimmed()));
        break;
    default:
        // Launch actions are left to the owner of the control; nothing is run here.
        break;
    }
}

// ---------------------------------------------------------------- own history

void TPdfControl::PushHistory(int page, QList<int>& stack)
{
    // Skips -1, which means no document, and a page already on top, so going back does not appear
    // to stand still.
    if (page >= 0 && (stack.isEmpty() || stack.last() != page))
        stack.append(page);
}

void TPdfControl::GoBackwardStack()
{
    if (m_backward.isEmpty())
        return;
    // On page 7 with a backward stack of 2, 5 this puts 7 on the forward stack, goes to 5 and
    // leaves 2. The push must come first, while CurPage is still 7.
    PushHistory(CurPage(), m_forward);
    GoToPage(m_backward.takeLast());
}

void TPdfControl::GoForwardStack()
{
    if (m_forward.isEmpty())
        return;
    // The mirror of GoBackwardStack. Neither method clears the other stack, so one can step back
    // and forth along the same path.
    PushHistory(CurPage(), m_backward);
    GoToPage(m_forward.takeLast());
}
