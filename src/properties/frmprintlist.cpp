/*
 * Runs the print job window: it collects documents as rows, counts their pages when shown and
 * sends them to a printer through a shell command. AddToPrintList accepts a tree node, makes sure
 * its file is present (downloading it in online mode) and adds a row that points to the leaf.
 * FormShow then fills the page column through ComputePageInfo, where the static NeedPageCount says
 * whether counting is due and m_counting blocks changes to the rows meanwhile. Printing runs one
 * command per selected row, gathers the failures into one warning and closes the window.
 */
#include "properties/frmprintlist.h"

#include "core/base/log.h"
#include "core/common/commonfile.h"
#include "core/common/offlineworkspace.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/folders/folders.h"
#include "core/online/documenturl.h"
#include "core/online/portalhttp.h"
#include "parsing/displayformat.h"
#include "parsing/eaeu.h"
#include "platform/office/office.h"
#include "platform/shell/shell.h"
#include "properties/propertieshost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

QString Fill(QString text, const QString& value)
{
    return text.contains(QLatin1String("%s")) ? text.replace(QLatin1String("%s"), value)
                                              : text + QStringLiteral(" ") + value;
}

// Ties a list row to its document, so printing and counting read the leaf and not the cell texts.
// Deleting a row leaves the leaf alone, and the leaf must live as long as the row does.
class TPrintRow : public QTreeWidgetItem
{
public:
    explicit TPrintRow(TLeafInfo* leaf) : Leaf(leaf) {}
    TLeafInfo* Leaf; // not owned
};

// Estimates the page count by searching the raw bytes for page objects. In a file with one "/Type
// /Pages" and two "/Type /Page /Parent" entries, the class after Page rejects the s of the first,
// so the result is 2. A file that cannot be opened, or one without a match, counts as 1 page.
int PatternPageCount(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    // Latin-1 maps each byte to one character, so binary parts of the file cannot break the
    // conversion.
    const QString text = QString::fromLatin1(f.readAll());
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page[^s]"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return qMax(1, n);
}

} // namespace

// Shared by all windows of this class. The last row added decides it: an offline row sets it, an
// online row clears it, and ComputePageInfo clears it once the pages are counted.
bool TFrmPrintList::NeedPageCount = true;

// The PDF library is asked first; the text search is used when it cannot load the file or the
// document is locked by a password. The result is at least 1, also for a path that is not a file.
int GetPDFPageCount(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return 1;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(fileName);
    if (doc && !doc->isLocked())
        return qMax(1, doc->numPages());
    return PatternPageCount(fileName);
}

// ---------------------------------------------------------------- waiting

