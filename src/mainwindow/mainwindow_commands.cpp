// Commands of the main menu, the main tool bar and the content-tab menu that
// no other part of the window owns, and a few events that are no commands:
// the start-page browser's progress, the browser tabs' back and forward state,
// the tree text colours and the top line's hints.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/settings/settings.h"
#include "mainwindow/dialogs/frmconfig.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/stubs_properties.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/shell/shell.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Turns menu actions, pointer events and browser signals of the main window into actions, and
// picks the text colour of tree nodes while they are painted. BindMainCommands does the wiring: it
// connects the menu actions, sets the paint handlers of four trees and puts pointer filters on the
// tool button and the top-line labels, so those widgets must exist before it runs. Help and update
// commands build an address and pass it to OpenWebPage. The tool button shares one flag,
// PageContentAutoPopup, between its enter, leave and click handlers.
const QColor kRed(255, 0, 0), kBlack(0, 0, 0), kGreen(0, 128, 0), kWhite(255, 255, 255);

// Reads SubmInfo without testing it, so a caller checks the pointer first, as both colour
// functions below do.
QColor InProcessColour(const TLeafInfo* leaf)
{
    return leaf->SubmInfo->InProcessType == iptInProcess ? kRed : kBlack;
}

// A finished verification overrides the colour passed in, so the place of the call decides which
// rule wins. With red passed in, a verified leaf comes back green and an unverified one stays red.
QColor ChecksumColour(const TLeafInfo* leaf, const QColor& before)
{
    switch (leaf->ChecksumVerifyStatus) {
    case cvsVerifiedSucc: return kGreen;
    case cvsVerifiedFailed: return kRed;
    default: return before; // not verified, no address, no file: the colour chosen before
    }
}

// Enter and leave (and mouse moves) of a widget, handed to the window.
class TPointerFilter : public QObject
{
public:
    // The parent owns the filter, and both uses pass the watched widget as parent, so the filter
    // goes away with it. The handler is called without a test and must not be empty.
    TPointerFilter(QObject* parent, std::function<void(QObject*, QEvent::Type)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Enter || t == QEvent::Leave || t == QEvent::MouseMove)
            m_handler(watched, t);
        // False lets the widget handle the event as usual; true would swallow it.
        return false;
    }

private:
    std::function<void(QObject*, QEvent::Type)> m_handler;
};

} // namespace

// ------------------------------------------------------------------ tree text colours

QColor TFrmMain::TocPaintTextColour(const TItemNodeInfo* r, bool focusedWithInput, const QColor& treeColour)
{
    if (!r)
        return treeColour;
    // The later assignments win: sequence colour, then checksum colour, then white for the focused
    // node. An in-process leaf that was verified is therefore green, and white while it has the
    // focus.
    QColor colour = treeColour;
    if (r->NodeType == ntLeaf && r->LeafInfo) {
        const TLeafInfo* leaf = r->LeafInfo;
        if (leaf->SubmInfo)
            colour = InProcessColour(leaf);
        colour = ChecksumColour(leaf, colour);
        if (focusedWithInput)
            colour = kWhite;
    } else if (r->NodeType == ntSubmission) {
        // A submission node without SubmInfo is painted black, not in the tree's own colour.
        colour = r->SubmInfo && r->SubmInfo->InProcessType == iptInProcess ? kRed : kBlack;
        if (focusedWithInput)
            colour = kWhite;
    }
    return colour;
}

QColor TFrmMain::STFPaintTextColour(const TItemNodeInfo* r, bool focusedWithInput, const QColor& treeColour)
{
    const TLeafInfo* leaf = r ? GetNodeDataLeaf(r) : nullptr;
    if (!leaf)
        return treeColour;
    // An unverified leaf starts from black, one with another status from the tree's colour. A leaf
    // without SubmInfo keeps this result, or white when focused.
    QColor colour = ChecksumColour(leaf, leaf->ChecksumVerifyStatus == cvsUnverified ? kBlack : treeColour);
    if (focusedWithInput)
        colour = kWhite;
    // In the study trees the sequence decides last.
    if (leaf->SubmInfo)
        colour = InProcessColour(leaf);
    return colour;
}

