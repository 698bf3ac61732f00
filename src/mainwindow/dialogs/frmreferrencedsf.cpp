/*
 * Shows which leaves share a document file, as a tree with the application at the root, then a row
 * per file, the sequence, the sections above the leaf and the leaf itself. The caller fills the
 * public fields and shows the window; the show event then rebuilds the tree from them. Leaf rows
 * are copies of model records, so commands first map the focused row back to the record in
 * ALeafList. Clicks and commands also drive the main window through vstTree, the tree the leaves
 * came from. Closing hides the window, and ForgetRows must run before those records or that tree
 * go away.
 */
#include "mainwindow/dialogs/frmreferrencedsf.h"

#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/stfmodel.h"
#include "mainwindow/mainwindow.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/propertiesdispatch.h"
#include "treeviews/nodetests.h"
#include "treeviews/samefile.h"
#include "treeviews/treeimages.h"
#include "treeviews/treeroutines.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Accepts a null tree or node and then returns null, so callers can pass a focused or hit-tested
// node straight in and test just the result.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t && n ? t->GetNodeData<TItemNodeInfo>(n) : nullptr;
}

// Empty as long as no parser with application info exists; the region comparisons below then fail
// and the general texts are used.
QString Region()
{
    return DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Region : QString();
}

// The tree pictures, then the window's own file pictures from FileImageBase.
QList<QIcon> WindowImages()
{
    // Pads the list with empty icons up to index 100, so that file picture k sits at 100 + k. This
    // holds as long as the tree pictures number no more than 100.
    QList<QIcon> list = ImageListTree();
    while (list.size() < TFrmReferrencedSF::FileImageBase)
        list << QIcon();
    // The order must match the numbers GetFileImageIndex returns: 1 picks Pdf, 3 Word, 8 Html and
    // 9 OtherFile. Entries 0 and 2 are never returned there and just keep the positions aligned.
    const int files[] = {TreeImage::SectionClosed, TreeImage::Pdf,     TreeImage::Word, TreeImage::Word,
                         TreeImage::Xml,           TreeImage::Sas,     TreeImage::Archive, TreeImage::Text,
                         TreeImage::Html,          TreeImage::OtherFile};
    for (int index : files)
        list << ImageListTree().value(index);
    return list;
}

} // namespace

