/*
 * Builds the main window in code and runs its life from construction to teardown. The constructor
 * creates the controls and then the services in FormCreate; the first show runs FormShow, which
 * reads the command line and chooses between desktop and online mode. Closing first stops running
 * work, and the destructor frees what points into the parser before the parser itself. Pane
 * commands change visibility and then recompute heights or widths from stored numbers. Several
 * steps pump the event loop, so handlers can run in the middle of them.
 */
#include "mainwindow/mainwindow.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/base/quitsignals.h"
#include "core/base/savefile.h"
#include "core/base/writefailures.h"
#include "core/common/commonfile.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lang/programlog.h"
#include "core/settings/settings.h"
#include "mainwindow/dialogs/aboutsplash.h"
#include "mainwindow/dialogs/cleartoccache.h"
#include "mainwindow/configfile.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/flypanel.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/dialogs/selecttoclang.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/online/repeatedfailure.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/dialogs/pdflinks.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/stubs_review.h"
#include "mainwindow/mainwindow_reviewhost.h"
#include "review/windows/frmflownotestasks.h"
#include "review/windows/notestaskshost.h"
#include "review/annotationws.h"
#include "review/reviewsettings.h"
#include "treeviews/studyview.h"
#include "treeviews/filterengine.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "treeviews/folderview.h"
#include "treeviews/stfoutline.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/propertiesdispatch.h"
#include "properties/toplineinfo.h"
#include "treeviews/tocexports.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QAction>

#include <array>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBrowser>
#include <QThread>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

// Set by the first window constructed and cleared by the destructor of that same window, so a
// second instance does not take it over.
TFrmMain* FrmMain = nullptr;

namespace {

// The pane arithmetic adds and subtracts these heights, as in ApplistHeight, and the same
// constants fix the heights of the widgets. Changing a widget's height without its constant would
// make the computed list height wrong.
constexpr int kStripHeight = 24;
constexpr int kSRHeight = 160;
constexpr int kThinLeftWidth = 26;

// Returns the pointer with its own type, so a control can be created, named and assigned to its
// field in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QFrame* panel(QWidget* parent, const char* name)
{
    auto* f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// SP_CustomBase serves as the mark for no icon; such a button shows its text. The text also
// becomes the tooltip, which keeps an icon button understandable.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto* b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    if (icon != QStyle::SP_CustomBase)
        b->setIcon(QApplication::style()->standardIcon(icon));
    return b;
}

// The five checkable review filter buttons of a tree tool bar, tags 1-5; the
// approved one (tag 5) hidden. Image: tag - 1 up, tag + 4 down.
void ReviewFilterButtons(QToolBar* bar, std::initializer_list<const char*> names,
                         std::initializer_list<QToolButton**> fields)
{
    // Indexed by tag - 1, so a call may pass at most five names. The list of fields must be as
    // long as the list of names, because the loop advances both together and tests just the names.
    static const QString captions[] = {QStringLiteral("Not Reviewed"), QStringLiteral("Has Notes"),
                                       QStringLiteral("Has Tasks"), QStringLiteral("Mine"),
                                       QStringLiteral("Approved")};
    auto field = fields.begin();
    int tag = 1;
    for (const char* name : names) {
        QToolButton* b = toolButton(bar, name, captions[tag - 1]);
        b->setCheckable(true);
        b->setProperty("Tag", tag);
        b->setProperty("ImageIndex", tag - 1);
        b->setIcon(ImageListReviewFilters().value(tag - 1));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        QAction* a = bar->addWidget(b);
        // The window is looked up at click time through the button, since this free function has
        // no window to capture. The button is passed on as the sender.
        QObject::connect(b, &QToolButton::clicked, b, [b] {
            if (auto* frm = qobject_cast<TFrmMain*>(b->window()))
                frm->tbtnFNotReviewedClick(b);
        });
        // A tool bar shows a widget through its action, so the action is hidden here and not the
        // button.
        if (tag == 5)
            a->setVisible(false);
        **field = b;
        ++field;
        ++tag;
    }
}

QAction* action(QObject* parent, const char* name, const QString& text)
{
    auto* a = named(new QAction(text, parent), name);
    return a;
}

TVirtualStringTreeView* tree(QWidget* parent, const char* name)
{
    auto* t = named(new TVirtualStringTreeView(parent), name);
    t->setHeaderHidden(true);
    return t;
}

QTreeWidget* listView(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* l = named(new QTreeWidget(parent), name);
    l->setRootIsDecorated(false);
    l->setHeaderLabels(columns);
    return l;
}

// Menu texts carry "&" for the shortcut letter; in a tooltip it would show as a plain character.
QString withoutAmpersands(QString s)
{
    return s.remove(QLatin1Char('&'));
}

} // namespace

// True just for a handshake whose table-of-contents function uses the web protocol. A null
// message, or one that could not be read and so has no FnGetToC, counts as not online, so callers
// need no check of their own.
bool IsOnlineHandshake(const THandshakeMsg* msg)
{
    return msg && msg->FnGetToC && msg->FnGetToC->ProtocolType == ptWWW;
}

// The controls must exist before FormCreate, which binds trees, menus and services to them. The
// arguments are just stored here; ReadCommandLine uses them at the first show.
TFrmMain::TFrmMain(const QStringList& args, QWidget* parent) : QMainWindow(parent), CommandLineArgs(args)
{
    setObjectName(QStringLiteral("FrmMain"));
    CreateControls();
    SetupDocumentTabs();
    SetPropertiesHost(this);
    FormCreate();
    if (!FrmMain)
        FrmMain = this;
}

// FormDestroy runs while the child widgets still exist, because Qt deletes them in the base
// destructor after this body. The global pointers are cleared only when they refer to this window.
TFrmMain::~TFrmMain()
{
    FormDestroy();
    if (PropertiesHost() == this)
        SetPropertiesHost(nullptr);
    if (FrmMain == this)
        FrmMain = nullptr;
}

// ------------------------------------------------------------------ controls

void TFrmMain::CreateMenus()
{
    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    setMenuBar(MainMenu1);

    actOpen = action(this, "actOpen", QStringLiteral("&Open Application/Sequence..."));
    actOpen->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    actOpenEAEU = action(this, "actOpenEAEU", QStringLiteral("Open EAEU"));
    actOpenEAEU->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(); });
    connect(actOpenEAEU, &QAction::triggered, this, [this] { actOpenEAEUExecute(); });

    File1 = named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
    // The menu entry is an action of its own that copies the text and triggers actOpen, so hiding
    // or disabling one of the two does not affect the other.
    OpenO1 = File1->addAction(actOpen->text());
    OpenO1->setObjectName(QStringLiteral("OpenO1"));
    connect(OpenO1, &QAction::triggered, actOpen, &QAction::trigger);
    mniOpenEAEU1 = File1->addAction(actOpenEAEU->text());
    mniOpenEAEU1->setObjectName(QStringLiteral("mniOpenEAEU1"));
    connect(mniOpenEAEU1, &QAction::triggered, actOpenEAEU, &QAction::trigger);
    // A separate menu action does not follow the state of the shared one. This carries over the
    // enabled state, which SetOpenCommandsVisible switches off for online mode.
    connect(actOpenEAEU, &QAction::changed, this, [this] { mniOpenEAEU1->setEnabled(actOpenEAEU->isEnabled()); });
    mniDiscoverSubmissions1 = named(File1->addAction(QStringLiteral("Discover Submissions...")), "mniDiscoverSubmissions1");
    AddInprogressSequence1 = named(File1->addAction(QStringLiteral("&Add Sequence...")), "AddInprogressSequence1");
    AddInprogressSequence1->setEnabled(false); // until an application is open
    connect(AddInprogressSequence1, &QAction::triggered, this, [this] { AddInprogressSequence1Click(); });
    MyBriefcase1 = named(File1->addAction(QStringLiteral("&Bookmarks")), "MyBriefcase1");
    MyBriefcase1->setVisible(false);
    // BuildReopenMenu counts positions in this menu: six entries up to and including N1 come
    // before the reopen entries, N2 and Exit after them. Adding or removing an entry here means
    // adjusting the numbers there.
    named(File1->addSeparator(), "N1");
    named(File1->addSeparator(), "N2");
    ExitX1 = named(File1->addAction(QStringLiteral("E&xit")), "ExitX1");
    connect(ExitX1, &QAction::triggered, this, [this] { ExitX1Click(); });

    View1 = named(MainMenu1->addMenu(QStringLiteral("&View")), "View1");
    TOC1 = named(View1->addAction(QStringLiteral("Table of &Content")), "TOC1");
    HierarchicView = named(View1->addAction(QStringLiteral("&Hierarchical Display")), "HierarchicView");
    HierarchicView->setCheckable(true);
    SequenceView = named(View1->addAction(QStringLiteral("&Sequential Display")), "SequenceView");
    SequenceView->setCheckable(true);
    SequenceView->setChecked(true);
    FolderView1 = named(View1->addAction(QStringLiteral("&Folder View")), "FolderView1");
    View1->addSeparator();
    CurrentView1 = named(View1->addAction(QStringLiteral("Current &View")), "CurrentView1");
    CumulativeView1 = named(View1->addAction(QStringLiteral("Cu&mulative View")), "CumulativeView1");
    View1->addSeparator();
    ApplicationList1 = named(View1->addAction(QStringLiteral("Application List")), "ApplicationList1");
    connect(ApplicationList1, &QAction::triggered, this, [this] { ApplicationList1Click(); });
    ViewingHistory1 = named(View1->addAction(QStringLiteral("Viewing History")), "ViewingHistory1");
    connect(ViewingHistory1, &QAction::triggered, this, [this] { ViewingHistory1Click(); });
    Favorites1 = named(View1->addAction(QStringLiteral("Favorites")), "Favorites1");
    connect(Favorites1, &QAction::triggered, this, [this] { Favorites1Click(); });
    SearchResult1 = named(View1->addAction(QStringLiteral("Search Results")), "SearchResult1");
    SearchResult1->setCheckable(true);
    connect(SearchResult1, &QAction::triggered, this, [this] { SearchResult1Click(); });
    OfflineWorkspace1 = named(View1->addAction(QStringLiteral("My &Briefcase")), "OfflineWorkspace1");
    View1->addSeparator();
    Filters1 = named(View1->addAction(QStringLiteral("&Filters...")), "Filters1");
    Options1 = named(View1->addAction(QStringLiteral("&Options...")), "Options1");
    SubmissionMatrix2 = named(View1->addAction(QStringLiteral("&Tracking Table")), "SubmissionMatrix2");
    SubmissionMatrix2->setVisible(false);

    Report1 = named(MainMenu1->addMenu(QStringLiteral("&Report")), "Report1");
    DisplayStudyList1 = named(Report1->addAction(QStringLiteral("Studies...")), "DisplayStudyList1");
    mmPromotionalMaterial = named(Report1->addAction(QStringLiteral("Promotional Materials...")), "mmPromotionalMaterial");
    mmPromotionalMaterial->setVisible(false);
    DisplayRegulatoryActivityList1 =
        named(Report1->addAction(QStringLiteral("&Regulatory Activities...")), "DisplayRegulatoryActivityList1");
    Chronology1 = named(Report1->addAction(QStringLiteral("Chronology...")), "Chronology1");
    ListofSectionAttributes1 = named(Report1->addAction(QStringLiteral("Section Attributes...")), "ListofSectionAttributes1");
    LeafListreferrencedsamefile1 =
        named(Report1->addAction(QStringLiteral("Cross-references...")), "LeafListreferrencedsamefile1");
    ValidationReport1 = named(Report1->addAction(QStringLiteral("Checksum &Verification Report...")), "ValidationReport1");

    SearchS1 = named(MainMenu1->addMenu(QStringLiteral("&Search")), "SearchS1");
    miSearch = named(SearchS1->addAction(QStringLiteral("&Table of Contents...")), "miSearch");
    StudySearch1 = named(SearchS1->addAction(QStringLiteral("&Studies...")), "StudySearch1");

    DocumentD1 = named(MainMenu1->addMenu(QStringLiteral("&Document")), "DocumentD1");

    NeeS1 = named(MainMenu1->addMenu(QStringLiteral("NeeS")), "NeeS1");
    OC1 = named(NeeS1->addAction(QStringLiteral("CTD TOC")), "OC1");
    M11 = named(NeeS1->addAction(QStringLiteral("M1 TOC")), "M11");
    M21 = named(NeeS1->addAction(QStringLiteral("M2 TOC")), "M21");
    M31 = named(NeeS1->addAction(QStringLiteral("M3 TOC")), "M31");
    M41 = named(NeeS1->addAction(QStringLiteral("M4 TOC")), "M41");
    M51 = named(NeeS1->addAction(QStringLiteral("M5 TOC")), "M51");
    // A menu is hidden through its menuAction. UpdateMenusForBackboneType shows it again when the
    // opened application is of a NeeS kind and has one of the tables of contents.
    NeeS1->menuAction()->setVisible(false);

    Tools1 = named(MainMenu1->addMenu(QStringLiteral("&Tools")), "Tools1");
    PrintJob1 = named(Tools1->addAction(QStringLiteral("Print Job...")), "PrintJob1");
    VerifyChecksum2 = named(Tools1->addAction(QStringLiteral("&Verify All Checksums")), "VerifyChecksum2");
    mniClearTocCache = named(Tools1->addAction(QStringLiteral("Clear Toc Cache")), "mniClearTocCache");
    connect(mniClearTocCache, &QAction::triggered, this, [this] { mniClearTocCacheClick(); });

    Collaboration1 = named(MainMenu1->addMenu(QStringLiteral("&Collaboration")), "Collaboration1");
    Collaboration1->menuAction()->setVisible(false);
    // Disabled until their windows bind them.
    miReviewStatusReport = named(Collaboration1->addAction(QStringLiteral("Review &Status Report...")),
                                 "miReviewStatusReport");
    ReviewTasksReport1 = named(Collaboration1->addAction(QStringLiteral("Review &Tasks Report...")),
                               "ReviewTasksReport1");
    miReviewCommentReport1 = named(Collaboration1->addAction(QStringLiteral("Review &Notes Report...")),
                                   "miReviewCommentReport1");
    miMyDocumentList = named(Collaboration1->addAction(QStringLiteral("My &Document List...")), "miMyDocumentList");
    CommentSearch1 = named(Collaboration1->addAction(QStringLiteral("Comment Search")), "CommentSearch1");
    for (QAction* a : {miReviewStatusReport, ReviewTasksReport1, miReviewCommentReport1, miMyDocumentList,
                       CommentSearch1})
        a->setEnabled(false);

    Help1 = named(MainMenu1->addMenu(QStringLiteral("&Help")), "Help1");
    ProgramHelp1 = named(Help1->addAction(QStringLiteral("&Help Topics")), "ProgramHelp1");
    OnlineHelp1 = named(Help1->addAction(QStringLiteral("&Online Help")), "OnlineHelp1");
    Updates1 = named(Help1->addAction(QStringLiteral("Updates...")), "Updates1");
    Help1->addSeparator();
    AboutA1 = named(Help1->addAction(QStringLiteral("&About TESSARA Corvane...")), "AboutA1");
    connect(AboutA1, &QAction::triggered, this, [this] { AboutA1Click(); });

    pmPageContent = named(new QMenu(this), "pmPageContent");
    named(pmPageContent->addAction(QStringLiteral("Bac&k")), "miBack");
    named(pmPageContent->addAction(QStringLiteral("&Forward")), "miForward");
    pmPageContent->addSeparator();
    named(pmPageContent->addAction(QStringLiteral("Open in New Window")), "miOpenInNewWindow");
    named(pmPageContent->addAction(QStringLiteral("Open in Default PDF Reader")), "mniOpenInDefaultPDFReader5");
    named(pmPageContent->addAction(QStringLiteral("Open in Web Browser")), "mniOpenInIEBrowser5");
    named(pmPageContent->addAction(QStringLiteral("&Locate in File Manager")), "mniLocateInWindowsExplore1");
    named(pmPageContent->addAction(QStringLiteral("Leaf List referenced the same file")), "LeafListreferencedthesamefile1");
    named(pmPageContent->addAction(QStringLiteral("&Copy Link")), "miCopyLinkTab");
    named(pmPageContent->addAction(QStringLiteral("PDF Links...")), "PDFLinks1");
    QAction* menuItem15 = named(pmPageContent->addAction(QStringLiteral("&Properties")), "MenuItem15");
    connect(menuItem15, &QAction::triggered, this, [this] { MenuItem15Click(); });

    pmTOCPopup = named(new QMenu(this), "pmTOCPopup");
    GroupByRelatedSequence2 = named(pmTOCPopup->addAction(QStringLiteral("Group by Related Sequence")), "GroupByRelatedSequence2");
}

