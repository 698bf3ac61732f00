// Bookmarks of the open application: the Bookmarks list, its file and its
// commands, and the sorting shared with the search-result lists.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/common/commonfile.h"
#include "core/common/offlineworkspace.h"
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainmessages.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/bookmarkrecords.h"
#include "treeviews/treeroutines.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

// Returns its argument, so that creation, naming and assignment fit in one expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A row of the Bookmarks list; it owns its bookmark.
class TOfflineRow : public QTreeWidgetItem
{
public:
    // Takes ownership of the bookmark. Deleting the row or clearing the list therefore frees it,
    // and other code may only borrow the pointer.
    explicit TOfflineRow(TOfflineNodeInfo* info) : Info(info) {}
    std::unique_ptr<TOfflineNodeInfo> Info;
};

QStringList rowTexts(const QTreeWidgetItem* row)
{
    QStringList t;
    // While sorting, the rows are outside the list and have no treeWidget(), so their own column
    // count is used. It can be smaller than the list's when the last columns were never filled.
    const int n = row->treeWidget() ? row->treeWidget()->columnCount() : row->columnCount();
    for (int c = 0; c < n; ++c)
        t << row->text(c);
    return t;
}

} // namespace

// ---------------------------------------------------------------- controls

void TFrmMain::CreateBookmarkControls()
{
    lvOfflineList->setHeaderLabels({QString(), QStringLiteral("Sequence"), QStringLiteral("Title"),
                                    QStringLiteral("Lifecycle Status"), QStringLiteral("File Location"),
                                    QStringLiteral("File Size")});
    const int widths[] = {21, 70, 140, 140, 1500, 90};
    for (int c = 0; c < 6; ++c)
        lvOfflineList->setColumnWidth(c, widths[c]);
    lvOfflineList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvOfflineList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvOfflineList->setAllColumnsShowFocus(true);
    // SortListByColumn orders the rows itself; built-in sorting would interfere with it and with
    // appending new bookmarks.
    lvOfflineList->setSortingEnabled(false);
    lvOfflineList->setContextMenuPolicy(Qt::CustomContextMenu);

    PMOffline = named(new QMenu(this), "PMOffline");
    MenuItem3 = named(PMOffline->addAction(QStringLiteral("&Open")), "MenuItem3");
    named(PMOffline->addSeparator(), "N40");
    MenuItem5 = named(PMOffline->addAction(QStringLiteral("&Remove")), "MenuItem5");
    MenuItem7 = named(PMOffline->addAction(QStringLiteral("Remove &All")), "MenuItem7");
    connect(MenuItem3, &QAction::triggered, this, [this] { lvOfflineListDblClick(); });
    connect(MenuItem5, &QAction::triggered, this, [this] { MenuItem5Click(); });
    connect(MenuItem7, &QAction::triggered, this, [this] { MenuItem7Click(); });
    connect(lvOfflineList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PMOffline->popup(lvOfflineList->viewport()->mapToGlobal(pos)); });
    connect(lvOfflineList, &QTreeWidget::itemDoubleClicked, this, [this] { lvOfflineListDblClick(); });
    // The two search-result lists get the same header sorting and share its state with the
    // bookmarks.
    for (QTreeWidget* list : {lvOfflineList, lvSearchResult, lvSearchResultAnno}) {
        list->header()->setSectionsClickable(true);
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { lvOfflineListColumnClick(list, column); });
    }

    AddToOfflineWorkspace2 = named(new QAction(QStringLiteral("Add To &Bookmarks"), pmPageContent),
                                   "AddToOfflineWorkspace2");
    // Places the command in front of MenuItem15. If no such action is found, Qt appends it at the
    // end of the menu.
    pmPageContent->insertAction(pmPageContent->findChild<QAction*>(QStringLiteral("MenuItem15")),
                                AddToOfflineWorkspace2);
    connect(AddToOfflineWorkspace2, &QAction::triggered, this, [this] { AddToOfflineWorkspace2Click(); });

    // These two callbacks let the steps that open an application load its bookmarks and add new
    // ones without knowing this list.
    OpenAppSteps.LoadOfflineNodeInfoListFromXml = [this] { LoadOfflineNodeInfoListFromXml(); };
    OpenAppSteps.AddToOfflineWorkspace = [this](PItemNodeInfo rec) { AddToOfflineWorkspace(rec); };
}

