/*
 * Builds the chronology of an application's sequences, shows it in a modal window and writes it to
 * a text, HTML or workbook file. ChronologyReportRows does the work without any widget: it picks a
 * layout by region and returns headings and rows. Each show event runs FormShow, which lets
 * ShowInfoToLV put that result into the list. Exporting reads the list widget back, so FormShow
 * must have run before ExportTo has rows and a caption to write. AppInfo supplies the rows, while
 * the region and the caption come from the application held by DmParse.
 */
#include "properties/frmsubmissioninfolist.h"
#include "core/lang/savefiledialog.h"
#include "properties/listsort.h"

#include "core/common/commontext.h"
#include "core/exports/exportfile.h"
#include "core/exports/workbook.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/toplineinfo.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Without a language object every text is empty rather than an error, and headings or messages
// built from it are empty too.
QString Str(const char* key) { return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString(); }

const QStringList& DesignColumns()
{
    // The shared English headings are never changed; the report takes a copy and overwrites single
    // entries.
    static const QStringList c{QStringLiteral("Submission Date"), QStringLiteral("Sequence"),
                               QStringLiteral("Description"), QStringLiteral("Submission Type"),
                               QStringLiteral("Company Name")};
    return c;
}

// Picks the display text of the submission type by the sequence's own region. For us with a newer
// M1 version the type belongs to each application in the envelope, so several can result.
QString SubmissionTypeOf(const TSubmissionInfo& s)
{
    if (s.Region == QLatin1String("eu"))
        return GetEUSubmissionTypeDisplay(s.SubmissionType);
    if (s.Region == QLatin1String("us") && TTopLineInfo::IsUS33OrLater(s.M1DTDVersion)) {
        QStringList types;
        // A missing admin part leaves the list empty and the cell blank. Two applications with a
        // type each give one cell with both, parted by a comma, in the order of the set.
        if (s.USAdmin && s.USAdmin->US33Admin)
            for (const TUS33Application* a : s.USAdmin->US33Admin->ApplicationSet)
                if (a && a->SubmissionInfo)
                    types << getFormatedSubmissionType(a->SubmissionInfo->SubmissionType, s.Region);
        return types.join(QStringLiteral(", "));
    }
    return getFormatedSubmissionType(s.SubmissionType, s.Region);
}

const TCHEnvelope* FirstCHEnvelope(const TSubmissionInfo& s)
{
    // A dynamic_cast of a null entry gives null, so empty entries and envelopes of other kinds are
    // both passed over.
    for (const TEnvelopeRecord* r : s.CHEnvelopeList)
        if (const auto* ch = dynamic_cast<const TCHEnvelope*>(r))
            return ch;
    return nullptr;
}

// The first "%s" of a language text replaced by the argument (a text without one is kept).
QString WithArg(const QString& format, const QString& arg)
{
    QString s = format;
    const int at = s.indexOf(QLatin1String("%s"));
    // An argument that itself contains "%s" is not expanded again, as the text is searched once.
    if (at >= 0)
        s.replace(at, 2, arg);
    return s;
}

int Message(const QString& text, TMsgDlgType type)
{
    return ExportPrompts().MessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), type,
                                      TMsgDlgButtons{mbOK}, true);
}

} // namespace