TFrmPrintWaiting::TFrmPrintWaiting(QWidget* parent, int maximum) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrintWaiting"));
    // Without a frame the window has no title bar or close button; PrintSelectedDocuments hides it
    // when the run is over.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* l = new QVBoxLayout(this);
    lbWaiting = new QLabel(QStringLiteral("Sending print information, please wait......"), this);
    lbWaiting->setObjectName(QStringLiteral("lbWaiting"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximum(maximum);
    l->addWidget(lbWaiting);
    l->addWidget(ProgressBar1);
    // The texts are translated here, once, as this window has no show handler of its own for it.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

// ---------------------------------------------------------------- window

TFrmPrintList::TFrmPrintList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrintList"));
    setWindowTitle(QStringLiteral("Print Job"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(720, 460);
    auto* top = new QVBoxLayout(this);
    auto* printer = new QHBoxLayout;
    lblPrintertitle = new QLabel(QStringLiteral("Printer Name"), this);
    lblPrintertitle->setObjectName(QStringLiteral("lblPrintertitle"));
    lblPrintName = new QLabel(this);
    lblPrintName->setObjectName(QStringLiteral("lblPrintName"));
    btnPrintSetup = new QPushButton(QStringLiteral("Printer Settings &E"), this);
    btnPrintSetup->setObjectName(QStringLiteral("btnPrintSetup"));
    printer->addWidget(lblPrintertitle);
    printer->addWidget(lblPrintName, 1);
    printer->addWidget(btnPrintSetup);
    top->addLayout(printer);

    lvPrintList = new QTreeWidget(this);
    lvPrintList->setObjectName(QStringLiteral("lvPrintList"));
    lvPrintList->setRootIsDecorated(false);
    lvPrintList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPrintList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPrintList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPrintList->setHeaderLabels({QString(), QStringLiteral("Sequence"), QStringLiteral("Document Title"),
                                  QStringLiteral("File Location"), QStringLiteral("File Size"),
                                  QStringLiteral("Pages")});
    // One width for each of the six header labels above. The first column has no title and holds
    // the file icon; the loop below relies on there being six entries.
    const int widths[] = {23, 65, 163, 1500, 65, 93};
    for (int c = 0; c < 6; ++c)
        lvPrintList->setColumnWidth(c, widths[c]);
    lvPrintList->header()->setSectionsClickable(true);
    lvPrintList->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(lvPrintList, 1);

    LblWaiting = new QLabel(QStringLiteral("Computing page count information, please wait..."), this);
    LblWaiting->setObjectName(QStringLiteral("LblWaiting"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Both stay hidden until ComputePageInfo shows them for the time of the count.
    LblWaiting->setVisible(false);
    ProgressBar1->setVisible(false);
    top->addWidget(LblWaiting);
    top->addWidget(ProgressBar1);

    auto* buttons = new QHBoxLayout;
    // Takes the member pointer by reference, so the call also sets the field. The buttons appear
    // from left to right in the order of the calls.
    auto button = [&](QPushButton*& b, const char* name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    button(btnSelectAll, "btnSelectAll", QStringLiteral("Select All"));
    btnSelectAll->setVisible(false);
    buttons->addStretch(1);
    button(btnDeselectAll, "btnDeselectAll", QStringLiteral("&Remove All"));
    button(btnDel, "btnDel", QStringLiteral("Remove &Selected"));
    button(btnPrint, "btnPrint", QStringLiteral("&Print All"));
    button(btnClose, "btnClose", QStringLiteral("&Close"));
    btnPrint->setDefault(true);
    top->addLayout(buttons);

    pmPrintJob = new QMenu(this);
    pmPrintJob->setObjectName(QStringLiteral("pmPrintJob"));
    Print1 = pmPrintJob->addAction(QStringLiteral("&Print"));
    Print1->setObjectName(QStringLiteral("Print1"));
    Remove1 = pmPrintJob->addAction(QStringLiteral("&Remove"));
    Remove1->setObjectName(QStringLiteral("Remove1"));

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnDeselectAll, &QPushButton::clicked, this, [this] { btnDeselectAllClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrintSetup, &QPushButton::clicked, this, [this] { btnPrintSetupClick(); });
    connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });
    // The menu entry shares the handler of btnDel, so both remove the selected rows under the same
    // guard.
    connect(Remove1, &QAction::triggered, this, [this] { btnDelClick(); });
    connect(lvPrintList->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvPrintListColumnClick(c); });
    connect(lvPrintList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The entries are shown or hidden before the menu opens. The position of the request is
        // relative to the viewport, which is why the viewport maps it to the screen.
        pmPrintJobPopup();
        pmPrintJob->popup(lvPrintList->viewport()->mapToGlobal(pos));
    });
    // Warnings go through this replaceable function. The methods that use it test it first, so an
    // empty one silences them.
    Warn = [](const QString& text) {
        TESSARAMessageDlg(text, kTitle, mtWarning, TMsgDlgButtons{mbOK}, true);
    };
    FormCreate();
}

void TFrmPrintList::FormCreate()
{
    // Gives the first title click the direction 1; later clicks alternate between -1 and 1.
    nSortDescOrAsc = 1;
}

TLeafInfo* TFrmPrintList::LeafOfRow(const QTreeWidgetItem* row) const
{
    // The cast gives null for a null row and for a row of another type, so callers need just one
    // test.
    const auto* r = dynamic_cast<const TPrintRow*>(row);
    return r ? r->Leaf : nullptr;
}

// Adds one row for a document node, or none when the node is of another type, has no leaf, is
// already listed or its file cannot be had. The row is created at the very end, so a failure on
// the way leaves the list unchanged.
void TFrmPrintList::AddToPrintList(PItemNodeInfo record)
{
    if (!record || (record->NodeType != ntLeaf && record->NodeType != ntSTFLeaf))
        return;
    TLeafInfo* leaf = GetNodeDataLeaf(record);
    if (!leaf)
        return;
    // The key names the document in the duplicate check below and, offline, is also the shown
    // location and the path whose size is shown.
    QString key = Online ? leaf->OriginalURL : leaf->url;
    for (int i = 0; i < lvPrintList->topLevelItemCount(); ++i) {
        const TLeafInfo* l = LeafOfRow(lvPrintList->topLevelItem(i));
        // The same leaf object is a duplicate whatever its key. A blank key is not compared,
        // otherwise two leaves without an address would count as one document.
        if (l && (l == leaf || (!key.trimmed().isEmpty() && l->OriginalURL.trimmed() == key.trimmed())))
            return;
    }
    const bool eaeu = Region.compare(QLatin1String("eaeu"), Qt::CaseInsensitive) == 0;
    // Stays empty offline. Online it is the shown location, and for regions other than eaeu also
    // the download source; DocumentAddress, when set, replaces the usual way of finding it.
    const QString address = Online ? (DocumentAddress ? DocumentAddress(leaf) : GetLeafDocumentURL(leaf)) : QString();
    QString file = leaf->url;     // the file whose presence adds the row
    QString imageOf = leaf->url;
    if (!Online) {
        if (eaeu)
            ExtractEAEULeafFile(leaf);
        if (!QFileInfo(file).isFile()) {
            if (Warn)
                Warn(GetCannotOpenFileMessage(file));
            return;
        }
    } else {
        // Downloads land only inside the document cache.
        QString target = eaeu ? CacheRoot + QStringLiteral("/") + leaf->relativePath : leaf->OriginalURL;
        // In the eaeu region the cached copy under CacheRoot is what must exist, while the icon is
        // chosen by the leaf's xmlUrl and not by the file.
        if (eaeu) {
            file = target;
            imageOf = leaf->EAEU().xmlUrl;
        }
        // A file that is already there is used as it is, without a download.
        if (!QFileInfo(file).isFile()) {
            // A blank root or target is refused as well. The test stands before mkpath, so a
            // refused target leaves no new folder behind.
            if (CacheRoot.isEmpty() || target.trimmed().isEmpty() || !IsPathInsideFolder(target, CacheRoot)) {
                LogError(QStringLiteral("Print job: download target outside the document cache: ") + target);
                if (Warn)
                    Warn(GetCannotOpenMessage(address));
                return;
            }
            // The folders above the target may not exist yet and are made before the download
            // writes there.
            QDir().mkpath(QFileInfo(target).absolutePath());
            THttpResult outcome;
            if (!DownloadFile(eaeu ? leaf->url : address, target, &outcome)) {
                LogError(QStringLiteral("File not Exists :") + target);
                if (Warn)
                    Warn(GetCannotOpenMessage(address));
                return;
            }
        }
        // Tested again after the download, since a reported success alone is not enough to add a
        // row.
        if (!QFileInfo(file).isFile()) {
            LogError(QStringLiteral("File not Exists :") + file);
            if (Warn)
                Warn(GetCannotOpenMessage(eaeu ? leaf->url : address));
            return;
        }
    }
    auto* row = new TPrintRow(leaf);
    // A leaf without SubmInfo gets an empty sequence cell.
    row->setText(1, leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString());
    row->setText(2, leaf->title);
    // Online rows leave the size and page cells empty; FormShow hides those two columns in that
    // mode.
    if (Online) {
        row->setText(3, address);
        NeedPageCount = false;
    } else {
        row->setText(3, key);
        row->setText(4, FormatFileSizeText(key));
        NeedPageCount = true;
    }
    row->setIcon(0, QIcon(PropertiesHost()->TreeImage(GetImageIndex(imageOf))));
    // The list takes ownership of the row here; removing or clearing rows later frees it.
    lvPrintList->addTopLevelItem(row);
}

void TFrmPrintList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmPrintList::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // The button shows its whole caption, whatever the language.
    btnPrintSetup->setMinimumWidth(btnPrintSetup->sizeHint().width());
    if (Online) {
        lvPrintList->setColumnHidden(5, true);
        lvPrintList->setColumnHidden(4, true);
    }
    // With "printto" the label already shows the printer chosen in btnPrintSetupClick, so only the
    // "print" case looks up the default one.
    if (printCommand == QLatin1String("print"))
        ShowDefaultPrinterName();
    // Comes last because it handles events while it counts, and the window should be set up by
    // then.
    ComputePageInfo();
}

// Covers the controls that remove or print rows. Closing and the printer settings stay available
// during a count.
void TFrmPrintList::EnableRemoving(bool enabled)
{
    btnDel->setEnabled(enabled);
    btnDeselectAll->setEnabled(enabled);
    btnPrint->setEnabled(enabled);
    Remove1->setEnabled(enabled);
    Print1->setEnabled(enabled);
}

void TFrmPrintList::ComputePageInfo()
{
    // Handling events inside the loop could lead back here, so m_counting stops a second count
    // from starting within the first.
    if (!NeedPageCount || m_counting || Online)
        return;
    m_counting = true;
    EnableRemoving(false);
    LblWaiting->setVisible(true);
    ProgressBar1->setVisible(true);
    ProgressBar1->setMaximum(lvPrintList->topLevelItemCount());
    for (int i = 0; i < lvPrintList->topLevelItemCount(); ++i) {
        // Keeps the window painted during a long count. The row is fetched after this call, so
        // that nothing handled here can leave a stale pointer in use.
        QApplication::processEvents();
        ProgressBar1->setValue(i + 1);
        QTreeWidgetItem* row = lvPrintList->topLevelItem(i);
        const TLeafInfo* leaf = LeafOfRow(row);
        // A row whose file has gone keeps the page text it had, though the progress bar still
        // advances.
        if (!leaf || !QFileInfo(leaf->url).isFile())
            continue;
        // Lower case makes the tests below independent of spelling, and suffix takes the part
        // after the last dot: Report.v2.PDF gives pdf.
        const QString ext = QFileInfo(leaf->url).suffix().toLower();
        if (ext == QLatin1String("pdf"))
            row->setText(5, QString::number(GetPDFPageCount(leaf->url)));
        else if (ext == QLatin1String("doc") || ext == QLatin1String("docx"))
            row->setText(5, GetWordPageCount(leaf->url));
        else
            row->setText(5, QString());
    }
    LblWaiting->setVisible(false);
    ProgressBar1->setVisible(false);
    EnableRemoving(true);
    // Showing the window again then does not count again, until AddToPrintList adds another
    // offline row.
    NeedPageCount = false;
    m_counting = false;
}

// Prints one file and blocks until the command ends or PrintTimeoutMs runs out. The parameters are
// used just for the verb "printto"; with "print" the printer is left empty. The message is written
// on failure and left untouched on success.
bool TFrmPrintList::ShellPrintFile(const QString& file, const QString& verb, const QString& parameters,
                                   QString& message)
{
    const TShellCommand cmd = PrintCommand(file, verb == QLatin1String("printto") ? parameters : QString());
    const TShellRunResult r = ShellRunAndWait(cmd, PrintTimeoutMs);
    if (!r.Started) {
        message = r.Message;
        return false;
    }
    // Tested before the exit code, so a run that was cut off is reported as a timeout whatever its
    // code is.
    if (r.TimedOut) {
        message = Str("msg.printlist.print.timeout");
        return false;
    }
    if (r.ExitCode != 0) {
        // Without a text from the command the exit code stands in the message: code 1 gives "lp:
        // 1".
        message = r.Message.isEmpty() ? QStringLiteral("lp: %1").arg(r.ExitCode) : r.Message;
        return false;
    }
    return true;
}

void TFrmPrintList::PrintSelectedDocuments()
{
    // Collected by walking the list from the top, so the documents are printed in the order shown
    // and not in the order they were selected.
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < lvPrintList->topLevelItemCount(); ++i)
        if (lvPrintList->topLevelItem(i)->isSelected())
            selected << lvPrintList->topLevelItem(i);
    // With nothing selected the method ends here and the window stays open; after a print run it
    // closes.
    if (selected.isEmpty())
        return;
    TFrmPrintWaiting waiting(this, int(selected.size()));
    waiting.show();
    QStringList notPrinted;
    bool noLp = false;
    for (QTreeWidgetItem* row : selected) {
        waiting.ProgressBar1->setValue(waiting.ProgressBar1->value() + 1);
        // The print call below blocks, so pending events are handled here to let the waiting
        // window paint its progress.
        QApplication::processEvents();
        const TLeafInfo* leaf = LeafOfRow(row);
        if (!leaf)
            continue;
        const QString file = Online ? leaf->OriginalURL : leaf->url;
        // A file that no longer exists is passed over and does not appear in the warning.
        if (!QFileInfo(file).isFile())
            continue;
        // Once lp is known to be missing, the remaining files are noted as not printed without
        // starting a command for each.
        if (noLp) {
            notPrinted << file;
            continue;
        }
        QString message;
        if (!ShellPrintFile(file, printCommand, printerInfo, message)) {
            // The program is looked up only after a failure, to tell a system without lp from a
            // problem with one document.
            if (QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty())
                noLp = true;
            notPrinted << (message.isEmpty() ? file : file + QStringLiteral(": ") + message);
        }
    }
    waiting.hide();
    // A missing lp gives a single warning in place of the file list, as the cause is the same for
    // all of them.
    if (noLp && Warn)
        Warn(Str("msg.printlist.no.lp"));
    else if (!notPrinted.isEmpty() && Warn)
        Warn(Str("msg.printlist.not.printed") + QStringLiteral("\r\n") + notPrinted.join(QStringLiteral("\r\n")));
    // Closes the window whether or not every document was printed.
    reject();
}

