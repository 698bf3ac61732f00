/*
 * Builds the read-only properties dialog for a document leaf or a submission envelope. The
 * constructor creates a tab for each page up front, and the fill functions then reveal the few
 * that apply and copy model data into their fields. Filling comes before showing: RunModal runs
 * last, and the show event then applies language strings and resets sorting. Envelope pages are
 * generated from row tables, so their controls are found by name in EnvelopeControls and
 * EnvelopeLabels instead of through members. Switching country in an open envelope dialog re-reads
 * the values for the chosen index from the InternalSubmInfo stored during filling.
 */
#include "properties/frmdetail.h"
#include "properties/listsort.h"
#include "properties/lifecyclerows.h"

#include "core/common/commonfile.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "core/online/handshake.h"
#include "core/online/onlinecontext.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The heading of the section that holds the leaf: the display text of the
// section node above the leaf's node in the tree (the focused node first),
// else the leaf's section title.
QString SectionHeadingOf(TVirtualStringTree* tree, const TLeafInfo* leaf)
{
    if (tree) {
        // Compares pointers, so only the node carrying this very leaf object matches, not one with
        // equal contents. A null node or a node without data counts as no match.
        const auto holds = [&](PVirtualNode n) {
            const TItemNodeInfo* r = n ? tree->GetNodeData<TItemNodeInfo>(n) : nullptr;
            return r && r->LeafInfo == leaf;
        };
        // The focused node is tried first so that, if the leaf hangs under several sections, the
        // heading is the one the user is looking at. Only when focus is elsewhere does the loop
        // scan from the first node and stop at the first match.
        PVirtualNode node = holds(tree->FocusedNode()) ? tree->FocusedNode() : nullptr;
        for (PVirtualNode n = tree->GetFirst(); !node && n; n = tree->GetNext(n))
            if (holds(n))
                node = n;
        // Only the direct parent is considered. If it is not a section, or its text is blank,
        // control falls through to the section title stored in the leaf.
        if (const PVirtualNode parent = node ? tree->GetParent(node) : nullptr) {
            const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(parent);
            if (r && r->NodeType == ntSection) {
                const QString text = tree->GetText(parent, 0);
                if (!text.trimmed().isEmpty())
                    return text;
            }
        }
    }
    return leaf->SectionValue;
}

// Looks up a display text by key. Without a language module it yields an empty string, so callers
// can use the result unchecked.
QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

// The shared sort direction of the report lists: true sorts as the common
// comparer orders, false the other way.
bool g_sortFirstState = true;

// Adds one labelled, read-only line to the form, which takes both widgets into the page's
// ownership. The label's object name is "lb" plus the field's, so EdtLeafID gets lbEdtLeafID; the
// table-built envelope pages follow the same scheme.
QLineEdit* Edit(QFormLayout* form, const QString& name, const QString& label)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    auto* l = new QLabel(label);
    l->setObjectName(QStringLiteral("lb") + name);
    form->addRow(l, e);
    return e;
}

// Same contract as Edit, for text that may wrap. The height cap keeps long titles and paths from
// pushing the rows below them away; the surplus scrolls inside the box.
QPlainTextEdit* Memo(QFormLayout* form, const QString& name, const QString& label)
{
    auto* e = new QPlainTextEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setMaximumHeight(60);
    auto* l = new QLabel(label);
    l->setObjectName(QStringLiteral("lb") + name);
    form->addRow(l, e);
    return e;
}

// Qt's own sorting is off, so rows stay in the order they were added until a header click handler
// sorts them explicitly.
QTreeWidget* ReportList(const QString& name, const QStringList& columns)
{
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSortingEnabled(false);
    return list;
}

// Changes only the text role on a copy of the widget's palette, leaving its other colours as they
// were. The colour persists, so a caller that turns a field red must set it back to black for a
// good value.
void SetTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QString FileSizeText(const QString& file) { return FormatFileSizeText(file); }

// The controls of one row table on its page: the country switch, then the
// rows (inside the table's group box when it names one), then the lists.
void BuildEnvelopePage(TFrmDetail& frm, const TEnvelopePageDesc& d)
{
    QWidget* page = frm.Pages[d.PageIndex];
    // More than one table can be built onto the same page, as the EU and CH groups are. A widget
    // accepts only one layout, so a later table must extend the existing one.
    auto* v = qobject_cast<QVBoxLayout*>(page->layout());
    if (!v)
        v = new QVBoxLayout(page);
    // Rows and lists go into this layout. It is the page's own layout unless the table names a
    // group, in which case it is redirected into the group box. The country switch below still
    // goes to the page, outside the group.
    QVBoxLayout* into = v;
    if (d.Group) {
        auto* group = new QGroupBox(QString::fromUtf8(d.GroupCaption));
        group->setObjectName(QString::fromLatin1(d.Group));
        frm.EnvelopeControls.insert(group->objectName(), group);
        v->addWidget(group);
        into = new QVBoxLayout(group);
    }
    if (d.CountryList) {
        auto* combo = new QComboBox;
        combo->setObjectName(QString::fromLatin1(d.CountryList));
        frm.EnvelopeControls.insert(combo->objectName(), combo);
        // Index 0 puts the switch above whatever the page already holds, including groups added by
        // tables built earlier.
        v->insertWidget(0, combo);
    }
    auto* form = new QFormLayout;
    into->addLayout(form);
    // Registers the label under its control's name, not under its own "lb" name, so one key finds
    // both widgets when a row is shown or hidden.
    const auto label = [&](const char* control, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QStringLiteral("lb") + QString::fromLatin1(control));
        frm.EnvelopeLabels.insert(QString::fromLatin1(control), l);
        return l;
    };
    for (const TEnvelopeRow& row : d.Rows) {
        QWidget* w = nullptr;
        switch (row.Kind) {
        case TRowControl::Edit: {
            auto* e = new QLineEdit;
            e->setReadOnly(true);
            w = e;
            break;
        }
        case TRowControl::Memo: {
            auto* m = new QPlainTextEdit;
            m->setReadOnly(true);
            m->setMaximumHeight(54);
            w = m;
            break;
        }
        case TRowControl::ListBox: {
            auto* l = new QListWidget;
            l->setMaximumHeight(54);
            w = l;
            break;
        }
        }
        // The control's name is the only link between the row table and the values applied later.
        // Renaming it in one place alone makes the lookup return null and the row stay empty.
        w->setObjectName(QString::fromLatin1(row.Control));
        frm.EnvelopeControls.insert(w->objectName(), w);
        form->addRow(label(row.Control, row.Label), w);
    }
    for (const TEnvelopeList& list : d.Lists) {
        QStringList columns;
        // The first caption only serves as a starting header; ApplyEnvelopeValues replaces the
        // header labels with those delivered with the values.
        for (const TEnvelopeColumn& c : list.Columns)
            columns << QString::fromUtf8(c.Caption[0]);
        QTreeWidget* tw = ReportList(QString::fromLatin1(list.Control), columns);
        // No sort handler is connected to these lists, so their headers are made inert and the
        // rows keep the order of the envelope data.
        tw->header()->setSectionsClickable(false);
        tw->setMinimumHeight(60);
        frm.EnvelopeControls.insert(tw->objectName(), tw);
        form->addRow(label(list.Control, list.Label), tw);
    }
}

} // namespace

