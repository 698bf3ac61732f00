#pragma once

// The print job: documents collected from the trees and tabs, with sequence,
// title, location, size and page count, printed through CUPS's "lp".

#include "core/model/applicationinfo.h"
#include "platform/office/office.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Pages of a PDF: Poppler's count (at least 1); for a file Poppler cannot
// open, the "/Type /Page" marks (not "/Pages"), at least 1.
int GetPDFPageCount(const QString& fileName);

// The progress window while print requests are sent.
class TFrmPrintWaiting : public QDialog
{
public:
    explicit TFrmPrintWaiting(QWidget* parent, int maximum);
    QLabel* lbWaiting = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

class TFrmPrintList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPrintList(QWidget* parent = nullptr);

    // "print": the default destination; "printto": printerInfo's destination.
    QString printCommand = QStringLiteral("print");
    QString printerInfo;
    bool Online = false;
    QString Region;
    // Online: the document cache every download must stay inside.
    QString CacheRoot;
    // The server address of a leaf's document (GetLeafDocumentURL unless set).
    std::function<QString(const TLeafInfo*)> DocumentAddress;
    int nSortColIndex = -1;
    int nSortDescOrAsc = 1; // 1 ascending, -1 descending; flipped by each sort
    int PrintTimeoutMs = 30000; // per lp call
    static bool NeedPageCount; // set by desktop additions, cleared after a count
    // Messages (a test replaces it); default the system's message box.
    std::function<void(const QString& text)> Warn;
    // The printer dialog: true with the chosen destination; a test replaces it.
    std::function<bool(QString& destination)> AskPrinter;
    // The system's default printer (CUPS's default destination); empty when none. A test replaces it.
    std::function<QString()> DefaultPrinterName;

    QLabel *lblPrintertitle = nullptr, *lblPrintName = nullptr, *LblWaiting = nullptr;
    QPushButton *btnPrintSetup = nullptr, *btnDeselectAll = nullptr, *btnDel = nullptr, *btnPrint = nullptr,
                *btnClose = nullptr, *btnSelectAll = nullptr;
    QTreeWidget* lvPrintList = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QMenu* pmPrintJob = nullptr;
    QAction *Print1 = nullptr, *Remove1 = nullptr;

    // Adds the record's document (leaf and study-leaf records only).
    void AddToPrintList(PItemNodeInfo record);
    TLeafInfo* LeafOfRow(const QTreeWidgetItem* row) const;
    void ComputePageInfo();
    // Prints the selected rows one after another; those not printed are
    // listed in one message; the window closes.
    void PrintSelectedDocuments();
    // One request; false with `message` when it was not printed.
    bool ShellPrintFile(const QString& file, const QString& verb, const QString& parameters, QString& message);

    void FormShow();
    void FormCreate();
    void FormDestroy() {}
    void btnSelectAllClick();
    void btnDeselectAllClick();
    void btnDelClick();
    void btnPrintClick();
    void Print1Click();
    void pmPrintJobPopup();
    void lvPrintListColumnClick(int column);
    void btnPrintSetupClick();
    // The default printer's name in lblPrintName, or the text that there is none.
    void ShowDefaultPrinterName();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableRemoving(bool enabled);
    bool m_counting = false;
};
