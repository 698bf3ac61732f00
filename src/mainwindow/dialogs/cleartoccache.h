#pragma once

// The TOC cache window: the applications registered in the TOC cache
// database with the size of their cache folders; "Clear" empties the cache of
// the checked ones.

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The node data of one row.
struct TApplicationCacheInfo
{
    QString Id;
    QString Path;
    QString LastModified;
    QString folderSize;
};

class TfrmClearTocCache : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClearTocCache(QWidget* parent = nullptr);

    QLabel* lblHint = nullptr;
    QTreeWidget* VtreeApplication = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnClose = nullptr;

    // The rows of the table Application: "ID", "APPLICATION_PATH",
    // "LAST_MODIFIED". By default read from DMDB.
    std::function<QList<QStringList>()> ApplicationRows;
    // Deletes the cached sequence rows of an application. By default DMDB.
    std::function<void(const QString& id)> ClearCacheDB;

    // Empties the tree, unchecks the header and lists every application.
    void FillList();
    // Checks or unchecks every row.
    void SetAllChecked(bool checked);
    bool HeaderChecked() const { return m_headerChecked; }
    void HeaderClick(int column);
    // Empties the cache folder of every checked row, then lists again.
    void btnClearClick();
    QList<TApplicationCacheInfo> Rows() const;

    // "TocCache/" + id + "/" in the data folder.
    static QString CacheFolderOf(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateHeader();
    QList<TApplicationCacheInfo> m_rows;
    bool m_headerChecked = false;
};