QWidget* TFrmMain::CreateNavigationPane()
{
    // Made without a parent; the splitter in CreateControls takes ownership when the pane is added
    // to it.
    pnlAllLeft = panel(nullptr, "pnlAllLeft");
    auto* lay = new QVBoxLayout(pnlAllLeft);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pcTopNavigation = panel(pnlAllLeft, "pcTopNavigation");
    pcTopNavigation->setAutoFillBackground(true);
    pcTopNavigation->setFrameShape(QFrame::StyledPanel);
    auto* top = new QHBoxLayout(pcTopNavigation);
    top->setContentsMargins(4, 1, 1, 1);
    lblNavigationPane = named(new QLabel(QStringLiteral(" Navigation Pane"), pcTopNavigation), "lblNavigationPane");
    btnHidePanel = toolButton(pcTopNavigation, "btnHidePanel", QStringLiteral("Hide"), QStyle::SP_ArrowLeft);
    connect(btnHidePanel, &QToolButton::clicked, this, [this] { btnHidePanelClick(); });
    top->addWidget(lblNavigationPane, 1);
    top->addWidget(btnHidePanel);
    lay->addWidget(pcTopNavigation);

    pcLeft = named(new QTabWidget(pnlAllLeft), "pcLeft");
    lay->addWidget(pcLeft, 1);

    // Each page made here gets a QVBoxLayout without margins. The static casts of the page layouts
    // further down depend on exactly that type.
    const auto page = [this](const char* name, const QString& caption) {
        QWidget* w = named(new QWidget(pcLeft), name);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        pcLeft->addTab(w, caption);
        return w;
    };
    // Five module buttons (Tag 1-5) named prefix + digit + suffix.
    const auto moduleButtons = [](QToolBar* bar, const QString& prefix, const QString& suffix,
                                  std::array<QToolButton**, 5> fields) {
        // The fields come as pointers to pointers, so the loop can store the buttons it makes.
        // Prefix "tbM", digit 3 and suffix "sv" give the object name "tbM3sv"; the tag is the
        // module number.
        for (int i = 0; i < 5; ++i) {
            auto* b = new QToolButton(bar);
            b->setText(QStringLiteral("M%1").arg(i + 1));
            b->setCheckable(true);
            b->setAutoRaise(true);
            b->setObjectName(prefix + QString::number(i + 1) + suffix);
            b->setProperty("Tag", i + 1);
            *fields[i] = b;
            bar->addWidget(b);
        }
    };
    // The reverse button (Tag 6) and the filter-settings button of a module bar.
    const auto reverseAndFilter = [](QToolBar* bar, const char* reverse, const char* filter, QToolButton*& r,
                                     QToolButton*& f) {
        r = toolButton(bar, reverse, QStringLiteral("Reverse"));
        // Tags 1 to 5 are the modules, so the reverse button takes the next number.
        r->setProperty("Tag", 6);
        bar->addWidget(r);
        f = toolButton(bar, filter, QStringLiteral("Filters"), QStyle::SP_FileDialogListView);
        f->setCheckable(true);
        bar->addWidget(f);
    };

    // Table of contents
    tsTOC = page("tsTOC", QStringLiteral("Table of Contents"));
    ToolBar8 = named(new QToolBar(tsTOC), "ToolBar8");
    ToolBar8->setIconSize(QSize(16, 16));
    tbnCumulativeView = toolButton(ToolBar8, "tbnCumulativeView", QStringLiteral("Cumulative View"), QStyle::SP_FileDialogDetailedView);
    tbnCumulativeView->setCheckable(true);
    ToolBar8->addWidget(tbnCumulativeView);
    ToolBar8->addSeparator();
    moduleButtons(ToolBar8, QStringLiteral("tbM"), QString(), {&tbM1, &tbM2, &tbM3, &tbM4, &tbM5});
    reverseAndFilter(ToolBar8, "tbMReverse", "BtnFiltersSetting", tbMReverse, BtnFiltersSetting);
    // With this mode the button face and the arrow are separate: a click toggles the button, the
    // arrow opens the menu.
    BtnFiltersSetting->setPopupMode(QToolButton::MenuButtonPopup);
    PMFilters = named(new QMenu(BtnFiltersSetting), "PMFilters");
    BtnFiltersSetting->setMenu(PMFilters);
    {
        // The subject-matter items (exactly one of them or "Show All" checked) and the dialog.
        const auto item = [this](const char* name, const QString& caption, bool checked) {
            QAction* a = named(new QAction(caption, PMFilters), name);
            a->setCheckable(true);
            a->setChecked(checked);
            PMFilters->addAction(a);
            return a;
        };
        item("mniAdministrative", QStringLiteral("Administrative"), false);
        item("mniCMC", QStringLiteral("Quality"), false);
        item("mniNonClinical", QStringLiteral("Non-Clinical"), false);
        item("mniClinical", QStringLiteral("Clinical "), false);
        item("PromotionalMaterial1", QStringLiteral("Promotional Materials"), false)->setVisible(false);
        PMFilters->addSeparator();
        // Checked at the start, matching a tree on which no subject-matter choice has been made
        // yet.
        item("mniSubjectMatterAll", QStringLiteral("Show All"), true);
        PMFilters->addSeparator();
        QAction* settings = named(new QAction(QStringLiteral("Filter Settings..."), PMFilters), "FilterSettings1");
        PMFilters->addAction(settings);
    }
    tlbTOCAnnotation = named(new QToolBar(tsTOC), "tlbTOCAnnotation");
    // Hidden at first, like the bar of the Sequences page; the review functions are set up later,
    // in FormCreate and FormShow.
    tlbTOCAnnotation->setVisible(false);
    ReviewFilterButtons(tlbTOCAnnotation, {"tbtnFNotReviewed2", "tbtnHasNote2", "tbtnHasTask2", "tbtnMyAll2",
                                           "tbtnApprovedView"},
                        {&tbtnFNotReviewed2, &tbtnHasNote2, &tbtnHasTask2, &tbtnMyAll2, &tbtnApprovedView});
    auto* modes = new QHBoxLayout;
    STLOM = named(new QLabel(QStringLiteral("Implicit Mode"), tsTOC), "STLOM");
    STViewMode = named(new QLabel(QStringLiteral("Current"), tsTOC), "STViewMode");
    modes->setContentsMargins(4, 2, 4, 2);
    modes->addWidget(STLOM);
    modes->addStretch();
    modes->addWidget(STViewMode);
    VSTeCTDTOC = tree(tsTOC, "VSTeCTDTOC");
    // The controls were created with the page as parent, but they take their place through this
    // order of insertion. The tree has the stretch factor, so it receives the height the bars
    // leave over.
    auto* tocLay = static_cast<QVBoxLayout*>(tsTOC->layout());
    tocLay->addWidget(ToolBar8);
    tocLay->addWidget(tlbTOCAnnotation);
    tocLay->addLayout(modes);
    tocLay->addWidget(VSTeCTDTOC, 1);

    // Sequences
    tsSequenceView = page("tsSequenceView", QStringLiteral("Sequences"));
    auto* gotoRow = new QHBoxLayout;
    gotoRow->setContentsMargins(4, 2, 4, 2);
    lbGoto = named(new QLabel(QStringLiteral("Go to:"), tsSequenceView), "lbGoto");
    cbSequencesList = named(new QComboBox(tsSequenceView), "cbSequencesList");
    gotoRow->addWidget(lbGoto);
    gotoRow->addWidget(cbSequencesList, 1);
    ToolBar4 = named(new QToolBar(tsSequenceView), "ToolBar4");
    // The suffix keeps these object names apart from the buttons of the first page, which use the
    // same prefix.
    moduleButtons(ToolBar4, QStringLiteral("tbM"), QStringLiteral("sv"), {&tbM1sv, &tbM2sv, &tbM3sv, &tbM4sv, &tbM5sv});
    reverseAndFilter(ToolBar4, "tnMReversesv", "tbFilterSettingssv", tnMReversesv, tbFilterSettingssv);
    tlbSVAnnotation = named(new QToolBar(tsSequenceView), "tlbSVAnnotation");
    tlbSVAnnotation->setVisible(false);
    ReviewFilterButtons(tlbSVAnnotation, {"tbtnFNotReviewed", "tbtnHasNote", "tbtnHasTask", "tbtnMyAll",
                                          "tbtnApprovedView2"},
                        {&tbtnFNotReviewed, &tbtnHasNote, &tbtnHasTask, &tbtnMyAll, &tbtnApprovedView2});
    STViewModesv = named(new QLabel(QStringLiteral("Current"), tsSequenceView), "STViewModesv");
    VSTeCTDSV = tree(tsSequenceView, "VSTeCTDSV");
    auto* svLay = static_cast<QVBoxLayout*>(tsSequenceView->layout());
    svLay->addLayout(gotoRow);
    svLay->addWidget(ToolBar4);
    svLay->addWidget(tlbSVAnnotation);
    svLay->addWidget(STViewModesv);
    svLay->addWidget(VSTeCTDSV, 1);

    // Regulatory activity view
    tsActivityView = page("tsActivityView", QStringLiteral("Regulatory Activity View"));
    ToolBar2 = named(new QToolBar(tsActivityView), "ToolBar2");
    tbnAVCV = toolButton(ToolBar2, "tbnAVCV", QStringLiteral("Cumulative View"), QStyle::SP_FileDialogDetailedView);
    ToolBar2->addWidget(tbnAVCV);
    ToolBar2->addSeparator();
    moduleButtons(ToolBar2, QStringLiteral("tbAVM"), QString(), {&tbAVM1, &tbAVM2, &tbAVM3, &tbAVM4, &tbAVM5});
    reverseAndFilter(ToolBar2, "tbAVReverse", "tbAVFilterSettings", tbAVReverse, tbAVFilterSettings);
    RzPnlRAVSubMat = named(new QLabel(tsActivityView), "RzPnlRAVSubMat");
    RzGroupBarAV = named(new QToolBox(tsActivityView), "RzGroupBarAV");
    // The group bar starts hidden and the read-only hint takes its place. Both have the same
    // stretch, so whichever is visible fills the page.
    RzGroupBarAV->setVisible(false);
    MMDefaultAV = named(new QPlainTextEdit(tsActivityView), "MMDefaultAV");
    MMDefaultAV->setReadOnly(true);
    MMDefaultAV->setPlainText(QStringLiteral("To open a regulatory activity, right-click a sequence in the Sequences "
                                             "view and choose the regulatory activity command."));
    auto* avLay = static_cast<QVBoxLayout*>(tsActivityView->layout());
    avLay->addWidget(ToolBar2);
    avLay->addWidget(RzPnlRAVSubMat);
    avLay->addWidget(RzGroupBarAV, 1);
    avLay->addWidget(MMDefaultAV, 1);

    // NeeS table of contents
    tsNeesCV = page("tsNeesCV", QStringLiteral("Table of Contents"));
    vstNeESCumulativeView = tree(tsNeesCV, "vstNeESCumulativeView");
    tsNeesCV->layout()->addWidget(vstNeESCumulativeView);

    // Folder view
    tsFolderView = page("tsFolderView", QStringLiteral("Folder View"));
    VSTFolder = tree(tsFolderView, "VSTFolder");
    tsFolderView->layout()->addWidget(VSTFolder);

    // Study view
    tsStudyView = page("tsStudyView", QStringLiteral("Study View"));
    pcStudyView = named(new QTabWidget(tsStudyView), "pcStudyView");
    tsCategoryView = named(new QWidget(pcStudyView), "tsCategoryView");
    new QVBoxLayout(tsCategoryView);
    tsCategoryView->layout()->setContentsMargins(0, 0, 0, 0);
    VSTSTFCategoryView = tree(tsCategoryView, "VSTSTFCategoryView");
    tsCategoryView->layout()->addWidget(VSTSTFCategoryView);
    tsOutlineView = named(new QWidget(pcStudyView), "tsOutlineView");
    new QVBoxLayout(tsOutlineView);
    tsOutlineView->layout()->setContentsMargins(0, 0, 0, 0);
    VSTSTF = tree(tsOutlineView, "VSTSTF");
    tsOutlineView->layout()->addWidget(VSTSTF);
    pcStudyView->addTab(tsCategoryView, QStringLiteral("Category View"));
    pcStudyView->addTab(tsOutlineView, QStringLiteral("Outline View"));
    tsStudyView->layout()->addWidget(pcStudyView);

    return pnlAllLeft;
}

