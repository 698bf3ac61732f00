// The regulatory-activity trees' own handlers over applications made here:
// captions, hints and images by node kind and view, the lifecycle hiding of
// both activity views and the jp rule, and the mouse press.
#include "core/common/commoncontext.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/envelopes_asia.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected wording comes from the loaded language texts instead of being spelled out in the cases.
// The tests may call this because SetUpTestSuite loads the English file before the first of them
// runs.
QString L(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// An application of one region with an activity tree: a current-view root
// whose group names sequence "0004".
struct TActivityApp
{
    // Declared first so that it is destroyed last: the global context, the handlers and the node
    // data all hold raw pointers to objects this parser owns.
    TDmParse parser;
    // Copied when the fixture is constructed, before the constructor body points the global
    // context at this parser; the destructor puts the copy back.
    TCommonContext saved = CommonContext();
    THeadlessMainWindowServices services;
    TTocTreeHandlers h;
    // The handlers read the view through a pointer to this field, so a test can change it after
    // construction, before it calls a handler. Since h keeps addresses of members, a fixture must
    // not be copied or moved.
    TTOCViewType avView = vtCurrentView;
    TVirtualStringTree tree;
    PVirtualNode root = nullptr;

    explicit TActivityApp(const QString& region)
    {
        // The lifecycle index lives outside the fixture, and the cases reuse the same sequence
        // numbers and document IDs. It is emptied here and again in the destructor so that one
        // case cannot find the documents of another.
        ResetLifecycleIndex();
        parser.ApplicationInfo->Region = region;
        parser.BackboneInfoManager->BackboneType = btApplication;
        CommonContext().ApplicationInfo = parser.ApplicationInfo.get();
        CommonContext().BackboneInfoManager = parser.BackboneInfoManager.get();
        // Has to come before the first node is added, because Add writes the node type straight
        // into the record that GetNodeData returns.
        tree.SetNodeDataType<TItemNodeInfo>();
        h.Parser = &parser;
        h.Services = &services;
        h.AVViewType = &avView;
        // This asks for the table of contents' view, which is separate from the activity view in
        // avView. The jp hiding cases depend on the two being set independently.
        h.IsCurrentViewChecked = [this] { return services.TOCViewType() == vtCurrentView; };
        h.BindActivityTree(&tree, QStringLiteral("0004"));
        // The root keeps the type ntCurrent even when avView is cumulative; the view, not the node
        // type, tells the two captions apart. Doc and Section hang their nodes here when no parent
        // is given.
        root = Add(nullptr, ntCurrent);
        Rec(root)->AppInfo = parser.ApplicationInfo.get();
    }
    ~TActivityApp()
    {
        // The nodes go first, while the application, leaves and sections they point to still
        // exist. The context is restored last, before the parser it points into is destroyed.
        tree.Clear();
        ResetLifecycleIndex();
        CommonContext() = saved;
    }
    TApplicationInfo& app() { return *parser.ApplicationInfo; }
    TItemNodeInfo* Rec(PVirtualNode n) { return tree.GetNodeData<TItemNodeInfo>(n); }
    PVirtualNode Add(PVirtualNode parent, TNodeType type)
    {
        const PVirtualNode n = tree.AddChild(parent);
        Rec(n)->NodeType = type;
        return n;
    }
    // Finds the sequence or creates it, so that several documents with the same number share one
    // submission, and a test can call it again to change that submission, as the tw case does with
    // its envelope.
    TSubmissionInfo* Seq(const QString& n)
    {
        if (TSubmissionInfo* s = app().GetSubmissionBySequenceNum(n))
            return s;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = n;
        s->Region = app().Region;
        // The plain pointer is taken before the call because AddToSubmissionList receives the
        // unique_ptr itself and may take over the object, leaving s empty.
        TSubmissionInfo* raw = s.get();
        app().AddToSubmissionList(s);
        return raw;
    }
    // A document node under parent (root when null); target "seq#id" for a lifecycle operation.
    PVirtualNode Doc(const QString& seq, const QString& id, const QString& op = QStringLiteral("new"),
                     const QString& target = QString(), PVirtualNode parent = nullptr)
    {
        // One leaf is registered twice: in the submission's own item list and in a tree node. Both
        // records hold the same pointer, so a change made to the leaf through one is seen through
        // the other.
        TSubmissionInfo* s = Seq(seq);
        TLeafInfo* leaf = s->NewLeafInfo();
        leaf->SubmInfo = s;
        leaf->ID = id;
        leaf->title = id + QStringLiteral(" title");
        leaf->operation = op;
        // Turns the short target into a relative reference: "0002#D1" becomes
        // "../0002/index.xml#D1". Without a target modified_file is left as it was created.
        if (!target.isEmpty())
            leaf->modified_file = QStringLiteral("../") + target.section('#', 0, 0) + QStringLiteral("/index.xml#")
                + target.section('#', 1);
        // The folder layout makes the relative target meet its document: "../0002/index.xml" seen
        // from /data/app/0003/index.xml is /data/app/0002/index.xml, the containerFile that Doc
        // gives to documents of 0002.
        leaf->containerFile = QStringLiteral("/data/app/") + seq + QStringLiteral("/index.xml");
        leaf->url = QStringLiteral("/data/app/") + seq + QStringLiteral("/m2/") + id + QStringLiteral(".pdf");
        leaf->xlink_href = QStringLiteral("m2/") + id + QStringLiteral(".pdf");
        PItemNodeInfo copy = s->AddItemNodeInfo();
        copy->NodeType = ntLeaf;
        copy->LeafInfo = leaf;
        const PVirtualNode n = tree.AddChild(parent ? parent : root);
        Rec(n)->NodeType = ntLeaf;
        Rec(n)->LeafInfo = leaf;
        return n;
    }
    PVirtualNode Section(const QString& tag, const QString& title, PVirtualNode parent = nullptr)
    {
        const PVirtualNode n = Add(parent ? parent : root, ntSection);
        // The application owns the section info; the node only points to it, which is why the tree
        // is cleared before the parser goes.
        TSectionInfo* s = app().Own<TSectionInfo>();
        s->TagName = tag;
        s->CompositeName = title;
        Rec(n)->SectionInfo = s;
        return n;
    }
    // An application node over an application of its own (not under the current view).
    PVirtualNode AppNode(std::unique_ptr<TApplicationInfo>& owner, const char* region)
    {
        // The caller keeps the application alive through owner, and the node holds a plain pointer
        // to it, so the node must be deleted before owner goes. Caption and folder name differ on
        // purpose, to show which one a region's text is built from.
        owner = std::make_unique<TApplicationInfo>();
        owner->Region = QString::fromLatin1(region);
        owner->Caption = QStringLiteral("Caption ") + owner->Region;
        owner->AppFolderName = QStringLiteral("folder-") + owner->Region;
        const PVirtualNode n = Add(nullptr, ntApplication);
        Rec(n)->AppInfo = owner.get();
        return n;
    }
    int Image(PVirtualNode n, TVTImageKind kind)
    {
        // Starts at -1, so a handler that assigns no image and one that assigns -1 look the same
        // to the caller: no image.
        int i = -1;
        bool ghosted = false;
        tree.OnGetImageIndex(&tree, n, kind, 0, ghosted, i);
        return i;
    }
    QString Text(PVirtualNode n)
    {
        // The marker text shows whether the handler wrote anything: it survives when the handler
        // leaves the string alone, and so differs from a handler that sets an empty string. Hint
        // works the same way.
        QString s = QStringLiteral("(default)");
        tree.OnGetText(&tree, n, 0, ttNormal, s);
        return s;
    }
    QString Hint(PVirtualNode n)
    {
        QString s = QStringLiteral("(default)");
        tree.OnGetHint(&tree, n, 0, s);
        return s;
    }
};

class ActivityTreeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Loaded once for the whole suite, not per test; the pointer is static because the
        // suite-level set-up and tear-down functions are static too.
        lang = new TDmLang();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
    }
    static void TearDownTestSuite()
    {
        delete lang;
        lang = nullptr;
    }
    static TDmLang* lang;
};
TDmLang* ActivityTreeTest::lang = nullptr;