void TFrmPrintList::btnSelectAllClick()
{
    lvPrintList->selectAll();
}

void TFrmPrintList::btnDeselectAllClick()
{
    // The button is disabled during a count, but the handler checks for itself as well, because
    // the counting loop walks these rows.
    if (m_counting)
        return;
    lvPrintList->clear();
}

void TFrmPrintList::btnDelClick()
{
    if (m_counting)
        return;
    // Goes from the end because taking a row moves the later ones up. With rows 1 and 2 selected,
    // row 2 goes first and row 1 keeps its index; counting upwards would skip the second of them.
    // A taken row belongs to the caller and must be deleted.
    for (int i = lvPrintList->topLevelItemCount() - 1; i >= 0; --i)
        if (lvPrintList->topLevelItem(i)->isSelected())
            delete lvPrintList->takeTopLevelItem(i);
}

void TFrmPrintList::btnPrintClick()
{
    // Replaces the user's selection, so this button prints the whole list while the menu entry
    // prints just the selected rows.
    lvPrintList->selectAll();
    PrintSelectedDocuments();
}

void TFrmPrintList::Print1Click()
{
    PrintSelectedDocuments();
}

void TFrmPrintList::pmPrintJobPopup()
{
    // With no row selected both entries are hidden.
    const bool any = !lvPrintList->selectedItems().isEmpty();
    Print1->setVisible(any);
    Remove1->setVisible(any);
}