QWidget* TFrmMain::CreateBottomPane()
{
    // The pane stacks the application list, its minimised strip, a separator line, the search
    // results and their strip. The list and the results can be open, reduced to a strip or closed,
    // independently of each other; the handlers further down set the visibility and then the total
    // height.
    pnlApplistSR = panel(nullptr, "pnlApplistSR");
    auto* lay = new QVBoxLayout(pnlApplistSR);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Application list, viewing history and favourites
    pnlApplist = panel(pnlApplistSR, "pnlApplist");
    auto* al = new QVBoxLayout(pnlApplist);
    al->setContentsMargins(0, 0, 0, 0);
    pcApplist = named(new QTabWidget(pnlApplist), "pcApplist");
    tsApplist = named(new QWidget(pcApplist), "tsApplist");
    auto* tl = new QVBoxLayout(tsApplist);
    tl->setContentsMargins(0, 0, 0, 0);
    const QStringList appCols{QStringLiteral("ID"), QStringLiteral("Description"), QStringLiteral("Region"),
                              QStringLiteral("Format"), QStringLiteral("Path"), QStringLiteral("Opened")};
    lvAppList = listView(tsApplist, "lvAppList", appCols);
    // The hint page and the list share the tab. HideBrowserInApplist takes the hint away once the
    // list has an entry.
    pnlApplistHint = panel(tsApplist, "pnlApplistHint");
    auto* hl = new QVBoxLayout(pnlApplistHint);
    hl->setContentsMargins(0, 0, 0, 0);
    WebBrowserApplist = named(new QTextBrowser(pnlApplistHint), "WebBrowserApplist");
    WebBrowserApplist->setOpenExternalLinks(true);
    WebBrowserApplist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hl->addWidget(WebBrowserApplist);
    tl->addWidget(pnlApplistHint, 1);
    tl->addWidget(lvAppList, 1);
    tsViewinghistory = named(new QWidget(pcApplist), "tsViewinghistory");
    new QVBoxLayout(tsViewinghistory);
    tsViewinghistory->layout()->setContentsMargins(0, 0, 0, 0);
    lvViewinghistory = listView(tsViewinghistory, "lvViewinghistory", appCols);
    tsViewinghistory->layout()->addWidget(lvViewinghistory);
    tsFavorites = named(new QWidget(pcApplist), "tsFavorites");
    new QVBoxLayout(tsFavorites);
    tsFavorites->layout()->setContentsMargins(0, 0, 0, 0);
    lvFavorites = listView(tsFavorites, "lvFavorites", appCols);
    tsFavorites->layout()->addWidget(lvFavorites);
    pcApplist->addTab(tsApplist, QStringLiteral("Application List"));
    pcApplist->addTab(tsViewinghistory, QStringLiteral("Viewing History"));
    pcApplist->addTab(tsFavorites, QStringLiteral("Favorites"));
    pnlToolApplist = panel(pcApplist, "pnlToolApplist");
    auto* tool = new QHBoxLayout(pnlToolApplist);
    tool->setContentsMargins(0, 0, 0, 0);
    sbHideApplist = toolButton(pnlToolApplist, "sbHideApplist", QStringLiteral("Minimize"), QStyle::SP_TitleBarMinButton);
    sbCloseApplist = toolButton(pnlToolApplist, "sbCloseApplist", QStringLiteral("Close"), QStyle::SP_TitleBarCloseButton);
    connect(sbHideApplist, &QToolButton::clicked, this, [this] { sbHideApplistClick(); });
    connect(sbCloseApplist, &QToolButton::clicked, this, [this] { sbCloseApplistClick(); });
    tool->addWidget(sbHideApplist);
    tool->addWidget(sbCloseApplist);
    // As the corner widget the two buttons sit beside the tab titles and need no row of their own.
    pcApplist->setCornerWidget(pnlToolApplist, Qt::TopRightCorner);
    al->addWidget(pcApplist);
    lay->addWidget(pnlApplist, 1);

    // Strip of the minimised application list
    FlyPanelThinApplist = panel(pnlApplistSR, "FlyPanelThinApplist");
    FlyPanelThinApplist->setFixedHeight(kStripHeight);
    auto* fl = new QHBoxLayout(FlyPanelThinApplist);
    fl->setContentsMargins(0, 0, 0, 0);
    FlyPanelShowApplistPane = named(new TFlyPanel(FlyPanelThinApplist), "FlyPanelShowApplistPane");
    auto* fll = new QHBoxLayout(FlyPanelShowApplistPane);
    fll->setContentsMargins(6, 0, 0, 0);
    fll->addWidget(named(new QLabel(QStringLiteral("Application List, Viewing History and Favorites"),
                                    FlyPanelShowApplistPane),
                         "lblShowApplistPane"));
    // Clicking the strip does the same as its restore button, so both call one handler.
    FlyPanelShowApplistPane->OnClick = [this](QObject*) { sbShowApplistPaneClick(); };
    sbShowApplistPane = toolButton(FlyPanelThinApplist, "sbShowApplistPane", QStringLiteral("Restore"), QStyle::SP_TitleBarNormalButton);
    connect(sbShowApplistPane, &QToolButton::clicked, this, [this] { sbShowApplistPaneClick(); });
    fl->addWidget(FlyPanelShowApplistPane, 1);
    fl->addWidget(sbShowApplistPane);
    FlyPanelThinApplist->setVisible(false);
    lay->addWidget(FlyPanelThinApplist);

    Splitter2 = panel(pnlApplistSR, "Splitter2");
    Splitter2->setFrameShape(QFrame::HLine);
    Splitter2->setFixedHeight(4);
    Splitter2->setVisible(false);
    lay->addWidget(Splitter2);

    // Search results and bookmarks
    pnlSR = panel(pnlApplistSR, "pnlSR");
    // A fixed height, so the height a caller gives the whole pane goes to the application list
    // apart from this part and the strips.
    pnlSR->setFixedHeight(kSRHeight);
    auto* sl = new QVBoxLayout(pnlSR);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    pnlSearchingPane = panel(pnlSR, "pnlSearchingPane");
    auto* sp = new QHBoxLayout(pnlSearchingPane);
    sp->setContentsMargins(2, 0, 2, 0);
    sbtnClearAllResults = toolButton(pnlSearchingPane, "sbtnClearAllResults", QStringLiteral("Clear"));
    btnStopSearchEx = toolButton(pnlSearchingPane, "btnStopSearchEx", QStringLiteral("&Stop"));
    btnStopSearchEx->setVisible(false);
    lbSearching = named(new QLabel(QStringLiteral("Searching..."), pnlSearchingPane), "lbSearching");
    lbSearching->setVisible(false);
    sbtnExportSR = toolButton(pnlSearchingPane, "sbtnExportSR", QStringLiteral("Export"));
    sbtnCloseSR = toolButton(pnlSearchingPane, "sbtnCloseSR", QStringLiteral("Minimize"), QStyle::SP_TitleBarMinButton);
    sbCloseSearchPane = toolButton(pnlSearchingPane, "sbCloseSearchPane", QStringLiteral("Close"), QStyle::SP_TitleBarCloseButton);
    connect(sbCloseSearchPane, &QToolButton::clicked, this, [this] { sbCloseSearchPaneClick(); });
    connect(sbtnCloseSR, &QToolButton::clicked, this, [this] { btnCloseSRClick(); });
    sp->addWidget(sbtnClearAllResults);
    sp->addWidget(btnStopSearchEx);
    sp->addWidget(lbSearching);
    sp->addStretch();
    sp->addWidget(sbtnExportSR);
    sp->addWidget(sbtnCloseSR);
    sp->addWidget(sbCloseSearchPane);
    pcBottom = named(new QTabWidget(pnlSR), "pcBottom");
    pcBottom->setCornerWidget(pnlSearchingPane, Qt::TopRightCorner);
    tsSearchResults = named(new QWidget(pcBottom), "tsSearchResults");
    auto* rl = new QHBoxLayout(tsSearchResults);
    rl->setContentsMargins(0, 0, 0, 0);
    const QStringList srCols{QString(), QString(), QStringLiteral("Sequence"), QStringLiteral("Title"),
                             QStringLiteral("File Path"), QStringLiteral("Lifecycle Status")};
    lvSearchResult = listView(tsSearchResults, "lvSearchResult", srCols);
    // Pairs of column and width in pixels. The first two columns have no title and are just wide
    // enough for a small picture.
    for (const auto& [column, width] : {std::pair{0, 21}, {1, 21}, {2, 68}, {3, 140}, {4, 400}, {5, 140}})
        lvSearchResult->setColumnWidth(column, width);
    lvSearchResultSTF =
        listView(tsSearchResults, "lvSearchResultSTF", {QStringLiteral("Study Number"), QStringLiteral("Title")});
    lvSearchResultSTF->setColumnWidth(0, 180);
    lvSearchResultSTF->setColumnWidth(1, 480);
    // Single selection lets the commands act on one row. The custom menu policy turns a right
    // click into a signal, which the connections below answer.
    for (QTreeWidget* l : {lvSearchResult, lvSearchResultSTF}) {
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    connect(lvSearchResult, &QTreeWidget::itemClicked, this, [this] { lvSearchResultClick(); });
    connect(lvSearchResult, &QTreeWidget::itemDoubleClicked, this, [this] { lvSearchResultDblClick(lvSearchResult); });
    connect(lvSearchResultSTF, &QTreeWidget::itemClicked, this, [this] { lvSearchResultSTFClick(); });
    connect(lvSearchResultSTF, &QTreeWidget::itemDoubleClicked, this, [this] { mniOpenSTFSRClick(); });
    lvSearchResultSTF->header()->setSectionsClickable(true);
    connect(lvSearchResultSTF->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { lvSearchResultSTFColumnClick(column); });
    PMSearchResult = named(new QMenu(lvSearchResult), "PMSearchResult");
    mniOpenSR = named(PMSearchResult->addAction(QStringLiteral("Open")), "mniOpenSR");
    named(PMSearchResult->addSeparator(), "N46");
    mniRemoveSR = named(PMSearchResult->addAction(QStringLiteral("Remove")), "mniRemoveSR");
    mniRemoveAllSR = named(PMSearchResult->addAction(QStringLiteral("Remove All")), "mniRemoveAllSR");
    connect(mniOpenSR, &QAction::triggered, this, [this] { mniOpenSRClick(); });
    connect(mniRemoveSR, &QAction::triggered, this, [this] { mniRemoveSRClick(); });
    connect(mniRemoveAllSR, &QAction::triggered, this, [this] { mniRemoveAllSRClick(); });
    PMSTFSearchResult = named(new QMenu(lvSearchResultSTF), "PMSTFSearchResult");
    mniOpenSTFSR = named(PMSTFSearchResult->addAction(QStringLiteral("Open")), "mniOpenSTFSR");
    named(PMSTFSearchResult->addSeparator(), "N47");
    mniRemoveSTFSR = named(PMSTFSearchResult->addAction(QStringLiteral("Remove")), "mniRemoveSTFSR");
    mniRemoveAllSTFSR = named(PMSTFSearchResult->addAction(QStringLiteral("Remove All")), "mniRemoveAllSTFSR");
    connect(mniOpenSTFSR, &QAction::triggered, this, [this] { mniOpenSTFSRClick(); });
    connect(mniRemoveSTFSR, &QAction::triggered, this, [this] { mniRemoveSTFSRClick(); });
    connect(mniRemoveAllSTFSR, &QAction::triggered, this, [this] { mniRemoveAllSTFSRClick(); });
    // The preparing handler runs before the menu opens, so the entries can be adjusted to the
    // selected row. The position is relative to the viewport of the list, which is why the
    // viewport converts it to screen coordinates.
    connect(lvSearchResult, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PMSearchResultPopup();
        PMSearchResult->popup(lvSearchResult->viewport()->mapToGlobal(pos));
    });
    connect(lvSearchResultSTF, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PMSTFSearchResultPopup();
        PMSTFSearchResult->popup(lvSearchResultSTF->viewport()->mapToGlobal(pos));
    });
    connect(sbtnClearAllResults, &QToolButton::clicked, this, [this] { ToolButton10Click(); });
    connect(btnStopSearchEx, &QToolButton::clicked, this, [this] { btnStopSearchExClick(); });
    connect(sbtnExportSR, &QToolButton::clicked, this, [this] { sbtnExportSRClick(); });
    // The result lists lie side by side in one row. At the start just lvSearchResult is visible; a
    // hidden widget takes no room in the layout.
    lvSearchResultSTF->setVisible(false);
    lvSearchResultAnno = listView(tsSearchResults, "lvSearchResultAnno", srCols);
    lvSearchResultAnno->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(lvSearchResultAnno, &QTreeWidget::itemDoubleClicked, this,
            [this] { lvSearchResultDblClick(lvSearchResultAnno); });
    lvSearchResultAnno->setVisible(false);
    pnlHiddenLists = panel(tsSearchResults, "pnlHiddenLists");
    auto* hidden = new QHBoxLayout(pnlHiddenLists);
    dlbHidden = named(new QListWidget(pnlHiddenLists), "dlbHidden");
    flbHidden = named(new QListWidget(pnlHiddenLists), "flbHidden");
    hidden->addWidget(dlbHidden);
    hidden->addWidget(flbHidden);
    pnlHiddenLists->setVisible(false);
    rl->addWidget(lvSearchResult);
    rl->addWidget(lvSearchResultSTF);
    rl->addWidget(lvSearchResultAnno);
    rl->addWidget(pnlHiddenLists);
    tsMyBriefcase = named(new QWidget(pcBottom), "tsMyBriefcase");
    new QVBoxLayout(tsMyBriefcase);
    tsMyBriefcase->layout()->setContentsMargins(0, 0, 0, 0);
    lvOfflineList = listView(tsMyBriefcase, "lvOfflineList",
                             {QString(), QStringLiteral("Sequence"), QStringLiteral("Title"),
                              QStringLiteral("Lifecycle"), QStringLiteral("Local File"), QStringLiteral("Size")});
    tsMyBriefcase->layout()->addWidget(lvOfflineList);
    pcBottom->addTab(tsSearchResults, QStringLiteral("Search Results"));
    pcBottom->addTab(tsMyBriefcase, QStringLiteral("Bookmarks"));
    connect(pcBottom, &QTabWidget::currentChanged, this, [this](int) { pcBottomChange(); });
    sl->addWidget(pcBottom, 1);
    pnlSR->setVisible(false);
    lay->addWidget(pnlSR);

    // Strip of the minimised search pane
    pnlThinBottom = panel(pnlApplistSR, "pnlThinBottom");
    pnlThinBottom->setFixedHeight(kStripHeight);
    auto* tb = new QHBoxLayout(pnlThinBottom);
    tb->setContentsMargins(0, 0, 0, 0);
    fpShowSearchPane = named(new TFlyPanel(pnlThinBottom), "fpShowSearchPane");
    auto* fpl = new QHBoxLayout(fpShowSearchPane);
    fpl->setContentsMargins(6, 0, 0, 0);
    fpl->addWidget(named(new QLabel(QStringLiteral("Search Results and Bookmarks Pane"), fpShowSearchPane),
                         "lblShowSearchPane"));
    fpShowSearchPane->OnClick = [this](QObject*) { SearchResult1Click(); };
    const QColor face = palette().color(QPalette::Button);
    fpShowSearchPane->OnMouseEnter = [this](QObject*) { fpShowSearchPane->SetColor(QColor(255, 231, 162)); };
    fpShowSearchPane->OnMouseLeave = [this, face](QObject*) { fpShowSearchPane->SetColor(face); };
    FlyPanelShowApplistPane->OnMouseEnter = fpShowSearchPane->OnMouseEnter;
    FlyPanelShowApplistPane->OnMouseLeave = fpShowSearchPane->OnMouseLeave;
    sbtnShowSearchPane = toolButton(pnlThinBottom, "sbtnShowSearchPane", QStringLiteral("Restore"), QStyle::SP_TitleBarNormalButton);
    connect(sbtnShowSearchPane, &QToolButton::clicked, this, [this] { SearchResult1Click(); });
    tb->addWidget(fpShowSearchPane, 1);
    tb->addWidget(sbtnShowSearchPane);
    pnlThinBottom->setVisible(false);
    lay->addWidget(pnlThinBottom);

    return pnlApplistSR;
}