// Returns a reference to one process-wide slot that callers can assign to. While it holds a
// function, RunModal hands the filled dialog to it instead of running exec. The function-local
// static is created on first use, so it can be set during start-up without depending on
// initialisation order.
std::function<void(TFrmDetail&)>& FrmDetailShowHook()
{
    static std::function<void(TFrmDetail&)> hook;
    return hook;
}

// Turns a checksum status into its display text. A value outside the listed cases gives an empty
// string, which leaves the field blank.
QString GetVerifyStatusText(TChecksumVerifyStatus status)
{
    switch (status) {
    case cvsUnverified: return Str("msg.mainunit.verify.status.notverified");
    case cvsEmptyUrl: return Str("msg.mainunit.verify.status.emptyurl");
    case cvsFileNotFound: return Str("msg.mainunit.verify.status.filenotfound");
    case cvsVerifiedSucc: return Str("msg.mainunit.verify.status.successful");
    case cvsVerifiedFailed: return Str("msg.mainunit.verify.status.failed");
    }
    return QString();
}

// Strips the root from a path, ignoring case and slash direction: "C:\Docs\0001\a.pdf" with root
// "c:/docs/" gives "0001/a.pdf". The root should end with a slash, since the test is a plain
// prefix match: root "C:/Docs" would turn "C:/Docs2/a.pdf" into "2/a.pdf". A path outside the
// root, or an empty root, returns the whole path with forward slashes.
QString RelativeToRoot(const QString& path, const QString& root)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString r = root;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!r.isEmpty() && p.startsWith(r, Qt::CaseInsensitive))
        return p.mid(r.size());
    return p;
}

