/*
 * Collects the section records that carry property values, shows them in a modal window grouped by
 * sequence number, and exports them as HTML or as a workbook. ShowSectionAttributeList fills
 * ASectionList from the parsed model and runs the dialog; showing it turns that list into a
 * two-level tree. Row texts, images, clicks and both exports read the tree, so it has to be built
 * before any of them gives a result, while the proposed file name comes from ASectionList. The
 * records belong to the model, so list and tree are emptied together when the host reports that
 * the rows expire.
 */
#include "properties/frmsectionattr.h"

#include "core/exports/exportfile.h"
#include "core/exports/treeexports.h"
#include "core/exports/workbook.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/lang/savefiledialog.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/modelentries.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/propertieshost.h"
#include "treeviews/nodetests.h"
#include "treeviews/treeimages.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives an empty text while no language object exists, so the callers below need no check of their
// own.
QString Str(const char* key) { return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString(); }

// Each pointer is tested before the next one is followed; without a parsed application the answer
// is simply false.
bool IsJPRegion() { return DmParse && DmParse->ApplicationInfo && DmParse->ApplicationInfo->Region == QLatin1String("jp"); }

// "1. " before the name of a jp module-1 section.
QString JPPrefix(const TSectionInfo* s)
{
    // The whole && expression is the condition, so region and tag must both match; other names get
    // an empty prefix and can be joined to it unconditionally.
    return IsJPRegion() && s->TagName == QLatin1String("m1") ? QStringLiteral("1. ") : QString();
}

int Message(const QString& text, TMsgDlgType type)
{
    return ExportPrompts().MessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), type,
                                      TMsgDlgButtons{mbOK}, true);
}

// Fills the first "%s" only: "Cannot write %s" with "a.html" gives "Cannot write a.html". A format
// without the mark comes back unchanged, and a "%s" inside the argument is not filled again.
QString WithArg(const QString& format, const QString& arg)
{
    QString s = format;
    const int at = s.indexOf(QLatin1String("%s"));
    if (at >= 0)
        s.replace(at, 2, arg);
    return s;
}

// "/" and control codes of a proposed file name become "_".
QString SafeFileName(const QString& name)
{
    QString s = name;
    // The characters are changed in the copy, one for one, so the length stays the same: "12/3"
    // becomes "12_3".
    for (QChar& c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return s;
}

// The export marks the main window busy and shows its loading window while it runs.
class TBusyExport
{
public:
    // The services pointer is fetched once and kept, so the destructor undoes the state on the
    // same object that the constructor changed.
    TBusyExport() : m_services(MainWindowServices())
    {
        if (m_services) {
            m_services->SetExportingContent(true);
            m_services->ShowLoading(false);
        }
    }
    // Runs on each way out of ExportTo, early returns included, so a failed export cannot leave
    // the main window marked as busy.
    ~TBusyExport()
    {
        if (m_services) {
            m_services->SetExportingContent(false);
            m_services->SetLoadingClose();
        }
    }
    // A copy would end the busy state when it is destroyed, while the original export is still
    // running.
    TBusyExport(const TBusyExport&) = delete;
    TBusyExport& operator=(const TBusyExport&) = delete;

private:
    // Not owned, and may be null; then the export runs without any busy display.
    IMainWindowServices* m_services;
};

// Appends without clearing, so that calls for several sequences build up one list. A null
// submission adds nothing, and sections with an empty property list are left out.
void AddSectionRecords(const TSubmissionInfo* s, QList<PItemNodeInfo>& list)
{
    if (!s)
        return;
    for (PItemNodeInfo r : s->ItemNodeInfoList)
        if (r && r->NodeType == ntSection && r->SectionInfo && !r->SectionInfo->PropertyValueObjectList.IsEmpty())
            list << r;
}

} // namespace