TFrmReferrencedSF::TFrmReferrencedSF(TFrmMain* main, QWidget* parent) : QDialog(parent), m_main(main)
{
    // FormCreate.
    setObjectName(QStringLiteral("FrmReferrencedSF"));
    setWindowTitle(QStringLiteral("Cross-references"));
    resize(560, 480);
    auto* lay = new QVBoxLayout(this);
    lbAppInfo = new QLabel(this);
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    lay->addWidget(lbAppInfo);
    vstReferedSame = new TVirtualStringTreeView(this);
    vstReferedSame->setObjectName(QStringLiteral("vstReferedSame"));
    vstReferedSame->setHeaderHidden(true);
    lay->addWidget(vstReferedSame, 1);
    auto* buttons = new QHBoxLayout;
    btnOpenDoc = new QPushButton(QStringLiteral("Open selected document"), this);
    btnOpenDoc->setObjectName(QStringLiteral("btnOpenDoc"));
    // Stays disabled until the mouse handler sees a press on a leaf row.
    btnOpenDoc->setEnabled(false);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->addWidget(btnOpenDoc);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    lay->addLayout(buttons);
    pmReferedSame = new QMenu(this);
    pmReferedSame->setObjectName(QStringLiteral("pmReferedSame"));
    OpenSelectedDocument1 = pmReferedSame->addAction(QStringLiteral("Open selected document"));
    OpenSelectedDocument1->setObjectName(QStringLiteral("OpenSelectedDocument1"));
    Properties1 = pmReferedSame->addAction(QStringLiteral("Properties..."));
    Properties1->setObjectName(QStringLiteral("Properties1"));
    ExpandAll1 = pmReferedSame->addAction(QStringLiteral("Expand All"));
    ExpandAll1->setObjectName(QStringLiteral("ExpandAll1"));
    CollapseAll1 = pmReferedSame->addAction(QStringLiteral("Collapse All"));
    CollapseAll1->setObjectName(QStringLiteral("CollapseAll1"));

    TVirtualStringTree* t = vstReferedSame->Tree();
    // Must match the type Rec asks for, and has to be set before the first node is added.
    t->SetNodeDataType<TItemNodeInfo>();
    t->SetImages(WindowImages());
    t->OnGetText = [this](TVirtualStringTree* tree, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        vstReferedSameGetText(tree, n, text);
    };
    // The normal and selected pictures are the same, and the state picture is a second, separate
    // one. Other kinds leave the index as the tree passed it in.
    t->OnGetImageIndex = [this](TVirtualStringTree* tree, PVirtualNode n, TVTImageKind kind, TColumnIndex, bool&,
                                int& index) {
        if (kind == ikNormal || kind == ikSelected)
            index = vstReferedSameGetImageIndex(tree, n, false);
        else if (kind == ikState)
            index = vstReferedSameGetImageIndex(tree, n, true);
    };
    t->OnBeforeItemPaint = [this](TVirtualStringTree* tree, QPainter*, PVirtualNode n, const QRect&, bool&) {
        vstReferedSameBeforeItemPaint(tree, n);
    };
    t->OnClick = [this](TVirtualStringTree*) { vstReferedSameClick(); };
    t->OnDblClick = [this](TVirtualStringTree*) { vstReferedSameDblClick(); };
    t->OnMouseDown = [this](TVirtualStringTree*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        vstReferedSameMouseDown(b, x, y);
    };
    // The menu opens on request at the cursor. Its entries are adapted to the row by the
    // right-button branch of vstReferedSameMouseDown.
    vstReferedSame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstReferedSame, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmReferedSame->popup(vstReferedSame->viewport()->mapToGlobal(pos)); });
    connect(btnOpenDoc, &QPushButton::clicked, this, [this] { btnOpenDocClick(); });
    connect(OpenSelectedDocument1, &QAction::triggered, this, [this] { btnOpenDocClick(); });
    connect(Properties1, &QAction::triggered, this, [this] { Properties1Click(); });
    connect(ExpandAll1, &QAction::triggered, this, [this] { ExpandAll1Click(); });
    connect(CollapseAll1, &QAction::triggered, this, [this] { CollapseAll1Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

// Drops the rows while the form is still whole. The child widgets are destroyed later by the base
// class, and the tree's handlers capture this object.
TFrmReferrencedSF::~TFrmReferrencedSF()
{
    vstReferedSame->Tree()->Clear();
}

// Orders leaves by sequence number, then by section value, ignoring case. A missing record or
// leaf, or two different node types, compares as equal, and the stable sort then leaves such a
// pair's order to the incoming list.
int TFrmReferrencedSF::CompareCrossRefLeaves(const TItemNodeInfo* a, const TItemNodeInfo* b)
{
    if (!a || !b || a->NodeType != b->NodeType)
        return 0;
    const TLeafInfo* la = SameFileLeafOf(a);
    const TLeafInfo* lb = SameFileLeafOf(b);
    if (!la || !lb)
        return 0;
    // The numbers are compared as text: "0002" comes before "0010" thanks to the leading zeros. A
    // leaf without submission info counts as an empty string and comes first.
    const QString sa = la->SubmInfo ? la->SubmInfo->SequenceNumber : QString();
    const QString sb = lb->SubmInfo ? lb->SubmInfo->SequenceNumber : QString();
    const int c = QString::compare(sa, sb, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(la->SectionValue, lb->SectionValue, Qt::CaseInsensitive);
}

// Gives the text stored for one section row. The row's text handler later looks this string up in
// the title list again, so it serves as a key as well as a label.
QString TFrmReferrencedSF::GetSectionChainText(const TItemNodeInfo* record) const
{
    if (!record)
        return QString();
    QString text = record->displayText;
    if (record->NodeType == ntSection && record->SectionInfo) {
        const TSectionInfo* s = record->SectionInfo;
        // A section with its own info replaces the display text. In "ch" the title is looked up by
        // tag, except for node-extension, which keeps its composite name; in "jp" the m1 section
        // gets "1. " in front.
        text = s->CompositeName;
        const QString region = Region();
        if (region == QLatin1String("ch") && s->TagName != QLatin1String("node-extension") && DmParse)
            text = DmParse->GetTitleFromTitleList(s->TagName, region, true);
        else if (region == QLatin1String("jp") && s->TagName == QLatin1String("m1"))
            text = QStringLiteral("1. ") + s->CompositeName;
    }
    return text;
}

int TFrmReferrencedSF::GetFileImageIndex(const QString& path)
{
    // Four characters cover short and long extensions: "a.pdf" gives ".pdf", "a.docx" gives "docx"
    // and "a.html" gives "html", and each contains the three letters tested below. A shorter path
    // is used whole.
    const QString e = path.right(4).toLower();
    if (e.contains(QLatin1String("pdf")))
        return 1;
    if (e.contains(QLatin1String("doc")))
        return 3;
    if (e.contains(QLatin1String("xml")))
        return 4;
    if (e.contains(QLatin1String("xpt")) || e.contains(QLatin1String("sas")))
        return 5;
    if (e.contains(QLatin1String("zip")) || e.contains(QLatin1String("rar")))
        return 6;
    if (e.contains(QLatin1String("txt")))
        return 7;
    if (e.contains(QLatin1String("rtf")))
        return 3;
    if (e.contains(QLatin1String("htm")))
        return 8;
    return 9;
}

void TFrmReferrencedSF::ForgetRows()
{
    // Emptying the list alone would not be enough, because the copied rows hold leaf pointers of
    // the model too; they go with the Clear below. A null vstTree makes FocusInMainTree do
    // nothing.
    ALeafList.clear();
    vstTree = nullptr;
    vstReferedSame->Tree()->Clear();
    btnOpenDoc->setEnabled(false);
    OpenSelectedDocument1->setEnabled(false);
    Properties1->setEnabled(false);
}

void TFrmReferrencedSF::AddLeafInfoToLV()
{
    TVirtualStringTree* t = vstReferedSame->Tree();
    // Holds back updates of the tree until EndUpdate, while the rows are cleared and built again.
    t->BeginUpdate();
    t->Clear();
    // 1.
    const PVirtualNode root = t->AddChild(nullptr);
    TItemNodeInfo* rr = Rec(t, root);
    rr->NodeType = ntApplication;
    rr->nodeDisplayStr = DisplayInfo;
    // 2.
    QList<PItemNodeInfo> sorted = ALeafList;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](PItemNodeInfo a, PItemNodeInfo b) { return CompareCrossRefLeaves(a, b) < 0; });
    // 3.
    const auto add = [&](PVirtualNode parent, TNodeType kind, const QString& text) {
        const PVirtualNode n = t->AddChild(parent);
        TItemNodeInfo* r = Rec(t, n);
        r->NodeType = kind;
        r->nodeDisplayStr = text;
        r->BelongTovstTree = vstTree;
        return n;
    };
    for (PItemNodeInfo rec : std::as_const(sorted)) {
        // A leaf without a relative path has no file to be grouped under and is left out.
        const TLeafInfo* leaf = SameFileLeafOf(rec);
        if (!leaf || leaf->relativePath.isEmpty())
            continue;
        PVirtualNode group = nullptr;
        // Looks for an existing group with exactly this path. Two leaves on "m3/a.pdf" from
        // sequences 0001 and 0003 thus give one file row with two sequence rows below it.
        for (PVirtualNode g = t->GetFirstChild(root); g; g = t->GetNextSibling(g))
            if (Rec(t, g)->nodeDisplayStr == leaf->relativePath) {
                group = g;
                break;
            }
        if (!group)
            group = add(root, ntReferedFile, leaf->relativePath);
        // Sequence rows are not merged: each leaf gets its own, even when two leaves of one file
        // share a sequence.
        PVirtualNode below = add(group, ntReferedSection, GetFormatSubmissionCaption(leaf->SubmInfo));
        QList<const TItemNodeInfo*> chain;
        // Walks up from the leaf's parent and prepends, so the chain ends up ordered from the top
        // section down. The walk ends at a submission, application or current node, or once 65
        // entries are collected, which also bounds a cyclic parent chain.
        for (const TItemNodeInfo* p = rec->ParentItemNodeInfo; p; p = p->ParentItemNodeInfo) {
            if (p->NodeType == ntSubmission || p->NodeType == ntApplication || p->NodeType == ntCurrent)
                break;
            chain.prepend(p);
            if (chain.size() > 64)
                break;
        }
        // Each section becomes the parent of the next, so after the loop "below" is the innermost
        // section, or the sequence row if the chain is empty.
        for (const TItemNodeInfo* p : std::as_const(chain))
            below = add(below, ntReferedSection, GetSectionChainText(p));
        const PVirtualNode n = t->AddChild(below);
        TItemNodeInfo* copy = Rec(t, n);
        // The row gets its own copy of the record. BelongTovstTree is set afterwards, since the
        // copying could otherwise overwrite it.
        CopyItemNodeInfo(rec, copy);
        copy->BelongTovstTree = vstTree;
    }
    t->EndUpdate();
    // 5.
    // The group texts and fromTag may use either separator.
    const auto sameSeparators = [](QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); };
    // The root is focused unless a group matches the leaf the command started from; that group is
    // then opened completely.
    PVirtualNode focus = root;
    if (!fromTag.isEmpty())
        for (PVirtualNode g = t->GetFirstChild(root); g; g = t->GetNextSibling(g))
            if (sameSeparators(Rec(t, g)->nodeDisplayStr) == sameSeparators(fromTag)) {
                focus = g;
                t->FullExpand(g);
                break;
            }
    t->SetExpanded(root, true);
    // Selection and focus are set separately, and the commands below act on the focused node.
    t->SetSelected(focus, true);
    t->SetFocusedNode(focus);
    t->Invalidate();
}

