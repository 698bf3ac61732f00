/*
 * Provides the viewer frames that show one document inside a tab: office files, pictures, web
 * pages, plain text and a study summary. The file viewers share one course: FetchLocalCopy yields
 * a local path, the path is checked, and the file is loaded into the embedded widget, with false
 * returned on failure. Each remembers the local path in strCachedFileName only when the document
 * came from the server, and its clear method deletes that file, so a user's own file is left
 * alone. The study frame loads nothing itself; it passes the record of the selected row to
 * callbacks.
 */
#include "mainwindow/documents/framedocs.h"

#include "core/base/log.h"
#include "core/online/documenturl.h"
#include "mainwindow/documents/framelocalcopy.h"
#include "mainwindow/mainmessages.h"
#include "platform/browser/browserview.h"
#include "platform/olecontainer/olecontainer.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

void Warn(const QString& msg)
{
    MainMessageDlg(msg, mtWarning, TMsgDlgButtons{mbOK});
}

void RemoveIfExists(const QString& path)
{
    // An empty path means that no server copy was recorded. The existence test makes a repeated
    // cleanup harmless, since the callers do not reset the name after deleting. The result of the
    // removal is not reported.
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

QVBoxLayout* Fill(QWidget* owner, QWidget* child)
{
    auto* lay = new QVBoxLayout(owner);
    // Zero margins let the viewer reach the edges of its frame. The layout belongs to the owner
    // and resizes the child with it.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
    return lay;
}

} // namespace

// ---------------------------------------------------------------- Office and SAS

TOleContainerFrame::TOleContainerFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("OleContainerFrame"));
    OleContainer1 = new TOleContainer(this);
    OleContainer1->setObjectName(QStringLiteral("OleContainer1"));
    Fill(this, OleContainer1);
}

