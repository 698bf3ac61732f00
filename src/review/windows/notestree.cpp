/*
 * Turns flat lists of review notes into a tree of pages, notes and replies, and holds the rules
 * that decide which notes and tasks are shown, which buttons they allow and whether an entry may
 * be saved. GetCurrentNotesList or InitAllNotesList must first set each note's hasAddedToTree
 * flag. ShowNotesToTree or BuildNotesTree then reads that flag and sets it as notes are placed, so
 * a second build without a reset would leave placed notes out. The button, popup and save checks
 * touch no tree and return plain values or language keys. Service dates are read and written here
 * too, and the reading side drives the sort order.
 */
#include "review/windows/notestree.h"

#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

TNoteNodeInfo* NodeRec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree->GetNodeData<TNoteNodeInfo>(node);
}

bool IsClosed(const TNote* n, const QString& closedWord)
{
    return n->Status == closedWord;
}

// The node keeps the note's pointer, so the list that owns the note must outlive the tree's
// content. Setting hasAddedToTree is what stops later passes from adding the same note again.
PVirtualNode AddNoteNode(TVirtualStringTree* tree, PVirtualNode parent, TNote* note, quint8 kind)
{
    PVirtualNode node = tree->AddChild(parent);
    TNoteNodeInfo* r = NodeRec(tree, node);
    r->NoteID = note->id;
    r->Note = note;
    r->NodeKind = kind;
    note->hasAddedToTree = true;
    return node;
}

// Matches both group kinds by page text, because notes without a page are grouped under the key
// "0" and must find that group again.
PVirtualNode FindGroup(TVirtualStringTree* tree, PVirtualNode parent, const QString& page)
{
    for (PVirtualNode c = tree->GetFirstChild(parent); c; c = tree->GetNextSibling(c)) {
        const TNoteNodeInfo* r = NodeRec(tree, c);
        if (r && (r->NodeKind == nkPageGroup || r->NodeKind == nkDocumentLevel) && r->PageNum == page)
            return c;
    }
    return nullptr;
}

// Missing or unreadable page text counts as 0, so such notes sort ahead of page 1.
int PageNumber(const TNote* n)
{
    bool ok = false;
    const int page = NotePage(n).trimmed().toInt(&ok);
    return ok ? page : 0;
}

} // namespace

// Fields are copied one by one, so a field added to the type reaches the copy only when it is
// listed here.
void CopyAnnotatedObject(TAnnotatedObject& to, const TAnnotatedObject& from)
{
    to.objectType = from.objectType;
    to.ectdNum = from.ectdNum;
    to.ectdSeqNum = from.ectdSeqNum;
    to.sectionName = from.sectionName;
    to.leafId = from.leafId;
    to.relativePath = from.relativePath;
    to.pageNum = from.pageNum;
    to.eCTDPath = from.eCTDPath;
    to.ApplicationRegion = from.ApplicationRegion;
}

// A parent id that is empty, blank or "0" means that the note answers no other note.
bool IsTopLevelNote(const TNote* note)
{
    const QString pid = note->pid.trimmed();
    return pid.isEmpty() || pid == QLatin1String("0");
}

// Anything but exactly "1" counts as private, so a note with an empty flag is shown to its author
// alone.
bool IsOthersPrivateNote(const TNote* note, const QString& userName)
{
    return note->isPublic != QLatin1String("1") && note->author != userName;
}

QString NotePage(const TNote* note)
{
    return note && note->annotatedObject ? note->annotatedObject->pageNum : QString();
}

// Searches the whole tree from the first node on each call. Null means that the parent has not
// been placed, which the builders take as a reason to try again in a later pass.
PVirtualNode GetParentNode(TVirtualStringTree* tree, const QString& id)
{
    if (!tree)
        return nullptr;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TNoteNodeInfo* r = NodeRec(tree, n);
        if (r && r->NoteID == id)
            return n;
    }
    return nullptr;
}