void BuildSectionAttributeList(QList<PItemNodeInfo>& list)
{
    // Cleared before the first return, so a caller never keeps records of an earlier call when
    // nothing is parsed.
    list.clear();
    if (!DmParse)
        return;
    const TBackboneType type = DmParse->BackboneInfoManager->BackboneType;
    if (type == btApplication && DmParse->ApplicationInfo) {
        const TApplicationInfo* app = DmParse->ApplicationInfo.get();
        // Counts down: with three sequences the indexes are 2, 1, 0. The tree keeps this order for
        // its groups.
        for (int i = app->GetSubmissionCount() - 1; i >= 0; --i)
            AddSectionRecords(app->GetSubmissionByIndex(i), list);
    } else if (type == btSubmission) {
        AddSectionRecords(DmParse->SubmissionInfo, list);
    }
}

// The function object is created on first use and handed out by reference, so assigning to the
// result sets the hook for later windows. It stays set until an empty function is assigned.
std::function<void(TFrmSectionAttr&)>& SectionAttrShowHook()
{
    static std::function<void(TFrmSectionAttr&)> hook;
    return hook;
}

TFrmSectionAttr::TFrmSectionAttr(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSectionAttr"));
    setWindowTitle(QStringLiteral("List of Section Attributes"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(560, 480);
    auto* v = new QVBoxLayout(this);
    // Made without a parent; adding it to the layout installed on the dialog gives it one, and the
    // dialog then deletes it.
    lbAppInfo = new QLabel;
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    v->addWidget(lbAppInfo);
    vstSectionAttr = new TVirtualStringTreeView(this);
    vstSectionAttr->setObjectName(QStringLiteral("vstSectionAttr"));
    vstSectionAttr->setHeaderHidden(true);
    vstSectionAttr->setIndentation(12);
    vstSectionAttr->header()->setSectionsMovable(true);
    v->addWidget(vstSectionAttr, 1);
    auto* h = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("Export"));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    h->addStretch();
    h->addWidget(btnExport);
    h->addWidget(btnOK);
    // The two buttons get the dialog as their parent here, when their row joins the dialog's
    // layout.
    v->addLayout(h);
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    TVirtualStringTree* t = vstSectionAttr->Tree();
    t->OnGetText = [this](TVirtualStringTree*, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = vstSectionAttrGetText(n);
    };
    t->OnGetImageIndex = [this](TVirtualStringTree*, PVirtualNode n, TVTImageKind kind, TColumnIndex, bool&,
                                int& index) {
        // For other image kinds index is left as the tree passed it in.
        if (kind == ikNormal || kind == ikSelected)
            index = vstSectionAttrGetImageIndex(n);
    };
    t->OnGetHint = [this](TVirtualStringTree*, PVirtualNode n, TColumnIndex, QString& hint) {
        hint = vstSectionAttrGetText(n);
    };
    t->OnClick = [this](TVirtualStringTree*) { vstSectionAttrClick(); };
    FormCreate();
}

// The body runs before the QDialog base deletes the child widgets, so FormDestroy can still reach
// the tree.
TFrmSectionAttr::~TFrmSectionAttr() { FormDestroy(); }

// Called at the end of the constructor because it needs the view. The node data type has to be set
// before the first AddChild, since the later code reads each node's data as TItemNodeInfo.
void TFrmSectionAttr::FormCreate()
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    t->SetNodeDataType<TItemNodeInfo>();
    t->SetImages(ImageSectionAttr());
    ASectionList.clear();
}

void TFrmSectionAttr::FormDestroy()
{
    vstSectionAttr->Tree()->Clear();
    ASectionList.clear(); // the records stay with the model
}

// Each show event rebuilds the tree from ASectionList, which therefore has to be filled before the
// window is shown.
void TFrmSectionAttr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmSectionAttr::FormShow()
{
    // Kept so that a language pass that leaves the title empty does not blank it; the title is
    // also the last part of the proposed file name.
    const QString caption = windowTitle();
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    if (windowTitle().isEmpty())
        setWindowTitle(caption);
    ApplyPositionItems(this);
    // Set after the language pass, so the label ends up with DisplayInfo whatever that pass wrote
    // into it.
    lbAppInfo->setText(DisplayInfo);
    BuildSectionAttrTree();
}