// What one node is expected to show. An image of -1 means none, and an empty text on a leaf asks
// the test loop to fill in the formatted title.
struct TShown
{
    QString text, hint;
    int state = -1, normal = -1;
};

// The node is built by a callback because each case needs a fresh fixture, which exists only
// inside the loop. The callback also fills in the expected values, and it may hand an application
// of its own to owner.
struct TShowCase
{
    const char* name;
    const char* region;
    TTOCViewType view;
    // Builds the node to look at; the texts it expects where they depend on the fixture.
    std::function<PVirtualNode(TActivityApp&, TShown& expected, std::unique_ptr<TApplicationInfo>& owner)> make;
};

} // namespace

TEST_F(ActivityTreeTest, CaptionsHintsAndImagesByNodeKind)
{
    // Fetched once here and captured by value in the delete cases, which put it at the start of
    // their notes.
    const QString del = L("str.delete.standard");
    const TShowCase cases[] = {
        {"eu root with the country filter's text", "eu", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>& owner) {
             a.services.GlobalFilter()->CountryFilterStr = QStringLiteral("de, fr");
             const PVirtualNode n = a.AppNode(owner, "eu");
             e = {QStringLiteral("folder-eu <de, fr>"), QStringLiteral("folder-eu <de, fr>"),
                  TreeImage::SequenceClosed, -1};
             return n;
         }},
        {"jp root reads the eCTD text, its hint the caption", "jp", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>& owner) {
             const PVirtualNode n = a.AppNode(owner, "jp");
             e = {L("ectd.ectd"), QStringLiteral("Caption jp"), TreeImage::SequenceClosed, -1};
             return n;
         }},
        {"us root with drug names", "us", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>& owner) {
             const PVirtualNode n = a.AppNode(owner, "us");
             // Set after the node was added: the handler builds the text when asked, so the node
             // still shows "Caption us Corimavex".
             owner->DrugNames = QStringLiteral("Corimavex");
             e = {QStringLiteral("Caption us Corimavex"), QStringLiteral("Caption us Corimavex"),
                  TreeImage::SequenceClosed, -1};
             return n;
         }},
        {"eaeu root keeps the default text", "eaeu", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>& owner) {
             // The text keeps the marker, so the handler wrote nothing, while the hint must come
             // back empty, so there the handler did write.
             const PVirtualNode n = a.AppNode(owner, "eaeu");
             e = {QStringLiteral("(default)"), QString(), TreeImage::SequenceClosed, -1};
             return n;
         }},
        {"current-view node names the group's sequence", "eu", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             QString t = L("ectd.av.current.view");
             // The language text holds a "%s" placeholder; its two characters are replaced by
             // "0004", the sequence given to BindActivityTree.
             t.replace(t.indexOf(QStringLiteral("%s")), 2, QStringLiteral("0004"));
             // The root needs a child before it can be expanded, and it is the expanded state that
             // gives the open image. The cumulative case below adds no child and expects the
             // closed one.
             a.Doc(QStringLiteral("0000"), QStringLiteral("D1"));
             a.tree.SetExpanded(a.root, true);
             e = {t, L("ectd.current.view"), TreeImage::SequenceOpen, -1};
             return a.root;
         }},
        {"cumulative current-view node", "eu", vtCumulativeView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             QString t = L("ectd.av.cumulative.view");
             t.replace(t.indexOf(QStringLiteral("%s")), 2, QStringLiteral("0004"));
             e = {t, L("ectd.cumulative.view"), TreeImage::SequenceClosed, -1};
             return a.root;
         }},
        {"section: its composite name only, jp too", "jp", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             // Sections carry their image in the normal slot and none in the state slot, the
             // reverse of the application and view nodes above.
             e = {QStringLiteral("Administrative"), QStringLiteral("Administrative"), -1, TreeImage::SectionClosed};
             return a.Section(QStringLiteral("m1"), QStringLiteral("Administrative"));
         }},
        {"node-extension section", "us", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             e = {QStringLiteral("Extra"), QStringLiteral("Extra"), -1, TreeImage::NodeExtensionClosed};
             return a.Section(QStringLiteral("node-extension"), QStringLiteral("Extra"));
         }},
        {"new current leaf: no state image, the file's image", "eu", vtCurrentView,
         [](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             const PVirtualNode n = a.Doc(QStringLiteral("0000"), QStringLiteral("D1"));
             a.Rec(n)->LeafInfo->Status = lcsCurrent;
             // The texts stay empty here, so the loop computes them from the parser. The image
             // follows from the .pdf name that Doc gives its leaves.
             e = {QString(), QString(), -1, TreeImage::Pdf};
             return n;
         }},
        {"cumulative delete leaf of 0002: the note, hint the note alone", "eu", vtCumulativeView,
         [del](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             // The predecessor has to exist for the note to name it: target "0002#D1" is found as
             // D1 of 0002, giving the delete text, "0002" and the title "D1 title".
             a.Doc(QStringLiteral("0002"), QStringLiteral("D1"));
             const PVirtualNode n = a.Doc(QStringLiteral("0003"), QStringLiteral("D2"), QStringLiteral("delete"),
                                          QStringLiteral("0002#D1"));
             const QString note = QLatin1Char('<') + del + QStringLiteral(" 0002> D1 title");
             e = {note, note, TreeImage::LcDeleteLeaf, -1};
             return n;
         }},
        {"delete leaf outside the current view, predecessor missing", "eu", vtCurrentView,
         [del](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>& owner) {
             // Hanging the leaf under an application node takes it out of the current view, so its
             // text is compared whole. Sequence 0001 is never created, and the note falls back to
             // the raw reference "../0001/index.xml#GONE".
             const PVirtualNode app = a.AppNode(owner, "eu");
             const PVirtualNode n = a.Doc(QStringLiteral("0003"), QStringLiteral("D2"), QStringLiteral("delete"),
                                          QStringLiteral("0001#GONE"), app);
             const QString note = QLatin1Char('<') + del + QStringLiteral(" ../0001/index.xml#GONE>");
             e = {note, note, TreeImage::LcDeleteLeaf, -1};
             return n;
         }},
        {"tw predecessor: the text names its TW envelope's sequence, the hint its own", "tw", vtCumulativeView,
         [del](TActivityApp& a, TShown& e, std::unique_ptr<TApplicationInfo>&) {
             a.Doc(QStringLiteral("0002"), QStringLiteral("D1"));
             // Only the envelope carries "TW-7" while the submission keeps "0002", so the text and
             // the hint reveal which of the two numbers each one uses.
             a.Seq(QStringLiteral("0002"))->TWEnvelope = std::make_unique<TTWEnvelope>();
             a.Seq(QStringLiteral("0002"))->TWEnvelope->SeqNumber = QStringLiteral("TW-7");
             const PVirtualNode n = a.Doc(QStringLiteral("0003"), QStringLiteral("D2"), QStringLiteral("delete"),
                                          QStringLiteral("0002#D1"));
             e = {QLatin1Char('<') + del + QStringLiteral(" TW-7> D1 title"),
                  QLatin1Char('<') + del + QStringLiteral(" 0002> D1 title"), TreeImage::LcDeleteLeaf, -1};
             return n;
         }},
    };
    for (const TShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TActivityApp a(QString::fromLatin1(c.region));
        a.avView = c.view;
        TShown e;
        std::unique_ptr<TApplicationInfo> owner;
        const PVirtualNode n = c.make(a, e, owner);
        const TItemNodeInfo* r = a.Rec(n);
        if (r->NodeType == ntLeaf) {
            // Painting stores the lifecycle code the state image reads.
            bool dflt = true;
            // Called for its effect on the node record alone, with no painter and an empty
            // rectangle. It has to run before the images are asked for below.
            a.tree.OnBeforeItemPaint(&a.tree, nullptr, n, QRect(), dflt);
        }
        if (r->NodeType == ntLeaf && e.text.isEmpty()) {
            // A leaf under the current view starts from its formatted title.
            e.text = e.hint = a.parser.GetFormattedLeafTitle(a.Rec(n), a.services.ConfigItem());
        }
        if (r->NodeType == ntLeaf && c.view == vtCumulativeView && IsUnderCurrentView(&a.tree, n)) {
            // The note replaces the operation mark; the rest of the formatted caption follows.
            EXPECT_TRUE(a.Text(n).startsWith(e.text)) << a.Text(n).toStdString();
        } else {
            EXPECT_EQ(a.Text(n), e.text);
        }
        EXPECT_EQ(a.Hint(n), e.hint);
        EXPECT_EQ(a.Image(n, ikState), e.state);
        EXPECT_EQ(a.Image(n, ikNormal), e.normal);
        EXPECT_EQ(a.Image(n, ikSelected), e.normal);
        // The owner was declared after the fixture and is destroyed before it, so the node
        // pointing to that application is removed while the application still exists.
        if (r->NodeType == ntApplication)
            a.tree.DeleteNode(n);
    }
}