// The page is compared as text, so page 3 matches "3" but not "03". The result borrows pointers
// from the full list, and clearing the flag readies exactly these notes for ShowNotesToTree.
void GetCurrentNotesList(const TObjectList<TNote>& all, QList<TNote*>& current, int pageNum, const QString& userName)
{
    current.clear();
    const QString page = QString::number(pageNum);
    for (int i = 0; i < all.Count(); ++i) {
        TNote* n = all[i];
        if (NotePage(n) != page)
            continue;
        if (n->isPublic == QLatin1String("1") || n->author == userName) {
            n->hasAddedToTree = false;
            current.append(n);
        }
    }
}

// Marks other users' private notes as already added and all the rest as not added. BuildNotesTree
// then skips the private ones before counting them, so they do not keep its pass loop running.
void InitAllNotesList(const TObjectList<TNote>& all, const QString& userName)
{
    for (int i = 0; i < all.Count(); ++i)
        all[i]->hasAddedToTree = IsOthersPrivateNote(all[i], userName);
}

void ShowNotesToTree(TVirtualStringTree* tree, const QList<TNote*>& notes, bool showClosed, const QString& userName,
                     const QString& closedWord)
{
    tree->Clear();
    if (notes.isEmpty())
        return;
    QHash<QString, PVirtualNode> pages;
    tree->BeginUpdate();
    // A reply can stand before its parent in the list, so one walk is not enough. Each pass places
    // the replies whose parents are in the tree by then, and the pass limit ends the loop for
    // replies whose parent never appears, such as one under a hidden closed note.
    for (int pass = 0; pass < MaxNoteTreePasses; ++pass) {
        int considered = 0;
        for (TNote* n : notes) {
            if ((!showClosed && IsClosed(n, closedWord)) || n->hasAddedToTree)
                continue;
            ++considered;
            if (IsOthersPrivateNote(n, userName))
                continue;
            const QString page = NotePage(n);
            PVirtualNode pageNode = pages.value(page);
            if (!pageNode) {
                pageNode = tree->AddChild(nullptr);
                TNoteNodeInfo* r = NodeRec(tree, pageNode);
                r->NodeKind = nkPageGroup;
                r->PageNum = page;
                pages.insert(page, pageNode);
            }
            if (!IsTopLevelNote(n)) {
                if (PVirtualNode parent = GetParentNode(tree, n->pid))
                    AddNoteNode(tree, parent, n, nkReply);
            } else {
                // under its own page's node (the list normally holds one page)
                AddNoteNode(tree, pageNode, n, nkNote);
            }
        }
        // Nothing was left to place in this pass, so further passes would change nothing.
        if (considered == 0)
            break;
    }
    tree->EndUpdate();
    tree->FullExpand();
    tree->Invalidate();
}

// Pages ascend as numbers, so 2 comes before 10, and within a page the newest note comes first.
// Two notes with unreadable times compare as equal in both directions, which keeps the ordering
// consistent for the sort.
bool CompareNotesByPageAndTime(const TNote* a, const TNote* b)
{
    const int pa = PageNumber(a), pb = PageNumber(b);
    if (pa != pb)
        return pa < pb;
    QDateTime ta, tb;
    const bool oka = ReadServiceDateTime(a->createTime, ta), okb = ReadServiceDateTime(b->createTime, tb);
    if (oka != okb)
        return oka; // readable times before unreadable ones
    if (!oka)
        return false;
    return ta > tb;
}

bool IsDocumentNode(const TItemNodeInfo* rec)
{
    return rec && (rec->NodeType == ntLeaf || rec->NodeType == ntPhysicsFile || rec->NodeType == ntSTFLeaf);
}

