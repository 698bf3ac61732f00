#pragma once

// The "Options" dialog: the user's settings of the configuration (start page,
// interface and section-title languages, the extra information after document
// titles and its colours, orders, empty sections, working documents, EAEU
// loading, links in PDF documents, the initial PDF view, the program log).
// OK checks the start page, stores the settings, writes "config.xml" and
// refreshes the trees the changes touch; the log level and retention act at
// once, and so does "Apply" of an interface language.

#include "core/model/defineunit.h"

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TConfigItem;
class TFrmMain;
class TVirtualStringTree;

// The left positions of the preview labels as the form places them.
struct TExamplePosition
{
    int epLeft = 0, epSequenceLeft = 0, epSlash1Left = 0, epSDateLeft = 0, epSlash2Left = 0, epSTypeLeft = 0,
        epRightLeft = 0;
};

// The preview labels in order: "<", "0001", "/", "2006-06-18", "/", "Amendment", ">".
enum TExampleLabel { exLeft, exSequence, exSlash1, exSDate, exSlash2, exSType, exRight, exCount };

struct TExampleLayout
{
    std::array<bool, exCount> Visible{};
    std::array<int, exCount> Left{};
};

// Where the preview labels go for the three show flags; widths are the labels' text widths.
TExampleLayout LayoutExampleLabels(const TExamplePosition& pos, const std::array<int, exCount>& widths, bool sequence,
                                   bool date, bool type);

// A typed zoom ("150%", "150"): the number, or 0 when it is not one or lies outside 11 to 1599.
int ParseTypedZoom(const QString& text);
// "www." (as written) gets "http://" in front.
QString NormalizeStartPage(const QString& text);
// True for "http://" and "https://" addresses (case as written).
bool IsWebStartPage(const QString& page);
// A short request to a web address (time-out, TLS verified): true when it answers.
bool IsWebPageReachable(const QString& url, long timeoutSeconds = 5);
// The regions whose applications show no submission date in the titles.
bool IsSubmissionDateHiddenForRegion(const QString& region);
// The default start page of an interface language.
QString DefaultStartPage(const QString& langCode);
// The start page after the interface language changed: the new default when the page was
// blank or the previous language's default, else the page as it was.
QString StartPageAfterLanguageChange(const QString& page, const QString& previousLang, const QString& newLang);

// A colour choice (the configuration's colours are BGR numbers).
class TColorBox : public QComboBox
{
public:
    explicit TColorBox(QWidget* parent = nullptr);
    int Selected() const;
    void SetSelected(int bgr);
};

class TFrmConfig : public QDialog
{
public:
    // main: the main window whose configuration and trees the dialog works on (may be null in tests
    // together with config).
    explicit TFrmConfig(TFrmMain* main, TConfigItem* config = nullptr, QWidget* parent = nullptr);
    ~TFrmConfig() override;

    // ---- fields ----
    bool isFormShowing = false;
    std::unique_ptr<TExamplePosition> aExample;
    bool needToChangeLanguage = false, needToRefreshTree = false, needToRefreshColor = false;
    TVirtualStringTree* myVSTeCTD = nullptr;
    TVirtualStringTree* myVSTSequence = nullptr;
    // What the dialog shows for; taken from the main window, set by tests.
    QString Region;
    TBackboneType Backbone = btNone;
    bool Online = false;
    // The start page test of OK (unset: IsWebPageReachable).
    std::function<bool(const QString& url)> WebPageReachable;
    // Instead of the shell for "Open Log Folder" (tests): the folder's URL.
    std::function<void(const QString& url)> OpenFolderHook;

    // ---- handlers ----
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void BtnRestoreDefaultClick();
    void CBLanguagesChange();
    void BtnApplyLangClick();
    void CBShowSequenceClick();
    void colorSequenceChange(TColorBox* sender);
    void colorDateChange();
    void colorTypeChange();
    void colorRepeatSectsChange();
    void rbPDFDefViewClick();
    void rbPDFCustomViewClick();
    void cbbLogLevelChange();
    void seLogTermChange();
    void btnOpenLogFolederClick();
    // False when the start page was refused (the dialog stays open).
    bool btnOKClick();

    // ---- routines ----
    void SelectNodeTitleLang(const QString& region, int index);
    void SaveNodeTitleLangs();
    void ReExpandFirstNode(TVirtualStringTree* tree);
    void ApplyLanguage();
    void LayoutExample(bool sequence, bool date, bool type);

