// The study view's trees over applications made here: the composite fill's
// plan, the category tree, the study rows, the same-file list, and the
// handlers' texts, images and order.
#include "core/common/commoncontext.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/studyview.h"
#include "treeviews/toctree.h"

#include <gtest/gtest.h>

#include <QHash>

#include <ostream>

// Makes small applications in memory and checks how the studies in them are planned, filled into
// trees, labelled and ordered. One fixture creates sequences, documents and study tagging files
// and points the common context at them; a second one adds two trees with their handlers bound.
// The plan cases call the read, merge and plan steps directly, while the tree tests build or
// expand nodes and look at the result. Plans and trees are turned into short texts, so that one
// comparison covers a whole structure. The common context and the lifecycle index outlive a
// fixture, which is why it resets or restores them.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the function above has to be in the
// namespace of QString. Failed comparisons then show readable text.
QT_END_NAMESPACE

namespace {

class TStudyParser : public TDmParse
{
public:
    QHash<QString, TSTFLeafInfo*> Files; // url -> what the file reads as; others are unreadable
    // An unregistered url gives null, the default value of the pointer type, and this is how a
    // test gets an unreadable file.
    TSTFLeafInfo* ParseSTFLeafInfo(const QString& url, bool) override { return Files.value(url); }
};

// An application with sequences, documents and study tagging files.
struct TStudyApp
{
    TStudyParser parser;
    // This copy is taken while the members are initialised, before the constructor body changes
    // the context, so it holds the state to put back at the end.
    TCommonContext saved = CommonContext();
    // Keyed by ID alone, across sequences. A second document with the same ID would take the place
    // of the first in this table, so the tests give each document of an application its own ID.
    QHash<QString, TLeafInfo*> docs;

    TStudyApp(const QString& region = QStringLiteral("eu"))
    {
        // The index is not part of this object, so it is reset before new leaves are made;
        // otherwise it could still hold entries of the application of the test before.
        ResetLifecycleIndex();
        app().Region = region;
        CommonContext().ApplicationInfo = parser.ApplicationInfo.get();
        CommonContext().BackboneInfoManager = parser.BackboneInfoManager.get();
        parser.BackboneInfoManager->BackboneType = btApplication;
    }
    ~TStudyApp()
    {
        // The body of the destructor runs before the parser and its application are destroyed, so
        // the index is reset and the context restored while the leaves still exist.
        ResetLifecycleIndex();
        CommonContext() = saved;
    }
    TApplicationInfo& app() { return *parser.ApplicationInfo; }
    // Asking twice for a number gives the same sequence, so documents and study files can name
    // their sequence without any set-up before.
    TSubmissionInfo* Seq(const QString& n)
    {
        if (TSubmissionInfo* s = app().GetSubmissionBySequenceNum(n))
            return s;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = n;
        s->Region = app().Region;
        // The plain pointer is taken before the call, because the list is handed the unique_ptr
        // itself and s need not hold the record afterwards.
        TSubmissionInfo* raw = s.get();
        app().AddToSubmissionList(s);
        return raw;
    }
    // A document of a sequence; target "seq#id" for a lifecycle operation.
    TLeafInfo* Doc(const QString& seq, const QString& id, const QString& op = QStringLiteral("new"),
                   const QString& target = QString())
    {
        TSubmissionInfo* s = Seq(seq);
        TLeafInfo* L = s->NewLeafInfo();
        L->SubmInfo = s;
        L->ID = id;
        L->title = id + QStringLiteral(" title");
        L->operation = op;
        // The target is split at "#" and rewritten as a reference from one sequence to another:
        // "0000#D1" becomes "../0000/index.xml#D1". A new document has no target and keeps the
        // field empty.
        if (!target.isEmpty())
            L->modified_file = QStringLiteral("../") + target.section('#', 0, 0) + QStringLiteral("/index.xml#")
                + target.section('#', 1);
        L->containerFile = QStringLiteral("/data/app/") + seq + QStringLiteral("/index.xml");
        L->url = QStringLiteral("/data/app/") + seq + QStringLiteral("/m5/") + id + QStringLiteral(".pdf");
        L->xlink_href = QStringLiteral("m5/") + id + QStringLiteral(".pdf");
        // The sequence also lists a record of its own for the document. Later fills add study leaf
        // records to the same list, so tests that search it look at the node type.
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        docs.insert(id, L);
        return L;
    }
    // A tag of the application's arena.
    TSTFFileTag* Tag(const QString& name, const QString& infoType = QStringLiteral("ich"), int properties = 0)
    {
        TSTFFileTag* t = app().Own<TSTFFileTag>();
        t->Name = name;
        t->InfoType = infoType;
        // The properties are left blank; the cases differ just in how many a tag has.
        for (int i = 0; i < properties; ++i)
            t->STFPropertyList.append(app().Own<TSTFProperty>());
        return t;
    }
    // The document is looked up by ID, so it has to be made before the content that links to it;
    // an unknown ID gives a null link.
    TSTFDocContent* Content(const QString& docId, QList<TSTFFileTag*> tags, TSTFContentBlock* block = nullptr)
    {
        TSTFDocContent* c = app().Own<TSTFDocContent>();
        c->LinkLeafInfo = docs.value(docId);
        c->STFFileTagList = tags;
        c->ParentContentBlock = block;
        return c;
    }
    // A study tagging file of a sequence with its contents.
    TLeafInfo* StudyFile(const QString& seq, const QString& id, const QList<TSTFDocContent*>& contents,
                         bool readable = true, const QList<TSTFCategory*>& categories = {})
    {
        // Made through Doc, so the study file is itself found in docs and listed in its sequence.
        // Its url is then changed, for example to "/data/app/0003/m5/stf-S3.xml", which is also
        // the key the parser uses.
        TLeafInfo* L = Doc(seq, id);
        L->url = QStringLiteral("/data/app/") + seq + QStringLiteral("/m5/stf-") + id + QStringLiteral(".xml");
        // An unreadable file still has its leaf, but no entry in the parser's table, so reading it
        // gives null.
        if (readable) {
            TSTFLeafInfo* f = app().Own<TSTFLeafInfo>();
            f->STFTitle = QStringLiteral("Title ") + seq;
            f->STFDocContentList = contents;
            f->STFCategoryList = categories;
            parser.Files.insert(L->url, f);
        }
        return L;
    }
    TSTFCategory* Category(const QString& n, const QString& i, const QString& v)
    {
        TSTFCategory* c = app().Own<TSTFCategory>();
        c->Name = n;
        c->InfoType = i;
        c->Value = v;
        return c;
    }
};

TLeafInfo* StudyDocOf(const TItemNodeInfo* r)
{
    return GetNodeDataLeaf(r);
}

// Writes a planned leaf as the ID of its document, followed by its nested leaves in parentheses.
// Children are positions in the leaves of the section, and Content is a position in the document
// list of the study. D2 with D1 below it reads "D2(D1)".
QString LeafText(const TSTFLeafInfo* S, const TStudyPlanSection& sec, int k)
{
    const TStudyPlanLeaf& l = sec.Leaves[k];
    QString s = S->STFDocContentList[l.Content]->LinkLeafInfo->ID;
    if (!l.Children.isEmpty()) {
        QStringList c;
        for (int x : l.Children)
            c << LeafText(S, sec, x);
        s += '(' + c.join(',') + ')';
    }
    return s;
}

// "tag:D2(D1) | tag2:D3"
QString PlanText(const TSTFLeafInfo* S, const std::vector<TStudyPlanSection>& plan)
{
    QStringList out;
    for (const TStudyPlanSection& sec : plan) {
        QStringList roots;
        // The loop starts from the roots alone, as nested leaves are written by the leaf above
        // them. A leaf that is neither a root nor a child would be absent from the text.
        for (int k : sec.Roots)
            roots << LeafText(S, sec, k);
        out << sec.Tag->Name + ':' + roots.join(',');
    }
    return out.join(QStringLiteral(" | "));
}

// One row of the plan test: a function that fills the application and the study, the parameters of
// the fill, and the plan expected as text.
struct TPlanCase
{
    const char* name;
    std::function<void(TStudyApp&, TSTFLeafInfo&, QList<TSTFLeafInfo*>&)> make;
    TStudyFillParams params;
    const char* expected;
    const char* categories = nullptr; // expected "Name/InfoType/Value;..." when set
};

// Reads the study's files as the fill does (null for an unreadable one).
QList<TSTFLeafInfo*> ReadAll(TStudyApp& a, const TSTFLeafInfo& S)
{
    // The result keeps the order and length of the study's file list, with a null in the place of
    // an unreadable file, so positions in the two lists still match.
    QList<TSTFLeafInfo*> files;
    for (const TLeafInfo* l : S.STFLeafInfoList)
        files << a.parser.ParseSTFLeafInfo(l->url, false);
    return files;
}

// AppendAll set gives the cumulative view and cleared the current view. Activity together with
// Sequences limits the fill to the named sequences.
TStudyFillParams Params(bool appendAll, bool nest, bool activity = false, QStringList seqs = {})
{
    TStudyFillParams p;
    p.AppendAll = appendAll;
    p.Nest = nest;
    p.Activity = activity;
    p.Sequences = seqs;
    return p;
}

// The position in this list gives the order of the sections; a tag that is not in it comes after
// those that are.
const QStringList kTitles = {QStringLiteral("synopsis"), QStringLiteral("study-report-body"),
                             QStringLiteral("Study Documents")};

// 0000: D1 (synopsis); 0003: D2 replaces D1.
void ReplaceFixture(TStudyApp& a, TSTFLeafInfo& S)
{
    // The documents come first, since the contents below look them up by ID. The operation
    // "replace" with its target is what links D2 to D1.
    a.Doc("0000", "D1");
    a.Doc("0003", "D2", "replace", "0000#D1");
    S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {a.Tag("synopsis")})})
                      << a.StudyFile("0003", "S3", {a.Content("D2", {a.Tag("synopsis")})});
}

} // namespace

