#pragma once

// The user configuration (TConfigItem), the cached application
// entries, and the filter state of the trees (TGlobalFilter, TOperationFilter).
//
// Ownership:
// - `CachedInfoList` owns its entries.
// - `TocLangSettingList` is a reference list: the main window may fill it with
//   the backbone manager's own `NodeTitleLangList` entries (the same objects),
//   which the manager owns. Entries the configuration creates itself (reading
//   "config.xml") go through `NewTocLangSetting`, which keeps them in
//   `OwnedTocLangSettings` and appends them to the list; they live until the
//   configuration is destroyed, also after the list has been emptied.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// One cached application entry.
class TCachedInfoItem : public TObject
{
public:
    QString DocbaseID;
    QString DrugName;
    QString MD5Id;
    QString FileType;
    QString EctdFolderName;
    QString EctdNum;
    QString EctdSeqNum;
    QString XmlLastTime;
    QString XmlCount;
};

class TConfigItem : public TObject
{
public:
    // Sets the start values and chooses ApplicationLang with the system's
    // default locale.
    TConfigItem();
    // The same with the given locale standing for the system's default one.
    explicit TConfigItem(const QLocale& systemLocale);
    ~TConfigItem() override;

    QString Homepage;
    bool ShowSequence = false;                     // (main window) true
    bool ShowSubmissionDate = false;               // (main window) true
    bool ShowSubmissionType = false;               // (main window) true
    QString LastOpenedPath;
    QString LastInProcessPath;
    QString SubmissionArchiveAddress;
    bool SubmissionArchiveOpenInNewWindow = false; // (main window) true
    QString SubmissionRegisterAddress;
    bool UseOnlineHelp = false;
    bool UseLocalHelp = false;
    QString LocalHelpFileName;
    QString ReleaseNumber;
    QString AppFileName;
    TLifecycleModel USLifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel AULifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel EULifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel CALifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel JPLifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel CHLifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    TLifecycleModel TWLifecycleModel = lmCascade;  // (main window) lmDoNotCascade
    bool NeedLog = false;
    int LogLevel = 0;
    QString LogLevelStr = QStringLiteral("ERROR");
    int LogTerm = 30;
    QString MyBriefcaseLocaltion;
    bool MoveMyBriefcaseToNew = false;
    bool Module1Filter = false;
    bool Module2Filter = false;
    bool Module3Filter = false;
    bool Module4Filter = false;
    bool Module5Filter = false;
    QString ApplicationLang;
    TObjectList<TCachedInfoItem> CachedInfoList;
    bool MergingStudyViewWithOperation = true;
    bool MergingStudyViewWithOperAndID = false;
    QString CachingFilesLocation;
    bool OverrideLocal = false;
    bool FNotReviewed = false;
    bool FReviewNotes = false;
    bool FReviewTasks = false;
    bool FMine = false;
    QString OpenDocInWhichTab = QStringLiteral("0");
    QString ShowClosedIndication;
    // The code page the 2000-byte limit of review notes and tasks counts in.
    QString ReviewTextCodePage = QStringLiteral("Windows-1252");
    QStringList ReopenList;
    QString InstallPath;
    bool ShowWarningInfo = false;
    TOrderOfLeafType OrderOfLeafType = oltDefault;
    TOrderOfSTFFileTag OrderOfSTFFileTag = olsDefault;
    bool ShowGroupedLeaf = true;
    bool ShowSectionInLogical = false;
    int ColorSequence = 0;
    int ColorSDate = 0;
    int ColorSType = 0;
    int ColorRepeatSections = 0;
    int OrderItemOfStudies = 0;
    int OrderForStudies = 0;
    bool ShowEmptySections = false;
    QString DiscoverSubmissionsDir;
    QString CachedDocsPath;
    QString DocMainLangStr;
    int ColorDocMainLang = 0;
    int ColorDocOtherLang = 0;
    bool IsCostomPdfView = false;
    int PdfPageLayout = 0;
    int PdfZoomLevel = 0;
    int PdfNavigationTab = 0;
    bool IsShowAttachments = false;
    bool ShowWorkingDocuments = false;
    bool ShowEAEUDupXML = true;
    bool ShowEAEUXmlList = true;
    int EAEUXmlLoadType = 1;
    QList<TNodeTitleLanguage*> TocLangSettingList; // references, see the top of this file

    // Entries of TocLangSettingList that the configuration created itself.
    TObjectList<TNodeTitleLanguage> OwnedTocLangSettings;
    // A new title-language entry owned by the configuration, appended to TocLangSettingList.
    TNodeTitleLanguage* NewTocLangSetting();

    // The interface-language choice: "zh-CN" when the program
    // folder's "setup.ini" has [setup] language=2052; "en" for any other value
    // there; without "setup.ini", "zh-CN" when the locale is Chinese in the
    // simplified script (Windows "CHS") and the languages folder holds
    // "language_zh-CN.xml"; else "en".
    static QString ChooseApplicationLang(const QLocale& systemLocale);
    // Whether a locale counts as the Windows abbreviated language name "CHS".
    static bool IsChineseSimplified(const QLocale& locale);
};

// The tree filter state.
class TGlobalFilter : public TObject
{
public:
    QStringList SubmissionTypeFilters;
    bool SubmissionTypeFilter = false;
    bool Module1Filter = false;
    bool Module2Filter = false;
    bool Module3Filter = false;
    bool Module4Filter = false;
    bool Module5Filter = false;
    bool OperationNewFilter = false;
    bool OperationAppendFilter = false;
    bool OperationReplaceFilter = false;
    bool OperationDeleteFilter = false;
    QString CountryFilterStr;
    bool CountryFilter = false;
    bool Filtered = false;
    bool FNotReviewed = false;
    bool FReviewNotes = false;
    bool FReviewTasks = false;
    bool FMine = false;
    QStringList SequenceFilters;
    bool SequenceFilter = false;
    bool SubmissionDateFilter = false;
    QDateTime SubmDateFrom;
    QDateTime SubmDateTo;
};

// The four operation switches.
class TOperationFilter : public TObject
{
public:
    bool NewFilter = false;
    bool AppendFilter = false;
    bool ReplaceFilter = false;
    bool DeleteFilter = false;
};