void TFrmReferrencedSF::vstReferedSameGetText(TVirtualStringTree* tree, PVirtualNode node, QString& text)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return;
    switch (r->NodeType) {
    case ntApplication:
    case ntReferedFile:
        text = r->nodeDisplayStr;
        return;
    case ntReferedSection: {
        // The stored string is tried as a title key first. An empty result means there is no such
        // title, and the string itself is shown.
        const QString title = DmParse ? DmParse->GetTitleFromTitleList(r->nodeDisplayStr, Region(), false) : QString();
        text = title.isEmpty() ? r->nodeDisplayStr : title;
        return;
    }
    case ntLeaf:
    case ntSTFLeaf: {
        TLeafInfo* L = SameFileLeafOf(r);
        if (!L)
            return;
        const bool del = L->operation.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
        // The plain title stands for leaves that are not deletions; the branches below replace it
        // for a delete operation.
        text = L->title;
        if (!del)
            return;
        if (m_main && m_main->TOCViewType() == vtCumulativeView) {
            // In the cumulative view a deletion is shown through the leaf it removes, as in
            // "<delete text 0003> title". If that leaf can't be found, the raw modified_file
            // reference takes its place.
            TLeafInfo* modified = GetModifiedLeaf(L);
            if (modified) {
                QString seq = modified->SubmInfo ? modified->SubmInfo->SequenceNumber : QString();
                // In "tw" the sequence number of the envelope, where there is one, replaces the
                // one of the submission.
                if (Region() == QLatin1String("tw") && modified->SubmInfo && modified->SubmInfo->TWEnvelope)
                    seq = modified->SubmInfo->TWEnvelope->SeqNumber;
                text = QStringLiteral("<") + T("str.delete.standard") + QLatin1Char(' ') + seq + QStringLiteral("> ") +
                       modified->title;
            } else {
                text = QStringLiteral("<") + T("str.delete.standard") + QLatin1Char(' ') + L->modified_file +
                       QLatin1Char('>');
            }
        } else {
            text = QStringLiteral("[") + T("str.delete.Upper") + QStringLiteral("] ") + L->title;
        }
        return;
    }
    default:
        return;
    }
}