TEST_F(ActivityTreeTest, HidingFollowsEachActivityViewAndTheJpRule)
{
    struct TCase
    {
        const char* name;
        const char* region;
        TTOCViewType avView, tocView;
        const char* shown; // the shown documents' IDs, in order
    };
    // D1 is replaced by D2 and D3 is deleted by D4. The current view drops D1, D3 and also the
    // deleting D4. Under the jp rule D1 and D3 go as new documents of 0000, while N2, equally new,
    // stays because it belongs to 0001.
    const TCase cases[] = {
        {"current activity view: replaced and deleted documents go", "eu", vtCurrentView, vtCurrentView, "D2,N2"},
        {"cumulative activity view: every version stays", "eu", vtCumulativeView, vtCurrentView, "D1,D2,D3,D4,N2"},
        {"jp, table of contents current: an older new document goes", "jp", vtCumulativeView, vtCurrentView,
         "D2,D4,N2"},
        {"jp, table of contents cumulative: it stays", "jp", vtCumulativeView, vtCumulativeView, "D1,D2,D3,D4,N2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TActivityApp a(QString::fromLatin1(c.region));
        a.avView = c.avView;
        a.services.SetTOCViewType(c.tocView);
        // 0000: D1 new; 0001: D2 replaces D1, D4 deletes D3 (0000's second); 0001 N2 new.
        const PVirtualNode d1 = a.Doc(QStringLiteral("0000"), QStringLiteral("D1"));
        a.Doc(QStringLiteral("0000"), QStringLiteral("D3"));
        a.Doc(QStringLiteral("0001"), QStringLiteral("D2"), QStringLiteral("replace"), QStringLiteral("0000#D1"));
        a.Doc(QStringLiteral("0001"), QStringLiteral("D4"), QStringLiteral("delete"), QStringLiteral("0000#D3"));
        a.Doc(QStringLiteral("0001"), QStringLiteral("N2"));
        // Set by hand as the highest sequence, which makes 0000 the older one for the jp rule.
        a.app().MaxSeqNum = QStringLiteral("0001");
        (void)d1;
        // The rule runs as each document is initialised.
        for (PVirtualNode n = a.tree.GetFirstChild(a.root); n; n = a.tree.GetNextSibling(n))
            a.tree.ReinitNode(n, false);
        QStringList shown;
        for (PVirtualNode n = a.tree.GetFirstChild(a.root); n; n = a.tree.GetNextSibling(n))
            if (a.tree.IsVisible(n))
                shown << a.Rec(n)->LeafInfo->ID;
        // Sorting by ID frees the comparison from the tree's order, so the expected lists are
        // written alphabetically.
        shown.sort();
        EXPECT_EQ(shown.join(','), QString::fromLatin1(c.shown));
    }
}

TEST_F(ActivityTreeTest, MousePressFocusesTheNodeOrNone)
{
    TActivityApp a(QStringLiteral("eu"));
    // Starts as false and the leaf is focused beforehand, so both checks at the end can pass only
    // if the press handler changed something.
    bool empty = false;
    a.h.isEmptyNodeAtXY = &empty;
    const PVirtualNode leaf = a.Doc(QStringLiteral("0000"), QStringLiteral("D1"));
    a.tree.SetFocusedNode(leaf);
    // No view is attached: no node is under any point.
    a.tree.OnMouseDown(&a.tree, Qt::LeftButton, Qt::NoModifier, 5, 5);
    EXPECT_TRUE(empty);
    EXPECT_EQ(a.tree.FocusedNode(), nullptr);
}
