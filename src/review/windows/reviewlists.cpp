/*
 * Backs two dialogs over the service's review statuses: a filtered status report for everyone, and
 * the user's own list, whose entries can be given a new status or removed. Each show fills the
 * filter boxes, refreshes the data and builds the rows; a filter change rebuilds rows from the
 * data already held. Both keep only entries whose eCTD path equals the parser's, and both look up
 * document titles in an index built on the first lookup after a show. Rows of the user's own list
 * carry pointers to its entries, so a reload has to be followed by a refill before a selection is
 * read.
 */
#include "review/windows/reviewlists.h"

#include "core/base/log.h"
#include "core/common/checksum.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "review/ovrixglobal.h"
#include "review/ovrixinterface.h"
#include "review/windows/frmeditreviewstatus.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/notestree.h"
#include "review/windows/reviewreports.h"
#include "treeviews/nodetests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Returns the pointer it was given, with its own type, so that a widget can be created, named and
// assigned in one expression. The name is read as Latin-1.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// This entry stands at index 0 of each filter box. The code recognises "no filter" by that index
// and not by the text, so a translated caption does no harm.
QString AllText() { return ReviewText("str.all", "All"); }

// A cell that would be empty shows a single blank.
QString Cell(const QString& text) { return text.isEmpty() ? QStringLiteral(" ") : text; }

// Separates the two eCTD backbone types from the rest. A type that is neither is handled as NeeS:
// other titles, other object filters and another source list.
bool IsEctdBackbone(int type) { return type == btApplication || type == btSubmission; }

// Builds a push button that does not become the dialog's default button by itself.
QPushButton* Button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = Named(new QPushButton(caption, parent), name);
    // In a QDialog push buttons are auto-default from the start, so Enter pressed in a filter box
    // could trigger one of them, such as the removal of entries.
    b->setAutoDefault(false);
    return b;
}

// The QPointer turns null once the tree is destroyed, so callers get either a living tree or null
// and have to handle null.
TVirtualStringTree* LiveTree(const QPointer<TVirtualStringTree>& tree) { return tree.data(); }

} // namespace

// ---------------------------------------------------------------- titles

void TDocumentTitleIndex::Build(int backboneType, const TApplicationInfo* app, const TSubmissionInfo* current,
                                TVirtualStringTree* tree)
{
    // All three indexes are emptied before the backbone is looked at. A rebuild after a switch
    // between eCTD and NeeS would otherwise answer from titles of the earlier structure.
    m_byId.clear();
    m_byPath.clear();
    m_neesById.clear();
    m_nees = !IsEctdBackbone(backboneType);
    if (m_nees) {
        if (!tree)
            return;
        // NeeS files have no leaf ID, so the MD5 of the long file name takes its place and the
        // file name serves as title. The walk covers the whole tree in tree order; when two nodes
        // share a long file name, the first one gives the title.
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
            const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(n);
            if (!r || r->NodeType != ntPhysicsFile || !r->PhysicsFileInfo)
                continue;
            const QString key = GetStrMD5(r->PhysicsFileInfo->LongFileName);
            if (!r->PhysicsFileInfo->LongFileName.isEmpty() && !m_neesById.contains(key))
                m_neesById.insert(key, r->PhysicsFileInfo->FileName);
        }
        return;
    }
    // Enters one sequence into both eCTD indexes. The keys pair the sequence number with the leaf
    // ID or the path, because the same ID may occur in two sequences: ("0000", "a1") and ("0001",
    // "a1") are separate entries. Nodes that are neither a leaf nor an STF leaf with a document
    // content are passed over.
    const auto addSequence = [this](const TSubmissionInfo* s) {
        if (!s)
            return;
        for (const TItemNodeInfo* r : s->ItemNodeInfoList) {
            if (!r)
                continue;
            const TLeafInfo* leaf = nullptr;
            TTitle title;
            if (r->NodeType == ntLeaf && r->LeafInfo) {
                leaf = r->LeafInfo;
                title.Title = leaf->title;
            } else if (r->NodeType == ntSTFLeaf && r->STFDocContentIndex != -1) {
                leaf = GetNodeDataLeaf(r);
                if (!leaf)
                    continue;
                const TSTFDocContent* content = r->STFLeafInfo->STFDocContentList.at(r->STFDocContentIndex);
                // A study title that is more than blanks wins over the leaf's own title and is
                // marked as Study, which later lets pick trim it. A blank one falls back to the
                // leaf title, which stays unmarked and so is returned untrimmed.
                if (!content->title.trimmed().isEmpty()) {
                    title.Title = content->title;
                    title.Study = true;
                } else {
                    title.Title = leaf->title;
                }
            } else {
                continue;
            }
            // An empty ID or path names no document.
            const QPair<QString, QString> byId(s->SequenceNumber, leaf->ID);
            // The first node with a key keeps it; a later duplicate in the same sequence does not
            // replace the title. The path index below follows the same rule on its own, so a leaf
            // without an ID can still be found by its path.
            if (!leaf->ID.isEmpty() && !m_byId.contains(byId))
                m_byId.insert(byId, title);
            const QPair<QString, QString> byPath(s->SequenceNumber, leaf->relativePath);
            if (!leaf->relativePath.isEmpty() && !m_byPath.contains(byPath))
                m_byPath.insert(byPath, title);
        }
    };
    // With a submission backbone only the current sequence is indexed, and lookups for another
    // sequence number find nothing. With an application backbone every sequence of the application
    // is entered.
    if (backboneType == btSubmission) {
        addSequence(current);
    } else if (app) {
        for (int i = 0; i < app->GetSubmissionCount(); ++i)
            addSequence(app->GetSubmissionByIndex(i));
    }
}

