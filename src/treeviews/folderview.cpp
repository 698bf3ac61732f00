/*
 * Turns directories on disk into tree nodes in two ways and supplies the handlers that draw, sort
 * and open those nodes. The folder view mirrors the disk: worker threads list folders while the
 * calling thread adds a node for each entry. The cumulative view first merges the folders of
 * several sequences into a list of TNeESCumulative entries, then makes nodes that point into that
 * list. Folder and file objects belong to a store kept under the tree, and merged entries belong
 * to the caller's list, so nodes must be cleared before either is emptied.
 */
#include "treeviews/folderview.h"

#include "core/base/childlookup.h"
#include "treeviews/handlerhelpers.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"
#include "core/base/parallel.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "parsing/displayformat.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

using namespace treehandlers;

namespace {

// The folder and file objects of a tree's records. They live as long as the
// tree, and are freed when a build starts on an empty tree (no record refers
// to them then).
class TPhysicalRecordStore : public QObject
{
    Q_OBJECT
public:
    explicit TPhysicalRecordStore(TVirtualStringTree* tree) : QObject(tree)
    {
        // StoreOf finds the store by this object name, so the two strings must stay equal.
        setObjectName(QStringLiteral("PhysicalRecordStore"));
    }
    template <class T>
    T* New()
    {
        // The store keeps ownership and hands out a plain pointer, valid until Reset or the tree's
        // end. Growing the vector moves the owning pointers, not the objects, so pointers given
        // out earlier stay good.
        m_objects.push_back(std::make_unique<T>());
        return static_cast<T*>(m_objects.back().get());
    }
    void Reset() { m_objects.clear(); }

private:
    std::vector<std::unique_ptr<TObject>> m_objects;
};

// Returns the tree's record store and creates it on first use. Every added node comes through
// here, hence the short path for a repeated tree.
TPhysicalRecordStore& StoreOf(TVirtualStringTree* tree)
{
    // The last tree's store, looked up once per build rather than once per node.
    static thread_local QPointer<TVirtualStringTree> lastTree;
    // QPointer turns null when its object is destroyed, so a new tree that happens to get the old
    // tree's address is not taken for it.
    static thread_local QPointer<TPhysicalRecordStore> lastStore;
    if (lastTree == tree && lastStore)
        return *lastStore;
    lastTree = tree;
    if (auto* s = FindChildOf<TPhysicalRecordStore>(tree, QStringLiteral("PhysicalRecordStore"),
                                                          Qt::FindDirectChildrenOnly))
        return *(lastStore = s);
    return *(lastStore = new TPhysicalRecordStore(tree));
}

// Makes a folder path to which a name can be appended: "C:\a" becomes "C:/a/" and an empty path
// becomes "/". The result is never a null string, and List depends on that to tell entered folders
// from others.
QString WithSlash(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// One entry of a folder listing.
struct TEntry
{
    QString name;
    bool dir = false;  // a folder, or a link to one
    bool link = false; // a symbolic link
    QString fileName() const { return name; }
    bool isDir() const { return dir; }
    bool isSymLink() const { return link; }
};

// Every entry of a folder, hidden ones included, by name ignoring case;
// empty (and `listed` false) when it cannot be listed. Any thread.
std::vector<TEntry> ListFolder(const QString& folder, bool* listed = nullptr)
{
    std::vector<TEntry> out;
    const QByteArray local = folder.toUtf8();
    DIR* dir = opendir(local.constData());
    // Tells a folder that could not be opened from one that is merely empty, since both return no
    // entries.
    if (listed)
        *listed = dir != nullptr;
    if (!dir)
        return out;
    // One buffer serves all entries: it is cut back to the folder part at base before each name is
    // appended.
    QByteArray full = local;
    if (!full.endsWith('/'))
        full += '/';
    const qsizetype base = full.size();
    // The entry's own kind, and the kind of what a link leads to.
    auto kinds = [&](const char* name, unsigned char type, TEntry& e) {
        // When the directory entry already tells its kind, no further file system call is made for
        // it.
        if (type != DT_UNKNOWN && type != DT_LNK) {
            e.dir = type == DT_DIR;
            return;
        }
        full.truncate(base);
        full += name;
        struct stat st;
        // Some file systems report no kind. lstat looks at the entry itself, so a real file or
        // folder is settled here and a link goes on to the steps below.
        if (type == DT_UNKNOWN && lstat(full.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            e.dir = S_ISDIR(st.st_mode);
            return;
        }
        e.link = type == DT_LNK || type == DT_UNKNOWN;
        // stat follows the link, so a link to a folder counts as a folder, while a link whose
        // target is gone fails here and is listed as a file.
        e.dir = stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    while (const dirent* d = readdir(dir)) {
        const char* name = d->d_name;
        // Drops only "." and ".."; other names that start with a dot are kept. Without this a scan
        // would enter the same folder and its parent again and again.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        TEntry e;
        e.name = QString::fromUtf8(name);
        kinds(name, d->d_type, e);
        out.push_back(std::move(e));
    }
    closedir(dir);
    // Each name is lowercased once here instead of at every comparison; the index leads back to
    // the entry.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        keys.emplace_back(out[i].name.toLower(), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        // Names that differ only in case fall back to their exact spelling, which keeps the order
        // the same on each run: "B", "a", "A" come out as "A", "a", "B".
        return c != 0 ? c < 0 : out[a.second].name < out[b.second].name;
    });
    std::vector<TEntry> sorted;
    sorted.reserve(out.size());
    // Entries are moved only after the sort, because the comparison still reads their names from
    // out.
    for (const auto& k : keys)
        sorted.push_back(std::move(out[k.second]));
    return sorted;
}

// A real folder (a link to a folder is listed but never entered).
bool Enterable(const TEntry& fi)
{
    // Not following links keeps the scans finite when a link points back to a folder above it.
    return fi.isDir() && !fi.isSymLink();
}

// The part from the last dot on, dot included: "a.tar.gz" gives ".gz", ".onw" gives ".onw", and a
// name without a dot gives an empty string.
QString Extension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// The folder part of a "\"-separated relative path.
QString FolderPart(const QString& rel)
{
    // "\m1\a.pdf" gives "\m1", and "\m1" gives an empty string because its only separator comes
    // first.
    const int i = rel.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? QString() : rel.left(i);
}

// Decides whether two entries are the same item; the type of e picks the rule. Folders match by
// name, depth and relative path whatever their sequence, which is what merges "\m1" of 0000 with
// "\m1" of 0001. Files match by full path, so equally named files of two sequences both stay.
bool EqualEntries(const TNeESCumulative* e, const TNeESCumulative* x)
{
    if (e->LevelType == ltFolder)
        return e->DisplayString == x->DisplayString && e->LevelDepth == x->LevelDepth
            && e->RelativePath == x->RelativePath;
    return e->ABSPath == x->ABSPath;
}

bool IsParentOf(const TNeESCumulative* x, const TNeESCumulative* e)
{
    return x->DisplayString == e->ParentLevelDisplayStr && x->LevelDepth == e->LevelDepth - 1
        && FolderPart(e->RelativePath) == x->RelativePath;
}

std::unique_ptr<TNeESCumulative> NewEntry(TLevelType type, const QString& seq, const QString& parentName,
                                          const QString& name, int depth, const QString& rel, const QString& abs)
{
    auto e = std::make_unique<TNeESCumulative>();
    e->LevelType = type;
    e->SequenceNum = seq;
    e->ParentLevelDisplayStr = parentName;
    e->DisplayString = name;
    e->LevelDepth = depth;
    e->RelativePath = rel;
    e->ABSPath = abs;
    return e;
}

// Looks for an equal folder or the parent of e, going through a whole level before descending. A
// parent is therefore met before an equal folder lying beneath it, and is returned with *equal
// untouched. Files are matched to a parent only.
TNeESCumulative* FindIn(const TNeESCumulative* e, const TObjectList<TNeESCumulative>& list, bool* equal)
{
    for (TNeESCumulative* x : list) {
        if (e->LevelType == ltFolder && EqualEntries(e, x)) {
            *equal = true;
            return x;
        }
        if (IsParentOf(x, e))
            return x;
    }
    for (TNeESCumulative* x : list)
        if (!x->ChildList.IsEmpty())
            if (TNeESCumulative* f = FindIn(e, x->ChildList, equal))
                return f;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- flags

void TTocPdfFlags::Note(const QString& fileName) const
{
    // The flags are pointers to the caller's variables, which is why a const method can set them.
    // Names are compared ignoring case, a null pointer is skipped, and nothing is ever set back to
    // false, so the caller clears the flags before a scan.
    const QString n = fileName.toLower();
    auto set = [](bool* b) {
        if (b)
            *b = true;
    };
    if (n == QLatin1String("ctd-toc.pdf"))
        set(hasTOCPDF);
    else if (n == QLatin1String("m1-toc.pdf"))
        set(hasM1PDF);
    else if (n == QLatin1String("m2-toc.pdf"))
        set(hasM2PDF);
    else if (n == QLatin1String("m3-toc.pdf"))
        set(hasM3PDF);
    else if (n == QLatin1String("m4-toc.pdf"))
        set(hasM4PDF);
    else if (n == QLatin1String("m5-toc.pdf"))
        set(hasM5PDF);
}

// True once all six files were seen. A null pointer counts as not found, so a caller that leaves
// one out never gets true and its scan runs to the end.
bool TTocPdfFlags::All() const
{
    for (bool* b : {hasTOCPDF, hasM1PDF, hasM2PDF, hasM3PDF, hasM4PDF, hasM5PDF})
        if (!b || !*b)
            return false;
    return true;
}

// ---------------------------------------------------------------- records

PItemNodeInfo AddPhysicalFolderNode(TVirtualStringTree* tree, PVirtualNode parent, const QString& longName,
                                    const QString& name, PVirtualNode* out)
{
    const PVirtualNode node = tree->AddChild(parent);
    TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    r->NodeType = ntPhysicsFolder;
    // The record only points at this object; the tree's store owns it and frees it.
    r->PhysicsFolderInfo = StoreOf(tree).New<TPhysicsFolderInfo>();
    r->PhysicsFolderInfo->LongFolderName = longName;
    r->PhysicsFolderInfo->FolderName = name;
    // The record carries its own node and tree, so code that is handed just the record can find
    // its place again.
    r->BelongToNode = node;
    r->BelongTovstTree = tree;
    if (out)
        *out = node;
    return r;
}

PItemNodeInfo AddPhysicalFileNode(TVirtualStringTree* tree, PVirtualNode parent, const QString& longName,
                                  const QString& name, PVirtualNode* out)
{
    const PVirtualNode node = tree->AddChild(parent);
    TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    r->NodeType = ntPhysicsFile;
    r->PhysicsFileInfo = StoreOf(tree).New<TPhysicsFileInfo>();
    // The full path is also what the image handlers pass on to choose a file's icon.
    r->PhysicsFileInfo->LongFileName = longName;
    r->PhysicsFileInfo->FileName = name;
    r->BelongToNode = node;
    r->BelongTovstTree = tree;
    if (out)
        *out = node;
    return r;
}

// ---------------------------------------------------------------- folder view

namespace {

// One listed folder of the view and the listings of the folders it enters.
struct TFolderListing
{
    QString Folder; // as listed, with a slash
    bool Listed = false;
    std::vector<TEntry> Entries;
    std::vector<TFolderListing*> Sub; // per entry: the folder's listing, null when not entered
    // The tree's side (UI thread only): the folder's node, and whether the listing came.
    PVirtualNode Node = nullptr;
    // Set along with Node rather than derived from it, so a null node given to Run still counts as
    // a parent. A listing is added once HasNode and Came both hold, whichever comes second.
    bool HasNode = false;
    bool Came = false;
};

bool HiddenWorkingFolder(const TEntry& fi, bool hideWorking)
{
    // Matches the word anywhere in the name and in any case, so "0000-workingdocuments" is covered
    // too.
    return hideWorking && fi.name.toUpper().contains(QLatin1String("WORKINGDOCUMENTS"));
}

// The folder and every folder below it that the view enters are listed on a
// few threads (most of the time is the file system's) while this thread
// adds the nodes of each listing that came, once its folder's node is there.
class TFolderTreeFill
{
public:
    TFolderTreeFill(TVirtualStringTree* tree, bool hideWorking, const TTocPdfFlags& flags)
        : m_tree(tree), m_hideWorking(hideWorking), m_flags(flags)
    {
    }

    // Adds everything below folder under node and returns when all of it is in the tree. Nodes are
    // added by the calling thread alone; the listers never touch the tree.
    void Run(PVirtualNode node, const QString& folder)
    {
        m_listings.emplace_back();
        TFolderListing* top = &m_listings.back();
        top->Folder = WithSlash(folder);
        top->Node = node;
        top->HasNode = true;
        // Queued before the listers start. Otherwise they would find an empty queue with nobody
        // busy and return at once.
        m_todo.push_back(top);
        // The listers are started from a thread of their own, which leaves this one free to add
        // nodes in the meantime.
        std::thread listers([this] { RunOnThreads(4, [this] { List(); }); });
        std::vector<TFolderListing*> ready;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Wakes for new listings or for the end, which is an empty queue with no lister at
            // work. A lister hands in its result and lowers m_busy under the same lock, so no
            // listing can be outstanding when the end is seen.
            m_changed.wait(lock, [this] { return !m_came.empty() || (m_todo.empty() && m_busy == 0); });
            if (m_came.empty())
                break;
            std::vector<TFolderListing*> came;
            // Taking the whole batch by swap keeps the lock short, and the listers go on while
            // nodes are added. They have finished with the Entries and Sub of these listings by
            // now.
            came.swap(m_came);
            lock.unlock();
            for (TFolderListing* l : came) {
                l->Came = true;
                // A batch can hold a folder and its subfolder together. The subfolder has no node
                // yet at this point; Add queues it once its parent's entries are in.
                if (l->HasNode)
                    ready.push_back(l);
            }
            // Works as a stack, so the order in which folders are filled varies. The order of
            // nodes under one parent does not, because Add puts in all entries of a folder in one
            // go.
            while (!ready.empty()) {
                TFolderListing* l = ready.back();
                ready.pop_back();
                Add(*l, ready);
            }
            lock.lock();
        }
        lock.unlock();
        // The members are used by the listers until they return, so Run must not end before them.
        listers.join();
    }

private:
    void List()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // An empty queue alone is no reason to stop, since a busy lister may still add
            // subfolders. Only an empty queue with m_busy at 0 ends the work.
            m_changed.wait(lock, [this] { return !m_todo.empty() || m_busy == 0; });
            if (m_todo.empty())
                return;
            TFolderListing* l = m_todo.back();
            m_todo.pop_back();
            // Counted before the lock is released, or another thread could take the briefly empty
            // queue for the end.
            ++m_busy;
            lock.unlock();
            // The slow file system work runs without the lock. The adding thread reads Entries and
            // Sub only after this listing is put in m_came.
            l->Entries = ListFolder(l->Folder, &l->Listed);
            l->Sub.assign(l->Entries.size(), nullptr);
            std::vector<QString> folders(l->Entries.size());
            for (size_t i = 0; i < l->Entries.size(); ++i) {
                const TEntry& fi = l->Entries[i];
                if (Enterable(fi) && !HiddenWorkingFolder(fi, m_hideWorking))
                    folders[i] = WithSlash(l->Folder + fi.name);
            }
            lock.lock();
            for (size_t i = 0; i < folders.size(); ++i) {
                // A null string marks an entry that is not entered: a file, a link or a hidden
                // working folder.
                if (folders[i].isNull())
                    continue;
                // A deque that grows at its end leaves its elements in place, so the pointers held
                // in Sub, m_todo and m_came stay valid.
                m_listings.emplace_back();
                m_listings.back().Folder = std::move(folders[i]);
                l->Sub[i] = &m_listings.back();
                m_todo.push_back(&m_listings.back());
            }
            // Subfolders, result and busy count change in one locked step. If m_busy fell before
            // the subfolders were queued, the others could stop too early.
            m_came.push_back(l);
            --m_busy;
            // Listers and the adding thread wait on the same condition, so all are woken and each
            // checks its own test.
            m_changed.notify_all();
        }
    }

    // Adds one node per entry of the listing, in listing order, and puts subfolders whose listings
    // have already come on ready.
    void Add(TFolderListing& l, std::vector<TFolderListing*>& ready)
    {
        // Such a folder keeps its own node but gets no children; the build goes on with the rest.
        if (!l.Listed)
            LogDebug(QStringLiteral("Folder not listed: ") + l.Folder);
        const QString& f = l.Folder;
        for (size_t i = 0; i < l.Entries.size(); ++i) {
            const TEntry& fi = l.Entries[i];
            const QString& name = fi.fileName();
            if (fi.isDir()) {
                // A hidden folder gets no node at all. List applies the same test, so its contents
                // were never listed either.
                if (HiddenWorkingFolder(fi, m_hideWorking))
                    continue;
                PVirtualNode child = nullptr;
                AddPhysicalFolderNode(m_tree, l.Node, f + name, name, &child);
                // Null for a link to a folder, which therefore shows as a folder without children.
                if (TFolderListing* sub = l.Sub[i]) {
                    sub->Node = child;
                    sub->HasNode = true;
                    if (sub->Came)
                        ready.push_back(sub);
                }
            } else {
                AddPhysicalFileNode(m_tree, l.Node, f + name, name);
                m_flags.Note(name);
            }
        }
    }

    TVirtualStringTree* m_tree;
    bool m_hideWorking;
    const TTocPdfFlags& m_flags;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TFolderListing> m_listings; // grown under the lock; elements never move
    std::vector<TFolderListing*> m_todo;   // to list
    std::vector<TFolderListing*> m_came;   // listed, for this thread
    // Listers that have taken a folder and not yet handed in its listing; read and changed under
    // m_mutex.
    int m_busy = 0;
};

} // namespace

