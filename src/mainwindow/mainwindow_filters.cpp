// The main window's side of the filters: the engine fed from the window, the
// module and filter buttons, the Filter Settings command and the reset.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/stubs_review.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/filterengine.h"
#include "treeviews/seqtree.h"
#include "treeviews/toctree.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>

TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm);

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------- the engine

void TFrmMain::BindFilterEngine()
{
    FilterEngine = std::make_unique<TFilterEngine>();
    FilterEngine->HiddenLists[0] = &GlobleFilterdList;
    FilterEngine->HiddenLists[1] = &GlobleFilterdListSV;
    FilterEngine->HiddenLists[2] = &GlobleFilterdListAV;
    FilterEngine->SetFilterSettingsBtnStatus = [this](bool on) { SetFilterSettingsBtnStatus(on); };
    FilterEngine->ShowStatusText = [this](const QString& text) { ShowStatusText(text); };

    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    TocHandlers->DoAllFilters = [this](TVirtualStringTree* tree, PVirtualNode node) {
        if (node)
            DoAllFilters(tree, node, 0);
        else
            DoAllFilters(tree, 0, false);
    };
    TocHandlers->HideContentlessNodes = [this](TVirtualStringTree* tree, PVirtualNode) {
        HideContentlessNodes(tree, isRemovingNonChildNodes);
    };
    if (TSeqTreeHandlers* h = SequenceViewHandlers(*this)) {
        h->DoAllFilters = [this](TVirtualStringTree* tree, PVirtualNode node) {
            if (node)
                DoAllFilters(tree, node, 1);
            else
                DoAllFilters(tree, 1, false);
        };
        h->FilterTreeNodes = [this](TVirtualStringTree* tree) {
            FilterTreeNodes(tree, tree->GetFirst(), m_configItem->ShowEmptySections);
        };
    }
    OpenAppSteps.DoAllFilters = [this, toc] { DoAllFilters(toc, 0, false); };
    OpenAppSteps.FilterTreeNodes = [this, toc] { FilterTreeNodes(toc, toc->GetFirst(), m_configItem->ShowEmptySections); };
    Q_UNUSED(sv);

    // Module, reverse and filter-settings buttons of the three tool bars.
    for (QToolButton* b : {tbM1, tbM2, tbM3, tbM4, tbM5, tbMReverse, tbM1sv, tbM2sv, tbM3sv, tbM4sv, tbM5sv,
                           tnMReversesv, tbAVM1, tbAVM2, tbAVM3, tbAVM4, tbAVM5, tbAVReverse})
        connect(b, &QToolButton::clicked, this, [this, b] { tbM1Click(b); });
    for (QToolButton* b : {BtnFiltersSetting, tbFilterSettingssv, tbAVFilterSettings})
        connect(b, &QToolButton::clicked, this, [this] { Filters1Click(); });
    connect(Filters1, &QAction::triggered, this, [this] { Filters1Click(); });
}

TReviewToggles TFrmMain::ReviewToggles() const
{
    return TReviewToggles{};
}

TFilterInputs TFrmMain::FilterInputs() const
{
    TFilterInputs in;
    in.Filter = m_globalFilter.get();
    in.FilteredSectionsNameList = &FilteredSectionsNameList;
    in.FilteredReviewNameList = &FilteredReviewNameList;
    in.aOnlySectionList = &aOnlySectionList;
    in.TocSectionOnly = TocSectionOnly;
    in.SeqSectionOnly = SeqSectionOnly;
    in.isBuildingSM = isBuildingSM;
    in.TOCViewType = m_tocViewType;
    in.AVViewType = AVViewType;
    in.ShowEmptySections = m_configItem->ShowEmptySections;
    in.Toggles = ReviewToggles();
    static const TOvrixConst constants;
    in.NotReviewedWord = constants.ReviewRtatusNotReviewed;
    in.ReviewServiceInUse = !m_dmParse->BackboneInfoManager->OvrixWebServiceURL.isEmpty();
    if (m_ovrixGlobal && m_ovrixGlobal->GlobalUser)
        in.LoggedInUser = m_ovrixGlobal->GlobalUser->userName;
    in.App = m_dmParse->ApplicationInfo.get();
    in.Backbone = m_dmParse->BackboneInfoManager->BackboneType;
    return in;
}

void TFrmMain::DoAllFilters(TVirtualStringTree* vstTree, int treeType, bool isNeedFullExpand)
{
    // An expansion inside a running pass (its subtree load) starts no second one.
    if (!vstTree || !FilterEngine || FilterEngine->Running())
        return;
    TWaitCursor wait;
    FilterEngine->Inputs = FilterInputs();
    FilterEngine->DoAllFilters(vstTree, treeType, isNeedFullExpand);
}

