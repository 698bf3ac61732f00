#pragma once

// The "Cross-references" window: the leaves that share a document file,
// grouped by file, then by sequence and the sections above each leaf. Created
// once with the main window, shown modeless by the cross-reference commands,
// hidden on close.

#include "core/model/defineunit.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TFrmMain;
class TVirtualStringTree;
class TVirtualStringTreeView;

class TFrmReferrencedSF : public QDialog
{
public:
    explicit TFrmReferrencedSF(TFrmMain* main, QWidget* parent = nullptr);
    ~TFrmReferrencedSF() override;

    // Set by the commands before showing.
    QString fromTag;     // relative path of the leaf the command started from
    QString DisplayInfo; // application caption shown on top
    QList<PItemNodeInfo> ALeafList; // the same-file list; the records belong to the model
    TVirtualStringTree* vstTree = nullptr; // the main tree the leaves came from

    // ---- controls
    QLabel* lbAppInfo = nullptr;
    TVirtualStringTreeView* vstReferedSame = nullptr;
    QPushButton *btnOpenDoc = nullptr, *btnOK = nullptr;
    QMenu* pmReferedSame = nullptr;
    QAction *OpenSelectedDocument1 = nullptr, *Properties1 = nullptr, *ExpandAll1 = nullptr, *CollapseAll1 = nullptr;

    // Rebuilds the tree from ALeafList.
    void AddLeafInfoToLV();
    // Lets go of the records and of the tree they came from (before they go):
    // no rows, the document buttons disabled.
    void ForgetRows();
    static int CompareCrossRefLeaves(const TItemNodeInfo* a, const TItemNodeInfo* b);
    QString GetSectionChainText(const TItemNodeInfo* record) const;
    // The picture of a file group by the last four characters of its path
    // (1 pdf, 3 doc and rtf, 4 xml, 5 xpt and sas, 6 zip and rar, 7 txt, 8 htm,
    // else 9), an index of the window's own file pictures.
    static int GetFileImageIndex(const QString& path);
    // The window's own file pictures follow the tree pictures from this index.
    static constexpr int FileImageBase = 100;

    void vstReferedSameGetText(TVirtualStringTree* tree, PVirtualNode node, QString& text);
    void vstReferedSameBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node);
    int vstReferedSameGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, bool state);
    void vstReferedSameClick();
    void vstReferedSameMouseDown(Qt::MouseButton button, int x, int y);
    void vstReferedSameDblClick();
    void btnOpenDocClick();
    void Properties1Click();
    void ExpandAll1Click();
    void CollapseAll1Click();
    void btnOKClick();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TItemNodeInfo* FocusedRecord() const;
    void FocusInMainTree(TItemNodeInfo* r);
    TFrmMain* m_main;
};
