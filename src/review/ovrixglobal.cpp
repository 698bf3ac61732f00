/*
 * Attaches review notes, tasks and statuses to the nodes of the document trees. A fill walks a
 * tree, turns a node's record into an annotated object that identifies it, and keeps the pair in a
 * TReviewStatusItemList; a merge then takes the service's answers, finds the items of equal
 * identity and writes flags, counts and names into the tree records. InitReviewSession picks the
 * login road, applies the user's privileges and starts the first fill. Start-ups and tree
 * refreshes share one queue, which the Qt event loop drains one job at a time. The surrounding
 * application is reached through ReviewHost(), and queued jobs test OvrixGlobalInstance before
 * they use it.
 */
#include "review/ovrixglobal.h"

#include <cstdio>

#include "core/base/log.h"
#include "core/common/checksum.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "core/ovrix/ovrixconst.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <set>
#include <tuple>
#include <vector>

// The object it points to clears it on destruction, so a job still queued at that time finds null
// and skips its work.
TOvrixGlobal* OvrixGlobalInstance = nullptr;

// ---------------------------------------------------------------- host

TDmParse* IReviewHost::ReviewParser() const { return DmParse; }

namespace {

IReviewHost g_defaultHost;
// Not owned. Null means that g_defaultHost answers instead.
IReviewHost* g_host = nullptr;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Null when the tree or the node is missing, so callers can chain parent look-ups and test the
// record alone.
TItemNodeInfo* recordOf(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// Null while the host has no parser. Callers read that as "no backbone loaded" and fall back to
// btNone or return early.
TBackboneInfoManager* manager()
{
    TDmParse* p = ReviewHost()->ReviewParser();
    return p ? p->BackboneInfoManager.get() : nullptr;
}

// The word comes from the constants when they exist, so a fill run after SetAllValueFromOvrix uses
// the word held there; the literal covers the time before.
QString notReviewedWord()
{
    TDmParse* p = ReviewHost()->ReviewParser();
    return p && p->OvrixConst ? p->OvrixConst->ReviewRtatusNotReviewed : QStringLiteral("Not Reviewed");
}

// Sections can share a tag and differ in their properties, so the property values are part of the
// key. Tag "m3-s" with the values "A" and "B" gives "m3-s_A_B".
QString sectionKey(const TSectionInfo* s)
{
    QString key = s->TagName;
    for (int i = 0; i < s->PropertyValueObjectList.Count(); ++i)
        key += QLatin1Char('_') + s->PropertyValueObjectList[i]->Value;
    return key;
}

bool isNode(const TItemNodeInfo* r, TNodeType t) { return r && r->NodeType == t; }

} // namespace

// Does not return null: without a host set, the default one answers, so callers use the result
// untested.
IReviewHost* ReviewHost() { return g_host ? g_host : &g_defaultHost; }
// Passing null goes back to the default host. The caller keeps ownership and must reset this
// before its host is destroyed.
void SetReviewHost(IReviewHost* host) { g_host = host; }

// ---------------------------------------------------------------- item list

namespace {

// One bit per field. identityFields combines them into the set that the key, the comparison and
// the hash all read, so the three agree on what identifies a type.
enum : unsigned { kNum = 1, kSeq = 2, kSection = 4, kLeaf = 8, kPath = 16, kRegion = 32 };

// The fields of an object type's identity; 0 for a type without one.
unsigned identityFields(const QString& t)
{
    if (t == QLatin1String("Leaf") || t == QLatin1String("NeeSLeaf") || t == QLatin1String("STFLeaf") ||
        t == QLatin1String("STFSection") || t == QLatin1String("STFComposite"))
        return kNum | kSeq | kSection | kLeaf | kPath | kRegion;
    if (t == QLatin1String("NeeSSection") || t == QLatin1String("Section"))
        return kNum | kSeq | kSection | kPath | kRegion;
    if (t == QLatin1String("Document"))
        return kNum | kSeq | kPath | kRegion;
    if (t == QLatin1String("Module"))
        return kNum | kSeq | kSection | kRegion;
    if (t == QLatin1String("Submission"))
        return kNum | kSeq | kRegion;
    // An unlisted or empty type has no identity. Such an object gets an empty key and no hash
    // entry, and can be found through its node alone.
    return 0;
}

unsigned identityFields(const TAnnotatedObject* o)
{
    return o ? identityFields(o->objectType) : 0;
}

} // namespace

QString TReviewStatusItemList::IdentityKey(const TAnnotatedObject* o)
{
    // Reads the same field set as SameIdentityKey and IdentityHash. A Submission with number
    // "123", sequence "0001" and region "EU" gives "Submission|3:123|4:0001|2:EU"; its section,
    // leaf and path are left out even when filled.
    const unsigned fields = identityFields(o);
    if (!fields)
        return QString();
    const QString& t = o->objectType;
    // Each field with its length, so that no two different objects share a key.
    QString key;
    // Twelve characters per field leave room for the bar, the length digits and the colon. A
    // longer length costs a reallocation and nothing else.
    key.reserve(t.size() + o->ectdNum.size() + o->ectdSeqNum.size() + o->sectionName.size() + o->leafId.size() +
                o->relativePath.size() + o->ApplicationRegion.size() + 6 * 12);
    key += t;
    const auto add = [&](unsigned f, const QString& v) {
        if (!(fields & f))
            return;
        key += QLatin1Char('|');
        // The digits are written from the end of the buffer backwards: 25 puts '5' at index 23 and
        // '2' at 22, and the text starts at n = 22. The loop tests after its body, so an empty
        // field still writes "0".
        char digits[24];
        int n = int(sizeof digits);
        qsizetype length = v.size();
        do {
            digits[--n] = char('0' + length % 10);
            length /= 10;
        } while (length > 0);
        key += QLatin1String(digits + n, int(sizeof digits) - n);
        key += QLatin1Char(':');
        key += v;
    };
    add(kNum, o->ectdNum);
    add(kSeq, o->ectdSeqNum);
    add(kSection, o->sectionName);
    add(kLeaf, o->leafId);
    add(kPath, o->relativePath);
    add(kRegion, o->ApplicationRegion);
    return key;
}

// The keys are the type and the type's fields, each with its length: equal
// keys are the same type with the same fields.
bool TReviewStatusItemList::SameIdentityKey(const TAnnotatedObject* a, const TAnnotatedObject* b)
{
    // Decides what comparing two IdentityKey texts would decide, without building either text.
    const unsigned fields = identityFields(a);
    // Two objects without an identity count as the same, since both keys would be empty; one with
    // and one without differ. Find relies on this to recognise an unidentified object on its own
    // node.
    if (!fields || !identityFields(b))
        return !fields && !identityFields(b);
    if (a == b)
        return true;
    // The types are compared first. Once they are equal, the field set of a holds for b too, and
    // fields outside it may differ without effect.
    return a->objectType == b->objectType && (!(fields & kNum) || a->ectdNum == b->ectdNum) &&
           (!(fields & kSeq) || a->ectdSeqNum == b->ectdSeqNum) &&
           (!(fields & kSection) || a->sectionName == b->sectionName) &&
           (!(fields & kLeaf) || a->leafId == b->leafId) &&
           (!(fields & kPath) || a->relativePath == b->relativePath) &&
           (!(fields & kRegion) || a->ApplicationRegion == b->ApplicationRegion);
}

// Leaves hash untouched and returns false for an object without an identity. Different objects can
// share a hash, so it narrows a search and SameIdentityKey has to decide.
bool TReviewStatusItemList::IdentityHash(const TAnnotatedObject* o, size_t& hash)
{
    const unsigned fields = identityFields(o);
    if (!fields)
        return false;
    size_t h = qHash(o->objectType);
    const auto mix = [&](unsigned f, const QString& v) {
        // The running value is multiplied before the next field is mixed in, so the position of a
        // field counts: the same two texts in swapped fields normally give another hash.
        if (fields & f)
            h = h * 1000003u ^ qHash(v);
    };
    mix(kNum, o->ectdNum);
    mix(kSeq, o->ectdSeqNum);
    mix(kSection, o->sectionName);
    mix(kLeaf, o->leafId);
    mix(kPath, o->relativePath);
    mix(kRegion, o->ApplicationRegion);
    hash = h;
    return true;
}

// Takes ownership and enters the item in both indexes. The identity fields and the record's
// BelongToNode must be final by now, because changing them later would leave the item filed under
// its old hash or node.
void TReviewStatusItemList::Add(std::unique_ptr<TReviewStatusItem> item)
{
    // Taken before the move empties item. The indexes hold this raw pointer, which stays good when
    // m_items grows because the vector moves the owners and not the items.
    TReviewStatusItem* raw = item.get();
    m_items.push_back(std::move(item));
    size_t hash = 0;
    // An item without an identity is left out of this index and is reachable through its node.
    if (IdentityHash(raw->AnnotatedObject.get(), hash))
        m_byKey[hash].add(raw);
    if (raw->ItemNodeInfo && raw->ItemNodeInfo->BelongToNode)
        m_byNode[raw->ItemNodeInfo->BelongToNode].add(raw);
}

void TReviewStatusItemList::Reserve(qsizetype count)
{
    // reserve takes a total, so the count is added to what is already there. A negative count is
    // treated as zero here.
    m_items.reserve(m_items.size() + size_t(std::max<qsizetype>(0, count)));
    m_byKey.reserve(m_byKey.size() + count);
    m_byNode.reserve(m_byNode.size() + count);
}

// The indexes and the dead set point at the items, so they are emptied before the items themselves
// are destroyed.
void TReviewStatusItemList::Clear()
{
    m_dead.clear();
    m_byKey.clear();
    m_byNode.clear();
    m_items.clear();
    m_removed = 0;
}

// Takes a node's items out of both indexes at once but only marks them dead. compact frees them
// later in one sweep, so removing many nodes does not search m_items for each of them.
void TReviewStatusItemList::RemoveNode(PVirtualNode node)
{
    const auto it = m_byNode.find(node);
    if (it == m_byNode.end())
        return;
    // Copied out because erasing the map entry on the next line would destroy the list being
    // walked.
    const QList<TReviewStatusItem*> items = it.value().list();
    m_byNode.erase(it);
    for (TReviewStatusItem* item : items) {
        size_t hash = 0;
        // The hash is computed again from the item's object, so this finds the entry Add made as
        // long as the identity has not changed. Without an identity there is no entry to look for.
        auto k = IdentityHash(item->AnnotatedObject.get(), hash) ? m_byKey.find(hash) : m_byKey.end();
        if (k != m_byKey.end()) {
            k.value().remove(item);
            // An emptied entry is dropped, so the map does not keep hashes that have no items.
            if (k.value().empty())
                m_byKey.erase(k);
        }
        m_dead.insert(item);
    }
}

// Frees the dead items and closes the gaps while keeping the order of the rest. With five items
// and two dead, two slots are reset, m_removed becomes 2 and three owners move to the new vector.
void TReviewStatusItemList::compact() const
{
    if (m_dead.isEmpty())
        return;
    for (auto& owned : m_items)
        if (owned && m_dead.contains(owned.get())) {
            owned.reset();
            ++m_removed;
        }
    // These pointers now name freed memory. Kept, they could match a new item allocated at the
    // same address and remove it by mistake.
    m_dead.clear();
    std::vector<std::unique_ptr<TReviewStatusItem>> kept;
    // m_removed counts the null slots in m_items, so the difference is exactly the number of
    // survivors.
    kept.reserve(m_items.size() - static_cast<size_t>(m_removed));
    for (auto& item : m_items)
        if (item)
            kept.push_back(std::move(item));
    m_items.swap(kept);
    m_removed = 0;
}

QList<TReviewStatusItem*> TReviewStatusItemList::ItemsEqualTo(const TAnnotatedObject* obj) const
{
    QList<TReviewStatusItem*> items;
    ForEachEqualTo(obj, [&items](TReviewStatusItem* item) { items.append(item); });
    return items;
}

TReviewStatusItem* TReviewStatusItemList::Find(const TAnnotatedObject* obj, const TItemNodeInfo* record) const
{
    // An object no identity matches (empty key) is still one per node: a
    // refresh does not add it again.
    if (!record)
        return nullptr;
    // Looks among the items of the record's own node instead of by hash. The same object may hang
    // at several nodes, and each of them is meant to have its own item.
    const auto it = m_byNode.constFind(record->BelongToNode);
    if (it == m_byNode.constEnd())
        return nullptr;
    // The callback has no way to stop the walk, so the test on found keeps the first match and
    // passes over later ones.
    TReviewStatusItem* found = nullptr;
    it->forEach([&](TReviewStatusItem* item) {
        if (!found && item->ItemNodeInfo && item->ItemNodeInfo->BelongTovstTree == record->BelongTovstTree &&
            SameIdentityKey(item->AnnotatedObject.get(), obj))
            found = item;
    });
    return found;
}

// ---------------------------------------------------------------- privileges

TReviewControlStates ReviewControlStatesFor(const TUser* user)
{
    // Turns three privilege texts into lists of control names without touching a control;
    // GlobalCtrlWithUserPrivilege applies them. "0" hides a group, "1" leaves it visible with its
    // editing controls disabled, and another value adds nothing to the lists.
    TReviewControlStates s;
    const QString zero = QStringLiteral("0"), one = QStringLiteral("1");
    // A missing user or missing privileges keep these zeros, so the groups are hidden and Result
    // is false.
    QString note = zero, task = zero, status = zero;
    if (user && user->privilege) {
        note = user->privilege->reviewNote;
        task = user->privilege->createTask;
        status = user->privilege->reviewStatus;
    }
    if (note == zero) {
        s.Hidden << QStringLiteral("tbtnHasNote") << QStringLiteral("tbtnViewNotes") << QStringLiteral("tbtnAddNotePLV")
                 << QStringLiteral("tbtnAddNoteDocLV") << QStringLiteral("miNotes") << QStringLiteral("Notes1")
                 << QStringLiteral("miReviewCommentReport1") << QStringLiteral("CommentSearch1");
        s.WindowHidden << QStringLiteral("tsReviewNotes");
        // Moves the window to the tasks page, since the notes page has just been put on the hidden
        // list.
        s.WindowActivePage = QStringLiteral("tsReviewTasks");
    } else if (note == one) {
        s.Disabled << QStringLiteral("tbtnAddNotePLV") << QStringLiteral("tbtnAddNoteDocLV");
        s.WindowDisabled << QStringLiteral("tbtnNew") << QStringLiteral("tbtnReply") << QStringLiteral("tbtnEdit")
                         << QStringLiteral("tbtnDelete");
    }
    if (task == zero) {
        s.Hidden << QStringLiteral("tbtnHasTask") << QStringLiteral("tbtnViewTasks") << QStringLiteral("tbtnAddTaskPLV")
                 << QStringLiteral("tbntAddTaskDocLV") << QStringLiteral("miTasks") << QStringLiteral("Tasks1")
                 << QStringLiteral("ReviewTasksReport1");
        s.WindowHidden << QStringLiteral("tsReviewTasks");
        s.WindowActivePage = QStringLiteral("tsReviewNotes");
    } else if (task == one) {
        s.Disabled << QStringLiteral("tbtnAddTaskPLV") << QStringLiteral("tbntAddTaskDocLV");
        s.WindowDisabled << QStringLiteral("tbtnAddTask") << QStringLiteral("tbtnEditTask")
                         << QStringLiteral("tbtnDelTask");
    }
    if (status == zero) {
        s.Hidden << QStringLiteral("tbtnFNotReviewed") << QStringLiteral("tbtnSetRevStatusNeedFix")
                 << QStringLiteral("tbtnSetRevStatusSubmReady") << QStringLiteral("miSetReviewStatus")
                 << QStringLiteral("miSetReviewStatusLeaf") << QStringLiteral("SetReviewStatus1")
                 << QStringLiteral("miAddToMyDocumentList") << QStringLiteral("mniAddtoMyDocumentList2")
                 << QStringLiteral("AddtoMyDocumentList1") << QStringLiteral("miReviewStatusReport")
                 << QStringLiteral("miMyDocumentList");
    } else if (status == one) {
        // Status "1" uses both lists: the two tool buttons stay visible but disabled, while the
        // menu entries for setting a status are hidden.
        s.Disabled << QStringLiteral("tbtnSetRevStatusNeedFix") << QStringLiteral("tbtnSetRevStatusSubmReady");
        s.Hidden << QStringLiteral("miSetReviewStatus") << QStringLiteral("miSetReviewStatusLeaf")
                 << QStringLiteral("SetReviewStatus1");
    }
    // These bars and the menu serve the three groups together, so one permitted group is enough to
    // keep them. With notes "0", tasks "1" and status "0" they stay and Result is not set to
    // false.
    if (note == zero && task == zero && status == zero) {
        s.Hidden << QStringLiteral("tbtnMyAll") << QStringLiteral("tbtnMyAll2") << QStringLiteral("tbarFlowingTool")
                 << QStringLiteral("tlbTOCAnnotation") << QStringLiteral("tlbSVAnnotation")
                 << QStringLiteral("Collaboration1");
        s.Result = false;
    }
    return s;
}

// ---------------------------------------------------------------- the state

TOvrixGlobal::TOvrixGlobal() : OvrixInteface(std::make_unique<TOvrixInterface>())
{
    // Until a login the user is an empty object and not null. A null GlobalUser therefore marks a
    // login that failed, was skipped or was withdrawn.
    setUser(std::make_unique<TUser>());
}

TOvrixGlobal::~TOvrixGlobal()
{
    // Another instance may hold the global pointer by now, so it is cleared only when it still
    // names this object.
    if (OvrixGlobalInstance == this)
        OvrixGlobalInstance = nullptr;
}

const TObjectList<TUserNameItem>* TOvrixGlobal::UserNameItems() const { return OvrixInteface->UserNameItems(); }

// The interface object owns the user, and GlobalUser is a plain pointer read back after each
// change. Changing the user elsewhere without this step would leave the two disagreeing.
void TOvrixGlobal::setUser(std::unique_ptr<TUser> user)
{
    OvrixInteface->SetGlobalUser(std::move(user));
    GlobalUser = OvrixInteface->GlobalUser();
}

void TOvrixGlobal::SetNoUser() { setUser(nullptr); }

QString TOvrixGlobal::DoTest() { return OvrixInteface->DoTest(); }

// Returns the user, still owned by the interface object, or null when the service does not accept
// the name. The new user is installed last: if reading the user names throws, the caller gets the
// exception and GlobalUser still holds the previous user, which is why InitReviewSession calls
// SetNoUser in its handler.
TUser* TOvrixGlobal::LoginOvrix(const QString& OvrixServiceURL, const QString& UserName)
{
    // No password is sent: the service's login takes the name.
    std::unique_ptr<TUser> user = OvrixInteface->VerfiyLogin(OvrixServiceURL, UserName, QString());
    if (!user) {
        SetNoUser();
        return nullptr;
    }
    OvrixInteface->SetUserNameItems(OvrixInteface->GetAllUserNames());
    setUser(std::move(user));
    return GlobalUser;
}

// Same order as LoginOvrix, but both the login and the user names come from the servlet's address.
TUser* TOvrixGlobal::LoginServiceServlet(const QString& UserServiceServlet, const QString& UserName)
{
    std::unique_ptr<TUser> user = OvrixInteface->VerfiyLogin(UserServiceServlet, UserName);
    if (!user) {
        SetNoUser();
        return nullptr;
    }
    OvrixInteface->SetUserNameItems(OvrixInteface->GetAllUserNames(UserServiceServlet));
    setUser(std::move(user));
    return GlobalUser;
}

// Applies what ReviewControlStatesFor decided. The second argument tells the host whether the name
// belongs to the notes and tasks window; those names are skipped when that window does not exist.
bool TOvrixGlobal::GlobalCtrlWithUserPrivilege(const TUser* AUser)
{
    const TReviewControlStates s = ReviewControlStatesFor(AUser);
    IReviewHost* host = ReviewHost();
    for (const QString& n : s.Hidden)
        host->HideReviewControl(n, false);
    for (const QString& n : s.Disabled)
        host->DisableReviewControl(n, false);
    if (host->HasNotesTasksWindow()) {
        for (const QString& n : s.WindowHidden)
            host->HideReviewControl(n, true);
        for (const QString& n : s.WindowDisabled)
            host->DisableReviewControl(n, true);
        if (!s.WindowActivePage.isEmpty())
            host->SetNotesTasksActivePage(s.WindowActivePage);
    }
    return s.Result;
}

// Runs the whole start-up in order: statuses, login, privileges, constants, first fill. The
// failures caught on the way are logged and the sequence goes on. Clearing bm->OvrixWebServiceURL
// is how a failed login is remembered, because the refresh methods return at once when that
// address is empty.
void TOvrixGlobal::InitReviewSession()
{
    IReviewHost* host = ReviewHost();
    TDmParse* parser = host->ReviewParser();
    TBackboneInfoManager* bm = parser ? parser->BackboneInfoManager.get() : nullptr;
    // 1.
    host->SetUserHasPrivilege(false);
    LogDebug(QStringLiteral("Ovrix Web Service URL: ") + (bm ? bm->OvrixWebServiceURL : QString()));
    if (bm && !bm->OvrixWebServiceURL.isEmpty()) {
        // 3.
        LogDebug(QStringLiteral("begin - OVRIX Login"));
        // The status list does not depend on the login, so a failure here is logged and the login
        // is still tried.
        try {
            host->SetReviewStatusList(OvrixInteface->GetAllReviewStatus());
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("An error occured in GetAllReviewStatus(). Err info: ") + errorText(e));
        }
        // Also run after a failed login. GlobalUser is then null, which gives zero for the three
        // privileges, hides the controls and reports no privilege to the host.
        const auto applyPrivileges = [&] {
            bool has = false;
            try {
                has = GlobalCtrlWithUserPrivilege(GlobalUser);
            } catch (const std::exception& e) {
                has = false;
                LogDebug(QStringLiteral("An error occured in GlobalCtrlWithUserPrivilege(). Err info: ") +
                         errorText(e));
            }
            host->SetUserHasPrivilege(has);
        };
        if (!bm->UserServiceServlet.isEmpty()) {
            // 4. The servlet road.
            OvrixWebServiceURL = bm->UserServiceServlet;
            // A blank name means no login is tried, and the service address is left as it is,
            // unlike after a failed login.
            if (bm->CurrentUserName.trimmed().isEmpty()) {
                LogDebug(QStringLiteral("DmParse.BackboneInfoManager.CurrentUserName is empty."));
                SetNoUser();
            } else {
                try {
                    LoginServiceServlet(OvrixWebServiceURL, bm->CurrentUserName);
                } catch (const std::exception& e) {
                    // The login may have thrown before it changed the user, so the previous one
                    // has to be dropped here.
                    SetNoUser();
                    LogDebug(QStringLiteral("An error occured in LoginServiceServlet(). Err info: ") + errorText(e));
                }
                applyPrivileges();
                // A separate call that shows whether the review service itself answers, since the
                // login above went to the servlet. On failure the user is withdrawn, and the test
                // on GlobalUser below then clears the address as well.
                try {
                    LogDebug(DoTest());
                } catch (const std::exception& e) {
                    LogDebug(QStringLiteral("An error occured in DoTest(). Err info: ") + errorText(e));
                    host->ShowConnectionWarning();
                    host->SetOVRIXMenuOptionsVisible(false);
                    SetNoUser();
                    host->SetUserHasPrivilege(false);
                }
                // Without a name the address stays: the timer then hides the review controls.
                if (!GlobalUser) {
                    LogDebug(bm->CurrentUserName + QStringLiteral(" is not in Servlet."));
                    // From here on the refresh methods see an empty address and ask nothing.
                    bm->OvrixWebServiceURL.clear();
                }
            }
        } else {
            // 5. The SOAP road: the login goes to the review service's own address.
            LogDebug(QStringLiteral("UserServiceServlet is empty."));
            if (bm->CurrentUserName.trimmed().isEmpty()) {
                LogDebug(QStringLiteral("DmParse.BackboneInfoManager.CurrentUserName is empty."));
                SetNoUser();
            } else {
                try {
                    LoginOvrix(bm->OvrixWebServiceURL, bm->CurrentUserName);
                } catch (const std::exception& e) {
                    SetNoUser();
                    LogDebug(QStringLiteral("An error occured in LoginOvrix(). Err info: ") + errorText(e));
                }
                applyPrivileges();
                if (!GlobalUser) {
                    LogDebug(bm->CurrentUserName + QStringLiteral(" is not in OVRIX."));
                    bm->OvrixWebServiceURL.clear();
                }
            }
        }
        // 6.
        LogDebug(QStringLiteral("end - OVRIX Login"));
        host->ReviewStateChanged();
        // 7.
        if (GlobalUser) {
            // The constants are handled before the fill because the fill takes its "not reviewed"
            // word from OvrixConst.
            QString constants;
            try {
                constants = OvrixInteface->GetAnnoFlagConst();
            } catch (const std::exception& e) {
                LogDebug(QStringLiteral("Ovrix const string from service exception:") + errorText(e));
                constants.clear();
            }
            if (parser->OvrixConst)
                parser->OvrixConst->SetAllValueFromOvrix(constants);
            host->ReviewStateChanged();
            // These two backbones show their nodes in the sequence tree and use its own list. That
            // overload fills a list only when it is empty, while the one for the other tree runs
            // the fill each time.
            if (bm->BackboneType == btApplication || bm->BackboneType == btSubmission)
                UpdateItemNodeInfoIndicationInfo(nullptr, host->SequenceTree(), nullptr, nullptr, nullptr, false);
            else
                UpdateItemNodeInfoIndicationInfo(host->NeeSTree(), ReviewStatusItems);
        }
    }
    // 9.
    LogDebug(QStringLiteral("finished get OVRIX initial info."));
}

