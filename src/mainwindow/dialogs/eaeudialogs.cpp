/*
 * Provides the dialogs for picking a folder or XML file, for listing files that share a sequence
 * number and for choosing how such duplicates are loaded, plus the helper that runs a dialog
 * modally. The picker keeps its answer in the path box: clicks write to it and Open judges its
 * text. The list dialog regroups the caller's files at each show, while the choice dialog is
 * built, run and read within one static call. A hook can answer in place of the user wherever
 * ExecModalDialog is used.
 */
#include "mainwindow/dialogs/eaeudialogs.h"

#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Looks at the text after the last dot only, in any case, and does not touch the disk: "a.b.Xml"
// passes even if no such file exists, while "xml" without a dot has no suffix and fails.
bool IsXmlExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && QStringLiteral(".") + suffix.toUpper() == QLatin1String(".XML");
}

namespace {

QString selectXmlHint()
{
    return DmLang ? DmLang->GetCommonStr(QStringLiteral("str.select.xml.file")) : QString();
}

} // namespace

TfrmSelFolderOrFile::TfrmSelFolderOrFile(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelFolderOrFile"));
    setWindowTitle(QStringLiteral("Select an EAEU folder or an xml file"));
    resize(771, 508);

    // Two models are needed because a filter applies to a whole model: the tree shows folders
    // only, the list shows files as well.
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QDir::rootPath());
    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_files->setRootPath(QDir::rootPath());

    auto* split = new QSplitter(this);
    ShellTreeView1 = new QTreeView(split);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setModel(m_folders);
    // Hides every column after the name, which leaves a plain folder tree.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        ShellTreeView1->hideColumn(c);
    ShellTreeView1->setHeaderHidden(true);
    ShellListView1 = new QTreeView(split);
    ShellListView1->setObjectName(QStringLiteral("ShellListView1"));
    ShellListView1->setModel(m_files);
    ShellListView1->setRootIsDecorated(false);
    ShellListView1->setSortingEnabled(true);
    ShellListView1->sortByColumn(0, Qt::AscendingOrder);
    split->setStretchFactor(1, 1);

    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setStyleSheet(QStringLiteral("color: red"));
    btnOpen = new QPushButton(QStringLiteral("Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblHint, 1);
    bottom->addWidget(btnOpen);
    bottom->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(split, 1);
    main->addWidget(edtPath);
    main->addLayout(bottom);

    // An index is valid only in the model that made it, so each view's handler asks its own model
    // for the path. The click methods take plain paths and so do not depend on the views.
    connect(ShellTreeView1, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { ShellTreeView1Click(m_folders->filePath(i)); });
    connect(ShellListView1, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { ShellListView1Click(m_files->filePath(i)); });
    connect(ShellListView1, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { ShellListView1DblClick(m_files->filePath(i)); });
    // textChanged also fires for setText(), so a click in either view updates the hint through
    // this same handler.
    connect(edtPath, &QLineEdit::textChanged, this, [this] { edtPathChange(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // Shows the home folder without writing to edtPath, so Open has nothing to accept until a path
    // is picked or typed.
    SetCurrentFolder(QDir::homePath());
}

// Moves both views to the folder, looking it up in each model separately. The path box is left to
// the callers.
void TfrmSelFolderOrFile::SetCurrentFolder(const QString& folder)
{
    const QModelIndex t = m_folders->index(folder);
    ShellTreeView1->setCurrentIndex(t);
    ShellTreeView1->scrollTo(t);
    ShellListView1->setRootIndex(m_files->index(folder));
}

void TfrmSelFolderOrFile::ShellTreeView1Click(const QString& folder)
{
    SetCurrentFolder(folder);
    edtPath->setText(QDir::toNativeSeparators(folder));
    // Needed when the box already holds this folder: the text then does not change, no signal
    // follows and an old hint would stay.
    lblHint->clear();
}

void TfrmSelFolderOrFile::ShellListView1Click(const QString& path)
{
    edtPath->setText(QDir::toNativeSeparators(path));
}

// Enters a folder, opens an XML file and shows the hint for other files. btnOpenClick reads
// edtPath, not this path, so it relies on the first click of the double-click having filled the
// box; a direct caller must call ShellListView1Click first.
void TfrmSelFolderOrFile::ShellListView1DblClick(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.isDir())
        SetCurrentFolder(path);
    else if (IsXmlExtension(path))
        btnOpenClick();
    else
        lblHint->setText(selectXmlHint());
}

// Text that names nothing on disk, such as a half-typed path, leaves the hint as it is, so it does
// not flicker during typing.
void TfrmSelFolderOrFile::edtPathChange()
{
    const QFileInfo fi(edtPath->text());
    if (fi.isDir())
        lblHint->clear();
    else if (fi.isFile() && !IsXmlExtension(edtPath->text()))
        lblHint->setText(selectXmlHint());
}

void TfrmSelFolderOrFile::btnOpenClick()
{
    const QString path = edtPath->text();
    // A folder must exist, but an XML path is judged by its ending alone, so the caller must still
    // cope with a file that cannot be opened.
    if ((!path.isEmpty() && QFileInfo(path).isDir()) || IsXmlExtension(path)) {
        accept();
        return;
    }
    lblHint->setText(selectXmlHint());
}

// Empties the box before rejecting. Escape calls reject() directly and leaves the text, so callers
// should go by the dialog's result and not by an empty box.
void TfrmSelFolderOrFile::btnCancelClick()
{
    edtPath->clear();
    reject();
}

// Keeps the pointer and not a copy: the list and its entries must stay alive whenever the dialog
// is shown. Null is allowed and gives an empty tree.
TfrmEAEUXmlFileList::TfrmEAEUXmlFileList(QWidget* parent, const QList<TEAEUXmlFile*>* files)
    : QDialog(parent), m_files(files)
{
    setObjectName(QStringLiteral("frmEAEUXmlFileList"));
    setWindowTitle(QStringLiteral("loading result information"));
    resize(841, 436);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lvXMLFileList = new QTreeWidget(this);
    lvXMLFileList->setObjectName(QStringLiteral("lvXMLFileList"));
    lvXMLFileList->setRootIsDecorated(false);
    lvXMLFileList->setHeaderLabels({QStringLiteral("Sequence Number"), QStringLiteral("File Path"),
                                    QStringLiteral("File Size"), QStringLiteral("Last Modify Time")});
    const int widths[] = {120, 450, 100, 150};
    for (int c = 0; c < 4; ++c)
        lvXMLFileList->setColumnWidth(c, widths[c]);
    cbNoPro = new QCheckBox(QStringLiteral("No prompt"), this);
    cbNoPro->setObjectName(QStringLiteral("cbNoPro"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbNoPro);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblText);
    main->addWidget(lvXMLFileList, 1);
    main->addLayout(bottom);
}

void TfrmEAEUXmlFileList::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    lvXMLFileList->clear();
    if (!m_files)
        return;
    // The hash counts files per sequence but has no order, so the list keeps the order of first
    // appearance. Files 0001, 0000, 0001, 0002, 0000 give that order as 0001, 0000, 0002 with
    // counts 2, 2 and 1; the text then names "0001, 0000" and 0002 gets no row.
    QStringList order;
    QHash<QString, int> counts;
    for (const TEAEUXmlFile* f : *m_files) {
        if (!f)
            continue;
        // Must come before the increment, which inserts the key.
        if (!counts.contains(f->SequenceNumber))
            order.append(f->SequenceNumber);
        ++counts[f->SequenceNumber];
    }
    QStringList duplicated;
    for (const QString& seq : order)
        if (counts.value(seq) >= 2)
            duplicated << seq;
    QString text = DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.eaeu.duplicate.loaded")) : QString();
    if (text.isEmpty())
        text = QStringLiteral("More than one file gives sequence %s. Below are the files of each such sequence; "
                              "the one marked is loaded and shown, as chosen under \"Loading method selection\".");
    // A translated text needs the same %s mark, or the sequence numbers do not appear.
    lblText->setText(text.replace(QStringLiteral("%s"), duplicated.join(QStringLiteral(", "))));
    const QIcon valid = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (const QString& seq : order) {
        if (counts.value(seq) < 2)
            continue;
        // Goes through all files again for each duplicated sequence, so that its files stand
        // together, in their original order.
        for (const TEAEUXmlFile* f : *m_files) {
            if (!f || f->SequenceNumber != seq)
                continue;
            auto* item = new QTreeWidgetItem(lvXMLFileList);
            item->setText(0, f->SequenceNumber);
            item->setText(1, f->FilePath);
            item->setText(2, QString::number(f->FileSize));
            item->setText(3, QLocale().toString(f->LastModifyTime, QLocale::ShortFormat));
            if (f->IsValid)
                item->setIcon(0, valid);
        }
    }
}

void TfrmEAEUXmlFileList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// One shared hook, created on first use. The reference lets a caller install or clear it; while it
// is empty, dialogs run normally.
std::function<int(QDialog&)>& ModalDialogHook()
{
    static std::function<int(QDialog&)> hook;
    return hook;
}

int ExecModalDialog(QDialog& dlg)
{
    // Must be a named local: it then lives until the return and spans the hook's answer as well as
    // exec().
    TQuestionScope asking;
    if (ModalDialogHook())
        return ModalDialogHook()(dlg);
    return dlg.exec();
}

TfrmEAEUDupXML::TfrmEAEUDupXML(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEAEUDupXML"));
    setWindowTitle(QStringLiteral("Loading method selection"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    lblHint = new QLabel(QStringLiteral("Duplicate XML backbones representing the same Sequence are found. How do "
                                        "you like to proceed?"),
                         this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    rgFileList = new QGroupBox(this);
    rgFileList->setObjectName(QStringLiteral("rgFileList"));
    auto* items = new QVBoxLayout(rgFileList);
    // The order here gives ItemIndex and LoadType their meaning: 0 is the latest timestamp, 1 the
    // largest file. The object names are numbered from the list size before each button is added,
    // so they match the index.
    for (const QString& text : {QStringLiteral("Load the latest version (by timestamp)"),
                                QStringLiteral("Load the XML with the most contents (by file size)")}) {
        auto* r = new QRadioButton(text, rgFileList);
        r->setObjectName(QStringLiteral("rgFileListItem%1").arg(m_items.size()));
        items->addWidget(r);
        m_items << r;
    }
    cbNoPro = new QCheckBox(QStringLiteral("No prompt"), this);
    cbNoPro->setObjectName(QStringLiteral("cbNoPro"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbNoPro);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblHint);
    main->addWidget(rgFileList);
    main->addLayout(bottom);
    SetItemIndex(1);
}

int TfrmEAEUDupXML::ItemIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->isChecked())
            return i;
    return -1;
}

// An index out of range falls back to 1, so -1 or 2 selects the choice by file size. The buttons
// share a parent and are therefore exclusive: checking one unchecks the other.
void TfrmEAEUDupXML::SetItemIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        index = 1;
    m_items[index]->setChecked(true);
}

void TfrmEAEUDupXML::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // Must follow the translation, which may have reset the hint and so dropped the list of
    // duplicates.
    ShowDuplicates();
}

// Can be called repeatedly: it cuts the hint at its first blank line and appends the current list,
// so a second call replaces the old list. The hint's own text must therefore contain no blank
// line. The list travels in a dynamic property, which reads as empty when unset.
void TfrmEAEUDupXML::ShowDuplicates()
{
    const QString duplicates = property("duplicates").toString();
    QString hint = lblHint->text();
    const qsizetype named = hint.indexOf(QStringLiteral("\n\n"));
    if (named >= 0)
        hint.truncate(named);
    lblHint->setText(duplicates.isEmpty() ? hint : hint + QStringLiteral("\n\n") + duplicates);
}

// Prepares the texts and the selection before running the dialog, so they are in place even if a
// hook answers without showing it. The dialog's result is not used: closing the window returns the
// current selection, just as OK does.
TEAEUDupChoice TfrmEAEUDupXML::Prompt(QWidget* parent, int preselected, const QString& duplicates)
{
    TfrmEAEUDupXML dlg(parent);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(&dlg);
    if (!duplicates.isEmpty())
        dlg.setProperty("duplicates", duplicates);
    dlg.ShowDuplicates();
    dlg.SetItemIndex(preselected);
    if (parent)
        dlg.move(parent->window()->geometry().center() - dlg.rect().center());
    ExecModalDialog(dlg);
    TEAEUDupChoice choice;
    // With no button checked, ItemIndex is -1 and the choice by file size is returned.
    choice.LoadType = dlg.ItemIndex() < 0 ? 1 : dlg.ItemIndex();
    choice.NoPrompt = dlg.cbNoPro->isChecked();
    return choice;
}