TEST(StudyFillPlan, EdgeCases)
{
    const std::vector<TPlanCase> cases = {
        {"replace, cumulative: D2 with D1 as first child",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) { ReplaceFixture(a, S); }, Params(true, true),
         "synopsis:D2(D1)"},
        {"replace, current view: D2 alone",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) { ReplaceFixture(a, S); }, Params(false, true),
         "synopsis:D2"},
        {"one sequence: no nesting", [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) { ReplaceFixture(a, S); },
         Params(true, false), "synopsis:D1,D2"},
        {"append in 0005 under D1",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // An appended document goes below its target, the reverse of a replacement, where the
             // newer document is on top and the older one below it.
             a.Doc("0000", "D1");
             a.Doc("0005", "D3", "append", "0000#D1");
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {a.Tag("synopsis")})})
                               << a.StudyFile("0005", "S5", {a.Content("D3", {a.Tag("synopsis")})});
         },
         Params(true, true), "synopsis:D1(D3)"},
        {"delete, current view: predecessor gone, delete not shown",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             a.Doc("0000", "D1");
             // K1 is untouched by the deletion, so the section is still there to show that D1 and
             // D4 are both left out.
             a.Doc("0000", "K1");
             a.Doc("0003", "D4", "delete", "0000#D1");
             S.STFLeafInfoList << a.StudyFile("0000", "S0",
                                              {a.Content("D1", {a.Tag("synopsis")}), a.Content("K1", {a.Tag("synopsis")})})
                               << a.StudyFile("0003", "S3", {a.Content("D4", {a.Tag("synopsis")})});
         },
         Params(false, true), "synopsis:K1"},
        {"no tags, block without tags: Study Documents",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             a.Doc("0000", "D1");
             a.Doc("0000", "D2");
             // The block is there but has no tags, so D2 ends in the same section as D1, which has
             // no block at all.
             TSTFContentBlock* block = a.app().Own<TSTFContentBlock>();
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {}), a.Content("D2", {}, block)});
         },
         Params(true, true), "Study Documents:D1,D2"},
        {"no own tags, block with tags: the block's tag",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             a.Doc("0000", "D1");
             TSTFContentBlock* block = a.app().Own<TSTFContentBlock>();
             // The content has no tag of its own, so the one of the block around it decides the
             // section.
             block->STFFileTagList << a.Tag("study-report-body");
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {}, block)});
         },
         Params(true, true), "study-report-body:D1"},
        {"equal tags, other property counts: two sections",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // The number of properties separates the sections, but not the documents inside them:
             // the two tags give two synopsis sections, and each of these lists both D1 and D2.
             a.Doc("0000", "D1");
             a.Doc("0000", "D2");
             S.STFLeafInfoList << a.StudyFile("0000", "S0",
                                              {a.Content("D1", {a.Tag("synopsis", "ich", 0)}),
                                               a.Content("D2", {a.Tag("synopsis", "ich", 1)})});
         },
         Params(true, true), "synopsis:D1,D2 | synopsis:D1,D2"},
        {"tag outside the title list sorts last",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // D1 stands first in the file, yet its section comes second: "study-report-body" is
             // in the title list and "zz-unknown" is not.
             a.Doc("0000", "D1");
             a.Doc("0000", "D2");
             S.STFLeafInfoList << a.StudyFile("0000", "S0",
                                              {a.Content("D1", {a.Tag("zz-unknown")}),
                                               a.Content("D2", {a.Tag("study-report-body")})});
         },
         Params(true, true), "study-report-body:D2 | zz-unknown:D1"},
        {"unreadable newest file: the other files are read",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // The list read here is the file of 0000 followed by a null, and the null must
             // neither stop the merge nor hide D1.
             a.Doc("0000", "D1");
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {a.Tag("synopsis")})})
                               << a.StudyFile("0003", "S3", {}, false);
         },
         Params(true, true), "synopsis:D1"},
        {"activity of 0000: the 0003 file is left out, one Study Documents category",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) { ReplaceFixture(a, S); },
         Params(true, true, true, {QStringLiteral("0000")}), "synopsis:D1",
         "Study Documents/Study Documents/Study Documents"},
        {"activity of both: nested whatever else",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) { ReplaceFixture(a, S); },
         Params(true, true, true, {QStringLiteral("0000"), QStringLiteral("0003")}), "synopsis:D2(D1)"},
        {"activity: categories of the newest file alone",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // The 0003 file has a category but no documents. The categories come from it alone,
             // so "old" is dropped, while D1 of the older file still appears in the plan.
             a.Doc("0000", "D1");
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {a.Tag("synopsis")})}, true,
                                              {a.Category("old", "x", "1")})
                               << a.StudyFile("0003", "S3", {}, true, {a.Category("new", "y", "2")});
         },
         Params(true, true, true, {QStringLiteral("0000"), QStringLiteral("0003")}), "synopsis:D1", "new/y/2"},
        {"study trees: categories of every file, newest first",
         [](TStudyApp& a, TSTFLeafInfo& S, QList<TSTFLeafInfo*>&) {
             // Taken from 0003 first, then 0000: "new" is added, then "old", and the second "new"
             // with equal name, type and value is not repeated. This gives "new/y/2;old/x/1".
             a.Doc("0000", "D1");
             S.STFLeafInfoList << a.StudyFile("0000", "S0", {a.Content("D1", {a.Tag("synopsis")})}, true,
                                              {a.Category("old", "x", "1"), a.Category("new", "y", "2")})
                               << a.StudyFile("0003", "S3", {}, true, {a.Category("new", "y", "2")});
         },
         Params(true, true), "synopsis:D1", "new/y/2;old/x/1"},
    };
    for (const TPlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has an application and a study of its own, so documents with the same ID in
        // different cases do not meet.
        TStudyApp a;
        TSTFLeafInfo S;
        QList<TSTFLeafInfo*> unused;
        c.make(a, S, unused);
        // The steps depend on their order. The merge puts the contents and categories of the files
        // into the study, and the plan then refers to those contents by position.
        MergeStudyContents(&S, ReadAll(a, S), c.params, &a.app());
        const std::vector<TStudyPlanSection> plan = PlanStudySections(&S, kTitles, c.params, &a.app());
        EXPECT_EQ(PlanText(&S, plan), QString::fromUtf8(c.expected));
        // A case without an expected category text leaves the categories unchecked.
        if (c.categories) {
            QStringList got;
            for (const TSTFCategory* x : S.STFCategoryList)
                got << x->Name + '/' + x->InfoType + '/' + x->Value;
            EXPECT_EQ(got.join(';'), QString::fromUtf8(c.categories));
        }
    }
}