// ---------------------------------------------------------------- identities

QString TOvrixGlobal::leafRelativePath(const TLeafInfo* leaf)
{
    // GetLeafRelativePath, with each sequence folder's prefix looked up once
    // (it asks the file system for the folder's index).
    if (!leaf || !leaf->SubmInfo || !leaf->SubmInfo->BackboneInfo)
        return QString();
    // Returns the part of the leaf's URL after the folder prefix. If the parent folder is
    // "C:\app", the prefix becomes "C:/app/", 7 characters long, and "C:/app/0001/m1/a.pdf" gives
    // "0001/m1/a.pdf".
    const QString& rootUrl = leaf->SubmInfo->BackboneInfo->BackboneRootUrl;
    // Keyed by root URL and emptied at the start of both fills, so a prefix length is not carried
    // from one fill to the next.
    auto it = m_rootLengths.constFind(rootUrl);
    if (it == m_rootLengths.constEnd()) {
        QString root = GetParentFolderPath(rootUrl);
        // Swapping the slashes does not change the length; it matters for the test on the last
        // character, which decides whether one more is counted.
        root.replace(u'\\', u'/');
        if (!root.endsWith(u'/'))
            root += u'/';
        it = m_rootLengths.insert(rootUrl, root.size());
    }
    // Mostly the leaf's own relative path: its text is shared, not copied per item.
    const qsizetype from = it.value();
    // sliced requires a start within the text, so the length is tested first. A URL no longer than
    // the prefix goes to mid below, which returns an empty text.
    if (from < leaf->url.size() && !leaf->relativePath.isEmpty() &&
        QStringView(leaf->url).sliced(from) == leaf->relativePath)
        return leaf->relativePath;
    return leaf->url.mid(from);
}