bool TOleContainerFrame::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    const TLocalCopy copy = FetchLocalCopy(aFileName, aRelativePath, false);
    // Forgets the copy of an earlier open, so that a failure below leaves no old name for
    // ClearCachedFiles to act on.
    strCachedFileName.clear();
    const QString local = copy.LocalPath;
    // Both tests are needed: the fetch can yield an empty path, and a path may name a folder or a
    // file that is not there.
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
        LogError(QStringLiteral("File not Exists :") + local);
        Warn(CannotOpenDocumentMessage(aFileName, copy));
        return false;
    }
    // Recorded before the file is loaded, so that a copy which then proves unreadable is still
    // deleted by ClearCachedFiles.
    if (copy.IsServerDocument)
        strCachedFileName = local;
    try {
        OleContainer1->CreateObjectFromFile(local, false);
    } catch (const std::exception& e) {
        // A file that cannot be taken closes its tab again instead of leaving it empty.
        LogWarn(QStringLiteral("TOleContainerFrame.OpenFile(): ") + QString::fromUtf8(e.what()));
        Warn(UnreadableDocumentMessage(aFileName, aRelativePath));
        return false;
    }
    const QString lower = local.toLower();
    // Lower case makes the comparison independent of how the name is written: "Report.XLSX" gives
    // "xlsx" and takes the spreadsheet branch.
    const QString ext = QFileInfo(local).suffix().toLower();
    // The three branches make the same check and differ in the message. The object already exists
    // at this point, so after a false result it stays in the container until ClearCachedFiles
    // destroys it.
    if (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))) {
        if (!HasDefaultProgramFor(ext)) {
            Warn(LangTextOr(QStringLiteral("msg.mainunit.file.open.xlsx"),
                            QStringLiteral("No spreadsheet program is installed to open this document.")));
            return false;
        }
    } else if (lower.endsWith(QLatin1String(".doc")) || lower.endsWith(QLatin1String(".docx"))) {
        if (!HasDefaultProgramFor(ext)) {
            Warn(LangTextOr(QStringLiteral("msg.mainunit.file.open.docx"),
                            QStringLiteral("No word processor is installed to open this document.")));
            return false;
        }
    } else if (!HasDefaultProgramFor(ext)) {
        Warn(LangTextOr(QStringLiteral("msg.mainunit.file.open.xpt"),
                        QStringLiteral("No program is registered to open this kind of file.")));
        return false;
    }
    try {
        OleContainer1->DoVerb(-1);
        return true;
    } catch (const std::exception& e) {
        // Unlike the failures above, this one shows no dialog; the caller learns of it from the
        // result alone.
        LogDebug(QStringLiteral("TOleContainerFrame.OpenFile(): ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TOleContainerFrame::ClearCachedFiles()
{
    try {
        // The object goes before the file, because it may still hold the file open, and Windows
        // refuses to delete a file in use. An exception here also skips the removal, and none
        // leaves this method.
        if (OleContainer1->HasObject())
            OleContainer1->DestroyObject();
        RemoveIfExists(strCachedFileName);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- pictures

TFrameImage::TFrameImage(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameImage"));
    // A child widget normally lets its parent's background show through. The white set in the
    // palette is painted only with this switched on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // A label with a pixmap otherwise asks for at least the size of that pixmap, which would keep
    // the frame from being made smaller.
    Image1->setMinimumSize(1, 1);
    Fill(this, Image1);
}

bool TFrameImage::OpenImageFile(const QString& aFileName, const QString& aRelativePath)
{
    const TLocalCopy copy = FetchLocalCopy(aFileName, aRelativePath, false);
    strCachedFileName.clear();
    if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
        Warn(CannotOpenDocumentMessage(aFileName, copy));
        return false;
    }
    if (copy.IsServerDocument)
        strCachedFileName = copy.LocalPath;
    // The picture is kept in full size and ShowScaled derives the shown one from it, so repeated
    // resizing does not add up losses. A null pixmap means that Qt could not decode the file.
    m_picture = QPixmap(copy.LocalPath);
    if (m_picture.isNull()) {
        LogWarn(QStringLiteral("The picture cannot be read: ") + copy.LocalPath);
        Warn(UnreadableDocumentMessage(aFileName, aRelativePath));
        return false;
    }
    ShowScaled();
    return true;
}

void TFrameImage::ShowScaled()
{
    // Resize events also arrive before a picture is loaded and after it has been cleared.
    // Otherwise an 800 x 400 picture in a 400 x 400 label is shown at 400 x 200.
    if (m_picture.isNull()) {
        Image1->clear();
        return;
    }
    // Proportional, never larger than the picture itself.
    if (m_picture.width() <= Image1->width() && m_picture.height() <= Image1->height())
        Image1->setPixmap(m_picture);
    else
        Image1->setPixmap(m_picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFrameImage::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The scaled pixmap fits one label size only, so it is made anew from the full picture at each
    // resize.
    ShowScaled();
}

void TFrameImage::ClearCachedImageFiles()
{
    m_picture = QPixmap();
    Image1->clear();
    RemoveIfExists(strCachedFileName);
}

// ---------------------------------------------------------------- web pages and XML

TFrameWebBrowser::TFrameWebBrowser(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameWebBrowser"));
    WebBrowser = new TBrowserView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    Fill(this, WebBrowser);
}

bool TFrameWebBrowser::OpenFile(const QString& AFileName, const QString& aRelativePath)
{
    strCachedFileName.clear();
    // The fetch is inside the try block as well, so an exception from it or from the browser
    // becomes a plain false, without a dialog.
    try {
        const TLocalCopy copy = FetchLocalCopy(AFileName, aRelativePath, false);
        if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
            LogError(QStringLiteral("File not Exists :") + copy.LocalPath);
            Warn(CannotOpenDocumentMessage(AFileName, copy));
            return false;
        }
        if (copy.IsServerDocument)
            strCachedFileName = copy.LocalPath;
        // The browser's own answer is passed on; a refused navigation shows no message here.
        return WebBrowser->Navigate(copy.LocalPath);
    } catch (...) {
        return false;
    }
}

void TFrameWebBrowser::ClearCachedFiles()
{
    try {
        // Moves the browser off the document before its file is deleted, so that the view no
        // longer refers to it.
        WebBrowser->Navigate(QStringLiteral("about:blank"));
        RemoveIfExists(strCachedFileName);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- plain text

TFrameText::TFrameText(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameText"));
    RichEdit = new QPlainTextEdit(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setReadOnly(true);
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    // Tells Qt to pick another sans serif font where Tahoma is not installed.
    font.setStyleHint(QFont::SansSerif);
    RichEdit->setFont(font);
    Fill(this, RichEdit);
}

bool TFrameText::OpenFile(const QString& AFileName, const QString& aRelativePath)
{
    const TLocalCopy copy = FetchLocalCopy(AFileName, aRelativePath, false);
    strCachedFileName.clear();
    // Creating the QFile does not touch the disk, so it may come before the path check; the file
    // is opened further down.
    QFile f(copy.LocalPath);
    if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
        Warn(CannotOpenDocumentMessage(AFileName, copy));
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        LogWarn(QStringLiteral("The text document cannot be read: ") + copy.LocalPath + QStringLiteral(": ") +
                f.errorString());
        Warn(UnreadableDocumentMessage(AFileName, aRelativePath));
        return false;
    }
    if (copy.IsServerDocument)
        strCachedFileName = copy.LocalPath;
    RichEdit->clear();
    // The whole file is read at once and decoded as UTF-8. Bytes that are not valid UTF-8 turn
    // into replacement characters and do not make the open fail.
    RichEdit->setPlainText(QString::fromUtf8(f.readAll()));
    return true;
}

void TFrameText::ClearCachedFiles()
{
    RichEdit->clear();
    RemoveIfExists(strCachedFileName);
}

// ---------------------------------------------------------------- study

TFrameStudy::TFrameStudy(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameStudy"));
    auto* lay = new QVBoxLayout(this);
    auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setReadOnly(true);
        // Caps the two text boxes so that spare height goes to the tables, which share it by their
        // stretch factors, one part for the details and two for the history.
        m->setMaximumHeight(48);
        return m;
    };
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lay->addWidget(label("lblStudyID", "Study ID: "));
    LblStudyNumber = memo("LblStudyNumber");
    lay->addWidget(LblStudyNumber);
    lay->addWidget(label("lblStudyTitle", "Study Title: "));
    lblTitle1 = memo("lblTitle1");
    lay->addWidget(lblTitle1);
    lay->addWidget(label("lblCategories", "Categories:"));
    vleDetail = new QTableWidget(0, 2, this);
    vleDetail->setObjectName(QStringLiteral("vleDetail"));
    vleDetail->setHorizontalHeaderLabels({QStringLiteral("Attribute"), QStringLiteral("Value")});
    vleDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
    vleDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vleDetail->horizontalHeader()->setStretchLastSection(true);
    vleDetail->verticalHeader()->hide();
    lay->addWidget(vleDetail, 1);
    lay->addWidget(label("lblSTFList", "STF List:"));
    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setHeaderLabels({QString(), QString(), QStringLiteral("Sequence/ID"), QStringLiteral("Title"),
                                QStringLiteral("Operation"), QStringLiteral("Path"), QStringLiteral("Status")});
    // One width for each of the seven header labels above. A new column needs an entry here and a
    // higher loop bound.
    const int widths[] = {20, 20, 110, 280, 65, 130, 80};
    for (int i = 0; i < 7; ++i)
        lvHistory->setColumnWidth(i, widths[i]);
    lvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(lvHistory, 2);

    pmSTF = new QMenu(this);
    pmSTF->setObjectName(QStringLiteral("pmSTF"));
    STFOpen1 = pmSTF->addAction(QStringLiteral("Open"));
    STFOpen1->setObjectName(QStringLiteral("STFOpen1"));
    STFProperties1 = pmSTF->addAction(QStringLiteral("Properties..."));
    STFProperties1->setObjectName(QStringLiteral("STFProperties1"));
    STFOpen1->setVisible(false);
    STFProperties1->setVisible(false);
    // aboutToShow fires before the menu appears, so the entries are shown or hidden in time for
    // the current selection.
    connect(pmSTF, &QMenu::aboutToShow, this, [this] { pmSTFPopup(); });
    connect(STFOpen1, &QAction::triggered, this, [this] { STFOpen1Click(); });
    connect(STFProperties1, &QAction::triggered, this, [this] { STFProperties1Click(); });
    lvHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvHistory, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click does not have to land on the selected row, so the row under the pointer is
        // made current first. Over empty space the earlier selection stays, and the menu acts on
        // it.
        if (QTreeWidgetItem* item = lvHistory->itemAt(pos))
            lvHistory->setCurrentItem(item);
        // The position of this signal is relative to the viewport, not to the whole tree widget
        // with its header.
        pmSTF->popup(lvHistory->viewport()->mapToGlobal(pos));
    });
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // STFOpen1Click works on the selection, so the row that was double-clicked has to be the
        // current one before the call.
        if (item)
            lvHistory->setCurrentItem(item);
        STFOpen1Click();
    });
}

int TFrameStudy::lvHistoryGetSubItemImage(int column)
{
    // Column 1 is the second of the two narrow columns without a title; the others get -1.
    return column == 1 ? 38 : -1;
}

PItemNodeInfo TFrameStudy::RowRecord(int row) const
{
    const QTreeWidgetItem* item = lvHistory->topLevelItem(row);
    // The record pointer is stored as a quintptr in column 0 under RecordRole, so the code that
    // fills the rows must store that type. The frame does not own the record, which has to outlive
    // its row. A row out of range or without stored data gives null.
    return item ? reinterpret_cast<PItemNodeInfo>(item->data(0, RecordRole).value<quintptr>()) : nullptr;
}

PItemNodeInfo TFrameStudy::SelectedRecord() const
{
    const QList<QTreeWidgetItem*> selected = lvHistory->selectedItems();
    // Single selection is set, so the first entry is the only one. The item is turned into a row
    // number because RowRecord looks rows up by position.
    return selected.isEmpty() ? nullptr : RowRecord(lvHistory->indexOfTopLevelItem(selected.first()));
}

void TFrameStudy::pmSTFPopup()
{
    const bool selected = !lvHistory->selectedItems().isEmpty();
    STFOpen1->setVisible(selected);
    STFProperties1->setVisible(selected);
}

void TFrameStudy::STFOpen1Click()
{
    // Does nothing without a selected row, for a row without a record, or while no handler is set.
    if (PItemNodeInfo rec = SelectedRecord(); rec && OnOpenRecord)
        OnOpenRecord(rec);
}

void TFrameStudy::STFProperties1Click()
{
    if (PItemNodeInfo rec = SelectedRecord(); rec && OnShowProperties)
        OnShowProperties(rec);
}