void AddFolderViewChildren(TVirtualStringTree* tree, PVirtualNode node, const QString& root, const QString& folder,
                           const TFolderViewInputs& in, const TTocPdfFlags& flags)
{
    Q_UNUSED(root);
    // Working folders are left out only for region "eu" with ShowWorkingDocuments off. The call
    // returns when the whole subtree is in the tree.
    TFolderTreeFill(tree, Is(in.Region, "eu") && !in.ShowWorkingDocuments, flags).Run(node, folder);
}

void BuildFolderViewTree(TVirtualStringTree* tree, const QString& RootPath, const TFolderViewInputs& in,
                         const TTocPdfFlags& flags)
{
    if (!tree || RootPath.trimmed().isEmpty())
        return;
    // On a tree that already has nodes the build adds to them, and their records still point into
    // the store, so it is emptied only when no node is left.
    if (tree->TotalCount() == 0)
        StoreOf(tree).Reset();
    tree->BeginUpdate();
    PVirtualNode rootNode = nullptr;
    // On an empty tree GetFirst is null and the root becomes a top-level node; otherwise it goes
    // under the first node.
    AddPhysicalFolderNode(tree, tree->GetFirst(), RootPath, RootPath, &rootNode);
    AddFolderViewChildren(tree, rootNode, RootPath, RootPath, in, flags);
    if (in.BackboneType == btSubmission && Is(in.Region, "eu") && in.ShowWorkingDocuments) {
        QString base = RootPath;
        // Trailing slashes go first so that the suffix joins the folder's name: "/data/0000/"
        // leads to "/data/0000-Workingdocuments". A lone "/" is kept.
        while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
            base.chop(1);
        const QFileInfo want(base + QStringLiteral("-Workingdocuments"));
        QString found;
        // The sibling's name in any case.
        bool listed = false;
        const std::vector<TEntry> siblings = ListFolder(want.absolutePath(), &listed);
        if (!listed)
            LogDebug(QStringLiteral("Folder not listed: ") + want.absolutePath());
        for (const TEntry& fi : siblings)
            if (fi.isDir() && fi.fileName().compare(want.fileName(), Qt::CaseInsensitive) == 0) {
                // Takes the spelling found on disk, since a case-sensitive file system would not
                // open the built one.
                found = want.absolutePath() + QLatin1Char('/') + fi.fileName();
                break;
            }
        if (!found.isEmpty()) {
            PVirtualNode working = nullptr;
            // With no parent given, the working folder stands beside the root, not inside it.
            AddPhysicalFolderNode(tree, nullptr, found, found, &working);
            AddFolderViewChildren(tree, working, found, found, in, flags);
        }
    }
    tree->EndUpdate();
    if (const PVirtualNode first = tree->GetFirst())
        tree->SetExpanded(first, true);
    // The folder view has no order handler of its own: the names, ignoring case.
    auto handler = tree->OnCompareNodes;
    // The tree's sort-key handler is set aside so that this sort goes by OnCompareNodes, and is
    // put back at the end.
    auto keys = std::move(tree->OnGetSortKey);
    // Emptied explicitly, because a function object that was moved from need not be empty.
    tree->OnGetSortKey = nullptr;
    if (!handler)
        tree->OnCompareNodes = [](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex, int& res) {
            auto name = [t](PVirtualNode n) -> const QString& {
                static const QString none;
                const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
                // Folders and files share one order by name, so a folder "m1" comes after a file
                // "index.xml" and before a file "util.txt".
                if (r && r->PhysicsFolderInfo)
                    return r->PhysicsFolderInfo->FolderName;
                if (r && r->PhysicsFileInfo)
                    return r->PhysicsFileInfo->FileName;
                return none;
            };
            res = CompareText(name(a), name(b));
        };
    tree->Sort(nullptr, 0, sdAscending, true);
    // The comparison was lent for this sort only, so the tree gets back the empty handler it had.
    if (!handler)
        tree->OnCompareNodes = nullptr;
    tree->OnGetSortKey = std::move(keys);
}

