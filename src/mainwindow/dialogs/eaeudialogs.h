#pragma once

// The EAEU dossier dialogs: the folder-or-file picker, the choice of how to
// load duplicate dossier files of one sequence and the list of them.

#include "parsing/eaeu.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QFileSystemModel;
class QGroupBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;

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

// "Loading method selection": which of several dossier files of one sequence is loaded.
class TfrmEAEUDupXML : public QDialog
{
public:
    explicit TfrmEAEUDupXML(QWidget* parent = nullptr);

    QLabel* lblHint = nullptr;
    QGroupBox* rgFileList = nullptr; // items 0 (latest) and 1 (largest)
    QCheckBox* cbNoPro = nullptr;
    QPushButton* btnOK = nullptr;

    int ItemIndex() const;
    void SetItemIndex(int index);
    // Shows the dialog modally with the item selected (a negative value selects 1).
    // `duplicates` (the sequences and their files) follows the hint.
    // The hint followed by the sequences and files of the "duplicates" property.
    void ShowDuplicates();
    static TEAEUDupChoice Prompt(QWidget* parent, int preselected, const QString& duplicates = QString());

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<QRadioButton*> m_items;
};

// Runs a modal dialog: the hook when set (tests answer there), else exec();
// the loading window is hidden meanwhile (TQuestionScope).
std::function<int(QDialog&)>& ModalDialogHook();
int ExecModalDialog(QDialog& dlg);