// Creates every page and control once, with no model data. The order matters in two places: the
// tabs are added in page-index order, and the envelope pages must exist before their controls are
// looked up and connected.
TFrmDetail::TFrmDetail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDetail"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The client area is fixed; a page taller or wider than it scrolls.
    setFixedSize(577, 496);

    auto* top = new QVBoxLayout(this);
    pcDetail = new QTabWidget;
    pcDetail->setObjectName(QStringLiteral("pcDetail"));
    top->addWidget(pcDetail);

    // Both arrays are indexed by the page constants, so their order must follow those constants
    // exactly. A new page needs an entry at the same position in each; a missing name would be a
    // null pointer.
    static const char* const names[pgCount] = {
        "tsSubmInfo", "tsEnvelopes", "tsLeaf", "tsECTD", "tsSubmissionInfo", "tsStudy", "tsJP",
        "TabSubmDescriptor", "tsGCSubmission", "tsZASubmission", "tsAUSubmission", "tsTHSubmission",
        "tsJOSubmission", "tsCNSubmission", "tsKRSubmissionInfo", "tsEAEULeaf", "tsTWEnvelopes"};
    const QString captions[pgCount] = {
        QStringLiteral("Submission Information"), QStringLiteral("Envelopes"),
        QStringLiteral("Leaf Document Properties"), QStringLiteral("eCTD Technical Properties"),
        QStringLiteral("Submission Information"), QStringLiteral("Study Leaf Properties"),
        QStringLiteral("管理情報"), QStringLiteral("Record Descriptor"),
        QStringLiteral("GC Submission Information"), QStringLiteral("ZA Submission Information"),
        QStringLiteral("AU Submission Information"), QStringLiteral("TH Submission Information"),
        QStringLiteral("Jordan Submission"), QStringLiteral("中国eCTD申请信息"),
        QStringLiteral("KR Submission Info"), QStringLiteral("EAEU Leaf"), QStringLiteral("TW Envelope")};
    // The tab holds the scroll area while Pages[i] is the widget inside it. Adding the tabs in
    // this loop makes tab index and page index equal, which ShowPage and setCurrentIndex rely on.
    for (int i = 0; i < pgCount; ++i) {
        Pages[i] = new QWidget;
        Pages[i]->setObjectName(QString::fromLatin1(names[i]));
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(Pages[i]);
        pcDetail->addTab(scroll, captions[i]);
    }

    // Leaf page
    {
        auto* f = new QFormLayout(Pages[pgLeaf]);
        MMFolderTitle = Memo(f, QStringLiteral("MMFolderTitle"), QStringLiteral("Document Title:"));
        EdtSequenceNumber = Edit(f, QStringLiteral("EdtSequenceNumber"), QStringLiteral("Sequence:"));
        MMCTDSection = Memo(f, QStringLiteral("MMCTDSection"), QStringLiteral("Section Heading:"));
        // The status field shares its form row with a button, which Edit cannot build, so the row
        // widget and the label are put together by hand with the same "lb" naming.
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        EdtCurrentStatus = new QLineEdit;
        EdtCurrentStatus->setObjectName(QStringLiteral("EdtCurrentStatus"));
        EdtCurrentStatus->setReadOnly(true);
        btnLifecycleStatus = new QToolButton;
        btnLifecycleStatus->setObjectName(QStringLiteral("btnLifecycleStatus"));
        btnLifecycleStatus->setToolTip(QStringLiteral("View lifecycle"));
        h->addWidget(EdtCurrentStatus);
        h->addWidget(btnLifecycleStatus);
        auto* l = new QLabel(QStringLiteral("Lifecycle Status:"));
        l->setObjectName(QStringLiteral("lbEdtCurrentStatus"));
        f->addRow(l, row);
        MMRootPath = Memo(f, QStringLiteral("MMRootPath"), QStringLiteral("Application Path:"));
        MMRelativePath = Memo(f, QStringLiteral("MMRelativePath"), QStringLiteral("Relative Path:"));
        EdtFileSize = Edit(f, QStringLiteral("EdtFileSize"), QStringLiteral("File Size:"));
        EdtVerifyResult = Edit(f, QStringLiteral("EdtVerifyResult"), QStringLiteral("Checksum:"));
        connect(btnLifecycleStatus, &QToolButton::clicked, this, [this] { btnLifecycleStatusClick(); });
    }
    // Technical page
    {
        auto* f = new QFormLayout(Pages[pgECTD]);
        EdtOperation = Edit(f, QStringLiteral("EdtOperation"), QStringLiteral("operation:"));
        EdtFontLibrary = Edit(f, QStringLiteral("EdtFontLibrary"), QStringLiteral("font-library:"));
        EdtChecksum = Edit(f, QStringLiteral("EdtChecksum"), QStringLiteral("checksum:"));
        EdtOrigUrl = Edit(f, QStringLiteral("EdtOrigUrl"), QStringLiteral("modified-file:"));
        EdtApplicationVersion = Edit(f, QStringLiteral("EdtApplicationVersion"), QStringLiteral("app-version:"));
        EdtKeywords = Edit(f, QStringLiteral("EdtKeywords"), QStringLiteral("keywords:"));
        EdtLeafID = Edit(f, QStringLiteral("EdtLeafID"), QStringLiteral("ID:"));
        EdtVersion = Edit(f, QStringLiteral("EdtVersion"), QStringLiteral("version:"));
        EdtChecksumType = Edit(f, QStringLiteral("EdtChecksumType"), QStringLiteral("checksum-type:"));
        EdtXmlnsXlink = Edit(f, QStringLiteral("EdtXmlnsXlink"), QStringLiteral("xmlns:xlink:"));
        EdtlXlinkType = Edit(f, QStringLiteral("EdtlXlinkType"), QStringLiteral("xlink:type:"));
        EdtXlinkRole = Edit(f, QStringLiteral("EdtXlinkRole"), QStringLiteral("xlink:role:"));
        EdtXlinkHref = Edit(f, QStringLiteral("EdtXlinkHref"), QStringLiteral("xlink:href:"));
        EdtXlinkShow = Edit(f, QStringLiteral("EdtXlinkShow"), QStringLiteral("xlink:show:"));
        EdtXmlLang = Edit(f, QStringLiteral("EdtXmlLang"), QStringLiteral("xml:lang:"));
        EdtXlinkActuate = Edit(f, QStringLiteral("EdtXlinkActuate"), QStringLiteral("xlink:actuate:"));
    }
    // Study page
    {
        auto* v = new QVBoxLayout(Pages[pgStudy]);
        auto* f = new QFormLayout;
        v->addLayout(f);
        EdtStudyNumber = Edit(f, QStringLiteral("EdtStudyNumber"), QStringLiteral("Study ID: "));
        MMStudyTitle = Memo(f, QStringLiteral("MMStudyTitle"), QStringLiteral("Study Title: "));
        const QStringList cols{QStringLiteral("Name"), QStringLiteral("InfoType"), QStringLiteral("Value")};
        lvFileTags = ReportList(QStringLiteral("lvFileTags"), cols);
        lvProperties = ReportList(QStringLiteral("lvProperties"), cols);
        v->addWidget(new QLabel(QStringLiteral("Leaf-Tags")));
        v->addWidget(lvFileTags);
        v->addWidget(new QLabel(QStringLiteral("Properties")));
        v->addWidget(lvProperties);
        // A click sorts through the handlers connected below, not through Qt's sorting, which
        // ReportList switched off.
        lvFileTags->header()->setSectionsClickable(true);
        lvProperties->header()->setSectionsClickable(true);
        connect(lvFileTags->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvFileTagsColumnClick(c); });
        connect(lvProperties->header(), &QHeaderView::sectionClicked, this,
                [this](int c) { lvPropertiesColumnClick(c); });
    }
    // EAEU page
    {
        auto* f = new QFormLayout(Pages[pgEAEULeaf]);
        // EAEUEdits is filled in this order and later addressed by position only.
        // FillLeafProperties lists its values in the same order, so a field added, removed or
        // moved here must change there too, or values land beside the wrong labels.
        static const char* const fields[][2] = {
            {"RegistrationFileIndicator", "Registration File Indicator:"}, {"DocId", "Doc Id:"},
            {"DocName", "Doc Name:"}, {"DrugRegistrationDocCode", "Drug Registration Doc Code:"},
            {"DrugRegistrationDocName", "Drug Registration Doc Name:"},
            {"DrugRegistrationFileCode", "Drug Registration File Code:"},
            {"DrugRegistrationFileName", "Drug Registration File Name:"}, {"DocCreationDate", "Doc Creation Date:"},
            {"DocValidityDate", "Doc Validity Date:"}, {"BusinessEntityName", "Business Entity Name:"},
            {"DrugAttributeEnumText", "Drug Attribute Enum Text:"}, {"AnyDetails", "Any Details:"},
            {"SubmissionSequence", "Submission Sequence:"}, {"OperationAtribute", "Operation Atribute:"}};
        for (const auto& fl : fields)
            EAEUEdits << Edit(f, QStringLiteral("edtEAEU") + QString::fromLatin1(fl[0]), QString::fromLatin1(fl[1]));
    }
    // Envelope pages, from their row tables
    for (const TEnvelopePageDesc* d : EnvelopePageDescs())
        BuildEnvelopePage(*this, *d);
    // These members are shortcuts to controls the row tables created, so the lookups have to
    // follow the loop above. The combos are still empty when connected.
    lbATC = EnvelopeLabels.value(QStringLiteral("EdtEuAtc"));
    edtATC = EnvelopeControl<QLineEdit>(QStringLiteral("EdtEuAtc"));
    countryList = EnvelopeControl<QComboBox>(QStringLiteral("countryList"));
    cbbGCCountryList = EnvelopeControl<QComboBox>(QStringLiteral("cbbGCCountryList"));
    connect(countryList, &QComboBox::currentIndexChanged, this, [this] { countryListChange(); });
    connect(cbbGCCountryList, &QComboBox::currentIndexChanged, this, [this] { cbbGCCountryListChange(); });

    auto* bottom = new QHBoxLayout;
    lbContainerFile = new QLabel(QStringLiteral("Container File"));
    lbContainerFile->setObjectName(QStringLiteral("lbContainerFile"));
    lbContainerFile->hide();
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button it also reacts to Enter.
    btnOK->setDefault(true);
    bottom->addWidget(lbContainerFile);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    top->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Closes the dialog half a second after the lifecycle view is opened. It repeats by design of
    // its settings, so the timeout handler stops it itself.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Hides tabs instead of removing them, which keeps the page constants valid as tab indices. Fill