// ---------------------------------------------------------------- trees

namespace {

// The application is the base class, so it exists before the trees and is destroyed after them,
// and the node records can point into it throughout.
struct TStudyTrees : TStudyApp
{
    TVirtualStringTree outline, category;
    THeadlessMainWindowServices services;
    TStudyViewHandlers h;
    PVirtualNode root = nullptr;

    explicit TStudyTrees(const QString& region = QStringLiteral("eu")) : TStudyApp(region)
    {
        // The record type is set before any node is added, since Add writes into the record
        // straight away. The root is given the application, from which its text and image are
        // worked out.
        outline.SetNodeDataType<TItemNodeInfo>();
        category.SetNodeDataType<TItemNodeInfo>();
        h.Parser = &parser;
        h.Services = &services;
        h.ProcessEvents = false;
        h.Bind(&outline, true);
        h.Bind(&category, false);
        root = Add(&outline, nullptr, ntApplication);
        Rec(root)->AppInfo = &app();
    }
    TItemNodeInfo* Rec(PVirtualNode n, TVirtualStringTree* t = nullptr)
    {
        return (t ? t : &outline)->GetNodeData<TItemNodeInfo>(n);
    }
    PVirtualNode Add(TVirtualStringTree* t, PVirtualNode parent, TNodeType type)
    {
        const PVirtualNode n = t->AddChild(parent);
        t->GetNodeData<TItemNodeInfo>(n)->NodeType = type;
        return n;
    }
    PVirtualNode Section(PVirtualNode parent, const QString& tag, const QString& title = QString())
    {
        const PVirtualNode n = Add(&outline, parent, ntSection);
        TSectionInfo* s = app().Own<TSectionInfo>();
        s->TagName = tag;
        // Without a title the tag serves as the text of the section.
        s->CompositeName = title.isEmpty() ? tag : title;
        Rec(n)->SectionInfo = s;
        return n;
    }
    PVirtualNode Composite(PVirtualNode parent, const QString& id, const QList<TSTFCategory*>& cats = {})
    {
        const PVirtualNode n = Add(&outline, parent, ntSTFCompositeSection);
        TSTFLeafInfo* s = app().Own<TSTFLeafInfo>();
        s->STFStudyID = id;
        s->STFTitle = QStringLiteral("Study ") + id;
        s->STFCategoryList = cats;
        Rec(n)->STFLeafInfo = s;
        Rec(n)->STFDocContentIndex = -1;
        // The placeholder gives the study a child, so it can be expanded; expanding it is what
        // makes the handlers read its files and put the sections in place.
        parser.AddTempLoadingNode(&outline, n, true);
        return n;
    }
    QString Text(PVirtualNode n, TVirtualStringTree* t = nullptr)
    {
        return (t ? t : &outline)->GetText(n, 0);
    }
    // "A[[x] 1:<s1> Study s1]" for every node below node.
    QString Shape(TVirtualStringTree* t, PVirtualNode node)
    {
        QStringList parts;
        // Goes through the children in order and calls itself for those that have children.
        // Brackets appear just around children, so a node without any is its text alone.
        for (PVirtualNode c = t->GetFirstChild(node); c; c = t->GetNextSibling(c)) {
            QString s = Text(c, t);
            if (t->GetNodeData<TItemNodeInfo>(c)->NodeType != ntTempLoading && t->ChildCount(c) > 0)
                s += '[' + Shape(t, c) + ']';
            parts << s;
        }
        return parts.join(',');
    }
};

} // namespace

