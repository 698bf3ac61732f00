#include "properties/frmdetail.h"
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

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
        const auto holds = [&](PVirtualNode n) {
            const TItemNodeInfo* r = n ? tree->GetNodeData<TItemNodeInfo>(n) : nullptr;
            return r && r->LeafInfo == leaf;
        };
        PVirtualNode node = holds(tree->FocusedNode()) ? tree->FocusedNode() : nullptr;
        for (PVirtualNode n = tree->GetFirst(); !node && n; n = tree->GetNext(n))
            if (holds(n))
                node = n;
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

QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

// The shared sort direction of the report lists: true sorts as the common
// comparer orders, false the other way.
bool g_sortFirstState = true;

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

QTreeWidget* ReportList(const QString& name, const QStringList& columns)
{
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSortingEnabled(false);
    return list;
}

void SetTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QString FileSizeText(const QString& file) { return FormatFileSizeText(file); }

} // namespace

std::function<void(TFrmDetail&)>& FrmDetailShowHook()
{
    static std::function<void(TFrmDetail&)> hook;
    return hook;
}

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

TFrmDetail::TFrmDetail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDetail"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(577, 496);

    auto* top = new QVBoxLayout(this);
    pcDetail = new QTabWidget;
    pcDetail->setObjectName(QStringLiteral("pcDetail"));
    top->addWidget(pcDetail);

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
    for (int i = 0; i < pgCount; ++i) {
        Pages[i] = new QWidget;
        Pages[i]->setObjectName(QString::fromLatin1(names[i]));
        pcDetail->addTab(Pages[i], captions[i]);
    }

    // Leaf page
    {
        auto* f = new QFormLayout(Pages[pgLeaf]);
        MMFolderTitle = Memo(f, QStringLiteral("MMFolderTitle"), QStringLiteral("Document Title:"));
        EdtSequenceNumber = Edit(f, QStringLiteral("EdtSequenceNumber"), QStringLiteral("Sequence:"));
        MMCTDSection = Memo(f, QStringLiteral("MMCTDSection"), QStringLiteral("Section Heading:"));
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
        lvFileTags->header()->setSectionsClickable(true);
        lvProperties->header()->setSectionsClickable(true);
        connect(lvFileTags->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvFileTagsColumnClick(c); });
        connect(lvProperties->header(), &QHeaderView::sectionClicked, this,
                [this](int c) { lvPropertiesColumnClick(c); });
    }
    // EAEU page
    {
        auto* f = new QFormLayout(Pages[pgEAEULeaf]);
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
    // Envelope pages: a field list each
    for (int i : {pgSubmInfo, pgEnvelopes, pgSubmissionInfo, pgJP, pgGCSubmission, pgZASubmission, pgAUSubmission,
                  pgTHSubmission, pgJOSubmission, pgCNSubmission, pgKRSubmissionInfo, pgTWEnvelopes}) {
        auto* v = new QVBoxLayout(Pages[i]);
        EnvelopeFields[i] = ReportList(QStringLiteral("tvEnvelopeFields%1").arg(i),
                                       {QStringLiteral("Name"), QStringLiteral("Value")});
        EnvelopeFields[i]->setRootIsDecorated(true);
        v->addWidget(EnvelopeFields[i]);
        if (i == pgEnvelopes) {
            lbATC = new QLabel(QStringLiteral("ATC:"));
            lbATC->setObjectName(QStringLiteral("lbATC"));
            edtATC = new QLineEdit;
            edtATC->setObjectName(QStringLiteral("edtATC"));
            edtATC->setReadOnly(true);
            v->addWidget(lbATC);
            v->addWidget(edtATC);
        }
    }

    auto* bottom = new QHBoxLayout;
    lbContainerFile = new QLabel(QStringLiteral("Container File"));
    lbContainerFile->setObjectName(QStringLiteral("lbContainerFile"));
    lbContainerFile->hide();
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    bottom->addWidget(lbContainerFile);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    top->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFrmDetail::HideAllPages()
{
    for (int i = 0; i < pgCount; ++i)
        pcDetail->setTabVisible(i, false);
}

void TFrmDetail::ShowPage(int index, bool visible) { pcDetail->setTabVisible(index, visible); }

void TFrmDetail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmDetail::FormShow()
{
    g_sortFirstState = true;
    const TBackboneType bt = DmParse ? DmParse->BackboneInfoManager->BackboneType : btApplication;
    if (bt != btApplication)
        btnLifecycleStatus->setEnabled(false);
    lbATC->hide();
    edtATC->hide();
    QFont f = MMCTDSection->font();
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    MMCTDSection->setFont(f);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
}

void TFrmDetail::SortList(QTreeWidget* list, int column)
{
    QList<QTreeWidgetItem*> items;
    while (list->topLevelItemCount() > 0)
        items << list->takeTopLevelItem(0);
    const auto texts = [&](const QTreeWidgetItem* it) {
        QStringList t;
        for (int c = 0; c < list->columnCount(); ++c)
            t << it->text(c);
        return t;
    };
    const bool first = g_sortFirstState;
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int r = CompareSizeTexts(texts(a), texts(b), column);
        return first ? r < 0 : r > 0;
    });
    list->addTopLevelItems(items);
    g_sortFirstState = !g_sortFirstState;
}