// Each row has five cells in heading order, whatever the region, so list and export can go by
// column number. The region argument chooses between the tw, ch and general layouts; within the
// general one, each sequence's own region decides.
TChronologyReport ChronologyReportRows(const TApplicationInfo* app, const QString& region)
{
    TChronologyReport r;
    r.List.Columns = DesignColumns();
    const bool tw = region == QLatin1String("tw");
    const bool ch = region == QLatin1String("ch");
    // Needed only to turn the tw unit type into its display text; without it the raw type is
    // shown.
    const TApplicationInfo* parserApp = DmParse ? DmParse->ApplicationInfo.get() : nullptr;
    if (tw) {
        r.List.Columns[0].clear();
        r.FirstColumnHidden = true;
    } else if (ch) {
        r.List.Columns[0] = Str("ectd.agency");
    }
    // Leaving after the headings are set gives a null application a report with proper columns and
    // no rows.
    if (!app)
        return r;
    for (int i = 0; i < app->GetSubmissionCount(); ++i) {
        const TSubmissionInfo* s = app->GetSubmissionByIndex(i);
        // A missing sequence is skipped whole and leaves no blank row.
        if (!s)
            continue;
        QStringList row;
        if (tw) {
            const TTWEnvelope* e = s->TWEnvelope.get();
            const QString unitType = e ? e->SubmissionUnitType : QString();
            // The leading empty cell stands for the hidden first column and keeps the others in
            // place. A sequence without an envelope still gets its row, with empty cells for what
            // the envelope would supply.
            row << QString() << (e ? e->SeqNumber : QString()) << (e ? e->SubmissionDesc : QString())
                << (parserApp ? parserApp->GetSubmissionUnitTypeDisplay(unitType) : unitType)
                << (e && e->Applicant ? e->Applicant->Name : QString());
            r.List.Columns[4] = Str("ectd.company.name");
        } else if (ch) {
            const TCHEnvelope* e = FirstCHEnvelope(*s);
            // Agency and description come from the ch envelope, while number, type and applicant
            // come from the sequence itself and appear even without one.
            row << (e ? e->Agency : QString()) << s->SequenceNumber << (e ? e->SubmissionDesc : QString())
                << GetCHSubmissionTypesDisplay(s->SubmissionType) << s->Applicant;
            r.List.Columns[4] = Str("ectd.applicant");
        } else {
            // For ca and jp the last column names the applicant instead of the company, and its
            // heading changes with it.
            const bool applicant = s->Region == QLatin1String("ca") || s->Region == QLatin1String("jp");
            row << s->SubmissionDate << s->SequenceNumber << s->SequenceDescription << SubmissionTypeOf(*s)
                << (applicant ? s->Applicant : s->CompanyName);
            r.List.Columns[4] = Str(applicant ? "ectd.applicant" : "ectd.company.name");
        }
        r.List.Items << row;
    }
    return r;
}

std::function<void(TFrmSubmissionInfoList&)>& ChronologyShowHook()
{
    // Returned by reference so that a caller can assign the hook; it lives until the program ends
    // and has to be emptied again by whoever set it.
    static std::function<void(TFrmSubmissionInfoList&)> hook;
    return hook;
}

TFrmSubmissionInfoList::TFrmSubmissionInfoList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSubmissionInfoList"));
    setWindowTitle(QStringLiteral("Chronology Report"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(640, 420);
    auto* v = new QVBoxLayout(this);
    lblAN = new QLabel(QStringLiteral("Application Number:"));
    lblAN->setObjectName(QStringLiteral("lblAN"));
    v->addWidget(lblAN);
    lbReport = new QTreeWidget;
    lbReport->setObjectName(QStringLiteral("lbReport"));
    lbReport->setRootIsDecorated(false);
    lbReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    lbReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbReport->setHeaderLabels(DesignColumns());
    // One width for each of the five design columns; the loop below depends on that number.
    const int widths[] = {100, 90, 100, 150, 160};
    for (int c = 0; c < 5; ++c)
        lbReport->setColumnWidth(c, widths[c]);
    lbReport->header()->setSectionsClickable(true);
    connect(lbReport->header(), &QHeaderView::sectionClicked, this, [this](int c) { lbReportColumnClick(c); });
    v->addWidget(lbReport);
    auto* h = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("&Export"));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    h->addStretch();
    h->addWidget(btnExport);
    h->addWidget(btnOK);
    v->addLayout(h);
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
}

void TFrmSubmissionInfoList::FormCreate() { m_sortFirstState = true; }

void TFrmSubmissionInfoList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The order matters: the list is filled after the language and position steps, so the
// application's text and the region's headings replace whatever those steps put there.
void TFrmSubmissionInfoList::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    ShowInfoToLV();
    // Kept for the export, which passes it on as the caption.
    m_appCaption = DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Caption : QString();
}

void TFrmSubmissionInfoList::ShowInfoToLV()
{
    lblAN->setText(AppDisplayText);
    lbReport->clear();
    // The region is that of the open application, even if AppInfo points to another one.
    const QString region = DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Region : QString();
    const TChronologyReport report = ChronologyReportRows(AppInfo, region);
    lbReport->setHeaderLabels(report.List.Columns);
    // Set in both directions, so a column hidden for one report is visible again when the next one
    // needs it.
    lbReport->setColumnHidden(0, report.FirstColumnHidden);
    for (const QStringList& row : report.List.Items) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* it = new QTreeWidgetItem(lbReport);
        for (int c = 0; c < row.size(); ++c)
            it->setText(c, row[c]);
    }
}

void TFrmSubmissionInfoList::lbReportColumnClick(int column)
{
    SortRowsBySizeTexts(lbReport, column, m_sortFirstState);
}

