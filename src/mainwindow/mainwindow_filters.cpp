// The main window's side of the filters: the engine fed from the window, the
// module and filter buttons, the Filter Settings command and the reset.

#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/stubs_review.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "mainwindow/tocpopup.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/filterengine.h"
#include "treeviews/filterlists.h"
#include "treeviews/treeimages.h"
#include "treeviews/seqtree.h"

#include <QToolButton>
#include "treeviews/toctree.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>

// Declared here by hand, so this line must be kept in step with the definition. The result can be
// null, and both callers in this file test it before use.
TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm);

namespace {

// The text is fetched on every call and nothing is kept here, so a tooltip holds the wording it
// had when it was set until its setter runs again.
QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}


} // namespace

// ---------------------------------------------------------------- the engine

void TFrmMain::BindFilterEngine()
{
    // Run this once for a window: a second run would connect each button again, and one click on a
    // module button would then flip its flag twice and change nothing. The tree views and
    // TocHandlers must already exist, since they are used below without a test.
    FilterEngine = std::make_unique<TFilterEngine>();
    // The slots follow the treeType numbers used in this file: 0 for the table of contents, 1 for
    // the sequence tree, 2 for the activity trees. The engine receives addresses, so the lists
    // must live as long as it does.
    FilterEngine->HiddenLists[0] = &GlobleFilterdList;
    FilterEngine->HiddenLists[1] = &GlobleFilterdListSV;
    FilterEngine->HiddenLists[2] = &GlobleFilterdListAV;
    FilterEngine->SetFilterSettingsBtnStatus = [this](bool on) { SetFilterSettingsBtnStatus(on); };
    FilterEngine->ShowStatusText = [this](const QString& text) { ShowStatusText(text); };

    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    // With a node, only that node is handed on; without one, the pass covers the whole tree. The
    // argument types choose the overload: (tree, 0, false) matches int and bool exactly, so the
    // literal 0 is not taken for a null node.
    TocHandlers->DoAllFilters = [this](TVirtualStringTree* tree, PVirtualNode node) {
        if (node)
            DoAllFilters(tree, node, 0);
        else
            DoAllFilters(tree, 0, false);
    };
    // The flag is read when the handler runs, not when it is bound, because the lambda captures
    // the window and not the value.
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
        // The walk starts at the first node, and ShowEmptySections is read at each call, so a
        // changed setting takes effect without binding again.
        h->FilterTreeNodes = [this](TVirtualStringTree* tree) {
            FilterTreeNodes(tree, tree->GetFirst(), m_configItem->ShowEmptySections);
        };
    }
    // These steps do for the table of contents what the handlers above do for a call without a
    // node. The tree pointer is captured by value, so it must stay valid for as long as the steps
    // can run.
    OpenAppSteps.DoAllFilters = [this, toc] { DoAllFilters(toc, 0, false); };
    OpenAppSteps.FilterTreeNodes = [this, toc] { FilterTreeNodes(toc, toc->GetFirst(), m_configItem->ShowEmptySections); };
    Q_UNUSED(sv);

    // Module, reverse and filter-settings buttons of the three tool bars.
    for (QToolButton* b : {tbM1, tbM2, tbM3, tbM4, tbM5, tbMReverse, tbM1sv, tbM2sv, tbM3sv, tbM4sv, tbM5sv,
                           tnMReversesv, tbAVM1, tbAVM2, tbAVM3, tbAVM4, tbAVM5, tbAVReverse})
        connect(b, &QToolButton::clicked, this, [this, b] { tbM1Click(b); });
    // These buttons, the action and the popup entry all end in one command. A checkable button has
    // already toggled itself when clicked is emitted, which is why Filters1Click sets the button
    // state again on each of its ways out.
    for (QToolButton* b : {BtnFiltersSetting, tbFilterSettingssv, tbAVFilterSettings})
        connect(b, &QToolButton::clicked, this, [this] { Filters1Click(); });
    connect(Filters1, &QAction::triggered, this, [this] { Filters1Click(); });
    if (PMFilters)
        if (QAction* a = PMFilters->findChild<QAction*>(QStringLiteral("FilterSettings1")))
            connect(a, &QAction::triggered, this, [this] { Filters1Click(); });
    // The activated signal comes from a choice by the user, not from setting the index in code, so
    // filling the box does not move the tree selection.
    connect(cbSequencesList, &QComboBox::activated, this, [this] { cbSequencesListChange(cbSequencesList); });
}