void TFrmDetail::lvFileTagsColumnClick(int column) { SortList(lvFileTags, column); }
void TFrmDetail::lvPropertiesColumnClick(int column) { SortList(lvProperties, column); }

TLifecycleRows TFrmDetail::LifecycleRows(TLeafInfo* leaf)
{
    if (!leaf)
        return {};
    const QString region = DmParse ? DmParse->ApplicationInfo->Region : QString();
    return BuildLifecycleRows(GetLifecycleLeafList(leaf), leaf, region, false);
}

void TFrmDetail::btnLifecycleStatusClick()
{
    if (!LeafInfo)
        return;
    PropertiesHost()->ShowRevisions(vstTree, LifecycleRows(LeafInfo));
    Timer1->start();
}

void TFrmDetail::Timer1Timer()
{
    Timer1->stop();
    close();
}

void FillLeafProperties(TFrmDetail& frm, TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path,
                        TSTFLeafInfo* studyLeaf, TSTFDocContent* content)
{
    const QString region = DmParse ? DmParse->ApplicationInfo->Region : QString();
    const bool eaeu = region == QLatin1String("eaeu");
    frm.HideAllPages();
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

    if (!leaf || !path.isEmpty()) {
        frm.MMRootPath->clear();
        frm.MMRelativePath->clear();
        frm.EdtFileSize->clear();
        QString root = DmParse ? GetParentFolderPath(DmParse->BackboneInfoManager->BackbonePath) : QString();
        root.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        root += QLatin1Char('/');
        frm.MMRootPath->setPlainText(root);
        frm.MMRelativePath->setPlainText(RelativeToRoot(path, root));
        QString file = path;
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo(file).isFile()) {
            frm.EdtFileSize->setText(FileSizeText(file));
            SetTextColour(frm.EdtFileSize, Qt::black);
        }
        return;
    }

    leaf->Status = GetLeafLifecycleStatus(leaf);
    frm.LeafInfo = leaf;
    frm.vstTree = tree;
    frm.btnLifecycleStatus->setIcon(QIcon(PropertiesHost()->TreeImage(leaf->Status)));
    if (leaf->operation == QLatin1String("new") && leaf->Status == lcsCurrent)
        frm.btnLifecycleStatus->setEnabled(false);

    const QString seq = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
    frm.setWindowTitle(Str("msg.mainunit.leaf.doc.properties") + QStringLiteral(" - ") + seq + QStringLiteral(": ") +
                       leaf->ID);
    frm.EdtSequenceNumber->setText(seq);
    frm.EdtLeafID->setText(leaf->ID);
    frm.MMFolderTitle->setPlainText(leaf->title);
    frm.MMCTDSection->setPlainText(SectionHeadingOf(tree, leaf));

    QString appPath = leaf->url.left(std::max(0, int(leaf->url.size() - leaf->relativePath.size())));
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
    if (eaeu && online && DmParse)
        file = DmParse->CachedDocsPath + leaf->relativePath;
    if (QFileInfo(file).isFile()) {
        frm.EdtFileSize->setText(FileSizeText(file));
        SetTextColour(frm.EdtFileSize, Qt::black);
    } else {
        SetTextColour(frm.EdtFileSize, Qt::red);
        frm.EdtFileSize->setText(protocol != ptWWW ? Str("msg.mainunit.file.not.found") : QString());
    }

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

    const TLeafInfo* verified = nullptr;
    if (const QList<TLeafInfo*>* list = PropertiesHost()->VerifyLeafInfoList())
        for (const TLeafInfo* v : *list)
            if (v && v->url == leaf->url) {
                verified = v;
                break;
            }
    if (verified)
        frm.EdtVerifyResult->setText(GetVerifyStatusText(verified->ChecksumVerifyStatus));
    else if (protocol != ptWWW)
        frm.EdtVerifyResult->setText(GetVerifyStatusText(leaf->ChecksumVerifyStatus));

    if (eaeu) {
        const QString values[] = {leaf->RegistrationFileIndicator, leaf->DocId, leaf->DocName,
                                  leaf->DrugRegistrationDocCode, leaf->DrugRegistrationDocName,
                                  leaf->DrugRegistrationFileCode, leaf->DrugRegistrationFileName,
                                  leaf->DocCreationDate, leaf->DocValidityDate, leaf->BusinessEntityName,
                                  leaf->DrugAttributeEnumText, leaf->AnyDetails, leaf->SubmissionSequence,
                                  leaf->OperationAtribute};
        for (int i = 0; i < frm.EAEUEdits.size(); ++i)
            frm.EAEUEdits[i]->setText(values[i]);
        frm.MMRootPath->clear();
        frm.MMRelativePath->clear();
        frm.EdtVerifyResult->clear();
    }
}