// Builds the identity of a node from its record and its parents. The caller owns the result. Null
// means that the record lacks the data its kind needs; a kind without a rule gives an object with
// an empty type, which has no identity. byRecord changes two cases: how a module is recognised and
// what a study leaf without content gives.
TAnnotatedObject* TOvrixGlobal::makeObject(TVirtualStringTree* tree, PVirtualNode node, PItemNodeInfo r,
                                           bool byRecord)
{
    TDmParse* parser = ReviewHost()->ReviewParser();
    TBackboneInfoManager* bm = parser ? parser->BackboneInfoManager.get() : nullptr;
    const TBackboneType backbone = bm ? bm->BackboneType : btNone;
    const auto newObject = [&] {
        auto* o = new TAnnotatedObject;
        o->eCTDPath = bm ? bm->OvrixECTDPath : QString();
        o->ApplicationRegion = parser && parser->ApplicationInfo ? parser->ApplicationInfo->Region : QString();
        return o;
    };
    // An application spans several sequences, so the number comes from the node's own submission.
    // With another backbone the parser's one submission supplies it, whatever the node says.
    const auto numbers = [&](TAnnotatedObject* o, const TSubmissionInfo* subm) {
        o->ectdNum = bm ? bm->OvrixECTDNum : QString();
        if (backbone == btApplication)
            o->ectdSeqNum = subm ? subm->SequenceNumber : QString();
        else if (parser && parser->SubmissionInfo)
            o->ectdSeqNum = parser->SubmissionInfo->SequenceNumber;
    };
    PVirtualNode parentNode = tree && node ? tree->GetParent(node) : nullptr;
    TItemNodeInfo* parent = recordOf(tree, parentNode);
    // Being a section is not enough: the section data must exist as well, because the branches
    // below read it without a further test.
    const bool parentIsSection = isNode(parent, ntSection) && parent->SectionInfo;

    switch (r->NodeType) {
    case ntSubmission: {
        if (!r->SubmInfo)
            return nullptr;
        auto* o = newObject();
        o->objectType = QStringLiteral("Submission");
        numbers(o, r->SubmInfo);
        return o;
    }
    case ntSection: {
        if (!r->SectionInfo)
            return nullptr;
        auto* o = newObject();
        // By node, a section directly under a submission is a module. By record the node may be
        // gone, and IsModuleNode is asked only when there is one; without a node the result is
        // "Section".
        const bool module = byRecord ? (node && IsModuleNode(node, tree)) : isNode(parent, ntSubmission);
        o->objectType = module ? QStringLiteral("Module") : QStringLiteral("Section");
        numbers(o, r->SectionInfo->SubmInfo);
        o->sectionName = sectionKey(r->SectionInfo);
        o->relativePath = r->SectionInfo->RelativePath();
        return o;
    }
    case ntLeaf: {
        if (!r->LeafInfo)
            return nullptr;
        auto* o = newObject();
        o->objectType = QStringLiteral("Leaf");
        numbers(o, r->LeafInfo->SubmInfo);
        // The parent's key carries the property values, while the leaf's own stored name is the
        // fallback. The section name is part of a leaf's identity, so the choice affects which
        // answers match.
        o->sectionName = parentIsSection ? sectionKey(parent->SectionInfo) : r->LeafInfo->SectionNodeName;
        o->relativePath = leafRelativePath(r->LeafInfo);
        o->leafId = r->LeafInfo->ID;
        return o;
    }
    case ntPhysicsFolder:
        if (backbone == btNeeSApp) {
            auto* o = newObject();
            o->objectType = QStringLiteral("NeeSSection");
            // bm is not null here: without a manager the backbone would be btNone and this branch
            // would not be taken.
            o->ectdNum = bm->EctdNum;
            if (r->ANeESObj) {
                o->ectdSeqNum = r->ANeESObj->SequenceNum;
                o->relativePath = r->ANeESObj->RelativePath;
            }
            if (r->PhysicsFolderInfo)
                o->sectionName = r->PhysicsFolderInfo->FolderName;
            return o;
        }
        break;
    case ntPhysicsFile:
        if (backbone == btNeeSApp || backbone == btNeeSSubm) {
            auto* o = newObject();
            o->objectType = QStringLiteral("NeeSLeaf");
            o->ectdNum = bm->EctdNum;
            if (r->ANeESObj) {
                o->ectdSeqNum = r->ANeESObj->SequenceNum;
                o->sectionName = r->ANeESObj->ParentLevelDisplayStr;
                o->relativePath = r->ANeESObj->RelativePath;
            }
            // For a single submission the manager's sequence number replaces the one taken from
            // the record.
            if (backbone == btNeeSSubm)
                o->ectdSeqNum = bm->EctdSeqNum;
            // A digest of the long file name stands in for a leaf ID, so the same name gives the
            // same ID on each fill.
            o->leafId = GetStrMD5(r->PhysicsFileInfo ? r->PhysicsFileInfo->LongFileName : QString());
            return o;
        }
        break;
    case ntSTFCompositeSection: {
        if (!r->STFLeafInfo)
            return nullptr;
        auto* o = newObject();
        o->objectType = QStringLiteral("STFComposite");
        o->leafId = r->STFLeafInfo->STFStudyID;
        // The numbers and the path come from the section above. Without one the object keeps the
        // study ID and leaves those fields unset.
        if (parentIsSection) {
            numbers(o, parent->SectionInfo->SubmInfo);
            o->relativePath = parent->SectionInfo->RelativePath();
            o->sectionName = sectionKey(parent->SectionInfo);
        }
        return o;
    }
    case ntSTFSection: {
        auto* o = newObject();
        o->objectType = QStringLiteral("STFSection");
        if (r->STFLeafInfo) {
            o->leafId = r->STFLeafInfo->STFStudyID;
            const QList<TSTFDocContent*>& contents = r->STFLeafInfo->STFDocContentList;
            // Both ends of the index are checked, because a record can hold a negative index or
            // one beyond the present list.
            const TSTFDocContent* content = r->STFDocContentIndex >= 0 && r->STFDocContentIndex < contents.size()
                                                ? contents.at(r->STFDocContentIndex)
                                                : nullptr;
            QList<TSTFFileTag*> tags;
            if (content) {
                // The content's own tags come first. An empty list falls back to those of the
                // enclosing content block, and if that is empty too the general name below is
                // used.
                tags = content->STFFileTagList;
                if (tags.isEmpty() && content->ParentContentBlock)
                    tags = content->ParentContentBlock->STFFileTagList;
            }
            if (tags.isEmpty()) {
                o->sectionName = QStringLiteral("Study Documents");
            } else if (r->STFFileTagIndex >= 0 && r->STFFileTagIndex < tags.size()) {
                const TSTFFileTag* tag = tags.at(r->STFFileTagIndex);
                // The plain type is left out and other types are shown in brackets: type "Study
                // Documents" with name "Protocol" gives "Protocol", while type "Site" with name
                // "01" gives "[Site] 01".
                o->sectionName = tag->InfoType == QLatin1String("Study Documents")
                                     ? tag->Name
                                     : QStringLiteral("[") + tag->InfoType + QStringLiteral("] ") + tag->Name;
            }
        }
        // The section is looked for two levels up, not at the parent as for a composite. If the
        // grandparent is not a section, the numbers and the path stay unset.
        PVirtualNode grand = parentNode ? tree->GetParent(parentNode) : nullptr;
        TItemNodeInfo* g = recordOf(tree, grand);
        if (isNode(g, ntSection) && g->SectionInfo) {
            numbers(o, g->SectionInfo->SubmInfo);
            o->relativePath = g->SectionInfo->RelativePath();
        }
        return o;
    }
    case ntSTFLeaf: {
        if (!r->STFLeafInfo)
            return nullptr;
        const QList<TSTFDocContent*>& contents = r->STFLeafInfo->STFDocContentList;
        const TSTFDocContent* content = r->STFDocContentIndex >= 0 && r->STFDocContentIndex < contents.size()
                                            ? contents.at(r->STFDocContentIndex)
                                            : nullptr;
        // By record this counts as nothing to annotate. By node the caller gets an object without
        // a type, which can still be listed once for its node.
        if (!content) {
            if (byRecord)
                return nullptr;
            return newObject();
        }
        // The fields describe the linked leaf, but the type differs from "Leaf". Since the type is
        // compared too, an answer for the plain leaf does not match this node.
        const TLeafInfo* linked = content->LinkLeafInfo;
        if (!linked)
            return nullptr;
        auto* o = newObject();
        o->objectType = QStringLiteral("STFLeaf");
        numbers(o, linked->SubmInfo);
        o->sectionName = parentIsSection ? sectionKey(parent->SectionInfo) : linked->SectionNodeName;
        o->relativePath = leafRelativePath(linked);
        o->leafId = linked->ID;
        return o;
    }
    default:
        break;
    }
    return newObject();
}

