#pragma once

// The review client's state for the whole run: the login address, the
// logged-in user, the facade, one list of review-status items per tree and
// the service's user names. Reached through OvrixGlobalInstance. It reaches
// the main window through IReviewHost. UI thread only.

#include "core/base/objectlist.h"
#include "core/model/defineunit.h"
#include "review/ovrixinterface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class TDmParse;
class TLeafInfo;
class TVirtualStringTree;

// What the review client needs of the main window. The main window derives
// from it and installs itself; the default answers nothing and shows nothing.
class IReviewHost
{
public:
    virtual ~IReviewHost() = default;
    // The parser whose backbone manager, application and constants are read.
    virtual TDmParse* ReviewParser() const;
    // The configuration's ShowClosedIndication.
    virtual QString ShowClosedIndication() const { return QString(); }
    virtual void SetUserHasPrivilege(bool) {}
    virtual void SetReviewStatusList(const QStringList&) {}
    virtual void SetOVRIXMenuOptionsVisible(bool) {}
    virtual void ShowConnectionWarning() {}
    virtual void ShowStatusText(const QString&) {}
    // Hides or disables a control of the main window or of the notes-and-tasks
    // window, by object name; unknown names change nothing.
    virtual void HideReviewControl(const QString& /*name*/, bool /*notesWindow*/) {}
    virtual void DisableReviewControl(const QString& /*name*/, bool /*notesWindow*/) {}
    // The notes-and-tasks window: whether it exists, and which page becomes active.
    virtual bool HasNotesTasksWindow() const { return false; }
    virtual void SetNotesTasksActivePage(const QString&) {}
    // The trees of the start-up's first indications.
    virtual TVirtualStringTree* SequenceTree() const { return nullptr; }
    virtual TVirtualStringTree* NeeSTree() const { return nullptr; }
    // The start-up has ended (message 2041).
    virtual void OvrixUpdated() {}
    // The review marks' state changed (after a login, or when the address was cleared).
    virtual void ReviewStateChanged() {}
};
IReviewHost* ReviewHost();
void SetReviewHost(IReviewHost* host); // not owned; nullptr: the default

enum TGetAnnoObjForType { aftNone, aftReviewNote, aftReviewStatus };

// One tree node known to the indication refresh.
class TReviewStatusItem : public TObject
{
public:
    std::unique_ptr<TAnnotatedObject> AnnotatedObject;
    QString SectionTitle;
    QString LeafTitle;
    PItemNodeInfo ItemNodeInfo = nullptr; // the record inside the node; not owned
    QString userName;
    bool UnderCurrentView = false;
};

// The items of one tree, with an index by object identity and one by node.
class TReviewStatusItemList
{
public:
    TReviewStatusItemList() = default;
    TReviewStatusItemList(const TReviewStatusItemList&) = delete;
    TReviewStatusItemList& operator=(const TReviewStatusItemList&) = delete;

    int Count() const
    {
        compact();
        return static_cast<int>(m_items.size());
    }
    bool isEmpty() const { return Count() == 0; }
    TReviewStatusItem* at(int i) const
    {
        compact();
        return m_items[static_cast<size_t>(i)].get();
    }
    void Add(std::unique_ptr<TReviewStatusItem> item);
    void Clear();
    // Room for `count` more items.
    void Reserve(qsizetype count);
    // Removes the items whose record lives in the node.
    void RemoveNode(PVirtualNode node);
    // The items whose object equals the given one, in list order.
    QList<TReviewStatusItem*> ItemsEqualTo(const TAnnotatedObject* obj) const;
    // f(item) for the same items, in the same order.
    template <class F>
    void ForEachEqualTo(const TAnnotatedObject* obj, F f) const
    {
        size_t hash = 0;
        if (!IdentityHash(obj, hash))
            return;
        const auto it = m_byKey.constFind(hash);
        if (it != m_byKey.constEnd())
            it->forEach([&](TReviewStatusItem* item) {
                if (SameIdentityKey(item->AnnotatedObject.get(), obj))
                    f(item);
            });
    }
    // The item of the node with an equal object in the same tree; null when none.
    TReviewStatusItem* Find(const TAnnotatedObject* obj, const TItemNodeInfo* record) const;