// functions call this first and then reveal what they need.
void TFrmDetail::HideAllPages()
{
    for (int i = 0; i < pgCount; ++i)
        pcDetail->setTabVisible(i, false);
}

void TFrmDetail::ShowPage(int index, bool visible) { pcDetail->setTabVisible(index, visible); }

// Runs the form's own preparation on each show event, after the base class has handled it. The
// fields are already filled by then, so FormShow must not clear them.
void TFrmDetail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmDetail::FormShow()
{
    // The direction is shared by all dialogs, so it is reset here; otherwise a new dialog would
    // inherit the state left by the previous one.
    g_sortFirstState = true;
    // Without a parser the backbone counts as an application. For other backbone types the
    // lifecycle button is turned off; it is never turned on here, so a disabled state set during
    // filling survives.
    const TBackboneType bt = DmParse ? DmParse->BackboneInfoManager->BackboneType : btApplication;
    if (bt != btApplication)
        btnLifecycleStatus->setEnabled(false);
    lbATC->hide();
    // The caption is read before the language module relabels the form, because filling has
    // already put a specific title there. It is written back unless it is still the design caption
    // "Properties", in which case the translated one stands.
    edtATC->hide();
    // The opener's caption stays (the language file names only the design caption).
    const QString caption = windowTitle();
    // The second family is used where the first is not installed.
    QFont f = MMCTDSection->font();
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    MMCTDSection->setFont(f);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    if (caption != QLatin1String("Properties"))
        setWindowTitle(caption);
    ApplyPositionItems(this);
}

void TFrmDetail::SortList(QTreeWidget* list, int column)
{
    SortRowsBySizeTexts(list, column, g_sortFirstState);
}

void TFrmDetail::lvFileTagsColumnClick(int column) { SortList(lvFileTags, column); }
void TFrmDetail::lvPropertiesColumnClick(int column) { SortList(lvProperties, column); }

// Collects the rows for the revision view from the leaf's lifecycle list. A null leaf gives no
// rows, and without a parser the region is passed as an empty string.
TLifecycleRows TFrmDetail::LifecycleRows(TLeafInfo* leaf)
{
    if (!leaf)
        return {};
    const QString region = DmParse ? DmParse->ApplicationInfo->Region : QString();
    return BuildLifecycleRows(GetLifecycleLeafList(leaf), leaf, region, false);
}

// Opens the revision view and then lets this dialog go away. LeafInfo is set only when
// FillLeafProperties ran through for a leaf, so a dialog describing a bare file does nothing here.
void TFrmDetail::btnLifecycleStatusClick()
{
    if (!LeafInfo)
        return;
    PropertiesHost()->ShowRevisions(vstTree, LifecycleRows(LeafInfo));
    // Closing is delayed by the timer's 500 ms instead of happening inside the click. Once the
    // modal loop ends, ShowLeafProperties brings the revision view to the front.
    Timer1->start();
}

void TFrmDetail::Timer1Timer()
{
    // The timer is not single-shot, so without this stop it would fire again every 500 ms.
    Timer1->stop();
    close();
}