// The caller owns the returned object. Null stands for a missing tree, node or record, or for a
// record without the data its kind needs.
TAnnotatedObject* TOvrixGlobal::GetAnnotatedObjectByNode(TVirtualStringTree* TreeView, PVirtualNode Node)
{
    TItemNodeInfo* r = recordOf(TreeView, Node);
    if (!r)
        return nullptr;
    return makeObject(TreeView, Node, r, false);
}

TAnnotatedObject* TOvrixGlobal::GetAnnotatedObject(TVirtualStringTree* TreeView)
{
    return TreeView ? GetAnnotatedObjectByNode(TreeView, TreeView->FocusedNode()) : nullptr;
}

TAnnotatedObject* TOvrixGlobal::GetAnnotatedObject(PItemNodeInfo ItemNodeInfo, TVirtualStringTree* TreeView,
                                                   TGetAnnoObjForType)
{
    if (!ItemNodeInfo)
        return nullptr;
    // Such a record gets the two numbers and no type, so the object has no identity and cannot be
    // matched by its fields.
    if (!ItemNodeInfo->NotLeafInfo.isEmpty()) {
        TBackboneInfoManager* bm = manager();
        auto* o = new TAnnotatedObject;
        o->ectdNum = bm ? bm->OvrixECTDNum : QString();
        o->ectdSeqNum = bm ? bm->OvrixEctdSeqNum : QString();
        return o;
    }
    PVirtualNode node = ItemNodeInfo->BelongToNode;
    // The record's node, only when that node still holds the record.
    if (TreeView && node && TreeView->GetNodeData<TItemNodeInfo>(node) != ItemNodeInfo)
        node = nullptr;
    // Without a confirmed node the tree is withheld too. The fields taken from parents then use
    // their fallbacks or stay unset.
    return makeObject(node ? TreeView : nullptr, node, ItemNodeInfo, true);
}

