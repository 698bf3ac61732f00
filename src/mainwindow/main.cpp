// TESSARA_Corvane: the eCTD submission viewer.

#include "core/base/quitsignals.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/programlog.h"
#include "mainwindow/dialogs/aboutsplash.h"
#include "mainwindow/dialogs/cleartoccache.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/startup.h"
#include "mainwindow/stubs_properties.h"
#include "mainwindow/dialogs/frmsearch.h"
#include "platform/displaytext/shownstyle.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TESSARA_Corvane"));
    // Bidirectional controls in shown text appear as marks.
    QApplication::setStyle(new TShownTextStyle);

    // Logging first, then the language module with the program log.
    ConfigureLogging(QStringLiteral("log4d.properties"));
    auto lang = std::make_unique<TDmLang>();
    SetMessageDlgCaptions(TMessageDlgCaptions::Language);

    // Required program data.
    if (!CheckRequiredDataFiles()) {
        lang.reset();
        ShutdownLogging();
        return 1;
    }

    // SIGTERM and SIGINT close the main window as Exit does (the handlers are
    // put back after the database client's first attach); one that comes
    // before the window exists closes it once it does.
    TFrmMain* window = nullptr;
    int pendingSignal = 0;
    InstallQuitSignals([&window, &pendingSignal](int signal) {
        if (window)
            window->CloseOnSignal(signal);
        else
            pendingSignal = signal;
    });

    // The main window, hidden, and the run-long windows.
    auto frm = std::make_unique<TFrmMain>(QApplication::arguments().mid(1));
    window = frm.get();
    ReapplyQuitSignalHandlers();
    if (pendingSignal)
        window->CloseOnSignal(pendingSignal);
    frm->hide();
    auto* printList = new TFrmPrintList(frm.get());
    printList->hide();
    frm->FrmPrintList = printList;
    auto* tocCache = new TfrmClearTocCache(frm.get());
    tocCache->hide();
    auto* search = new TfrmSearch(frm.get(), frm.get());
    search->myVSTeCTD = frm->VSTeCTDTOC->Tree();
    search->myVSTSequence = frm->VSTeCTDSV->Tree();
    search->hide();
    frm->FrmSearch = search;
    auto* verifyResult = new TFrmVerifyResult(frm.get());
    verifyResult->hide();
    frm->FrmVerifyResult = verifyResult;

    ShowSplash(1000);

    app.setProperty("ApplicationTitle", EditionTitle(false));
    frm->setWindowTitle(EditionCaption(false));
    frm->showMaximized();

    if (DmLang)
        DmLang->ChangeApplicationLanguage(frm->ConfigItem()->ApplicationLang);
    UpdateOldInstallation(*frm, QApplication::applicationFilePath());

    const int rc = app.exec();

    window = nullptr;
    frm.reset();
    lang.reset();
    ShutdownLogging();
    return rc;
}