// ---------------------------------------------------------------- NeeS view

void ClearNeESStructList(QList<TObject*>& FolderStructList)
{
    // The list owns its entries. Nodes refer to them through ANeESObj, so the tree has to be
    // cleared before this runs.
    while (!FolderStructList.isEmpty())
        delete FolderStructList.takeLast();
}

void InsertNeESItem(std::unique_ptr<TNeESCumulative> entry, QList<TObject*>& list)
{
    if (!entry)
        return;
    for (TObject* o : list) {
        auto* x = static_cast<TNeESCumulative*>(o);
        if (EqualEntries(entry.get(), x))
            return; // the existing entry stands for it
        if (IsParentOf(x, entry.get())) {
            x->AddToChildList(entry);
            return;
        }
    }
    bool equal = false;
    // The loop above covered the top level; this looks through everything below it.
    if (TNeESCumulative* x = FindNeESParent(entry.get(), list, &equal)) {
        // For an equal folder nothing is added, and the new entry is freed on return.
        if (!equal)
            x->AddToChildList(entry);
        return;
    }
    list.append(entry.release());
}

// Searches only below the top-level entries; testing those themselves is up to the caller. *equal
// is set to true on a match but never to false, so it must start out false.
TNeESCumulative* FindNeESParent(const TNeESCumulative* entry, const QList<TObject*>& list, bool* equal)
{
    bool dummy = false;
    bool* eq = equal ? equal : &dummy;
    for (TObject* o : list) {
        auto* x = static_cast<TNeESCumulative*>(o);
        if (!x->ChildList.IsEmpty())
            if (TNeESCumulative* f = FindIn(entry, x->ChildList, eq))
                return f;
    }
    return nullptr;
}