// Fills the dialog in one of two ways. With no leaf, or with a non-empty path, only the root,
// relative path and size of that file are shown and the function returns early. Otherwise the
// leaf's properties are filled in, and later steps deliberately overwrite earlier ones: a delete
// operation clears the size, and the EAEU region clears the paths and the checksum result.
void FillLeafProperties(TFrmDetail& frm, TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path,
                        TSTFLeafInfo* studyLeaf, TSTFDocContent* content)
{
    const QString region = DmParse ? DmParse->ApplicationInfo->Region : QString();
    const bool eaeu = region == QLatin1String("eaeu");
    frm.HideAllPages();
    // The EAEU region gets its own page in place of the technical one and opens on it; other
    // regions open on the leaf page.
    if (!eaeu) {
        frm.ShowPage(TFrmDetail::pgLeaf);
        frm.ShowPage(TFrmDetail::pgECTD);
        frm.pcDetail->setCurrentIndex(TFrmDetail::pgLeaf);
    } else {
        frm.ShowPage(TFrmDetail::pgEAEULeaf);
        frm.ShowPage(TFrmDetail::pgLeaf);
        frm.pcDetail->setCurrentIndex(TFrmDetail::pgEAEULeaf);
    }
    const TProtocolType protocol = DmParse ? DmParse->HandshakeMsgProtocolType : ptNone;
    const bool online = MainWindowServices()->IsHandShakeProtocol();

    // A path takes precedence even when a leaf is passed as well.
    if (!leaf || !path.isEmpty()) {
        frm.MMRootPath->clear();
        frm.MMRelativePath->clear();
        frm.EdtFileSize->clear();
        QString root = DmParse ? GetParentFolderPath(DmParse->BackboneInfoManager->BackbonePath) : QString();
        root.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Removes however many slashes the folder ends with and adds exactly one, so
        // "C:\Docs\app\" becomes "C:/Docs/app/". That single trailing slash is what lets
        // RelativeToRoot cut at a folder boundary. With no parser the root ends up as just "/".
        while (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        root += QLatin1Char('/');
        frm.MMRootPath->setPlainText(root);
        frm.MMRelativePath->setPlainText(RelativeToRoot(path, root));
        QString file = path;
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A file that cannot be found leaves the size blank here, unlike the leaf case below,
        // which reports it in red.
        if (QFileInfo(file).isFile()) {
            frm.EdtFileSize->setText(FileSizeText(file));
            SetTextColour(frm.EdtFileSize, Qt::black);
        }
        return;
    }

    // Stores the freshly computed status in the leaf itself, not just in the dialog. It has to
    // come before the icon, the button state and the status text, which all read it.
    leaf->Status = GetLeafLifecycleStatus(leaf);
    frm.LeafInfo = leaf;
    frm.vstTree = tree;
    frm.btnLifecycleStatus->setIcon(QIcon(PropertiesHost()->TreeImage(leaf->Status)));
    // A leaf that was added as new and is still current gets no lifecycle view. FormShow can
    // disable the button for other reasons but does not undo this.
    if (leaf->operation == QLatin1String("new") && leaf->Status == lcsCurrent)
        frm.btnLifecycleStatus->setEnabled(false);

    const QString seq = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
    // Because this title differs from "Properties", FormShow keeps it when the form is translated.
    // With sequence 0003 and ID n12 it ends in " - 0003: n12"; a leaf without a submission leaves
    // the sequence part empty.
    frm.setWindowTitle(Str("msg.mainunit.leaf.doc.properties") + QStringLiteral(" - ") + seq + QStringLiteral(": ") +
                       leaf->ID);
    frm.EdtSequenceNumber->setText(seq);
    frm.EdtLeafID->setText(leaf->ID);
    frm.MMFolderTitle->setPlainText(leaf->title);
    frm.MMCTDSection->setPlainText(SectionHeadingOf(tree, leaf));

    // Cuts the relative path off the end of the url by length alone: "D:/app/0001/m1/a.pdf" has 20
    // characters and "0001/m1/a.pdf" has 13, leaving the first 7, "D:/app/". The lower bound of 0
    // matters because QString::left returns the whole string for a negative count.
    QString appPath = leaf->url.left(std::max(0, int(leaf->url.size() - leaf->relativePath.size())));
    // For online documents fetched over the web and lying outside the added sequences, the
    // application path comes from the callback URL without its last three characters. A
    // 30-character URL gives its first 27; one shorter than three gives an empty path.
    if (online) {
        const THandshakeMsg* msg = OnlineContext().HandshakeMsg;
        if (msg && msg->FnGetDocument && msg->FnGetDocument->ProtocolType == ptWWW &&
            IsOutsideAddedSequences(leaf->url))
            appPath = msg->FnGetDocument->CallbackFnURL.left(
                std::max(0, int(msg->FnGetDocument->CallbackFnURL.size()) - 3));
    }
    frm.MMRootPath->setPlainText(appPath);
    frm.MMRelativePath->setPlainText(leaf->relativePath);

    QString file = leaf->url;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // For online EAEU submissions the size is taken from the copy under the cached documents
    // folder, since that is the file looked up on disk. The paths shown on the page are not
    // affected by this.
    if (eaeu && online && DmParse)
        file = DmParse->CachedDocsPath + leaf->relativePath;
    if (QFileInfo(file).isFile()) {
        frm.EdtFileSize->setText(FileSizeText(file));
        SetTextColour(frm.EdtFileSize, Qt::black);
    } else {
        // With the web protocol an absent local file is not reported as missing; the field just
        // stays blank.
        SetTextColour(frm.EdtFileSize, Qt::red);
        frm.EdtFileSize->setText(protocol != ptWWW ? Str("msg.mainunit.file.not.found") : QString());
    }

    // This must follow the size lookup: a delete operation has no document of its own to describe,
    // so any size or "not found" text set above is wiped and the status reads as not applicable.
    if (leaf->operation != QLatin1String("delete")) {
        frm.EdtCurrentStatus->setText(GetLifecycleStatusStr(leaf->Status));
    } else {
        frm.EdtFileSize->clear();
        frm.EdtCurrentStatus->setText(Str("str.na"));
    }

    frm.EdtOperation->setText(leaf->operation);
    frm.EdtFontLibrary->setText(leaf->font_library);
    frm.EdtChecksum->setText(leaf->checksum);
    frm.EdtOrigUrl->setText(leaf->modified_file);
    frm.EdtApplicationVersion->setText(leaf->application_version);
    frm.EdtKeywords->setText(leaf->keywords);
    frm.EdtVersion->setText(leaf->version);
    frm.EdtChecksumType->setText(leaf->checksum_type);
    frm.EdtXmlnsXlink->setText(leaf->xmlns_xlink);
    frm.EdtlXlinkType->setText(leaf->xlink_type);
    frm.EdtXlinkRole->setText(leaf->xlink_role);
    frm.EdtXlinkHref->setText(leaf->xlink_href);
    frm.EdtXlinkShow->setText(leaf->xlink_show);
    frm.EdtXmlLang->setText(leaf->xml_lang);
    frm.EdtXlinkActuate->setText(leaf->xlink_actuate);
    frm.EdtOrigUrl->show();
    frm.lbContainerFile->setText(leaf->containerFile);

    const auto addRow = [](QTreeWidget* list, const QString& a, const QString& b, const QString& c) {
        auto* it = new QTreeWidgetItem(list);
        it->setText(0, a);
        it->setText(1, b);
        it->setText(2, c);
    };
    // Study data can come from the caller's study leaf or from the leaf's own study section. If
    // both are present, the second block replaces the study number and title, while its tags and
    // properties are appended below the rows already added.
    if (studyLeaf && content) {
        frm.ShowPage(TFrmDetail::pgStudy);
        frm.EdtStudyNumber->setText(studyLeaf->STFStudyID);
        frm.MMStudyTitle->setPlainText(studyLeaf->STFTitle);
        for (const TSTFFileTag* t : content->STFFileTagList)
            if (t)
                addRow(frm.lvFileTags, t->Name, t->InfoType, t->Value);
        for (const TSTFProperty* p : content->STFPropertyList)
            if (p)
                addRow(frm.lvProperties, p->Name, p->InfoType, p->Value);
    }
    if (leaf->StudySection) {
        frm.ShowPage(TFrmDetail::pgStudy);
        frm.EdtStudyNumber->setText(leaf->StudySection->StudyID);
        frm.MMStudyTitle->setPlainText(leaf->StudySection->StudyTitle);
        for (const TSTFFileTag* t : leaf->STFFileTagList)
            if (t)
                addRow(frm.lvFileTags, t->Name, t->InfoType, t->Value);
        for (const TSTFProperty* p : leaf->STFPropertyList)
            if (p)
                addRow(frm.lvProperties, p->Name, p->InfoType, p->Value);
    }

    // A result in the host's verification list wins over the status held by the leaf. Entries are
    // matched by url and the first match is used; the list itself may be null.
    const TLeafInfo* verified = nullptr;
    if (const QList<TLeafInfo*>* list = PropertiesHost()->VerifyLeafInfoList())
        for (const TLeafInfo* v : *list)
            if (v && v->url == leaf->url) {
                verified = v;
                break;
            }
    // With the web protocol and no entry in the list, the field is left empty instead of showing
    // the leaf's own status.
    if (verified)
        frm.EdtVerifyResult->setText(GetVerifyStatusText(verified->ChecksumVerifyStatus));
    else if (protocol != ptWWW)
        frm.EdtVerifyResult->setText(GetVerifyStatusText(leaf->ChecksumVerifyStatus));

    if (eaeu) {
        const TLeafEAEUInfo& e = leaf->EAEU();
        // The order must match the field table in the constructor, because the loop pairs values
        // and edits by index alone.
        const QString values[] = {e.RegistrationFileIndicator, e.DocId, e.DocName, e.DrugRegistrationDocCode,
                                  e.DrugRegistrationDocName, e.DrugRegistrationFileCode, e.DrugRegistrationFileName,
                                  e.DocCreationDate, e.DocValidityDate, e.BusinessEntityName, e.DrugAttributeEnumText,
                                  e.AnyDetails, e.SubmissionSequence, e.OperationAtribute};
        for (int i = 0; i < frm.EAEUEdits.size(); ++i)
            frm.EAEUEdits[i]->setText(values[i]);
        // The general code above has already filled these fields, so they can only be blanked for
        // EAEU here at the end.
        frm.MMRootPath->clear();
        frm.MMRelativePath->clear();
        frm.EdtVerifyResult->clear();
    }
}

namespace {
// The single point where a dialog is displayed. An installed hook replaces exec completely, and it
// is then up to the hook whether the dialog is shown and FormShow runs.
void RunModal(TFrmDetail& frm)
{
    if (FrmDetailShowHook())
        FrmDetailShowHook()(frm);
    else
        frm.exec();
}
} // namespace

// Blocks until the dialog closes, then raises the revision view if one is showing. That is how the
// view opened by the lifecycle button ends up in front after the timer closes the dialog.
void ShowLeafProperties(TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path, TSTFLeafInfo* studyLeaf,
                        TSTFDocContent* content)
{
    TFrmDetail frm;
    FillLeafProperties(frm, tree, leaf, path, studyLeaf, content);
    RunModal(frm);
    if (PropertiesHost()->RevisionsShowing())
        PropertiesHost()->BringRevisionsToFront();
}

// Maps an envelope kind to its tab. Versions of one region share a tab, such as GC10 and GC11, and
// CH shares the one used by the EU versions. None maps to -1, meaning there is no page.
int EnvelopePageIndex(TEnvelopePage page)
{
    switch (page) {
    case TEnvelopePage::US: return TFrmDetail::pgSubmInfo;
    case TEnvelopePage::EU20:
    case TEnvelopePage::EU30:
    case TEnvelopePage::CH: return TFrmDetail::pgEnvelopes;
    case TEnvelopePage::CA: return TFrmDetail::pgSubmissionInfo;
    case TEnvelopePage::JP: return TFrmDetail::pgJP;
    case TEnvelopePage::GC10:
    case TEnvelopePage::GC11: return TFrmDetail::pgGCSubmission;
    case TEnvelopePage::ZA10:
    case TEnvelopePage::ZA21: return TFrmDetail::pgZASubmission;
    case TEnvelopePage::AU: return TFrmDetail::pgAUSubmission;
    case TEnvelopePage::TH092:
    case TEnvelopePage::TH10: return TFrmDetail::pgTHSubmission;
    case TEnvelopePage::JO10: return TFrmDetail::pgJOSubmission;
    case TEnvelopePage::CN: return TFrmDetail::pgCNSubmission;
    case TEnvelopePage::KR: return TFrmDetail::pgKRSubmissionInfo;
    case TEnvelopePage::TW: return TFrmDetail::pgTWEnvelopes;
    case TEnvelopePage::None: break;
    }
    return -1;
}

// Empties the controls of one table by their actual widget type. A name that was never built gives
// a null widget, which fails each cast and is skipped. The country switch is left alone.
void TFrmDetail::ClearEnvelopeRows(const TEnvelopePageDesc& desc)
{
    for (const TEnvelopeRow& row : desc.Rows) {
        QWidget* w = EnvelopeControls.value(QString::fromLatin1(row.Control));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->clear();
        else if (auto* l = qobject_cast<QListWidget*>(w))
            l->clear();
    }
    for (const TEnvelopeList& list : desc.Lists)
        if (auto* t = EnvelopeControl<QTreeWidget>(QString::fromLatin1(list.Control)))
            t->clear();
}

// Writes one envelope's values into the controls of its page. With countries set, the country
// switch is refilled as well, which is meant for the first fill only; an unknown page changes
// nothing.
void TFrmDetail::ApplyEnvelopeValues(const TEnvelopePageValues& values, bool countries)
{
    const TEnvelopePageDesc* desc = EnvelopePageDesc(values.Page);
    if (!desc)
        return;
    // Clearing first keeps text of the previous country from remaining in rows that the new
    // envelope does not supply, and keeps list rows from piling up.
    ClearEnvelopeRows(*desc);
    // The widget type decides how several lines are combined: the lines "A" and "B" become "A B"
    // in a line edit, two lines in a memo and two items in a list box.
    for (const TEnvelopeRowValue& row : values.Rows) {
        QWidget* w = EnvelopeControls.value(row.Control);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(row.Lines.join(QLatin1Char(' ')));
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->setPlainText(row.Lines.join(QLatin1Char('\n')));
        else if (auto* l = qobject_cast<QListWidget*>(w))
            l->addItems(row.Lines);
        // Visibility is set on every pass, so a row hidden for one envelope reappears when the
        // next one wants it. The label follows its control.
        if (w)
            w->setVisible(row.Visible);
        if (QLabel* l = EnvelopeLabels.value(row.Control))
            l->setVisible(row.Visible);
    }
    for (const TEnvelopeListValue& list : values.Lists) {
        auto* t = EnvelopeControl<QTreeWidget>(list.Control);
        if (!t)
            continue;
        t->setHeaderLabels(list.Columns);
        for (const QStringList& cells : list.Rows) {
            auto* it = new QTreeWidgetItem(t);
            for (int c = 0; c < cells.size(); ++c)
                it->setText(c, cells[c]);
        }
    }
    // The EU page's ATC row stays hidden for every envelope.
    if (lbATC)
        lbATC->hide();
    if (edtATC)
        edtATC->hide();
    // Refilling during a country change would reset the selection to the first entry and discard
    // the user's choice, hence the flag.
    if (countries && desc->CountryList)
        if (auto* combo = EnvelopeControl<QComboBox>(QString::fromLatin1(desc->CountryList))) {
            // Clearing, filling and selecting would each be able to emit currentIndexChanged and
            // re-enter the change handlers, which apply values themselves. The blocker silences
            // the combo until the end of this scope.
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItems(values.Countries);
            combo->setCurrentIndex(0);
        }
}

// Toggles the three TH rows together with their labels. Names without a control or label are
// skipped.
void TFrmDetail::ShowTHLicenseeRows(bool visible)
{
    for (const char* name : {"edtTHLicenseeType", "edtTHLicenseeName", "edtTHContactEmail"}) {
        if (QWidget* w = EnvelopeControls.value(QString::fromLatin1(name)))
            w->setVisible(visible);
        if (QLabel* l = EnvelopeLabels.value(QString::fromLatin1(name)))
            l->setVisible(visible);
    }
}

namespace {

// The switch's envelope, read by its own class; the page of that class, or None.
TEnvelopePage SwitchPage(const TSubmissionInfo* subm, TEnvelopePage page, int index)
{
    // An index outside the list, such as the -1 of an empty combo, yields a null record and
    // therefore None, so the change handlers do nothing.
    const TEnvelopeRecord* r = CountryEnvelopes(subm, page).value(index);
    return r ? PageOfEnvelope(r, TEnvelopePage::None) : TEnvelopePage::None;
}

} // namespace

// Reacts to the country switch of the shared envelope tab. Nothing happens before FillEnvelopePage
// has stored the submission, or when its region is not "eu".
void TFrmDetail::countryListChange()
{
    if (!InternalSubmInfo || InternalSubmInfo->Region != QLatin1String("eu"))
        return;
    const int index = countryList->currentIndex();
    // EU20 only tells which group of envelopes to look in. The record found decides the version,
    // so countries in one submission can lead to either branch.
    switch (SwitchPage(InternalSubmInfo, TEnvelopePage::EU20, index)) {
    case TEnvelopePage::EU20: ShowEU20Country(index); break;
    case TEnvelopePage::EU30: ShowEU30Country(index); break;
    default: break; // the "<none>" item, or no EU envelope at the index
    }
}

// Same scheme as countryListChange with GC10 as the lookup page, but without a region test.
void TFrmDetail::cbbGCCountryListChange()
{
    if (!InternalSubmInfo)
        return;
    const int index = cbbGCCountryList->currentIndex();
    switch (SwitchPage(InternalSubmInfo, TEnvelopePage::GC10, index)) {
    case TEnvelopePage::GC10: ShowGC10Country(index); break;
    case TEnvelopePage::GC11: ShowGC11Country(index); break;
    default: break;
    }
}

// Passes false so the switch that triggered the change keeps its entries and selection. The three
// functions below differ only in the envelope version they read.
void TFrmDetail::ShowEU20Country(int index)
{
    ApplyEnvelopeValues(EnvelopePageValues(InternalSubmInfo, TEnvelopePage::EU20, index), false);
}
void TFrmDetail::ShowEU30Country(int index)
{
    ApplyEnvelopeValues(EnvelopePageValues(InternalSubmInfo, TEnvelopePage::EU30, index), false);
}
void TFrmDetail::ShowGC10Country(int index)
{
    ApplyEnvelopeValues(EnvelopePageValues(InternalSubmInfo, TEnvelopePage::GC10, index), false);
}
void TFrmDetail::ShowGC11Country(int index)
{
    ApplyEnvelopeValues(EnvelopePageValues(InternalSubmInfo, TEnvelopePage::GC11, index), false);
}

// Prepares the dialog for one envelope kind, starting with the envelope at index 0. If there is no
// page for it, the function returns with all tabs hidden and the submission not stored.
void FillEnvelopePage(TFrmDetail& frm, TSubmissionInfo* subm, TEnvelopePage page)
{
    frm.HideAllPages();
    const TEnvelopePageValues values = EnvelopePageValues(subm, page, 0);
    if (values.PageIndex < 0)
        return;
    // Stored for the country handlers, which read further envelopes from it while the dialog is
    // open. The submission is held by pointer and must outlive the dialog.
    frm.InternalSubmInfo = subm;
    frm.ShowPage(values.PageIndex);
    frm.pcDetail->setCurrentIndex(values.PageIndex);
    // The caption is a language key, not the text itself. The resulting title is later preserved
    // by FormShow.
    frm.setWindowTitle(Str(values.Caption.toLatin1().constData()));
    const bool ch = page == TEnvelopePage::CH;
    // The EU versions and CH live on the same tab as two group boxes, so exactly one of them is
    // shown. The country switch belongs to the EU side and is hidden for CH.
    if (values.PageIndex == TFrmDetail::pgEnvelopes) {
        QWidget* eu = frm.EnvelopeControls.value(QStringLiteral("gbEU"));
        QWidget* chGroup = frm.EnvelopeControls.value(QStringLiteral("gbCH"));
        eu->setVisible(!ch);
        chGroup->setVisible(ch);
        frm.countryList->setVisible(!ch);
        if (ch) {
            frm.countryList->lower();
        } else {
            eu->raise();
            frm.countryList->raise();
        }
    }
    // TH10 shows the licensee rows and TH092 hides them. This runs before the values are applied,
    // so a row delivered with its own visibility flag has the last word.
    if (page == TEnvelopePage::TH092 || page == TEnvelopePage::TH10)
        frm.ShowTHLicenseeRows(page == TEnvelopePage::TH10);
    frm.ApplyEnvelopeValues(values, true);
}

namespace {
// Builds a fresh dialog for each call and blocks until it closes, so no state carries over between
// submissions except the shared sort direction.
void ShowEnvelopePage(TSubmissionInfo* subm, TEnvelopePage page)
{
    TFrmDetail frm;
    FillEnvelopePage(frm, subm, page);
    RunModal(frm);
}
} // namespace

// Each of these wrappers opens a fixed page regardless of what the submission holds. Where a
// region has several versions, the ShowVersionPage callers further down choose between them.
void ShowUSPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::US); }
void ShowEU20Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::EU20); }
void ShowEU30Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::EU30); }
void ShowCAPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::CA); }
void ShowCHPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::CH); }
void ShowJPPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::JP); }
void ShowKRPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::KR); }
void ShowTWPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::TW); }
void ShowGC10Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::GC10); }
void ShowGC11Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::GC11); }
void ShowZA10Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::ZA10); }
void ShowZA21Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::ZA21); }
void ShowAUPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::AU); }
void ShowTH092Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::TH092); }
void ShowTH10Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::TH10); }
void ShowJO10Page(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::JO10); }
void ShowCNPage(TSubmissionInfo* subm) { ShowEnvelopePage(subm, TEnvelopePage::CN); }

