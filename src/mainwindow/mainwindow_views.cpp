// The folder view, the NeeS table of contents, the study outline and the
// regulatory activity view of the main window: their builders' entry points,
// the activity groups and the Regulatory Activities list.

#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/tocpopup.h"
#include "properties/frmreguactivitylist.h"
#include "treeviews/activityview.h"
#include "treeviews/folderview.h"
#include "treeviews/seqtree.h"
#include "treeviews/stfoutline.h"
#include "treeviews/studyview.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"
#include "treeviews/nodetests.h"
#include "treeviews/treeroutines.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The callers below test the result for null before they use it.
TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm); // mainwindow_seqview.cpp

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Holds a flag at true for one scope. The destructor puts back the old value and not false, so a
// nested use leaves an outer one intact: if the flag was already true, it is still true after the
// inner scope ends.
struct TFlag
{
    bool& flag;
    bool old;
    explicit TFlag(bool& f) : flag(f), old(f) { flag = true; }
    ~TFlag() { flag = old; }
};

// One group of the activity bar: its tree, its activity and its section-only list.
class TActivityGroup : public QWidget
{
public:
    TActivityGroup(QWidget* parent, int tag) : QWidget(parent), Tag(tag)
    {
        setObjectName(QStringLiteral("AVGroup%1").arg(tag));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        View = new TVirtualStringTreeView(this);
        View->setObjectName(QStringLiteral("AVTree%1").arg(tag));
        View->setHeaderHidden(true);
        // The record type is set before any node is added, since BuildActivityView writes into the
        // root's record right after creating it.
        View->Tree()->SetNodeDataType<TItemNodeInfo>();
        // Tag holds the view state of this tree as two bits: 1 for the cumulative view, 2 for the
        // section-only view. A new tree starts at 0, the current view with all sections; 3 means
        // both are on.
        View->Tree()->setProperty("Tag", 0);
        lay->addWidget(View);
    }
    ~TActivityGroup() override
    {
        // The tree's records refer to the activity: the tree goes first.
        delete View;
        // Left to QWidget, the child view would be deleted after the members, Activity included.
        // Once this is null, Tree() gives null instead of a dead tree.
        View = nullptr;
        Activity.reset();
    }
    TVirtualStringTree* Tree() const { return View ? View->Tree() : nullptr; }

    // Fixed at construction, so it still names this group after the removal of another group has
    // shifted the indexes in the bar.
    int Tag;
    QString Hint;
    // Kept per tree; AVGroupOpen copies it into aOnlySectionList when the group is opened, and
    // AVSectionOnlyList hands out its address.
    QList<PVirtualNode> SectionOnlyList;
    // Owned here because the root record's AppInfo comes from this object and is used for as long
    // as the tree exists.
    std::unique_ptr<TActivityRecord> Activity;
    TVirtualStringTreeView* View = nullptr;
};

// Gives null for a null bar, for an index out of range (-1 when nothing is current) and for a page
// that is not an activity group, so callers need just one test.
TActivityGroup* GroupAt(QToolBox* bar, int i)
{
    return bar ? dynamic_cast<TActivityGroup*>(bar->widget(i)) : nullptr;
}

// The caption buttons of the bar, in the order of its groups.
QList<QAbstractButton*> GroupButtons(QToolBox* bar)
{
    // The object name is the one QToolBox itself gives its caption buttons. The button order
    // matches the group order because BuildActivityView appends its groups with addItem.
    return bar->findChildren<QAbstractButton*>(QStringLiteral("qt_toolbox_toolboxbutton"), Qt::FindDirectChildrenOnly);
}

// Hands a press on a group's caption button to the main window.
class TGroupPressFilter : public QObject
{
public:
    // The bar owns the filter, so no pointer to it is kept; BuildActivityView finds it again
    // through this object name.
    TGroupPressFilter(TFrmMain* frm, QToolBox* bar) : QObject(bar), m_frm(frm), m_bar(bar)
    {
        setObjectName(QStringLiteral("AVGroupPressFilter"));
    }
    // Watches every caption button not yet watched.
    void Watch()
    {
        // QToolBox makes a caption button when an item is added, so this has to run after addItem.
        // The property marks buttons done on an earlier call.
        for (QAbstractButton* b : GroupButtons(m_bar))
            if (!b->property("AVPressWatched").toBool()) {
                b->setProperty("AVPressWatched", true);
                b->installEventFilter(this);
            }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            // The index is looked up at the time of the press, as it changes when a group before
            // it is removed.
            const int index = GroupButtons(m_bar).indexOf(static_cast<QAbstractButton*>(watched));
            if (index >= 0)
                m_frm->AVGroupMouseDown(index, static_cast<QMouseEvent*>(event)->button());
        }
        // The press is passed on, so the button still switches the group as usual.
        return false;
    }