TEST(StudyCategoryTree, CategoriesInLastToFirstOrderAndMergedStudies)
{
    TStudyTrees f;
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode sec = f.Section(m5, QStringLiteral("m5-3-1"));
    // The first and the last two studies share the category A/x/1, while the second has B/y/2 and
    // A/z/3. Category A therefore needs two detail nodes below one node.
    f.Composite(sec, QStringLiteral("s1"), {f.Category("A", "x", "1")});
    f.Composite(sec, QStringLiteral("s2"), {f.Category("B", "y", "2"), f.Category("A", "z", "3")});
    const PVirtualNode lower = f.Composite(sec, QStringLiteral("abc"), {f.Category("A", "x", "1")});
    const PVirtualNode upper = f.Composite(sec, QStringLiteral("ABC"), {f.Category("A", "x", "1")});
    TLeafInfo* l1 = f.Doc("0000", "STF1");
    TLeafInfo* l2 = f.Doc("0001", "STF2");
    // Each of the two studies gets a different file, so that the merged node can be seen to keep
    // both.
    f.Rec(lower)->STFLeafInfo->STFLeafInfoList << l1;
    f.Rec(upper)->STFLeafInfo->STFLeafInfoList << l2;
    f.h.BuildSTFTreeCategoryView(&f.outline, &f.category);
    const PVirtualNode croot = f.category.GetFirst();
    // A then B; A's details (A, z, 3) then (A, x, 1); "abc" and "ABC" one composite.
    EXPECT_EQ(f.Shape(&f.category, croot),
              QStringLiteral("A[[z] 3[<s2> Study s2],[x] 1[<s1> Study s1,<abc> Study abc]],B[[y] 2[<s2> Study s2]]"));
    // The merged composite holds both files.
    const PVirtualNode detailX = f.category.GetNextSibling(f.category.GetFirstChild(f.category.GetFirstChild(croot)));
    // The merged study comes last below this detail, after s1. It shows the identifier "abc" of
    // the study that was added first, and its files are in the order in which the studies were
    // added.
    const PVirtualNode merged = f.category.GetLastChild(detailX);
    EXPECT_EQ(f.Rec(merged, &f.category)->STFLeafInfo->STFLeafInfoList, (QList<TLeafInfo*>{l1, l2}));
}

TEST(StudyCategoryTree, WithoutCategoriesOneStudyDocumentsNodeHoldsTheNodeExtensions)
{
    TStudyTrees f;
    const PVirtualNode m4 = f.Section(f.root, QStringLiteral("m4-2-stud"));
    // This study has no categories, and the expected tree has no row for it.
    f.Composite(m4, QStringLiteral("tx-1"));
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode ext = f.Section(m5, QStringLiteral("node-extension"), QStringLiteral("Extension study"));
    const PVirtualNode leaf = f.Add(&f.outline, ext, ntLeaf);
    // The leaf is shown by its title and sequence, so "E1" of sequence 0000 reads "E1
    // title<0000>".
    f.Rec(leaf)->LeafInfo = f.Doc("0000", "E1");
    f.h.BuildSTFTreeCategoryView(&f.outline, &f.category);
    EXPECT_EQ(f.Shape(&f.category, f.category.GetFirst()),
              QStringLiteral("Study Documents[Study Documents[Extension study[E1 title<0000>]]]"));
}

TEST(StudyCategoryTree, NodeExtensionSectionsOnlyUnderStudyDocuments)
{
    TStudyTrees f(QStringLiteral("us"));
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    // With one real category present, the tree has no "Study Documents" branch for the extension
    // section to go to.
    f.Composite(m5, QStringLiteral("s1"), {f.Category("A", "x", "1")});
    f.Section(m5, QStringLiteral("node-extension"), QStringLiteral("Extension"));
    f.h.BuildSTFTreeCategoryView(&f.outline, &f.category);
    // "us" has no node-extension studies; a category of its own is not "Study Documents" either.
    EXPECT_EQ(f.Shape(&f.category, f.category.GetFirst()), QStringLiteral("A[[x] 1[<s1> Study s1]]"));
}