// The buttons themselves hold this state, so it is read afresh at each call. A button that does
// not exist counts as not pressed.
TReviewToggles TFrmMain::ReviewToggles() const
{
    // The sequence tree tool bar's buttons and the approved one; their twins follow them.
    const auto down = [](const QToolButton* b) { return b && b->isChecked(); };
    TReviewToggles t;
    t.FNotReviewed = down(tbtnFNotReviewed);
    t.HasNote = down(tbtnHasNote);
    t.HasTask = down(tbtnHasTask);
    t.MyAll = down(tbtnMyAll);
    t.ApprovedView = down(tbtnApprovedView);
    return t;
}

// Gathers what one pass needs. The flags are taken as they stand now, but the filter, the name
// lists and the application go over as pointers, so later changes to them show through and they
// must outlive the pass.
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
    // Supplies the default word when the parser has no OvrixConst. Being static, it is built on
    // the first call and reused.
    static const TOvrixConst builtIn;
    in.NotReviewedWord = m_dmParse->OvrixConst ? m_dmParse->OvrixConst->ReviewRtatusNotReviewed
                                               : builtIn.ReviewRtatusNotReviewed;
    // Only tells whether an address is configured; no connection is tried here.
    in.ReviewServiceInUse = !m_dmParse->BackboneInfoManager->OvrixWebServiceURL.isEmpty();
    if (m_ovrixGlobal && m_ovrixGlobal->GlobalUser)
        in.LoggedInUser = m_ovrixGlobal->GlobalUser->userName;
    in.App = m_dmParse->ApplicationInfo.get();
    in.Backbone = m_dmParse->BackboneInfoManager->BackboneType;
    return in;
}

// The Running test comes before Inputs is replaced, so a nested call cannot swap the inputs of the
// pass under way. Such a call is dropped, not queued. Otherwise the inputs are rebuilt just before
// the pass, so it works on the current buttons and settings.
void TFrmMain::DoAllFilters(TVirtualStringTree* vstTree, int treeType, bool isNeedFullExpand)
{
    // An expansion inside a running pass (its subtree load) starts no second one.
    if (!vstTree || !FilterEngine || FilterEngine->Running())
        return;
    TWaitCursor wait;
    FilterEngine->Inputs = FilterInputs();
    FilterEngine->DoAllFilters(vstTree, treeType, isNeedFullExpand);
}

// The form for a single node, with the same guard and fresh inputs as the form for a whole tree.
// The tree handlers come here only with a node that is not null.
void TFrmMain::DoAllFilters(TVirtualStringTree* vstTree, PVirtualNode exNode, int treeType)
{
    if (!vstTree || !FilterEngine || FilterEngine->Running())
        return;
    TWaitCursor wait;
    FilterEngine->Inputs = FilterInputs();
    FilterEngine->DoAllFilters(vstTree, exNode, treeType);
}

// The activity side can have several trees. Only the current page of the group is searched, and
// only the first tree there that has nodes is filtered; with no page or no filled tree nothing
// happens.
void TFrmMain::DoAllAVFilters(bool isNeedToFullExpand)
{
    if (!RzGroupBarAV || RzGroupBarAV->count() == 0)
        return;
    QWidget* group = RzGroupBarAV->currentWidget();
    if (!group)
        return;
    for (TVirtualStringTreeView* view : FindChildrenOf<TVirtualStringTreeView>(group))
        if (view->Tree()->GetFirst()) {
            DoAllFilters(view->Tree(), 2, isNeedToFullExpand);
            return;
        }
}

