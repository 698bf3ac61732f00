#pragma once

// The Properties window: one page control with a page per kind of content
// (a document's leaf, technical, study and EAEU pages; the envelope pages of
// the regions). Each opener creates it, shows its pages, shows it modally and
// frees it.

#include "properties/envelopepages.h"
#include "properties/propertiesdispatch.h"
#include "properties/propertieshost.h"

#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;

class TFrmDetail : public QDialog
{
public:
    // Page indexes of pcDetail.
    enum Page {
        pgSubmInfo, pgEnvelopes, pgLeaf, pgECTD, pgSubmissionInfo, pgStudy, pgJP, pgSubmDescriptor, pgGCSubmission,
        pgZASubmission, pgAUSubmission, pgTHSubmission, pgJOSubmission, pgCNSubmission, pgKRSubmissionInfo,
        pgEAEULeaf, pgTWEnvelopes, pgCount
    };

    explicit TFrmDetail(QWidget* parent = nullptr);

    TLeafInfo* LeafInfo = nullptr;            // not owned
    TSubmissionInfo* InternalSubmInfo = nullptr; // not owned
    TVirtualStringTree* vstTree = nullptr;

    void HideAllPages();
    void ShowPage(int index, bool visible = true);

    void FormShow();
    void btnLifecycleStatusClick();
    void Timer1Timer();
    void lvFileTagsColumnClick(int column);
    void lvPropertiesColumnClick(int column);

    // The rows "View lifecycle" gives the revisions window, and the row of
    // LeafInfo's sequence (-1 when none).
    static TLifecycleRows LifecycleRows(TLeafInfo* leaf);

    QTabWidget* pcDetail = nullptr;
    QWidget* Pages[pgCount] = {};
    QLabel* lbContainerFile = nullptr;
    QPushButton* btnOK = nullptr;
    QTimer* Timer1 = nullptr;

    // Leaf page
    QPlainTextEdit *MMFolderTitle = nullptr, *MMCTDSection = nullptr, *MMRootPath = nullptr,
                   *MMRelativePath = nullptr;
    QLineEdit *EdtSequenceNumber = nullptr, *EdtCurrentStatus = nullptr, *EdtFileSize = nullptr,
              *EdtVerifyResult = nullptr;
    QToolButton* btnLifecycleStatus = nullptr;
    // Technical page, in the order of the page
    QLineEdit *EdtOperation = nullptr, *EdtFontLibrary = nullptr, *EdtChecksum = nullptr, *EdtOrigUrl = nullptr,
              *EdtApplicationVersion = nullptr, *EdtKeywords = nullptr, *EdtLeafID = nullptr, *EdtVersion = nullptr,
              *EdtChecksumType = nullptr, *EdtXmlnsXlink = nullptr, *EdtlXlinkType = nullptr,
              *EdtXlinkRole = nullptr, *EdtXlinkHref = nullptr, *EdtXlinkShow = nullptr, *EdtXmlLang = nullptr,
              *EdtXlinkActuate = nullptr;
    // Study page
    QLineEdit* EdtStudyNumber = nullptr;
    QPlainTextEdit* MMStudyTitle = nullptr;
    QTreeWidget *lvFileTags = nullptr, *lvProperties = nullptr;
    // EAEU page: "edtEAEU" + field name, in the order of the page
    QList<QLineEdit*> EAEUEdits;
    // Envelope pages: the controls of the row tables by name (edits, memos,
    // list boxes, report lists, group boxes, the country switches), and each
    // row's label by its control's name.
    QHash<QString, QWidget*> EnvelopeControls;
    QHash<QString, QLabel*> EnvelopeLabels;
    QComboBox* countryList = nullptr;
    QComboBox* cbbGCCountryList = nullptr;
    template <class W>
    W* EnvelopeControl(const QString& name) const { return qobject_cast<W*>(EnvelopeControls.value(name)); }

    // The EU page's ATC label and edit (hidden for every envelope).
    QLabel* lbATC = nullptr;
    QLineEdit* edtATC = nullptr;

    // Country switches: refill the rows from the selected envelope.
    void countryListChange();
    void cbbGCCountryListChange();
    void ShowEU20Country(int index);
    void ShowEU30Country(int index);
    void ShowGC10Country(int index);
    void ShowGC11Country(int index);
    // Shows (th 1.0) or hides (th 0.9x) the licensee type, name and e-mail rows.
    void ShowTHLicenseeRows(bool visible);

    // Puts the values into their controls; with countries, also refills the
    // page's country switch (item 0 selected, no switch event).
    void ApplyEnvelopeValues(const TEnvelopePageValues& values, bool countries);
    // Empties every row and list of the page's table.
    void ClearEnvelopeRows(const TEnvelopePageDesc& desc);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SortList(QTreeWidget* list, int column);
};

// Instead of the modal showing (tests): called with the filled window, which
// is freed when the call returns.
std::function<void(TFrmDetail&)>& FrmDetailShowHook();

// The Properties window on the leaf pages: a document (leaf), a bare file
// (path; also when leaf is null), and a study document (studyLeaf, content).
void ShowLeafProperties(TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path, TSTFLeafInfo* studyLeaf,
                        TSTFDocContent* content);
// Fills the window for a document; the opener shows it.
void FillLeafProperties(TFrmDetail& frm, TVirtualStringTree* tree, TLeafInfo* leaf, const QString& path,
                        TSTFLeafInfo* studyLeaf, TSTFDocContent* content);
// The page index of an envelope page.
int EnvelopePageIndex(TEnvelopePage page);
// Fills the window on the sequence's envelope page (pages hidden, the page
// shown and active, caption, InternalSubmInfo, rows); the opener shows it.
void FillEnvelopePage(TFrmDetail& frm, TSubmissionInfo* subm, TEnvelopePage page);

// The envelope pages' openers: each fills and shows the window modally.
void ShowUSPage(TSubmissionInfo* subm);
void ShowEU20Page(TSubmissionInfo* subm);
void ShowEU30Page(TSubmissionInfo* subm);
void ShowCAPage(TSubmissionInfo* subm);
void ShowCHPage(TSubmissionInfo* subm);
void ShowJPPage(TSubmissionInfo* subm);
void ShowKRPage(TSubmissionInfo* subm);
void ShowTWPage(TSubmissionInfo* subm);
void ShowGC10Page(TSubmissionInfo* subm);
void ShowGC11Page(TSubmissionInfo* subm);
void ShowZA10Page(TSubmissionInfo* subm);
void ShowZA21Page(TSubmissionInfo* subm);
void ShowAUPage(TSubmissionInfo* subm);
void ShowTH092Page(TSubmissionInfo* subm);
void ShowTH10Page(TSubmissionInfo* subm);
void ShowJO10Page(TSubmissionInfo* subm);
void ShowCNPage(TSubmissionInfo* subm);
// By module-1 version, as the dispatch chooses (nothing for another version).
void ShowEUPage(TSubmissionInfo* subm);
void ShowGCPage(TSubmissionInfo* subm);
void ShowJOPage(TSubmissionInfo* subm);
void ShowZAPage(TSubmissionInfo* subm);
void ShowTHPage(TSubmissionInfo* subm);

// The text of a checksum verification status.
QString GetVerifyStatusText(TChecksumVerifyStatus status);
// The relative path of a bare file under the application root: the path
// without the root when it lies below it, else the whole path.
QString RelativeToRoot(const QString& path, const QString& root);