// Sorts the caller's list in place and hangs everything under one subject node that refers to rec.
// Page groups are made for document nodes only; for other nodes the notes hang directly under the
// subject.
void BuildNotesTree(TVirtualStringTree* tree, TObjectList<TNote>& notes, bool showClosed, TItemNodeInfo* rec,
                    const QString& userName, const QString& closedWord)
{
    tree->Clear();
    if (notes.IsEmpty())
        return;
    notes.Sort(CompareNotesByPageAndTime);
    tree->BeginUpdate();
    PVirtualNode subject = tree->AddChild(nullptr);
    NodeRec(tree, subject)->NodeKind = nkSubject;
    NodeRec(tree, subject)->ItemNodeInfo = rec;
    const bool document = IsDocumentNode(rec);
    // Newest-first sorting usually puts replies ahead of their parents. With the order R2 (answers
    // R1), R1 (answers N), N, the first pass places N, the second R1 and the third R2; the fourth
    // finds nothing to do and ends the loop.
    for (int pass = 0; pass < MaxNoteTreePasses; ++pass) {
        int considered = 0;
        for (int i = 0; i < notes.Count(); ++i) {
            TNote* n = notes[i];
            if ((!showClosed && IsClosed(n, closedWord)) || n->hasAddedToTree)
                continue;
            ++considered;
            if (IsOthersPrivateNote(n, userName))
                continue;
            if (!IsTopLevelNote(n)) {
                if (PVirtualNode parent = GetParentNode(tree, n->pid))
                    AddNoteNode(tree, parent, n, nkReply);
                // A reply stays with its parent whatever its own page is, and never opens a page
                // group.
                continue;
            }
            PVirtualNode parent = subject;
            if (document) {
                const QString page = NotePage(n).trimmed();
                const QString key = page.isEmpty() ? QStringLiteral("0") : page;
                parent = FindGroup(tree, subject, key);
                // Top-level notes are all placed in the first pass in sorted order, so groups
                // created on first need also stand in page order, with the notes that have no page
                // first.
                if (!parent) {
                    parent = tree->AddChild(subject);
                    TNoteNodeInfo* g = NodeRec(tree, parent);
                    g->NodeKind = page.isEmpty() ? nkDocumentLevel : nkPageGroup;
                    g->PageNum = key;
                }
            }
            AddNoteNode(tree, parent, n, nkNote);
        }
        if (considered == 0)
            break;
    }
    tree->EndUpdate();
    tree->Invalidate();
    ExpandFirstNode(tree);
}

void ExpandFirstNode(TVirtualStringTree* tree)
{
    PVirtualNode first = tree->GetFirst();
    if (first && !tree->Expanded(first))
        tree->SetExpanded(first, true);
}

// True for nodes where note and task changes are switched off; a section counts only under the
// current view.
bool IsRuleANode(const TItemNodeInfo* rec)
{
    if (!rec)
        return false;
    return rec->NodeType == ntApplication || rec->NodeType == ntCurrent
        || (rec->NodeType == ntSection && rec->UnderCurrentView);
}

bool IsRuleBNode(const TItemNodeInfo* rec)
{
    return IsRuleANode(rec) || (rec && rec->NodeType == ntPhysicsFolder && rec->UnderCurrentView);
}

// Only the privilege "2" gives any buttons. On an open note of another user New and Reply remain;
// on a closed note, even the user's own, only New does.
TNoteButtons NoteButtonsForNode(const QString& reviewNote, quint8 kind, const TNote* note, const QString& userName,
                                const QString& closedWord, bool ruleNode)
{
    TNoteButtons b;
    if (reviewNote != QLatin1String("2"))
        return b;
    b.New = b.Reply = b.Edit = b.Delete = true;
    // A missing note is treated like a group, which also keeps the branch below from reading a
    // null note.
    const bool group = kind == nkSubject || kind == nkPageGroup || kind == nkDocumentLevel || !note;
    if (group) {
        b.Reply = b.Edit = b.Delete = false;
        b.DeleteItemVisible = false;
    } else {
        if (note->author != userName)
            b.Edit = b.Delete = false;
        if (IsClosed(note, closedWord)) {
            b.Reply = b.Edit = b.Delete = false;
            b.ReplyEditItemsVisible = false;
            b.DeleteItemVisible = false;
        }
    }
    // Comes last so that it overrides whatever the privilege and the author allowed.
    if (ruleNode)
        b.New = b.Reply = b.Edit = b.Delete = false;
    return b;
}