// Adds the contents of folder to the list, depth first, all under the one sequence given. Items
// find their parent by name, depth and path, so parentPath and parentName must be those of the
// entry made for this folder.
void ScanNeESFolder(int depth, QList<TObject*>& list, const QString& parentPath, const QString& parentName,
                    const QString& sequence, const QString& folder, const TFolderViewInputs& in)
{
    if (!QFileInfo(folder).isDir())
        return;
    const QString f = WithSlash(folder);
    QString r = parentPath;
    if (!r.endsWith(QLatin1Char('\\')))
        r += QLatin1Char('\\');
    // Folders to scan after this level: the entries made here are inserted first, in listing order.
    for (const TEntry& fi : ListFolder(f)) {
        const QString name = fi.fileName();
        if (fi.isDir()) {
            // For this backbone type a "docs" folder is left out at every depth, contents
            // included.
            if (in.BackboneType == btNeeSSubm && name.toLower() == QLatin1String("docs"))
                continue;
            auto e = NewEntry(ltFolder, sequence, parentName, name, depth, r + name, f + name);
            // Copied before the entry is given away, because InsertNeESItem frees it when an equal
            // folder exists.
            const QString rel = e->RelativePath, shown = e->DisplayString, seq = e->SequenceNum;
            // The folder must be in the list before its contents are scanned, or they would find
            // no parent and end up at the top level.
            InsertNeESItem(std::move(e), list);
            if (Enterable(fi))
                ScanNeESFolder(depth + 1, list, rel, shown, seq, f + name, in);
        } else if (Extension(name).toLower() != QLatin1String(".onw")) {
            InsertNeESItem(NewEntry(ltFile, sequence, parentName, name, depth, r + name, f + name), list);
        }
    }
}

