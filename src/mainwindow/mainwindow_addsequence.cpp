// File > Add Sequence...: a sequence folder outside the open application is
// added to it as a sequence in progress and the trees are built again.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/common/commontext.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/addsequence.h"
#include "mainwindow/mainmessages.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/toctree.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>

#include <optional>

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

} // namespace

bool TFrmMain::CheckBackboneFile(TBackboneInfo* ABackbone)
{
    // The leading :: reaches the free function of the same name, which this member would otherwise
    // hide. Whatever it reports goes into the window's own broken-submissions list.
    return ::CheckBackboneFile(*m_dmParse, ABackbone, m_brokenSubmissionsInfoList);
}

// Runs in two halves. The loop asks for a folder and tests it against the open application, and
// every early return lies there, before a tree is touched. Once the loop breaks the method runs to
// its end, because the trees are emptied first and the cursor, the loading display and
// isBuildingTOC must be put back even when the read fails.
void TFrmMain::AddInprogressSequence1Click()
{
    if (m_openingApp)
        return;
    TWriteFailures writes;
    TDmParse& parser = *m_dmParse;
    TApplicationInfo& app = *parser.ApplicationInfo;
    TBackboneInfoManager& backbones = *parser.BackboneInfoManager;
    // A sequence joins an open application only.
    if (backbones.BackboneType != btApplication || !VSTeCTDTOC->Tree()->GetFirst())
        return;
    const bool online = IsHandShakeProtocol();
    QString folder;
    // Each rejected folder comes back to the top, so the question about open documents is asked
    // again before the next choice. Cancelling that question or choosing no folder leaves the
    // method; a folder that passes breaks out.
    for (;;) {
        // 1.
        if (AskCloseOpenedDocs() == mrCancel)
            return;
        // 2.
        const QString last = m_configItem->LastInProcessPath;
        // A remembered folder that no longer exists gives an empty start path instead of a dead
        // one.
        const QString start = QFileInfo(last).isDir() ? last : QString();
        // When the hook is set it stands in for the dialog, and its empty result counts as a
        // cancel in the same way.
        folder = AddSequenceFolderHook
            ? AddSequenceFolderHook(start)
            : QFileDialog::getExistingDirectory(this, T("msg.mainunit.select.sequence.folder"), start);
        if (folder.isEmpty())
            return;
        // Cleaning drops a trailing slash, which the folder name taken below depends on:
        // "D:/app/0003/" becomes "D:/app/0003" and yields "0003", while the uncleaned path would
        // yield an empty name.
        folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // 3.
        if (!HasIndexXml(folder)) {
            MainMessageDlg(FormatPercentS(T("msg.mainunit.reselect.sequence.folder"), {folder}), kTitle, mtWarning,
                           {mbOK}, true);
            continue;
        }
        // 4.-5. The check's entries are kept for the warning window; the trial read's are not.
        auto probe = std::make_unique<TBackboneInfo>();
        probe->BackboneUrl = folder + QStringLiteral("/index.xml");
        probe->BackboneRootUrl = folder + QLatin1Char('/');
        probe->seqFolderName = QFileInfo(folder).fileName();
        probe->InProcessType = iptInProcess;
        CheckBackboneFile(probe.get());
        // Taken after the check and before the trial read, so it marks where the trial's entries
        // begin. With 2 entries from the check and 3 more from the trial, the list is cut from 5
        // back to 2.
        const int kept = m_brokenSubmissionsInfoList.size();
        TAddedSequenceFit fit = asfFits;
        bool read = false;
        {
            // The trial sequence lives only in this block. It serves the comparison and gives its
            // number, and is freed before the probe is handed over.
            std::unique_ptr<TSubmissionInfo> seq;
            try {
                // An exception leaves seq null and fit at asfFits, so the folder goes on to step 6
                // without a comparison and without a number in AddSequenceNumberList.
                seq = parser.GetSubmissionInfoByBackboneInfo(probe.get());
            } catch (const std::exception& e) {
                LogRoutineError("TFrmMain", "AddInprogressSequence1Click", e);
            }
            while (m_brokenSubmissionsInfoList.size() > kept)
                m_brokenSubmissionsInfoList.removeLast();
            if (seq) {
                read = true;
                fit = CompareAddedSequence(app, *seq);
                // Another application's sequence joins only when the user says so.
                const TSubmissionInfo* last = LastSequence(app);
                // The question comes only for a sequence that passed the other tests, so a
                // duplicate or a wrong region is reported without asking first. With no last
                // sequence there is nothing to compare and the question is skipped.
                if (fit == asfFits && last && OfAnotherApplication(*seq, *last)) {
                    const QString question =
                        FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.select.sequence.other.application"),
                                                  QStringLiteral("The sequence %s belongs to %s, the open application "
                                                                 "is %s. Add it to the open application?")),
                                       {seq->SequenceNumber, SequenceApplicationName(*seq),
                                        SequenceApplicationName(*last)});
                    if (MainMessageDlg(question, kTitle, mtConfirmation, {mbYes, mbNo}, true) != mrYes)
                        fit = asfOtherApplication;
                }
                if (fit == asfFits)
                    parser.AddSequenceNumberList.Add(seq->SequenceNumber);
            }
        }
        // The user has already answered No, so this case shows no further message. As in the two
        // cases below, the list is emptied so that a rejected folder leaves no entries for the
        // next one.
        if (fit == asfOtherApplication) {
            m_brokenSubmissionsInfoList.clear();
            continue;
        }
        if (fit == asfDuplicate) {
            MainMessageDlg(T("msg.mainunit.select.sequence.exists"), kTitle, mtWarning, {mbOK}, true);
            m_brokenSubmissionsInfoList.clear();
            continue;
        }
        if (fit == asfOtherRegion) {
            MainMessageDlg(T("msg.mainunit.select.sequence.incorrect.region"), kTitle, mtWarning, {mbOK}, true);
            m_brokenSubmissionsInfoList.clear();
            continue;
        }
        (void)read;
        // 6.
        m_configItem->LastInProcessPath = folder;
        WriteConfigItemToXml();
        // The manager takes ownership here and probe is null afterwards; the fields set on it
        // above must be complete by now.
        backbones.AddToBackboneInfoList(std::move(probe));
        break;
    }

    TStepClock steps;
    struct TKeepSteps
    {
        TStepClock& clock;
        QList<TStepClock::Step>& into;
        // Runs however the method is left from here on. The keeper is declared after the clock and
        // so is destroyed before it, which keeps the reference valid.
        ~TKeepSteps() { into = clock.Steps(); }
    } keep{steps, LastAddSequenceSteps};
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    // The workers read the trees and the sequences that go now.
    StopBackgroundWorkers();
    // The read below frees what the trees' builds made (and, read anew, every
    // sequence): nothing may keep rows of the trees or of that model.
    ExpireTreeRows(TTreeRowsScope::Model);
    // 7.
    toc->Clear();
    pcLeft->setCurrentWidget(tsTOC);
    VSTeCTDSV->Tree()->Clear();
    if (VSTSTFCategoryView)
        VSTSTFCategoryView->Tree()->Clear();
    // Removing a page from a QToolBox does not delete its widget, hence the explicit delete. The
    // remaining pages move down, so index 0 is always the next one.
    while (RzGroupBarAV->count() > 0) {
        QWidget* w = RzGroupBarAV->widget(0);
        RzGroupBarAV->removeItem(0);
        delete w;
    }
    SequenceInAVList.clear();
    if (tsNeesCV)
        pcLeft->setTabVisible(pcLeft->indexOf(tsNeesCV), false);
    // 8.
    if (online) {
        // Online, the check's entries are dropped before the read and step 15 opens no warning
        // window.
        m_brokenSubmissionsInfoList.clear();
        for (const QString& f : {parser.CompiledToCRegionalFileName, parser.CompiledToCIndexFileName})
            if (!f.isEmpty() && QFileInfo::exists(f))
                QFile::remove(f);
        parser.SaveCompiledToc = false;
    }
    // 9.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowLoading(false);
    // Stays set through the build, the event processing during the wait and the expansion of the
    // top levels.
    isBuildingTOC = true;
    // The lifecycle index is filled on a worker while the first levels are built.
    std::optional<TLifecycleIndexAhead> indexAhead;
    try {
        // The added sequence alone where that gives the model a new read gives.
        if (!parser.ReadAddedSequence())
            parser.BuildInternalAppInfo();
        // The lifecycle index knew the sequences as they were read before.
        ResetLifecycleIndex();
        MarkStep(QStringLiteral("read"));
        ReportLifecycleCircles();
        indexAhead.emplace();
        parser.AddApplicationToTreeView(toc, nullptr);
        AddSubmissionNodes(toc);
        TocHandlers->Bind(toc);
    } catch (const std::exception& e) {
        // The failure is only logged. If it came before the index worker was created, indexAhead
        // is empty and step 13 has nothing to wait for.
        LogRoutineError("TFrmMain", "AddInprogressSequence1Click", e);
    }
    MarkStep(QStringLiteral("tree"));
    // Both paths are cleaned before they are compared below, so a trailing slash alone does not
    // count as another folder.
    VSTFolder->Tree()->Clear();
    // The Folder View builds the application's folder on its next visit, as after
    // an open (the page shown is the table of contents).
    if (OpenAppSteps.BuildFolderViewTree
        && (online || QDir::cleanPath(m_configItem->LastOpenedPath) != QDir::cleanPath(backbones.BackbonePath)))
        OpenAppSteps.BuildFolderViewTree(backbones.BackbonePath);
    MarkStep(QStringLiteral("folder_view"));
    // 10.
    lvSearchResult->clear();
    pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
    if (const PVirtualNode first = toc->GetFirst()) {
        toc->SetFocusedNode(first);
        toc->SetSelected(first, true);
        if (!toc->Expanded(first))
            toc->SetExpanded(first, true);
    }
    // 12.
    const QStringList types = GetAllSubmissionTypes();
    m_globalFilter->SubmissionTypeFilters = types;
    cbSequencesList->clear();
    LoadSTFView = true;
    IsPreviousSearched = false;
    HideTopLine();
    ShowStatusText(QString());
    MarkStep(QStringLiteral("prepare"));
    // 13.
    if (indexAhead)
        indexAhead->Wait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // Expansion starts after the wait for the index. While waiting, events other than mouse and
    // keyboard input are processed, so the window can repaint but the user cannot act on
    // half-built trees.
    ExpandTopLevelNodes(toc, VSTeCTDExpanding);
    MarkStep(QStringLiteral("toc_expansion"));
    isBuildingTOC = false;
    // 14.
    TGlobalFilter& f = *m_globalFilter;
    // One active condition is enough, for example a single entry in SequenceFilters. The
    // submission types refreshed in step 12 are not part of the test and do not mark the view as
    // filtered.
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || !FilteredSectionsNameList.isEmpty() || f.SubmissionDateFilter || !f.SequenceFilters.isEmpty();
    SetFilterSettingsBtnStatus(f.Filtered);
    // 15.
    if (!online && !m_brokenSubmissionsInfoList.isEmpty())
        ShowBrokenSubmissions();
    m_brokenSubmissionsInfoList.clear();
    // Filled anew from the application, since a full read replaces the sequence objects the old
    // entries stood for.
    OpenedSubmissionList.clear();
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        OpenedSubmissionList.append(app.GetSubmissionByIndex(i));
    // The review marks of the rebuilt trees.
    if (online)
        RestartReviewSession();
    // 16.
    SetLoadingClose();
    // Qt stacks override cursors, so the loop pops until none is left, including those set by the
    // steps in between.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