// An item needs both its button enabled and its visibility flag set. For a user with privilege
// "2", focusing a note removes New from the menu, and the note's author gets either Close or
// Reopen, depending on its status.
TNotesPopupItems NotesPopupItems(const TNoteButtons& b, const QString& reviewNote, bool hasChildren,
                                 const TNote* focusedNote, const QString& userName, const QString& closedWord)
{
    TNotesPopupItems p;
    p.ExpandCollapse = hasChildren;
    p.New = b.New;
    p.Reply = b.Reply && b.ReplyEditItemsVisible;
    p.Edit = b.Edit && b.ReplyEditItemsVisible;
    p.Delete = b.Delete && b.DeleteItemVisible;
    if (reviewNote == QLatin1String("2") && focusedNote) {
        p.New = false;
        if (focusedNote->author == userName) {
            const bool closed = IsClosed(focusedNote, closedWord);
            p.Close = !closed;
            p.Reopen = closed;
            p.Separator = true;
        }
    }
    return p;
}

int CodePageByteCount(const QString& text, const QString& codePage)
{
    iconv_t cd = iconv_open(codePage.toLatin1().constData(), "UTF-8");
    // An unknown code page falls back to counting characters, one per code point, instead of
    // failing the check.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return static_cast<int>(text.toUcs4().size());
    int total = 0;
    // Converting one code point at a time lets a character that the code page lacks count as one
    // byte without stopping the rest. In UTF-8, "Aé" gives 1 + 2 = 3.
    for (const char32_t cp : text.toUcs4()) {
        QByteArray in = QString::fromUcs4(&cp, 1).toUtf8();
        char out[16];
        char* inPtr = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        char* outPtr = out;
        size_t outLeft = sizeof(out);
        // Returns the converter to its initial state, so a failed or stateful conversion does not
        // affect the next character.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            total += 1; // written as a substitute byte
            continue;
        }
        char* flushPtr = outPtr;
        size_t flushLeft = outLeft;
        // Writes any closing shift sequence of a stateful encoding, so those bytes are counted as
        // well.
        iconv(cd, nullptr, nullptr, &flushPtr, &flushLeft);
        total += static_cast<int>(sizeof(out) - flushLeft);
    }
    iconv_close(cd);
    return total;
}

// Valid text comes back unchanged, so "12" stays "12", while "0", "-2", "abc" and empty text
// become "1".
QString NormalisePageText(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v >= 1 ? text : QStringLiteral("1");
}

namespace {

// The page checks shared by notes and tasks; empty when they pass.
QString CheckPage(bool pageLevel, const QString& pageText, int pdfPageCount)
{
    if (!pageLevel)
        return QString();
    const QString page = pageText.trimmed();
    if (page.isEmpty())
        return QStringLiteral("str.page.number.is.required");
    // A page count of 0 skips the number check. With 10 pages, "11" and "abc" are refused.
    if (pdfPageCount > 0) {
        bool ok = false;
        const int v = page.toInt(&ok);
        if (!ok || v > pdfPageCount)
            return QStringLiteral("str.input.valid.page.number");
    }
    return QString();
}

} // namespace

// Returns the language key of the first failed check, or an empty string when the note may be
// saved. focusPage may be null and becomes true only for a page error. The comment is trimmed
// before its bytes are counted.
QString CheckNoteBeforeSave(bool pageLevel, const QString& pageText, int pdfPageCount, const QString& comment,
                            const QString& codePage, bool* focusPage)
{
    if (focusPage)
        *focusPage = false;
    const QString page = CheckPage(pageLevel, pageText, pdfPageCount);
    if (!page.isEmpty()) {
        if (focusPage)
            *focusPage = true;
        return page;
    }
    if (CodePageByteCount(comment.trimmed(), codePage) > MaxReviewTextBytes)
        return QStringLiteral("str.exceed.max.length");
    return QString();
}

