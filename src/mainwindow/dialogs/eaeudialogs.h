#pragma once

// The EAEU dossier dialogs: the folder-or-file picker and the list of
// duplicate dossier files of one sequence.

#include <QDialog>
#include <QList>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;
class TEAEUXmlFile;

class TfrmSelFolderOrFile : public QDialog
{
public:
    explicit TfrmSelFolderOrFile(QWidget* parent = nullptr);

    QTreeView* ShellTreeView1 = nullptr; // folders
    QTreeView* ShellListView1 = nullptr; // folders and files of the current folder
    QLineEdit* edtPath = nullptr;        // the choice; empty means none
    QLabel* lblHint = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnCancel = nullptr;

    // Makes the folder the current one of both views.
    void SetCurrentFolder(const QString& folder);
    void ShellTreeView1Click(const QString& folder);
    void ShellListView1Click(const QString& path);
    void ShellListView1DblClick(const QString& path);
    void edtPathChange();
    void btnOpenClick();
    void btnCancelClick();

private:
    QFileSystemModel* m_folders = nullptr;
    QFileSystemModel* m_files = nullptr;
};

// True when the path's extension, upper-cased, is ".XML".
bool IsXmlExtension(const QString& path);

class TfrmEAEUXmlFileList : public QDialog
{
public:
    // files: the main window's list of dossier files (not owned).
    explicit TfrmEAEUXmlFileList(QWidget* parent = nullptr, const QList<TEAEUXmlFile*>* files = nullptr);

    QLabel* lblText = nullptr;
    QTreeWidget* lvXMLFileList = nullptr;
    QCheckBox* cbNoPro = nullptr;
    QPushButton* btnOK = nullptr;

    // Lists the files of every sequence number that occurs more than once.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const QList<TEAEUXmlFile*>* m_files;
};