void TFrmReferrencedSF::vstReferedSameBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (r && r->NodeType == ntLeaf && r->LeafInfo) {
        // Works out the lifecycle status anew before the row is painted, because the state picture
        // reads Status and ImageIndex. Both are written to the leaf the row points at, not to a
        // private copy.
        const quint8 status = GetLeafLifecycleStatus(r->LeafInfo);
        r->LeafInfo->Status = status;
        r->LeafInfo->ImageIndex = status;
    }
}

// Chooses the state picture or the normal picture of a row; -1 means no picture.
int TFrmReferrencedSF::vstReferedSameGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, bool state)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    const auto isDelete = [](const TLeafInfo* L) {
        return L->operation.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    };
    if (state) {
        if (r->NodeType == ntLeaf && r->LeafInfo) {
            const TLeafInfo* L = r->LeafInfo;
            // A new leaf that is still current needs no lifecycle mark, and status 254 has none
            // either. Deletions then get a fixed picture, and the rest use the index set before
            // painting.
            if ((L->operation == QLatin1String("new") && L->Status == lcsCurrent) || L->Status == 254)
                return -1;
            if (isDelete(L))
                return TreeImage::LcDeleteLeaf;
            return L->ImageIndex;
        }
        if (r->NodeType == ntSTFLeaf) {
            const TLeafInfo* L = SameFileLeafOf(r);
            return L ? GetImageIndex(L->url) : -1;
        }
        return -1;
    }
    switch (r->NodeType) {
    case ntApplication:
    case ntReferedSection:
        return tree->Expanded(node) ? TreeImage::SectionOpen : TreeImage::SectionClosed;
    case ntLeaf:
        // A deleted leaf has no normal picture, so its state picture stands alone.
        return r->LeafInfo && !isDelete(r->LeafInfo) ? TreeImage::CrossReferenceLeaf : -1;
    case ntSTFLeaf: {
        const TLeafInfo* L = SameFileLeafOf(r);
        return L && !isDelete(L) ? TreeImage::CrossReferenceLeaf : -1;
    }
    case ntReferedFile:
        // The row text is the file path: "m1/a.pdf" gives 100 + 1 = 101, the Pdf entry from
        // WindowImages.
        return FileImageBase + GetFileImageIndex(r->nodeDisplayStr);
    default:
        return -1;
    }
}