QWidget* TFrmMain::CreateCentre()
{
    pnlBK = panel(nullptr, "pnlBK");
    auto* lay = new QVBoxLayout(pnlBK);
    lay->setContentsMargins(0, 0, 0, 0);
    m_centreSplitter = named(new QSplitter(Qt::Vertical, pnlBK), "splCentre");
    // Keeps a drag of the divider from shrinking one of the two panes to nothing; a pane
    // disappears through its visibility instead.
    m_centreSplitter->setChildrenCollapsible(false);

    pccpcp = panel(m_centreSplitter, "pccpcp");
    auto* cl = new QVBoxLayout(pccpcp);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    pcContent = named(new TKOLTPageControl(pccpcp), "pcContent");
    // The page control is built before the notes dock, so a change may come while the tool bar
    // does not exist yet. Index -1 is what the tab widget reports after its last tab has gone, and
    // it disables the document commands.
    connect(pcContent, &QTabWidget::currentChanged, this, [this](int index) {
        if (tbarFlowingTool)
            tbarFlowingTool->setEnabled(index >= 0 && pcContent->count() > 0);
    });
    // Without an open document the start page in PnlAbout fills the centre; the two share one
    // layout with equal stretch.
    pcContent->setVisible(false);
    PnlAbout = panel(pccpcp, "PnlAbout");
    auto* al = new QVBoxLayout(PnlAbout);
    al->setContentsMargins(0, 0, 0, 0);
    WebBrowserMain = named(new QTextBrowser(PnlAbout), "WebBrowserMain");
    WebBrowserMain->setOpenExternalLinks(true);
    al->addWidget(WebBrowserMain);
    cl->addWidget(pcContent, 1);
    cl->addWidget(PnlAbout, 1);

    m_centreSplitter->addWidget(pccpcp);
    m_centreSplitter->addWidget(CreateBottomPane());
    // When the window grows, the added height goes to the document area and the bottom pane keeps
    // its own.
    m_centreSplitter->setStretchFactor(0, 1);
    m_centreSplitter->setStretchFactor(1, 0);
    lay->addWidget(m_centreSplitter);
    return pnlBK;
}

QWidget* TFrmMain::CreateNotesDock()
{
    pnDockNotesTasks = panel(nullptr, "pnDockNotesTasks");
    // the notes-and-tasks window (placed at 0 once made), then the column of tool bars
    auto* outer = new QHBoxLayout(pnDockNotesTasks);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* lay = new QVBoxLayout;
    outer->addLayout(lay);
    tbarFlowingTool = named(new QToolBar(pnDockNotesTasks), "tbarFlowingTool");
    tbarFlowingTool->setOrientation(Qt::Vertical);
    tbtnSetRevStatusSubmReady =
        toolButton(tbarFlowingTool, "tbtnSetRevStatusSubmReady", QStringLiteral("Mark as Q.C. Pass"));
    tbtnSetRevStatusNeedFix =
        toolButton(tbarFlowingTool, "tbtnSetRevStatusNeedFix", QStringLiteral("Mark as Need Attention"));
    tbtnViewNotes = toolButton(tbarFlowingTool, "tbtnViewNotes", QStringLiteral("Notes"));
    tbtnAddNoteDocLV = toolButton(tbarFlowingTool, "tbtnAddNoteDocLV", QStringLiteral("Add Note to Document"));
    tbtnAddNotePLV = toolButton(tbarFlowingTool, "tbtnAddNotePLV", QStringLiteral("Add Note to the page"));
    tbtnViewTasks = toolButton(tbarFlowingTool, "tbtnViewTasks", QStringLiteral("Tasks"));
    tbntAddTaskDocLV = toolButton(tbarFlowingTool, "tbntAddTaskDocLV", QStringLiteral("Add Task to Document"));
    tbtnAddTaskPLV = toolButton(tbarFlowingTool, "tbtnAddTaskPLV", QStringLiteral("Add Task to the page"));
    for (QToolButton* b : {tbtnSetRevStatusSubmReady, tbtnSetRevStatusNeedFix, tbtnViewNotes, tbtnAddNoteDocLV,
                           tbtnAddNotePLV, tbtnViewTasks, tbntAddTaskDocLV, tbtnAddTaskPLV})
        tbarFlowingTool->addWidget(b);
    connect(tbtnSetRevStatusNeedFix, &QToolButton::clicked, this, [this] { tbtnSetRevStatusNeedFixClick(); });
    connect(tbtnSetRevStatusSubmReady, &QToolButton::clicked, this, [this] { tbtnSetRevStatusSubmReadyClick(); });
    tbarFlowingTool->setVisible(false);
    // they act on the document of the active tab: enabled while a tab is open
    tbarFlowingTool->setEnabled(false);
    tbarDocPreNext = named(new QToolBar(pnDockNotesTasks), "tbarDocPreNext");
    tbarDocPreNext->setOrientation(Qt::Vertical);
    tbtnDocPre = toolButton(tbarDocPreNext, "tbtnDocPre", QStringLiteral("Prev"), QStyle::SP_ArrowUp);
    tbtnDocNext = toolButton(tbarDocPreNext, "tbtnDocNext", QStringLiteral("Next"), QStyle::SP_ArrowDown);
    tbtnDocPre->setToolTip(QStringLiteral("Jump to previous document"));
    tbtnDocNext->setToolTip(QStringLiteral("Jump to next document"));
    tbarDocPreNext->addWidget(tbtnDocPre);
    tbarDocPreNext->addWidget(tbtnDocNext);
    lay->addWidget(tbarFlowingTool);
    lay->addWidget(tbarDocPreNext);
    lay->addStretch();
    pnDockNotesTasks->setVisible(false);
    return pnDockNotesTasks;
}

void TFrmMain::CreateControls()
{
    // The menus come first because the tool buttons below take actOpen and actOpenEAEU as their
    // default actions.
    CreateMenus();

    auto* central = named(new QWidget(this), "pnlClient");
    auto* main = new QVBoxLayout(central);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Top bar: main tool bar and the top information line beside it.
    Panel2 = panel(central, "Panel2");
    Panel2->setFixedHeight(34);
    ToolBar1 = named(new QToolBar(Panel2), "ToolBar1");
    ToolBar1->setIconSize(QSize(20, 20));
    btnOpen = named(new QToolButton(ToolBar1), "btnOpen");
    // With a default action the button takes text, icon and enabled state from the action and
    // triggers it when clicked.
    btnOpen->setDefaultAction(actOpen);
    btnOpen->setAutoRaise(true);
    btnOpenEAEU = named(new QToolButton(ToolBar1), "btnOpenEAEU");
    btnOpenEAEU->setDefaultAction(actOpenEAEU);
    btnOpenEAEU->setAutoRaise(true);
    btnOpenNode = toolButton(ToolBar1, "btnOpenNode", QStringLiteral("Expand All"), QStyle::SP_ToolBarVerticalExtensionButton);
    btnCloseNode = toolButton(ToolBar1, "btnCloseNode", QStringLiteral("Collapse All"), QStyle::SP_ToolBarHorizontalExtensionButton);
    btnPrintJobs = toolButton(ToolBar1, "btnPrintJobs", QStringLiteral("Print Job"), QStyle::SP_DialogSaveButton);
    BtnOW = toolButton(ToolBar1, "BtnOW", QStringLiteral("Bookmarks"), QStyle::SP_DirHomeIcon);
    btnSearch = toolButton(ToolBar1, "btnSearch", QStringLiteral("Search"), QStyle::SP_FileDialogContentsView);
    btnSearch->setProperty("Tag", 1000);
    for (QToolButton* b : {btnOpen, btnOpenEAEU, btnOpenNode, btnCloseNode, btnPrintJobs, BtnOW, btnSearch})
        ToolBar1->addWidget(b);
    ToolBar1->adjustSize();

    // The top line places its controls itself, in two rows (TTopLineInfo::FitToBar).
    PnlTopBar = panel(Panel2, "PnlTopBar");
    LblTop01 = named(new QLabel(PnlTopBar), "LblTop01");
    LblTop02 = named(new QLabel(PnlTopBar), "LblTop02");
    LblTop03 = named(new QLabel(PnlTopBar), "LblTop03");
    LblTop04 = named(new QLabel(PnlTopBar), "LblTop04");
    imgStatus = named(new QLabel(PnlTopBar), "imgStatus");
    CbCountryList = named(new QComboBox(PnlTopBar), "CbCountryList");
    rzmbTools = named(new QToolBar(PnlTopBar), "rzmbTools");
    tbnTools = toolButton(rzmbTools, "tbnTools", QStringLiteral("Tools"));
    connect(tbnTools, &QToolButton::clicked, this, [this] { tbnToolsClick(); });
    rzmbTools->addWidget(tbnTools);
    rzmbTools->setMovable(false);
    imgStatus->setFixedSize(16, 16);
    CbCountryList->setGeometry(6, 0, 123, CbCountryList->sizeHint().height());
    for (QLabel* l : {LblTop01, LblTop02, LblTop03, LblTop04})
        l->move(70, 0);
    // Receives the finished controls, so this must follow their creation. HideTopLine then blanks
    // the line until a record is shown.
    TopLine = std::make_unique<TTopLineInfo>(
        TTopLineControls{PnlTopBar, LblTop01, LblTop02, LblTop03, LblTop04, imgStatus, CbCountryList, rzmbTools});
    HideTopLine();
    main->addWidget(Panel2);

    // Body: thin strip | navigation pane | centre | notes dock.
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    pnlThinLeft = panel(central, "pnlThinLeft");
    pnlThinLeft->setFixedWidth(kThinLeftWidth);
    auto* thin = new QVBoxLayout(pnlThinLeft);
    thin->setContentsMargins(0, 0, 0, 0);
    sbtnRecoverPCLeft = toolButton(pnlThinLeft, "sbtnRecoverPCLeft", QStringLiteral("Restore"), QStyle::SP_ArrowRight);
    connect(sbtnRecoverPCLeft, &QToolButton::clicked, this, [this] { sbtnRecoverPCLeftClick(); });
    FlyPanelTOC = named(new TFlyPanel(pnlThinLeft), "FlyPanelTOC");
    FlyPanelTOC->SetColor(QColor(128, 128, 128));
    auto* fl = new QVBoxLayout(FlyPanelTOC);
    fl->setContentsMargins(0, 4, 0, 0);
    // One letter per line gives a vertical caption that fits the 26 pixels of the strip.
    rzlbTOC = named(new QLabel(QStringLiteral("N\na\nv\ni\ng\na\nt\ni\no\nn"), FlyPanelTOC), "rzlbTOC");
    rzlbTOC->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    rzlbTOC->setStyleSheet(QStringLiteral("color: white"));
    fl->addWidget(rzlbTOC);
    fl->addStretch();
    FlyPanelTOC->OnClick = [this](QObject*) { FlyPanelTOCClick(); };
    FlyPanelTOC->OnMouseEnter = [this](QObject*) { FlyPanelTOC->SetColor(QColor(149, 149, 149)); };
    FlyPanelTOC->OnMouseLeave = [this](QObject*) { FlyPanelTOC->SetColor(QColor(128, 128, 128)); };
    thin->addWidget(sbtnRecoverPCLeft);
    thin->addWidget(FlyPanelTOC, 1);
    pnlThinLeft->setVisible(false);
    body->addWidget(pnlThinLeft);

    m_leftSplitter = named(new QSplitter(Qt::Horizontal, central), "splLeft");
    m_leftSplitter->setChildrenCollapsible(false);
    // The order fixes the indexes used afterwards: 0 is the navigation pane, 1 the centre, which
    // gets the stretch.
    m_leftSplitter->addWidget(CreateNavigationPane());
    m_leftSplitter->addWidget(CreateCentre());
    m_leftSplitter->setStretchFactor(1, 1);
    // In a QSplitter handle 1 lies between widgets 0 and 1; handle 0 stands before the first
    // widget and is hidden. The hide and restore commands switch this handle together with the
    // pane.
    Splitter1 = m_leftSplitter->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // The width after a drag is remembered because the top line is placed by calculation and not
    // by a layout; the resize step then moves it along.
    connect(m_leftSplitter, &QSplitter::splitterMoved, this, [this] {
        m_allLeftWidth = m_leftSplitter->sizes().value(0);
        pnlAllLeftResize();
    });
    body->addWidget(m_leftSplitter, 1);
    body->addWidget(CreateNotesDock());
    main->addLayout(body, 1);
    setCentralWidget(central);

    // Status line
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    setStatusBar(StatusBar1);
    RzGlyphStatus1 = named(new QLabel(StatusBar1), "RzGlyphStatus1");
    RzGlyphStatus1->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
    RzStatusPane2 = named(new QLabel(StatusBar1), "RzStatusPane2");
    RzStatusPane2->setMinimumWidth(120);
    RzStatusPane1 = named(new QLabel(StatusBar1), "RzStatusPane1");
    ProgressBar1 = named(new QProgressBar(StatusBar1), "ProgressBar1");
    ProgressBar1->setMaximumWidth(200);
    ProgressBar1->setVisible(false);
    StatusBar1->addWidget(RzGlyphStatus1);
    StatusBar1->addWidget(RzStatusPane2);
    StatusBar1->addWidget(RzStatusPane1, 1);
    StatusBar1->addPermanentWidget(ProgressBar1);
    lblReachability = named(new QLabel(StatusBar1), "lblReachability");
    lblReachability->setVisible(false);
    StatusBar1->addPermanentWidget(lblReachability);

    CreateTimers();
    // Needs the splitters, the top bar and the main tool bar built above, since setting the width
    // also places the top line. 386 is the width for English as well.
    SetAllLeftWidth(386);
    SetApplistSRHeight(285);
    resize(1200, 800);
    CreateAppListControls();
    CreateBookmarkControls();
    CreateVerifyAndPrintControls();
}