bool TOvrixGlobal::IsReviewStatusItemExist(const TAnnotatedObject* AnnoObj, const TItemNodeInfo* ItemNodeInfo, bool,
                                           const TReviewStatusItemList& AReviewStatusItems) const
{
    // Equality is that of Find: same node, same tree and same identity. The same object at another
    // node does not count as existing.
    return AReviewStatusItems.Find(AnnoObj, ItemNodeInfo) != nullptr;
}

// ---------------------------------------------------------------- fills

bool TOvrixGlobal::fillOne(TVirtualStringTree* tree, PVirtualNode node, TReviewStatusItemList& list, bool reset)
{
    // Prepares one record and lists it if it is new. Returns true only when an item was added; an
    // unsupported kind, a section under the current view, a node without an object and a node
    // already listed return false.
    TItemNodeInfo* r = recordOf(tree, node);
    if (!r)
        return false;
    TBackboneInfoManager* bm = manager();
    const TBackboneType backbone = bm ? bm->BackboneType : btNone;
    const QString notReviewed = notReviewedWord();
    // 1.
    r->BelongToNode = node;
    // Both links must stand before Find and Add below, which use them to file and recognise the
    // item. They are also set for nodes that are skipped later.
    r->BelongTovstTree = tree;
    // Done before the test for a listed node, so a repeated whole-tree fill clears old names and
    // statuses there too. Without it AppendUserName would go on adding to names from an earlier
    // answer.
    if (reset) {
        r->UserName.clear();
        r->ReviewStatus = notReviewed;
    }
    // 2.
    QString sectionTitle, leafTitle;
    bool recordFlag = false, itemFlag = false;
    switch (r->NodeType) {
    case ntLeaf:
        recordFlag = itemFlag = IsUnderCurrentView(tree, node);
        if (r->LeafInfo)
            leafTitle = r->LeafInfo->title;
        break;
    case ntPhysicsFile:
        if (backbone != btNeeSApp && backbone != btNeeSSubm)
            return false;
        if (r->ANeESObj)
            leafTitle = r->ANeESObj->DisplayString;
        recordFlag = itemFlag = true;
        break;
    case ntPhysicsFolder:
        if (backbone != btNeeSApp)
            return false;
        if (r->ANeESObj)
            sectionTitle = r->ANeESObj->DisplayString;
        // The item counts as under the current view but the record does not, because recordFlag
        // stays false for folders.
        itemFlag = true;
        break;
    case ntSubmission:
        break;
    case ntSection:
        // Sections inside the current view get no item, whereas leaves there are listed with the
        // flag set.
        if (IsUnderCurrentView(tree, node))
            return false;
        if (r->SectionInfo)
            sectionTitle = r->SectionInfo->FriendlyName;
        break;
    case ntSTFCompositeSection:
    case ntSTFSection:
        break;
    case ntSTFLeaf:
        if (r->STFLeafInfo && r->STFDocContentIndex >= 0 &&
            r->STFDocContentIndex < r->STFLeafInfo->STFDocContentList.size()) {
            const TSTFDocContent* c = r->STFLeafInfo->STFDocContentList.at(r->STFDocContentIndex);
            if (c && c->LinkLeafInfo)
                leafTitle = c->LinkLeafInfo->title;
        }
        break;
    default:
        return false;
    }
    // Written here because a node that is already listed returns below, before the general
    // assignment; its flag still has to follow the view.
    if (r->NodeType == ntLeaf || r->NodeType == ntPhysicsFile || r->NodeType == ntPhysicsFolder)
        r->UnderCurrentView = recordFlag;
    // Owned from the start, so the early returns below free it.
    std::unique_ptr<TAnnotatedObject> obj(GetAnnotatedObjectByNode(tree, node));
    if (!obj)
        return false;
    if (list.Find(obj.get(), r))
        return false;
    // These two kinds carry no title of their own, so the section name just computed for the
    // identity serves as the title.
    if (r->NodeType == ntSTFCompositeSection || r->NodeType == ntSTFSection)
        sectionTitle = obj->sectionName;
    // 3.
    obj->eCTDPath = bm ? bm->OvrixECTDPath : QString();
    // The merges write only to records that the service mentions. The others keep these starting
    // values, so they must read as "no notes, no tasks, not reviewed".
    r->HasNotes = r->HasTasks = r->HasRegulatoryApproved = false;
    r->DocumentHasNotes = r->DocumentHasTasks = false;
    r->MyOpenNoteCount = r->MyOpenTaskCount = QStringLiteral("0");
    r->UserName.clear();
    r->ReviewStatus = r->DocumentReviewStatus = notReviewed;
    r->UnderCurrentView = recordFlag;
    auto item = std::make_unique<TReviewStatusItem>();
    item->AnnotatedObject = std::move(obj);
    item->SectionTitle = sectionTitle;
    item->LeafTitle = leafTitle;
    item->ItemNodeInfo = r;
    item->UnderCurrentView = itemFlag;
    list.Add(std::move(item));
    return true;
}