private:
    TFrmMain* m_frm;
    QToolBox* m_bar;
};

// Turns missing objects into defaults: an empty region without ApplicationInfo, btApplication
// without a backbone manager, and no working documents without a configuration.
TFolderViewInputs InputsOf(const TDmParse& p, const TConfigItem* config)
{
    TFolderViewInputs in;
    in.Region = p.ApplicationInfo ? p.ApplicationInfo->Region : QString();
    in.BackboneType = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
    in.ShowWorkingDocuments = config && config->ShowWorkingDocuments;
    return in;
}

} // namespace

// Needs TocHandlers and m_dmParse to exist already: the folder handlers keep the parser's address
// and a pointer into TocHandlers. Meant to run once, since a second call would add a second set of
// connections and another press filter.
void TFrmMain::BindViews()
{
    // Folder and NeeS trees.
    FolderHandlers = std::make_unique<TFolderTreeHandlers>();
    TFolderTreeHandlers& f = *FolderHandlers;
    f.Parser = m_dmParse.get();
    f.Services = this;
    f.Review = &TocHandlers->Review;
    f.JumpToNode = &JumpToNode;
    f.SetExpandButtonsEnabled = [this](bool on) {
        btnOpenNode->setEnabled(on);
        btnCloseNode->setEnabled(on);
    };
    f.GetOpenedPageIndex = [this](PItemNodeInfo r) { return GetOpenedPageIndex(r); };
    f.ActivateContentTab = [this](int index) {
        pcContent->SetActivePageIndex(index);
        pcContentChange();
    };
    // Every open goes through the program's open routine.
    f.OpenDocFile = [this](PItemNodeInfo r) {
        OpenDocFile(r, true);
        UpdateDocumentItems();
    };
    f.BindFolderView(VSTFolder->Tree());
    f.BindNeESView(vstNeESCumulativeView->Tree());
    OpenAppSteps.BuildFolderViewTree = [this](const QString& path) { BuildFolderViewTree(path); };
    OpenAppSteps.BuildNeESCumulativeView = [this](const QString& path) { BuildNeESCumulativeView(path); };

    // Activity view.
    if (QAction* a = pmTOCPopup ? pmTOCPopup->findChild<QAction*>(QStringLiteral("ActivityView1")) : nullptr)
        connect(a, &QAction::triggered, this, [this] { ActivityView1Click(); });
    connect(DisplayRegulatoryActivityList1, &QAction::triggered, this, [this] { DisplayRegulatoryActivityList1Click(); });
    PMRemoveAVItem = new QMenu(this);
    PMRemoveAVItem->setObjectName(QStringLiteral("PMRemoveAVItem"));
    RemovefromActivityView1 = PMRemoveAVItem->addAction(QStringLiteral("&Remove from Regulatory Activity View"));
    RemovefromActivityView1->setObjectName(QStringLiteral("RemovefromActivityView1"));
    connect(RemovefromActivityView1, &QAction::triggered, this, [this] { RemovefromActivityView1Click(); });
    RzGroupBarAV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzGroupBarAV, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The group whose caption button is under the mouse.
        const QList<QAbstractButton*> buttons = GroupButtons(RzGroupBarAV);
        // childAt gives the innermost child under the mouse, which may lie inside a caption
        // button, hence the ancestor test below. A click elsewhere in the bar matches no button
        // and opens no menu.
        QWidget* hit = RzGroupBarAV->childAt(pos);
        // Buttons and groups are paired by index, so both counts limit the loop.
        for (int i = 0; i < buttons.size() && i < RzGroupBarAV->count(); ++i)
            if (hit && (hit == buttons[i] || buttons[i]->isAncestorOf(hit)) && GroupAt(RzGroupBarAV, i)) {
                // Stores the group's Tag in currentGroupIndex before the menu opens; the remove
                // command later finds its group by that number.
                AVGroupMouseDown(i, Qt::RightButton);
                PMRemoveAVItem->popup(RzGroupBarAV->mapToGlobal(pos));
                return;
            }
    });
    new TGroupPressFilter(this, RzGroupBarAV);
    tbnAVCV->setCheckable(true);
    connect(tbnAVCV, &QToolButton::clicked, this, [this] { miAVSwitchToClick(); });
    // The index is -1 when the bar has no current group left, and then there is nothing to open.
    connect(RzGroupBarAV, &QToolBox::currentChanged, this, [this](int index) {
        if (index >= 0)
            AVGroupOpen(index);
    });
    UpdateActivityViewPanels();
}

