#pragma once

// The popup menu `pmTOC` of the table-of-contents and sequence trees: its
// items, the state the popup handler gives them for the focused node, and
// the main-window commands behind them (view switching, expand and
// collapse, open in a new window).
//
// The state is computed as a plain value (ComputeTocPopupState) and then
// applied to the menu, so the rules can be checked without showing a menu.
//
// UI thread only.

#include "core/model/defineunit.h"
#include "platform/shell/shell.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QDateTime>

#include <functional>
#include <optional>

class QMenu;
class TFrmMain;
class TVirtualStringTree;

// One item of pmTOC: object name, default caption, and whether its command
// is built (an item without one is never enabled).
struct TTocPopupItem
{
    const char* Name;
    const char* Caption;
    bool HasCommand;
};
// The items in menu order (separators not included).
const QList<TTocPopupItem>& TocPopupItems();

struct TTocPopupItemState
{
    bool Visible = false;
    bool Enabled = true;
    QString CaptionKey;          // language key of the caption; empty: the default caption
    std::optional<int> Image;    // menu image index; unset: unchanged
};

// What the popup handler reads.
struct TTocPopupContext
{
    enum TPage { pgTOC, pgSequences, pgOther };
    TPage Page = pgTOC;
    TVirtualStringTree* Tree = nullptr; // the tree of the page
    PVirtualNode Node = nullptr;        // its focused node
    QString Region;
    TBackboneType Backbone = btApplication;
    TTOCViewType ViewType = vtCurrentView;
    bool TocSectionOnly = false, SeqSectionOnly = false;
    bool Online = false;
    bool Verifying = false; // a checksum verification runs
    // Review service and the logged-in user's privilege texts.
    bool ReviewConfigured = false;
    bool UserLoggedIn = false;
    QString reviewNote = QStringLiteral("0"), createTask = QStringLiteral("0"), reviewStatus = QStringLiteral("0");
    QStringList ReviewStatusList;
    QString NotReviewed = QStringLiteral("Not Reviewed"), NeedAttention = QStringLiteral("Need Attention"),
            QCPass = QStringLiteral("QC Pass"), Approved = QStringLiteral("Regulatory Approved");
};

struct TTocReviewMenuEntry
{
    QString Caption;
    int Image = 0;
};

struct TTocPopupState
{
    QHash<QString, TTocPopupItemState> Items; // by object name
    bool SeparatorN13Visible = true;
    // "View this section only": 1 with the caption "str.view.all.sections", else 0.
    int ViewSectionOnlyTag = 0;
    // The review-status submenu, when it was rebuilt.
    std::optional<QList<TTocReviewMenuEntry>> ReviewSubmenu;

    const TTocPopupItemState& operator[](const char* name) const;
};

// The state for the context. Writes the lifecycle code of the focused leaf
// into its Status and marks a module-1 section (IsM1SectionNode), as the
// trees' painters do.
TTocPopupState ComputeTocPopupState(const TTocPopupContext& context);

// Applies a state to the menu built by BuildTocPopupMenu; captions come from
// the language texts (the default caption when a text is missing). Items
// without a built command are disabled.
void ApplyTocPopupState(QMenu* menu, const TTocPopupState& state);

// Adds the items to the menu in order (the ones already present are kept in
// place) and returns them by name.
QHash<QString, class QAction*> BuildTocPopupMenu(QMenu* menu);

// The language text of a key the popup and the view controls use; an English
// text of their own when the language file lacks the key.
QString TocPopupText(const QString& key);

// ---- main-window side (mainwindow_popups.cpp) ----

// Binds the popup to both trees and the view, expand and collapse commands to
// their menu items and tool buttons; makes the top line follow every change
// of the active content tab.
void BindTocPopup(TFrmMain& frm);
// The context of the window's active left page.
TTocPopupContext TocPopupContextOf(TFrmMain& frm);
// pmTOCPopup: the state for the window, applied to its menu.
void TocPopupOpening(TFrmMain& frm);

// View switching of the table of contents.
void CurrentView1Click(TFrmMain& frm);
void CumulativeView1Click(TFrmMain& frm);
void SwitchViewTypeClick(TFrmMain& frm);
void UpdateViewTypeControls(TFrmMain& frm);
void ShowViewTypeStatus(TFrmMain& frm);

// The folder the save dialog of an export starts in: the folder of the last
// export while it exists, else the user's documents folder.
QString ExportStartFolder();
QString& LastExportFolder();