// Can be repeated on a filled list: nodes already listed have their names and statuses reset and
// are not added twice.
void TOvrixGlobal::FillInReviewStatusItemList(TVirtualStringTree* TreeView, TReviewStatusItemList& AReviewStatusItems)
{
    if (!TreeView)
        return;
    m_rootLengths.clear();
    // The node count is an upper bound for new items, since some nodes are skipped.
    AReviewStatusItems.Reserve(TreeView->TotalCount());
    for (PVirtualNode n = TreeView->GetFirst(); n; n = TreeView->GetNext(n))
        fillOne(TreeView, n, AReviewStatusItems, true);
}

// Lists what lies below ANode and not ANode itself. Records already listed keep their names and
// statuses, because reset is false here.
void TOvrixGlobal::FillInReviewStatusItemList(TVirtualStringTree* TreeView, PVirtualNode ANode,
                                              TReviewStatusItemList& ReviewStatusItems)
{
    if (!TreeView || !ANode)
        return;
    m_rootLengths.clear();
    // Children before their node, siblings first to last.
    const std::function<void(PVirtualNode)> walk = [&](PVirtualNode n) {
        // The recursion goes as deep as the tree below ANode.
        for (PVirtualNode c = TreeView->GetFirstChild(n); c; c = TreeView->GetNextSibling(c)) {
            walk(c);
            fillOne(TreeView, c, ReviewStatusItems, false);
        }
    };
    walk(ANode);
}

// ---------------------------------------------------------------- refreshes

void TOvrixGlobal::KindsToAsk(bool noUser, bool& notes, bool& tasks, bool& statuses) const
{
    // Without a user or privileges the caller decides: the refreshes of whole trees pass true and
    // ask for everything, the refresh of one node passes false and asks for nothing.
    if (!GlobalUser || !GlobalUser->privilege) {
        notes = tasks = statuses = noUser;
        return;
    }
    const QString zero = QStringLiteral("0");
    notes = GlobalUser->privilege->reviewNote != zero;
    tasks = GlobalUser->privilege->createTask != zero;
    statuses = GlobalUser->privilege->reviewStatus != zero;
}

namespace {

// Holds complete answers until they are merged. A kind that was not asked for, or whose request
// failed, stays empty and changes nothing.
struct TAnswers
{
    TObjectList<TNoteIndication> notes;
    TObjectList<TTaskIndication> tasks;
    TObjectList<TReviewStatusIndication> statuses;
};

TApplicationInfo* application()
{
    TDmParse* p = ReviewHost()->ReviewParser();
    return p ? p->ApplicationInfo.get() : nullptr;
}

QString regionOfApp()
{
    TApplicationInfo* a = application();
    return a ? a->Region : QString();
}

} // namespace

void TOvrixGlobal::UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* TreeView,
                                                    TReviewStatusItemList& ReviewStatusItems, QString* failure)
{
    // Cleared before the early returns, so an empty text afterwards means that no error was
    // caught, not that the service was asked.
    if (failure)
        failure->clear();
    TBackboneInfoManager* bm = manager();
    if (!bm || bm->OvrixWebServiceURL.isEmpty() || !TreeView || TreeView->TotalCount() == 0)
        return;
    bool notes = false, tasks = false, statuses = false;
    KindsToAsk(true, notes, tasks, statuses);
    try {
        FillInReviewStatusItemList(TreeView, ReviewStatusItems);
        // An application asks with seq left empty and a single submission asks with its own
        // number. Other backbones are filled but send no request.
        bool ask = true;
        QString seq;
        if (bm->BackboneType == btSubmission || bm->BackboneType == btNeeSSubm)
            seq = bm->OvrixEctdSeqNum;
        else if (bm->BackboneType != btApplication && bm->BackboneType != btNeeSApp)
            ask = false;
        if (ask) {
            // Each answer merged as its records are read (a large one part by part).
            const QString region = regionOfApp();
            // The three requests share one try block: an exception in one skips those after it,
            // but the parts merged before it stay in the records.
            if (notes)
                OvrixInteface->GetNoteIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false,
                                                  [&](const TObjectList<TNoteIndication>& part) {
                                                      UpdateNoteIndication(part, ReviewStatusItems);
                                                  });
            if (tasks)
                OvrixInteface->GetTaskIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false,
                                                  [&](const TObjectList<TTaskIndication>& part) {
                                                      UpdateTaskIndication(part, ReviewStatusItems);
                                                  });
            if (statuses)
                OvrixInteface->GetReviewStatusIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false,
                                                          [&](const TObjectList<TReviewStatusIndication>& part) {
                                                              UpdateReviewStatusIndication(part, ReviewStatusItems);
                                                          });
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Free indication list error: ") + errorText(e));
        if (failure)
            *failure = errorText(e);
    }
    // Reached after a failure too, because the fill has already changed the records on display.
    TreeView->Invalidate();
}