// Looks up one pair of sequence and key; an unknown pair gives a null string. Trimming touches
// study titles only: " Report " marked as Study becomes "Report" when trim is set, while a leaf
// title with the same blanks comes back unchanged.
QString TDocumentTitleIndex::pick(const QHash<QPair<QString, QString>, TTitle>& index, const QString& seq,
                                  const QString& key, bool trim) const
{
    const auto it = index.constFind(qMakePair(seq, key));
    if (it == index.constEnd())
        return QString();
    return it->Study && trim ? it->Title.trimmed() : it->Title;
}

// For NeeS, leafId has to be the MD5 key that Build made from the long file name; the sequence and
// the trim flag then play no part. For eCTD the sequence number is half of the key and must match
// exactly.
QString TDocumentTitleIndex::ByLeafId(const QString& seq, const QString& leafId, bool trimStudyTitle) const
{
    if (m_nees)
        return m_neesById.value(leafId);
    return pick(m_byId, seq, leafId, trimStudyTitle);
}

// Build fills no path index for NeeS, so the answer there is empty at once.
QString TDocumentTitleIndex::ByPath(const QString& seq, const QString& path, bool trimStudyTitle) const
{
    if (m_nees)
        return QString();
    return pick(m_byPath, seq, path, trimStudyTitle);
}

// ---------------------------------------------------------------- review status report

bool ReviewReportKeeps(const TReviewStatusItem* item, const TReviewReportFilter& f, bool ectdBackbone,
                       const QString& ovrixECTDPath)
{
    // An empty filter field lets everything through, so the tests below are joined by "and". The
    // annotated object is checked first because the later tests read from it.
    if (!item || !item->AnnotatedObject)
        return false;
    // An item without a tree node counts as having an empty status: it shows up while no status is
    // chosen and drops out as soon as one is.
    const QString status = item->ItemNodeInfo ? item->ItemNodeInfo->ReviewStatus : QString();
    if (ectdBackbone && item->UnderCurrentView)
        return false;
    if (!f.UserName.isEmpty() && item->userName != f.UserName)
        return false;
    // The filter text must begin with the object type, not the other way round. With "Leafs Only"
    // chosen, an object of type "Leaf" is kept; with "STFLeafs Only" the same object is dropped,
    // since that text does not start with "Leaf".
    if (!f.Objects.isEmpty() && !f.Objects.startsWith(item->AnnotatedObject->objectType, Qt::CaseSensitive))
        return false;
    if (!f.Status.isEmpty() && f.Status != status)
        return false;
    return item->AnnotatedObject->eCTDPath == ovrixECTDPath;
}