// Shares the guard of DoAllFilters, so it too does nothing during a running pass. The node comes
// from GetFirst in the bound callers and is handed on untested. The showEmptySections argument is
// passed beside the value of the same name in Inputs.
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
    // The Tag property picks the action: 1 to 5 flip one module, 6 flips all five. A sender
    // without a Tag reads as 0 and falls to the default, which returns before anything is changed
    // or saved. A flag that is true means the module is filtered out.
    if (!Sender)
        return;
    TWriteFailures writes;
    TWaitCursor wait;
    TGlobalFilter& f = *m_globalFilter;
    switch (Sender->property("Tag").toInt()) {
    case 1:
        // Module 1 drops names under four prefixes, where the other modules have one. In each case
        // the single section filters of the module go before its flag flips, so the module button
        // decides alone.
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
        // The whole section list goes, not just the names of some modules. With modules 1 and 2
        // hidden the flags true, true, false, false, false become false, false, true, true, true,
        // so modules 3 to 5 are hidden instead.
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
    // Worked out anew from all its sources, since a click can also switch the last filter off. If
    // module 2 was the only filter and is clicked again, every term is false and the settings
    // buttons go back to off.
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || ReviewToggles().Any() || !f.SequenceFilters.isEmpty() || f.SubmissionDateFilter
        || !FilteredSectionsNameList.isEmpty() || !f.CountryFilterStr.isEmpty();
    SetFilterSettingsBtnStatus(f.Filtered);
    // Needs the new flags and the trimmed section list, so it comes after both. It also overrides
    // the checked state that the click itself gave the button.
    UpdateModuleButtons();
    WriteConfigItemToXml();
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    DoAllFilters(VSTeCTDTOC->Tree(), 0, false);
    // A sequence tree not built yet gets its pass on its first visit.
    if (sv->GetFirst())
        DoAllFilters(sv, 1, false);
    else
        SeqViewFiltered = false;
    // The passes come after the flags, the buttons and the saved settings are up to date, because
    // each one collects its inputs from the window when it starts.
    DoAllAVFilters(false);
}

void TFrmMain::SetFilterSettingsBtnStatus(bool on)
{
    // The number is used twice, to fetch the icon and to fill the ImageIndex property, so that the
    // two agree.
    const int image = on ? 17 : 16;
    for (QToolButton* b : {BtnFiltersSetting, tbFilterSettingssv, tbAVFilterSettings}) {
        if (!b)
            continue;
        b->setToolTip(T(on ? "msg.mainunit.filter.is.on" : "msg.mainunit.filter.is.off"));
        b->setProperty("ImageIndex", image);
        b->setIcon(ImageListFiltersEx().value(image));
        b->setChecked(on);
    }
    // Switching on leaves the popup's ticks alone. Switching off also returns the subject entries
    // to their neutral state: the five single ones unticked, the one for all ticked.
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
    // One state is worked out for each module and given to its button in all three bars, so the
    // bars cannot disagree. ApplicationInfo must be set, because its Region is read first.
    const TGlobalFilter& f = *m_globalFilter;
    const QString region = m_dmParse->ApplicationInfo->Region;
    const std::array<std::array<QToolButton*, 5>, 3> bars = {
        {{tbM1, tbM2, tbM3, tbM4, tbM5}, {tbM1sv, tbM2sv, tbM3sv, tbM4sv, tbM5sv}, {tbAVM1, tbAVM2, tbAVM3, tbAVM4, tbAVM5}}};
    for (int i = 0; i < 5; ++i) {
        // The loop counts from 0 and the modules from 1: i = 0 asks for module 1, reads the title
        // key ectd.m1.title and updates the first button of each bar.
        const TModuleButtonState st = ModuleButtonState(i + 1, f, FilteredSectionsNameList, region, isBuildingSM);
        const QString title = TDmParse::LangText(QStringLiteral("ectd.m%1.title").arg(i + 1));
        // The hint names what a click would do, not the present state, so a pressed button offers
        // to show the module.
        const QString hint = T(st.Down ? "str.show" : "str.hide") + QLatin1Char(' ') + title;
        for (const auto& bar : bars)
            if (QToolButton* b = bar[static_cast<size_t>(i)]) {
                b->setChecked(st.Down);
                b->setProperty("ImageIndex", st.ImageIndex);
                b->setIcon(ImageListFiltersEx().value(st.ImageIndex));
                b->setToolTip(hint);
            }
    }
    // The icon of the reverse buttons does not depend on the filter, so it is set only while it is
    // still missing.
    for (QToolButton* b : {tbMReverse, tnMReversesv, tbAVReverse})
        if (b && b->icon().isNull()) {
            b->setProperty("ImageIndex", 15);
            b->setIcon(ImageListFiltersEx().value(15));
        }
}

// The leading :: in this and the similar members below is needed: without it, name lookup would
// stop at the member itself and not reach the free function that does the work on the window's
// lists.
void TFrmMain::RemoveFilteredSectionsByPrefix(const QString& Prefix)
{
    ::RemoveFilteredSectionsByPrefix(FilteredSectionsNameList, Prefix);
}