// Expand All / Collapse All on the focused node of the active left page.
void ExpandSubtree(TVirtualStringTree* tree, PVirtualNode node);
// "Expand All" of the study category tree: an application, sequence, category
// or category-detail node opens with every child, a detail's studies staying
// as they are; any other node opens its whole subtree.
void ExpandCategoryViewNode(TVirtualStringTree* tree, PVirtualNode node);
// The same on the category tree's focused node (miCVExpand).
void ExpandCurClick(TFrmMain& frm);
// The rules of Expand All on one tree's node (the activity trees' command).
void ExpandAllOn(TVirtualStringTree* tree, PVirtualNode node);
// Expand All / Collapse All by the active left page: the table of contents,
// sequences, the open activity tree, the NeeS and folder trees, the visible study tree.
void btnOpenNodeClick(TFrmMain& frm);
void btnCloseNodeClick(TFrmMain& frm);

// Open in New Window: PDF documents go to the viewer program, other
// documents to the desktop; only documents inside the open submission's
// folders (href names the document in the refusal).
void OpenNodeInNewWindow(TFrmMain& frm, PItemNodeInfo rec);
void OpenFileInNewWindow(TFrmMain& frm, const QString& name, const QString& relativePath,
                         const QString& href = QString());
// Outside the main window: in the default PDF reader (at the pending page when
// the reader is known) or, toBrowser, in the web browser. Only documents are
// handed to the desktop; the pending page is reset after every start.
void OpenFileExternally(TFrmMain& frm, const QString& name, bool toBrowser, const QString& relativePath);
// The record's document outside the main window (OpenFileExternally); online
// its server address; nothing without a record or for a deleted leaf.
void OpenNodeExternally(TFrmMain& frm, PItemNodeInfo rec, bool toBrowser);
// How documents and programs reach the desktop: program empty means "open
// args[0] in its default program". Tests replace it; the default uses
// ShellOpen and ShellStart.
std::function<bool(const QString& program, const QStringList& args)>& DesktopStartHook();
// Whether the desktop has a default program for an extension (default:
// HasDefaultProgramFor), and the Open With choice for a file (default: the
// chooser); tests replace them with the desktop double.
std::function<bool(const QString& extension)>& DesktopHasProgramHook();
std::function<TShellCommand(const QString& file)>& OpenWithChooserHook();
// Online, while the study archive is being fetched: the status line says so
// and the window handles its events until the fetch has ended (no busy
// wait). False when another wait is already running.
bool WaitForStudyArchive(TFrmMain& frm);
// A fresh folder below the product-information folder for one archive.
QString NewPimsPackageFolder(const QString& archive);
void miOpenFileClick(TFrmMain& frm);
// The folder view's Open (also its double-click on a file) and Open with:
// the desktop's program for the focused file, or the one chosen; never a tab.
void miFVOpenClick(TFrmMain& frm);
void miFVOpenWithClick(TFrmMain& frm);
// A record's document in the desktop's PDF reader (at the pending page) or,
// toBrowser, in the web browser; documents inside the application only.
void OpenRecordExternally(TFrmMain& frm, TItemNodeInfo* rec, bool toBrowser);
void OpenRecordInDefaultPdfReader(TFrmMain& frm, TItemNodeInfo* rec);
// Copy Link: the leaf's document address (online) or full local path as plain text.
void CopyLeafLink(TFrmMain& frm, TLeafInfo* leaf);

// Export Table of Contents of pmTOC and PMSTF: the focused node of the
// table of contents, sequences or study outline, by the active page.
void ExporttoWordDocument1Click(TFrmMain& frm);

// A base name for export files and folders made from submission text: "/",
// "\" and control characters become "_", and so does a name of dots only.
QString ExportBaseName(const QString& text);
// The proposed name of Export Table of Contents: base + "_" + "yyyymmdd_hhnn" of when.
QString ExportTocProposedName(const QString& base, const QDateTime& when);
// Instead of the save dialog of Export Table of Contents (tests): the chosen name, empty to cancel.
std::function<QString(const QString& folder, const QString& proposed)>& ExportTocSaveHook();
// Instead of the folder picker of Export Baseline Sequence (tests): the chosen folder, empty to cancel.
std::function<QString(const QString& title)>& ExportBaselineFolderHook();
// Verify Checksum / Add To Print Job of pmTOC: the focused node's subtree of
// the active page's tree, through the main window's verification and print job.
void ValidateV1Click(TFrmMain& frm);
void miAddToPrintClick(TFrmMain& frm);
// View Revisions of pmTOC: a leaf's or study leaf's versions in the revisions
// window (filled by the window's list builder), shown not modal.
void SubmissionHistory1Click(TFrmMain& frm);
// Leafs reference the same file: the cross-reference window for the focused
// record (a leaf gives its relative path as the starting document).
void LeafListreferrencedthesamefile1Click(TFrmMain& frm);