// Builds the widgets and connects them, but reads no data; that waits for FormShow. The window is
// non-modal and stays on top, so the user can go on working in the main window while the report is
// open.
TFrmReviewStatusReport::TFrmReviewStatusReport(QWidget* parent, INotesTasksHost* host)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_host(host)
{
    setObjectName(QStringLiteral("FrmReviewStatusReport"));
    setWindowTitle(QStringLiteral("Review Status Report"));
    setModal(false);
    resize(1000, 560);
    auto* lay = new QVBoxLayout(this);
    gbFilters = Named(new QGroupBox(QStringLiteral("Filters"), this), "gbFilters");
    auto* row = new QHBoxLayout(gbFilters);
    lbObjects = Named(new QLabel(QStringLiteral("Objects:"), gbFilters), "lbObjects");
    CBShowObjects = Named(new QComboBox(gbFilters), "CBShowObjects");
    lbStatus = Named(new QLabel(QStringLiteral("Status:"), gbFilters), "lbStatus");
    CBStatus = Named(new QComboBox(gbFilters), "CBStatus");
    CBShowMyItems = Named(new QCheckBox(QStringLiteral("Show My Review Items Only"), gbFilters), "CBShowMyItems");
    CBShowObjects->setMinimumWidth(170);
    CBStatus->setMinimumWidth(150);
    row->addWidget(lbObjects);
    row->addWidget(CBShowObjects);
    row->addSpacing(12);
    row->addWidget(lbStatus);
    row->addWidget(CBStatus);
    row->addSpacing(12);
    row->addWidget(CBShowMyItems);
    row->addStretch();
    lay->addWidget(gbFilters);
    lbServiceState = ReviewServiceStateLabel(this);
    lay->addWidget(lbServiceState);
    LVObjects = MakeReviewList(this, "LVObjects",
                               {QStringLiteral("Object Type"), QStringLiteral("Application #"),
                                QStringLiteral("Sequence #"), QStringLiteral("Section Name"), QStringLiteral("Leaf ID"),
                                QStringLiteral("Document Title"), QStringLiteral("Status")},
                               {100, 90, 75, 160, 140, 260, 100});
    LVObjects->setUniformRowHeights(true);
    lay->addWidget(LVObjects, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnExport = Button(this, QStringLiteral("&Export..."), "BtnExport");
    BtnClose = Button(this, QStringLiteral("&Close"), "BtnClose");
    buttons->addWidget(BtnExport);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    // Both boxes also emit this signal while FormShow clears and refills them; m_filling keeps
    // those signals from starting a fill.
    for (QComboBox* c : {CBShowObjects, CBStatus})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CBShowObjectsChange(); });
    connect(CBShowMyItems, &QCheckBox::toggled, this, [this] { CBShowObjectsChange(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(LVObjects->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVObjectsColumnClick(c); });
    FormCreate();
}

TFrmReviewStatusReport::~TFrmReviewStatusReport() = default;

void TFrmReviewStatusReport::FormCreate()
{
    nOriginalIndex = 0;
    nSortDescOrAsc = 1;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are ignored, so only a show made by the program refreshes the marks and resets
// the filters.
void TFrmReviewStatusReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The eCTD backbones and NeeS keep their items in different global lists. FormShow updates the
// marks and FillStatusList reads the rows through this one method, so both work on the same list.
// Null when the global instance does not exist.
TReviewStatusItemList* TFrmReviewStatusReport::SourceItems() const
{
    if (!OvrixGlobalInstance)
        return nullptr;
    return IsEctdBackbone(BackboneTypeOfParser()) ? &OvrixGlobalInstance->ReviewStatusItemsSeqV
                                                  : &OvrixGlobalInstance->ReviewStatusItems;
}

// Runs on each show made by the program. The order matters: the filter boxes are filled first,
// then the marks are brought up to date, and only then are the rows built, because the rows and
// the status filter read the status from the item's tree node.
void TFrmReviewStatusReport::FormShow()
{
    // 1.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // From here until the boxes hold their final entries, CBShowObjectsChange returns at once.
    // Without this each clear and addItem could fill the list with a half-built filter; the one
    // wanted fill is started by hand further down.
    m_filling = true;
    const QString all = AllText();
    // 2. Fixed texts: the object filter compares them with object types.
    CBShowObjects->clear();
    CBShowObjects->addItem(all);
    const int backbone = BackboneTypeOfParser();
    if (!IsEctdBackbone(backbone)) {
        CBShowObjects->addItems({QStringLiteral("NeeSLeafs Only"), QStringLiteral("NeeSSections Only")});
    } else {
        CBShowObjects->addItems({QStringLiteral("Leafs Only"), QStringLiteral("Sections Only"),
                                 QStringLiteral("Moduless Only"), QStringLiteral("Submissions Only")});
        // The three STF choices are offered only when the loaded application contains STF.
        if (DmParse && DmParse->ApplicationInfo && DmParse->ApplicationInfo->ContainSTF)
            CBShowObjects->addItems({QStringLiteral("STFLeafs Only"), QStringLiteral("STFSections Only"),
                                     QStringLiteral("STFComposites Only")});
    }
    CBShowObjects->setCurrentIndex(0);
    // 3.
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    CBStatus->clear();
    CBStatus->addItem(all);
    if (facade)
        CBStatus->addItems(facade->GetAllReviewStatus());
    CBStatus->setCurrentIndex(0);
    m_filling = false;
    // 4.
    TVirtualStringTree* tree = LiveTree(TreeView);
    bool expanding = false;
    ExpandSubmissionNodes(tree, expanding);
    // 5. The marks of the list the fill reads.
    ServiceReadFailure.clear();
    const TUser* user = m_host ? m_host->User() : nullptr;
    TReviewStatusItemList* items = SourceItems();
    // A non-null items also proves that the global instance exists, which the call below relies
    // on. Without a named user, a tree or a list the marks stay as they are, and the rows are
    // still filled.
    if (user && !user->userName.isEmpty() && tree && items) {
        QString failure;
        OvrixGlobalInstance->UpdateItemNodeInfoIndicationInfo(tree, *items, &failure);
        // The failure comes back as text, not as an exception. It is logged and shown in the state
        // label, and the fill goes on with the marks at hand.
        if (!failure.isEmpty()) {
            LogError(QStringLiteral("TFrmReviewStatusReport.FormShow() error message: ") + failure);
            ServiceReadFailure = failure;
        }
    }
    ShowReviewServiceState(lbServiceState, ServiceReadFailure);
    // 6. and 7.
    m_titlesBuilt = false;
    CBShowObjectsChange();
    LVObjectsColumnClick(0);
}

// Turns the three controls into filter texts, where an empty text means no filter. Index 0 is the
// "All" entry and -1 an empty box, so only an index above 0 passes its text on.
void TFrmReviewStatusReport::CBShowObjectsChange()
{
    if (m_filling)
        return;
    const QString objects = CBShowObjects->currentIndex() > 0 ? CBShowObjects->currentText() : QString();
    const QString status = CBStatus->currentIndex() > 0 ? CBStatus->currentText() : QString();
    const TUser* user = m_host ? m_host->User() : nullptr;
    const QString mine = CBShowMyItems->isChecked() && user ? user->userName : QString();
    FillStatusList(mine, objects, status);
}

// Rebuilds the rows from the source list and records each listed object in m_listed. The table and
// the rows are cleared together, so that IsObjectListed answers for the rows of the latest fill.
void TFrmReviewStatusReport::FillStatusList(const QString& UserFilter, const QString& ObjectFilter,
                                            const QString& StatusFilter)
{
    LVObjects->setUpdatesEnabled(false);
    LVObjects->clear();
    m_listed.clear();
    TReviewStatusItemList* items = SourceItems();
    const bool ectd = IsEctdBackbone(BackboneTypeOfParser());
    const QString path = OvrixECTDPathOfParser();
    const TReviewReportFilter filter{UserFilter, ObjectFilter, StatusFilter};
    QList<QTreeWidgetItem*> rows;
    const int count = items ? items->Count() : 0;
    for (int i = 0; i < count; ++i) {
        TReviewStatusItem* item = items->at(i);
        // An object without an identity key equals no other.
        if (!ReviewReportKeeps(item, filter, ectd, path))
            continue;
        const TAnnotatedObject* o = item->AnnotatedObject.get();
        size_t hash = 0;
        // Duplicates are sought only among objects already listed, after the filter. An item the
        // filter drops therefore does not hide a later one with the same identity: if the first of
        // two equal objects has another status than the chosen one, the second can still appear.
        const bool keyed = TReviewStatusItemList::IdentityHash(o, hash);
        if (keyed && listed(o, hash))
            continue;
        QString title = item->LeafTitle;
        // The title stored with the item comes first; the index is asked only when that title is
        // empty and the object has a leaf ID. A list whose items bring their titles never causes
        // the index to be built.
        if (title.isEmpty() && !o->leafId.isEmpty())
            title = FindDocumentTitle(o->ectdSeqNum, o->leafId);
        else
            title = Cell(title);
        auto* row = new TReviewTextRow(QStringList{
            Cell(o->objectType), Cell(o->ectdNum), Cell(o->ectdSeqNum),
            Cell(item->SectionTitle.isEmpty() ? o->sectionName : item->SectionTitle), Cell(o->leafId), title,
            Cell(item->ItemNodeInfo ? item->ItemNodeInfo->ReviewStatus : QString())},
            item);
        rows.append(row);
        if (keyed)
            m_listed.insert(hash, o);
    }
    LVObjects->addTopLevelItems(rows);
    // each column as wide as its header or its texts (up to a limit): no name is cut beside an empty column
    const int last = LVObjects->columnCount() - 1;
    for (int c = 0; c < last; ++c) {
        LVObjects->resizeColumnToContents(c);
        const int header = LVObjects->header()->sectionSizeHint(c);
        // The width is held between the header's width and 450, or the header's width if that is
        // larger. With a header of 90, contents of 300 give 300 and contents of 700 give 450; a
        // header of 500 gives 500. The inner qMax keeps the upper bound from falling below the
        // lower one. The last column is left out of the loop.
        LVObjects->setColumnWidth(c, qBound(header, LVObjects->columnWidth(c), qMax(header, 450)));
    }
    LVObjects->setUpdatesEnabled(true);
}

// Builds the index on the first lookup after a show and reuses it for later rows, as building it
// walks whole sequences or the whole tree. Study titles are returned untrimmed here, unlike in the
// document list.
QString TFrmReviewStatusReport::FindDocumentTitle(const QString& SeqNum, const QString& LeafId)
{
    if (!m_titlesBuilt) {
        m_titles.Build(BackboneTypeOfParser(), DmParse ? DmParse->ApplicationInfo.get() : nullptr,
                       DmParse ? DmParse->SubmissionInfo : nullptr, LiveTree(TreeView));
        m_titlesBuilt = true;
    }
    return m_titles.ByLeafId(SeqNum, LeafId, false);
}

// Different objects may share a hash, so each entry stored under the hash is compared by its
// identity key. The loop ends at the first entry with another key, because a multi-hash keeps
// equal keys next to each other.
bool TFrmReviewStatusReport::listed(const TAnnotatedObject* object, size_t hash) const
{
    for (auto it = m_listed.constFind(hash); it != m_listed.constEnd() && it.key() == hash; ++it)
        if (TReviewStatusItemList::SameIdentityKey(it.value(), object))
            return true;
    return false;
}

// Tells whether the latest fill listed an equal object, so the answer depends on the filters then
// in force. An object without an identity key is never reported as listed.
bool TFrmReviewStatusReport::IsObjectListed(const TAnnotatedObject* AnnotatedObject) const
{
    size_t hash = 0;
    return TReviewStatusItemList::IdentityHash(AnnotatedObject, hash) && listed(AnnotatedObject, hash);
}

void TFrmReviewStatusReport::LVObjectsColumnClick(int column)
{
    // The sort fields belong to the dialog, so the sort state outlasts the call. The lambda goes
    // through LVObjectsCompare and so reads the direction at the moment of each comparison.
    ReviewListColumnClick(LVObjects, column, nSortColIndex, nOriginalIndex, nSortDescOrAsc,
                          [this](const QString& a, const QString& b) { return LVObjectsCompare(a, b); });
}

// Compares without regard to case and multiplies by the direction. "abc" against "ABD" is
// negative; a direction of 1 leaves that order and -1 turns it round.
int TFrmReviewStatusReport::LVObjectsCompare(const QString& Text1, const QString& Text2) const
{
    return QString::compare(Text1, Text2, Qt::CaseInsensitive) * nSortDescOrAsc;
}

void TFrmReviewStatusReport::BtnExportClick()
{
    ExportReviewList(this, m_host, LVObjects, QStringLiteral("Review_Status_Report_"));
}

void TFrmReviewStatusReport::BtnCloseClick() { close(); }

// ---------------------------------------------------------------- my document list

bool DocumentListKeeps(const TMyReviewStatus* entry, const QString& status, const QString& ovrixECTDPath)
{
    // A blank status means no filter. Any other is compared exactly, with case and blanks, against
    // the status stored at the service, not the one on the tree node as in the report.
    if (!entry || !entry->reviewStatus)
        return false;
    if (!status.trimmed().isEmpty() && status != entry->reviewStatus->status)
        return false;
    return entry->reviewStatus->annotatedObject->eCTDPath == ovrixECTDPath;
}

// Builds and connects the widgets only; the entries are read at the first show. Several rows can
// be selected at once, and both the status change and the removal work on the whole selection.
TFrmDocumentList::TFrmDocumentList(QWidget* parent, INotesTasksHost* host, TObjectList<TMyReviewStatus>& list)
    : QDialog(parent), MyReviewStatusList(list), m_host(host)
{
    setObjectName(QStringLiteral("FrmDocumentList"));
    setWindowTitle(QStringLiteral("My Document List"));
    resize(850, 520);
    auto* lay = new QVBoxLayout(this);
    gbFilters = Named(new QGroupBox(QStringLiteral("Filters"), this), "gbFilters");
    auto* row = new QHBoxLayout(gbFilters);
    lbStatus = Named(new QLabel(QStringLiteral("Status:"), gbFilters), "lbStatus");
    CBStatus = Named(new QComboBox(gbFilters), "CBStatus");
    CBStatus->setMinimumWidth(150);
    row->addWidget(lbStatus);
    row->addWidget(CBStatus);
    row->addStretch();
    lay->addWidget(gbFilters);
    lbServiceState = ReviewServiceStateLabel(this);
    lay->addWidget(lbServiceState);
    LVObjects = MakeReviewList(this, "LVObjects",
                               {QStringLiteral("Application #"), QStringLiteral("Sequence #"),
                                QStringLiteral("Section Name"), QStringLiteral("Leaf ID"),
                                QStringLiteral("Document Title"), QStringLiteral("Status")},
                               {85, 80, 120, 90, 295, 120});
    LVObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LVObjects->setUniformRowHeights(true);
    lay->addWidget(LVObjects, 1);
    auto* buttons = new QHBoxLayout;
    BtnSetReviewStatus = Button(this, QStringLiteral("&Set Review Status"), "BtnSetReviewStatus");
    BtnRemoveSelected = Button(this, QStringLiteral("&Remove Selected"), "BtnRemoveSelected");
    BtnExport = Button(this, QStringLiteral("&Export..."), "BtnExport");
    BtnClose = Button(this, QStringLiteral("&Close"), "BtnClose");
    buttons->addWidget(BtnSetReviewStatus);
    buttons->addWidget(BtnRemoveSelected);
    buttons->addStretch();
    buttons->addWidget(BtnExport);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    connect(CBStatus, &QComboBox::currentIndexChanged, this, [this] { CBShowObjectsChange(); });
    connect(BtnSetReviewStatus, &QPushButton::clicked, this, [this] { BtnSetReviewStatusClick(); });
    connect(BtnRemoveSelected, &QPushButton::clicked, this, [this] { BtnRemoveSelectedClick(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(LVObjects->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVObjectsColumnClick(c); });
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    FormCreate();
}

TFrmDocumentList::~TFrmDocumentList() = default;

void TFrmDocumentList::FormCreate()
{
    nOriginalIndex = 0;
    nSortDescOrAsc = 1;
}

// FormShow sets m_shown, so a further show event, such as a restore after minimising, neither
// reads the service again nor resets the chosen filter.
void TFrmDocumentList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown)
        FormShow();
}

void TFrmDocumentList::FormShow()
{
    m_shown = true;
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    {
        // Blocks the box's signals in this scope, so that filling it does not list entries before
        // ReloadList has read them.
        const QSignalBlocker block(CBStatus);
        CBStatus->clear();
        CBStatus->addItem(AllText());
        if (facade)
            CBStatus->addItems(facade->GetAllReviewStatus());
        CBStatus->setCurrentIndex(0);
    }
    m_titlesBuilt = false;
    ReloadList();
    ShowDocuments();
    nOriginalIndex = 0;
    nSortDescOrAsc = 1;
    LVObjectsColumnClick(0); // column 0 descending
    const TUser* user = m_host ? m_host->User() : nullptr;
    // The privilege value "1" hides both changing buttons and leaves the list and the export
    // usable. Another value, no privilege record or no user leaves them visible.
    const bool readOnly = user && user->privilege && user->privilege->reviewStatus == QLatin1String("1");
    BtnRemoveSelected->setVisible(!readOnly);
    BtnSetReviewStatus->setVisible(!readOnly);
}

// Reads the user's entries anew and reports whether that went without a service error; without a
// facade nothing is read and the result is true. Rows hold raw pointers to the entries, so callers
// have to run ShowDocuments afterwards, before SelectedEntries is used again.
bool TFrmDocumentList::ReloadList()
{
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    const TUser* user = m_host ? m_host->User() : nullptr;
    ServiceReadFailure.clear();
    if (facade) {
        try {
            facade->GetMyReviewStatusList(MyReviewStatusList, user ? user->userName : QString());
        } catch (const EReviewServiceError& e) {
            // The error ends here: it is logged, kept for the state label and turned into the
            // return value, so callers need no handler of their own.
            LogError(QStringLiteral("TFrmDocumentList.GetMyReviewStatusList() error message: ") + e.Message());
            ServiceReadFailure = e.Message();
        }
    }
    ShowReviewServiceState(lbServiceState, ServiceReadFailure,
                           ReviewText("msg.review.doclist.read.failed",
                                      "My Document List could not be read from the review service: the list "
                                      "shows what was read before."));
    return ServiceReadFailure.isEmpty();
}

// Empty for the "All" entry. Refills after a change pass this on, so the user's filter survives a
// status change or a removal.
QString TFrmDocumentList::currentStatusChoice() const
{
    return CBStatus->currentIndex() > 0 ? CBStatus->currentText() : QString();
}

void TFrmDocumentList::CBShowObjectsChange() { ShowDocuments(currentStatusChoice()); }

// Rebuilds the rows from the entries in memory without asking the service, which is why a filter
// change needs no reload.
void TFrmDocumentList::ShowDocuments(const QString& Status)
{
    LVObjects->setUpdatesEnabled(false);
    LVObjects->clear();
    const QString path = OvrixECTDPathOfParser();
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < MyReviewStatusList.Count(); ++i) {
        TMyReviewStatus* e = MyReviewStatusList[i];
        if (!DocumentListKeeps(e, Status, path))
            continue;
        const TAnnotatedObject* o = e->reviewStatus->annotatedObject.get();
        // The path lookup serves objects without a leaf ID; when an ID is present but unknown, the
        // path is not tried.
        const QString title =
            !o->leafId.isEmpty() ? FindTitleByLeafId(o->ectdSeqNum, o->leafId) : FindTitleByPath(o->ectdSeqNum, o->relativePath);
        auto* row = new TReviewListItem(QStringList{o->ectdNum, Cell(o->ectdSeqNum), Cell(o->sectionName),
                                                    Cell(o->leafId), title, Cell(e->reviewStatus->status)});
        // SelectedEntries reads this pointer back from the same column and role. It goes in as
        // void* made from TMyReviewStatus* and has to be cast back to exactly that type.
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(e)));
        rows.append(row);
    }
    LVObjects->addTopLevelItems(rows);
    LVObjects->setUpdatesEnabled(true);
}

