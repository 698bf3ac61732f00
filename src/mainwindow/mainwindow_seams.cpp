// The hooks of the shared layers that the main window fills for the run of
// the program, and the list of every hook it is expected to fill.

#include "mainwindow/mainwindow.h"

#include "core/appentry/providerapp.h"
#include "core/common/commoncontext.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "mainwindow/dialogs/eaeudialogs.h"
#include "mainwindow/mainmessages.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "treeviews/seqtree.h"
#include "treeviews/toctree.h"

TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm); // mainwindow_seqview.cpp

namespace {

QString LeafDocumentURL(const TLeafInfo* leaf)
{
    return GetLeafDocumentURL(leaf);
}

QString RelativePathFromURL(const QString& url)
{
    return GetRelativePathFromURL(url);
}

} // namespace

void TFrmMain::BindProgramSeams(bool bind)
{
    TLifecycleHooks& lh = LifecycleHooks();
    TCommonContext& cc = CommonContext();
    TEAEUServices& eaeu = EAEUServices();
    if (!bind) {
        if (lh.GetLeafDocumentURL.target<QString (*)(const TLeafInfo*)>())
            lh.GetLeafDocumentURL = nullptr;
        if (lh.GetRelativePathFromURL.target<QString (*)(const QString&)>())
            lh.GetRelativePathFromURL = nullptr;
        if (m_seamsBound) {
            cc.IsHandShakeProtocol = nullptr;
            eaeu = TEAEUServices();
            if (DmLang && m_dmParse && DmLang->Settings() == m_dmParse->UserSettings.get())
                DmLang->SetSettings(nullptr);
        }
        m_seamsBound = false;
        return;
    }
    m_seamsBound = true;

    // Documents and their records: the server's address in online mode, the file otherwise.
    lh.GetLeafDocumentURL = &LeafDocumentURL;
    lh.GetRelativePathFromURL = &RelativePathFromURL;
    cc.IsHandShakeProtocol = [this] { return IsHandShakeProtocol(); };

    // The language module's list of interface languages.
    if (DmLang && m_dmParse)
        DmLang->SetSettings(m_dmParse->UserSettings.get());

    // EAEU dossiers.
    eaeu.DupXMLPrompt = [this](int preselected, const QString& duplicates) {
        return TfrmEAEUDupXML::Prompt(this, preselected, duplicates);
    };
    eaeu.ShowMessage = [](const QString& text) {
        MainMessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), mtInformation, {mbOK}, true);
    };
    eaeu.CachedPath = [this] { return CachedConfig ? CachedConfig->CachedPath : OnlineCacheRoot; };

    if (!m_dmParse)
        return;
    // The lifecycle model of a completed build.
    m_dmParse->LifecycleModelSink = [this](TLifecycleModel model) { LifecycleModel = model; };
    // Sequences of the same US application kept in the folders of other applications.
    m_dmParse->OtherSequencesProvider = [this](const QString& applicationNumber) {
        QList<TOtherSequenceRef> refs;
        const QString K = applicationNumber.trimmed();
        for (TObject* o : eCTDAppList) {
            const auto* row = dynamic_cast<const TProviderApp*>(o);
            if (!row || row->ID.trimmed() != K || row->Region.toUpper() != QLatin1String("US"))
                continue;
            for (const TSecondarySequence* e : row->MyOtherSequencesList)
                if (e && e->ApplicationNum.trimmed() == K)
                    refs.append(TOtherSequenceRef{e->SequencePath, e->SequenceNum});
        }
        return refs;
    };
}

TSeamList TFrmMain::ProgramSeams()
{
    TSeamList list;
    list << LifecycleHooks().Seams() << CommonContext().Seams() << EAEUServices().Seams()
         << DisplayFormatContext().Seams() << OpenAppSteps.Seams();
    list << TSeam{QStringLiteral("TDmLang.Settings"), DmLang && DmLang->Settings()};
    if (m_dmParse)
        list << m_dmParse->Seams();
    if (TocHandlers)
        list << TocHandlers->Seams();
    if (TSeqTreeHandlers* sv = SequenceViewHandlers(*this))
        list << sv->Seams();
    return list;
}
