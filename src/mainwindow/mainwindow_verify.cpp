// Checksum verification commands of the main window and the report window.

#include "mainwindow/mainwindow.h"

#include "core/base/childlookup.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmprintlist.h"
#include "properties/frmverifyresult.h"
#include "properties/verifyrunner.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

// Gives back a window in every case: a child that already has this object name is adopted before a
// new one is made. A new window belongs to the main window and starts hidden.
TFrmVerifyResult* TFrmMain::VerifyResultWindow()
{
    if (!FrmVerifyResult)
        FrmVerifyResult = FindChildOf<TFrmVerifyResult>(this, QStringLiteral("FrmVerifyResult"));
    if (!FrmVerifyResult) {
        FrmVerifyResult = new TFrmVerifyResult(this);
        FrmVerifyResult->hide();
    }
    return FrmVerifyResult;
}

// The runner is created on first use and kept. It is handed VerifyList, StopVerify and isVerifing,
// the same fields that the commands here test or set.
TVerifyRunner* TFrmMain::Verifier()
{
    if (!m_verifier) {
        m_verifier = new TVerifyRunner(VerifyList, StopVerify, isVerifing, this);
        m_verifier->RepaintTrees = [this] {
            for (TVirtualStringTreeView* v : {VSTeCTDTOC, VSTeCTDSV})
                if (v && v->Tree())
                    v->Tree()->Invalidate();
        };
        m_verifier->ShowStatusText = [this](const QString& text) { ShowStatusText(text); };
    }
    TFrmVerifyResult* w = VerifyResultWindow();
    // Compared on every call, so the cancel handler is bound once per window and bound again if
    // another window takes its place.
    if (m_verifier->Window != w) {
        m_verifier->Window = w;
        w->OnCancel = [this] { StopVerify = true; };
    }
    return m_verifier;
}

// Goes to m_verifier directly, since Verifier() would create a runner and a window just to stop
// them. With no runner yet there is nothing to wait for.
void TFrmMain::StopVerification()
{
    if (m_verifier)
        m_verifier->StopAndWait();
}

bool TFrmMain::VerifyNodeChecksums(TVirtualStringTree* tree, PVirtualNode node, bool setCaption)
{
    if (isVerifing) {
        // A running verification keeps its list; its window comes forward.
        VerifyResultWindow()->ShowVerifyResultWindow();
        return false;
    }
    if (!tree || !node)
        return false;
    // The caption is a local passed by address and the filler captures by reference, so Start must
    // be done with both when it returns. A null pointer means no caption.
    const QString caption = AppDisplayInfo();
    return Verifier()->Start(
        [&](TVerifyList& list) {
            AddSubtreeLeavesToVerifyList(tree, node, [&list](TLeafInfo* leaf) { list.AddToVerifyList(leaf); });
        },
        setCaption ? &caption : nullptr);
}

// The running check comes before the null check, so the report window comes forward even when leaf
// is null.
bool TFrmMain::VerifyLeafChecksums(TLeafInfo* leaf, bool setCaption)
{
    if (isVerifing) {
        VerifyResultWindow()->ShowVerifyResultWindow();
        return false;
    }
    if (!leaf)
        return false;
    const QString caption = AppDisplayInfo();
    return Verifier()->Start([leaf](TVerifyList& list) { list.AddToVerifyList(leaf); },
                             setCaption ? &caption : nullptr);
}

void TFrmMain::VerifyChecksum2Click()
{
    QWidget* page = pcLeft->currentWidget();
    // Other pages give a null tree. That is tested after the running check, so a click still
    // brings a running report forward from such a page.
    TVirtualStringTree* tree = page == tsTOC           ? VSTeCTDTOC->Tree()
                               : page == tsSequenceView ? VSTeCTDSV->Tree()
                                                        : nullptr;
    if (isVerifing) {
        VerifyResultWindow()->ShowVerifyResultWindow();
        return;
    }
    if (!tree || !tree->GetFirst())
        return;
    const QString caption = AppDisplayInfo();
    Verifier()->Start(
        [&](TVerifyList& list) {
            // Steps by sibling over the top-level nodes, as each call already covers a whole
            // subtree; going on with GetNext would pass the nested leaves again.
            for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNextSibling(n))
                AddSubtreeLeavesToVerifyList(tree, n, [&list](TLeafInfo* leaf) { list.AddToVerifyList(leaf); });
        },
        &caption);
}

// ---------------------------------------------------------------- print job

TFrmPrintList* TFrmMain::PrintListWindow()
{
    if (!FrmPrintList)
        FrmPrintList = FindChildOf<TFrmPrintList>(this, QStringLiteral("FrmPrintList"));
    if (!FrmPrintList) {
        FrmPrintList = new TFrmPrintList(this);
        FrmPrintList->hide();
    }
    // Set on every call and not just at creation, so a reused window follows the application that
    // is open now. Without a parser, Region and CacheRoot become empty.
    FrmPrintList->Online = IsHandShakeProtocol();
    const TDmParse* p = Parser();
    FrmPrintList->Region = p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
    FrmPrintList->CacheRoot = p ? p->CachedDocsPath : QString();
    return FrmPrintList;
}

void TFrmMain::AddRecordToPrintJob(PItemNodeInfo record)
{
    PrintListWindow()->AddToPrintList(record);
}

void TFrmMain::AddNodeToPrintJob(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return;
    TFrmPrintList* w = PrintListWindow();
    AddSubtreeToPrintList(tree, node, [w](PItemNodeInfo r) { w->AddToPrintList(r); });
}

// Tests the member instead of calling PrintListWindow(), so clearing never creates the window.
void TFrmMain::ClearPrintJob()
{
    if (FrmPrintList)
        FrmPrintList->lvPrintList->clear();
}

void TFrmMain::miPrintClick()
{
    PrintListWindow()->exec();
}

void TFrmMain::CreateVerifyAndPrintControls()
{
    connect(PrintJob1, &QAction::triggered, this, [this] { miPrintClick(); });
    connect(btnPrintJobs, &QToolButton::clicked, this, [this] { miPrintClick(); });
    connect(VerifyChecksum2, &QAction::triggered, this, [this] { VerifyChecksum2Click(); });
    // Shown where the report is offered; it acts on the table of contents and sequences pages.
    connect(ValidationReport1, &QAction::changed, this,
            [this] { VerifyChecksum2->setVisible(ValidationReport1->isVisible()); });
    const auto followPage = [this] {
        QWidget* page = pcLeft->currentWidget();
        VerifyChecksum2->setEnabled(page == tsTOC || page == tsSequenceView);
    };
    connect(pcLeft, &QTabWidget::currentChanged, this, followPage);
    VerifyChecksum2->setVisible(ValidationReport1->isVisible());
    // Run once by hand, because currentChanged reports later page changes but not the page that is
    // already open.
    followPage();
}