// Shares one lazily built index with FindTitleByPath; FormShow clears m_titlesBuilt to have it
// rebuilt. Study titles are trimmed here.
QString TFrmDocumentList::FindTitleByLeafId(const QString& SeqNum, const QString& LeafId)
{
    if (!m_titlesBuilt) {
        m_titles.Build(BackboneTypeOfParser(), DmParse ? DmParse->ApplicationInfo.get() : nullptr,
                       DmParse ? DmParse->SubmissionInfo : nullptr, LiveTree(TreeView));
        m_titlesBuilt = true;
    }
    return m_titles.ByLeafId(SeqNum, LeafId, true);
}

QString TFrmDocumentList::FindTitleByPath(const QString& SeqNum, const QString& Path)
{
    FindTitleByLeafId(QString(), QString()); // builds the indexes once
    return m_titles.ByPath(SeqNum, Path, true);
}

// Collects the selected entries in the row order shown. The pointers belong to the entry list, not
// to the caller, and do not outlast a reload that replaces the entries.
QList<TMyReviewStatus*> TFrmDocumentList::SelectedEntries() const
{
    QList<TMyReviewStatus*> out;
    for (int i = 0; i < LVObjects->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = LVObjects->topLevelItem(i);
        if (row->isSelected())
            out << static_cast<TMyReviewStatus*>(row->data(0, Qt::UserRole).value<void*>());
    }
    return out;
}