namespace {
void RunModal(TFrmDetail& frm)
{
    if (FrmDetailShowHook())
        FrmDetailShowHook()(frm);
    else
        frm.exec();
}
} // namespace

void ShowLeafProperties(TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path, TSTFLeafInfo* studyLeaf,
                        TSTFDocContent* content)
{
    TFrmDetail frm;
    FillLeafProperties(frm, tree, leaf, path, studyLeaf, content);
    RunModal(frm);
    if (PropertiesHost()->RevisionsShowing())
        PropertiesHost()->BringRevisionsToFront();
}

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

namespace {
void AddRecordFields(QTreeWidgetItem* parent, QTreeWidget* list, TEnvelopeRecord& rec, int depth)
{
    if (depth > 16)
        return;
    const auto item = [&](const QString& name, const QString& value) {
        auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
        it->setText(0, name);
        it->setText(1, value);
        return it;
    };
    for (const TFieldDesc* f : rec.Fields().AllFields()) {
        const QString name = QString::fromLatin1(f->Name);
        switch (f->Kind) {
        case TFieldKind::Text: item(name, *f->Text(rec)); break;
        case TFieldKind::TextList: item(name, f->TextList(rec)->join(QStringLiteral(", "))); break;
        case TFieldKind::Integer: item(name, QString::number(*f->Integer(rec))); break;
        case TFieldKind::Boolean: item(name, *f->Boolean(rec) ? QStringLiteral("true") : QStringLiteral("false")); break;
        case TFieldKind::Record:
            if (TEnvelopeRecord* n = f->Nested(rec))
                AddRecordFields(item(name, QString()), list, *n, depth + 1);
            break;
        case TFieldKind::RecordList:
            for (int i = 0; i < f->Count(rec); ++i)
                if (TEnvelopeRecord* n = f->Item(rec, i))
                    AddRecordFields(item(name, QString()), list, *n, depth + 1);
            break;
        }
    }
}
} // namespace

void FillEnvelopeFieldsPage(TFrmDetail& frm, TSubmissionInfo* subm, TEnvelopePage page)
{
    const int index = EnvelopePageIndex(page);
    frm.HideAllPages();
    if (index < 0 || !subm)
        return;
    frm.InternalSubmInfo = subm;
    frm.ShowPage(index);
    frm.pcDetail->setCurrentIndex(index);
    QTreeWidget* list = frm.EnvelopeFields[index];
    list->clear();
    QList<TEnvelopeRecord*> records;
    for (TEnvelopeRecord* r : subm->EnvelopeList)
        records << r;
    if (subm->JPHeader && !records.contains(subm->JPHeader.get()))
        records << subm->JPHeader.get();
    if (subm->TWEnvelope && !records.contains(subm->TWEnvelope.get()))
        records << subm->TWEnvelope.get();
    for (TEnvelopeRecord* r : records) {
        auto* top = new QTreeWidgetItem(list);
        top->setText(0, QString::fromLatin1(r->Fields().ClassName));
        AddRecordFields(top, list, *r, 0);
    }
    list->expandAll();
}

void ShowEnvelopeFieldsPage(TSubmissionInfo* subm, TEnvelopePage page)
{
    TFrmDetail frm;
    FillEnvelopeFieldsPage(frm, subm, page);
    RunModal(frm);
}