bool TFrmMain::IsFilterSectionListContainsMoudle(const QString& MoudleNameStr) const
{
    return ::IsFilterSectionListContainsMoudle(FilteredSectionsNameList, MoudleNameStr);
}

void TFrmMain::RemoveSectionFiltersOfShownModules()
{
    ::RemoveSectionFiltersOfShownModules(*m_globalFilter, FilteredSectionsNameList);
}

namespace {

// Gives the submission only when the backbone is of type btSubmission. In every other case the
// result is null, even if SubmissionInfo is set, and the callers work from the application.
const TSubmissionInfo* SingleSequenceOf(const TDmParse& p)
{
    return p.BackboneInfoManager->BackboneType == btSubmission ? p.SubmissionInfo : nullptr;
}

} // namespace

QStringList TFrmMain::GetAllSubmissionTypes() const
{
    const TDmParse& p = *m_dmParse;
    // Tested apart because SingleSequenceOf would give null here too, just as it does for the
    // other backbone types, and the free function could not tell the two cases apart.
    if (p.BackboneInfoManager->BackboneType == btSubmission && !p.SubmissionInfo)
        return {};
    return ::GetAllSubmissionTypes(*p.ApplicationInfo, SingleSequenceOf(p));
}

// The backbone type is passed along as well, so the free function can tell a missing submission
// from a backbone of another type.
QStringList TFrmMain::GetAllCountries() const
{
    const TDmParse& p = *m_dmParse;
    return ::GetAllCountries(*p.ApplicationInfo, SingleSequenceOf(p), p.BackboneInfoManager->BackboneType);
}

QStringList TFrmMain::GetAllEUCountries() const
{
    const TDmParse& p = *m_dmParse;
    return ::GetAllEUCountries(*p.ApplicationInfo, SingleSequenceOf(p));
}

QStringList TFrmMain::GetAllGCCountries() const
{
    const TDmParse& p = *m_dmParse;
    return ::GetAllGCCountries(*p.ApplicationInfo, SingleSequenceOf(p));
}

void TFrmMain::FillReviewList(bool NotReview, bool HasNote, bool HasTask, bool MyAll, bool Approved,
                              TVirtualStringTree* vstTree)
{
    // The five choices come from the arguments, not from ReviewToggles, so a caller can ask for a
    // combination the buttons do not show. The names go into FilteredReviewNameList, which
    // FilterInputs hands to the engine.
    TReviewListInputs in;
    in.NotReview = NotReview;
    in.HasNote = HasNote;
    in.HasTask = HasTask;
    in.MyAll = MyAll;
    in.Approved = Approved;
    static const TOvrixConst builtIn;
    in.NotReviewedWord = m_dmParse->OvrixConst ? m_dmParse->OvrixConst->ReviewRtatusNotReviewed
                                               : builtIn.ReviewRtatusNotReviewed;
    in.ShowClosedIndication = m_configItem->ShowClosedIndication;
    if (m_ovrixGlobal && m_ovrixGlobal->GlobalUser)
        in.UserName = m_ovrixGlobal->GlobalUser->userName;
    ::FillReviewList(in, vstTree, FilteredReviewNameList);
}

void TFrmMain::SetParentCanBeFiltered(PVirtualNode ParentNode, bool CanBeFiltered, TVirtualStringTree* vstTree)
{
    ::SetParentCanBeFiltered(ParentNode, CanBeFiltered, vstTree);
}

void TFrmMain::LoadSubjectMatterFilterFile(QStringList& list, const QString& fileName)
{
    ::LoadSubjectMatterFilterFile(list, fileName);
}

// Fills the list given by the caller and leaves the window's aOnlySectionList alone, unless that
// is the list passed in.
void TFrmMain::BuildSectionOnlyList(PVirtualNode node, TVirtualStringTree* vstTree, QList<PVirtualNode>& list)
{
    ::BuildSectionOnlyList(node, vstTree, FilteredSectionsNameList, list);
}

// Fills aOnlySectionList, the list that FilterInputs passes to the engine, so a later pass sees
// the result.
void TFrmMain::BuildSectionOnlyListSV(PVirtualNode node, TVirtualStringTree* vstTree)
{
    ::BuildSectionOnlyList(node, vstTree, FilteredSectionsNameList, aOnlySectionList);
}