// Asks for one status and sends it for every selected entry in a single call. Rows and tree marks
// are refreshed only after the service accepted it; a refusal, or an exception, leaves the entries
// as they were and shows an error.
void TFrmDocumentList::BtnSetReviewStatusClick()
{
    const QList<TMyReviewStatus*> selected = SelectedEntries();
    if (!m_host)
        return;
    if (LVObjects->topLevelItemCount() == 0 || selected.isEmpty()) {
        m_host->Message(this, ReviewText("msg.no.document.selected", "No document is selected."), mtWarning,
                        TMsgDlgButtons{mbOK});
        return;
    }
    TOvrixInterface* facade = m_host->Facade();
    TFrmEditReviewStatusSimple picker(this, m_host);
    if (m_host->RunDialog(&picker) != QDialog::Accepted || !facade)
        return;
    // Without a chosen status nothing is sent: the stored statuses stay.
    const QString chosen = picker.CBReviewStatus->currentIndex() >= 0 ? picker.CBReviewStatus->currentText() : QString();
    if (chosen.isEmpty())
        return;
    // The entries change only once the service took the new status.
    TObjectList<TReviewStatus> changed;
    // Holds plain pointers to the objects that changed owns, so changed has to live until the
    // service call has returned.
    QList<TReviewStatus*> send;
    for (const TMyReviewStatus* e : selected) {
        TReviewStatus* s = changed.Emplace();
        s->id = e->reviewStatus->id;
        s->username = e->reviewStatus->username;
        s->status = chosen;
        // The copy carries the original's id, user name and annotated object; only the status
        // differs.
        CopyAnnotatedObject(*s->annotatedObject, *e->reviewStatus->annotatedObject);
        send << s;
    }
    bool stored = false;
    try {
        stored = facade->UpdateReviewStatusList(send);
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral("TFrmDocumentList.BtnSetReviewStatusClick() error message: ") + e.Message());
    }
    if (!stored) {
        m_host->Message(this,
                        ReviewText("msg.review.status.save.failed", "The review service did not take the review status."),
                        mtError, TMsgDlgButtons{mbOK});
        return;
    }
    ReloadList();
    ShowDocuments(currentStatusChoice());
    // The new status also appears outside this dialog, so the host is asked to renew its marks.
    m_host->RefreshIndications();
}

