// CorvanePDFViewer: shows one PDF document in one window; every viewer is a
// process of its own.
#include "core/lang/messagedlg.h"
#include "core/lang/programlog.h"
#include "pdfviewer/corvanepdfviewer.h"
#include "pdfviewer/viewerlog.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvanePDFViewer"));
    SetMessageDlgCaptions(TMessageDlgCaptions::BuiltIn);
    ConfigureLogging();
    const TViewerLog log;

    TCorvanePDFViewer viewer(QApplication::arguments().mid(1));
    viewer.show();
    return app.exec();
}