void TFrmMain::VSTeCTDTOCPaintText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node)
{
    const auto* r = tree->GetNodeData<TItemNodeInfo>(node);
    // The focused node counts only while the tree's view has the keyboard focus, so a node in a
    // tree the user has left gets its normal colour back.
    const bool focused = tree->FocusedNode() == node && tree->View() && tree->View()->hasFocus();
    canvas.FontColor = TocPaintTextColour(r, focused, canvas.FontColor);
}

void TFrmMain::VSTSTFPaintText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node)
{
    const auto* r = tree->GetNodeData<TItemNodeInfo>(node);
    const bool focused = tree->FocusedNode() == node && tree->View() && tree->View()->hasFocus();
    canvas.FontColor = STFPaintTextColour(r, focused, canvas.FontColor);
}

// ------------------------------------------------------------------ binding

void TFrmMain::BindMainCommands()
{
    connect(Options1, &QAction::triggered, this, [this] { Options1Click(); });
    connect(ValidationReport1, &QAction::triggered, this, [this] { ValidationReport1Click(); });
    connect(OC1, &QAction::triggered, this, [this] { OC1Click(); });
    connect(M11, &QAction::triggered, this, [this] { M11Click(); });
    connect(M21, &QAction::triggered, this, [this] { M21Click(); });
    connect(M31, &QAction::triggered, this, [this] { M31Click(); });
    connect(M41, &QAction::triggered, this, [this] { M41Click(); });
    connect(M51, &QAction::triggered, this, [this] { M51Click(); });
    connect(ProgramHelp1, &QAction::triggered, this, [this] { ProgramHelp1Click(); });
    connect(OnlineHelp1, &QAction::triggered, this, [this] { OnlineHelp1Click(); });
    connect(Updates1, &QAction::triggered, this, [this] { Updates1Click(); });

    // The column and the text type are dropped here, so a node has one colour in all its columns.
    for (TVirtualStringTreeView* view : {VSTeCTDTOC, VSTeCTDSV})
        view->Tree()->OnPaintText = [this](TVirtualStringTree* t, TVTCanvas& c, PVirtualNode n, TColumnIndex,
                                           TVSTTextType) { VSTeCTDTOCPaintText(t, c, n); };
    for (TVirtualStringTreeView* view : {VSTSTFCategoryView, VSTSTF})
        view->Tree()->OnPaintText = [this](TVirtualStringTree* t, TVTCanvas& c, PVirtualNode n, TColumnIndex,
                                           TVSTTextType) { VSTSTFPaintText(t, c, n); };

    // The content-tab menu pops up from the tool button only while the pointer is over it.
    tbnTools->installEventFilter(new TPointerFilter(tbnTools, [this](QObject*, QEvent::Type t) {
        if (t == QEvent::Enter)
            tbnToolsMouseEnter();
        else if (t == QEvent::Leave)
            tbnToolsMouseLeave();
    }));
    for (QLabel* label : {LblTop01, LblTop02, LblTop03, LblTop04}) {
        // Without tracking Qt sends moves only while a mouse button is down. With it the hint is
        // renewed as the pointer moves, so it follows a text that has changed meanwhile.
        label->setMouseTracking(true);
        label->installEventFilter(new TPointerFilter(label, [this](QObject* o, QEvent::Type t) {
            auto* l = static_cast<QLabel*>(o);
            if (t == QEvent::Leave)
                LblTop01MouseLeave(l);
            else
                LblTop01MouseMove(l);
        }));
    }
    WebBrowserApplistDocumentComplete();
}

// ------------------------------------------------------------------ View, Report, NeeS, Help