TEST(StudyList, RowsPerRegion)
{
    struct TCase
    {
        const char* region;
        QStringList expected;
    };
    const std::vector<TCase> cases = {
        {"eu", {"tx-1|Study tx-1|Nonclinical", "node-extension|Ext m4|Nonclinical", "st-1|Study st-1|Clinical",
                "node-extension|Ext m5|Clinical"}},
        {"us", {"tx-1|Study tx-1|Nonclinical", "st-1|Study st-1|Clinical"}},
        {"th", {"tx-1|Study tx-1|Nonclinical", "node-extension|Ext m4|Nonclinical", "st-1|Study st-1|Clinical",
                "node-extension|Ext m5|Clinical"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.region);
        TStudyTrees f(QString::fromLatin1(c.region));
        const PVirtualNode m4 = f.Section(f.root, QStringLiteral("m4-2-stud"));
        f.Composite(m4, QStringLiteral("tx-1"));
        const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
        f.Composite(m5, QStringLiteral("st-1"));
        // The extension sections are added after both studies, yet the rows follow the order of
        // the tree: within module 4 and then module 5, the study comes before the extension.
        f.Section(m4, QStringLiteral("node-extension"), QStringLiteral("Ext m4"));
        f.Section(m5, QStringLiteral("node-extension"), QStringLiteral("Ext m5"));
        TObjectList<TStudyListItem> rows;
        f.h.FillStudyListItems(&f.outline, rows);
        QStringList got;
        // For an extension row the identifier is the tag of the section and the title is its
        // composite name. The type follows the module: nonclinical for m4, clinical for m5.
        for (int i = 0; i < rows.Count(); ++i)
            got << rows[i]->StudyID + '|' + rows[i]->StudyTitle + '|' + rows[i]->StudyType;
        EXPECT_EQ(got, c.expected);
        // This stops the test before row 0 is used, should the list be empty.
        ASSERT_GT(rows.Count(), 0);
        // The node and the record kept in a row must belong together, as either can be used to get
        // back to the study.
        EXPECT_EQ(f.Rec(rows[0]->studyNode), rows[0]->itemNodeInfo);
    }
}

TEST(StudyCrossReferences, SameFileOnOtherLeavesOnlyNeverItself)
{
    TStudyTrees f;
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    TLeafInfo* a = f.Doc("0000", "A");
    TLeafInfo* b = f.Doc("0001", "B");
    // Giving b the url of a makes them two documents that share one file. C keeps its own url and
    // must not appear in any list.
    b->url = a->url;
    TLeafInfo* c = f.Doc("0001", "C");
    const PVirtualNode na = f.Add(&f.outline, m5, ntLeaf);
    f.Rec(na)->LeafInfo = a;
    const PVirtualNode nb = f.Add(&f.outline, m5, ntLeaf);
    f.Rec(nb)->LeafInfo = b;
    const PVirtualNode nb2 = f.Add(&f.outline, m5, ntLeaf); // the same leaf again
    f.Rec(nb2)->LeafInfo = b;
    const PVirtualNode nc = f.Add(&f.outline, m5, ntLeaf);
    f.Rec(nc)->LeafInfo = c;
    QList<PItemNodeInfo> list;
    f.h.BuildStudyViewCRList(&f.outline, list, f.Rec(na));
    // The leaf b is on two nodes but is listed once, by the first of them. C has another file, and
    // a is the document being asked about.
    EXPECT_EQ(list, (QList<PItemNodeInfo>{f.Rec(nb)}));
    EXPECT_TRUE(b->referSameFile);
    EXPECT_FALSE(a->referSameFile);
    EXPECT_TRUE(f.Rec(nb)->displayText.startsWith(QStringLiteral(" <")));
    EXPECT_TRUE(f.Rec(nb)->displayText.endsWith('>'));
    // Over the whole tree: each document once, none as its own.
    f.h.BuildStudyViewCRList(&f.outline, list, nullptr);
    // Without a document to ask about, b is listed as the match of a, and a as the match of b.
    EXPECT_EQ(list, (QList<PItemNodeInfo>{f.Rec(nb), f.Rec(na)}));
}

TEST(StudyTreeHandlers, TextsImagesAndOrder)
{
    // Roots.
    {
        TStudyTrees f(QStringLiteral("th"));
        f.app().Caption = QStringLiteral("TH-APP");
        f.app().DrugNames = QStringLiteral("Drug");
        // The root text is the caption, the drug names and the name of the view. The flag set
        // further down replaces the caption in the text, not the caption stored in the
        // application.
        EXPECT_EQ(f.Text(f.root), QStringLiteral("TH-APP Drug - ") + TDmParse::LangText(QStringLiteral("ectd.current.view")));
        EXPECT_EQ(f.h.StateImage(&f.outline, f.root), 58);
        // While the outline is built the root reads as loading; the caption is left alone.
        *f.h.BuildingStudyView = true;
        EXPECT_TRUE(f.Text(f.root).startsWith(TDmParse::LangText(QStringLiteral("str.loading.please")) + " Drug"));
        *f.h.BuildingStudyView = false;
        EXPECT_EQ(f.app().Caption, QStringLiteral("TH-APP"));
    }
    {
        TStudyTrees f(QStringLiteral("jp"));
        // This application has no caption, so the default text of the tree takes its place, and
        // without drug names the dash follows directly.
        f.outline.SetDefaultText(QStringLiteral("Node"));
        EXPECT_EQ(f.Text(f.root), QStringLiteral("Node - ") + TDmParse::LangText(QStringLiteral("ectd.current.view")));
        EXPECT_EQ(f.h.StateImage(&f.outline, f.root), 42);
    }
    TStudyTrees f;
    const PVirtualNode m4 = f.Section(f.root, QStringLiteral("m4-2-stud"));
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode ext = f.Section(m5, QStringLiteral("node-extension"));
    const PVirtualNode c4 = f.Composite(m4, QStringLiteral("tx"));
    const PVirtualNode up = f.Composite(m5, QStringLiteral("ABC"));
    const PVirtualNode low = f.Composite(m5, QStringLiteral("abc"));
    // The image of a study depends on its module, with one for module 4 and another for module 5;
    // a node-extension section has a third.
    EXPECT_EQ(f.h.StateImage(&f.outline, c4), 51);
    EXPECT_EQ(f.h.StateImage(&f.outline, up), 30);
    EXPECT_EQ(f.h.StateImage(&f.outline, ext), 46);
    EXPECT_EQ(f.Text(up), QStringLiteral("<ABC> Study ABC"));
    // Composite order: "ABC" first ascending, "abc" first descending.
    EXPECT_EQ(CompareStudyKeys(QStringLiteral("abc"), QStringLiteral("ABC")), -1);
    EXPECT_EQ(CompareStudyKeys(QStringLiteral("ABC"), QStringLiteral("abc")), 1);
    // The first different letter decides, whatever the case rule does with equal words; in the
    // next check the shorter key comes first when it is the start of the longer one.
    EXPECT_EQ(CompareStudyKeys(QStringLiteral("abc"), QStringLiteral("abd")), -1);
    EXPECT_EQ(CompareStudyKeys(QStringLiteral("ab"), QStringLiteral("abc")), -1);

    // A study with its documents: sections, red unknown tag, leaf orders.
    TLeafInfo* d1 = f.Doc("0000", "D1");
    d1->url = QStringLiteral("/data/app/0000/m5/b-file.pdf");
    TLeafInfo* d2 = f.Doc("0000", "D2");
    d2->url = QStringLiteral("/data/app/0000/m5/a-file.pdf");
    TSTFLeafInfo* S = f.Rec(low)->STFLeafInfo;
    TSTFDocContent* k1 = f.Content("D1", {f.Tag("zz-unknown", "Study Documents")});
    k1->title = QStringLiteral("Zeta");
    TSTFDocContent* k2 = f.Content("D2", {f.Tag("zz-unknown", "Study Documents")});
    k2->title = QStringLiteral("alpha");
    k1->STFFileTagList[0]->STFFileTagIndexInAll = 9999;
    // The file is added before the expansion below, because that is when the study's files are
    // read.
    S->STFLeafInfoList << f.StudyFile("0000", "S0", {k1, k2});
    f.outline.SetExpanded(low, true);
    const PVirtualNode section = f.outline.GetFirstChild(low);
    ASSERT_TRUE(section);
    EXPECT_EQ(f.Rec(section)->NodeType, ntSTFSection);
    EXPECT_EQ(f.Text(section), QStringLiteral("zz-unknown"));
    TVTCanvas canvas;
    bool defaultDraw = true;
    // The handler changes just the colour of the canvas and leaves defaultDraw set, so the tree
    // still draws the text itself.
    f.h.VSTSTFDrawText(&f.outline, canvas, section, 0, f.Text(section), QRect(), defaultDraw);
    EXPECT_EQ(canvas.FontColor, QColor(255, 0, 0));
    EXPECT_TRUE(defaultDraw);
    const PVirtualNode a = f.outline.GetFirstChild(section);
    const PVirtualNode b = f.outline.GetNextSibling(a);
    ASSERT_TRUE(a && b);
    // The title of the content, "Zeta", is shown instead of the title of the document, "D1 title",
    // followed by the sequence.
    EXPECT_EQ(f.Text(a), QStringLiteral("Zeta<0000>"));
    EXPECT_EQ(f.h.NormalImage(&f.outline, a), 2); // pdf
}

TEST(StudyTreeHandlers, CompositeAndLeafOrderModes)
{
    TStudyTrees f;
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode up = f.Composite(m5, QStringLiteral("ABC"));
    const PVirtualNode low = f.Composite(m5, QStringLiteral("abc"));
    const PVirtualNode other = f.Composite(m5, QStringLiteral("abd"));
    TConfigItem* config = f.services.ConfigItem();
    struct TCase
    {
        int orderFor;
        PVirtualNode a, b;
        int sign;
    };
    // Order 0 is ascending and 1 descending, and each pair turns round between them. "abc" comes
    // before "abd" when ascending. Keys that differ only in case go opposite to CompareStudyKeys,
    // which returns -1 for "abc" against "ABC", while the ascending order here puts "ABC" first.
    const std::vector<TCase> cases = {{0, up, low, -1}, {0, low, up, 1}, {1, up, low, 1}, {1, low, up, -1},
                                      {0, low, other, -1}, {1, low, other, 1}};
    for (const TCase& c : cases) {
        // Both settings are written for each case, so that no case depends on the one before.
        config->OrderItemOfStudies = 0;
        config->OrderForStudies = c.orderFor;
        const int r = f.h.CompareNodes(&f.outline, c.a, c.b);
        // The result is reduced to its sign, since a comparison promises no particular size.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << f.Text(c.a).toStdString() << " vs " << f.Text(c.b).toStdString()
                                                       << " orderFor " << c.orderFor;
    }
    // Leaves: default by content position, by file name, by title.
    TLeafInfo* d1 = f.Doc("0000", "D1");
    d1->url = QStringLiteral("/x/b-file.pdf");
    TLeafInfo* d2 = f.Doc("0000", "D2");
    d2->url = QStringLiteral("/x/a-file.pdf");
    TSTFDocContent* k1 = f.Content("D1", {f.Tag("synopsis")});
    k1->title = QStringLiteral("Zeta");
    TSTFDocContent* k2 = f.Content("D2", {f.Tag("synopsis")});
    k2->title = QStringLiteral("alpha");
    f.Rec(low)->STFLeafInfo->STFLeafInfoList << f.StudyFile("0000", "S0", {k1, k2});
    f.outline.SetExpanded(low, true);
    const PVirtualNode a = f.outline.GetFirstChild(f.outline.GetFirstChild(low));
    const PVirtualNode b = f.outline.GetNextSibling(a);
    ASSERT_TRUE(a && b);
    // Leaf a is "Zeta" in b-file.pdf, and leaf b is "alpha" in a-file.pdf. By position a is first,
    // by file name it is second. By title it is second as well, which needs a comparison that
    // ignores case, since a capital Z has a lower code than a small a.
    const std::vector<std::pair<TOrderOfLeafType, int>> leafCases = {{oltDefault, -1}, {oltFileName, 1}, {oltLeafTitle, 1}};
    for (const auto& [order, sign] : leafCases) {
        config->OrderOfLeafType = order;
        const int r = f.h.CompareNodes(&f.outline, a, b);
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, sign) << int(order);
    }
}