// Refreshes the nodes below one node. It works for a submission or a study composite; another kind
// is redrawn and left alone. Unlike the whole-tree refresh, each request has its own handler, so
// one that fails does not keep the other two from being merged.
void TOvrixGlobal::UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* TreeView, PVirtualNode ANode,
                                                    TReviewStatusItemList& ReviewStatusItems)
{
    TBackboneInfoManager* bm = manager();
    if (!bm || bm->OvrixWebServiceURL.isEmpty() || !TreeView || !ANode)
        return;
    TItemNodeInfo* r = recordOf(TreeView, ANode);
    QString seq;
    if (isNode(r, ntSubmission)) {
        if (!r->SubmInfo) {
            TreeView->Invalidate();
            return;
        }
        // Narrows the requests to the node's own sequence. For a study composite seq stays empty.
        seq = r->SubmInfo->SequenceNumber;
    } else if (!isNode(r, ntSTFCompositeSection)) {
        TreeView->Invalidate();
        return;
    }
    bool notes = false, tasks = false, statuses = false;
    KindsToAsk(false, notes, tasks, statuses);
    FillInReviewStatusItemList(TreeView, ANode, ReviewStatusItems);
    const QString region = regionOfApp();
    TAnswers a;
    if (notes) {
        try {
            a.notes = OvrixInteface->GetNoteIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("An error occured when getting note indications: ") + errorText(e));
        }
    }
    if (tasks) {
        try {
            a.tasks = OvrixInteface->GetTaskIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("An error occured when getting task indications: ") + errorText(e));
        }
    }
    if (statuses) {
        try {
            a.statuses =
                OvrixInteface->GetReviewStatusIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq, false);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("An error occured when getting review status indications: ") + errorText(e));
        }
    }
    UpdateNoteIndication(a.notes, ReviewStatusItems);
    UpdateTaskIndication(a.tasks, ReviewStatusItems);
    UpdateReviewStatusIndication(a.statuses, ReviewStatusItems);
    TreeView->Invalidate();
}

// Brings several trees up to date from one set of requests: each kind is asked for once and its
// answer is merged into the list of each tree that takes part.
void TOvrixGlobal::UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* vstToC, TVirtualStringTree* vstSeqV,
                                                    TVirtualStringTree* vstRAV, TVirtualStringTree* vstStudyV,
                                                    TVirtualStringTree* vstCategoryView, bool WithTimeStamp)
{
    TBackboneInfoManager* bm = manager();
    if (!bm || bm->OvrixWebServiceURL.isEmpty())
        return;
    struct TTarget
    {
        TVirtualStringTree* tree;
        TReviewStatusItemList* list;
    };
    QList<TTarget> targets;
    const TTarget all[] = {{vstToC, &ReviewStatusItems},
                           {vstSeqV, &ReviewStatusItemsSeqV},
                           {vstRAV, &ReviewStatusItemsRAV},
                           {vstStudyV, &ReviewStatusItemsStudy},
                           {vstCategoryView, &ReviewStatusItemsCate}};
    // Null trees and trees without nodes are dropped. With none left the method returns before a
    // request is sent.
    for (const TTarget& t : all)
        if (t.tree && t.tree->TotalCount() > 0)
            targets.append(t);
    if (targets.isEmpty())
        return;
    bool notes = false, tasks = false, statuses = false;
    KindsToAsk(true, notes, tasks, statuses);
    try {
        // Only empty lists are filled, so a repeated refresh keeps the items, with their names and
        // statuses, and merges new answers on top.
        for (const TTarget& t : targets)
            if (t.list->isEmpty())
                FillInReviewStatusItemList(t.tree, *t.list);
        bool ask = true;
        QString seq;
        if (bm->BackboneType == btSubmission || bm->BackboneType == btNeeSSubm)
            seq = bm->OvrixEctdSeqNum;
        else if (bm->BackboneType != btApplication && bm->BackboneType != btNeeSApp)
            ask = false;
        if (ask) {
            const QString region = regionOfApp();
            TAnswers a;
            if (notes)
                a.notes = OvrixInteface->GetNoteIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq,
                                                            WithTimeStamp);
            if (tasks)
                a.tasks = OvrixInteface->GetTaskIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq,
                                                            WithTimeStamp);
            // Every list takes the notes, then the tasks, then the statuses; the status answer (the
            // large one) is merged part by part once it has read, after the notes and tasks.
            bool merged = false;
            const auto mergeNotesAndTasks = [&] {
                if (merged)
                    return;
                merged = true;
                for (const TTarget& t : targets) {
                    UpdateNoteIndication(a.notes, *t.list);
                    UpdateTaskIndication(a.tasks, *t.list);
                }
            };
            if (statuses)
                OvrixInteface->GetReviewStatusIndications(region, bm->OvrixECTDPath, bm->OvrixECTDNum, seq,
                                                          WithTimeStamp,
                                                          [&](const TObjectList<TReviewStatusIndication>& part) {
                                                              mergeNotesAndTasks();
                                                              for (const TTarget& t : targets)
                                                                  UpdateReviewStatusIndication(part, *t.list);
                                                          });
            // Does the work when no statuses were asked for or their answer came without a part;
            // otherwise the flag makes it return at once.
            mergeNotesAndTasks();
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("UpdateItemNodeInfoIndicationInfo list error: ") + errorText(e));
    }
    // Runs after an exception as well, since some lists may already have been filled or merged.
    for (const TTarget& t : targets)
        t.tree->Invalidate();
}

// ---------------------------------------------------------------- merges

void TOvrixGlobal::AppendUserName(QString& list, const QString& name)
{
    if (name.isEmpty())
        return;
    if (list.isEmpty()) {
        list = name;
        return;
    }
    // Splits before comparing, so whole names are matched: "ann" is not taken as present in
    // "anna,bob". Adding "bob" to "ann,bob" changes nothing, and adding "cy" gives "ann,bob,cy".
    const QStringList names = list.split(QLatin1Char(','));
    if (!names.contains(name))
        list += QLatin1Char(',') + name;
}

// One object may stand at several nodes, and each of their records is updated. When the list holds
// several entries for one object, the names add up while the counts and the flag are those of the
// last entry.
void TOvrixGlobal::UpdateNoteIndication(const TObjectList<TNoteIndication>& List,
                                        TReviewStatusItemList& ReviewStatusItems)
{
    // Read once for the whole list. A text other than "0" counts as showing closed notes.
    const bool showClosed = ReviewHost()->ShowClosedIndication() != QLatin1String("0");
    for (int i = 0; i < List.Count(); ++i) {
        const TNoteIndication* ind = List[i];
        ReviewStatusItems.ForEachEqualTo(ind->AnnotatedObject.get(), [&](TReviewStatusItem* item) {
            TItemNodeInfo* r = item->ItemNodeInfo;
            if (!r)
                return;
            AppendUserName(r->UserName, ind->author);
            r->MyOpenNoteCount = ind->myOpenNoteCount;
            // With a count of "3" and an open count of "0", the mark appears only if closed notes
            // are shown. A missing open count is treated like "0".
            r->HasNotes = ind->count != QLatin1String("0") &&
                          (showClosed || (!ind->openNoteCount.isEmpty() && ind->openNoteCount != QLatin1String("0")));
        });
    }
}

// Works like the merge of notes, but both the creator and the assignee go into the names; someone
// who is both appears once.
void TOvrixGlobal::UpdateTaskIndication(const TObjectList<TTaskIndication>& List,
                                        TReviewStatusItemList& ReviewStatusItems)
{
    const bool showClosed = ReviewHost()->ShowClosedIndication() != QLatin1String("0");
    for (int i = 0; i < List.Count(); ++i) {
        const TTaskIndication* ind = List[i];
        ReviewStatusItems.ForEachEqualTo(ind->AnnotatedObject.get(), [&](TReviewStatusItem* item) {
            TItemNodeInfo* r = item->ItemNodeInfo;
            if (!r)
                return;
            AppendUserName(r->UserName, ind->createdBy);
            AppendUserName(r->UserName, ind->assignedTo);
            r->MyOpenTaskCount = ind->myOpenTaskCount;
            r->HasTasks = ind->count != QLatin1String("0") &&
                          (showClosed || (!ind->openTaskCount.isEmpty() && ind->openTaskCount != QLatin1String("0")));
        });
    }
}

void TOvrixGlobal::UpdateReviewStatusIndication(const TObjectList<TReviewStatusIndication>& List,
                                                TReviewStatusItemList& ReviewStatusItems)
{
    for (int i = 0; i < List.Count(); ++i) {
        const TReviewStatusIndication* ind = List[i];
        // An empty status is no news: the record keeps the status it has, and the user's name is
        // not added either.
        if (ind->status.isEmpty())
            continue;
        ReviewStatusItems.ForEachEqualTo(ind->AnnotatedObject.get(), [&](TReviewStatusItem* item) {
            // Caught per item, so one that fails does not stop the others.
            try {
                item->userName = ind->userName;
                if (item->ItemNodeInfo) {
                    item->ItemNodeInfo->ReviewStatus = ind->status;
                    AppendUserName(item->ItemNodeInfo->UserName, ind->userName);
                }
            } catch (const std::exception& e) {
                LogDebug(QStringLiteral("update review status indication WithTimeStamp excpetion: ") + errorText(e));
            }
        });
    }
}