void TFrmMain::ResetViewTypeAndSectionOnly()
{
    // Only resets state and menu texts; no tree is filtered here, so the change shows after the
    // next pass.
    if (pmTOCPopup)
        if (QAction* a = pmTOCPopup->findChild<QAction*>(QStringLiteral("SwitchViewType"))) {
            a->setEnabled(true);
            // The entry names the view it switches to. As the view type is set to vtCurrentView
            // below, the text has to offer the cumulative one.
            a->setText(TocPopupText(QStringLiteral("msg.mainunit.mi.to.cumulative.view")));
        }
    m_tocViewType = vtCurrentView;
    FilteredSectionsNameList.clear();
    // The actions are looked up under the popup and under the window. If one is found both ways it
    // is set twice to the same values, which does no harm.
    for (QWidget* owner : {static_cast<QWidget*>(pmTOCPopup), static_cast<QWidget*>(this)})
        if (owner)
            for (const char* name : {"Viewthissectiononly1", "Viewthissectiononly2"})
                if (QAction* a = owner->findChild<QAction*>(QString::fromLatin1(name))) {
                    a->setProperty("Tag", 0);
                    a->setText(TocPopupText(QStringLiteral("str.view.this.section.only")));
                }
    // Both flags are dropped together with the list, so that the next inputs do not ask for a
    // section view with no sections in it.
    TocSectionOnly = false;
    SeqSectionOnly = false;
    aOnlySectionList.clear();
}

// Entry 0 of the box stands for the first node of the tree and entry n for its nth child, so the
// box must be filled in the order of the children. Focus moves to the tree even when no node is
// found.
void TFrmMain::cbSequencesListChange(QObject*)
{
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    VSTeCTDSV->setFocus();
    const PVirtualNode first = sv->GetFirst();
    const int index = cbSequencesList->currentIndex();
    if (!first || index < 0)
        return;
    PVirtualNode target = nullptr;
    if (index == 0) {
        target = first;
    } else {
        // Counts children from 1 to match the box: for index 3 the loop stops at the third child.
        // An index beyond the last child leaves target null and the old selection in place.
        int count = 0;
        for (PVirtualNode c = sv->GetFirstChild(first); c; c = sv->GetNextSibling(c))
            if (++count == index) {
                target = c;
                break;
            }
    }
    if (!target)
        return;
    // Clearing first leaves the target as the only selected node; the focus is then moved to it as
    // well.
    sv->ClearSelection();
    sv->SetSelected(target, true);
    sv->SetFocusedNode(target);
}