// The checked cast gives null for a null row and for rows of another type, so callers test only
// the result.
TOfflineNodeInfo* TFrmMain::OfflineInfoOfRow(const QTreeWidgetItem* row)
{
    const auto* r = dynamic_cast<const TOfflineRow*>(row);
    return r ? r->Info.get() : nullptr;
}

// ---------------------------------------------------------------- file and list

bool TFrmMain::SaveOfflineWorkspace(const TOfflineNodeInfo* info)
{
    // Writes to the file only and adds no row. A null bookmark gives false.
    return info && AppendOfflineWorkspaceItems(GetOfflineInfoFile(), {info});
}

void TFrmMain::LoadOfflineNodeInfoListFromXml()
{
    const QString file = GetOfflineInfoFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // Each bookmark passes from the read result to its new row. The rows are added to those
    // already in the list, which is not cleared here.
    for (auto& info : ReadOfflineWorkspace(file))
        AddOfflineListItem(info.release());
}

// Takes over the bookmark and hands it to the new row, so the caller must have released it.
void TFrmMain::AddOfflineListItem(TOfflineNodeInfo* info)
{
    if (!info)
        return;
    auto* row = new TOfflineRow(info);
    row->setText(1, info->SequenceNumber);
    row->setText(2, info->DocumentTitle);
    row->setText(3, GetLifecycleStatusStr(static_cast<quint8>(info->LifecycleStatus)));
    row->setText(4, info->LocalFileName);
    // In handshake mode the size column stays blank. Otherwise "-1 Bytes", a size that is not
    // known, is shown as empty.
    if (!IsHandShakeProtocol())
        row->setText(5, info->FileSize == QLatin1String("-1 Bytes") ? QString() : info->FileSize);
    if (info->DocImageIndex >= 0)
        row->setIcon(0, QIcon(TreeImage(info->DocImageIndex)));
    lvOfflineList->addTopLevelItem(row);
}

void TFrmMain::AddToOfflineWorkspace(PItemNodeInfo record)
{
    // Wrapping the record in a QList selects the other overload, so that both ways of adding share
    // the duplicate check and the single write.
    AddToOfflineWorkspace(QList<PItemNodeInfo>{record});
}

void TFrmMain::AddToOfflineWorkspace(const QList<PItemNodeInfo>& records)
{
    // Holds the keys of the bookmarks already listed, so each new one is checked without walking
    // the rows again.
    QSet<QString> listed;
    for (int i = 0; i < lvOfflineList->topLevelItemCount(); ++i)
        if (const TOfflineNodeInfo* info = OfflineInfoOfRow(lvOfflineList->topLevelItem(i)))
            listed.insert(OfflineNodeInfoKey(*info));
    std::vector<std::unique_ptr<TOfflineNodeInfo>> added;
    for (auto& info : NewOfflineNodeInfos(records, IsHandShakeProtocol())) {
        QString key = OfflineNodeInfoKey(*info);
        // Reports a duplicate and goes on with the remaining records. Because accepted keys are
        // inserted at once, a document that occurs twice in the same batch is caught here too.
        if (listed.contains(key)) {
            MainMessageDlg(T("msg.bookmark.exists") + QStringLiteral("\r\n[")
                               + GetRelativePathFromURL(info->LocalFileName) + u']',
                           kTitle, mtInformation, {mbOK}, true);
            continue;
        }
        listed.insert(std::move(key));
        added.push_back(std::move(info));
    }
    if (added.empty())
        return;
    // Borrowed pointers for the writer; the bookmarks still belong to the vector.
    QList<const TOfflineNodeInfo*> items;
    for (const auto& info : added)
        items << info.get();
    // If the write fails, the vector frees the new bookmarks and the list stays in step with the
    // file. Rows are created only afterwards.
    if (!AppendOfflineWorkspaceItems(GetOfflineInfoFile(), items))
        return;
    for (auto& info : added)
        AddOfflineListItem(info.release());
}