// ---------------------------------------------------------------- folder and NeeS views

void TFrmMain::BuildFolderViewTree(const QString& RootPath)
{
    // The flags are passed as addresses, so the builder can write these members directly. The ::
    // in the call is needed because this method hides the free function of the same name.
    TTocPdfFlags flags{&hasTOCPDF, &hasM1PDF, &hasM2PDF, &hasM3PDF, &hasM4PDF, &hasM5PDF};
    ::BuildFolderViewTree(VSTFolder->Tree(), RootPath, InputsOf(*m_dmParse, m_configItem.get()), flags);
}

void TFrmMain::BuildNeESCumulativeView(const QString& folder)
{
    TTocPdfFlags flags{&hasTOCPDF, &hasM1PDF, &hasM2PDF, &hasM3PDF, &hasM4PDF, &hasM5PDF};
    ::BuildNeESCumulativeView(vstNeESCumulativeView->Tree(), folder, InputsOf(*m_dmParse, m_configItem.get()),
                              FolderStructList, flags);
}

void TFrmMain::ClearFolderStructList()
{
    // The NeeS tree refers to the entries: emptied first.
    vstNeESCumulativeView->Tree()->Clear();
    ClearNeESStructList(FolderStructList);
}

void TFrmMain::miOpenNeESClick()
{
    TVirtualStringTree* tree = vstNeESCumulativeView->Tree();
    const PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* r = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    // This is the one test between a possibly null r and its use below, so OpensOnDoubleClick has
    // to refuse null.
    if (!TFolderTreeHandlers::OpensOnDoubleClick(r))
        return;
    // The record learns its node and tree before the open, and JumpToNode is set to the same node,
    // so the open routine finds them in agreement.
    r->BelongToNode = node;
    r->BelongTovstTree = tree;
    JumpToNode = node;
    OpenOrActivateDocument(r);
}

// ---------------------------------------------------------------- activity view

void TFrmMain::UpdateActivityViewPanels()
{
    // The bar and the default panel exclude each other, so this must run after every change in the
    // number of groups.
    const bool groups = RzGroupBarAV->count() > 0;
    RzGroupBarAV->setVisible(groups);
    MMDefaultAV->setVisible(!groups);
}

// Null when no group is current, which callers take as no activity tree to work on.
TVirtualStringTree* TFrmMain::GetAVTreeInOpened() const
{
    const TActivityGroup* g = GroupAt(RzGroupBarAV, RzGroupBarAV->currentIndex());
    return g ? g->Tree() : nullptr;
}

// The address points into the group and is valid until that group is deleted. Null means that the
// tree belongs to no group of the bar.
QList<PVirtualNode>* TFrmMain::AVSectionOnlyList(TVirtualStringTree* tree) const
{
    for (int i = 0; RzGroupBarAV && i < RzGroupBarAV->count(); ++i)
        if (TActivityGroup* g = GroupAt(RzGroupBarAV, i); g && g->Tree() == tree)
            return &g->SectionOnlyList;
    return nullptr;
}

QList<TVirtualStringTree*> TFrmMain::GetAllAVTrees() const
{
    QList<TVirtualStringTree*> out;
    for (int i = 0; i < RzGroupBarAV->count(); ++i)
        if (const TActivityGroup* g = GroupAt(RzGroupBarAV, i))
            out << g->Tree();
    return out;
}