void TFrmMain::CreateTimers()
{
    // The timers fire once per start. A repeated job, such as keeping an online session alive,
    // goes on only if something starts its timer again.
    const auto timer = [this](const char* name, int ms) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(ms);
        t->setSingleShot(true);
        return t;
    };
    Timer2 = timer("Timer2", 500);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Timer3 = timer("Timer3", 500);
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    Timer4 = timer("Timer4", 500);
    connect(Timer4, &QTimer::timeout, this, [this] { Timer4Timer(); });
    TimerBuildStudyList = timer("TimerBuildStudyList", 50);
    TimerOpenApp = timer("TimerOpenApp", 50);
    // Five minutes is the initial value; FormShow replaces it with the timeout of the handshake
    // before it starts the timer.
    TimerKeepAlive = timer("TimerKeepAlive", 300000);
    connect(TimerOpenApp, &QTimer::timeout, this, [this] { TimerOpenAppTimer(); });
    connect(TimerKeepAlive, &QTimer::timeout, this, [this] { TimerKeepAliveTimer(); });
    TimerRefreshNotes = timer("TimerRefreshNotes", 200);
    TimerOVRIX = timer("TimerOVRIX", 20);
    connect(TimerOVRIX, &QTimer::timeout, this, [this] { TimerOVRIXTimer(); });
    // Ten seconds leave the start-up undisturbed before old log files are searched.
    tmrClearLog = timer("tmrClearLog", 10000);
    connect(tmrClearLog, &QTimer::timeout, this, [this] { tmrClearLogTimer(); });
    TimerReviewProbe = timer("TimerReviewProbe", 5000);
    connect(TimerReviewProbe, &QTimer::timeout, this, [this] { TimerReviewProbeTimer(); });
}

// ------------------------------------------------------------------ life cycle

void TFrmMain::FormCreate()
{
    SetMainWindowServices(this);

    // 1. Windows that live for the run.
    FrmReviewStatusReport = new TFrmReviewStatusReport(nullptr, NotesTasksHost());
    FrmPDFLinks = new TFrmPDFLinks(this);
    FrmReferrencedSF = new TFrmReferrencedSF(this, this);
    FrmSubmissionHistory = new TFrmSubmissionHistory(this);
    SetupListWindows();

    // 2. Parser and TOC cache database.
    m_dmParse = std::make_unique<TDmParse>();
    // The parser calls back into the window when a title language must be chosen. The question
    // scope marks the time the dialog is open, so the loading window can still be closed while it
    // is hidden behind it.
    m_dmParse->TocLanguagePrompt = [this](TNodeTitleLanguage* saved, const TNodeTitleLanguage* available) {
        TQuestionScope asking;
        return TfrmSelectTocLang::Prompt(this, m_dmParse.get(), saved, available);
    };
    PointQtSettingsAtDataFolder();
    // Installed before the folder is tested and the database is made, so failed writes from here
    // on have somewhere to be reported.
    SetWriteFailureNotifier([this](const QStringList& files) { ReportWriteFailures(files); });
    // The data folder must take writes before the database engine maps files
    // there (on a full disk it would die of the first page it cannot back).
    m_dataFolderRefused = !CanWriteFolder(GetDataFolder());
    TDMDBSettings dbSettings;
    // The database object is created in either case, so later code finds one. When the folder
    // refuses writes it just stays unopened.
    dbSettings.OpenDatabase = !m_dataFolderRefused;
    m_dmdb = std::make_unique<TDMDB>(dbSettings);
    // Like FrmMain, the global pointer keeps an instance that is already registered; FormDestroy
    // clears it only if it is the own one.
    if (!DMDB)
        DMDB = m_dmdb.get();
    ReportDataFolderAtStart();

    // 3. Node records of the six submission trees.
    for (TVirtualStringTreeView* t :
         {VSTeCTDTOC, vstNeESCumulativeView, VSTeCTDSV, VSTFolder, VSTSTF, VSTSTFCategoryView})
        t->Tree()->SetNodeDataType<TItemNodeInfo>();
    // The bindings come after the parser and the record type of the trees have been set up.
    BindTreeHandlers();
    BindFilterEngine();
    BindNavigation();
    BindViews();
    BindStudyViews();
    BindSubjectMatter();
    BindPopupMenus();
    BindMainCommands();
    BindSectionAttributeList();
    JoinListWindowsToTreeRows();
    StartStallMonitor();

    // 4. Lists, flags, filters and the configuration with the window's defaults.
    LifecycleModel = lmCascade;
    m_tocViewType = vtCurrentView;
    LoadSTFView = true;
    nSortDescOrAsc = 1;
    nOriginalIndex = 0;
    threadRSEnd = true;
    threadFVRSEnd = true;
    IsReopen = false;
    ReopenPath.clear();
    // The filter objects and the configuration must exist before step 5, because reading the file
    // fills the configuration and is handed the global filter too.
    m_globalFilter = std::make_unique<TGlobalFilter>();
    m_operationFilter = std::make_unique<TOperationFilter>();
    m_configItem = std::make_unique<TConfigItem>();
    TConfigItem& c = *m_configItem;
    c.ShowSequence = true;
    c.ShowSubmissionDate = true;
    c.ShowSubmissionType = true;
    c.SubmissionArchiveOpenInNewWindow = true;
    c.ShowWarningInfo = true; // the opening warnings are shown until the user turns them off
    // Set ahead of reading the file, so that values stored by the user can take the place of
    // these.
    c.USLifecycleModel = c.AULifecycleModel = c.TWLifecycleModel = c.EULifecycleModel = c.CALifecycleModel =
        c.JPLifecycleModel = c.CHLifecycleModel = lmDoNotCascade;

    // 5. The user's "config.xml".
    LoadConfigItemFromXml(m_configItem.get());

    // 6. Log level.
    SetRootLogLevel(c.LogLevelStr);

    // 7. Language chosen in the installer.
    const QString programCopy = GetAppDir() + QStringLiteral("InstallHistory.ini");
    const QString userCopy = GetDataFolder() + QStringLiteral("InstallHistory.ini");
    // The installer's copy lies in the program folder, the user's copy in the data folder. A
    // difference means a language was chosen at installation, and it is taken over once.
    if (IsInstallLanguageChanged(programCopy, userCopy)) {
        TWriteFailures writes;
        const QString lang = ReadInstallLanguage(programCopy);
        // An empty entry changes nothing: the configured language stays, and so does the user's
        // copy.
        if (!lang.isEmpty()) {
            c.ApplicationLang = lang;
            try {
                WriteConfigItemToXml();
            } catch (const std::exception& e) {
                LogRoutineError("TFrmMain", "FormCreate", e);
            }
            // Brings the user's copy in line with the installer's, so the next start sees no
            // change and a language picked later in the program is kept.
            WriteInstallLanguage(userCopy, lang);
        }
    }

    // 8.
    if (c.ApplicationLang.isEmpty())
        c.ApplicationLang = QStringLiteral("en");
    // By now the language is not empty: "en" stands in when neither the configuration nor the
    // installer gave one. Help folders and texts depend on it.
    FolderContext().InterfaceLanguage = c.ApplicationLang;

    // 9. Title languages and section-title files.
    if (c.TocLangSettingList.isEmpty() && m_dmParse->BackboneInfoManager)
        c.TocLangSettingList = m_dmParse->BackboneInfoManager->NodeTitleLangList;
    // The title files are read after the language list has been settled in the lines above.
    m_dmParse->LoadNodeTitleFile();
    m_dmParse->ParseTitleList(QString());

    // 10.
    ResetNeeSTocFlags();

    // 11.
    if (DmLang)
        DmLang->ChangeApplicationLanguage(c.ApplicationLang);

    // 12. Online state and review client.
    m_handshakeMsg = std::make_unique<THandshakeMsg>();
    // The handshake object is created first, empty; ReadCommandLine fills it at the first show.
    // FormDestroy undoes both bindings before it frees the parser and the handshake.
    BindOnlineContext(true);
    BindProgramSeams(true);
    m_ovrixGlobal = std::make_unique<TOvrixGlobal>();
    if (m_dmParse->UserSettings) {
        TReviewSettings review;
        // The review settings begin with their defaults and are replaced one by one. A blank
        // namespace keeps the default.
        if (!m_dmParse->UserSettings->ReviewServiceNamespace.trimmed().isEmpty())
            review.ServiceNamespace = m_dmParse->UserSettings->ReviewServiceNamespace.trimmed();
        bool ok = false;
        const qint64 limit = m_dmParse->UserSettings->ReviewAnswerMaxBytes.trimmed().toLongLong(&ok);
        // A text such as "abc" fails to convert and "0" is not positive; both leave the default
        // limit in force.
        if (ok && limit > 0)
            review.MaxAnswerBytes = limit;
        SetReviewSettings(review);
    }
    FrmFlowNotesTasks = new TFrmFlowNotesTasks(pnDockNotesTasks, NotesTasksHost());
    // Index 0 puts the window to the left of the column of tool bars, with the stretch factor. The
    // cast is valid because CreateNotesDock gave the dock a QHBoxLayout.
    static_cast<QBoxLayout*>(pnDockNotesTasks->layout())->insertWidget(0, FrmFlowNotesTasks, 1);
    FrmFlowNotesTasks->setMinimumWidth(340);
    FrmFlowNotesTasks->hide();
    FrmFlowNotesTasks->ShowNoteOrTask = swNone;
    m_reviewHost = std::make_unique<TMainReviewHost>(*this);
    BindReviewSession(*this, *m_reviewHost);
    UpdateTocReviewState();
    BindNotesAndTasks();
    BindReviewStatusEditorItems();
    BindReviewListCommands();
}

void TFrmMain::ReadCommandLine()
{
    // Asking for a missing element gives an empty string, so a start without arguments passes
    // through the tests below.
    const QString arg1 = CommandLineArgs.value(0);
    m_handshakeMsg->HandshakeMsgXMLFileName = arg1;
    // A close handled in a processEvents() call of the start-up, before the
    // message loop runs, would leave the program running without a window:
    // the loop is ended once it runs (quitting before does nothing).
    // The reason is said until the user closes the message; then the program ends.
    const auto closeSoon = [this](const QString& message) {
        LogError(message);
        // Queued, so the message appears after the running start-up step has returned to the event
        // loop and not inside it.
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                MainMessageDlg(message, mtError, TMsgDlgButtons{mbOK});
                close();
                auto* endLoop = new QTimer(this);
                endLoop->setInterval(20);
                connect(endLoop, &QTimer::timeout, this, [] {
                    if (QThread::currentThread()->loopLevel() > 0)
                        QCoreApplication::quit();
                });
                endLoop->start();
            },
            Qt::QueuedConnection);
    };
    const auto withReason = [this](const QString& text) {
        // The reader's own explanation is added after a blank line when there is one.
        const QString reason = m_handshakeMsg->ReadError;
        return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
    };
    if (arg1.startsWith(QLatin1String("fyldo://"), Qt::CaseInsensitive)) {
        const QString url = arg1.mid(8);
        m_handshakeMsg->ParseHandshakeMsg(url, false);
        // A message that could not be read shows itself by the missing table-of-contents function.
        // The address is redacted before it goes into the message, which is also logged.
        if (!m_handshakeMsg->FnGetToC) {
            closeSoon(withReason(QStringLiteral("Could not retrieve handshake message from the request URL: ") +
                                 RedactURLForLog(url)));
        }
    } else if (arg1.endsWith(QLatin1String(".fyldo"), Qt::CaseInsensitive)) {
        if (QFileInfo(arg1).isFile()) {
            m_handshakeMsg->ParseHandshakeMsg(arg1, true);
            if (!m_handshakeMsg->FnGetToC)
                closeSoon(withReason(QStringLiteral("Could not parse handshake message from the file: ") + arg1));
        } else {
            closeSoon(QStringLiteral("The handshake message file does not exist: ") + arg1);
        }
    } else if (!arg1.isEmpty() && arg1 != QLatin1String("1") && QFileInfo(arg1).isDir()) {
        // Just remembered here; Timer2Timer opens it in desktop mode after the window has
        // appeared. The argument "1" is excluded above because it announces an encoded folder in
        // the second argument, which FormShow handles at its end.
        PendingOpenFolder = arg1;
    }
}