// Checks run in a fixed order and the first failure wins; focus, which may be null, receives the
// name of the control to return to.
QString CheckTaskBeforeSave(bool pageLevel, const QString& pageText, int pdfPageCount, const QString& category,
                            const QString& jobDescription, const QString& status, const QString& codePage,
                            QString* focus)
{
    const auto fail = [focus](const char* key, const char* control) {
        if (focus)
            *focus = QString::fromLatin1(control);
        return QString::fromLatin1(key);
    };
    if (focus)
        focus->clear();
    const QString page = CheckPage(pageLevel, pageText, pdfPageCount);
    if (!page.isEmpty()) {
        if (focus)
            *focus = QStringLiteral("edtPageNum");
        return page;
    }
    if (category.trimmed().isEmpty())
        return fail("str.task.category.required", "CBTaskCategory");
    if (jobDescription.trimmed().isEmpty())
        return fail("str.job.desc.required", "MMJobDesc");
    // Line breaks do not count towards the limit, so "a\r\nb" counts as two characters. The
    // caller's text is left as it is.
    QString counted = jobDescription;
    counted.remove(QLatin1Char('\r'));
    counted.remove(QLatin1Char('\n'));
    // The empty control name leaves focus empty for this failure.
    if (CodePageByteCount(counted, codePage) > MaxReviewTextBytes)
        return fail("str.exceed.max.length", "");
    if (status.trimmed().isEmpty())
        return fail("str.status.required", "CBStatus");
    return QString();
}

// Privileges "0" and "1" give no buttons, nor does a missing user or privilege record. Otherwise
// New is allowed even without a task, the creator may edit and delete, and the assignee may only
// edit.
TTaskButtons TaskButtonsForTask(const TUser* user, const TTask* task, bool ruleANode)
{
    TTaskButtons b;
    if (!user || !user->privilege)
        return b;
    const QString& p = user->privilege->createTask;
    if (p == QLatin1String("0") || p == QLatin1String("1"))
        return b;
    b.New = true;
    if (task) {
        const bool creator = task->createdBy == user->userName;
        const bool assignee = task->assignedTo == user->userName;
        b.Edit = creator || assignee;
        b.Delete = creator;
    }
    if (ruleANode)
        b = TTaskButtons();
    return b;
}

// Here only "0" means private, unlike notes, where everything but "1" does. The assignee sees a
// private task as well as its creator.
bool IsOthersPrivateTask(const TTask* task, const QString& userName)
{
    return task->isPublic == QLatin1String("0") && task->createdBy != userName && task->assignedTo != userName;
}

bool IsTaskHidden(const TTask* task, bool showClosed, const QString& closedWord, const QString& userName)
{
    if (!showClosed && task->status == closedWord)
        return true;
    return IsOthersPrivateTask(task, userName);
}

// Expects month-day-year with an optional time, and a date alone means midnight. On failure result
// is left untouched.
bool ReadServiceDateTime(const QString& text, QDateTime& result)
{
    // read as written, without a time zone (no local-time look-ups)
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QDate date = QDate::fromString(blank < 0 ? t : t.left(blank), QStringLiteral("M-d-yyyy"));
    if (!date.isValid())
        return false;
    QTime time(0, 0, 0);
    if (blank >= 0) {
        const QString rest = t.mid(blank + 1).trimmed();
        static const char* formats[] = {"H:m:s", "h:m:s AP", "H:m"};
        time = QTime();
        // The first format that fits the whole text wins: "2:07:09 PM" fails the 24-hour form
        // because of its ending and is read by the second as 14:07:09.
        for (const char* f : formats) {
            time = QTime::fromString(rest, QLatin1String(f));
            if (time.isValid())
                break;
        }
        if (!time.isValid())
            return false;
    }
    // UTC has no daylight-saving gaps, so the clock time stays exactly as written.
    result = QDateTime(date, time, Qt::UTC);
    return true;
}

// Writes the value's own clock time in 24-hour form without converting zones: 5 March 2024,
// 14:07:09 becomes "03-05-2024 14:07:09". An invalid time gives an empty string.
QString WriteServiceDateTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss"));
}

QString WriteServiceDate(const QDate& date)
{
    return date.toString(QStringLiteral("MM-dd-yyyy"));
}