void TFrmMain::Options1Click()
{
    try {
        TFrmConfig dlg(this);
        dlg.myVSTeCTD = VSTeCTDTOC->Tree();
        dlg.myVSTSequence = VSTeCTDSV->Tree();
        dlg.pcConfig->setCurrentIndex(0);
        dlg.FormShow();
        // A hook takes the place of exec. The dialog lives on the stack and is gone at the end of
        // the block, so a hook must not keep a reference to it.
        if (OptionsDialogHook)
            OptionsDialogHook(dlg);
        else
            dlg.exec();
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "Options1Click", e);
    }
    // Stands outside the try block, so the status line is refreshed after a failed dialog as well.
    STLOM->setText(TDmParse::LangText(LifecycleModel == lmDoNotCascade ? QStringLiteral("ectd.explicit.mode")
                                                                       : QStringLiteral("ectd.implicit.mode")));
    ShowViewTypeStatus(*this);
}

void TFrmMain::ValidationReport1Click()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    // The report window of this main window: the last run's rows of the open application.
    TFrmVerifyResult* w = VerifyResultWindow();
    // Clears just the minimized and maximized bits, so the window comes back at its normal size
    // and other state flags stay.
    w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    w->ShowVerifyResultWindow();
    w->raise();
    w->activateWindow();
}

void TFrmMain::OC1Click() { OpenNeeSTocPdf(0); }
void TFrmMain::M11Click() { OpenNeeSTocPdf(1); }
void TFrmMain::M21Click() { OpenNeeSTocPdf(2); }
void TFrmMain::M31Click() { OpenNeeSTocPdf(3); }
void TFrmMain::M41Click() { OpenNeeSTocPdf(4); }
void TFrmMain::M51Click() { OpenNeeSTocPdf(5); }

void TFrmMain::OpenWebPage(const QString& url)
{
    // The web browser takes web addresses only.
    const QString scheme = QUrl(url).scheme().toLower();
    // An address without a scheme gives an empty string here and is dropped without a message, as
    // is one with a scheme such as mailto.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    const bool started = OpenWebPageHook ? OpenWebPageHook(url) : ShellOpen(url);
    if (!started)
        MainMessageDlg(FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.no.web.browser"),
                                                 QStringLiteral("No web browser could be started to show %s.")),
                                      {url}),
                       mtWarning, TMsgDlgButtons{mbOK}, true);
}

namespace {

// The settings' online help address with the interface language and the
// compact version filled in; empty when none is set.
QString onlineHelpAddress(const TDmParse* parse, const QString& lang)
{
    const QString format = parse && parse->UserSettings ? parse->UserSettings->OnlineHelpURL : QString();
    QString url = format;
    // Each round fills the leftmost %s still there: the first takes the language, the second the
    // version. With one placeholder the version is left out, and with none the address stays as it
    // is.
    for (const QString& arg : {lang, GetAppVersionCompact()}) {
        const qsizetype p = url.indexOf(QStringLiteral("%s"));
        if (p < 0)
            break;
        url.replace(p, 2, arg);
    }
    return url;
}

} // namespace

void TFrmMain::OnlineHelp1Click()
{
    const QString url = onlineHelpAddress(m_dmParse.get(), m_configItem->ApplicationLang);
    if (!url.isEmpty())
        OpenWebPage(url);
}

void TFrmMain::ProgramHelp1Click()
{
    // With online help switched on the local file is not tried, even when no address is set.
    if (m_configItem->UseOnlineHelp) {
        const QString url = onlineHelpAddress(m_dmParse.get(), m_configItem->ApplicationLang);
        if (!url.isEmpty())
            OpenWebPage(url);
        return;
    }
    // The file name comes from the user's configuration: documents only.
    const QString file = m_configItem->LocalHelpFileName;
    if (file.isEmpty() || !QFileInfo(file).isFile() || !IsDocumentForDesktop(file))
        return;
    const bool started = DesktopStartHook() ? DesktopStartHook()(QString(), {file}) : ShellOpen(file);
    if (!started)
        MainMessageDlg(FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.no.program.for.help"),
                                                 QStringLiteral("No program could be started to show %s.")),
                                      {file}),
                       mtWarning, TMsgDlgButtons{mbOK}, true);
}