// The second half of the start, run once from the first showEvent. It reads the command line
// first, because the handshake decides about the open commands, the start page and the later
// steps.
void TFrmMain::FormShow()
{
    TConfigItem& c = *m_configItem;
    // 1.
    LogInfo(QStringLiteral("===== Start to Loading all contents ====="));
    QElapsedTimer clock;
    clock.start();
    timeBegin = QDateTime::currentMSecsSinceEpoch();

    // 2. Command line.
    ReadCommandLine();
    // Evaluated once after the command line has been read; the handshake does not change in the
    // steps that use it.
    const bool online = IsOnlineHandshake(m_handshakeMsg.get());

    // 3.
    isBuildingTOC = false;
    BuildingStudyView = false;
    currentGroupIndex = 0;
    pcLeft->setCurrentWidget(tsTOC);
    pnlAllLeftResize();

    // 4.
    if (online)
        SetOpenCommandsVisible(false);
    // Must follow ReadCommandLine, since online mode may select a different start page.
    LoadHomePages();

    // 5. Module switches restored from the configuration.
    const TGlobalFilter& f = *m_globalFilter;
    const bool modules[] = {f.Module1Filter, f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    bool anyModule = false;
    // One active module switch is enough to mark the filter button as in use.
    for (bool m : modules)
        anyModule = anyModule || m;
    SetFilterSettingsBtnStatus(anyModule);
    UpdateModuleButtons();

    // 6.
    AVViewType = vtCurrentView;
    if (m_dmParse->UserSettings)
        c.SubmissionArchiveAddress = m_dmParse->UserSettings->SubmArchiveDefaultAddress;

    // 7. Desktop mode: reopen entries and the application list.
    Updates1->setVisible(false);
    // This block is for a start without a handshake. With one, the reopen entries, the application
    // list and the delayed folder opening are left out, even when the handshake is not of the web
    // kind.
    if (!m_handshakeMsg->HasHandshakeMsg) {
        Updates1->setVisible(true);
        BuildReopenMenu();
        pnlApplistSR->setVisible(true);
        pcApplist->setCurrentWidget(tsApplist);
        LoadAppListToTab(GetAppListFile());
        // Called after the list has been loaded, because it hides the hint page just when there is
        // an entry.
        HideBrowserInApplist();
        // Half a second later the folder from the command line is opened, if there is one.
        Timer2->start();
    }

    // 8. Texts and layout.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // These hints are kept by the page control and are therefore set separately from the texts of
    // the form.
    SetContentNavigationHints();
    ApplyPositionItems(this);
    pnlAllLeft->update();

    // 9.
    const QString cumulativeHint =
        withoutAmpersands(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.mi.to.cumulative.view")) : QString());
    // A missing language text leaves the tooltips the buttons were created with.
    if (!cumulativeHint.isEmpty()) {
        tbnCumulativeView->setToolTip(cumulativeHint);
        tbnAVCV->setToolTip(cumulativeHint);
    }
    // Menu images (indexes of the program's image list).
    OpenO1->setProperty("ImageIndex", 31);
    AddInprogressSequence1->setProperty("ImageIndex", 30);
    MyBriefcase1->setProperty("ImageIndex", 36);

    // 10. Review service.
    TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    // Without a service address the review functions stay hidden. With one they are shown first
    // and hidden again by whichever step fails.
    if (bm && !bm->OvrixWebServiceURL.isEmpty()) {
        QElapsedTimer reviewClock;
        reviewClock.start();
        const qint64 reviewStart = GetTickCount();
        SetOVRIXMenuOptionsVisible(true);
        // Clears the address in both places that hold it, so later checks of either one find the
        // review service switched off, and hides the commands.
        const auto disableReview = [&] {
            bm->OvrixWebServiceURL.clear();
            m_ovrixGlobal->OvrixWebServiceURL.clear();
            SetOVRIXMenuOptionsVisible(false);
        };
        bool proxyOk = true;
        // A copy of its own, because disableReview clears the original. FormDestroy also uses it
        // to tell whether the hook below was installed.
        m_reviewProbeURL = bm->OvrixWebServiceURL;
        // The answer may arrive outside the user interface's thread, so it is queued to the
        // application object. The guarded pointer is tested when the queued call runs, which
        // covers a window destroyed in between.
        SetReviewReachabilityHook([self = QPointer<TFrmMain>(this)](bool answered, const QString& why) {
            QMetaObject::invokeMethod(
                qApp,
                [self, answered, why] {
                    if (self)
                        self->ReviewReachability(answered, why);
                },
                Qt::QueuedConnection);
        });
        try {
            m_ovrixGlobal->OvrixWebServiceURL = bm->OvrixWebServiceURL;
            m_ovrixGlobal->OvrixInteface->SetServiceURL(bm->OvrixWebServiceURL);
        } catch (const std::exception& e) {
            // The privilege and login steps are skipped after this failure, since they need the
            // service address.
            proxyOk = false;
            disableReview();
            LogError(QStringLiteral("An error occured in SetServiceURL(). Err info: ") + QString::fromUtf8(e.what()));
        }
        if (proxyOk) {
            // From here the field holds the address of the user service, which the login takes;
            // the interface object already has the address of the review service.
            m_ovrixGlobal->OvrixWebServiceURL = bm->UserServiceServlet;
            // Without a user name there is no login, but the privilege question below is still
            // asked for the current global user.
            if (!bm->CurrentUserName.trimmed().isEmpty()) {
                try {
                    m_ovrixGlobal->LoginServiceServlet(m_ovrixGlobal->OvrixWebServiceURL, bm->CurrentUserName);
                } catch (const std::exception& e) {
                    // A failed login drops the user and hides the commands, yet leaves the service
                    // address in place; a failed privilege question switches the service off
                    // entirely.
                    m_ovrixGlobal->SetNoUser();
                    SetOVRIXMenuOptionsVisible(false);
                    LogError(QStringLiteral("An error occured in LoginServiceServlet(). Err info: ") +
                             QString::fromUtf8(e.what()));
                }
            }
            QCoreApplication::processEvents();
            try {
                isUserHasPrivilege = m_ovrixGlobal->GlobalCtrlWithUserPrivilege(m_ovrixGlobal->GlobalUser);
            } catch (const std::exception& e) {
                isUserHasPrivilege = false;
                disableReview();
                LogError(QStringLiteral("An error occured in GlobalCtrlWithUserPrivilege(). Err info: ") +
                         QString::fromUtf8(e.what()));
            }
            // Repeated after FormCreate, because the review state may have changed through the
            // steps above.
            UpdateTocReviewState();
        }
        LogInfo(QStringLiteral("Initializing OVRIX user and privilege info cost seconds: ") + ElapsedMsText(reviewStart));
    } else {
        SetOVRIXMenuOptionsVisible(false);
    }

    // 11. Online mode.
    if (online) {
        qApp->setProperty("ApplicationTitle", EditionTitle(true));
        setWindowTitle(EditionCaption(true));
        SetApplistPaneVisible(false);
        // The application is opened by the timer, after this show has finished, so the window is
        // on screen while the data is fetched.
        TimerOpenApp->start();
        if (m_handshakeMsg->FnKeepAlive) {
            const int timeout = m_handshakeMsg->FnKeepAlive->Timeout;
            // A timeout of zero or less falls back to the default interval.
            TimerKeepAlive->setInterval(timeout > 0 ? timeout : DefaultKeepAliveTimeout);
            TimerKeepAlive->start();
        }
    }

    // 12.
    GroupByRelatedSequence2->setVisible(false);

    // 13. "1" and an encoded folder: opened now.
    if (CommandLineArgs.value(0) == QLatin1String("1") && !CommandLineArgs.value(1).isEmpty()) {
        // Decodes percent escapes, so "%20" becomes a space. The folder is opened within this show
        // and not through Timer2.
        const QString folder = QUrl::fromPercentEncoding(CommandLineArgs.value(1).toLatin1());
        OpenApp(folder);
    }
    tmrClearLog->start();
}

// Asks the running work to stop and then agrees to the close; it has no path that refuses.
// FormDestroy repeats the important stops for a window destroyed without being closed.
bool TFrmMain::FormCloseQuery()
{
    LogInfo(QStringLiteral("===== Closing the main window ====="));
    // Raised before the stops, so that code running during them can see that the window is going.
    m_closing = true;
    StopDownloadSTF(false);
    // The flags are raised just for work in progress, so an idle verification or search does not
    // begin its next run already stopped.
    if (isVerifing)
        StopVerify = true;
    if (isSearching)
        StopSearch = true;
    StopDiscovery();
    // The search and same-file workers end before the model goes.
    StopBackgroundWorkers();
    PdfViewerLauncher().CloseStartedViewers(); // the viewers this program started
    aSequenceLvlFilteredNodesList.clear();
    return true;
}

// Takes the window apart in the order of dependence: workers first, then dialogs and tabs, then
// the tree records, and last the parser, the database and the configuration. Moving the parser's
// release upwards would leave records and groups pointing at freed data. A second call does
// nothing.
void TFrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_closing = true;
    // The hook is removed under the condition that it was set, so another window's hook is not
    // touched by one that had no review service.
    if (!m_reviewProbeURL.isEmpty())
        SetReviewReachabilityHook(nullptr);
    // The probe must have ended before the members it may use are destroyed.
    if (m_reviewProbe)
        m_reviewProbe->wait();
    StopDiscovery();
    StopBackgroundWorkers();
    ExpireTreeRows(TTreeRowsScope::Model);
    StopDownloadSTF(true);

    // 1.
    delete FrmPDFLinks.data();
    // A dialog that is already gone yields null here, and deleting null has no effect.
    delete FrmReviewStatusReport.data();
    delete frmLoading.data();
    delete FrmReferrencedSF.data();
    delete FrmSubmissionHistory.data();

    // 2.
    StopSearch = true;
    StopVerify = true;
    SetTreeExportServices(nullptr);

    // 3. Close all content tabs (the Close All Tabs command).
    try {
        // This runs from the destructor, where an escaping exception would end the program; so it
        // is logged and the loop below clears what is left.
        CloseAllTabs1Click();
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "FormDestroy", e);
    }
    // Removing a tab does not delete its page, so the page is fetched first and deleted
    // afterwards.
    while (pcContent->count() > 0) {
        QWidget* w = pcContent->widget(0);
        pcContent->removeTab(0);
        delete w;
    }

    // 4.-7.
    OpenedItemNodeInfoList.clear();
    FreeBookmarkListItems();
    // An opener refers to its sheet without owning it, so freeing the openers after the sheets
    // deletes nothing twice.
    qDeleteAll(OpenedDocObjList);
    OpenedDocObjList.clear();
    VerifyList.Clear();
    OpenedSubmissionList.clear();
    // The global pointer is reset ahead of the object it names, and just when it names this
    // window's object.
    if (ReviewHost() == m_reviewHost.get())
        SetReviewHost(nullptr);
    if (OvrixGlobalInstance == m_ovrixGlobal.get())
        OvrixGlobalInstance = nullptr;
    m_ovrixGlobal.reset();
    aOnlySectionList.clear();
    qDeleteAll(FolderStructList);
    FolderStructList.clear();
    GloLeafList.clear();
    GlobleFilterdList.clear();
    GlobleFilterdListSV.clear();
    GlobleFilterdListAV.clear();
    threadList.clear();

    // The activity groups refer to the parser's sequences: freed before it goes.
    while (RzGroupBarAV && RzGroupBarAV->count() > 0) {
        QWidget* w = RzGroupBarAV->widget(0);
        RzGroupBarAV->removeItem(0);
        delete w;
    }

    // The trees' records point into the parser's model: emptied before it goes.
    for (TVirtualStringTreeView* t :
         {VSTeCTDTOC, vstNeESCumulativeView, VSTeCTDSV, VSTFolder, VSTSTF, VSTSTFCategoryView})
        t->Tree()->Clear();
    // The trees that the widgets free later no longer speak to this window.
    for (const QMetaObject::Connection& c : std::as_const(m_treeRowWatches))
        disconnect(c);
    // The connections were cut in the loop above; the list is emptied so no stale handles remain.
    m_treeRowWatches.clear();

    if (MainWindowServices() == this)
        SetMainWindowServices(nullptr);
    SetWriteFailureNotifier({});

    // 8.
    BindProgramSeams(false);
    // The online context and the program seams refer to objects freed in the next lines, so they
    // are released first.
    BindOnlineContext(false);
    m_dmParse.reset();
    if (m_dmdb) {
        // The connection is closed while the database object is whole; then the global pointer
        // goes, then the object.
        m_dmdb->conDB.Close();
        if (DMDB == m_dmdb.get())
            DMDB = nullptr;
        m_dmdb.reset();
    }
    m_handshakeMsg.reset();
    PDFViewerHandleList.clear();
    m_configItem.reset();
    m_globalFilter.reset();
    m_operationFilter.reset();

    // 9.
    ClearAppList();
    qDeleteAll(xmlfileList);
    xmlfileList.clear();
    aSequenceLvlFilteredNodesList.clear();
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // Set before the call, because FormShow pumps events and a further show event must not
        // start it again. Later shows, after hiding or minimising, skip it as well.
        m_shown = true;
        FormShow();
    }
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The destructor is not involved here: an accepted close hides the window, and its objects
    // live on until it is deleted.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The top line is placed by hand, so a new window width has to be passed on to it.
    pnlAllLeftResize();
}

// ------------------------------------------------------------------ services

void TFrmMain::pcBottomChange()
{
    // The Bookmarks page has no export.
    if (sbtnExportSR && pcBottom)
        sbtnExportSR->setVisible(pcBottom->currentWidget() != tsMyBriefcase);
}

bool TFrmMain::IsHandShakeProtocol() const
{
    return m_handshakeMsg && m_handshakeMsg->HasHandshakeMsg;
}