    // ---- controls (objectName = field name) ----
    QTabWidget* pcConfig = nullptr;
    QWidget *tsGeneral = nullptr, *tsDisplay = nullptr, *tsOrdering = nullptr, *tsPDFWindow = nullptr,
            *tsLogger = nullptr, *tsArchive = nullptr, *tsLifecycleModel = nullptr, *tsUpdate = nullptr;
    QGroupBox *gbStartupPage = nullptr, *gbShowWarnInfo = nullptr, *gbLanguages = nullptr, *gbNodeTitleLang = nullptr;
    QLineEdit* EdtHome = nullptr;
    QPushButton *BtnRestoreDefault = nullptr, *BtnApplyLang = nullptr;
    QCheckBox* chkShowWarnInfo = nullptr;
    QComboBox* CBLanguages = nullptr;
    QWidget* grdpnlTOCLang = nullptr;
    QGridLayout* grdpnlTOCLangLayout = nullptr;
    QList<QComboBox*> NodeTitleCombos;

    QGroupBox *gbAdditionalInfo = nullptr, *gbRepeatSects = nullptr, *gbEmptySections = nullptr,
              *gbWorkingDocs = nullptr, *rgEAEUXMLLoadType = nullptr, *gbEAEUInfo = nullptr;
    QCheckBox *CBShowSequence = nullptr, *CBShowSubmissionDate = nullptr, *CBShowSubmissionType = nullptr;
    TColorBox *colorSequence = nullptr, *colorDate = nullptr, *colorType = nullptr, *ColorDocMainLang = nullptr,
              *ColorDocOtherLang = nullptr, *colorRepeatSects = nullptr;
    std::array<QLabel*, exCount> lblExample{};
    QLabel* lblDocMainLang = nullptr;
    QComboBox* cbbDocMainLang = nullptr;
    QCheckBox *cbSectionLogicalOrder = nullptr, *cbShowEmptySections = nullptr, *chkShowWorkingdocs = nullptr;
    QRadioButton *rbEAEULatest = nullptr, *rbEAEULargest = nullptr;
    QCheckBox *cbShowEAEUDup = nullptr, *cbShowEAEUXMLList = nullptr;

    QGroupBox *gbLeafOrder = nullptr, *gbStudyOrder = nullptr, *gbStudyDirection = nullptr, *gbFileTagOrder = nullptr,
              *gbGroupingRevisions = nullptr;
    QRadioButton *rbOrderDefault = nullptr, *rbOrderbyFileName = nullptr, *rbOrderbyLeafTitle = nullptr;
    QRadioButton *rbStudyID = nullptr, *rbStudyTitle = nullptr, *rbAscending = nullptr, *rbDescending = nullptr;
    QRadioButton *rbSTFDefault = nullptr, *rbByFileTagName = nullptr;

    QGroupBox *gbOpenLinked = nullptr, *gbPDFInitialView = nullptr;
    QRadioButton *rbInCurrentTab = nullptr, *rbInNewTab = nullptr, *rbInNewWindow = nullptr,
                 *rbInDefaultPDFReader = nullptr, *rbInIEBrowser = nullptr;
    QRadioButton *rbPDFDefView = nullptr, *rbPDFCustomView = nullptr;
    QLabel *lblPageLayout = nullptr, *lblZoomLevel = nullptr, *lblNavigationTab = nullptr;
    QComboBox *cbbPageLayout = nullptr, *cbbZommLevel = nullptr, *cbbNavigationTab = nullptr;
    QCheckBox* chkShowAttachments = nullptr;

    QLabel *lblLogPath = nullptr, *lblLogLevel = nullptr, *lblLogTerm = nullptr, *lblDays = nullptr;
    QPushButton* btnOpenLogFoleder = nullptr;
    QComboBox* cbbLogLevel = nullptr;
    QSpinBox* seLogTerm = nullptr;

    QLineEdit *EdtSAAddress = nullptr, *EdtSRAddress = nullptr;
    QCheckBox* cbSAOpenInNewWindow = nullptr;

    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    void CreateControls();
    void LoadPdfViewBoxes(bool custom);
    TFrmMain* m_main = nullptr;
    TConfigItem* m_config = nullptr;
    int m_additionalInfoHeight = 0;
};
