// CorvanePDFViewer: shows one PDF document in one window; every viewer is a
// process of its own.
#include "core/base/quitsignals.h"
#include "core/lang/messagedlg.h"
#include "core/lang/programlog.h"
#include "pdfviewer/corvanepdfviewer.h"
#include "pdfviewer/viewerlog.h"
#include "platform/displaytext/shownstyle.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvanePDFViewer"));
    // Bidirectional controls in shown text appear as marks.
    QApplication::setStyle(new TShownTextStyle);
    SetMessageDlgCaptions(TMessageDlgCaptions::BuiltIn);
    ConfigureLogging();
    const TViewerLog log;

    // SIGTERM and SIGINT close the window; the program ends with exit code 0.
    // A signal before the window exists closes it as soon as it is shown.
    TCorvanePDFViewer* window = nullptr;
    bool signalled = false;
    const auto closeWindow = [&window] {
        for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        window->close();
    };
    InstallQuitSignals([&](int) {
        signalled = true;
        if (window)
            closeWindow();
    });

    TCorvanePDFViewer::InstallProgramServices();
    TCorvanePDFViewer viewer(QApplication::arguments().mid(1));
    window = &viewer;
    viewer.show();
    if (signalled)
        QTimer::singleShot(0, &viewer, closeWindow);
    return app.exec();
}