TEST(StudyTreeHandlers, CurrentViewHidesReplacedDocumentsAndFreedNodesLeaveNoPointer)
{
    TStudyTrees f;
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode study = f.Composite(m5, QStringLiteral("st"));
    TSTFLeafInfo* S = f.Rec(study)->STFLeafInfo;
    // D2 of sequence 0003 replaces D1 of 0000, so the study has one current and one replaced
    // document.
    ReplaceFixture(f, *S);
    // Cumulative: D2 with D1 below it.
    f.h.IsCurrentViewChecked = [] { return false; };
    f.outline.SetExpanded(study, true);
    const PVirtualNode section = f.outline.GetFirstChild(study);
    ASSERT_TRUE(section);
    const PVirtualNode n2 = f.outline.GetFirstChild(section);
    ASSERT_TRUE(n2);
    EXPECT_EQ(f.Text(n2), QStringLiteral("D2 title<0003>"));
    const PVirtualNode n1 = f.outline.GetFirstChild(n2);
    ASSERT_TRUE(n1);
    EXPECT_EQ(f.Text(n1), QStringLiteral("D1 title<0000>"));
    // The current view hides the replaced D1 in the outline.
    f.h.IsCurrentViewChecked = [] { return true; };
    EXPECT_TRUE(f.h.HiddenInCurrentView(&f.outline, n1));
    EXPECT_FALSE(f.h.HiddenInCurrentView(&f.outline, n2));
    // The nodes were set up while the callback still answered "cumulative". They are initialised
    // again so that the new answer reaches their visible state.
    f.outline.ReinitNode(n1, false);
    f.outline.ReinitNode(n2, false);
    EXPECT_FALSE(f.outline.IsVisible(n1));
    EXPECT_TRUE(f.outline.IsVisible(n2));
    // Each sequence lists its own copy of the record, pointing at the node.
    auto copyOf = [&](TLeafInfo* leaf) -> PItemNodeInfo {
        // The list of the sequence also has the plain leaf record that Doc made, so the search
        // asks for the study leaf type and for this study.
        for (PItemNodeInfo x : leaf->SubmInfo->ItemNodeInfoList)
            if (x->NodeType == ntSTFLeaf && x->STFLeafInfo == S)
                return x;
        return nullptr;
    };
    PItemNodeInfo c1 = copyOf(f.docs.value("D1"));
    ASSERT_TRUE(c1);
    // The copy leads from the sequence back to the node in the tree, so it must be cleared when
    // that node is freed.
    EXPECT_EQ(c1->BelongToNode, n1);
    // A reset frees the nodes; the copies no longer point at them.
    ResetSTFCompositeNodes(&f.outline, f.parser);
    EXPECT_EQ(c1->BelongToNode, nullptr);
    EXPECT_EQ(copyOf(f.docs.value("D2"))->BelongToNode, nullptr);
    // In its place the placeholder with the loading text and "...".
    const PVirtualNode placeholder = f.outline.GetFirstChild(study);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(f.outline.GetNodeData<TItemNodeInfo>(placeholder)->NodeType, ntTempLoading);
    EXPECT_EQ(f.Text(placeholder), TDmParse::LangText(QStringLiteral("str.loading")) + QStringLiteral("..."));
    // The second fill reuses the copies (one per study and content).
    f.outline.SetExpanded(study, false);
    f.outline.SetExpanded(study, true);
    // Counts the records of this study in the sequence of D1. If the second fill added new ones
    // instead of using those present, the count would be 2.
    int copies = 0;
    for (PItemNodeInfo x : f.docs.value("D1")->SubmInfo->ItemNodeInfoList)
        copies += x->NodeType == ntSTFLeaf && x->STFLeafInfo == S;
    EXPECT_EQ(copies, 1);
}