namespace {
// Opens the page the dispatch chooses for the sequence when it is one of `pages`.
void ShowVersionPage(TSubmissionInfo* subm, std::initializer_list<std::pair<TEnvelopePage, void (*)(TSubmissionInfo*)>> pages)
{
    // The page is determined once and compared with the accepted ones. If it is not in the list,
    // nothing opens: a submission dispatched to CH and passed to ShowEUPage shows no dialog.
    const TEnvelopePage p = SubmissionPropertiesPage(subm);
    for (const auto& [page, show] : pages)
        if (p == page)
            show(subm);
}
} // namespace

void ShowEUPage(TSubmissionInfo* subm)
{
    ShowVersionPage(subm, {{TEnvelopePage::EU20, ShowEU20Page}, {TEnvelopePage::EU30, ShowEU30Page}});
}
void ShowGCPage(TSubmissionInfo* subm)
{
    ShowVersionPage(subm, {{TEnvelopePage::GC10, ShowGC10Page}, {TEnvelopePage::GC11, ShowGC11Page}});
}
// With a single accepted version the dispatch acts purely as a filter: the page opens for JO10 and
// for nothing else.
void ShowJOPage(TSubmissionInfo* subm) { ShowVersionPage(subm, {{TEnvelopePage::JO10, ShowJO10Page}}); }
void ShowZAPage(TSubmissionInfo* subm)
{
    ShowVersionPage(subm, {{TEnvelopePage::ZA10, ShowZA10Page}, {TEnvelopePage::ZA21, ShowZA21Page}});
}
void ShowTHPage(TSubmissionInfo* subm)
{
    ShowVersionPage(subm, {{TEnvelopePage::TH092, ShowTH092Page}, {TEnvelopePage::TH10, ShowTH10Page}});
}