    // The identity key that EqualTo compares; empty for an object EqualTo never matches.
    static QString IdentityKey(const TAnnotatedObject* obj);
    // Whether the two objects have the same IdentityKey (two without one, too), compared field by field.
    static bool SameIdentityKey(const TAnnotatedObject* a, const TAnnotatedObject* b);
    // A hash of the fields IdentityKey is made of; false (and no hash) for an object without a key.
    static bool IdentityHash(const TAnnotatedObject* obj, size_t& hash);

private:
    // In order; removed entries are null until the next read compacts them.
    mutable std::vector<std::unique_ptr<TReviewStatusItem>> m_items;
    // The items of one key or node in list order; most have one, kept without a list of its own.
    struct TItemRefs
    {
        TReviewStatusItem* first = nullptr;
        QList<TReviewStatusItem*> more;
        void add(TReviewStatusItem* item)
        {
            if (!first)
                first = item;
            else
                more.append(item);
        }
        void remove(TReviewStatusItem* item)
        {
            if (first == item)
                first = more.isEmpty() ? nullptr : more.takeFirst();
            else
                more.removeOne(item);
        }
        bool empty() const { return !first; }
        template <class F>
        void forEach(F f) const
        {
            if (!first)
                return;
            f(first);
            for (TReviewStatusItem* item : more)
                f(item);
        }
        QList<TReviewStatusItem*> list() const
        {
            QList<TReviewStatusItem*> all;
            forEach([&all](TReviewStatusItem* item) { all.append(item); });
            return all;
        }
    };
    QHash<size_t, TItemRefs> m_byKey; // by IdentityHash; items of different keys may share one

    QHash<PVirtualNode, TItemRefs> m_byNode;
    mutable int m_removed = 0;
    mutable QSet<TReviewStatusItem*> m_dead; // removed from the indexes, still owned
    void compact() const;
};

// The hidden and disabled controls of a user's privileges, and the result.
struct TReviewControlStates
{
    QStringList Hidden;
    QStringList Disabled;
    // Notes-and-tasks window: controls and the page made active ("" none).
    QStringList WindowHidden;
    QStringList WindowDisabled;
    QString WindowActivePage;
    bool Result = true;
};
// The privilege table; a null user counts as three "0".
TReviewControlStates ReviewControlStatesFor(const TUser* user);

class TOvrixGlobal
{
public:
    TOvrixGlobal();
    ~TOvrixGlobal();
    TOvrixGlobal(const TOvrixGlobal&) = delete;
    TOvrixGlobal& operator=(const TOvrixGlobal&) = delete;

    QString OvrixWebServiceURL;
    // The logged-in user (owned by the facade, so that the service documents
    // name it); an empty user from creation until a login, null when nobody
    // could be logged in. Changed through the logins and SetNoUser only.
    TUser* GlobalUser = nullptr;
    std::unique_ptr<TOvrixInterface> OvrixInteface;
    bool OvrixServiceAvailable = false;
    TReviewStatusItemList ReviewStatusItems;
    TReviewStatusItemList ReviewStatusItemsSeqV;
    TReviewStatusItemList ReviewStatusItemsRAV;
    TReviewStatusItemList ReviewStatusItemsStudy;
    TReviewStatusItemList ReviewStatusItemsCate;
    TObjectList<TMyReviewStatus> MyReviewStatusList;
    // Null until a login succeeded.
    const TObjectList<TUserNameItem>* UserNameItems() const;

    // ---- login
    QString DoTest();
    TUser* LoginOvrix(const QString& OvrixServiceURL, const QString& UserName);
    TUser* LoginServiceServlet(const QString& UserServiceServlet, const QString& UserName);
    // Drops the logged-in user.
    void SetNoUser();
    bool GlobalCtrlWithUserPrivilege(const TUser* AUser);
    // The review start-up after an online open.
    void InitReviewSession();

