// Until the checksum verification and the print job window are built: the
// popup commands' entry points show the windows the program made at start
// and start nothing.

#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_properties.h"

namespace {

TFrmVerifyResult* VerifyWindow(TFrmMain& frm)
{
    return frm.findChild<TFrmVerifyResult*>(QStringLiteral("FrmVerifyResult"));
}

void Bring(QWidget* w)
{
    if (!w)
        return;
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

bool TFrmMain::VerifyNodeChecksums(TVirtualStringTree* tree, PVirtualNode node, bool setCaption)
{
    TFrmVerifyResult* w = VerifyWindow(*this);
    if (isVerifing) {
        // A running verification keeps its list; its window comes forward.
        Bring(w);
        return false;
    }
    if (!tree || !node || !w)
        return false;
    w->ClearAllEditValues();
    if (setCaption)
        w->DisplayCaption = AppDisplayInfo();
    Bring(w);
    return true;
}

bool TFrmMain::VerifyLeafChecksums(TLeafInfo* leaf, bool setCaption)
{
    TFrmVerifyResult* w = VerifyWindow(*this);
    if (isVerifing) {
        Bring(w);
        return false;
    }
    if (!leaf || !w)
        return false;
    w->ClearAllEditValues();
    if (setCaption)
        w->DisplayCaption = AppDisplayInfo();
    Bring(w);
    return true;
}

void TFrmMain::AddNodeToPrintJob(TVirtualStringTree* tree, PVirtualNode node)
{
    (void)tree;
    (void)node;
}

void TFrmMain::AddRecordToPrintJob(PItemNodeInfo record)
{
    (void)record;
}