// Fills the list with the merged contents of folder, then makes its nodes under node. In general
// each subfolder is taken as a sequence: it gets no entry itself, and its contents start at depth
// 1, where equal folders of different sequences meet.
void BuildNeESFolderStructure(const QString& folder, PVirtualNode node, TVirtualStringTree* tree,
                              const TFolderViewInputs& in, QList<TObject*>& FolderStructList)
{
    if (!QFileInfo(folder).isDir())
        return;
    ClearNeESStructList(FolderStructList);
    const QString f = WithSlash(folder);
    for (const TEntry& fi : ListFolder(f)) {
        const QString name = fi.fileName();
        if (fi.isDir()) {
            const bool docs = name.toLower() == QLatin1String("docs");
            if (in.BackboneType == btNeeSSubm) {
                if (docs)
                    continue;
                // Here folder itself is scanned, so this one call covers all its subfolders and
                // the loop can end. The first folder that is not "docs" only lends its name as
                // sequence. Files listed before it were already inserted; the scan meets them
                // again and their equal full path drops the second copy.
                ScanNeESFolder(1, FolderStructList, QString(), name, name, folder, in);
                break;
            }
            if (in.BackboneType == btNeeSApp && docs)
                continue;
            if (Enterable(fi))
                ScanNeESFolder(1, FolderStructList, QString(), name, name, f + name, in);
        } else {
            const QString ext = Extension(name);
            // Files of type .toc are skipped at this level only; ScanNeESFolder leaves out .onw
            // alone.
            if (ext == QLatin1String(".toc") || ext == QLatin1String(".onw"))
                continue;
            // A file directly in folder belongs to no sequence, so its own name fills the sequence
            // and parent fields.
            InsertNeESItem(NewEntry(ltFile, name, name, name, 1, QStringLiteral("\\") + name, f + name),
                           FolderStructList);
        }
    }
    // Nodes are made only when the list is complete, since a later sequence can still add children
    // to an entry of an earlier one.
    AddNeESStructNodes(tree, node, FolderStructList);
}

