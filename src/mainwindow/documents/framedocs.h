#pragma once

// The frames of the document tabs other than PDF: Office and SAS transport
// documents (handed to their program), pictures, web pages and XML, and
// plain text. Each shows one file; a server document is copied into the
// documents cache first and that copy is deleted again by ClearCachedFiles.

#include "core/model/defineunit.h"

#include <QFrame>
#include <QPixmap>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableWidget;
class QTreeWidget;
class TBrowserView;
class TOleContainer;

class TOleContainerFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TOleContainerFrame(QWidget* parent = nullptr);
    TOleContainer* OleContainer1 = nullptr;
    QString strCachedFileName;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath);
    void ClearCachedFiles();
};

class TFrameImage : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameImage(QWidget* parent = nullptr);
    QLabel* Image1 = nullptr;
    QString strCachedFileName;
    bool OpenImageFile(const QString& aFileName, const QString& aRelativePath);
    void ClearCachedImageFiles();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowScaled();
    QPixmap m_picture;
};

class TFrameWebBrowser : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameWebBrowser(QWidget* parent = nullptr);
    TBrowserView* WebBrowser = nullptr;
    QString strCachedFileName;
    bool OpenFile(const QString& AFileName, const QString& aRelativePath);
    void ClearCachedFiles();
};

class TFrameText : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameText(QWidget* parent = nullptr);
    QPlainTextEdit* RichEdit = nullptr;
    QString strCachedFileName;
    bool OpenFile(const QString& AFileName, const QString& aRelativePath);
    void ClearCachedFiles();
};

// A study: its identifier, title and categories, and the list of its documents.
class TFrameStudy : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameStudy(QWidget* parent = nullptr);
    QPlainTextEdit* LblStudyNumber = nullptr;
    QPlainTextEdit* lblTitle1 = nullptr;
    QTableWidget* vleDetail = nullptr;
    // The versions of the study's tagging file; each row's data is the node
    // record of its version (none when no record matches).
    QTreeWidget* lvHistory = nullptr;
    QMenu* pmSTF = nullptr;
    QAction* STFOpen1 = nullptr;
    QAction* STFProperties1 = nullptr;
    static constexpr int RecordRole = 0x0101; // Qt::UserRole + 1 on column 0

    // What "Open" and "Properties..." do with the selected row's record (set
    // by the main window).
    std::function<void(PItemNodeInfo)> OnOpenRecord;
    std::function<void(PItemNodeInfo)> OnShowProperties;

    // The picture of a list column: 38 for the first sub-item column.
    static int lvHistoryGetSubItemImage(int column);
    PItemNodeInfo RowRecord(int row) const;
    PItemNodeInfo SelectedRecord() const;
    void pmSTFPopup();
    void STFOpen1Click();
    void STFProperties1Click();
};