// Makes one top-level node per sequence number and puts a filled copy of each record below it.
// Groups appear in the order their number is first met: records of 0002, 0002 and 0001 give 0002
// with two children, then 0001 with one. The tree is cleared first, so a second call does not
// double the rows.
void TFrmSectionAttr::BuildSectionAttrTree()
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    t->BeginUpdate();
    t->Clear();
    for (PItemNodeInfo rec : ASectionList) {
        // Without its submission a record has no sequence number to be grouped under, so it gets
        // no row.
        if (!rec || !rec->SectionInfo || !rec->SectionInfo->SubmInfo)
            continue;
        const QString key = rec->SectionInfo->SubmInfo->SequenceNumber;
        PVirtualNode group = nullptr;
        // Looks through the existing groups and stops at the first one with this number; finding
        // none leaves group null, and a new one is added below.
        for (PVirtualNode n = t->GetFirstChild(nullptr); n && !group; n = t->GetNextSibling(n)) {
            const TItemNodeInfo* g = t->GetNodeData<TItemNodeInfo>(n);
            if (g && g->NodeType == ntSubmission && g->displayText == key)
                group = n;
        }
        if (!group) {
            group = t->AddChild(nullptr);
            TItemNodeInfo* g = t->GetNodeData<TItemNodeInfo>(group);
            // Group nodes carry only this type and the number as text, so readers must test
            // NodeType before they turn to SectionInfo.
            g->NodeType = ntSubmission;
            g->displayText = key;
        }
        PVirtualNode node = t->AddChild(group);
        TItemNodeInfo* data = t->GetNodeData<TItemNodeInfo>(node);
        CopyItemNodeInfo(rec, data);
        // Set after the copy so that the copy cannot overwrite it; the click and the comparison of
        // siblings both rely on it.
        data->NodeType = ntSection;
    }
    t->FullExpand();
    t->EndUpdate();
    t->Invalidate();
    // ExportTo refuses an empty tree by the same test.
    btnExport->setEnabled(t->GetFirst() != nullptr);
}

namespace {

// For a section whose name a sibling shares: what tells them apart, as
// " (parent section; name: value, ...)": the section it lies in when theirs
// differ, and the attribute values that differ. Empty otherwise.
QString DifferingAttributes(TVirtualStringTree* t, PVirtualNode node, const TSectionInfo* section)
{
    // The section itself is among its siblings here, so a list shorter than two means that its
    // name is unique and needs no addition.
    QList<const TSectionInfo*> same;
    for (PVirtualNode n = t->GetFirstChild(t->GetParent(node)); n; n = t->GetNextSibling(n)) {
        const TItemNodeInfo* o = t->GetNodeData<TItemNodeInfo>(n);
        if (o && o->NodeType == ntSection && o->SectionInfo && o->SectionInfo->CompositeName == section->CompositeName)
            same << o->SectionInfo;
    }
    if (same.size() < 2)
        return QString();
    // A missing attribute reads as an empty text, so missing and empty count as equal. If a name
    // occurs twice, the first value is used.
    const auto valueOf = [](const TSectionInfo* s, const QString& name) {
        for (const TPropertyValueObject* p : s->PropertyValueObjectList)
            if (p && p->PropertyName == name)
                return p->Value;
        return QString();
    };
    QStringList parts;
    // One sibling with another parent is enough, and the break keeps the parent's name from being
    // added more than once.
    for (const TSectionInfo* o : same)
        if (o->parentSectionInfo != section->parentSectionInfo) {
            if (section->parentSectionInfo)
                parts << section->parentSectionInfo->CompositeName;
            break;
        }
    QStringList values;
    // Only this section's own attributes are gone through. If two siblings have manufacturer "A"
    // and "B" but both have substance "X", the first one gets " (manufacturer: A)", as substance
    // does not differ.
    for (const TPropertyValueObject* p : section->PropertyValueObjectList) {
        if (!p)
            continue;
        bool differs = false;
        for (const TSectionInfo* o : same)
            differs = differs || valueOf(o, p->PropertyName) != p->Value;
        // An empty value is not shown even where it differs, so a section can get no addition
        // while its sibling gets one.
        if (differs && !p->Value.isEmpty())
            values << (p->DisplayName.isEmpty() ? p->PropertyName : p->DisplayName) + QStringLiteral(": ") + p->Value;
    }
    if (!values.isEmpty())
        parts << values.join(QStringLiteral(", "));
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral("; ")) + QLatin1Char(')');
}

} // namespace