void TFrmMain::ClearOfflineWorkspace()
{
    const QString file = GetOfflineInfoFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // The rows go only if the file could be cleared, so that list and file do not drift apart.
    if (ClearOfflineWorkspaceFile(file))
        lvOfflineList->clear();
}

// ---------------------------------------------------------------- adding

void TFrmMain::AddSubtreeToBookmarks(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return;
    // Collected first, so that the file is written once for the command.
    QList<PItemNodeInfo> records;
    ::AddSubtreeToBookmarks(tree, node, [&records](PItemNodeInfo rec) { records << rec; });
    // With no records collected this adds nothing, but the Bookmarks page is still brought up.
    AddToOfflineWorkspace(records);
    ShowBookmarksPage();
}

void TFrmMain::ShowBookmarksPage()
{
    pnlApplistSR->setVisible(true);
    pnlSR->setVisible(true);
    pnlThinBottom->setVisible(false);
    pcBottom->setCurrentWidget(tsMyBriefcase);
    sbtnExportSR->setVisible(false);
    // Comes last because the height is worked out from the panels made visible above.
    AlignAppPnlHeightBaseOnSRPnl();
}

void TFrmMain::OfflineWorkspace1Click()
{
    if (OfflineWorkspace1) {
        // Qt ignores setChecked on an action that is not checkable, so the order of these two
        // calls matters.
        OfflineWorkspace1->setCheckable(true);
        OfflineWorkspace1->setChecked(true);
    }
    ShowBookmarksPage();
}

void TFrmMain::AddToOfflineWorkspace1Click()
{
    QWidget* page = pcLeft->currentWidget();
    // Only the two tree pages can supply a node; on another page the tree is null and the command
    // does nothing.
    TVirtualStringTree* tree = page == tsTOC           ? VSTeCTDTOC->Tree()
                               : page == tsSequenceView ? VSTeCTDSV->Tree()
                                                        : nullptr;
    if (!tree || !tree->FocusedNode())
        return;
    AddSubtreeToBookmarks(tree, tree->FocusedNode());
}

void TFrmMain::AddtoBookmarks1Click(TVirtualStringTree* tree)
{
    if (tree && tree->FocusedNode())
        AddSubtreeToBookmarks(tree, tree->FocusedNode());
}

void TFrmMain::AddToOfflineWorkspace2Click()
{
    const int page = pcContent ? pcContent->currentIndex() : -1;
    // The page index is also the index into OpenedItemNodeInfoList, so the two must run in
    // parallel. The upper bound guards against a page without a record, and -1 stands for no page
    // at all.
    if (page < 0 || page >= OpenedItemNodeInfoList.size())
        return;
    AddToOfflineWorkspace(OpenedItemNodeInfoList[page]);
    ShowBookmarksPage();
}

// ---------------------------------------------------------------- opening and removing

