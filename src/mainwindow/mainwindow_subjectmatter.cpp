// The subject-matter commands of the filter menu and "View this section
// only": they prepare the filter engine's lists and run its passes.

#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/filterlists.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <stdexcept>

namespace {


// The position in this array is the kind number that SubjectMatterClick compares when it sets the
// check marks, so the order must match: kind 3 checks mniClinical.
const char* const kSubjectItems[] = {"mniAdministrative", "mniCMC", "mniNonClinical", "mniClinical",
                                     "PromotionalMaterial1"};

// Searches the menu's descendants by object name. A null menu or an unknown name gives null, which
// the callers test.
QAction* FindItem(QMenu* menu, const char* name)
{
    return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// The caption names what the next click will do, so it offers all sections while the section-only
// view is on.
void SetSectionOnlyCaption(QAction* item, bool on)
{
    if (!item)
        return;
    item->setProperty("Tag", on ? 1 : 0);
    item->setText(TocPopupText(QString::fromLatin1(on ? "str.view.all.sections" : "str.view.this.section.only")));
}

} // namespace

// Kinds run from 0 to 4; any other value, or a call while a run is under way, is ignored. Earlier
// filters are reset first, so the new subject does not add to them.
void TFrmMain::SubjectMatterClick(int kind)
{
    if (isBuildingSM || kind < 0 || kind > 4)
        return;
    TWriteFailures writes;
    TWaitCursor wait;
    isBuildingSM = true;
    ResetViewTypeAndSectionOnly();
    ResetGlobalFilter();
    SetFilterSettingsBtnStatus(false);
    UpdateModuleButtons();
    WriteConfigItemToXml();

    const QString region = m_dmParse->ApplicationInfo ? m_dmParse->ApplicationInfo->Region : QString();
    // The name list must be loaded before the passes below run. Without application information
    // the region is an empty string.
    LoadSubjectMatterFilterFile(FilteredSectionsNameList, GetSubjectMatterFilterFile(region, kind));

    TConfigItem& config = *m_configItem;
    const bool showEmpty = config.ShowEmptySections;
    // Turned off for the passes only and restored on both the error and the normal path. The
    // configuration was written above, so the file receives the user's own setting, not this
    // temporary one.
    config.ShowEmptySections = false;
    try {
        DoAllFilters(VSTeCTDTOC->Tree(), 0, false);
        DoAllFilters(VSTeCTDSV->Tree(), 1, false);
        DoAllAVFilters(false);
    } catch (const std::exception& e) {
        // The trees keep what the passes did; the command's state ends here.
        config.ShowEmptySections = showEmpty;
        isBuildingSM = false;
        LogError(QStringLiteral("The subject-matter filter failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The module buttons give module 2 the partly-shown image while it stays visible.
    isBuildingSM = IsSummaryModuleVisible(VSTeCTDTOC->Tree());
    TGlobalFilter& f = *m_globalFilter;
    // The other modules count as filtered; kind 4 (promotional material) is module 1's.
    const int own = kind == 4 ? 0 : kind == 0 ? 0 : kind + 1;
    bool* switches[] = {&f.Module1Filter, &f.Module2Filter, &f.Module3Filter, &f.Module4Filter, &f.Module5Filter};
    // Kinds 0 and 4 give index 0, and kinds 1 to 3 give 2 to 4. For kind 2 the index is 3, so
    // Module4Filter is false and the other four are true. Module 2 has no kind of its own and is
    // marked each time.
    for (int i = 0; i < 5; ++i)
        *switches[i] = i != own;
    f.Filtered = true;
    SetFilterSettingsBtnStatus(f.Filtered);
    UpdateModuleButtons();
    // Lowered only after UpdateModuleButtons, which must still see it raised while module 2 is
    // visible.
    isBuildingSM = false;
    for (int i = 0; i < 5; ++i)
        if (QAction* a = FindItem(PMFilters, kSubjectItems[i]))
            a->setChecked(i == kind);
    if (QAction* all = FindItem(PMFilters, "mniSubjectMatterAll"))
        all->setChecked(false);
    config.ShowEmptySections = showEmpty;
}

// Goes through the same resets as a single subject, but empties the name list before the passes,
// so no subject's sections remain in it.
void TFrmMain::mniSubjectMatterAllClick()
{
    if (isBuildingSM)
        return;
    TWriteFailures writes;
    TWaitCursor wait;
    ResetViewTypeAndSectionOnly();
    ResetGlobalFilter();
    SetFilterSettingsBtnStatus(false);
    UpdateModuleButtons();
    WriteConfigItemToXml();
    FilteredSectionsNameList.clear();
    DoAllFilters(VSTeCTDTOC->Tree(), 0, false);
    DoAllFilters(VSTeCTDSV->Tree(), 1, false);
    DoAllAVFilters(false);
    isBuildingSM = false;
    for (QLabel* w : {STViewMode, STViewModesv, RzPnlRAVSubMat})
        if (w)
            w->setVisible(false);
    for (const char* name : kSubjectItems)
        if (QAction* a = FindItem(PMFilters, name))
            a->setChecked(false);
    if (QAction* all = FindItem(PMFilters, "mniSubjectMatterAll"))
        all->setChecked(true);
}

// Toggles the view for the tree on the current page. Each tree has its own flag, and the reference
// below writes straight to the right one.
void TFrmMain::Viewthissectiononly1Click()
{
    QWidget* page = pcLeft->currentWidget();
    const bool toc = page == tsTOC;
    if (!toc && page != tsSequenceView)
        return;
    TVirtualStringTree* tree = toc ? VSTeCTDTOC->Tree() : VSTeCTDSV->Tree();
    if (isBuildingTOC || isRemovingNonChildNodes || !tree->GetFirst())
        return;
    bool& on = toc ? TocSectionOnly : SeqSectionOnly;
    if (on) {
        ClearViewSectionOnlyFilterStatus(tree);
    } else {
        const PVirtualNode node = tree->FocusedNode();
        const TItemNodeInfo* r = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
        // Only a section or submission node can be shown alone. Leaving here, before the flag is
        // set, keeps the current view unchanged.
        if (!r || (r->NodeType != ntSection && r->NodeType != ntSubmission))
            return;
        on = true;
        // Marks from an earlier run are cleared before the new list is built, and the list must be
        // ready before DoAllFilters runs.
        ClearTempNotFilteredMarks(tree);
        if (toc)
            BuildSectionOnlyList(node, tree, aOnlySectionList);
        else
            BuildSectionOnlyListSV(node, tree);
    }
    DoAllFilters(tree, toc ? 0 : 1, false);
    // Set last, from the flag as it stands after the filter pass.
    SetSectionOnlyCaption(FindItem(pmTOCPopup, "Viewthissectiononly1"), on);
}

void TFrmMain::BindSubjectMatter()
{
    // The subject-matter items of the filter drop-down and the other two filter buttons.
    if (!PMFilters)
        return;
    struct TItem
    {
        const char* Name;
        void (TFrmMain::*Click)();
    };
    const TItem items[] = {
        {"mniAdministrative", &TFrmMain::mniAdministrativeClick},
        {"mniCMC", &TFrmMain::mniCMCClick},
        {"mniNonClinical", &TFrmMain::mniNonClinicalClick},
        {"mniClinical", &TFrmMain::mniClinicalClick},
        {"PromotionalMaterial1", &TFrmMain::PromotionalMaterial1Click},
        {"mniSubjectMatterAll", &TFrmMain::mniSubjectMatterAllClick},
    };
    // Items missing from the menu are skipped. The method pointer is copied into the lambda
    // because the table is local and gone by the time of a click.
    for (const TItem& i : items)
        if (QAction* a = FindItem(PMFilters, i.Name))
            connect(a, &QAction::triggered, this, [this, click = i.Click] { (this->*click)(); });
    // Both buttons share the one menu, and setMenu does not take ownership of it. A button that
    // already has a menu keeps its own.
    for (QToolButton* b : {tbFilterSettingssv, tbAVFilterSettings})
        if (b && !b->menu()) {
            b->setPopupMode(QToolButton::MenuButtonPopup);
            b->setMenu(PMFilters);
        }
}