namespace {
void AddNeESNode(TVirtualStringTree* tree, PVirtualNode node, TNeESCumulative* e)
{
    PVirtualNode child = nullptr;
    TItemNodeInfo* r = e->LevelType == ltFile ? AddPhysicalFileNode(tree, node, e->ABSPath, e->DisplayString, &child)
                                              : AddPhysicalFolderNode(tree, node, e->ABSPath, e->DisplayString, &child);
    // The node refers to the entry without owning it, so the list must outlive the nodes.
    r->ANeESObj = e;
    // Makes VSTFolderGetText show the entry's name with its sequence instead of the bare file
    // name.
    r->isUnderCurrentView = true;
    if (e->LevelType == ltFolder)
        AddNeESStructNodes(tree, child, e->ChildList);
}
} // namespace

void AddNeESStructNodes(TVirtualStringTree* tree, PVirtualNode node, const QList<TObject*>& list)
{
    // The cast relies on the list holding TNeESCumulative objects only, as InsertNeESItem puts in.
    for (TObject* o : list)
        AddNeESNode(tree, node, static_cast<TNeESCumulative*>(o));
}

void AddNeESStructNodes(TVirtualStringTree* tree, PVirtualNode node, const TObjectList<TNeESCumulative>& list)
{
    for (TNeESCumulative* e : list)
        AddNeESNode(tree, node, e);
}

// Walks the disk again, apart from the merged list, so "docs" folders, which the list may leave
// out, are searched too.
void FindNeESTocPdfs(const QString& folder, const TTocPdfFlags& flags)
{
    const QString f = WithSlash(folder);
    for (const TEntry& fi : ListFolder(f)) {
        // Tested before each entry, so once all flags are set every level of the recursion returns
        // quickly.
        if (flags.All())
            return;
        if (fi.isDir()) {
            if (Enterable(fi))
                FindNeESTocPdfs(f + fi.fileName(), flags);
        } else {
            flags.Note(fi.fileName());
        }
    }
}

void BuildNeESCumulativeView(TVirtualStringTree* tree, const QString& folder, const TFolderViewInputs& in,
                             QList<TObject*>& FolderStructList, const TTocPdfFlags& flags)
{
    if (!tree)
        return;
    // Nodes go first, because their records point into both the store and FolderStructList, which
    // are emptied after this.
    tree->Clear();
    StoreOf(tree).Reset();
    // A blank path leaves an empty tree, and FolderStructList and the flags as they were.
    if (folder.trimmed().isEmpty())
        return;
    tree->BeginUpdate();
    PVirtualNode root = nullptr;
    TItemNodeInfo* r = AddPhysicalFolderNode(tree, nullptr, folder, GetLastPathPart(folder), &root);
    // Made as a folder and then given another type: the root keeps its PhysicsFolderInfo for the
    // text but gets its own icon, caption and place in the handlers.
    r->NodeType = ntPhysicalNeES;
    BuildNeESFolderStructure(folder, root, tree, in, FolderStructList);
    tree->EndUpdate();
    tree->SetExpanded(tree->GetFirst(), true);
    FindNeESTocPdfs(folder, flags);
}

// ---------------------------------------------------------------- handlers

void TFolderTreeHandlers::BindFolderView(TVirtualStringTree* tree)
{
    // Only state images are used, which matches the image handlers leaving the index alone for
    // ikNormal. The handlers set below capture this object, so it must live as long as the tree
    // can call them.
    tree->SetImages({});
    tree->SetStateImages(ImageListFolderView());
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        VSTFolderGetText(t, n, c, tt, s);
    };
    tree->OnGetImageIndex = [this](TVirtualStringTree* t, PVirtualNode n, TVTImageKind k, TColumnIndex c, bool& g,
                                   int& i) { VSTFolderGetImageIndex(t, n, k, c, g, i); };
    tree->OnDrawText = [this](TVirtualStringTree* t, TVTCanvas& cv, PVirtualNode n, TColumnIndex c, const QString& s,
                              const QRect& r, bool& d) { VSTFolderDrawText(t, cv, n, c, s, r, d); };
    tree->OnMouseDown = [this](TVirtualStringTree* t, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        VSTFolderMouseDown(t, b, m, x, y);
    };
    tree->OnGetHint = nullptr; // no node hints
}

void TFolderTreeHandlers::BindNeESView(TVirtualStringTree* tree)
{
    tree->SetImages({});
    tree->SetStateImages(ImageListTree());
    // The order shown comes from the compare handler set below, not from the order in which the
    // list was built.
    tree->SetAutoSort(true);
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        vstNeESCumulativeViewGetText(t, n, c, tt, s);
    };
    tree->OnGetImageIndex = [this](TVirtualStringTree* t, PVirtualNode n, TVTImageKind k, TColumnIndex c, bool& g,
                                   int& i) { vstNeESCumulativeViewGetImageIndex(t, n, k, c, g, i); };
    tree->OnCompareNodes = [this](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex c, int& r) {
        vstNeESCumulativeViewCompareNodes(t, a, b, c, r);
    };
    tree->OnGetHint = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, QString& h) {
        vstNeESCumulativeViewGetHint(t, n, c, h);
    };
    tree->OnDrawText = [this](TVirtualStringTree* t, TVTCanvas& cv, PVirtualNode n, TColumnIndex c, const QString& s,
                              const QRect& r, bool& d) { vstNeESCumulativeViewDrawText(t, cv, n, c, s, r, d); };
    tree->OnDblClick = [this](TVirtualStringTree* t) { vstNeESCumulativeViewDblClick(t); };
}