// Makes the group current and brings the shared button, menu items and section-only list in line
// with its tree, then expands a collapsed root. That expansion fires OnExpanded, which loads the
// activity the first time.
void TFrmMain::AVGroupOpen(int index)
{
    TActivityGroup* g = GroupAt(RzGroupBarAV, index);
    if (!g)
        return;
    if (RzGroupBarAV->currentIndex() != index) {
        // The nested call finds the index already current and does the whole job, so this outer
        // call returns to keep it from being done twice.
        RzGroupBarAV->setCurrentIndex(index); // runs this again through currentChanged
        return;
    }
    TVirtualStringTree* tree = g->Tree();
    // 1.-2. The view button and item follow the tree's view bit.
    tbnAVCV->setEnabled(tree != nullptr);
    // With a Tag of 2, for instance, the tree is in the current view with section-only on; with 3
    // it is in the cumulative view with section-only on.
    const int tag = tree ? tree->property("Tag").toInt() : 0;
    QAction* switchItem = findChild<QAction*>(QStringLiteral("miAVSwitchTo"));
    const bool cumulative = tag & 1;
    AVViewType = cumulative ? vtCumulativeView : vtCurrentView;
    // The text names the view a click would switch to, not the one shown. The tooltip drops the &
    // that marks the shortcut letter in the menu.
    const QString text = T(cumulative ? "msg.mainunit.mi.to.current.view" : "msg.mainunit.mi.to.cumulative.view");
    tbnAVCV->setChecked(cumulative);
    tbnAVCV->setProperty("ImageIndex", cumulative ? 19 : 18);
    tbnAVCV->setToolTip(QString(text).remove(QLatin1Char('&')));
    if (switchItem) {
        switchItem->setText(text);
        switchItem->setProperty("ImageIndex", cumulative ? 42 : 41);
    }
    // 3. The section-only item follows bit 1.
    if (QAction* only = findChild<QAction*>(QStringLiteral("Viewthissectiononly2"))) {
        only->setProperty("Tag", (tag & 2) ? 1 : 0);
        only->setText(T((tag & 2) ? "str.view.all.sections" : "str.view.this.section.only"));
    }
    // 4. The group's own section-only list.
    aOnlySectionList = g->SectionOnlyList;
    // 5.
    if (!tree)
        return;
    if (const PVirtualNode root = tree->GetFirst())
        if (!tree->Expanded(root)) {
            // Lets pending repaints through before a possibly long load. User input is held back,
            // so no click can start another command halfway.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // A failed expansion is logged and tried once more; success leaves the loop at once.
            // After a second failure the method carries on with the tree as it is.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    tree->BeginUpdate();
                    tree->SetExpanded(root, true);
                    tree->EndUpdate();
                    break;
                } catch (const std::exception& e) {
                    // Pairs the BeginUpdate of the failed attempt, so that the tree is not left
                    // locked against updates.
                    tree->EndUpdate();
                    LogRoutineError("TFrmMain", "AVGroupOpen", e);
                }
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    tree->Invalidate();
    ShowViewTypeStatus(*this);
}

namespace {

// Must stay apart from bit 1, the view bit, because the view switches change that one and keep
// this one.
constexpr int kSectionOnlyBit = 2;

// The view's rules below node: every document's lifecycle rule (also of
// documents not yet shown as rows), then the empty-container rule, deepest
// nodes first; reshow: a container that holds a shown node is shown again first.
void ApplyActivityEmptyRule(TVirtualStringTree* tree, PVirtualNode node, bool showEmpty, bool reshow)
{
    // The nodes are collected first, so the loops below work from a fixed list while visibility
    // changes. The start node is left out and keeps its own state.
    QList<PVirtualNode> below;
    tree->IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        if (n != node)
            below.append(n);
    });
    // Documents go first, because whether a container counts as empty depends on which documents
    // are shown.
    for (PVirtualNode n : below) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf))
            tree->ReinitNode(n, false);
    }
    // Reversing the list puts children ahead of their parents, provided the walk gave parents
    // first: A, A1, A1a becomes A1a, A1, A. A container is thus judged after the containers inside
    // it.
    for (auto it = below.crbegin(); it != below.crend(); ++it) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(*it);
        // Skips documents, settled above, and loading placeholders, whose parents have not been
        // filled yet.
        if (!r || r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf || r->NodeType == ntTempLoading)
            continue;
        // Needed when the view changes: a container hidden under the former view may have
        // documents to show now. The first fill passes false, as no earlier pass has hidden its
        // containers.
        if (reshow && tree->ChildCount(*it) > 0)
            tree->SetVisible(*it, true);
        ApplyEmptyNodeVisibility(tree, *it, showEmpty);
    }
}

} // namespace

// The activity rule of the view again over the tree, expansion and focus
// kept: the filter pass when a filter or the section-only view is on, else
// the lifecycle rule from each node's initialisation and the empty-container rule.
void TFrmMain::ReapplyActivityView(TVirtualStringTree* tree)
{
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    if (!root)
        return;
    const bool sectionOnly = tree->property("Tag").toInt() & kSectionOnlyBit;
    if ((GlobalFilter() && GlobalFilter()->Filtered) || sectionOnly) {
        tree->BeginUpdate();
        // Reinitialised before the filter pass, so that the filters have the last word on what
        // stays visible.
        tree->ReinitNode(root, true);
        tree->EndUpdate();
        DoAllFilters(tree, 2, false);
    } else {
        tree->BeginUpdate();
        ApplyActivityEmptyRule(tree, root, m_configItem && m_configItem->ShowEmptySections, true);
        tree->EndUpdate();
    }
    tree->InvalidateNode(root);
}