void TFrmMain::DoAllFilters(TVirtualStringTree* vstTree, PVirtualNode exNode, int treeType)
{
    if (!vstTree || !FilterEngine || FilterEngine->Running())
        return;
    TWaitCursor wait;
    FilterEngine->Inputs = FilterInputs();
    FilterEngine->DoAllFilters(vstTree, exNode, treeType);
}

void TFrmMain::DoAllAVFilters(bool isNeedToFullExpand)
{
    if (!RzGroupBarAV || RzGroupBarAV->count() == 0)
        return;
    QWidget* group = RzGroupBarAV->currentWidget();
    if (!group)
        return;
    for (TVirtualStringTreeView* view : group->findChildren<TVirtualStringTreeView*>())
        if (view->Tree()->GetFirst()) {
            DoAllFilters(view->Tree(), 2, isNeedToFullExpand);
            return;
        }
}

void TFrmMain::FilterTreeNodes(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections)
{
    if (!tree || !FilterEngine || FilterEngine->Running())
        return;
    FilterEngine->Inputs = FilterInputs();
    FilterEngine->FilterTreeNodes(tree, node, showEmptySections);
}

// ---------------------------------------------------------------- buttons

void TFrmMain::tbM1Click(QObject* Sender)
{
    if (!Sender)
        return;
    TWaitCursor wait;
    TGlobalFilter& f = *m_globalFilter;
    switch (Sender->property("Tag").toInt()) {
    case 1:
        for (const char* p : {"m1-", "cn-", "form", "pi-doc"})
            RemoveFilteredSectionsByPrefix(QString::fromLatin1(p));
        f.Module1Filter = !f.Module1Filter;
        break;
    case 2:
        RemoveFilteredSectionsByPrefix(QStringLiteral("m2-"));
        f.Module2Filter = !f.Module2Filter;
        break;
    case 3:
        RemoveFilteredSectionsByPrefix(QStringLiteral("m3-"));
        f.Module3Filter = !f.Module3Filter;
        break;
    case 4:
        RemoveFilteredSectionsByPrefix(QStringLiteral("m4-"));
        f.Module4Filter = !f.Module4Filter;
        break;
    case 5:
        RemoveFilteredSectionsByPrefix(QStringLiteral("m5-"));
        f.Module5Filter = !f.Module5Filter;
        break;
    case 6:
        FilteredSectionsNameList.clear();
        f.Module1Filter = !f.Module1Filter;
        f.Module2Filter = !f.Module2Filter;
        f.Module3Filter = !f.Module3Filter;
        f.Module4Filter = !f.Module4Filter;
        f.Module5Filter = !f.Module5Filter;
        break;
    default:
        return;
    }
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || ReviewToggles().Any() || !f.SequenceFilters.isEmpty() || f.SubmissionDateFilter
        || !FilteredSectionsNameList.isEmpty() || !f.CountryFilterStr.isEmpty();
    SetFilterSettingsBtnStatus(f.Filtered);
    UpdateModuleButtons();
    WriteConfigItemToXml();
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    DoAllFilters(VSTeCTDTOC->Tree(), 0, false);
    // A sequence tree not built yet gets its pass on its first visit.
    if (sv->GetFirst())
        DoAllFilters(sv, 1, false);
    else
        SeqViewFiltered = false;
    DoAllAVFilters(false);
}

void TFrmMain::SetFilterSettingsBtnStatus(bool on)
{
    for (QToolButton* b : {BtnFiltersSetting, tbFilterSettingssv, tbAVFilterSettings}) {
        if (!b)
            continue;
        b->setToolTip(T(on ? "msg.mainunit.filter.is.on" : "msg.mainunit.filter.is.off"));
        b->setProperty("ImageIndex", on ? 17 : 16);
        b->setChecked(on);
    }
    if (on || !PMFilters)
        return;
    for (const char* name : {"mniAdministrative", "mniCMC", "mniNonClinical", "mniClinical", "PromotionalMaterial1"})
        if (QAction* a = PMFilters->findChild<QAction*>(QString::fromLatin1(name)))
            a->setChecked(false);
    if (QAction* all = PMFilters->findChild<QAction*>(QStringLiteral("mniSubjectMatterAll")))
        all->setChecked(true);
}