void TFolderTreeHandlers::VSTFolderGetText(TVirtualStringTree* tree, PVirtualNode node, int, int, QString& text)
{
    Guarded("VSTFolderGetText", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        text.clear();
        if (!r)
            return;
        if (r->NodeType == ntPhysicsFolder && r->PhysicsFolderInfo) {
            text = r->PhysicsFolderInfo->FolderName;
        } else if (r->NodeType == ntPhysicsFile && r->PhysicsFileInfo) {
            // A plain folder view shows the file name alone; a merged entry shows as "a.pdf
            // (0001)".
            if (!r->isUnderCurrentView)
                text = r->PhysicsFileInfo->FileName;
            else if (r->ANeESObj)
                text = r->ANeESObj->DisplayString + QStringLiteral(" (") + r->ANeESObj->SequenceNum
                    + QLatin1Char(')');
        }
    });
}

void TFolderTreeHandlers::VSTFolderGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int,
                                                 bool&, int& index)
{
    Guarded("VSTFolderGetImageIndex", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r || kind == ikNormal)
            return;
        if (r->NodeType == ntPhysicsFolder)
            index = tree->Expanded(node) ? FolderViewImage::FolderOpen : FolderViewImage::FolderClosed;
        else if (r->NodeType == ntPhysicsFile && r->PhysicsFileInfo)
            index = GetImageIndex(r->PhysicsFileInfo->LongFileName);
    });
}

void TFolderTreeHandlers::VSTFolderDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int,
                                            const QString&, const QRect&, bool&)
{
    Guarded("VSTFolderDrawText", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        // The focused node is left out so that its text keeps the colour meant for the focus
        // background.
        if (r && r->NodeType == ntPhysicsFile && r->PhysicsFileInfo && r->PhysicsFileInfo->referSameFile
            && !Is(Region(), "jp") && tree->FocusedNode() != node)
            canvas.FontColor = kFuchsia;
    });
}

void TFolderTreeHandlers::FolderNodePressed(TVirtualStringTree* tree, PVirtualNode node)
{
    // A press beside the nodes only drops the focus; the selection and the expand buttons stay as
    // they are.
    if (!node) {
        tree->SetFocusedNode(nullptr);
        return;
    }
    tree->SetSelected(node, true);
    tree->SetFocusedNode(node);
    const TItemNodeInfo* r = Rec(tree, node);
    // The expand buttons are of use only on nodes that can have children, which are folders and
    // the cumulative root.
    const bool folder = r && (r->NodeType == ntPhysicsFolder || r->NodeType == ntPhysicalNeES);
    if (SetExpandButtonsEnabled)
        SetExpandButtonsEnabled(folder);
}

void TFolderTreeHandlers::VSTFolderMouseDown(TVirtualStringTree* tree, Qt::MouseButton, Qt::KeyboardModifiers,
                                             int x, int y)
{
    Guarded("VSTFolderMouseDown", [&] { FolderNodePressed(tree, tree->GetNodeAt(x, y)); });
}

void TFolderTreeHandlers::vstNeESCumulativeViewGetText(TVirtualStringTree* tree, PVirtualNode node, int, int,
                                                       QString& text)
{
    Guarded("vstNeESCumulativeViewGetText", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        text.clear();
        if (!r)
            return;
        if (r->NodeType == ntPhysicalNeES && r->PhysicsFolderInfo) {
            text = T("ectd.cumulative.view") + QLatin1Char('<') + r->PhysicsFolderInfo->FolderName + QLatin1Char('>');
        } else if (r->NodeType == ntPhysicsFolder && r->PhysicsFolderInfo) {
            text = r->PhysicsFolderInfo->FolderName;
        } else if (r->NodeType == ntPhysicsFile && r->PhysicsFileInfo) {
            text = r->PhysicsFileInfo->FileName;
            // The sequence is shown only when it is a known number, as in "a.pdf <0001>". The
            // field can also hold a plain file or folder name, which would tell the user nothing.
            if (r->ANeESObj && IsKnownSequenceNumber(r->ANeESObj->SequenceNum))
                text += QStringLiteral(" <") + r->ANeESObj->SequenceNum + QLatin1Char('>');
        }
    });
}

void TFolderTreeHandlers::vstNeESCumulativeViewGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind,
                                                             int, bool&, int& index)
{
    Guarded("vstNeESCumulativeViewGetImageIndex", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r || kind == ikNormal)
            return;
        const bool open = tree->Expanded(node);
        if (r->NodeType == ntPhysicalNeES)
            index = open ? TreeImage::SequenceOpen : TreeImage::SequenceClosed;
        else if (r->NodeType == ntPhysicsFolder)
            index = open ? TreeImage::SectionOpen : TreeImage::SectionClosed;
        else if (r->NodeType == ntPhysicsFile && r->PhysicsFileInfo)
            index = GetImageIndex(r->PhysicsFileInfo->LongFileName);
    });
}

void TFolderTreeHandlers::vstNeESCumulativeViewCompareNodes(TVirtualStringTree* tree, PVirtualNode node1,
                                                            PVirtualNode node2, int, int& result)
{
    Guarded("vstNeESCumulativeViewCompareNodes", [&] {
        const TItemNodeInfo* a = Rec(tree, node1);
        const TItemNodeInfo* b = Rec(tree, node2);
        // Stays 0, meaning no preference, for missing records and for pairs that involve the root.
        result = 0;
        if (!a || !b)
            return;
        const bool fa = a->NodeType == ntPhysicsFolder, fb = b->NodeType == ntPhysicsFolder;
        const bool la = a->NodeType == ntPhysicsFile, lb = b->NodeType == ntPhysicsFile;
        if (fa && fb && a->PhysicsFolderInfo && b->PhysicsFolderInfo) {
            result = CompareText(a->PhysicsFolderInfo->FolderName, b->PhysicsFolderInfo->FolderName);
        } else if (la && lb && a->PhysicsFileInfo && b->PhysicsFileInfo) {
            const QString sa = a->ANeESObj ? a->ANeESObj->SequenceNum : QString();
            const QString sb = b->ANeESObj ? b->ANeESObj->SequenceNum : QString();
            // Files go by sequence first and by name within it, so "b.pdf" of 0000 comes before
            // "a.pdf" of 0001. A file without an entry counts as having an empty sequence.
            result = CompareText(sa, sb);
            if (result == 0)
                result = CompareText(a->PhysicsFileInfo->FileName, b->PhysicsFileInfo->FileName);
        } else if (fa && lb) {
            // Files come before folders; the opposite case below returns the opposite sign, which
            // a consistent sort needs.
            result = 1;
        } else if (la && fb) {
            result = -1;
        }
    });
}