// ---------------------------------------------------------------- workers

namespace {

// Start-ups and refreshes run one after the other, each as its own queued
// call in the UI thread; one arriving while another runs waits behind it.
std::deque<std::function<void()>> g_queue;
// True while a job runs. If the job lets the event loop turn, a nested drain sees this and leaves
// the queue alone.
bool g_running = false;
// True while a drain is posted and not yet begun, so a burst of jobs posts one event and not one
// each.
bool g_scheduled = false;
int g_pendingStartups = 0;
// Counts refreshes waiting in g_queue or in g_held; a job takes itself off as it begins.
int g_pendingRefreshes = 0;
// Whole-tree refreshes queued and not yet begun, by tree, list and the tree's clear
// generation: another one for the same tree joins the queued one, which reads the tree
// when it runs.
std::set<std::tuple<const void*, const void*, quint64>> g_queuedTreeRefreshes;
// Depth of nested Hold calls. Above zero, whole-tree refreshes go to g_held instead of the queue.
int g_holds = 0;
std::vector<std::function<void()>> g_held;

void drain();

void schedule()
{
    if (g_scheduled || g_queue.empty())
        return;
    g_scheduled = true;
    // Queued even when called from the same thread, so a job does not run inside the caller's own
    // stack.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { drain(); }, Qt::QueuedConnection);
}

void drain()
{
    // Cleared before the job runs, so that a job adding another one can post the next drain.
    g_scheduled = false;
    // A nested call may leave without posting again, because the outer drain calls schedule once
    // its job has ended.
    if (g_running || g_queue.empty())
        return;
    // Moved out of the queue first: the job may add to the queue while it runs.
    std::function<void()> job = std::move(g_queue.front());
    g_queue.pop_front();
    g_running = true;
    // An exception must not leave a call made by the event loop, and g_running has to be reset or
    // no later job would run.
    try {
        job();
    } catch (...) {
    }
    g_running = false;
    // One job per event, so the interface can handle its own events between two jobs.
    schedule();
}

void enqueue(std::function<void()> job)
{
    g_queue.push_back(std::move(job));
    schedule();
}

} // namespace

void TThreadUpdateOVRIX::Start()
{
    ++g_pendingStartups;
    enqueue([] {
        // Lowered as the job begins, so Pending does not count a start-up that is running.
        --g_pendingStartups;
        // The session may have been destroyed while the job waited. OvrixUpdated below is called
        // either way.
        if (OvrixGlobalInstance) {
            try {
                OvrixGlobalInstance->InitReviewSession();
            } catch (const std::exception& e) {
                LogDebug(QStringLiteral("TThreadUpdateOVRIX.InitReviewSession exception: ") + errorText(e));
            }
        }
        // The end message: after the body, so the timer sees the final login state.
        ReviewHost()->OvrixUpdated();
    });
}

int TThreadUpdateOVRIX::Pending() { return g_pendingStartups; }

TUpdateTreeOvrixThd::TUpdateTreeOvrixThd(TVirtualStringTree* AVstTreeObj, TReviewStatusItemList* AReviewItemsList,
                                         int ATreeType, PVirtualNode ANode)
    : FVstTree(AVstTreeObj), FReviewItemsList(AReviewItemsList), FTreeType(ATreeType), FNode(ANode)
{
    // Remembers the state of the tree at the time of the request. A node's address may be reused
    // after deletion, so its serial is kept with the pointer for the later test.
    if (AVstTreeObj) {
        m_nodeSerial = AVstTreeObj->NodeSerial(ANode);
        m_clearGeneration = AVstTreeObj->ClearGeneration();
    }
}

// Asked when the job is about to run, since the tree may have changed while it waited. Another
// clear generation means that the tree was emptied in between and the node no longer belongs to
// it.
bool TUpdateTreeOvrixThd::stillValid() const
{
    if (!FVstTree || !FReviewItemsList || !OvrixGlobalInstance)
        return false;
    if (FVstTree->ClearGeneration() != m_clearGeneration)
        return false;
    // A whole-tree refresh has no node to check. For one node the serial must match too, which
    // rules out a new node at the old address.
    return !FNode || FVstTree->IsLiveNode(FNode, m_nodeSerial);
}

void TUpdateTreeOvrixThd::Start()
{
    // The clear generation is part of the key, so a refresh queued before the tree was cleared
    // does not absorb one requested afterwards; the old one would find itself invalid and do
    // nothing.
    const auto key = std::make_tuple(static_cast<const void*>(FVstTree.data()),
                                     static_cast<const void*>(FReviewItemsList), m_clearGeneration);
    const bool wholeTree = !FNode;
    // insert reports false when the same key is already waiting. Refreshes of single nodes are not
    // joined in this way.
    if (wholeTree && !g_queuedTreeRefreshes.insert(key).second)
        return; // the queued refresh gives the same answer
    ++g_pendingRefreshes;
    // The job works on its own copy, so this object may be gone by the time it runs. The lambda is
    // mutable because the update changes FStatus in that copy.
    TUpdateTreeOvrixThd copy = *this;
    std::function<void()> job = [copy, key, wholeTree]() mutable {
        --g_pendingRefreshes;
        // Removed before the work starts, so a request that comes while this refresh runs is
        // queued anew instead of being lost.
        if (wholeTree)
            g_queuedTreeRefreshes.erase(key);
        if (copy.stillValid())
            copy.DoUpdateTreeViewOvrix();
    };
    // Refreshes of single nodes go ahead during a hold. Held ones already count as pending and
    // keep their key, so repeats still join them.
    if (wholeTree && g_holds > 0)
        g_held.push_back(std::move(job));
    else
        enqueue(std::move(job));
}

// Calls nest, and each needs its own Release before the held refreshes are queued.
void TUpdateTreeOvrixThd::Hold() { ++g_holds; }

void TUpdateTreeOvrixThd::Release()
{
    // A Release without a Hold is ignored and does not push the count below zero. After two Holds
    // the first Release goes from 2 to 1 and returns; the second reaches 0 and lets the jobs go.
    if (g_holds <= 0 || --g_holds > 0)
        return;
    std::vector<std::function<void()>> held;
    // Taken out as a whole, so g_held is empty before the first job is queued again. The jobs keep
    // their order.
    held.swap(g_held);
    for (std::function<void()>& job : held)
        enqueue(std::move(job));
}

int TUpdateTreeOvrixThd::Pending() { return g_pendingRefreshes; }

void TUpdateTreeOvrixThd::ShowStatus() { ReviewHost()->ShowStatusText(FStatus); }

// Shows the waiting text, runs the refresh for the node or the whole tree, and clears the text
// again on success and failure alike.
void TUpdateTreeOvrixThd::DoUpdateTreeViewOvrix()
{
    FStatus = QStringLiteral("Processing OVRIX, Please wait...");
    ShowStatus();
    try {
        // Tested again because the pointers are used just below and the host has been called
        // since. The exception lands in the handler underneath, so the status text is still
        // cleared.
        if (!FVstTree || !FReviewItemsList || !OvrixGlobalInstance)
            throw std::runtime_error("the tree or its list is gone");
        if (FNode)
            OvrixGlobalInstance->UpdateItemNodeInfoIndicationInfo(FVstTree, FNode, *FReviewItemsList);
        else
            OvrixGlobalInstance->UpdateItemNodeInfoIndicationInfo(FVstTree, *FReviewItemsList);
    } catch (const std::exception& e) {
        // The tree may be the very thing that is missing, so its name is read only when it exists.
        LogDebug((FVstTree ? FVstTree->objectName() : QString()) +
                 QStringLiteral(" TUpdateTreeOvrixThd.DoUpdateTreeViewOvrix exception: ") + errorText(e));
    }
    FStatus.clear();
    ShowStatus();
}
