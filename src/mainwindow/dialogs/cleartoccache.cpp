/*
 * Lists the applications of the cache database with the size of each one's cache folder, and
 * clears both folder and database rows for the checked ones. The rows come from a replaceable
 * callback, are kept in m_rows and are mirrored as tree items; entry i of m_rows must stay paired
 * with tree row i, so the tree must not be sorted on its own. Clearing walks these pairs and then
 * refills the list. Showing the window fills it too, so a replacement callback belongs in place
 * before that.
 */
#include "mainwindow/dialogs/cleartoccache.h"

#include "core/base/log.h"
#include "core/common/commonfile.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmClearTocCache::TfrmClearTocCache(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClearTocCache"));
    setWindowTitle(QStringLiteral("Clear Toc Cache"));
    resize(663, 336);

    lblHint = new QLabel(QStringLiteral("Check the applications whose cached table of contents is to be cleared."), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    VtreeApplication = new QTreeWidget(this);
    VtreeApplication->setObjectName(QStringLiteral("VtreeApplication"));
    VtreeApplication->setRootIsDecorated(false);
    VtreeApplication->setColumnCount(4);
    VtreeApplication->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Application Path"),
                                       QStringLiteral("Last Modified"), QStringLiteral("Folder Size")});
    const int widths[] = {61, 300, 154, 109};
    for (int c = 0; c < 4; ++c)
        VtreeApplication->setColumnWidth(c, widths[c]);
    // The header ignores clicks unless its sections are clickable, and the check-all toggle
    // depends on them.
    VtreeApplication->header()->setSectionsClickable(true);
    connect(VtreeApplication->header(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClick(c); });

    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClear);
    bottom->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblHint);
    main->addWidget(VtreeApplication, 1);
    main->addLayout(bottom);

    // Default source, which a caller may replace. Without a connection the list is empty; a
    // failing query is logged and the rows gathered so far are returned, so the window still
    // opens.
    ApplicationRows = [] {
        QList<QStringList> rows;
        if (DMDB && DMDB->conDB.Connected()) {
            try {
                for (const TFbRow& r : DMDB->conDB.Select(
                         QStringLiteral("SELECT ID, APPLICATION_PATH, LAST_MODIFIED FROM Application ORDER BY ID")))
                    rows.append(r);
            } catch (const std::exception& e) {
                LogRoutineError("TfrmClearTocCache", "FillList", e);
            }
        }
        return rows;
    };
    ClearCacheDB = [](const QString& id) {
        if (DMDB && DMDB->conDB.Connected())
            DMDB->ClearCacheDB(id);
    };
    updateHeader();
}

// The id goes into the path as it is, which is why btnClearClick tests it before it deletes
// anything there.
QString TfrmClearTocCache::CacheFolderOf(const QString& id)
{
    return GetTocCacheFolder() + id + QLatin1Char('/');
}

// Draws the check box as a character before the first column's caption. An old box and its space
// are the two characters cut off, so repeated calls do not pile up boxes; a caption without a box,
// as after a new header text, is kept whole.
void TfrmClearTocCache::updateHeader()
{
    QTreeWidgetItem* h = VtreeApplication->headerItem();
    QString caption = h->text(0);
    if (caption.startsWith(QChar(0x2610)) || caption.startsWith(QChar(0x2611)))
        caption = caption.mid(2);
    h->setText(0, QString(m_headerChecked ? QChar(0x2611) : QChar(0x2610)) + QLatin1Char(' ') + caption);
}

void TfrmClearTocCache::FillList()
{
    VtreeApplication->clear();
    m_rows.clear();
    m_headerChecked = false;
    updateHeader();
    // The callback may be empty, and calling an empty std::function would throw. Below, value()
    // gives an empty string for a column that a short row lacks.
    for (const QStringList& r : ApplicationRows ? ApplicationRows() : QList<QStringList>()) {
        TApplicationCacheInfo info;
        info.Id = r.value(0).trimmed();
        info.Path = r.value(1);
        info.LastModified = r.value(2);
        info.folderSize = FormatFolderSize(CacheFolderOf(info.Id));
        m_rows.append(info);
        auto* item = new QTreeWidgetItem(VtreeApplication);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check box appears only once a check state has been set, so this is needed even for
        // unchecked rows.
        item->setCheckState(0, Qt::Unchecked);
        item->setText(0, info.Id);
        item->setText(1, info.Path);
        item->setToolTip(1, info.Path);
        item->setText(2, info.LastModified);
        item->setText(3, info.folderSize);
    }
}

QList<TApplicationCacheInfo> TfrmClearTocCache::Rows() const { return m_rows; }

void TfrmClearTocCache::SetAllChecked(bool checked)
{
    for (int i = 0; i < VtreeApplication->topLevelItemCount(); ++i)
        VtreeApplication->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Only the first column toggles. The new state comes from the header's own flag, not from the
// rows: after a fill the first click checks all, even if the user has already ticked every row by
// hand.
void TfrmClearTocCache::HeaderClick(int column)
{
    if (column != 0)
        return;
    m_headerChecked = !m_headerChecked;
    updateHeader();
    SetAllChecked(m_headerChecked);
}

void TfrmClearTocCache::btnClearClick()
{
    // Both limits are tested because the index is used in the tree and in m_rows.
    for (int i = 0; i < VtreeApplication->topLevelItemCount() && i < m_rows.size(); ++i) {
        if (VtreeApplication->topLevelItem(i)->checkState(0) != Qt::Checked)
            continue;
        const QString id = m_rows[i].Id;
        // The id is about to name a folder whose files are deleted. A row that fails the test is
        // skipped whole, its database rows included.
        if (!IsSafePathComponent(id))
            continue;
        const QString folder = CacheFolderOf(id);
        QDir dir(folder);
        // Removes only the files directly in the folder, hidden and system ones included;
        // subfolders are left alone.
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(fi.absoluteFilePath());
        // The folder goes only when nothing is left in it, so a subfolder or a file that could not
        // be removed keeps it.
        if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QDir().rmdir(folder);
        // Runs even if some files stayed behind. An error is logged per row, so the remaining
        // checked rows are still handled.
        try {
            if (ClearCacheDB)
                ClearCacheDB(id);
        } catch (const std::exception& e) {
            LogRoutineError("TfrmClearTocCache", "btnClearClick", e);
        }
    }
    // Measures the folders again and resets all check marks.
    FillList();
}

void TfrmClearTocCache::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyPositionItems(this);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // The translation may have replaced the header caption, so the box is put back after it.
    updateHeader();
    FillList();
}