void TFrmSubmissionInfoList::btnExportClick()
{
    const QString proposed = Str("msg.chronology.report.caption");
    QString fileName;
    if (SaveFileHook) {
        // The hook takes the dialog's place and follows the same convention: an empty name means
        // cancelled, and nothing is exported.
        fileName = SaveFileHook(proposed);
    } else {
        fileName = GetSaveFileNameOfKind(this, QStringLiteral("report"), Str("str.export.chronology.report"), proposed,
                                         QStringLiteral("TXT File (*.txt);;HTML File (*.html);;Excel File (*.xls)"),
                                         QStringLiteral("Excel File (*.xls)"));
    }
    if (!fileName.isEmpty())
        ExportTo(fileName);
}

// The ending alone chooses the format, regardless of case: "Report.TXT" is written as text, while
// "report.htm" matches none of the three and only brings the warning.
void TFrmSubmissionInfoList::ExportTo(const QString& fileName)
{
    const QString lower = fileName.toLower();
    const bool text = lower.endsWith(QLatin1String(".txt"));
    const bool html = lower.endsWith(QLatin1String(".html"));
    const bool book = lower.endsWith(QLatin1String(".xls"));
    if (!text && !html && !book) {
        Message(UnknownFileEndingText(fileName, {QStringLiteral(".txt"), QStringLiteral(".html"), QStringLiteral(".xls")}),
                mtWarning);
        return;
    }
    IMainWindowServices* services = MainWindowServices();
    // Marks the main window as exporting for as long as the object lives. Its destructor undoes
    // this on every way out, including the early returns below. It is created after the ending
    // check, so a refused name never starts it, and it does nothing when there are no services.
    struct Busy
    {
        IMainWindowServices* s;
        explicit Busy(IMainWindowServices* x) : s(x)
        {
            if (s) {
                s->SetExportingContent(true);
                s->ShowLoading(false);
            }
        }
        ~Busy()
        {
            if (s) {
                s->SetExportingContent(false);
                s->SetLoadingClose();
            }
        }
    } busy(services);

    // Taken from the widget rather than built anew, so the export starts from what the window
    // shows.
    const TExportList list = ExportListFromTreeWidget(lbReport);
    if (text || html) {
        TListExportOptions options;
        // These options reach the HTML writer only; the text writer is called without them.
        options.EveryColumn = true;
        options.Links = false;
        options.Title = Str("msg.chronology.report.caption") + QStringLiteral(" -- ") +
                        (DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Caption : QString());
        const QStringList lines = text ? ListViewTextLines(list, m_appCaption)
                                       : ListViewHtmlLines(list, m_appCaption, options);
        if (!SaveExportLines(fileName, lines)) {
            Message(WithArg(Str("msg.chronology.report.export.file.error"), fileName), mtError);
            return;
        }
        if (text)
            Message(Str("msg.chronology.report.export.txt.succ"), mtInformation);
        else
            Message(Str("msg.chronology.report.export.html.succ"), mtConfirmation);
        return;
    }
    // From here on the target name is used instead of the chosen one, for the probe, the writing
    // and the success message alike.
    const QString target = WorkbookFileName(fileName);
    {
        // Tries whether a workbook can be opened at all, to give that case its own message. The
        // inner block destroys the probe before the writer below works on the same file.
        TTextWorkbook probe(target);
        if (!probe.IsOpen()) {
            Message(Str("msg.chronology.report.missexcel"), mtWarning);
            return;
        }
    }
    TListExportOptions options;
    options.EveryColumn = true;
    options.HeadingInOneCell = true;
    QString error;
    if (!WriteListViewWorkbook(target, list, m_appCaption, &error, options)) {
        Message(Str("msg.chronology.report.export.excel.error"), mtWarning);
        return;
    }
    Message(WithArg(Str("msg.chronology.report.export.excel.succ"), target), mtInformation);
}

// The window lives on the stack and is gone on return, so a hook must not keep the reference.
// Application and text have to be set before exec, because showing the window already fills the
// list from them. With a hook no show takes place here, and the list stays empty until the hook
// calls FormShow or ShowInfoToLV.
void ShowChronologyReportWindow(TApplicationInfo* app, const QString& displayText)
{
    TFrmSubmissionInfoList frm;
    frm.lbReport->clear();
    frm.AppInfo = app;
    frm.AppDisplayText = displayText;
    if (ChronologyShowHook())
        ChronologyShowHook()(frm);
    else
        frm.exec();
}
