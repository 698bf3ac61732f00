#pragma once

// The notes tree of the notes-and-tasks window and the rules around it that
// need no window: the thread tree of a node or document, the tree of one
// page, the note lists of a page, the enabled note and task commands, the
// checks before a note or task is sent, and the service's time texts.

#include "core/base/objectlist.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "review/servicexml.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

struct TItemNodeInfo;

// What the notes-and-tasks window shows (field ShowNoteOrTask).
enum TShowWhichType { swNone, swNoteWithoutDoc, swTaskWithoutDoc, swNote, swTask };

// The node record of the notes tree.
struct TNoteNodeInfo
{
    QString NoteID;               // kinds 0 and 1
    quint8 NodeKind = 0;          // 0 note, 1 reply, 2 subject, 3 page group, 4 document-level group
    TNote* Note = nullptr;        // kinds 0 and 1; owned by the note list
    TItemNodeInfo* ItemNodeInfo = nullptr; // kind 2
    QString PageNum;              // kind 3; "0" for kind 4
};

enum TNoteNodeKind : quint8 { nkNote = 0, nkReply = 1, nkSubject = 2, nkPageGroup = 3, nkDocumentLevel = 4 };

// The notes tree's picture of a collapsed section (8 is the approval mark).
inline constexpr int NotesSectionClosedImage = 30;

// Copies every field of an annotated object.
void CopyAnnotatedObject(TAnnotatedObject& to, const TAnnotatedObject& from);

// The most passes over a note list: replies nested deeper are left out.
inline constexpr int MaxNoteTreePasses = 11;

// A note answers nothing when its parent id is empty or "0".
bool IsTopLevelNote(const TNote* note);
// Private ("isPublic" other than "1") and written by another user.
bool IsOthersPrivateNote(const TNote* note, const QString& userName);
// The note's page as text ("" without page).
QString NotePage(const TNote* note);

// The first node in tree order whose record has NoteID equal to id; null when none.
PVirtualNode GetParentNode(TVirtualStringTree* tree, const QString& id);

// Empties current, then appends in list order every note of the page that is
// public or the user's own, clearing its placed mark.
void GetCurrentNotesList(const TObjectList<TNote>& all, QList<TNote*>& current, int pageNum, const QString& userName);
// Marks the private notes of other users as placed (so no tree shows them),
// clears the mark of every other note.
void InitAllNotesList(const TObjectList<TNote>& all, const QString& userName);

// The tree of one page's notes: a page node per page, notes below it, replies
// below their notes (at most MaxNoteTreePasses passes). The tree holds TNoteNodeInfo.
void ShowNotesToTree(TVirtualStringTree* tree, const QList<TNote*>& notes, bool showClosed, const QString& userName,
                     const QString& closedWord);

// Page as an integer (0 when not one) ascending, then creation time newest first.
bool CompareNotesByPageAndTime(const TNote* a, const TNote* b);

// A window node of these kinds is a document: its notes can be tied to a page.
bool IsDocumentNode(const TItemNodeInfo* rec);

// The document-wide thread tree: the list is sorted (CompareNotesByPageAndTime),
// a subject node holding rec, page groups and a document-level group for a
// document node, notes and replies in at most MaxNoteTreePasses passes.
void BuildNotesTree(TVirtualStringTree* tree, TObjectList<TNote>& notes, bool showClosed, TItemNodeInfo* rec,
                    const QString& userName, const QString& closedWord);
// Expands the first top-level node when the tree has nodes and it is collapsed.
void ExpandFirstNode(TVirtualStringTree* tree);

// ---------------------------------------------------------------- non-annotatable nodes

// Rule A: the application, the current view and sections below it.
bool IsRuleANode(const TItemNodeInfo* rec);
// Rule B: rule A and NeeS folders below the current view.
bool IsRuleBNode(const TItemNodeInfo* rec);

// ---------------------------------------------------------------- note commands

struct TNoteButtons
{
    bool New = false, Reply = false, Edit = false, Delete = false;
    bool DeleteItemVisible = true;   // the Delete menu item
    bool ReplyEditItemsVisible = true; // Reply and Edit menu items
};

// The note buttons after a click (or right press) on a node of the notes tree.
// kind: the node's kind; note: its note (kinds 0 and 1); ruleNode: the window
// node counts as non-annotatable under the rule that applies (B for a click,
// A for a right press).
TNoteButtons NoteButtonsForNode(const QString& reviewNote, quint8 kind, const TNote* note, const QString& userName,
                                const QString& closedWord, bool ruleNode);

// Items of the notes popup.
struct TNotesPopupItems
{
    bool ExpandCollapse = false;
    bool New = false, Reply = false, Edit = false, Delete = false;
    bool Close = false, Reopen = false, Separator = false;
};
TNotesPopupItems NotesPopupItems(const TNoteButtons& b, const QString& reviewNote, bool hasChildren,
                                 const TNote* focusedNote, const QString& userName, const QString& closedWord);

// ---------------------------------------------------------------- checks before sending

// Bytes of the text in the code page (a name iconv knows, such as
// "Windows-1252"); a character the code page cannot write counts one byte.
// An unknown code page counts every character as one byte.
int CodePageByteCount(const QString& text, const QString& codePage);
inline constexpr int MaxReviewTextBytes = 2000;
inline constexpr const char* DefaultReviewTextCodePage = "Windows-1252";

// A page edit's text that is not an integer of at least 1 becomes "1".
QString NormalisePageText(const QString& text);

// The language key of the first failing check of a note about to be saved,
// empty when it may be sent; focusPage tells whether the page edit takes the focus.
QString CheckNoteBeforeSave(bool pageLevel, const QString& pageText, int pdfPageCount, const QString& comment,
                            const QString& codePage, bool* focusPage = nullptr);

// The same for the task editor; focus receives the control to focus
// ("edtPageNum", "CBTaskCategory", "MMJobDesc", "CBStatus" or empty).
QString CheckTaskBeforeSave(bool pageLevel, const QString& pageText, int pdfPageCount, const QString& category,
                            const QString& jobDescription, const QString& status, const QString& codePage,
                            QString* focus = nullptr);

// ---------------------------------------------------------------- task commands

struct TTaskButtons
{
    bool New = false, Edit = false, Delete = false;
};
// The task buttons for a selected task (keyboard or mouse: one rule). Without
// a user, or with createTask "0" or "1", all off. The creator may edit and
// delete; an assignee who is not the creator may edit only; others neither.
// ruleANode: the window node is non-annotatable (all off).
TTaskButtons TaskButtonsForTask(const TUser* user, const TTask* task, bool ruleANode);

// Left out of the task list: closed while closed tasks are hidden, or private
// and the user neither requester nor assignee.
bool IsTaskHidden(const TTask* task, bool showClosed, const QString& closedWord, const QString& userName);
bool IsOthersPrivateTask(const TTask* task, const QString& userName);

// ---------------------------------------------------------------- service times

// Reads a service time ("mm-dd-yyyy hh:nn:ss", 24 hours; also without seconds
// or time); false when the text does not read.
bool ReadServiceDateTime(const QString& text, QDateTime& result);
// "mm-dd-yyyy hh:nn:ss" in 24 hours.
QString WriteServiceDateTime(const QDateTime& time);
// "mm-dd-yyyy".
QString WriteServiceDate(const QDate& date);