TEST(StudyTreeHandlers, DoubleClickAndEnterOpenAStudyWithoutTogglingIt)
{
    TStudyTrees f;
    const PVirtualNode m5 = f.Section(f.root, QStringLiteral("m5-3-clin"));
    const PVirtualNode study = f.Composite(m5, QStringLiteral("st"));
    int opened = 0;
    // The counter goes up just for a study node, so a call with some other record would show as a
    // missing count.
    f.h.OpenDocFile = [&](PItemNodeInfo r) { opened += r->NodeType == ntSTFCompositeSection; };
    // The key and double-click handlers are called below without a node, so the study is given to
    // them as the focused node.
    f.outline.SetFocusedNode(study);
    // Character 13 is the carriage return that the Enter key sends. It is passed by reference,
    // which lets the handler clear it and so stop the tree from acting on it.
    QChar enter(13);
    f.outline.OnKeyPress(&f.outline, enter);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(enter.isNull()); // swallowed
    EXPECT_FALSE(f.outline.Expanded(study));
    // The tree asks this before a double click changes a node; the answer true keeps the study as
    // it is while the click opens it.
    EXPECT_TRUE(f.outline.OnDblClickKeepsExpansion(&f.outline, study));
    f.outline.OnDblClick(&f.outline);
    EXPECT_EQ(opened, 2);
    // Nothing is left to refuse the next expansion.
    EXPECT_TRUE(f.outline.SetExpanded(study, true));
    // The refusal itself.
    *f.h.isDblClickOnSTFComposite = true;
    bool allowed = true;
    // No node is passed, so the refusal here rests on the flag alone. The flag is cleared by the
    // refusal, which means that one double click blocks one change and not the next.
    f.h.VSTSTFCategoryViewCollapsing(&f.category, nullptr, allowed);
    EXPECT_FALSE(allowed);
    EXPECT_FALSE(*f.h.isDblClickOnSTFComposite);
}