void TFolderTreeHandlers::vstNeESCumulativeViewGetHint(TVirtualStringTree* tree, PVirtualNode node, int,
                                                       QString& hint)
{
    Guarded("vstNeESCumulativeViewGetHint", [&] {
        hint.clear();
        const TItemNodeInfo* r = Rec(tree, node);
        // Only folders directly below the root get a hint. A merged folder shows the full path
        // from the sequence that created its entry, because later equal folders were dropped.
        if (!r || !r->PhysicsFolderInfo || tree->GetNodeLevel(node) != 1)
            return;
        hint = r->PhysicsFolderInfo->LongFolderName;
    });
}

void TFolderTreeHandlers::vstNeESCumulativeViewDrawText(TVirtualStringTree* tree, TVTCanvas& canvas,
                                                        PVirtualNode node, int, const QString& text,
                                                        const QRect& cell, bool& defaultDraw)
{
    Guarded("vstNeESCumulativeViewDrawText", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        // The root is left to the tree's default drawing.
        if (!r || (r->NodeType != ntPhysicsFolder && r->NodeType != ntPhysicsFile))
            return;
        QFont font = canvas.Font;
        QColor pen = kBlack, brush = kWhite;
        const bool focused = tree->FocusedNode() == node;
        const QPalette pal;
        if (focused) {
            brush = pal.color(QPalette::Highlight);
            pen = kWhite;
        }
        // The background reaches 4 pixels beyond the text on both sides: with the cell at 20 and a
        // text 50 wide, it starts at 16 and is 58 wide.
        QRect rect(cell.left() - 4, cell.top(), canvas.TextWidth(text) + 8, cell.height());
        int x = 0;
        int glyph = -1;
        if (Review && Review->UserLoggedIn) {
            // The value "0" switches a review mark off; any other value leaves it on.
            if (Review->reviewNote != QLatin1String("0") && r->HasNotes) {
                if (tree->Selected(node)) {
                    brush = pal.color(QPalette::Highlight);
                    pen = kYellow;
                } else {
                    // Replaces the focus colours as well, so a node with notes that is focused but
                    // not selected appears blue on yellow.
                    brush = kYellow;
                    pen = kBlue;
                }
            }
            if (Review->createTask != QLatin1String("0") && r->HasTasks)
                font.setUnderline(true);
            if (Review->reviewStatus != QLatin1String("0")) {
                if (r->ReviewStatus == Review->NeedAttention)
                    glyph = NotesImage::NeedAttention;
                else if (r->ReviewStatus == Review->QCPass)
                    glyph = NotesImage::QCPass;
                if (glyph >= 0) {
                    // Makes room for the 16-pixel icon. With the cell at 20, the icon covers 18 to
                    // 33, the background starts at 34 and the text at 36.
                    rect.adjust(18, 0, 20, 0);
                    x += 16;
                }
            }
        }
        // Set before the painter is tested, so that font and colour reach the canvas even when
        // nothing is painted.
        canvas.Font = font;
        canvas.FontColor = pen;
        QPainter* p = canvas.Painter;
        if (!p)
            return; // headless: the colours are the result
        // The default drawing is turned off only once there is a painter, since from here on this
        // handler paints the whole text itself.
        defaultDraw = false;
        p->save();
        p->fillRect(rect, brush);
        if (glyph >= 0)
            ImageListNotes().value(glyph).paint(p, QRect(cell.left() - 2, cell.top() + 1, 16, 16));
        p->setFont(font);
        p->setPen(pen);
        // The extra 16 pixels make up for the shift of the text when an icon is drawn.
        p->drawText(QRect(cell.left() + x, cell.top(), cell.width() + 16, cell.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
        p->restore();
    });
}

bool TFolderTreeHandlers::OpensOnDoubleClick(const TItemNodeInfo* r)
{
    return r && r->NodeType == ntPhysicsFile && r->PhysicsFileInfo;
}

void TFolderTreeHandlers::vstNeESCumulativeViewDblClick(TVirtualStringTree* tree)
{
    Guarded("vstNeESCumulativeViewDblClick", [&] {
        const PVirtualNode node = tree->FocusedNode();
        TItemNodeInfo* r = Rec(tree, node);
        if (!OpensOnDoubleClick(r))
            return; // a folder or the root toggles
        // Handed over before the tab is switched or the file opened, so code run by those
        // callbacks already sees the node.
        if (JumpToNode)
            *JumpToNode = node;
        r->BelongToNode = node;
        r->BelongTovstTree = tree;
        // Without the callback the page is -1, which counts as not open and leads to opening the
        // file.
        const int page = GetOpenedPageIndex ? GetOpenedPageIndex(r) : -1;
        // A file that already has a page is brought to the front instead of being opened a second
        // time.
        if (page >= 0 && ActivateContentTab) {
            ActivateContentTab(page);
            return;
        }
        r->NeedFreeManually = false;
        if (OpenDocFile)
            OpenDocFile(r);
    });
}

#include "folderview.moc"