// Creates the window when there is none and shows it, with the progress parts on request.
// SetLoadingClose is the counterpart. Pumping events lets it be painted before the caller's long
// job begins; other handlers may run at this point too.
void TFrmMain::ShowLoading(bool ShowProgressBar)
{
    if (!frmLoading)
        frmLoading = new TFrmLoading(this);
    frmLoading->LblStatus->setVisible(ShowProgressBar);
    frmLoading->pb1->setVisible(ShowProgressBar);
    if (ShowProgressBar) {
        // The label is set along with the bar so that a reused window does not show the last value
        // of an earlier job.
        frmLoading->pb1->setValue(0);
        frmLoading->SetStatusText(QStringLiteral("0"));
    }
    frmLoading->show();
    QCoreApplication::processEvents();
}

void TFrmMain::SetLoadingProgressMax(int Max)
{
    if (frmLoading)
        frmLoading->pb1->setMaximum(Max);
    // Keeps the window responsive also when there is no loading window. Callers must expect that
    // their surroundings can change across this call.
    QCoreApplication::processEvents();
}

void TFrmMain::SetLoadingProgress(int Position)
{
    if (frmLoading) {
        frmLoading->pb1->setValue(Position);
        // The number gets its percent sign from the loading window, so 40 is shown as "40%".
        frmLoading->SetStatusText(QString::number(Position));
    }
    QCoreApplication::processEvents();
}

bool TFrmMain::LoadingWindowVisible() const
{
    return frmLoading && frmLoading->isVisible();
}

// Does nothing when the window is missing, when a content export still uses it, or when it is
// invisible without a question being open.
void TFrmMain::SetLoadingClose(QObject* Sender)
{
    // Hidden behind a question, it still closes.
    if (!frmLoading || (!frmLoading->isVisible() && !TQuestionScope::Asking()) || m_exportingContent)
        return;
    try {
        LogDebug(QStringLiteral("frmLoading Hide "));
        // The field is cleared before the events are pumped, so a nested call finds no window and
        // cannot delete it a second time. The next ShowLoading makes a fresh one.
        TFrmLoading* w = frmLoading;
        frmLoading = nullptr;
        w->hide();
        delete w;
        QCoreApplication::processEvents();
        unsetCursor();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("frmLoading.Hide : ") + QString::fromUtf8(e.what()));
    }
}

void TFrmMain::ShowStatusText(const QString& Text)
{
    RzStatusPane1->setText(Text);
}

QString TFrmMain::StatusText() const
{
    return RzStatusPane1->text();
}

void TFrmMain::WriteConfigItemToXml()
{
    WriteConfigItemToXml(m_configItem.get());
}

void TFrmMain::WriteConfigItemToXml(TConfigItem* config)
{
    if (!config)
        return;
    // Groups the failed writes of this call, so they can be reported together.
    TWriteFailures writes;
    const QString file = GetConfigXmlFile();
    try {
        ::WriteConfigItemToXml(*config, m_globalFilter.get(), file);
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "WriteConfigItemToXml", e);
        // The error ends here: it is logged and the file noted, and the caller carries on with the
        // configuration in memory.
        NoteWriteFailure(file);
    }
}

void TFrmMain::LoadConfigItemFromXml(TConfigItem* config)
{
    if (config)
        ::LoadConfigItemFromXml(*config, m_globalFilter.get(), GetConfigXmlFile());
}

QString TFrmMain::GetCacheConfigFileName() const
{
    return GetDataFolder() + QStringLiteral("CacheConfig.xml");
}

// Chooses the start page and fills two browsers: the large one and the hint above the application
// list. A configured page is used if it is an existing file or a web address; otherwise the help
// folder's index page is.
void TFrmMain::LoadHomePages()
{
    const QString help = GetHelpDir(m_configItem->ApplicationLang);
    const QString home = m_configItem->Homepage;
    QString target = help + QStringLiteral("index.html");
    if (!home.isEmpty() && (QFileInfo(home).isFile() || home.startsWith(QLatin1String("http://")) ||
                            home.startsWith(QLatin1String("https://"))))
        target = home;
    // online, the program's own start page says what online mode does
    if (IsOnlineHandshake(m_handshakeMsg.get()) && target == help + QStringLiteral("index.html") &&
        QFileInfo(help + QStringLiteral("online.html")).isFile())
        target = help + QStringLiteral("online.html");
    // Remembers what was chosen, which need not be what becomes visible: a web page can fail to
    // arrive.
    m_homePageShown = target;
    if (m_homePageReply) {
        // The field is cleared before abort(), because aborting emits finished at once. The
        // handler then sees that the reply is no longer the current one and just disposes of it.
        QNetworkReply* old = m_homePageReply;
        m_homePageReply = nullptr;
        old->abort();
    }
    const auto navigate = [this](QTextBrowser* b, const QString& page) {
        if (page.startsWith(QLatin1String("http://")) || page.startsWith(QLatin1String("https://"))) {
            // The address as a link until the page arrives; a failed request leaves the link.
            const QString e = page.toHtmlEscaped();
            // The escaped address fills both places, so characters such as "&" or quotes cannot
            // break the markup.
            b->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(e));
            if (!m_homePageAccess)
                m_homePageAccess = new QNetworkAccessManager(this);
            QNetworkRequest request{QUrl(page)};
            // After 15 seconds without progress the request ends as an error, and the link stays.
            request.setTransferTimeout(15000);
            QNetworkReply* reply = m_homePageAccess->get(request);
            m_homePageReply = reply;
            connect(reply, &QNetworkReply::finished, this, [this, b, reply] {
                reply->deleteLater();
                // A reply overtaken by a newer request must not replace the page of that newer
                // one.
                if (reply != m_homePageReply)
                    return;
                m_homePageReply = nullptr;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // Answers outside 200 to 299 are treated like a failed connection, so an error
                // page does not replace the link.
                if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
                    return;
                const QByteArray body = reply->readAll();
                // The address of the reply is used, not the one asked for, so relative links still
                // resolve after a redirect.
                b->document()->setBaseUrl(reply->url());
                b->setHtml(QString::fromUtf8(body));
            });
        } else if (QFileInfo(page).isFile()) {
            b->setSource(QUrl::fromLocalFile(page));
        } else {
            // Reached when the help files are missing; a bare heading is better than an empty
            // pane.
            b->setHtml(QStringLiteral("<h2>TESSARA Corvane</h2>"));
        }
    };
    WebBrowserMainBeforeNavigate2();
    navigate(WebBrowserMain, target);
    WebBrowserMainNavigateComplete2();
    navigate(WebBrowserApplist, help + QStringLiteral("applistinstructions.html"));
}

// ------------------------------------------------------------------ properties host

QPixmap TFrmMain::TreeImage(int index) const
{
    const QList<QIcon>& images = ImageListTree();
    if (index < 0 || index >= images.size())
        return {};
    return images.at(index).pixmap(16, 16);
}

// These four widths let the properties code work out positions without knowing the widgets. A
// hidden side pane counts as 0, because it takes no room.
int TFrmMain::ContentPageWidth() const { return pcContent ? pcContent->width() : 0; }
int TFrmMain::ThinLeftPanelWidth() const { return pnlThinLeft && pnlThinLeft->isVisible() ? pnlThinLeft->width() : 0; }
int TFrmMain::LeftPaneWidth() const { return pnlAllLeft && pnlAllLeft->isVisible() ? pnlAllLeft->width() : 0; }
int TFrmMain::MainToolBarWidth() const { return ToolBar1 ? ToolBar1->width() : 0; }

// ------------------------------------------------------------------ top line and properties

void TFrmMain::SetTopLineInfo(PItemNodeInfo rec)
{
    if (rec && TopLine)
        TopLine->SetTopLineInfo(rec);
}

void TFrmMain::SetTopLineFileInfo(const QString& path, bool orphaned)
{
    if (TopLine)
        TopLine->SetTopLineFileInfo(path, orphaned);
}

// Shows the properties of the focused node in the active navigation tree. Without a tree, a
// focused node or a record it returns quietly.
void TFrmMain::miPropertiesClick()
{
    TVirtualStringTree* tree = GetActiveNavigationTree();
    if (!tree)
        return;
    const PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* rec = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    if (!rec)
        return;
    // The record must name the tree it came from before it is handed on, since the display
    // receives just the record.
    rec->BelongTovstTree = tree;
    ShowNodeProperties(rec, AppDisplayInfo());
}

// The same for the document in the active tab. The list of records runs parallel to the tabs, so
// the tab index is also the index of the record; a gap gives null and ends the command.
void TFrmMain::MenuItem15Click()
{
    const int active = pcContent->ActivePageIndex();
    if (active < 0)
        return;
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(active, nullptr);
    if (!rec)
        return;
    if ((rec->NodeType == ntLeaf || rec->NodeType == ntPhysicsFile || rec->NodeType == ntSTFLeaf)
        && !rec->NotLeafInfo.isEmpty())
        SetAppDisplayInfo(rec->NotLeafInfo);
    // A record opened from a tab has no focused node behind it, so it is assigned to the
    // table-of-contents tree.
    rec->BelongTovstTree = VSTeCTDTOC->Tree();
    ShowNodeProperties(rec, AppDisplayInfo());
}

// Hides the controls of the line and drops the status picture, so an old one does not flash up
// when the line is shown again.
void TFrmMain::HideTopLine()
{
    for (QWidget* w : std::initializer_list<QWidget*>{LblTop01, LblTop02, LblTop03, LblTop04, rzmbTools, CbCountryList, imgStatus})
        w->setVisible(false);
    imgStatus->clear();
}

void TFrmMain::SetDocNavigationEnabled(bool Value)
{
    tbtnDocPre->setEnabled(Value);
    tbtnDocNext->setEnabled(Value);
}

// Switches the buttons and the menu entries together. The second open action is also disabled,
// which its menu entry follows through the connection made in CreateMenus.
void TFrmMain::SetOpenCommandsVisible(bool Value)
{
    btnOpen->setVisible(Value);
    btnOpenEAEU->setVisible(Value);
    actOpenEAEU->setEnabled(Value);
    OpenO1->setVisible(Value);
    mniOpenEAEU1->setVisible(Value);
    AddInprogressSequence1->setVisible(Value);
    MyBriefcase1->setVisible(Value);
}

void TFrmMain::SetContentNavigationHints()
{
    if (!DmLang)
        return;
    pcContent->SetBackButtonHint(DmLang->GetCommonStr(QStringLiteral("str.back")));
    pcContent->SetForwardButtonHint(DmLang->GetCommonStr(QStringLiteral("str.forward")));
}

// Longer texts in some languages need a wider pane. A language not listed keeps the present width.
void TFrmMain::SetPCLeftWidth()
{
    const QString lang = m_configItem->ApplicationLang;
    if (lang == QLatin1String("en"))
        SetAllLeftWidth(386);
    else if (lang == QLatin1String("fr"))
        SetAllLeftWidth(406);
    else if (lang == QLatin1String("de") || lang == QLatin1String("ja"))
        SetAllLeftWidth(466);
    else if (lang == QLatin1String("zh-CN"))
        SetAllLeftWidth(336);
    QCoreApplication::processEvents();
}

void TFrmMain::SetApplistPaneVisible(bool Value)
{
    pnlApplistSR->setVisible(Value);
    // isVisibleTo asks whether the list would show if the pane did, so it gives the right answer
    // even while the pane itself is hidden. The strip appears just in place of a list that is not
    // open.
    FlyPanelThinApplist->setVisible(Value && !pnlApplist->isVisibleTo(pnlApplistSR));
    ApplicationList1->setVisible(Value);
    ViewingHistory1->setVisible(Value);
    Favorites1->setVisible(Value);
}

void TFrmMain::HideBrowserInApplist()
{
    // An empty list keeps the hint page, which explains how to open an application.
    if (lvAppList->topLevelItemCount() < 1)
        return;
    pnlApplistHint->setVisible(false);
    sbShowApplistPaneClick();
}

void TFrmMain::SetPageNoteTaskButtonsVisible(bool Value)
{
    // a button of a tool bar shows through its action there
    for (QToolButton* b : {tbtnAddNotePLV, tbtnAddTaskPLV}) {
        // The action is found by comparing widgets, because the button itself does not know which
        // action of the bar stands for it.
        for (QAction* a : tbarFlowingTool->actions())
            if (tbarFlowingTool->widgetForAction(a) == b)
                a->setVisible(Value);
        b->setVisible(Value);
    }
}

void TFrmMain::ResetNeeSTocFlags()
{
    hasTOCPDF = hasM1PDF = hasM2PDF = hasM3PDF = hasM4PDF = hasM5PDF = false;
    // The page stays in the tab widget and keeps its index; just its title disappears from the tab
    // bar.
    pcLeft->setTabVisible(pcLeft->indexOf(tsNeesCV), false);
}

