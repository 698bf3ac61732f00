#pragma once

#include <functional>

// What the properties windows and the top information line need of the main
// window. The main window derives from IPropertiesHost and installs itself;
// until then a default one answers (no images, no verification list, no
// revisions window).

#include <QList>
#include <QPixmap>
#include <QString>

class TApplicationInfo;
struct TItemNodeInfo;
class TLeafInfo;
class TSectionInfo;
class TSTFLeafInfo;
class TStudySection;
class TVirtualStringTree;

// One row of the revisions list as "View lifecycle" fills it.
struct TRevisionRow
{
    QString SequenceAndID; // "0001/ID" (eaeu: SubmissionSequence "/" ID)
    QString Title;
    QString Operation;
    QString ModifiedSequenceAndID; // "Modified File": the modified version, else the leaf's reference
    QString StatusText;
    int ImageIndex = -1; // 18 for delete, -1 for a current "new" leaf, else the status
    TLeafInfo* Leaf = nullptr; // the version; not owned
};

struct TLifecycleRows
{
    QList<TRevisionRow> Rows;
    int Focused = -1;         // the last row of the own leaf's sequence, or -1
    bool LinkCaption = false; // jp: the first row is a module-1 leaf ("Sequence/Link")
};

class IPropertiesHost
{
public:
    virtual ~IPropertiesHost() = default;

    // Image of the tree image list by index (the lifecycle codes are indexes).
    virtual QPixmap TreeImage(int index) const;
    // The checksum verification list; null when there is none.
    virtual const QList<TLeafInfo*>* VerifyLeafInfoList() const { return nullptr; }

    // Widths that size the top bar for a bare file.
    virtual int ContentPageWidth() const { return 0; }
    virtual int ThinLeftPanelWidth() const { return 0; }
    virtual int LeftPaneWidth() const { return 0; }
    virtual int MainToolBarWidth() const { return 0; }
    // Width of the screen in pixels (the primary screen unless overridden).
    virtual int ScreenWidth() const;

    // The revisions window: fill its list for the tree and show it without blocking.
    virtual void ShowRevisions(TVirtualStringTree* tree, const TLifecycleRows& rows);
    virtual bool RevisionsShowing() const { return false; }
    virtual void BringRevisionsToFront() {}

    // Windows opened modally by the dispatch; by default the attribute
    // dialogs and the chronology report.
    virtual void ShowSectionAttributes(TSectionInfo* section);
    virtual void ShowStudyProperties(TStudySection* section);
    virtual void ShowCompositeStudyProperties(TSTFLeafInfo* study);
    virtual void ShowChronologyReport(TApplicationInfo* app, const QString& displayText);
    // The section of the record focused in the sequence tree: by default the
    // tree's sequence expanded and the section focused; the main window also
    // shows its left pane on the sequence page first.
    virtual void ShowSectionInSequenceView(TVirtualStringTree* tree, const TItemNodeInfo* record);
    // A window made here whose rows point into the trees or the model joins
    // the host's notice sent before those go: forget drops the rows (until
    // the window is freed). By default there is no such notice.
    virtual void JoinRowsExpiry(QObject* window, std::function<void()> forget) {}
};

// The installed host; a default one when none is installed.
IPropertiesHost* PropertiesHost();
// Installs a host (not owned); nullptr goes back to the default.
void SetPropertiesHost(IPropertiesHost* host);