// The type, text and tooltip change even when no group is open; the tree part is skipped then.
void TFrmMain::SwitchAVToCumulativeView()
{
    AVViewType = vtCumulativeView;
    const QString text = T("msg.mainunit.mi.to.current.view");
    if (QAction* a = findChild<QAction*>(QStringLiteral("miAVSwitchTo")))
        a->setText(text);
    tbnAVCV->setToolTip(QString(text).remove(QLatin1Char('&')));
    TVirtualStringTree* tree = GetAVTreeInOpened();
    if (!tree)
        return;
    // The view bit set, the section-only bit kept.
    tree->setProperty("Tag", (tree->property("Tag").toInt() & kSectionOnlyBit) | 1);
    ReapplyActivityView(tree);
    // Rows above the focused one may have appeared or gone, which can push it out of sight.
    if (const PVirtualNode focused = tree->FocusedNode())
        tree->ScrollIntoView(focused, true);
}

void TFrmMain::SwitchAVToCurrentView()
{
    AVViewType = vtCurrentView;
    const QString text = T("msg.mainunit.mi.to.cumulative.view");
    if (QAction* a = findChild<QAction*>(QStringLiteral("miAVSwitchTo")))
        a->setText(text);
    tbnAVCV->setToolTip(QString(text).remove(QLatin1Char('&')));
    TVirtualStringTree* tree = GetAVTreeInOpened();
    if (!tree)
        return;
    // Clears the view bit and keeps the section-only bit: 3 becomes 2 and 1 becomes 0.
    tree->setProperty("Tag", tree->property("Tag").toInt() & kSectionOnlyBit);
    ReapplyActivityView(tree);
    if (const PVirtualNode focused = tree->FocusedNode())
        tree->ScrollIntoView(focused, true);
}

// The switch methods set AVViewType, and the button and item images are then taken from the new
// value.
void TFrmMain::miAVSwitchToClick()
{
    if (AVViewType == vtCurrentView)
        SwitchAVToCumulativeView();
    else
        SwitchAVToCurrentView();
    const bool cumulative = AVViewType == vtCumulativeView;
    // The checkable button has already toggled itself when it was clicked; setting the state here
    // makes it follow AVViewType whatever started the switch.
    tbnAVCV->setChecked(cumulative);
    tbnAVCV->setProperty("ImageIndex", cumulative ? 19 : 18);
    if (QAction* a = findChild<QAction*>(QStringLiteral("miAVSwitchTo")))
        a->setProperty("ImageIndex", cumulative ? 42 : 41);
    ShowViewTypeStatus(*this);
}