void TFrmMain::lvOfflineListDblClick()
{
    QTreeWidgetItem* row = lvOfflineList->currentItem();
    TOfflineNodeInfo* info = OfflineInfoOfRow(row);
    if (!info || !row->isSelected())
        return;
    // The file check applies only to local work. In handshake mode the name is not tested on disk.
    if (!IsHandShakeProtocol() && !QFileInfo(info->LocalFileName).isFile()) {
        MainMessageDlg(GetCannotOpenFileMessage(info->LocalFileName), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    // A document known to the open application is opened through its own record. If it already has
    // a page, that page is shown and nothing is opened again.
    PItemNodeInfo found = FindItemNodeInfoByPath(info->OriginalURL);
    if (found) {
        const int page = GetOpenedPageIndex(found);
        if (page >= 0) {
            pcContent->SetActivePageIndex(page);
            pcContentChange();
            return;
        }
        // This record existed before the call, so it is not marked for freeing, unlike the one
        // built further down.
        found->NeedFreeManually = false;
        found->BelongTovstTree = VSTeCTDTOC->Tree();
        pcLeft->setCurrentWidget(tsTOC);
        // Moves the focus in the tree to the document before it is opened. Without submission data
        // the region is passed as an empty string.
        if (const TLeafInfo* leaf = GetNodeDataLeaf(found))
            FocusLeafNode(VSTeCTDTOC->Tree(), leaf, leaf->SubmInfo ? leaf->SubmInfo->Region : QString());
        OpenDocFile(found, true);
        UpdateDocumentItems();
        return;
    }
    // Nothing matches the bookmark's URL, so a temporary record for a plain file is built from the
    // stored file name.
    auto* rec = new TItemNodeInfo();
    rec->NodeType = ntPhysicsFile;
    rec->PhysicsFileInfo = new TPhysicsFileInfo();
    rec->PhysicsFileInfo->LongFileName = info->LocalFileName;
    rec->PhysicsFileInfo->FileName = QFileInfo(info->LocalFileName).fileName();
    rec->docType = dtOTHER;
    rec->NeedFreeManually = true;
    rec->NotLeafInfo = info->LocalFileName;
    rec->BelongTovstTree = info->BelongTovstTree ? info->BelongTovstTree : VSTeCTDTOC->Tree();
    OpenDocFile(rec, true);
    // If opening did not put the record into the open list, this method is still its only holder
    // and frees both parts. Otherwise the record has to live as long as its page, and
    // NeedFreeManually marks it for freeing later.
    if (!OpenedItemNodeInfoList.contains(rec)) {
        delete rec->PhysicsFileInfo;
        delete rec;
    }
    UpdateDocumentItems();
}

void TFrmMain::MenuItem5Click()
{
    QTreeWidgetItem* row = lvOfflineList->currentItem();
    const TOfflineNodeInfo* info = OfflineInfoOfRow(row);
    if (!info || !row->isSelected())
        return;
    // The bookmark belongs to the row, so the file is updated while it still exists; deleting the
    // row then frees it.
    RemoveOfflineWorkspaceItem(GetOfflineInfoFile(), *info);
    delete lvOfflineList->takeTopLevelItem(lvOfflineList->indexOfTopLevelItem(row));
}

void TFrmMain::MenuItem7Click()
{
    ClearOfflineWorkspace();
}

// ---------------------------------------------------------------- sorting

void TFrmMain::SortListByColumn(QTreeWidget* list, int column)
{
    nSortColIndex = column;
    // Clicking the same column again reverses the direction, and another column starts at 1:
    // clicks on columns 2, 2, 4 give 1, -1, 1. The state is shared by all lists that sort here.
    nSortDescOrAsc = column == nOriginalIndex ? -nSortDescOrAsc : 1;
    // Negating 0 gives 0, which is no direction, so it is replaced by 1.
    if (nSortDescOrAsc == 0)
        nSortDescOrAsc = 1;
    QList<QTreeWidgetItem*> rows;
    while (list->topLevelItemCount() > 0)
        rows << list->takeTopLevelItem(0);
    // The comparison reads nSortColIndex and nSortDescOrAsc, so both are set before this point.
    // Equal rows keep their order.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return lvOfflineListCompare(a, b) < 0; });
    list->addTopLevelItems(rows);
    nOriginalIndex = column;
}

void TFrmMain::lvOfflineListColumnClick(QTreeWidget* list, int column)
{
    SortListByColumn(list, column);
}

int TFrmMain::lvOfflineListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const
{
    // The direction goes into the comparison itself, so a negative result means that item1 comes
    // first in either direction.
    return CompareOfflineListTexts(rowTexts(item1), rowTexts(item2), nSortColIndex, nSortDescOrAsc);
}