void TFrmPrintList::lvPrintListColumnClick(int column)
{
    // Column 0 holds just the icon and has no text to sort by. The sort takes the rows out of the
    // list, which must not happen while they are being counted.
    if (column == 0 || m_counting)
        return;
    QList<QTreeWidgetItem*> rows;
    // Taking the top row again and again keeps the present order, and until the rows are added
    // back this list is their only holder.
    while (lvPrintList->topLevelItemCount() > 0)
        rows << lvPrintList->takeTopLevelItem(0);
    auto texts = [](const QTreeWidgetItem* r) {
        QStringList t;
        for (int c = 0; c < r->columnCount(); ++c)
            t << r->text(c);
        return t;
    };
    const int dir = nSortDescOrAsc;
    // A stable sort leaves rows that compare as equal in their earlier order. Result 0 counts as
    // not less, as the sort requires.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return CompareOfflineListTexts(texts(a), texts(b), column, dir) < 0;
    });
    // The direction flips after each sort, whichever column was clicked: a click on column 1 uses
    // 1, and a following click on column 2 uses -1.
    nSortDescOrAsc = -nSortDescOrAsc;
    nSortColIndex = column;
    lvPrintList->addTopLevelItems(rows);
}

void TFrmPrintList::ShowDefaultPrinterName()
{
    // DefaultPrinterName, when set, replaces the query to Qt. An empty name means there is no
    // default printer, and the label then says so.
    const QString name = DefaultPrinterName ? DefaultPrinterName() : QPrinterInfo::defaultPrinterName();
    lblPrintName->setText(name.isEmpty() ? Str("str.printlist.no.default.printer") : name);
}

// Chooses the printer for later print runs. Only its name is taken over from the dialog; other
// settings made there do not reach the print command.
void TFrmPrintList::btnPrintSetupClick()
{
    QString destination;
    bool ok = false;
    if (AskPrinter) {
        ok = AskPrinter(destination);
    } else {
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        ok = dlg.exec() == QDialog::Accepted;
        destination = printer.printerName();
    }
    // Cancel keeps the earlier choice.
    if (!ok)
        return;
    // An empty name goes back to the default printer. The verb and printerInfo change together,
    // since ShellPrintFile passes the name on just for "printto".
    if (destination.isEmpty()) {
        printCommand = QStringLiteral("print");
        printerInfo.clear();
        ShowDefaultPrinterName();
    } else {
        printCommand = QStringLiteral("printto");
        printerInfo = destination;
        lblPrintName->setText(destination);
    }
}