void TFrmMain::UpdateModuleButtons()
{
    const TGlobalFilter& f = *m_globalFilter;
    const bool off[] = {f.Module1Filter, f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    const std::array<std::array<QToolButton*, 5>, 3> bars = {
        {{tbM1, tbM2, tbM3, tbM4, tbM5}, {tbM1sv, tbM2sv, tbM3sv, tbM4sv, tbM5sv}, {tbAVM1, tbAVM2, tbAVM3, tbAVM4, tbAVM5}}};
    for (const auto& bar : bars)
        for (int i = 0; i < 5; ++i) {
            QToolButton* b = bar[static_cast<size_t>(i)];
            if (!b)
                continue;
            b->setChecked(off[i]);
            const QString title = TDmParse::LangText(QStringLiteral("ectd.m%1.title").arg(i + 1));
            b->setToolTip(T(off[i] ? "str.show" : "str.hide") + QLatin1Char(' ') + title);
        }
}

void TFrmMain::RemoveFilteredSectionsByPrefix(const QString& Prefix)
{
    for (int i = FilteredSectionsNameList.size() - 1; i >= 0; --i)
        if (FilteredSectionsNameList.at(i).startsWith(Prefix))
            FilteredSectionsNameList.removeAt(i);
}

bool TFrmMain::IsFilterSectionListContainsMoudle(const QString& MoudleNameStr) const
{
    for (const QString& n : FilteredSectionsNameList)
        if (n.startsWith(MoudleNameStr))
            return true;
    return false;
}

QStringList TFrmMain::GetAllSubmissionTypes() const
{
    QStringList types;
    const TDmParse& p = *m_dmParse;
    if (p.BackboneInfoManager->BackboneType == btSubmission && p.SubmissionInfo) {
        AddSubmissionTypesOf(p.SubmissionInfo, types);
        return types;
    }
    const TApplicationInfo& app = *p.ApplicationInfo;
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (const TSubmissionInfo* s = app.GetSubmissionByIndex(i))
            AddSubmissionTypesOf(s, types);
    return types;
}

QStringList TFrmMain::GetAllCountries() const
{
    QStringList codes;
    const TDmParse& p = *m_dmParse;
    const QString region = p.ApplicationInfo->Region;
    if (region != QLatin1String("eu") && region != QLatin1String("gc"))
        return codes;
    const auto add = [&codes](const QString& code) {
        for (const QString& c : codes)
            if (c.compare(code, Qt::CaseInsensitive) == 0)
                return;
        if (!code.isEmpty())
            codes.append(code);
    };
    const auto fromSequence = [&](const TSubmissionInfo* s) {
        for (const TEnvelopeRecord* e : s->EuEnvelopeList) {
            if (const auto* a = dynamic_cast<const TEu20Envelope*>(e))
                add(a->Country);
            else if (const auto* b = dynamic_cast<const TEU30Envelope*>(e))
                add(b->Country);
        }
        for (const TEnvelopeRecord* e : s->GCEnvelopeList) {
            if (const auto* a = dynamic_cast<const TGC10Envelope*>(e))
                add(a->Country);
            else if (const auto* b = dynamic_cast<const TGC15Envelope*>(e))
                add(b->Country);
        }
    };
    if (p.BackboneInfoManager->BackboneType == btSubmission && p.SubmissionInfo) {
        fromSequence(p.SubmissionInfo);
        return codes;
    }
    for (int i = 0; i < p.ApplicationInfo->GetSubmissionCount(); ++i)
        if (const TSubmissionInfo* s = p.ApplicationInfo->GetSubmissionByIndex(i))
            fromSequence(s);
    return codes;
}

void TFrmMain::FillReviewList()
{
    // Without review toggles no node fails them.
    FilteredReviewNameList.clear();
}

void TFrmMain::ResetGlobalFilter()
{
    TGlobalFilter& f = *m_globalFilter;
    f.Filtered = false;
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = f.Module5Filter = false;
    f.OperationNewFilter = f.OperationAppendFilter = f.OperationReplaceFilter = f.OperationDeleteFilter = false;
    f.CountryFilterStr.clear();
    f.CountryFilter = false;
    if (HierarchicView)
        HierarchicView->setChecked(false);
    SequenceView->setChecked(true);
    if (pmTOCPopup) {
        if (QAction* a = pmTOCPopup->findChild<QAction*>(QStringLiteral("miHierarchicalDisplay1")))
            a->setChecked(false);
        if (QAction* a = pmTOCPopup->findChild<QAction*>(QStringLiteral("miSequentialDisplay1"))) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    FilteredSectionsNameList.clear();
    f.SubmissionDateFilter = false;
    f.SequenceFilters.clear();
    for (QToolButton* b : {tbM1, tbM2, tbM3, tbM4, tbM5, tbMReverse, BtnFiltersSetting, tbM1sv, tbM2sv, tbM3sv, tbM4sv,
                           tbM5sv, tnMReversesv, tbFilterSettingssv, tbAVM1, tbAVM2, tbAVM3, tbAVM4, tbAVM5,
                           tbAVReverse, tbAVFilterSettings})
        if (b)
            b->setChecked(false);
    // The view-mode label of the table of contents stays: it shows the view type.
    for (QLabel* w : {STViewModesv, RzPnlRAVSubMat})
        if (w)
            w->setVisible(false);
    SetFilterSettingsBtnStatus(false);
}

// ---------------------------------------------------------------- the dialog

void TFrmMain::Filters1Click()
{
    TDmParse& p = *m_dmParse;
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    const TBackboneType kind = p.BackboneInfoManager->BackboneType;
    if (!toc->GetFirst() || (kind != btApplication && kind != btSubmission)) {
        SetFilterSettingsBtnStatus(m_globalFilter->Filtered);
        return;
    }
    TGlobalFilter& f = *m_globalFilter;
    TFiltersSettingContext c;
    c.Filter = &f;
    c.FilteredSectionsNameList = &FilteredSectionsNameList;
    c.Parser = &p;
    c.Region = p.ApplicationInfo->Region;
    c.SubmissionTypes = GetAllSubmissionTypes();
    c.Countries = GetAllCountries();
    c.Sequences = p.GetAllSequences();
    c.MinSubmissionDate = p.BackboneInfoManager->MinSubmissionDate;
    c.MaxSubmissionDate = p.BackboneInfoManager->MaxSubmissionDate;
    TFrmFiltersSetting dlg(c, this);
    if (c.Region != QLatin1String("eu") && c.Region != QLatin1String("gc"))
        dlg.HideCountries();
    const int result = FiltersDialogHook ? FiltersDialogHook(dlg) : dlg.exec();
    if (result != QDialog::Accepted) {
        SetFilterSettingsBtnStatus(f.Filtered);
        return;
    }
    // Dates: a ticked picker gives its day at midnight, an unticked one the
    // application's earliest or latest date; none ticked: no date filter.
    const bool from = dlg.cbDateFrom->isChecked(), to = dlg.cbDateTo->isChecked();
    f.SubmissionDateFilter = from || to;
    if (f.SubmissionDateFilter) {
        f.SubmDateFrom = from ? QDateTime(dlg.dtpDateFrom->date(), QTime(0, 0)) : p.BackboneInfoManager->MinSubmissionDate;
        f.SubmDateTo = to ? QDateTime(dlg.dtpDateTo->date(), QTime(0, 0)) : p.BackboneInfoManager->MaxSubmissionDate;
    } else {
        f.SubmDateFrom = f.SubmDateTo = QDateTime();
    }
    f.SubmissionTypeFilters = dlg.CheckedTypeCodes();
    f.SequenceFilters = dlg.UncheckedSequences();
    if (c.Region == QLatin1String("eu") || c.Region == QLatin1String("gc")) {
        f.CountryFilterStr = dlg.strCountries;
        f.CountryFilter = dlg.AnyCountryUnchecked();
    }
    f.Module1Filter = !dlg.cbM1->isChecked();
    f.Module2Filter = !dlg.cbM2->isChecked();
    f.Module3Filter = !dlg.cbM3->isChecked();
    f.Module4Filter = !dlg.cbM4->isChecked();
    f.Module5Filter = !dlg.cbM5->isChecked();
    f.OperationNewFilter = !dlg.cbNew->isChecked();
    f.OperationAppendFilter = !dlg.cbAppend->isChecked();
    f.OperationReplaceFilter = !dlg.cbReplace->isChecked();
    f.OperationDeleteFilter = !dlg.cbDelete->isChecked();
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || f.SubmissionDateFilter || !f.SequenceFilters.isEmpty() || !FilteredSectionsNameList.isEmpty()
        || !f.CountryFilterStr.isEmpty() || f.SubmissionTypeFilters.size() < c.SubmissionTypes.size();
    WriteConfigItemToXml();
    UpdateModuleButtons();
    SetFilterSettingsBtnStatus(f.Filtered);
    // The active page's tree now; the others on their next visit.
    TocViewFiltered = SeqViewFiltered = ActViewFiltered = false;
    QWidget* page = pcLeft->currentWidget();
    if (page == tsSequenceView) {
        DoAllFilters(VSTeCTDSV->Tree(), 1, false);
        SeqViewFiltered = true;
    } else if (page == tsActivityView) {
        DoAllAVFilters(false);
        ActViewFiltered = true;
    } else {
        DoAllFilters(toc, 0, false);
        TocViewFiltered = true;
    }
}
