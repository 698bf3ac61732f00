// The sequence view tree's handlers, the node display text of the exports
// and the trees' popup menu, bound to the main window once the
// table-of-contents handlers are.

#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "core/base/childlookup.h"
#include "core/common/commoncontext.h"
#include "core/exports/treeexportservices.h"
#include "core/lang/dmlang.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/displaytext.h"
#include "treeviews/seqtree.h"
#include "treeviews/toctree.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace {

// Owned by the main window (Qt parent); freed after the trees, which the
// window created first.
class TSeqViewBinding : public QObject
{
    Q_OBJECT
public:
    explicit TSeqViewBinding(TFrmMain& frm) : QObject(&frm) { setObjectName(QStringLiteral("SeqViewBinding")); }
    ~TSeqViewBinding() override
    {
        if (TreeExportServices() == Exports.get())
            SetTreeExportServices(nullptr);
        if (SetCommonStr)
            CommonContext().GetCommonStr = nullptr;
    }
    TSeqTreeHandlers Handlers;
    std::unique_ptr<TDisplayTextExportServices> Exports;
    // The common functions' language texts, when this window gave them.
    bool SetCommonStr = false;
};

} // namespace

// The sequence tree's handlers of the main window (null before binding).
TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm)
{
    auto* b = FindChildOf<TSeqViewBinding>(&frm, QStringLiteral("SeqViewBinding"), Qt::FindDirectChildrenOnly);
    return b ? &b->Handlers : nullptr;
}

void BindSequenceViewTree(TFrmMain& frm)
{
    auto* binding = new TSeqViewBinding(frm);
    TSeqTreeHandlers& h = binding->Handlers;
    h.Parser = frm.Parser();
    h.Services = &frm;
    h.Toc = frm.TocHandlers.get();
    h.isRemovingNonChildNodes = &frm.isRemovingNonChildNodes;
    h.isDblClickOnSTFComposite = &frm.isDblClickOnSTFComposite;
    h.SeqViewFiltered = &frm.SeqViewFiltered;
    h.ShowLoading = [&frm] { frm.ShowLoading(false); };
    h.CloseLoading = [&frm] { frm.SetLoadingClose(); };
    h.StartFlashTimer = [&frm] {
        if (frm.Timer3)
            frm.Timer3->start();
    };
    h.MarkCrossReferences = [&frm](TVirtualStringTree* t, PVirtualNode n) { frm.MarkCrossReferences(t, n); };
    if (h.Toc)
        h.UpdateReviewIndications = [toc = h.Toc](TVirtualStringTree* t, PVirtualNode n) {
            if (toc->UpdateReviewIndications)
                toc->UpdateReviewIndications(t, n);
        };

    TVirtualStringTree* sv = frm.VSTeCTDSV->Tree();
    h.Bind(sv);
    // The expansion guard serves both trees.
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    toc->OnExpanding = sv->OnExpanding;
    toc->OnCollapsing = sv->OnCollapsing;

    binding->Exports = std::make_unique<TDisplayTextExportServices>(frm.TocHandlers.get(), &frm, frm.Parser());
    SetTreeExportServices(binding->Exports.get());

    // The language texts of the common functions (lifecycle status texts,
    // messages), unless someone else provides them already.
    TCommonContext& cc = CommonContext();
    if (!cc.GetCommonStr) {
        cc.GetCommonStr = [](const QString& key) { return DmLang ? DmLang->GetCommonStr(key) : QString(); };
        binding->SetCommonStr = true;
    }

    // The popup menu both trees share, and the view and expand commands.
    BindTocPopup(frm);
}

#include "mainwindow_seqview.moc"