// The text is worked out anew on each call, siblings included. HtmlLines uses it too, so the HTML
// headings read like the rows on screen.
QString TFrmSectionAttr::vstSectionAttrGetText(PVirtualNode node)
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(node);
    if (!r)
        return QString();
    if (r->NodeType == ntSubmission)
        return r->displayText;
    if (!r->SectionInfo)
        return QString();
    return JPPrefix(r->SectionInfo) + r->SectionInfo->CompositeName + DifferingAttributes(t, node, r->SectionInfo);
}

// Closed and open images lie next to each other: 0 and 1 for a section, 2 and 3 for a sequence. A
// node without data gets -1, meaning no image.
int TFrmSectionAttr::vstSectionAttrGetImageIndex(PVirtualNode node)
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(node);
    if (!r)
        return -1;
    const bool open = t->Expanded(node);
    if (r->NodeType == ntSubmission)
        return open ? 3 : 2;
    return open ? 1 : 0;
}

void TFrmSectionAttr::vstSectionAttrClick()
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(t->FocusedNode());
    if (!r || r->NodeType != ntSection || !r->SectionInfo)
        return;
    // The host receives the row's own node data, which lasts only until the tree is cleared, and
    // not the record from ASectionList.
    PropertiesHost()->ShowSectionInSequenceView(vstTree, r);
}

// The first record with a submission decides for the whole list. Type "nda" and number "123456"
// give "NDA 123456 List of Section Attributes" under the default title. With no such record both
// parts are empty, and trimming the leading blanks leaves the title alone. No file ending is added
// here.
QString TFrmSectionAttr::ProposedFileName() const
{
    const TSubmissionInfo* s = nullptr;
    for (PItemNodeInfo r : ASectionList)
        if (r && r->SectionInfo && r->SectionInfo->SubmInfo) {
            s = r->SectionInfo->SubmInfo;
            break;
        }
    QString type, number;
    if (s) {
        type = s->Region == QLatin1String("tw") ? (s->TWEnvelope ? s->TWEnvelope->SubmissionUnitType : QString())
                                                : s->ApplicationType;
        number = s->ApplicationNumber;
    }
    return SafeFileName((type.toUpper() + QLatin1Char(' ') + number + QLatin1Char(' ') + windowTitle()).trimmed());
}

QStringList TFrmSectionAttr::HtmlLines()
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    QStringList lines{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("<title>"),
                      HtmlEscape(DisplayInfo), QStringLiteral("</title>"),
                      QStringLiteral("<style type=\"text/css\">"),
                      QStringLiteral("h1 {font-size: 100%;font-style:normal;}")};
    // This list's heading styles: the sixth is written twice and no ninth follows.
    static const int headings[][2] = {{2, 5}, {3, 10}, {4, 15}, {5, 20}, {6, 25}, {6, 30}, {7, 35}, {8, 40}};
    // The first arg fills %1 and the second %2, so {2, 5} gives "h2 {text-indent: 5mm;...". The
    // "%" in "100%" has no digit after it and stays as it is.
    for (const auto& h : headings)
        lines << QStringLiteral("h%1 {text-indent: %2mm;font-size: 100%;font-style:normal;}").arg(h[0]).arg(h[1]);
    lines << QStringLiteral("body {font-family: sans-serif;font-size: 100%;font-style:normal;}")
          << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
          << QStringLiteral("<h1>") + HtmlEscape(DisplayInfo) + QStringLiteral("</h1>");
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
        const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
        // The comparison is part of the condition, so a node without data falls to h3 with an
        // empty text.
        const QString h = r && r->NodeType == ntSubmission ? QStringLiteral("h2") : QStringLiteral("h3");
        // Names and attribute values can contain "<" or "&", so they are escaped before they go
        // between the tags.
        lines << QStringLiteral("<div><") + h + QLatin1Char('>') << HtmlEscape(vstSectionAttrGetText(n))
              << QStringLiteral("</") + h + QStringLiteral("></div>");
    }
    lines << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines;
}

