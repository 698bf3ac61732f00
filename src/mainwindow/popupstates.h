#pragma once

// The popup menus of the activity, category, folder, NeeS and study outline
// trees, of the content tabs, the Bookmarks list, the application lists and
// the two search-result lists: their items, and the state each menu's popup
// handler gives them for its target.
//
// As for pmTOC (tocpopup.h) the state is a plain value computed from a plain
// context and then applied to the menu by object name. An item the handler
// does not set keeps the state of the previous popup.
//
// UI thread only.

#include "core/model/defineunit.h"
#include "mainwindow/tocpopup.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;
class TLeafInfo;

enum class TPopupMenuKind {
    ActivityView,
    CategoryView,
    PageContent,
    FolderView,
    NeesView,
    Offline,
    AppList,
    StudyOutline,      // PMSTF of VSTSTF
    SearchResult,      // PMSearchResult of lvSearchResult
    StudySearchResult, // PMSTFSearchResult of lvSearchResultSTF
};

// One item of a menu: object name, default caption, separator before it
// (its object name, empty: none), and whether the window binds a command.
struct TPopupMenuItem
{
    const char* Name;
    const char* Caption;
    const char* SeparatorBefore;
    bool HasCommand;
    bool Submenu = false;
};
// The items the window creates for a menu, in menu order. The bookmark,
// application-list and search-result menus are made with their lists.
const QList<TPopupMenuItem>& PopupMenuItems(TPopupMenuKind kind);

struct TPopupItemChange
{
    std::optional<bool> Visible, Enabled;
    QString CaptionKey;       // empty: unchanged
    std::optional<int> Image; // "ImageIndex"; unset: unchanged
};

struct TPopupMenuState
{
    QHash<QString, TPopupItemChange> Items; // by object name
    // Every item (separators included) hidden first.
    bool HideAll = false;
    // The menu's review-status submenu (by its item name), when rebuilt.
    QString ReviewSubmenuItem;
    std::optional<QList<TTocReviewMenuEntry>> ReviewSubmenu;
    // The review client's privilege rule runs over the window after this state.
    bool ApplyPrivileges = false;
    // The activity menu's "View this section only": its caption and Tag.
    std::optional<int> SectionOnlyTag;

    // The item's effective visibility / enabled state with prior as the state it had.
    bool Visible(const char* name, bool prior = true) const;
    bool Enabled(const char* name, bool prior = true) const;
    QString CaptionKey(const char* name) const;
    std::optional<int> Image(const char* name) const;
};

// What the handlers read.
struct TPopupMenuContext
{
    bool HasTarget = false;       // a focused node, an active tab, a selected bookmark
    TNodeType Kind = ntApplication;
    TLeafInfo* Leaf = nullptr;    // the record's leaf; for a study leaf its linked leaf
    int STFDocContentIndex = -1;  // study leaf: -1 no study document
    bool SectionHasProperties = false;
    QString FileName;             // ntPhysicsFile: LongFileName
    QString FileRelativePath;     // its local relative path
    bool FileReferSameFile = false;
    QString Region;
    TBackboneType Backbone = btApplication;
    TTOCViewType ViewType = vtCurrentView;
    bool Online = false;
    bool SectionOnly = false;          // activity tree: its section-only state
    bool BackButton = false;           // content tabs: the page control shows its back button
    bool ForwardButton = false;        // content tabs: the page control shows its forward button
    bool BookmarkInApplication = false; // bookmark: a record of the open application was found
    bool BookmarkLeafDeleted = false;  // its leaf's operation is "delete"
    bool FavoritesPage = false;        // application lists: tsFavorites is active
    // Review service and the logged-in user's privilege texts.
    bool ReviewConfigured = false;
    bool UserLoggedIn = false;
    QString reviewNote = QStringLiteral("0"), createTask = QStringLiteral("0"), reviewStatus = QStringLiteral("0");
    QStringList ReviewStatusList;
    QString NotReviewed = QStringLiteral("Not Reviewed"), NeedAttention = QStringLiteral("Need Attention"),
            QCPass = QStringLiteral("QC Pass"), Approved = QStringLiteral("Regulatory Approved");
};

// The popup handlers (PMActivityViewPopup, PMCategoryViewPopup,
// pmPageContentPopup, pmFVPopup, pmNeESCVPopup, PMOfflinePopup,
// pmAppListPopup, PMSTFPopup, PMSearchResultPopup, PMSTFSearchResultPopup)
// as states. A "new" leaf's lifecycle code is written to its Status (for
// PMSTF also a leaf without operation).
// Search results: HasTarget is a selected row with a record, Kind its node
// kind, Leaf its document (GetNodeDataLeaf).
TPopupMenuState ComputePopupMenuState(TPopupMenuKind kind, const TPopupMenuContext& context);

// The review items of a menu: Notes and Tasks by the privileges, and for a
// full review-status privilege the quick status submenu in place of "Set Review Status...".
void FillReviewStatusItems(TPopupMenuKind kind, TPopupMenuState& state, const TPopupMenuContext& context);

// The submenu entries of the review-status list: the approval word (in any
// case) left out, Not Reviewed -1, Need Attention 46, Q.C. pass 47, else 0.
// With an empty approval word every entry is kept (PMSTF's submenu).
QList<TTocReviewMenuEntry> ReviewStatusEntries(const QStringList& list, const QString& notReviewed,
                                               const QString& needAttention, const QString& qcPass,
                                               const QString& approved);

// The image of a search-result row's sub-item (lvSearchResultGetSubItemImage
// of lvSearchResult, lvSearchResultSTF and lvSearchResultAnno): only the
// first sub-item; a leaf its document's file-kind image (of its relative
// path in region "eaeu"), a section 1, any other record -1 (none); nullopt
// leaves the row alone (no record, another sub-item).
std::optional<int> SearchResultSubItemImage(const TItemNodeInfo* record, int subItem, const QString& region);

// Adds the kind's items to menu (items already present, by name, are kept in place).
void BuildPopupMenu(TPopupMenuKind kind, QMenu* menu);

// Applies a state; an item of the kind's table without a command is never
// enabled. Captions come from the language texts. The review submenu's
// entries run reviewStatusCommand with their caption; without one they are
// disabled.
void ApplyPopupMenuState(TPopupMenuKind kind, QMenu* menu, const TPopupMenuState& state,
                         const std::function<void(const QString&)>& reviewStatusCommand = {});

// ---- review privileges on the tool bars and the Collaboration menu

struct TReviewToolbarState
{
    QStringList Hidden; // object names of buttons, tool bars, menu items and menus to hide
};
// The rule over the privilege texts; the button names are those of the
// review tool bars. Nothing is shown by it.
TReviewToolbarState ComputeReviewToolbarState(bool userLoggedIn, const QString& reviewNote,
                                              const QString& createTask, const QString& reviewStatus);
// Hides the named children of window (actions, tool buttons, tool bars, menus).
void ApplyReviewToolbarState(QWidget* window, const TReviewToolbarState& state);
