#pragma once

// The Properties window: one page control with a page per kind of content
// (a document's leaf, technical, study and EAEU pages; the envelope pages of
// the regions). Each opener creates it, shows its pages, shows it modally and
// frees it.

#include "properties/propertiesdispatch.h"
#include "properties/propertieshost.h"

#include <QDialog>
#include <QList>

#include <functional>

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
    // Envelope pages: the sequence's envelope records as a field list (one
    // per envelope page, named "tvEnvelopeFields" + page index)
    QTreeWidget* EnvelopeFields[pgCount] = {};

    // The EU page's ATC label and edit (hidden for every envelope).
    QLabel* lbATC = nullptr;
    QLineEdit* edtATC = nullptr;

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
// Fills and shows the window on the envelope page with the sequence's
// envelope records as a list of fields.
void ShowEnvelopeFieldsPage(TSubmissionInfo* subm, TEnvelopePage page);
void FillEnvelopeFieldsPage(TFrmDetail& frm, TSubmissionInfo* subm, TEnvelopePage page);

// The text of a checksum verification status.
QString GetVerifyStatusText(TChecksumVerifyStatus status);
// The relative path of a bare file under the application root: the path
// without the root when it lies below it, else the whole path.
QString RelativeToRoot(const QString& path, const QString& root);