TEST(StudyOutlineBuild, EmptyApplicationLeavesNoRootAndStudiesAreCopied)
{
    TStudyTrees f;
    TVirtualStringTree toc, seqs, outline;
    toc.SetNodeDataType<TItemNodeInfo>();
    seqs.SetNodeDataType<TItemNodeInfo>();
    outline.SetNodeDataType<TItemNodeInfo>();
    // These trees are separate from those of the fixture and have the shape of a table of
    // contents: application, current node, then sections with leaves.
    const PVirtualNode troot = f.Add(&toc, nullptr, ntApplication);
    const PVirtualNode current = f.Add(&toc, troot, ntCurrent);
    const PVirtualNode m1 = f.Add(&toc, current, ntSection);
    TSectionInfo* s1 = f.app().Own<TSectionInfo>();
    s1->TagName = QStringLiteral("m1-eu");
    toc.GetNodeData<TItemNodeInfo>(m1)->SectionInfo = s1;
    toc.GetNodeData<TItemNodeInfo>(f.Add(&toc, m1, ntLeaf))->LeafInfo = f.Doc("0000", "COVER");
    f.h.BuildSTFViewTree(&toc, &seqs, &outline);
    // Module 1 has nothing but a cover document, so the build takes its own root away again and
    // leaves the tree empty.
    EXPECT_EQ(outline.GetFirst(), nullptr);
    // A study tagging file in module 5.
    const PVirtualNode m5 = f.Add(&toc, current, ntSection);
    TSectionInfo* s5 = f.app().Own<TSectionInfo>();
    s5->TagName = QStringLiteral("m5-3-clin");
    toc.GetNodeData<TItemNodeInfo>(m5)->SectionInfo = s5;
    TLeafInfo* stf = f.StudyFile("0000", "STF", {});
    // StudyFile does not set the version, and this mark is what makes the leaf count as a study
    // tagging file when the outline is built.
    stf->application_version = QStringLiteral("STF 2.2");
    // The table holds pointers, so this changes the very record that the parser will return during
    // the build.
    f.parser.Files.value(stf->url)->STFStudyID = QStringLiteral("ST-1");
    toc.GetNodeData<TItemNodeInfo>(f.Add(&toc, m5, ntLeaf))->LeafInfo = stf;
    f.h.BuildSTFViewTree(&toc, &seqs, &outline);
    ASSERT_TRUE(outline.GetFirst());
    EXPECT_FALSE(f.h.Is33);
    const PVirtualNode om5 = outline.GetFirstChild(outline.GetFirst());
    ASSERT_TRUE(om5);
    const PVirtualNode comp = outline.GetFirstChild(om5);
    ASSERT_TRUE(comp);
    EXPECT_EQ(outline.GetNodeData<TItemNodeInfo>(comp)->NodeType, ntSTFCompositeSection);
}

TEST(StudyTreeHandlers, TableOfContentsFillSkipsAnUnreadableFileToo)
{
    TStudyTrees f;
    TVirtualStringTree toc;
    toc.SetNodeDataType<TItemNodeInfo>();
    TTocTreeHandlers th;
    th.Parser = &f.parser;
    th.Services = &f.services;
    th.IsCurrentViewChecked = [] { return false; };
    const PVirtualNode root = f.Add(&toc, nullptr, ntApplication);
    const PVirtualNode study = f.Add(&toc, root, ntSTFCompositeSection);
    TSTFLeafInfo* S = f.app().Own<TSTFLeafInfo>();
    toc.GetNodeData<TItemNodeInfo>(study)->STFLeafInfo = S;
    f.parser.AddTempLoadingNode(&toc, study, true);
    f.Doc("0000", "D1");
    // The second file has no entry in the parser, so the fill gets a null for it and must still
    // show D1 from the first.
    S->STFLeafInfoList << f.StudyFile("0000", "S0", {f.Content("D1", {f.Tag("synopsis")})})
                       << f.StudyFile("0003", "S3", {}, false);
    // Called directly, as the handlers are not bound to the tree yet; they are bound further down,
    // before the children are deleted.
    th.ExpandSTFComposite(&toc, study);
    const PVirtualNode section = toc.GetFirstChild(study);
    ASSERT_TRUE(section);
    const PVirtualNode leaf = toc.GetFirstChild(section);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(StudyDocOf(toc.GetNodeData<TItemNodeInfo>(leaf)), f.docs.value("D1"));
    // Freeing the composite's children leaves no pointer to them in the sequence's copy.
    th.Bind(&toc);
    PItemNodeInfo copy = nullptr;
    for (PItemNodeInfo x : f.docs.value("D1")->SubmInfo->ItemNodeInfoList)
        if (x->NodeType == ntSTFLeaf)
            copy = x;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->BelongToNode, leaf);
    // Deleting the children frees the leaf node, and the bound handlers must then clear the
    // pointer in the copy, which lives on in the sequence.
    toc.DeleteChildren(study);
    EXPECT_EQ(copy->BelongToNode, nullptr);
}

TEST(StudyTreeHandlers, ActivityCompositeReadsOnlyTheActivitysSequences)
{
    TStudyTrees f;
    // The study passed in is not used again. What matters is that the call leaves the documents
    // and both study files in the application.
    ReplaceFixture(f, *f.app().Own<TSTFLeafInfo>()); // the documents and study files of 0000 and 0003
    // An activity tree of 0000 alone: its root refers to an application holding only 0000.
    TApplicationInfo activity;
    auto member = std::make_unique<TSubmissionInfo>();
    member->SequenceNumber = QStringLiteral("0000");
    activity.AddToSubmissionList(member);
    TVirtualStringTree av;
    av.SetNodeDataType<TItemNodeInfo>();
    const PVirtualNode root = f.Add(&av, nullptr, ntCurrent);
    // The root carries the smaller application, and this is where the sequences of the activity
    // come from; the study itself still lists the files of both sequences.
    av.GetNodeData<TItemNodeInfo>(root)->AppInfo = &activity;
    const PVirtualNode study = f.Add(&av, root, ntSTFCompositeSection);
    TSTFLeafInfo* S = f.app().Own<TSTFLeafInfo>();
    // The study files are found in docs because StudyFile makes them through Doc.
    for (const char* id : {"S0", "S3"})
        S->STFLeafInfoList << f.docs.value(id);
    av.GetNodeData<TItemNodeInfo>(study)->STFLeafInfo = S;
    f.parser.AddTempLoadingNode(&av, study, true);

    ASSERT_TRUE(f.h.ExpandActivityComposite(&av, study, true));
    const PVirtualNode section = av.GetFirstChild(study);
    ASSERT_TRUE(section);
    EXPECT_EQ(av.GetNodeData<TItemNodeInfo>(section)->NodeType, ntSTFSection);
    QStringList docs;
    // GetNext goes on through the nodes in tree order, below the leaves too, so D2 would be found
    // whether it stood beside D1 or around it.
    for (PVirtualNode n = av.GetFirstChild(section); n; n = av.GetNext(n))
        if (const TItemNodeInfo* r = av.GetNodeData<TItemNodeInfo>(n); r->NodeType == ntSTFLeaf)
            docs << StudyDocOf(r)->ID;
    // The file of 0003 is not read, so D2 is absent and D1 is not treated as replaced.
    EXPECT_EQ(docs, QStringList{QStringLiteral("D1")});
    EXPECT_TRUE(S->GotDetailInfo);
    // Filled once: a second expansion has nothing to fill.
    EXPECT_FALSE(f.h.ExpandActivityComposite(&av, study, true));
    av.Clear();
}