// Finds the model record behind the focused leaf row by comparing the node type, both leaf
// pointers and the content index. Other rows return their own record, so callers must check the
// node type.
TItemNodeInfo* TFrmReferrencedSF::FocusedRecord() const
{
    TVirtualStringTree* t = vstReferedSame->Tree();
    TItemNodeInfo* copy = Rec(t, t->FocusedNode());
    if (!copy || (copy->NodeType != ntLeaf && copy->NodeType != ntSTFLeaf))
        return copy;
    // The model's own record (the tabs keep the record they open).
    for (PItemNodeInfo r : ALeafList)
        if (r && r->NodeType == copy->NodeType && r->LeafInfo == copy->LeafInfo && r->STFLeafInfo == copy->STFLeafInfo &&
            r->STFDocContentIndex == copy->STFDocContentIndex)
            return r;
    // Without a match the row's copy is returned, and it lasts just as long as the row does.
    return copy;
}

void TFrmReferrencedSF::FocusInMainTree(TItemNodeInfo* r)
{
    const TLeafInfo* L = SameFileLeafOf(r);
    if (!L || !vstTree)
        return;
    // FocusLeafNode may find no node for the leaf; the main tree is then not scrolled.
    const PVirtualNode n = FocusLeafNode(vstTree, L, Region());
    if (n)
        vstTree->ScrollIntoView(n);
}

void TFrmReferrencedSF::vstReferedSameClick()
{
    TItemNodeInfo* r = FocusedRecord();
    // Study leaves are left out here, since the left-button branch of the mouse handler already
    // follows both leaf kinds.
    if (r && r->NodeType == ntLeaf)
        FocusInMainTree(r);
}

void TFrmReferrencedSF::vstReferedSameMouseDown(Qt::MouseButton button, int x, int y)
{
    TVirtualStringTree* t = vstReferedSame->Tree();
    const PVirtualNode n = t->GetNodeAt(x, y);
    const TItemNodeInfo* r = Rec(t, n);
    const bool leaf = r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf);
    // A press on the empty area clears the selection and turns off the open commands.
    if (!n) {
        t->ClearSelection();
        btnOpenDoc->setEnabled(false);
        OpenSelectedDocument1->setEnabled(false);
        return;
    }
    // Fits the menu to the row: leaves offer open and properties, other rows expand and collapse.
    // The main window is left alone.
    if (button == Qt::RightButton) {
        ExpandAll1->setVisible(!leaf);
        CollapseAll1->setVisible(!leaf);
        OpenSelectedDocument1->setEnabled(leaf);
        btnOpenDoc->setEnabled(leaf);
        Properties1->setEnabled(leaf);
        Properties1->setVisible(leaf);
        return;
    }
    if (button != Qt::LeftButton || !leaf)
        return;
    btnOpenDoc->setEnabled(true);
    OpenSelectedDocument1->setEnabled(true);
    Properties1->setEnabled(true);
    if (m_main) {
        // Brings the left pane back if it is hidden, then turns to the page that holds the source
        // tree, so that the focused leaf can be seen. The study tree sits on a nested page and
        // needs two switches.
        if (!m_main->pnlAllLeft->isVisible())
            m_main->sbtnRecoverPCLeftClick();
        if (vstTree == m_main->VSTeCTDTOC->Tree())
            m_main->pcLeft->setCurrentWidget(m_main->tsTOC);
        else if (vstTree == m_main->VSTeCTDSV->Tree())
            m_main->pcLeft->setCurrentWidget(m_main->tsSequenceView);
        else if (vstTree == m_main->VSTSTF->Tree()) {
            m_main->pcLeft->setCurrentWidget(m_main->tsStudyView);
            m_main->pcStudyView->setCurrentWidget(m_main->tsOutlineView);
        }
    }
    // FocusedRecord reads the tree's focused node, so the pressed row has to be focused first.
    t->SetFocusedNode(n);
    FocusInMainTree(FocusedRecord());
}

