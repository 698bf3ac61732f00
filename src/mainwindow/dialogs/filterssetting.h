#pragma once

// The "Filter Settings" dialog: which countries, sequences, submission types,
// modules, submission dates and sections of the open application stay
// visible. It prepares its controls from the global filter, keeps the user's
// section filter file and, on OK, builds the section-name list and the
// country text; the filter command copies the rest into the global filter.

#include "core/model/configitem.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTreeWidget;
class TDmParse;
class TXmlNode;

// The user's copy of a region's section filter file (per-user data folder),
// made from programFile when it does not exist yet. Empty when neither exists
// or the copy fails.
QString UserSectionFilterCopy(const QString& region, const QString& programFile);

// One node of the section tree.
struct TSectionFilterNode
{
    bool Checked = true;
    QString Title;
    QString ElementName;
    QString ChangeFrom;
    int Level = 1;
};

class TSectionFilterItem : public QTreeWidgetItem
{
public:
    TSectionFilterNode Node;
};

// What the dialog reads; the lists are the owner's.
struct TFiltersSettingContext
{
    TGlobalFilter* Filter = nullptr;
    QStringList* FilteredSectionsNameList = nullptr;
    TDmParse* Parser = nullptr; // texts and the application; may be null in tests
    QString Region;
    QStringList SubmissionTypes; // codes
    QStringList Countries;       // codes
    QStringList Sequences;
    QDateTime MinSubmissionDate, MaxSubmissionDate;
    // Empty: the user's and the program's section filter file of the region.
    QString UserFile, ProgramFile;
};

class TFrmFiltersSetting : public QDialog
{
public:
    explicit TFrmFiltersSetting(const TFiltersSettingContext& context, QWidget* parent = nullptr);
    ~TFrmFiltersSetting() override;

    // Hides the country group and gives its room to the section group.
    void HideCountries();

    // ---- read by the command after OK ----
    QStringList CheckedTypeCodes() const;
    QStringList UncheckedSequences() const;
    bool AnyCountryUnchecked() const;

    // ---- fields ----
    bool isOnClickingCheck = false;
    QStringList EuCountryList; // the country codes of the application
    bool isProcessing = false;
    QStringList InternalSTList; // type codes, in the order of clbST
    QString strCountries;       // unchecked countries' names joined with ","
    // The user's section file read as XML (false: OK refuses to overwrite it).
    bool SectionFileParsed = false;
    QString UserFile, ProgramFile;

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void btnOkClick();
    void btnResetClick();
    void cbAll1Click();
    void cbAll2Click();
    void cbAll3Click();
    void cbM1Click(QCheckBox* box);
    void clbCountriesClickCheck();
    void clbSequencesFilterClickCheck();
    void clbSTClickCheck();
    void VSTSectionSetChecked(QTreeWidgetItem* node);
    QString VSTSectionSetGetText(QTreeWidgetItem* node) const;
    void VSTSectionSetMouseDown(const QPoint& pos);
    void ExpandAll1Click();
    void CollapseAll1Click();
    void dtpDateFromChange() {}
    void dtpDateToChange() {}
    void SelectAll1Click();
    void UnselectAll1Click();

    // ---- routines ----
    void LoadSectionFilterFile();
    void AddSectionFilterNode(const TXmlNode& element, QTreeWidgetItem* parent, int level);
    // False when the file could not be written (the old file is kept).
    bool SaveSectionFilterFile();
    void WriteSectionFilterFlags(TXmlNode& element, QTreeWidgetItem* node);
    void ApplyModuleSwitchesToSections();
    void UpdateParentCheckStates(QTreeWidgetItem* node);
    void SetSubtreeCheckState(QTreeWidgetItem* node, Qt::CheckState state);
    void SyncModuleCheckBoxes();
    void BuildFilteredSectionsNameList();
    void DisableGroupBox(QGroupBox* box);
    static TSectionFilterNode* NodeOf(QTreeWidgetItem* item);
    // Instead of the warning box (tests).
    std::function<void(const QString&)> WarningHook;

    // ---- controls (objectName = field name) ----
    QLabel* pnlNote = nullptr;
    QGroupBox *gbSequencesToDisp = nullptr, *gbSubmissionDateRange = nullptr, *gbSubmType = nullptr,
              *GBModules = nullptr, *GBOperations = nullptr, *GBEUCountry = nullptr, *gbSection = nullptr;
    QCheckBox *cbAll1 = nullptr, *cbAll2 = nullptr, *cbAll3 = nullptr;
    QListWidget *clbSequencesFilter = nullptr, *clbST = nullptr, *clbCountries = nullptr;
    QCheckBox *cbDateFrom = nullptr, *cbDateTo = nullptr;
    QDateEdit *dtpDateFrom = nullptr, *dtpDateTo = nullptr;
    QCheckBox *cbM1 = nullptr, *cbM2 = nullptr, *cbM3 = nullptr, *cbM4 = nullptr, *cbM5 = nullptr;
    QCheckBox *cbNew = nullptr, *cbAppend = nullptr, *cbReplace = nullptr, *cbDelete = nullptr;
    QTreeWidget* VSTSectionSet = nullptr;
    QMenu* PMSection = nullptr;
    QPushButton *btnReset = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

private:
    void SetAllBox(QCheckBox* all, QListWidget* list);
    void CheckAll(QListWidget* list, bool checked);
    void Warn(const QString& text);
    QTreeWidgetItem* TopNode(int index) const;

    TFiltersSettingContext m_context;
    bool m_shown = false;
};