    // ---- identities
    TAnnotatedObject* GetAnnotatedObjectByNode(TVirtualStringTree* TreeView, PVirtualNode Node);
    TAnnotatedObject* GetAnnotatedObject(TVirtualStringTree* TreeView);
    TAnnotatedObject* GetAnnotatedObject(PItemNodeInfo ItemNodeInfo, TVirtualStringTree* TreeView,
                                         TGetAnnoObjForType AGetAnnoObjForType);
    bool IsReviewStatusItemExist(const TAnnotatedObject* AnnoObj, const TItemNodeInfo* ItemNodeInfo, bool UnderCurrent,
                                 const TReviewStatusItemList& AReviewStatusItems) const;

    // ---- fills and refreshes
    void FillInReviewStatusItemList(TVirtualStringTree* TreeView, TReviewStatusItemList& AReviewStatusItems);
    void FillInReviewStatusItemList(TVirtualStringTree* TreeView, PVirtualNode ANode,
                                    TReviewStatusItemList& ReviewStatusItems);
    // The one-tree refresh; `failure`, when given, receives the message of a failed read (else empty).
    void UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* TreeView, TReviewStatusItemList& ReviewStatusItems,
                                          QString* failure = nullptr);
    void UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* TreeView, PVirtualNode ANode,
                                          TReviewStatusItemList& ReviewStatusItems);
    void UpdateItemNodeInfoIndicationInfo(TVirtualStringTree* vstToC, TVirtualStringTree* vstSeqV,
                                          TVirtualStringTree* vstRAV, TVirtualStringTree* vstStudyV,
                                          TVirtualStringTree* vstCategoryView, bool WithTimeStamp);
    void UpdateNoteIndication(const TObjectList<TNoteIndication>& List, TReviewStatusItemList& ReviewStatusItems);
    void UpdateTaskIndication(const TObjectList<TTaskIndication>& List, TReviewStatusItemList& ReviewStatusItems);
    void UpdateReviewStatusIndication(const TObjectList<TReviewStatusIndication>& List,
                                      TReviewStatusItemList& ReviewStatusItems);

    // Appends a name to a comma-separated list unless one entry is that name.
    static void AppendUserName(QString& list, const QString& name);
    // The kinds a refresh asks for (notes, tasks, statuses); without a user `noUser` for all.
    void KindsToAsk(bool noUser, bool& notes, bool& tasks, bool& statuses) const;

private:
    TAnnotatedObject* makeObject(TVirtualStringTree* tree, PVirtualNode node, PItemNodeInfo record, bool byRecord);
    bool fillOne(TVirtualStringTree* tree, PVirtualNode node, TReviewStatusItemList& list, bool reset);
    void setUser(std::unique_ptr<TUser> user);
    QString leafRelativePath(const TLeafInfo* leaf);
    QHash<QString, int> m_rootLengths; // sequence folder -> prefix length, for one fill
};

// The one review state of the run; null before the main window made it.
extern TOvrixGlobal* OvrixGlobalInstance;

// The review start-up: runs InitReviewSession as a queued call in the UI
// thread, then tells the host (message 2041). A start-up asked for while one
// runs is queued behind it.
class TThreadUpdateOVRIX
{
public:
    static void Start();
    // Starts still queued or running (tests).
    static int Pending();
};

// A queued refresh of one tree, or of the nodes below one node. The node is
// carried as a checked handle: when the tree was cleared or the node freed
// before the call runs, nothing is done.
class TUpdateTreeOvrixThd
{

public:
    TUpdateTreeOvrixThd(TVirtualStringTree* AVstTreeObj, TReviewStatusItemList* AReviewItemsList, int ATreeType,
                        PVirtualNode ANode);
    void Start();
    // The body; also run directly by tests.
    void DoUpdateTreeViewOvrix();
    void ShowStatus();

    QPointer<TVirtualStringTree> FVstTree;
    TReviewStatusItemList* FReviewItemsList = nullptr;
    int FTreeType = 0;
    PVirtualNode FNode = nullptr;
    QString FStatus;

    // The refreshes still queued (tests).
    static int Pending();
    // While held (a tree is being built), whole-tree refreshes wait, one per tree, and are
    // queued at the last release.
    static void Hold();
    static void Release();

private:
    quint64 m_nodeSerial = 0;
    quint64 m_clearGeneration = 0;
    bool stillValid() const;
};