// Each entry becomes one row of column A. A section gives its FriendlyName followed by its
// non-empty values, without the attribute names: values "X", "" and "Y" give three rows, the name,
// X and Y.
QStringList TFrmSectionAttr::WorkbookLines()
{
    TVirtualStringTree* t = vstSectionAttr->Tree();
    QStringList lines{DisplayInfo};
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
        const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
        if (!r)
            continue;
        if (r->NodeType == ntSubmission) {
            lines << r->displayText;
        } else if (r->SectionInfo) {
            lines << JPPrefix(r->SectionInfo) + r->SectionInfo->FriendlyName;
            for (const TPropertyValueObject* p : r->SectionInfo->PropertyValueObjectList)
                if (p && !p->Value.isEmpty())
                    lines << p->Value;
        } else {
            lines << QString();
        }
    }
    return lines;
}

void TFrmSectionAttr::btnExportClick()
{
    const QString proposed = ProposedFileName();
    QString fileName;
    if (SaveFileHook) {
        fileName = SaveFileHook(proposed);
    } else {
        fileName = GetSaveFileNameOfKind(this, QStringLiteral("report"), Str("msg.mainunit.mi.save.title"), proposed,
                                         QStringLiteral("HTML Files (*.html);;Excel Files (*.xls)"));
    }
    // An empty name means that no file was chosen.
    if (!fileName.isEmpty())
        ExportTo(fileName);
}

bool TFrmSectionAttr::ExportTo(const QString& fileName)
{
    // Only the test of the ending ignores case; the file is written under the name as it was
    // given.
    const QString lower = fileName.toLower();
    const bool html = lower.endsWith(QLatin1String(".html"));
    const bool book = lower.endsWith(QLatin1String(".xls"));
    if (!html && !book) {
        Message(UnknownFileEndingText(fileName, {QStringLiteral(".html"), QStringLiteral(".xls")}), mtWarning);
        return false;
    }
    TVirtualStringTree* t = vstSectionAttr->Tree();
    if (!t->GetFirst())
        return false;
    // Created after the checks above, so a refused export never shows the loading window. It lasts
    // until the function returns.
    TBusyExport busy;
    if (html) {
        if (!SaveExportLines(fileName, HtmlLines())) {
            Message(WithArg(Str("msg.chronology.report.export.file.error"), fileName), mtError);
            return false;
        }
        OpenExportedFile(fileName);
        return true;
    }
    // The name can change here, so the workbook is written to and opened from target, not
    // fileName.
    const QString target = WorkbookFileName(fileName);
    TTextWorkbook workbook(target);
    if (!workbook.IsOpen()) {
        Message(Str("msg.chronology.report.missexcel"), mtWarning);
        return false;
    }
    const QStringList lines = WorkbookLines();
    bool ok = true;
    // The list index is also the row number, and the first failed write ends the loop.
    for (int row = 0; row < lines.size() && ok; ++row)
        ok = workbook.Write(row, 0, lines[row]);
    // After a failed write the || skips Save, so a partly filled workbook is not saved.
    if (!ok || !workbook.Save()) {
        Message(Str("msg.chronology.report.export.excel.error"), mtWarning);
        return false;
    }
    OpenExportedFile(target);
    return true;
}

void ShowSectionAttributeList(const QString& displayInfo, TVirtualStringTree* sequenceTree,
                              const std::function<void()>& filled)
{
    TFrmSectionAttr frm;
    frm.DisplayInfo = displayInfo;
    frm.vstTree = sequenceTree;
    BuildSectionAttributeList(frm.ASectionList);
    if (filled)
        filled();
    // The callback works on the local window through a reference. It drops the records, the
    // sequence tree and the rows before it closes the window, so nothing is left that could read
    // them afterwards.
    PropertiesHost()->JoinRowsExpiry(&frm, [&frm] {
        frm.ASectionList.clear();
        frm.vstTree = nullptr;
        frm.vstSectionAttr->Tree()->Clear();
        frm.reject();
    });
    // With a hook set the window is not shown from here, so FormShow has not run and the tree is
    // still empty unless the hook fills it.
    if (SectionAttrShowHook())
        SectionAttrShowHook()(frm);
    else
        frm.exec();
}