// Fills a node of an activity tree when it is expanded. The root and study composites have their
// own steps; other nodes go to the handler of the table of contents.
void TFrmMain::AVTreeExpanded(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    if (!r)
        return;
    r->BelongTovstTree = tree;
    const PVirtualNode placeholder = tree->GetFirstChild(node);
    const TItemNodeInfo* first = tree->GetNodeData<TItemNodeInfo>(placeholder);
    // A node counts as not yet loaded while its first child is the loading placeholder.
    const bool lazy = first && first->NodeType == ntTempLoading;
    if (r->NodeType == ntCurrent) {
        // 1. The first expansion fills the merged table of contents of the activity.
        if (lazy) {
            ShowLoading(false);
            // Override cursors need a QGuiApplication; under a plain QCoreApplication they are
            // skipped, both here and in the clean-up.
            const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
            if (gui)
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            ShowStatusText(T("msg.mainunit.processing.data"));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Undoes the status text, cursor and loading display when the lazy block ends, also
            // when an exception leaves it. It takes the same gui value, so the cursor is restored
            // exactly when it was set.
            struct TCleanUp
            {
                TFrmMain* m;
                bool gui;
                ~TCleanUp()
                {
                    m->ShowStatusText(QString());
                    if (gui)
                        QGuiApplication::restoreOverrideCursor();
                    m->SetLoadingClose();
                }
            } cleanUp{this, gui};
            try {
                m_dmParse->AddSubNodesToCurrentNode(tree, node, r->AppInfo);
            } catch (const std::exception& e) {
                // A load that fails is logged, and the steps below still run on whatever was
                // added.
                LogRoutineError("TFrmMain", "AVTreeExpanded", e);
            }
            if (TocHandlers->Review.UserLoggedIn && TocHandlers->UpdateReviewIndications)
                TocHandlers->UpdateReviewIndications(tree, nullptr);
            // The placeholder is looked for among the children again because the load may already
            // have deleted it, and its old pointer must not be used unchecked. The type test
            // covers a new node that got the same address.
            for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
                if (c == placeholder) {
                    const TItemNodeInfo* pr = tree->GetNodeData<TItemNodeInfo>(c);
                    if (pr && pr->NodeType == ntTempLoading)
                        tree->DeleteNode(c);
                    break;
                }
            tree->BeginUpdate();
            ApplyActivityEmptyRule(tree, node, m_configItem && m_configItem->ShowEmptySections, false);
            tree->EndUpdate();
        }
        // 2. The filter pass of an activity tree.
        if (TSeqTreeHandlers* sh = SequenceViewHandlers(*this))
            *sh->isForFilter = true;
        // Runs on every expansion of the root while a filter is on, not just on the first.
        if (GlobalFilter() && GlobalFilter()->Filtered)
            DoAllFilters(tree, 2, false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // 3. A study composite: the activity's own documents.
    if (r->NodeType == ntSTFCompositeSection) {
        // A composite that has been filled keeps its children; without study handlers nothing can
        // fill it.
        if (!lazy || !StudyHandlers)
            return;
        try {
            // Review marks are refreshed just when the expansion reports true and a user is logged
            // in.
            if (StudyHandlers->ExpandActivityComposite(tree, node, AVViewType == vtCumulativeView)
                && TocHandlers->Review.UserLoggedIn && TocHandlers->UpdateReviewIndications)
                TocHandlers->UpdateReviewIndications(tree, node);
        } catch (const std::exception& e) {
            LogRoutineError("TFrmMain", "AVTreeExpanded", e);
        }
        return;
    }
    TocHandlers->VSTeCTDTOCExpanded(tree, node);
}

void TFrmMain::miAVOpenClick(TVirtualStringTree* tree)
{
    if (!tree)
        return;
    const PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* rec = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    if (!rec)
        return;
    // Set ahead of the type check, so that a double click on another kind of node resets it to
    // false.
    isDblClickOnSTFComposite = rec->NodeType == ntSTFCompositeSection;
    // Only documents open; other nodes toggle.
    if (rec->NodeType != ntLeaf && rec->NodeType != ntSTFLeaf && rec->NodeType != ntSTFCompositeSection
        && rec->NodeType != ntPhysicsFile)
        return;
    rec->BelongToNode = node;
    rec->BelongTovstTree = tree;
    JumpToNode = node;
    OpenOrActivateDocument(rec);
}

void TFrmMain::ActivityView1Click()
{
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    const PVirtualNode node = sv->FocusedNode();
    const TItemNodeInfo* r = node ? sv->GetNodeData<TItemNodeInfo>(node) : nullptr;
    // Only a sequence node that carries its submission can name an activity; anything else leaves
    // the page as it is.
    if (!r || r->NodeType != ntSubmission || !r->SubmInfo)
        return;
    {
        // PageSetByCode is true just during the page change. The page's change handler is called
        // by hand further down, once the activity has been built.
        TFlag byCode(PageSetByCode);
        pcLeft->setCurrentWidget(tsActivityView);
    }
    BuildActivityView(r->SubmInfo, true);
    pcLeftChange();
}

// Shows the activity that SelectedSubm belongs to, opening its group if there is one and adding a
// group otherwise. With ManualBuild false, an activity of a single sequence gets no group and a
// new group does not become current by this call's own doing.
void TFrmMain::BuildActivityView(TSubmissionInfo* SelectedSubm, bool ManualBuild)
{
    ShowLoading(false);
    // Closes the loading display on every way out, the early returns included.
    struct TClose
    {
        TFrmMain* m;
        ~TClose() { m->SetLoadingClose(); }
    } close{this};
    if (!SelectedSubm || !m_dmParse->ApplicationInfo)
        return;
    const TApplicationInfo& app = *m_dmParse->ApplicationInfo;
    // Already shown: open its group.
    if (SequenceInAVList.contains(SelectedSubm->SequenceNumber)) {
        // A listed number may belong to a group that has since been removed. No group matches
        // then, and the code goes on to build a new one.
        for (int i = 0; i < RzGroupBarAV->count(); ++i)
            if (const TActivityGroup* g = GroupAt(RzGroupBarAV, i))
                if (g->Activity && g->Activity->Contains(SelectedSubm->SequenceNumber)) {
                    AVGroupOpen(i);
                    return;
                }
    }
    auto activity = std::make_unique<TActivityRecord>();
    CollectActivityMembers(app, *m_dmParse, *activity, SelectedSubm);
    if (activity->Count() == 1 && !ManualBuild)
        return;

    const TActivityCaption caption = GetActivityCaption(*activity, SelectedSubm, app, *m_dmParse);
    // The tag is the number of groups before this one, so the first group gets 0 and the object
    // name AVGroup0.
    auto* group = new TActivityGroup(RzGroupBarAV, RzGroupBarAV->count());
    group->Hint = caption.Hint;
    TVirtualStringTree* tree = group->Tree();
    BindActivityTreePopup(group->View);
    TocHandlers->BindActivityTree(tree, caption.Hint);
    // Has to be bound before the root is expanded, since this handler is what loads the content.
    tree->OnExpanded = [this](TVirtualStringTree* t, PVirtualNode n) { AVTreeExpanded(t, n); };
    if (TSeqTreeHandlers* sh = SequenceViewHandlers(*this)) {
        tree->OnExpanding = [sh](TVirtualStringTree* t, PVirtualNode n, bool& ok) { sh->VSTeCTDSVExpanding(t, n, ok); };
        tree->OnCollapsing = [sh](TVirtualStringTree* t, PVirtualNode n, bool& ok) {
            sh->VSTeCTDSVCollapsing(t, n, ok);
        };
    }
    tree->OnDblClick = [this](TVirtualStringTree* t) { miAVOpenClick(t); };
    tree->OnDblClickKeepsExpansion = VSTeCTDTOC->Tree()->OnDblClickKeepsExpansion;
    tree->OnChange = [this](TVirtualStringTree* t, PVirtualNode n) { VSTeCTDTOCChange(t, n); };
    const PVirtualNode root = tree->AddChild(nullptr);
    TItemNodeInfo* rr = tree->GetNodeData<TItemNodeInfo>(root);
    // AVTreeExpanded recognises the activity's root by this type.
    rr->NodeType = ntCurrent;
    rr->AppInfo = activity->App();
    rr->BelongToNode = root;
    rr->BelongTovstTree = tree;
    // Gives the root a child, so that it can be expanded; the first expansion replaces it with the
    // real content.
    m_dmParse->AddTempLoadingNode(tree, root, true);
    for (const QString& n : activity->SequenceNumbers())
        if (!SequenceInAVList.contains(n))
            SequenceInAVList << n;
    // Moving the pointer does not move the record itself, so the AppInfo stored in the root above
    // stays valid.
    group->Activity = std::move(activity);
    // From here on, nodes leaving this tree are announced to the windows and lists that keep rows
    // of it.
    WatchTreeRows(tree);

    // The first item added to an empty toolbox becomes current at once, and currentChanged then
    // runs AVGroupOpen inside this call. The tree, its handlers and its Activity must therefore be
    // complete by now.
    const int index = RzGroupBarAV->addItem(group, caption.Caption);
    RzGroupBarAV->setItemToolTip(index, caption.Hint);
    if (auto* watch = dynamic_cast<TGroupPressFilter*>(
            RzGroupBarAV->findChild<QObject*>(QStringLiteral("AVGroupPressFilter"), Qt::FindDirectChildrenOnly)))
        watch->Watch();
    UpdateActivityViewPanels();
    // A later group built by hand still has to be made current. Otherwise the root is expanded
    // here, unless AVGroupOpen did so while the item was being added.
    if (ManualBuild && RzGroupBarAV->currentIndex() != index)
        AVGroupOpen(index);
    else if (!tree->Expanded(root))
        tree->SetExpanded(root, true);
    tree->Invalidate();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Keeps the group's Tag and not its index, because the remove command looks for the Tag.
void TFrmMain::AVGroupMouseDown(int index, Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    if (const TActivityGroup* g = GroupAt(RzGroupBarAV, index))
        currentGroupIndex = g->Tag;
}

void TFrmMain::RemovefromActivityView1Click()
{
    for (int i = RzGroupBarAV->count() - 1; i >= 0; --i) {
        TActivityGroup* g = GroupAt(RzGroupBarAV, i);
        if (g && g->Tag == currentGroupIndex) {
            // removeItem takes the page out of the bar but does not delete it, so the group is
            // deleted separately.
            RzGroupBarAV->removeItem(i);
            delete g;
            break;
        }
    }
    // With no group left AVGroupOpen has nothing to run on, so the shared controls are put back to
    // the current view here and the button is disabled.
    if (RzGroupBarAV->count() == 0) {
        currentGroupIndex = 0;
        AVViewType = vtCurrentView;
        const QString text = T("msg.mainunit.mi.to.cumulative.view");
        if (QAction* a = findChild<QAction*>(QStringLiteral("miAVSwitchTo"))) {
            a->setText(text);
            a->setProperty("ImageIndex", 41);
        }
        tbnAVCV->setToolTip(QString(text).remove(QLatin1Char('&')));
        tbnAVCV->setChecked(false);
        tbnAVCV->setProperty("ImageIndex", 18);
        tbnAVCV->setEnabled(false);
    }
    UpdateActivityViewPanels();
}

// ---------------------------------------------------------------- activities list

void TFrmMain::BuildReguActivityList(TObjectList<TReguActListItem>& AReguActList)
{
    // Without an application the list is left as it was passed in.
    if (m_dmParse->ApplicationInfo)
        ::BuildReguActivityList(*m_dmParse->ApplicationInfo, *m_dmParse, AReguActList);
}

void TFrmMain::DisplayRegulatoryActivityList1Click()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    TWaitCursor cursor;
    TFrmReguActivityList frm(this);
    frm.DisplayCaption = m_appDisplayInfo;
    frm.Application = m_dmParse->ApplicationInfo.get();
    // After a failure the dialog still opens, with the activities collected so far.
    try {
        BuildReguActivityList(frm.AReguActList);
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "DisplayRegulatoryActivityList1Click", e);
    }
    // Capturing frm by reference works because frm itself holds this callback. The activity is
    // built while the dialog is still open, and accept then ends it.
    frm.OpenActivity = [this, &frm](TSubmissionInfo* s) {
        if (!pnlAllLeft->isVisible())
            sbtnRecoverPCLeftClick();
        if (MMDefaultAV)
            MMDefaultAV->lower();
        {
            TFlag byCode(PageSetByCode);
            pcLeft->setCurrentWidget(tsActivityView);
        }
        BuildActivityView(s, true);
        pcLeftChange();
        frm.accept();
    };
    // The dialog is the context of the connection, so the connection ends with it and the
    // reference to this local is never used afterwards. A tree losing its nodes does not matter
    // here; when the model goes, the dialog empties itself and closes.
    JoinTreeRows(&frm, [&frm](TTreeRowsScope scope, TVirtualStringTree*) {
        if (scope == TTreeRowsScope::Model) {
            frm.lvReguActList->clear();
            frm.AReguActList.Clear();
            frm.Application = nullptr;
            frm.reject();
        }
    });
    // Restored before the dialog starts, or the wait cursor would stay while the user chooses.
    cursor.Restore();
    // The hook takes the place of exec: the list is filled and handed over without a modal loop.
    if (ReguActivityListHook) {
        frm.ShowActivities();
        ReguActivityListHook(frm);
        return;
    }
    frm.exec();
}

// Rebuilds the groups from the sequences they show now. The view state and section-only list of
// the old groups go with them, so the new ones start in the current view.
void TFrmMain::ReBuildActivityView()
{
    // 1. The sequences of every shown activity, the groups removed.
    QList<TSubmissionInfo*> sequences;
    // Goes backwards because each removal shifts the indexes of the groups after it.
    for (int i = RzGroupBarAV->count() - 1; i >= 0; --i) {
        QWidget* group = RzGroupBarAV->widget(i);
        if (group)
            for (TVirtualStringTreeView* view : FindChildrenOf<TVirtualStringTreeView>(group)) {
                TVirtualStringTree* tree = view->Tree();
                const PVirtualNode first = tree->GetFirst();
                const TItemNodeInfo* r = first ? tree->GetNodeData<TItemNodeInfo>(first) : nullptr;
                if (r && r->AppInfo)
                    for (int k = 0; k < r->AppInfo->GetSubmissionCount(); ++k)
                        sequences.append(r->AppInfo->GetSubmissionByIndex(k));
            }
        RzGroupBarAV->removeItem(i);
        delete group;
    }
    // The removed groups no longer show their sequences.
    SequenceInAVList.clear();
    UpdateActivityViewPanels();
    // 2.
    for (int i = sequences.size() - 1; i >= 0; --i) {
        QCoreApplication::processEvents();
        // The list was gathered from the last group to the first, so reading it backwards restores
        // the bar's order. Where one call brings back an activity of three sequences, the other
        // two find it listed and just open it. Passing true also brings back activities of a
        // single sequence.
        BuildActivityView(sequences.at(i), true);
    }
}
