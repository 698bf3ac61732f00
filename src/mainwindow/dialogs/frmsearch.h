#pragma once

// The search window "Search": the criteria of a table-of-contents search
// (titles, file references, section headings, the portal's full text;
// modules, submission types, sequences) and of a study search (study numbers
// and titles; clinical kinds, study categories, file tags). Created hidden at
// start, shown modally by the main window's search commands; its search
// button starts TSearchThread and closes the window.

#include <QCheckBox>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmMain;
class TFullTextSearchResult;
class TSearchThread;
class TValidValueObject;
class TVirtualStringTree;
struct TSearchCriteria;

// An "All" box of three states: a click on the grayed state changes nothing.
class TAllCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

class TfrmSearch : public QDialog
{
public:
    explicit TfrmSearch(TFrmMain* main, QWidget* parent = nullptr);
    ~TfrmSearch() override;

    TVirtualStringTree* myVSTeCTD = nullptr;
    TVirtualStringTree* myVSTSequence = nullptr;
    QString Region;
    bool IsStudy = false;
    bool IsTocView = true;
    std::unique_ptr<TFullTextSearchResult> FullTextSearchResult;
    std::unique_ptr<TValidValueObject> ValidValueObject;

    // ---- controls (objectName = field name)
    QTabWidget* PageControl1 = nullptr;
    QWidget *tsTOC = nullptr, *tsSS = nullptr;
    QGroupBox *gbSearchString = nullptr, *gbSearchInM = nullptr, *gbSubmType = nullptr, *rgbSearchInSubm = nullptr,
              *gbSSS = nullptr, *gbStudyIC = nullptr, *gbStudyDFT = nullptr;
    QLineEdit *edtSearch = nullptr, *EdtSearchSTF = nullptr;
    QCheckBox *chkSections = nullptr, *cbReplaceOrDel = nullptr, *cbSearchInPDF = nullptr;
    QCheckBox *cbM1 = nullptr, *cbM2 = nullptr, *cbM3 = nullptr, *cbM4 = nullptr, *cbM5 = nullptr;
    TAllCheckBox *cbCheckAllST = nullptr, *ckbAll = nullptr, *cbAllFileTag = nullptr;
    QListWidget *clbST = nullptr, *clbSubmissions = nullptr, *clbFileTag = nullptr;
    QCheckBox *CBNonClinical = nullptr, *CBClinical = nullptr;
    QTreeWidget* VSTCategory = nullptr;
    QLabel* lblWait = nullptr;
    QPushButton *btnSearch = nullptr, *btnCancel = nullptr;

    // ---- handlers
    void FormShow();
    void InitSubmissionList(const QStringList& list);
    void CheckAllSubmissions();
    void GetCheckedSubmissions(QStringList& list) const;
    void ckbAllClick();
    void cbCheckAllSTClick();
    void cbAllFileTagClick();
    void clbSubmissionsClickCheck();
    void clbSTClickCheck();
    void clbFileTagClickCheck();
    void VSTCategoryChecked(QTreeWidgetItem* item);
    void PageControl1Change();
    void btnSearchClick();
    void btnCancelClick();
    void GeneralSearch();
    void StudySearch();
    void StopSearch();

    // The criteria of the table-of-contents page and of the study page.
    TSearchCriteria TocCriteria() const;
    TSearchCriteria StudyCriteria() const;
    // The worker started last (null after it ended).
    TSearchThread* LastWorker() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillSubmissionTypes();
    void FillStudyValues();
    TFrmMain* m_main;
    bool m_updating = false;
};