// Removes the selected entries after a confirmation; an answer other than OK ends it without a
// change. A missing facade, a refusal and a service error all leave removed false and lead to the
// same message, with the rows untouched.
void TFrmDocumentList::BtnRemoveSelectedClick()
{
    if (!m_host)
        return;
    const QList<TMyReviewStatus*> selected = SelectedEntries();
    if (selected.isEmpty()) {
        m_host->Message(this, ReviewText("msg.no.document.selected", "No document is selected."), mtWarning,
                        TMsgDlgButtons{mbOK});
        return;
    }
    if (m_host->Message(this,
                        ReviewText("str.confirm.delete.selected.items", "Do you want to remove the selected items?"),
                        mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) != mrOk)
        return;
    TOvrixInterface* facade = m_host->Facade();
    bool removed = false;
    if (facade) {
        try {
            removed = facade->RemoveMyReviewSatusList(selected);
        } catch (const EReviewServiceError& e) {
            LogError(QStringLiteral("TFrmDocumentList.BtnRemoveSelectedClick() error message: ") + e.Message());
        }
    }
    if (!removed) {
        m_host->Message(this,
                        ReviewText("msg.review.doclist.remove.failed",
                                   "The entries were not removed: the review service did not take the change."),
                        mtError, TMsgDlgButtons{mbOK});
        return;
    }
    // Deleting a tree widget item also takes it out of its tree. selectedItems returns a list of
    // its own, so the loop is not disturbed by the shrinking selection.
    qDeleteAll(LVObjects->selectedItems());
    ReloadList();
    ShowDocuments(currentStatusChoice());
}

void TFrmDocumentList::BtnExportClick()
{
    ExportReviewList(this, m_host, LVObjects, QStringLiteral("My_Document_List_"));
}

void TFrmDocumentList::BtnCloseClick() { close(); }

void TFrmDocumentList::LVObjectsColumnClick(int column)
{
    ReviewListColumnClick(LVObjects, column, nSortColIndex, nOriginalIndex, nSortDescOrAsc,
                          [this](const QString& a, const QString& b) { return LVObjectsCompare(a, b); });
}

int TFrmDocumentList::LVObjectsCompare(const QString& Text1, const QString& Text2) const
{
    return QString::compare(Text1, Text2, Qt::CaseInsensitive) * nSortDescOrAsc;
}