void TFrmMain::Updates1Click()
{
    QString site = m_dmParse && m_dmParse->UserSettings ? m_dmParse->UserSettings->CompanyWebsite : QString();
    if (site.isEmpty())
        return;
    // The slash is added just when it is missing, so a site with or without one gives the same
    // address. OpenWebPage still drops the result if the site has no http or https scheme.
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    OpenWebPage(site + QStringLiteral("updates?ver=") + GetAppVersion());
}

// ------------------------------------------------------------------ tool button and top line

void TFrmMain::tbnToolsMouseEnter()
{
    PageContentAutoPopup = true;
}

void TFrmMain::tbnToolsMouseLeave()
{
    PageContentAutoPopup = false;
}

void TFrmMain::tbnToolsClick()
{
    // The flag is true while the pointer is over the button, so a click raised in another way
    // opens no menu. The point (0, height) puts the menu below the button's lower left corner.
    if (PageContentAutoPopup && pmPageContent)
        pmPageContent->popup(tbnTools->mapToGlobal(QPoint(0, tbnTools->height())));
}

void TFrmMain::LblTop01MouseMove(QLabel* label)
{
    if (label)
        label->setToolTip(label->text());
}

void TFrmMain::LblTop01MouseLeave(QLabel* label)
{
    if (label)
        label->setToolTip(QString());
}

// ------------------------------------------------------------------ browsers

void TFrmMain::WebBrowserMainBeforeNavigate2()
{
    ProgressBar1->setRange(0, 0); // no percentages from the stand-in: a busy bar
    ProgressBar1->setVisible(true);
}

void TFrmMain::WebBrowserMainProgressChange(int progress, int maximum)
{
    // The maximum goes first because QProgressBar ignores a value outside its range, and the range
    // is 0 to 0 after the busy bar. A maximum of 0 keeps the bar busy.
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(progress);
}

void TFrmMain::WebBrowserMainNavigateComplete2()
{
    ProgressBar1->setVisible(false);
}

void TFrmMain::WebBrowserMainCommandStateChange(int command, bool enable)
{
    const int active = pcContent->ActivePageIndex();
    if (command == 2 || command == 1) {
        if (active < 0)
            return;
        if (command == 2)
            pcContent->SetBackButtonVisible(enable);
        else
            pcContent->SetForwardButtonVisible(enable);
        // The state is also kept in the tab's record, from which pcContentChange restores the
        // buttons when the user comes back to the tab.
        if (active < OpenedItemNodeInfoList.size())
            if (PItemNodeInfo rec = OpenedItemNodeInfoList.at(active))
                (command == 2 ? rec->ShowBackButton : rec->ShowForwardButton) = enable;
    }
    // Comes after the buttons were set, so with the setting "1" they are hidden whatever the
    // browser reported.
    if (m_configItem->OpenDocInWhichTab == QLatin1String("1")) {
        pcContent->SetBackButtonVisible(false);
        pcContent->SetForwardButtonVisible(false);
        if (miBack)
            miBack->setVisible(false);
        if (miForward)
            miForward->setVisible(false);
    }
}

void TFrmMain::WebBrowserApplistDocumentComplete()
{
    WebBrowserApplist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WebBrowserApplist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ------------------------------------------------------------------ shutdown

void TFrmMain::FreeBookmarkListItems()
{
    // Counting down keeps the remaining indexes valid. takeTopLevelItem hands the item over to the
    // caller, so it has to be deleted here.
    for (int i = lvOfflineList->topLevelItemCount() - 1; i >= 0; --i)
        delete lvOfflineList->takeTopLevelItem(i);
}