void TFrmMain::ResetGlobalFilter()
{
    // Resets the stored filter values and the widgets that show them. It neither filters a tree
    // nor writes the settings, so both are left to the caller.
    TGlobalFilter& f = *m_globalFilter;
    f.Filtered = false;
    f.Module1Filter = f.Module2Filter = f.Module3Filter = f.Module4Filter = f.Module5Filter = false;
    f.OperationNewFilter = f.OperationAppendFilter = f.OperationReplaceFilter = f.OperationDeleteFilter = false;
    f.CountryFilterStr.clear();
    if (HierarchicView)
        HierarchicView->setChecked(false);
    // The sequential display is the default after a reset, and the popup's two entries are set to
    // match. SequenceView must exist, while HierarchicView and the popup may be missing.
    SequenceView->setChecked(true);
    if (pmTOCPopup) {
        if (QAction* a = pmTOCPopup->findChild<QAction*>(QStringLiteral("miHierarchicalDisplay1")))
            a->setChecked(false);
        if (QAction* a = pmTOCPopup->findChild<QAction*>(QStringLiteral("miSequentialDisplay1"))) {
            // An action shows a tick only when it is checkable, so this comes first.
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
    // The loop above only releases the buttons. This call also gives the settings buttons their
    // off icon and hint and resets the subject entries of the popup.
    SetFilterSettingsBtnStatus(false);
}

// ---------------------------------------------------------------- the dialog

void TFrmMain::Filters1Click()
{
    TWriteFailures writes;
    TDmParse& p = *m_dmParse;
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    // Nothing while no application is open.
    if (!p.ApplicationInfo || p.ApplicationInfo->Region.isEmpty()) {
        // The click may have toggled the button although no dialog opens, so the real state is put
        // back.
        SetFilterSettingsBtnStatus(m_globalFilter->Filtered);
        return;
    }
    TGlobalFilter& f = *m_globalFilter;
    TFiltersSettingContext c;
    c.Filter = &f;
    c.FilteredSectionsNameList = &FilteredSectionsNameList;
    c.Parser = &p;
    c.Region = p.ApplicationInfo->Region;
    // Kept in the context beyond the dialog: the number of types offered here is compared below
    // with the number left checked.
    c.SubmissionTypes = GetAllSubmissionTypes();
    c.Countries = GetAllCountries();
    c.Sequences = p.GetAllSequences();
    c.MinSubmissionDate = p.BackboneInfoManager->MinSubmissionDate;
    c.MaxSubmissionDate = p.BackboneInfoManager->MaxSubmissionDate;
    TFrmFiltersSetting dlg(c, this);
    if (c.Region != QLatin1String("eu") && c.Region != QLatin1String("gc"))
        dlg.HideCountries();
    // A hook, when set, takes the place of the modal dialog and must return a QDialog result code.
    // Anything but Accepted leaves before the answers are copied into the filter.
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
        // For example, with only the first box ticked and 5 March chosen, the range runs from 5
        // March 00:00 to MaxSubmissionDate.
        f.SubmDateFrom = from ? QDateTime(dlg.dtpDateFrom->date(), QTime(0, 0)) : p.BackboneInfoManager->MinSubmissionDate;
        f.SubmDateTo = to ? QDateTime(dlg.dtpDateTo->date(), QTime(0, 0)) : p.BackboneInfoManager->MaxSubmissionDate;
    } else {
        f.SubmDateFrom = f.SubmDateTo = QDateTime();
    }
    // The two lists have opposite senses: this one holds the types that stay checked, the next one
    // the sequences that were unchecked. An empty sequence list therefore means no filter.
    f.SubmissionTypeFilters = dlg.CheckedTypeCodes();
    f.SequenceFilters = dlg.UncheckedSequences();
    // The country choices are hidden for other regions, so their stored values are left as they
    // were.
    if (c.Region == QLatin1String("eu") || c.Region == QLatin1String("gc")) {
        f.CountryFilterStr = dlg.strCountries;
        f.CountryFilter = dlg.AnyCountryUnchecked();
    }
    // The boxes say what is shown and the flags what is hidden, hence the negation here and for
    // the operations below.
    f.Module1Filter = !dlg.cbM1->isChecked();
    f.Module2Filter = !dlg.cbM2->isChecked();
    f.Module3Filter = !dlg.cbM3->isChecked();
    f.Module4Filter = !dlg.cbM4->isChecked();
    f.Module5Filter = !dlg.cbM5->isChecked();
    f.OperationNewFilter = !dlg.cbNew->isChecked();
    f.OperationAppendFilter = !dlg.cbAppend->isChecked();
    f.OperationReplaceFilter = !dlg.cbReplace->isChecked();
    f.OperationDeleteFilter = !dlg.cbDelete->isChecked();
    // The types count as filtered when fewer are checked than were offered: 3 checked of 4 gives 3
    // < 4 and sets Filtered, while 4 of 4 does not.
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || f.SubmissionDateFilter || !f.SequenceFilters.isEmpty() || !FilteredSectionsNameList.isEmpty()
        || !f.CountryFilterStr.isEmpty() || f.SubmissionTypeFilters.size() < c.SubmissionTypes.size();
    WriteConfigItemToXml();
    // The active page's tree now (only the three filtered trees); the others on their next visit.
    if (TSeqTreeHandlers* sh = SequenceViewHandlers(*this))
        *sh->isForFilter = true;
    // All three marks are dropped before the page is looked at, then only the tree filtered here
    // gets its mark back. On any other page all three stay false.
    TocViewFiltered = SeqViewFiltered = ActViewFiltered = false;
    QWidget* page = pcLeft->currentWidget();
    if (page == tsSequenceView) {
        DoAllFilters(VSTeCTDSV->Tree(), 1, false);
        SeqViewFiltered = true;
    } else if (page == tsActivityView) {
        DoAllAVFilters(false);
        ActViewFiltered = true;
    } else if (page == tsTOC) {
        DoAllFilters(toc, 0, false);
        TocViewFiltered = true;
    }
    // The engine holds a callback to this same setter, so the call after the passes makes the
    // buttons end on the current value of Filtered.
    SetFilterSettingsBtnStatus(f.Filtered);
    UpdateModuleButtons();
}