// Adapts menus and buttons to the kind of application now open. With a NeeS kind or none, the
// commands that need a backbone are hidden; otherwise they are shown and the region may take some
// away again.
void TFrmMain::UpdateMenusForBackboneType()
{
    const TBackboneType kind =
        m_dmParse->BackboneInfoManager ? m_dmParse->BackboneInfoManager->BackboneType : btNone;
    const QString region = m_dmParse->ApplicationInfo ? m_dmParse->ApplicationInfo->Region : QString();
    // The actions and the flags correspond by position, so both arrays must keep the same order.
    QAction* nees[] = {OC1, M11, M21, M31, M41, M51};
    const bool flags[] = {hasTOCPDF, hasM1PDF, hasM2PDF, hasM3PDF, hasM4PDF, hasM5PDF};
    bool anyFlag = false;
    for (int i = 0; i < 6; ++i) {
        nees[i]->setVisible(flags[i]);
        anyFlag = anyFlag || flags[i];
    }

    bool v = false;
    if (kind == btNeeSApp || kind == btNeeSSubm || kind == btNone) {
        SearchS1->menuAction()->setEnabled(false);
        for (QAction* a : {SubmissionMatrix2, CurrentView1, CumulativeView1, OfflineWorkspace1, SearchResult1, Filters1,
                           ValidationReport1, MyBriefcase1, AddInprogressSequence1, DisplayStudyList1,
                           DisplayRegulatoryActivityList1, LeafListreferrencedsamefile1})
            a->setVisible(false);
        btnPrintJobs->setVisible(false);
        BtnOW->setVisible(false);
        pnlAllLeftResize();
    } else {
        SearchS1->menuAction()->setEnabled(true);
        for (QAction* a : {CurrentView1, CumulativeView1, OfflineWorkspace1, SearchResult1, ValidationReport1, Filters1,
                           AddInprogressSequence1, DisplayRegulatoryActivityList1, LeafListreferrencedsamefile1})
            a->setVisible(true);
        btnPrintJobs->setVisible(true);
        BtnOW->setVisible(true);
        MyBriefcase1->setVisible(false);
        // The regional exceptions come after the general showing above; in the other order they
        // would be undone.
        if (region == QLatin1String("jp")) {
            LeafListreferrencedsamefile1->setVisible(false);
            DisplayStudyList1->setVisible(false);
            DisplayRegulatoryActivityList1->setVisible(false);
        } else if (region == QLatin1String("ch")) {
            DisplayStudyList1->setVisible(false);
        }
        // Shared by both branches: the report, print and search commands below are visible just
        // with a backbone.
        v = true;
    }
    ListofSectionAttributes1->setVisible(v);
    Report1->menuAction()->setVisible(v);
    PrintJob1->setVisible(v);
    btnSearch->setVisible(v);

    if (anyFlag) {
        const bool neesKind = kind == btNeeSApp || kind == btNeeSSubm;
        NeeS1->menuAction()->setVisible(neesKind);
        NeeS1->menuAction()->setEnabled(neesKind);
        // A single NeeS submission opens its first existing table of contents by itself. With
        // flags false, true, true the second action, M1, is triggered and the loop ends.
        if (kind == btNeeSSubm)
            for (int i = 0; i < 6; ++i)
                if (flags[i]) {
                    nees[i]->trigger();
                    break;
                }
    } else {
        NeeS1->menuAction()->setVisible(false);
        NeeS1->menuAction()->setEnabled(false);
    }
}

// Rebuilds the numbered reopen entries in the File menu from the configuration. It may be called
// repeatedly: old entries are removed before new ones are made.
void TFrmMain::BuildReopenMenu()
{
    if (IsHandShakeProtocol())
        return;
    QList<QAction*> items = File1->actions();
    if (items.size() > 8) {
        // The menu has eight fixed entries. With three reopen entries it has eleven, and the loop
        // removes the indexes 8, 7 and 6. Going downwards keeps the lower indexes valid while
        // entries leave.
        for (int i = items.size() - 3; i >= 6; --i) {
            File1->removeAction(items[i]);
            m_reopenItems.removeAll(items[i]);
            items[i]->deleteLater();
        }
    }
    const QList<QAction*> now = File1->actions();
    // The second entry from the end is the separator before Exit. Inserting each new item before
    // it keeps them in list order.
    QAction* before = now.value(now.size() - 2);
    for (int i = 0; i < m_configItem->ReopenList.size(); ++i) {
        const QString path = m_configItem->ReopenList[i];
        QString caption = QStringLiteral("%1. %2").arg(i + 1).arg(path);
        // A single "&" in a path would be taken as a shortcut mark and vanish, so it is doubled
        // for display. The data and the command use the unchanged path.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* item = new QAction(caption, File1);
        item->setObjectName(QStringLiteral("mniReopen%1").arg(i + 1));
        item->setData(path);
        // The path is captured by value, so the entry works even after the list in the
        // configuration has changed.
        connect(item, &QAction::triggered, this, [this, path] { ReopenItemClick(path); });
        File1->insertAction(before, item);
        m_reopenItems.append(item);
    }
}

// ------------------------------------------------------------------ panes

void TFrmMain::SetAllLeftWidth(int width)
{
    m_allLeftWidth = width;
    // During construction the splitter is still small, so the total is at least the width plus
    // 400. For 386 in a splitter 1200 wide the parts are 386 and 814; in one 100 wide they are 386
    // and 400, and the splitter scales them.
    const int total = qMax(m_leftSplitter->width(), width + 400);
    m_leftSplitter->setSizes({width, total - width});
    pnlAllLeftResize();
}

void TFrmMain::SetApplistSRHeight(int height)
{
    // Stored because ApplistHeight derives the height of the list from it. The same minimum rule
    // follows, here with 200 for the document area.
    m_applistSRHeight = height;
    const int total = qMax(m_centreSplitter->height(), height + 200);
    m_centreSplitter->setSizes({total - height, height});
}

void TFrmMain::btnCloseSRClick()
{
    // The application list keeps its height; the results shrink to their strip.
    const int applist = pnlApplist->isVisibleTo(pnlApplistSR) ? ApplistHeight() : 0;
    // Both facts about the list are read before the visibilities change, because ApplistHeight
    // subtracts the panes that are visible at that moment. With 460 in total and the results open,
    // the list has 300 and the new total becomes 324.
    const bool thinApplist = FlyPanelThinApplist->isVisibleTo(pnlApplistSR);
    pnlSR->setVisible(false);
    pnlThinBottom->setVisible(true);
    int h = kStripHeight;
    if (applist > 0)
        h += applist;
    else if (thinApplist)
        h += kStripHeight;
    SetApplistSRHeight(h);
    if (!pnlApplistSR->isVisible())
        pnlApplistSR->setVisible(true);
}

// What remains of the stored total after the visible strips and the results are taken off: 460
// with the results open gives 300. It is meaningful while the list itself is open; a total too
// small gives 0 and not a negative height.
int TFrmMain::ApplistHeight() const
{
    int h = m_applistSRHeight;
    if (FlyPanelThinApplist->isVisibleTo(pnlApplistSR))
        h -= kStripHeight;
    if (pnlSR->isVisibleTo(pnlApplistSR))
        h -= kSRHeight;
    if (pnlThinBottom->isVisibleTo(pnlApplistSR))
        h -= kStripHeight;
    return qMax(0, h);
}

// The thin strip takes the place of the navigation pane, and the splitter handle goes too, so
// nothing is left to drag.
void TFrmMain::btnHidePanelClick()
{
    pnlAllLeft->setVisible(false);
    pnlThinLeft->setVisible(true);
    Splitter1->setVisible(false);
}

void TFrmMain::sbtnRecoverPCLeftClick()
{
    Splitter1->setVisible(true);
    pnlAllLeft->setVisible(true);
    // The pane returns with the standard width and not with the one it had before it was hidden.
    SetAllLeftWidth(386);
    pnlThinLeft->setVisible(false);
}

// The strip restores the pane like its button does, and in addition goes to the table of contents.
void TFrmMain::FlyPanelTOCClick()
{
    sbtnRecoverPCLeftClick();
    pcLeft->setCurrentWidget(tsTOC);
}

void TFrmMain::pnlAllLeftResize()
{
    // The top line may not exist yet when a size change arrives early in the construction.
    if (!PnlTopBar)
        return;
    // The widths come from the visibility flags and the stored pane width, not from the widgets,
    // whose geometry may still be the old one at this moment.
    const int thin = pnlThinLeft->isVisibleTo(this) ? kThinLeftWidth : 0;
    const int all = pnlAllLeft->isVisibleTo(this) ? m_allLeftWidth : 0;
    const int tool = ToolBar1->sizeHint().width();
    const int content = qMax(0, Panel2->width() - thin - all);
    // The line should begin near the right edge of the navigation pane. With a pane of 386 and a
    // tool bar of 300 this gives 60, which the limit further down raises to 300 so the tool bar
    // stays free.
    int left = thin + all - tool - 26;
    int width = content;
    if (left < 0) {
        left = 0;
        // With the pane hidden and a bar 1200 wide, thin is 26 and content 1174, so the line takes
        // the 900 pixels beside a tool bar of 300.
        width = thin + all + content - tool;
    }
    // Never over the main tool bar.
    left = qMax(left, tool);
    // The left edge may have been moved to the right, so the width is cut to what the bar still
    // has.
    width = qMin(width, Panel2->width() - left);
    ToolBar1->setGeometry(0, 0, tool, Panel2->height());
    PnlTopBar->setGeometry(left, 0, qMax(0, width), Panel2->height());
}

void TFrmMain::sbHideApplistClick()
{
    pnlApplist->setVisible(false);
    FlyPanelThinApplist->setVisible(true);
    // The new total is the strip plus what is shown of the search results: 24 alone, 184 with the
    // open results, 48 with their strip.
    int h = kStripHeight;
    if (pnlSR->isVisibleTo(pnlApplistSR))
        h += kSRHeight;
    else if (pnlThinBottom->isVisibleTo(pnlApplistSR))
        h += kStripHeight;
    SetApplistSRHeight(h);
}

void TFrmMain::sbCloseApplistClick()
{
    pnlApplist->setVisible(false);
    FlyPanelThinApplist->setVisible(false);
    // The pane shrinks to whatever part of the search results remains; if none does, the whole
    // pane goes and the document gets its room.
    if (pnlSR->isVisibleTo(pnlApplistSR))
        SetApplistSRHeight(kSRHeight);
    else if (pnlThinBottom->isVisibleTo(pnlApplistSR))
        SetApplistSRHeight(kStripHeight);
    else
        pnlApplistSR->setVisible(false);
}

void TFrmMain::sbShowApplistPaneClick()
{
    pnlApplist->setVisible(true);
    FlyPanelThinApplist->setVisible(false);
    // Opens the list with a standard height and does not restore an earlier one; the larger figure
    // leaves room for the results below it.
    SetApplistSRHeight(pnlSR->isVisibleTo(pnlApplistSR) ? 500 : 300);
}

void TFrmMain::sbCloseSearchPaneClick()
{
    pnlSR->setVisible(false);
    pnlThinBottom->setVisible(false);
    Splitter2->setVisible(false);
    // The mirror image of closing the application list: the remaining part decides the height, and
    // with nothing left the pane is hidden.
    if (pnlApplist->isVisibleTo(pnlApplistSR))
        SetApplistSRHeight(300);
    else if (FlyPanelThinApplist->isVisibleTo(pnlApplistSR))
        SetApplistSRHeight(kStripHeight);
    else
        pnlApplistSR->setVisible(false);
}

// Opens the search results from the menu, the strip or its button. The height has to be worked out
// before the results become visible, since ApplistHeight subtracts them once they are.
void TFrmMain::SearchResult1Click()
{
    // The menu action is checkable and a click toggles it, so a second click would remove the
    // mark; it is set again here.
    SearchResult1->setChecked(true);
    pnlApplistSR->setVisible(true);
    int h = kSRHeight;
    if (pnlApplist->isVisibleTo(pnlApplistSR))
        h = ApplistHeight() + kSRHeight;
    else if (FlyPanelThinApplist->isVisibleTo(pnlApplistSR))
        h = kStripHeight + kSRHeight;
    // A list of 300 gives 460 and passes; a list of 400 would give 560 and is limited to 500, so
    // the document keeps some height.
    h = qMin(h, 500);
    pnlSR->setVisible(true);
    pcBottom->setCurrentWidget(tsSearchResults);
    pnlThinBottom->setVisible(false);
    // The separator makes sense just with something above it: the list or its strip.
    Splitter2->setVisible(pnlApplist->isVisibleTo(pnlApplistSR) || FlyPanelThinApplist->isVisibleTo(pnlApplistSR));
    sbtnExportSR->setVisible(true);
    lvSearchResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lvSearchResultSTF->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetApplistSRHeight(h);
}

// ------------------------------------------------------------------ commands

void TFrmMain::ExitX1Click()
{
    // Goes through closeEvent, so the running work is stopped as with the window's own close
    // button.
    close();
}

void TFrmMain::CloseOnSignal(int signal)
{
    LogInfo(QStringLiteral("Received ") + QuitSignalName(signal) + QStringLiteral(": the program closes."));
    // The signal may come while the start shows its splash or an open keeps
    // the window alive by itself: the close is tried again until the window is
    // gone and the message loop ends.
    const auto attempt = [this] {
        // A visible window is closed in the normal way, after modal dialogs have been asked to
        // close. Twenty tries bound the loop in case a dialog stays open; the timer comes back
        // later.
        if (isVisible()) {
            // An open dialog would hold the close back until it is answered.
            for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i)
                QApplication::activeModalWidget()->close();
            ExitX1Click();
        } else if (QThread::currentThread()->loopLevel() > 0) {
            // With the window gone, quitting makes sense once a message loop runs; before that the
            // call would have no effect, so the attempt waits for the next tick.
            QCoreApplication::quit();
        }
    };
    // One timer serves repeated signals. A further signal just makes one more immediate attempt.
    if (!m_signalCloseTimer) {
        m_signalCloseTimer = new QTimer(this);
        m_signalCloseTimer->setInterval(200);
        connect(m_signalCloseTimer, &QTimer::timeout, this, attempt);
        m_signalCloseTimer->start();
    }
    // The first attempt does not wait for the timer, so an idle program closes at once.
    attempt();
}

void TFrmMain::AboutA1Click()
{
    TAboutBox box(this, IsOnlineHandshake(m_handshakeMsg.get()));
    // The address shown in the box comes from the user settings; without them the box keeps its
    // own value.
    if (m_dmParse->UserSettings)
        box.WebAddress = m_dmParse->UserSettings->CompanyWebsite;
    box.exec();
}

void TFrmMain::mniClearTocCacheClick()
{
    // The window made at start (main.cpp), found by its name: the other
    // dialogs made there are children of this window as well.
    if (auto* w =
            FindChildOf<TfrmClearTocCache>(this, QStringLiteral("frmClearTocCache"), Qt::FindDirectChildrenOnly))
        w->exec();
    else
        TfrmClearTocCache(this).exec();
}

void TFrmMain::ReopenItemClick(const QString& path)
{
    // The flag and the path must be set before the open command runs, since it takes no arguments
    // and finds its request in these members.
    IsReopen = true;
    ReopenPath = path;
    actOpenExecute();
}

void TFrmMain::Timer2Timer()
{
    Timer2->stop();
    // The folder is checked again, because it may have disappeared since the command line was
    // read.
    if (!PendingOpenFolder.isEmpty() && QFileInfo(PendingOpenFolder).isDir())
        OpenApp(PendingOpenFolder);
}