void TFrmReferrencedSF::vstReferedSameDblClick()
{
    btnOpenDocClick();
}

void TFrmReferrencedSF::btnOpenDocClick()
{
    TItemNodeInfo* r = FocusedRecord();
    if (!r || (r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf) || !m_main)
        return;
    m_main->OpenOrActivateDocument(r);
    // Stores the result without closing the dialog, so the window stays open for the next
    // document.
    setResult(QDialog::Accepted);
}

void TFrmReferrencedSF::Properties1Click()
{
    TItemNodeInfo* r = FocusedRecord();
    if (!r || (r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf) || !m_main)
        return;
    if (vstTree == m_main->VSTeCTDTOC->Tree())
        m_main->pcLeft->setCurrentWidget(m_main->tsTOC);
    else if (vstTree == m_main->VSTeCTDSV->Tree())
        m_main->pcLeft->setCurrentWidget(m_main->tsSequenceView);
    else if (vstTree == m_main->VSTSTF->Tree())
        m_main->pcLeft->setCurrentWidget(m_main->tsStudyView);
    if (r->NodeType == ntLeaf)
        FocusInMainTree(r);
    // The properties get the model's record where there is one, so the source tree is noted on
    // that record too.
    r->BelongTovstTree = vstTree;
    ShowNodeProperties(r, m_main->AppDisplayInfo());
}

void TFrmReferrencedSF::ExpandAll1Click()
{
    TVirtualStringTree* t = vstReferedSame->Tree();
    // Works on the subtree below the focused row; focusing the root first expands the whole tree.
    if (t->FocusedNode())
        t->FullExpand(t->FocusedNode());
}

void TFrmReferrencedSF::CollapseAll1Click()
{
    TVirtualStringTree* t = vstReferedSame->Tree();
    if (t->FocusedNode())
        t->FullCollapse(t->FocusedNode());
}

void TFrmReferrencedSF::btnOKClick()
{
    // Ends up in closeEvent, which turns the close into a hide.
    close();
}

void TFrmReferrencedSF::showEvent(QShowEvent* event)
{
    // Fills the window before it appears, and again at each show, so the rows follow the current
    // ALeafList.
    FormShow();
    QDialog::showEvent(event);
}

void TFrmReferrencedSF::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    if (m_main) {
        const int leftWidth = m_main->pcLeft->width();
        // Puts the window beside the left pane if it fits. With a main width of 1200, a pane of
        // 300 and a window of 560, 850 is left and x becomes the pane's left edge plus 310. With a
        // main width of 800 just 450 is left, and x is 400.
        int left = m_main->width() - leftWidth - 50 < width() ? 400
                                                             : m_main->pcLeft->mapTo(m_main, QPoint(0, 0)).x() + leftWidth + 10;
        const int top = m_main->pnlAllLeft->mapTo(m_main, QPoint(0, 0)).y() + 150;
        // The position was worked out in the main window's coordinates, while a top-level window
        // is moved in screen coordinates.
        move(m_main->mapToGlobal(QPoint(left, top)));
    }
    lbAppInfo->setText(DisplayInfo);
    AddLeafInfoToLV();
}

void TFrmReferrencedSF::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the dialog alive, so it can be filled and shown again.
    event->ignore();
    hide();
}
