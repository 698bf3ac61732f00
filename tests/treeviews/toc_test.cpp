// The table-of-contents tree over the sample applications, opened through
// the main window offscreen: texts, icons, order, lazy content, hints,
// painting and the node tests.
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/tocexports.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function with internal linkage, and the call below would not link.
TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm);

namespace {

// Gives access to the node's record for reading and for setting up nodes by hand. The trees built
// in these tests call SetNodeDataType<TItemNodeInfo>() before their first AddChild, which this
// typed access depends on.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

// Fixture with a main window but no application opened yet. Tests call Open for a sample, or work
// on the bare window, as the reopen list test does. The handlers are mostly called directly with a
// tree and a node, so no event loop or visible window is needed.
class TocTest : public ::testing::Test
{
protected:
    // The data folder is emptied before the window is created, so settings left by an earlier test
    // cannot reach this one. Messages are recorded and answered with OK, which keeps a modal
    // dialog from blocking the run.
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        SetMainMessageDlgHook([this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            Messages.append(msg);
            return mrOk;
        });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Tree = Frm->VSTeCTDTOC->Tree();
        H = Frm->TocHandlers.get();
    }
    // Tree and H point into the window and dangle after the reset. The hook is removed after the
    // window, so a message raised during destruction is still caught.
    void TearDown() override
    {
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    void Open(const char* sample)
    {
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QLatin1Char('/') + QLatin1String(sample));
        ASSERT_NE(Tree->GetFirst(), nullptr);
    }
    // Returns the direct children in sibling order. Under the root of a whole application, index 0
    // is the current view and index 1 the first sequence, which is why many tests take at(1).
    QList<PVirtualNode> Children(PVirtualNode n) const
    {
        QList<PVirtualNode> list;
        for (PVirtualNode c = Tree->GetFirstChild(n); c; c = Tree->GetNextSibling(c))
            list.append(c);
        return list;
    }
    PVirtualNode FindText(const QString& text, PVirtualNode under = nullptr)
    {
        for (PVirtualNode n = under ? Tree->GetFirstChild(under) : Tree->GetFirst(); n; n = Tree->GetNext(n)) {
            if (under && Tree->GetParent(n) == Tree->GetParent(under))
                break;
            if (H->NodeText(Tree, n).startsWith(text))
                return n;
        }
        return nullptr;
    }

    // Texts passed to the message hook, in order. Opening does not clear them, so a test that
    // opens several folders has to do it.
    QStringList Messages;
    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Tree = nullptr;
    TTocTreeHandlers* H = nullptr;
};

// ---------------------------------------------------------------- open and first levels

struct TRegionCase
{
    const char* Sample;
    const char* Region;
    // State image expected on the root node, 40 for the eu sample and 39 for the us sample.
    int Flag;
    // Number of sequence nodes. The root has one child more, for the current view: 4 sequences
    // make 5 children.
    int Sequences;
};

class TocRegionTest : public TocTest, public ::testing::WithParamInterface<TRegionCase>
{
};

// Runs once for each sample listed below. It first checks the root and its direct children, then
// walks the entire tree for rules that hold at any depth.
TEST_P(TocRegionTest, ApplicationCurrentViewAndSequencesInOrder)
{
    const TRegionCase c = GetParam();
    Open(c.Sample);
    const PVirtualNode root = Tree->GetFirst();
    EXPECT_EQ(Frm->Parser()->ApplicationInfo->Region, QLatin1String(c.Region));
    EXPECT_EQ(H->StateImage(Tree, root), c.Flag);
    EXPECT_FALSE(H->NodeText(Tree, root).isEmpty());
    EXPECT_EQ(Frm->AppDisplayInfo(), H->NodeText(Tree, root));

    const QList<PVirtualNode> top = Children(root);
    ASSERT_EQ(top.size(), 1 + c.Sequences);
    EXPECT_EQ(Rec(Tree, top[0])->NodeType, ntCurrent);
    EXPECT_EQ(H->NodeText(Tree, top[0]), TDmParse::LangText(QStringLiteral("ectd.current.view")));
    // Starts empty, which sorts before any sequence number. The comparison is strict, so a
    // repeated number fails as well as a wrong order; it is made on strings, where "0009" comes
    // before "0010" thanks to the leading zeros.
    QString previous;
    for (int i = 1; i < top.size(); ++i) {
        const TItemNodeInfo* r = Rec(Tree, top[i]);
        ASSERT_EQ(r->NodeType, ntSubmission);
        EXPECT_GT(r->SubmInfo->SequenceNumber, previous) << "sequences oldest first";
        previous = r->SubmInfo->SequenceNumber;
        // Opened: expanded and filled, the placeholder gone.
        EXPECT_TRUE(Tree->Expanded(top[i]));
        EXPECT_EQ(H->StateImage(Tree, top[i]), TreeImage::SequenceOpen);
        for (PVirtualNode ch : Children(top[i]))
            EXPECT_NE(Rec(Tree, ch)->NodeType, ntTempLoading);
    }
    // No placeholder left under an expanded node; every leaf has a document icon.
    int leaves = 0;
    // The walk also reaches nodes below collapsed parents. A placeholder may remain there, since
    // its content is filled on expansion.
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(Tree, n);
        if (r->NodeType == ntTempLoading)
            EXPECT_FALSE(Tree->Expanded(Tree->GetParent(n)));
        // Delete leaves are left out because they have no document icon;
        // LeafTextsIconsAndLifecycle expects -1 for them.
        if (r->NodeType == ntLeaf && r->LeafInfo->operation != QLatin1String("delete")) {
            ++leaves;
            const int image = H->NormalImage(Tree, n);
            // The icon follows the file's address, except that a study tagging file may have an
            // icon of its own.
            EXPECT_TRUE(image == GetImageIndex(r->LeafInfo->url) || image == TreeImage::StudyTaggingFile) << image;
            EXPECT_FALSE(H->NodeText(Tree, n).isEmpty());
        }
        if (r->NodeType == ntSection)
            EXPECT_EQ(H->NormalImage(Tree, n), Tree->Expanded(n) ? TreeImage::SectionOpen : TreeImage::SectionClosed);
    }
    // Without this the checks on leaves would also pass on a tree that has none.
    EXPECT_GT(leaves, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, TocRegionTest,
                         ::testing::Values(TRegionCase{"eu-app", "eu", 40, 4}, TRegionCase{"us-app", "us", 39, 2}));

// Puts an opened sequence back to its unfilled state and counts how often expanding it loads the
// content.
TEST_F(TocTest, LazyPlaceholderFilledOnceOnFirstExpansion)
{
    Open("eu-app");
    const PVirtualNode current = Children(Tree->GetFirst()).first();
    // Collapse a sequence node and give it back its placeholder, as before the open.
    const PVirtualNode seq = Children(Tree->GetFirst()).at(1);
    // Collapsed before its children are deleted, so that the placeholder sits under a closed node
    // and the next SetExpanded is a real change of state.
    Tree->SetExpanded(seq, false);
    Tree->DeleteChildren(seq);
    Frm->Parser()->AddTempLoadingNode(Tree, seq);
    ASSERT_EQ(Tree->ChildCount(seq), 1);
    const PVirtualNode placeholder = Tree->GetFirstChild(seq);
    EXPECT_EQ(Rec(Tree, placeholder)->NodeType, ntTempLoading);
    EXPECT_EQ(H->NodeText(Tree, placeholder), TDmParse::LangText(QStringLiteral("str.loading")));
    EXPECT_EQ(H->StateImage(Tree, seq), TreeImage::SequenceClosed);

    // Opening the sample has already filled sequences, so the count is compared with this starting
    // value and not with zero.
    const int fills = H->FillCount;
    Tree->SetExpanded(seq, true);
    EXPECT_EQ(H->FillCount, fills + 1);
    EXPECT_GT(Tree->ChildCount(seq), 1);
    for (PVirtualNode c : Children(seq))
        EXPECT_NE(Rec(Tree, c)->NodeType, ntTempLoading);
    // A second expansion does not fill again.
    Tree->SetExpanded(seq, false);
    Tree->SetExpanded(seq, true);
    EXPECT_EQ(H->FillCount, fills + 1);
    (void)current;
}

// The caption is worked out on request from the view type: the same node gives the other text
// right after the switch, without opening the application again.
TEST_F(TocTest, CurrentViewTextFollowsViewType)
{
    Open("eu-app");
    const PVirtualNode current = Children(Tree->GetFirst()).first();
    Frm->SetTOCViewType(vtCumulativeView);
    EXPECT_EQ(H->NodeText(Tree, current), TDmParse::LangText(QStringLiteral("ectd.cumulative.view")));
    Frm->SetTOCViewType(vtCurrentView);
    EXPECT_EQ(H->NodeText(Tree, current), TDmParse::LangText(QStringLiteral("ectd.current.view")));
}

// For each leaf the state image is read, the paint handler is run and the image is read again.
// That order matters, because the handler is what computes the lifecycle status outside the
// current view.
TEST_F(TocTest, LeafTextsIconsAndLifecycle)
{
    Open("eu-app");
    // Lifecycle codes as the paint stores them.
    int deletes = 0, replaced = 0;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n)) {
        TItemNodeInfo* r = Rec(Tree, n);
        if (r->NodeType != ntLeaf)
            continue;
        // Not computed yet, but in the current view, where a section's emptiness is decided at its initialisation.
        if (!IsUnderCurrentView(Tree, n))
            EXPECT_EQ(H->StateImage(Tree, n), -1) << "not computed yet";
        // Called directly in place of a real paint. It leaves the status in the leaf's record,
        // from where StateImage and the checks below read it.
        H->VSTeCTDTOCBeforeItemPaint(Tree, n);
        const TLeafInfo* leaf = r->LeafInfo;
        const int state = H->StateImage(Tree, n);
        if (leaf->operation == QLatin1String("delete")) {
            ++deletes;
            EXPECT_EQ(state, TreeImage::LcDeleteLeaf);
            EXPECT_EQ(H->NormalImage(Tree, n), -1);
            if (!IsUnderCurrentView(Tree, n)) {
                // Under a sequence: the delete prefix, never the formatted title.
                const QString text = H->NodeText(Tree, n);
                EXPECT_TRUE(text.startsWith(QLatin1Char('<') + TDmParse::LangText(QStringLiteral("str.delete.standard"))))
                    << text.toStdString();
            }
        } else if (leaf->operation == QLatin1String("new") && leaf->Status == lcsCurrent) {
            EXPECT_EQ(state, -1);
        } else {
            // The status value itself serves as the image index, so the numbering of the lifecycle
            // codes and that of the tree images have to stay in step.
            EXPECT_EQ(state, leaf->Status);
            replaced += leaf->Status == lcsReplaced;
        }
        if (IsUnderCurrentView(Tree, n) && leaf->operation != QLatin1String("delete")) {
            // The current view shows the sequence/date/type suffix.
            EXPECT_TRUE(H->NodeText(Tree, n).contains(QStringLiteral(" <"))) << H->NodeText(Tree, n).toStdString();
        } else if (!IsUnderCurrentView(Tree, n) && leaf->operation != QLatin1String("delete")) {
            // Outside the current view there is no suffix: the text is the trimmed title followed
            // directly by the properties of the parent section.
            EXPECT_EQ(H->NodeText(Tree, n), leaf->title.trimmed() + leaf->parentSecProperties);
        }
    }
    // Both counters guard against an empty pass: a sample without deleted or replaced leaves would
    // leave those branches untested.
    EXPECT_GT(deletes, 0);
    EXPECT_GT(replaced, 0);
}

// Changes the region and names on the opened application in place. Texts and hints are composed on
// each call, so the new values show at once.
TEST_F(TocTest, HintsDifferFromTextsWhereSaid)
{
    Open("eu-app");
    const PVirtualNode root = Tree->GetFirst();
    EXPECT_EQ(H->NodeHint(Tree, root), Frm->Parser()->ApplicationInfo->AppFolderName);
    // Setting the string is enough for both the text and the hint to end in " <DE>"; no filter has
    // to be applied to the tree.
    Frm->GlobalFilter()->CountryFilterStr = QStringLiteral("DE");
    EXPECT_TRUE(H->NodeText(Tree, root).endsWith(QStringLiteral(" <DE>")));
    EXPECT_TRUE(H->NodeHint(Tree, root).endsWith(QStringLiteral(" <DE>")));
    // Other regions: au has a text and no hint, ca shows the folder alone.
    TApplicationInfo* app = Frm->Parser()->ApplicationInfo.get();
    // The country filter is still "DE" here, yet the au and ca texts expected below carry no
    // country ending.
    app->Region = QStringLiteral("au");
    app->Caption = QStringLiteral("AU caption");
    EXPECT_EQ(H->NodeText(Tree, root), QStringLiteral("AU caption"));
    EXPECT_TRUE(H->NodeHint(Tree, root).isEmpty());
    app->Region = QStringLiteral("ca");
    app->DrugNames = QStringLiteral("Drug");
    EXPECT_EQ(H->NodeText(Tree, root), app->AppFolderName + QStringLiteral(" Drug"));
    EXPECT_EQ(H->NodeHint(Tree, root), app->AppFolderName);
    // Drug names made of blanks count as none, so no separating space is left after the folder
    // name.
    app->DrugNames = QStringLiteral("  ");
    EXPECT_EQ(H->NodeText(Tree, root), app->AppFolderName);
}

// The handlers take the tree as an argument, so a small tree with a single hand-made row can be
// tested without being bound to them.
TEST_F(TocTest, MetadataAgencyHintIsDisplayText)
{
    Open("eu-app");
    TDmParse parser;
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    TMetaDataInfo meta;
    meta.Element = QStringLiteral("Agency");
    meta.Value = QStringLiteral("EU-EMA");
    meta.DisplayText = QStringLiteral("Agency: EU-EMA shown");
    const PVirtualNode n = tree.AddChild(nullptr);
    Rec(&tree, n)->NodeType = ntMetaData;
    // The node merely points to the local record, which therefore has to stay alive while the row
    // is queried.
    Rec(&tree, n)->MetaDataInfo = &meta;
    EXPECT_EQ(H->NodeHint(&tree, n), meta.DisplayText);
    EXPECT_TRUE(H->NodeText(&tree, n).startsWith(QStringLiteral("Agency: ")));
    EXPECT_EQ(H->NormalImage(&tree, n), TreeImage::MetaData);
}

// The us sample's envelope codes read as their display texts: the caption of
// the sub-type matches its look-up, and the form code names the form the
// leaf under it is.
TEST_F(TocTest, UsEnvelopeCodesShowTheirDisplayTexts)
{
    Open("us-app");
    // Expanding during the walk is intended: FullExpand loads the content below the node, and
    // GetNext then continues into the nodes just made. The texts are gathered in a second walk,
    // once everything is loaded.
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
        if (Rec(Tree, n)->NodeType == ntSubmission || Rec(Tree, n)->NodeType == ntMetadataRoot)
            Tree->FullExpand(n);
    QStringList texts;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
        if (Rec(Tree, n)->NodeType == ntMetaData)
            texts << H->NodeText(Tree, n);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Submission Sub Type: Application"))) << texts.join("\n").toStdString();
    for (const QString& t : texts) {
        // The raw codes must not show through in any row; a code missing from the look-up would be
        // seen here.
        EXPECT_FALSE(t.contains(QStringLiteral("fdasst"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("fdaft"))) << t.toStdString();
    }
    const TSettings* settings = Frm->Parser()->UserSettings.get();
    ASSERT_TRUE(settings && settings->US33Feature);
    // Just the start is compared, so the wording after the form number is free to differ.
    EXPECT_TRUE(settings->US33Feature->GetUS33FormTypeDisp("fdaft2").startsWith("FDA Form 356h"));
    EXPECT_TRUE(settings->US33Feature->GetUS33FormTypeDisp("fdaft1").startsWith("FDA Form 1571"));
}

// Metadata rows by element, value and region; the za application text. The
// "Submission Mode" row and the za drug names belong to the Sequences tree:
// the table of contents shows the row's display text and the za caption alone.
TEST_F(TocTest, MetadataRowsAndApplicationTextByRegion)
{
    Open("eu-app");
    TApplicationInfo* app = Frm->Parser()->ApplicationInfo.get();
    // Two bare trees, one for each set of handlers. The `text` lambda picks the handlers by
    // comparing addresses: &toc goes to the table of contents, the other one to the Sequences
    // view.
    TVirtualStringTree toc, sequences;
    TSeqTreeHandlers* seq = SequenceViewHandlers(*Frm);
    ASSERT_NE(seq, nullptr);
    auto text = [&](TVirtualStringTree* tree, PVirtualNode n) {
        return tree == &toc ? H->NodeText(tree, n) : seq->NodeText(tree, n);
    };
    // One metadata row with the text expected from each view. The row's display text is set to
    // "shown" below, so a tocText of "shown" means that the display text was used and not the
    // element and value.
    struct Case
    {
        const char* region;
        const char* element;
        const char* value;
        const char* sequencesText;
        const char* tocText;
    };
    // For eu the value "grouping" becomes "Grouping", while an unlisted value stays as it is. The
    // same row for ch keeps the raw value. An empty value drops the colon too, leaving the element
    // name alone.
    const Case cases[] = {
        {"eu", "Submission Mode", "grouping", "Submission Mode: Grouping", "shown"},
        {"eu", "Submission Mode", "unlisted", "Submission Mode: unlisted", "shown"},
        {"eu", "Submission Mode", "", "Submission Mode", "shown"},
        {"ch", "Submission Mode", "grouping", "Submission Mode: grouping", "shown"},
        {"ch", "Agency", "Swissmedic", "Agency: Swissmedic", "Agency: Swissmedic"},
        {"ch", "Agency", "", "Agency", "Agency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " " + c.element + " " + c.value);
        app->Region = QString::fromLatin1(c.region);
        TMetaDataInfo meta;
        meta.Element = QString::fromLatin1(c.element);
        meta.Value = QString::fromLatin1(c.value);
        meta.DisplayText = QStringLiteral("shown");
        for (TVirtualStringTree* tree : {&sequences, &toc}) {
            // Emptied first, so that the node added below is the only one and the record type is
            // set on a tree without nodes.
            tree->Clear();
            tree->SetNodeDataType<TItemNodeInfo>();
            const PVirtualNode n = tree->AddChild(nullptr);
            Rec(tree, n)->NodeType = ntMetaData;
            Rec(tree, n)->MetaDataInfo = &meta;
            EXPECT_EQ(text(tree, n), QString::fromLatin1(tree == &toc ? c.tocText : c.sequencesText));
        }
        // `meta` ends with this round of the loop, so the nodes pointing to it are removed before
        // that.
        toc.Clear();
        sequences.Clear();
    }
    // za: the caption and the drug names in the Sequences tree, the caption in the table of contents.
    const PVirtualNode root = Tree->GetFirst();
    app->Region = QStringLiteral("za");
    app->Caption = QStringLiteral("ZA caption");
    app->DrugNames = QStringLiteral("Drug");
    EXPECT_EQ(H->NodeText(Tree, root), QStringLiteral("ZA caption"));
    sequences.SetNodeDataType<TItemNodeInfo>();
    // The Sequences tree here is a bare one, so its application node is made by hand. It points to
    // the same application info as the sample's root, and the two texts differ through the
    // handlers alone.
    const PVirtualNode seqRoot = sequences.AddChild(nullptr);
    Rec(&sequences, seqRoot)->NodeType = ntApplication;
    Rec(&sequences, seqRoot)->AppInfo = app;
    EXPECT_EQ(text(&sequences, seqRoot), QStringLiteral("ZA caption Drug"));
    sequences.Clear();
}

// ---------------------------------------------------------------- order

class CompareTest : public ::testing::Test
{
protected:
    // The handlers get their parser, whose application info supplies the region. Bind is left out,
    // since CompareNodes can be called without it; a test that sorts has to bind the tree itself.
    void SetUp() override
    {
        tree.SetNodeDataType<TItemNodeInfo>();
        h.Parser = &parser;
    }
    // Adds a top-level section. A sorting index of -1, the default, stands for no index:
    // SectionRules expects such a section to compare equal to one with index 3.
    PVirtualNode Section(const QString& tag, int sortingIndex = -1, const QString& friendly = QString())
    {
        auto* s = new TSectionInfo;
        owned.emplace_back(s);
        s->TagName = tag;
        s->SortingIndex = sortingIndex;
        s->FriendlyName = friendly;
        const PVirtualNode n = tree.AddChild(nullptr);
        Rec(&tree, n)->NodeType = ntSection;
        Rec(&tree, n)->SectionInfo = s;
        return n;
    }
    TDmParse parser;
    TVirtualStringTree tree;
    TTocTreeHandlers h;
    // Keeps the section infos alive for the nodes. The vector holds pointers, so the addresses
    // stored in the nodes stay valid when it grows.
    std::vector<std::unique_ptr<TSectionInfo>> owned;
};

// A positive result puts the second node first. Index 5 therefore comes before index 3, the larger
// index leading, and "Alpha" before "beta" for node extensions. For kr the numbers in the tag
// count: m1-2 comes before m1-10, although plain text order would reverse them.
TEST_F(CompareTest, SectionRules)
{
    const PVirtualNode a = Section(QStringLiteral("m1-a"), 3), b = Section(QStringLiteral("m1-b"), 5),
                       c = Section(QStringLiteral("m1-c"), -1);
    EXPECT_GT(h.CompareNodes(&tree, a, b), 0) << "index 5 first";
    EXPECT_EQ(h.CompareNodes(&tree, a, c), 0);
    const PVirtualNode x = Section(QStringLiteral("node-extension"), -1, QStringLiteral("beta")),
                       y = Section(QStringLiteral("node-extension"), -1, QStringLiteral("Alpha"));
    EXPECT_GT(h.CompareNodes(&tree, x, y), 0);
    parser.ApplicationInfo->Region = QStringLiteral("kr");
    const PVirtualNode k2 = Section(QStringLiteral("m1-2")), k10 = Section(QStringLiteral("m1-10"));
    EXPECT_LT(h.CompareNodes(&tree, k2, k10), 0);
}

// A sort needs a consistent comparison, or its result depends on the input order. The loops check
// all pairs and triples of the nine tags: swapping the arguments flips the sign, and two nodes
// equal to a third are equal to each other.
TEST_F(CompareTest, KrOrderIsAStrictWeakOrdering)
{
    parser.ApplicationInfo->Region = QStringLiteral("kr");
    QList<PVirtualNode> nodes;
    for (const char* t : {"m2-3-quality", "m1-10", "m3-2-s", "m1-2", "m2-3", "m4", "m3-2", "m1-1", "m2-4"})
        nodes.append(Section(QString::fromLatin1(t)));
    for (PVirtualNode p : nodes)
        for (PVirtualNode q : nodes) {
            const int pq = h.CompareNodes(&tree, p, q), qp = h.CompareNodes(&tree, q, p);
            EXPECT_EQ(pq > 0, qp < 0) << "antisymmetric";
            EXPECT_EQ(pq == 0, qp == 0);
            for (PVirtualNode r : nodes) // incomparability is transitive
                if (pq == 0 && h.CompareNodes(&tree, q, r) == 0)
                    EXPECT_EQ(h.CompareNodes(&tree, p, r), 0);
        }
    // Sorting with it keeps the equal ones in their order.
    h.Bind(&tree);
    // A null parent sorts the top-level nodes. The sort goes through the handlers that Bind has
    // just attached.
    tree.Sort(nullptr, 0, sdAscending, false);
    QStringList order;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        order << Rec(&tree, n)->SectionInfo->TagName;
    EXPECT_LT(order.indexOf(QStringLiteral("m1-2")), order.indexOf(QStringLiteral("m1-10")));
    EXPECT_LT(order.indexOf(QStringLiteral("m2-3-quality")), order.indexOf(QStringLiteral("m3-2-s")));
}

// A tree bound to the table of contents' handlers, sorting leaves in `order`.
struct TSortingTree
{
    // The order type is stored in the configuration and the handlers get their parser and services
    // before Bind, so the tree is ready to sort when the constructor ends.
    explicit TSortingTree(TOrderOfLeafType order)
    {
        services.ConfigItem()->OrderOfLeafType = order;
        h.Parser = &parser;
        h.Services = &services;
        tree.SetNodeDataType<TItemNodeInfo>();
        h.Bind(&tree);
    }
    // Services and parser are declared before the handlers and the tree, so they are destroyed
    // after them and the pointers set in the constructor stay valid throughout.
    THeadlessMainWindowServices services;
    TDmParse parser;
    TTocTreeHandlers h;
    TVirtualStringTree tree;
};

// The file-name order with the keys worked out ahead on threads is the order
// the sort gives working them out itself, also for an address changed after
// its key was made.
TEST(LeafNameKeysAhead, SortGivesTheSameOrder)
{
    // Covers what makes name keys hard: upper and lower case, leading zeros, double hyphens,
    // blanks, a backslash, no extension, an empty name and an exact repeat of "m1/a-10.pdf".
    const char* names[] = {"m1/a-10.pdf", "m1/a-9.pdf", "m1/A-9.PDF", "m1/b.pdf", "m1/b", "", "m1/x-2-1.xml",
                           "m1/x-2-10.xml", "m1/x--3.pdf", "m1\\win-1.pdf", "m1/a-10.pdf", "m1/ z - 1 .pdf",
                           "m1/a-0010.pdf", "m1/-5.pdf", "m1/a.b.c", "m1/noext-12"};
    // The threshold is static and would carry over into later tests. The destructor sets it back
    // to 0 however the test is left.
    struct TRestore
    {
        ~TRestore() { TTocTreeHandlers::SetLeafNameKeysAheadFrom(0); }
    } restore;
    // Builds a new tree for each call, so no order or key from an earlier run can influence the
    // next. Returns the leaf IDs in sorted order.
    auto order = [&](bool ahead, bool changeAfter) {
        TSortingTree sorting(oltFileName);
        TTocTreeHandlers& h = sorting.h;
        TVirtualStringTree& tree = sorting.tree;
        std::vector<std::unique_ptr<TLeafInfo>> leaves;
        const PVirtualNode parent = tree.AddChild(nullptr);
        Rec(&tree, parent)->NodeType = ntSection;
        int i = 0;
        for (const char* name : names) {
            auto leaf = std::make_unique<TLeafInfo>();
            leaf->url = QStringLiteral("/app/0000/") + QString::fromLatin1(name);
            // The ID is the position before sorting. It tells the two leaves with the same address
            // apart, so a swap of equal leaves is noticed as well.
            leaf->ID = QString::number(i++);
            const PVirtualNode n = tree.AddChild(parent);
            Rec(&tree, n)->NodeType = ntLeaf;
            Rec(&tree, n)->LeafInfo = leaf.get();
            leaves.push_back(std::move(leaf));
        }
        // With 1 the sixteen leaves reach the threshold and keys are made ahead; the largest
        // size_t is out of reach, so the sort works the names out itself.
        TTocTreeHandlers::SetLeafNameKeysAheadFrom(ahead ? 1 : std::numeric_limits<size_t>::max());
        h.PrepareLeafNameKeys(&tree, parent);
        // Leaf 0 turns from a-10.pdf into a-1.pdf after its key was made. If the old key were
        // still used, the leaf would be sorted as a-10.pdf and the two orders would differ.
        if (changeAfter)
            leaves[0]->url = QStringLiteral("/app/0000/m1/a-1.pdf");
        tree.Sort(parent, 0, sdAscending, false);
        QStringList ids;
        for (PVirtualNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
            ids << Rec(&tree, n)->LeafInfo->ID;
        return ids;
    };
    // The run without prepared keys gives the reference order; the run with them must match it,
    // for unchanged and for changed addresses.
    for (const bool changeAfter : {false, true}) {
        SCOPED_TRACE(changeAfter ? "address changed after the keys" : "unchanged");
        const QStringList plain = order(false, changeAfter);
        EXPECT_EQ(plain.size(), int(std::size(names)));
        EXPECT_EQ(order(true, changeAfter), plain);
    }
}

// Leaves sorted by their index as key are in the order the comparison gives,
// and so are the children that fall back to the comparison.
TEST(LeafIndexKeys, SortGivesTheComparisonsOrder)
{
    // A set of children and the way to sort them. Each case is sorted once with keys and once by
    // comparison alone, and the two orders must agree, so no expected order is written down.
    struct Case
    {
        const char* name;
        std::vector<int> indexes; // a leaf each; kSection: a section
        TOrderOfLeafType order;
        TSortDirection direction;
        bool removing;
    };
    // Marks a section in the list of indexes. It is the smallest int, a value that none of the
    // leaves below uses.
    constexpr int kSection = std::numeric_limits<int>::min();
    // In the case with 1 << 30 and -(1 << 30) the difference is 2^31, one more than an int can
    // hold, so subtracting the indexes would overflow. The equal indexes in the first two cases
    // show whether ties keep their order.
    const Case cases[] = {
        {"shuffled, equal indexes", {5, 3, 9, 3, 0, -2, 5, 1}, oltDefault, sdAscending, false},
        {"descending", {5, 3, 9, 3, 0, -2, 5, 1}, oltDefault, sdDescending, false},
        {"in order", {0, 1, 2, 3, 4}, oltDefault, sdAscending, false},
        {"a section among the leaves", {4, kSection, 2, 7, 1}, oltDefault, sdAscending, false},
        {"an index too large for a difference", {3, 1 << 30, 2, -(1 << 30), 1}, oltDefault, sdAscending, false},
        {"by title", {2, 1, 0}, oltLeafTitle, sdAscending, false},
        {"while nodes are removed", {2, 1, 0}, oltDefault, sdAscending, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = [&](bool keys) {
            TSortingTree sorting(c.order);
            TTocTreeHandlers& h = sorting.h;
            TVirtualStringTree& tree = sorting.tree;
            // Bind has attached the key callback in the constructor. Taking it away forces the
            // sort to use the comparison, which gives the reference order.
            if (!keys)
                tree.OnGetSortKey = nullptr;
            std::vector<std::unique_ptr<TLeafInfo>> leaves;
            TSectionInfo section;
            const PVirtualNode parent = tree.AddChild(nullptr);
            Rec(&tree, parent)->NodeType = ntSection;
            // Remembers the position at which each node was added, since sections have no ID to
            // recognise them by after the sort.
            std::map<PVirtualNode, int> added;
            int i = 0;
            for (const int index : c.indexes) {
                const PVirtualNode n = tree.AddChild(parent);
                added[n] = i;
                if (index == kSection) {
                    Rec(&tree, n)->NodeType = ntSection;
                    Rec(&tree, n)->SectionInfo = &section;
                } else {
                    auto leaf = std::make_unique<TLeafInfo>();
                    // The titles run downwards as leaves are added: t9, t8, t7 and so on. Ordering
                    // by title thus reverses the order of adding.
                    leaf->title = QStringLiteral("t%1").arg(9 - i);
                    Rec(&tree, n)->NodeType = ntLeaf;
                    Rec(&tree, n)->orderIndex = index;
                    Rec(&tree, n)->LeafInfo = leaf.get();
                    leaves.push_back(std::move(leaf));
                }
                ++i;
            }
            *h.isRemovingNonChildNodes = c.removing;
            // The removal flag is set just around this call, so the sort alone sees it.
            tree.Sort(parent, 0, c.direction, false);
            *h.isRemovingNonChildNodes = false;
            QStringList ids;
            for (PVirtualNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
                ids << QString::number(added[n]);
            return ids;
        };
        const QStringList plain = order(false);
        // Makes sure that the reference run has kept every child, so that equal lists also mean
        // complete ones.
        EXPECT_EQ(plain.size(), int(c.indexes.size()));
        EXPECT_EQ(order(true), plain);
    }
}

// BuildLeafSuffix needs a record and a configuration, no tree. Parts switched off take their slash
// with them: with the date off the result is " <0001/type>". With all parts off it is an empty
// string and not an empty pair of brackets.
TEST(LeafSuffix, PartsAndSlashes)
{
    TItemNodeInfo r;
    r.colorSequenceText = QStringLiteral("0001");
    r.colorSDateText = QStringLiteral("2020-01-01");
    r.colorSTypeText = QStringLiteral("type");
    TConfigItem c;
    struct
    {
        bool seq, date, type;
        const char* expected;
    } cases[] = {{true, true, true, " <0001/2020-01-01/type>"},
                 {true, false, true, " <0001/type>"},
                 {false, false, true, " <type>"},
                 {false, true, false, " <2020-01-01>"},
                 {false, false, false, ""}};
    for (const auto& k : cases) {
        c.ShowSequence = k.seq;
        c.ShowSubmissionDate = k.date;
        c.ShowSubmissionType = k.type;
        EXPECT_EQ(BuildLeafSuffix(&r, &c), QString::fromLatin1(k.expected));
    }
}

// ---------------------------------------------------------------- node tests

TEST_F(TocTest, NodeTestsOnTheSample)
{
    Open("eu-app");
    const PVirtualNode seq = Children(Tree->GetFirst()).at(1);
    const PVirtualNode current = GetCurrentViewNode(Tree);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Rec(Tree, current)->NodeType, ntCurrent);
    // A sequence node lies above the modules, so the name stays empty for it.
    QString module;
    GetNodeModuleName(Tree, seq, module);
    EXPECT_TRUE(module.isEmpty());
    // Records that a module 1 was met, so that the comparison of IsM1ModuleNode below has had at
    // least one positive case.
    bool sawM1 = false;
    for (PVirtualNode m : Children(seq)) {
        const TItemNodeInfo* r = Rec(Tree, m);
        if (r->NodeType != ntSection)
            continue;
        EXPECT_TRUE(IsModuleNode(m, Tree));
        EXPECT_FALSE(IsUnderCurrentView(Tree, m));
        const bool m1 = r->SectionInfo->TagName.startsWith(QLatin1String("m1"));
        sawM1 = sawM1 || m1;
        EXPECT_EQ(IsM1ModuleNode(Tree, m), m1);
        // Every node below a module: its module is the module's tag start.
        Tree->IterateSubtree(m, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
            // The module node is skipped, as the expectations apply to what lies below it: those
            // nodes report the module's name but are not modules themselves.
            if (n == m)
                return;
            QString name;
            GetNodeModuleName(Tree, n, name);
            // The first two characters of the tag are the module name, so a tag starting with
            // "m1-" gives "m1".
            EXPECT_EQ(name, r->SectionInfo->TagName.left(2));
            EXPECT_FALSE(IsModuleNode(n, Tree));
        });
    }
    EXPECT_TRUE(sawM1);
    for (PVirtualNode m : Children(current))
        EXPECT_TRUE(IsUnderCurrentView(Tree, m));
    EXPECT_TRUE(IsSummaryModuleVisible(Tree));
}

// The leaf's parent is a node extension, which names no module, so the search goes on up to the
// section tagged "m4-2-stud-rep". The result "m4-" keeps the hyphen, unlike the two-character name
// from GetNodeModuleName.
TEST(NodeTests, ParentModuleNameAndStudyTagging)
{
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    TSectionInfo body, ext;
    body.TagName = QStringLiteral("m4-2-stud-rep");
    ext.TagName = QStringLiteral("node-extension");
    const PVirtualNode a = tree.AddChild(nullptr);
    Rec(&tree, a)->NodeType = ntSection;
    Rec(&tree, a)->SectionInfo = &body;
    const PVirtualNode b = tree.AddChild(a);
    Rec(&tree, b)->NodeType = ntSection;
    Rec(&tree, b)->SectionInfo = &ext;
    const PVirtualNode c = tree.AddChild(b);
    Rec(&tree, c)->NodeType = ntLeaf;
    QString name;
    GetParentModuleName(&tree, c, name);
    EXPECT_EQ(name, QStringLiteral("m4-"));
    // A section node without section info on the way up ends in the name "Unknown", although the
    // node above it still has a module tag.
    Rec(&tree, b)->SectionInfo = nullptr;
    GetParentModuleName(&tree, c, name);
    EXPECT_EQ(name, QStringLiteral("Unknown"));

    TLeafInfo leaf;
    leaf.url = QStringLiteral("/x/stf-1.XML");
    leaf.xlink_href = QStringLiteral("m5/STF-1.xml");
    // The address ends in ".XML" in capitals both times; changing just "STF-1.xml" to "stf-1.xml"
    // in the link turns the answer to true. The case of the link's file name matters, that of the
    // address's extension does not.
    EXPECT_FALSE(IsSTFLeafInfo(&leaf));
    leaf.xlink_href = QStringLiteral("m5/stf-1.xml");
    EXPECT_TRUE(IsSTFLeafInfo(&leaf));
    Rec(&tree, c)->LeafInfo = &leaf;
    EXPECT_TRUE(IsSTFLeafNode(&tree, c));
    // The leaf is two levels below `a`, so the test has to search the entire subtree and not the
    // direct children alone.
    EXPECT_TRUE(HasSTFLeafNode(&tree, a));
    leaf.xlink_href.clear();
    // Each subtree test answers afresh.
    EXPECT_FALSE(HasSTFLeafNode(&tree, a));
}

// With the last argument false, a section without visible children is hidden; with true it is
// shown even when empty. A hidden child counts as no child.
TEST(NodeTests, EmptyContainerRule)
{
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    const PVirtualNode s = tree.AddChild(nullptr);
    Rec(&tree, s)->NodeType = ntSection;
    ApplyEmptyNodeVisibility(&tree, s, false);
    EXPECT_FALSE(tree.IsVisible(s));
    ApplyEmptyNodeVisibility(&tree, s, true);
    EXPECT_TRUE(tree.IsVisible(s));
    const PVirtualNode c = tree.AddChild(s);
    Rec(&tree, c)->NodeType = ntLeaf;
    tree.SetVisible(c, false);
    ApplyEmptyNodeVisibility(&tree, s, false);
    EXPECT_FALSE(tree.IsVisible(s));
    tree.SetVisible(c, true);
    // The section was hidden by the call before. It is shown by hand here, so the last check
    // proves that the rule leaves a section with a visible child alone.
    tree.SetVisible(s, true);
    ApplyEmptyNodeVisibility(&tree, s, false);
    EXPECT_TRUE(tree.IsVisible(s));
}

// The flag guards against running the expansion inside itself. When it is already true the call
// changes neither the tree nor the flag; otherwise it expands the sequences and leaves the flag
// false.
TEST_F(TocTest, ExpandTopLevelNodesReturnsAtOnceWhileRunning)
{
    Open("eu-app");
    bool expanding = true;
    const int fills = H->FillCount;
    const PVirtualNode seq = Children(Tree->GetFirst()).at(1);
    Tree->SetExpanded(seq, false);
    ExpandTopLevelNodes(Tree, expanding);
    EXPECT_FALSE(Tree->Expanded(seq));
    EXPECT_TRUE(expanding);
    expanding = false;
    ExpandTopLevelNodes(Tree, expanding);
    EXPECT_TRUE(Tree->Expanded(seq));
    EXPECT_FALSE(expanding);
    // The collapsed sequence had its content already, so opening it again must not load it a
    // second time.
    EXPECT_EQ(H->FillCount, fills);
}

// With every sequence expanded there is nothing to do and no batch re-lays
// the view; one collapsed sequence runs the whole expansion again.
TEST_F(TocTest, ExpandTopLevelNodesWithNothingCollapsedStartsNoBatch)
{
    Open("eu-app");
    bool expanding = false;
    // This first call brings the tree to its fully expanded state, whatever was open before. The
    // measurements below start from there.
    ExpandTopLevelNodes(Tree, expanding);
    // One character for each child of the root, '+' for expanded and '-' for collapsed, so that
    // the state of all of them is compared as one string.
    const auto expandedState = [&] {
        QString s;
        for (PVirtualNode c : Children(Tree->GetFirst()))
            s += Tree->Expanded(c) ? '+' : '-';
        return s;
    };
    const QString all = expandedState();
    ASSERT_FALSE(all.contains('-'));
    const int count = Tree->TotalCount();
    // The spy is created after the first call, so batches begun by that call are not counted.
    QSignalSpy batches(Tree, &TVirtualStringTree::UpdateBegun);
    ExpandTopLevelNodes(Tree, expanding);
    EXPECT_EQ(batches.count(), 0);
    EXPECT_EQ(expandedState(), all);
    EXPECT_EQ(Tree->TotalCount(), count);
    EXPECT_FALSE(expanding);

    Tree->SetExpanded(Children(Tree->GetFirst()).at(1), false);
    ExpandTopLevelNodes(Tree, expanding);
    // The expansion as a whole is a single batch, however many nodes it visits.
    EXPECT_EQ(batches.count(), 1);
    EXPECT_EQ(expandedState(), all);
    EXPECT_EQ(Tree->TotalCount(), count);
}

// The filter callback throws while the node is expanding. The exception must not leave
// SetExpanded, where it would pass into the caller's event code, and the node must still end up
// expanded.
TEST_F(TocTest, ExceptionInAHandlerIsCaught)
{
    Open("eu-app");
    const PVirtualNode seq = Children(Tree->GetFirst()).at(1);
    Frm->GlobalFilter()->Filtered = true;
    H->DoAllFilters = [](TVirtualStringTree*, PVirtualNode) { throw std::runtime_error("filter failed"); };
    Tree->SetExpanded(seq, false);
    EXPECT_NO_THROW(Tree->SetExpanded(seq, true));
    EXPECT_TRUE(Tree->Expanded(seq));
    Frm->GlobalFilter()->Filtered = false;
}

// Replaces the two callbacks that reach the document pages, so the key press is tested without
// opening a file. Reporting page -1 makes the document count as not yet opened.
TEST_F(TocTest, EnterOpensDocumentsOnly)
{
    Open("eu-app");
    QList<PItemNodeInfo> opened;
    H->GetOpenedPageIndex = [](PItemNodeInfo) { return -1; };
    H->OpenDocFile = [&](PItemNodeInfo r) { opened.append(r); };
    PVirtualNode section = nullptr, leaf = nullptr;
    // One walk looks for both nodes and stops as soon as the first section and the first leaf are
    // found.
    for (PVirtualNode n = Tree->GetFirst(); n && !(section && leaf); n = Tree->GetNext(n)) {
        if (!section && Rec(Tree, n)->NodeType == ntSection)
            section = n;
        if (!leaf && Rec(Tree, n)->NodeType == ntLeaf)
            leaf = n;
    }
    QChar enter(13);
    Tree->SetFocusedNode(section);
    H->VSTeCTDTOCKeyPress(Tree, enter);
    EXPECT_TRUE(opened.isEmpty());
    Tree->SetFocusedNode(leaf);
    H->VSTeCTDTOCKeyPress(Tree, enter);
    ASSERT_EQ(opened.size(), 1);
    // The callback gets the node's own record and not a copy. The handler has also entered the
    // tree in it.
    EXPECT_EQ(opened[0], Rec(Tree, leaf));
    EXPECT_EQ(opened[0]->BelongTovstTree, Tree);
}

// Adding 0 to 10 leaves the nine newest, 10 down to 2. Adding 5 again moves it to the front
// without a second entry: 5, 10, 9, 8, 7, 6, 4, 3, 2.
TEST_F(TocTest, ReopenListKeepsNineDistinctNewestFirst)
{
    for (int i = 0; i < 11; ++i)
        Frm->AddToReopenList(QStringLiteral("/apps/%1").arg(i));
    Frm->AddToReopenList(QStringLiteral("/apps/5"));
    const QStringList& list = Frm->ConfigItem()->ReopenList;
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.first(), QStringLiteral("/apps/5"));
    EXPECT_EQ(list.count(QStringLiteral("/apps/5")), 1);
    EXPECT_FALSE(list.contains(QStringLiteral("/apps/0")));
}

// An empty folder has no backbone, so the type is btNone, and the single message says that it is
// opened as a folder.
TEST_F(TocTest, PlainFolderOpensAsFolderView)
{
    QTemporaryDir dir;
    Frm->OpenApp(dir.path());
    EXPECT_EQ(Frm->Parser()->BackboneInfoManager->BackboneType, btNone);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], TDmParse::LangText(QStringLiteral("msg.mainunit.file.open.folder.view")));
}

// The file is looked for in the opened folder itself and in a subfolder "1". The backbone type is
// btNone, as for a plain folder, so the message is what tells the two apart.
TEST_F(TocTest, Ectd4FolderSaysTheVersionIsNotSupported)
{
    for (const QString sub : {QString(), QStringLiteral("1")}) {
        QTemporaryDir dir;
        const QString unitDir = sub.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + sub;
        ASSERT_TRUE(QDir().mkpath(unitDir));
        QFile f(unitDir + QStringLiteral("/submissionunit.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<submissionUnit/>");
        // Closed before opening the folder, so that the content has left the write buffer and can
        // be read.
        f.close();
        Messages.clear();
        Frm->OpenApp(dir.path());
        EXPECT_EQ(Frm->Parser()->BackboneInfoManager->BackboneType, btNone);
        ASSERT_EQ(Messages.size(), 1) << sub.toStdString();
        EXPECT_EQ(Messages[0], TDmParse::LangText(QStringLiteral("msg.mainunit.file.open.ectd4.folder.view")));
    }
}

// Opening a single sequence folder gives a root with just that sequence, already expanded. There
// is no current view node, so index 0 is the sequence here.
TEST_F(TocTest, SingleSequenceFolder)
{
    Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app/0000"));
    EXPECT_EQ(Frm->Parser()->BackboneInfoManager->BackboneType, btSubmission);
    const QList<PVirtualNode> top = Children(Tree->GetFirst());
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(Rec(Tree, top[0])->NodeType, ntSubmission);
    EXPECT_TRUE(Tree->Expanded(top[0]));
}

// ---------------------------------------------------------------- painting

TEST_F(TocTest, FocusedLeafIsWhiteOnHighlight)
{
    Open("eu-app");
    PVirtualNode leaf = nullptr;
    // Takes a leaf under the current view because its text carries the suffix that is drawn in the
    // configured colours.
    for (PVirtualNode n = Tree->GetFirst(); n && !leaf; n = Tree->GetNext(n))
        if (Rec(Tree, n)->NodeType == ntLeaf && IsUnderCurrentView(Tree, n))
            leaf = n;
    ASSERT_NE(leaf, nullptr);
    const QString text = H->NodeText(Tree, leaf);
    // Draws the one node into a small white image. The focus is set before the drawing, as the
    // handler chooses its colours by it, and defaultDraw must come back false to show that the
    // handler has drawn the text itself.
    auto render = [&](bool focused) {
        QImage img(600, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TVTCanvas canvas;
        canvas.Painter = &p;
        canvas.Font = QFont(QStringLiteral("DejaVu Sans"), 9);
        Tree->SetFocusedNode(focused ? leaf : nullptr);
        bool defaultDraw = true;
        H->VSTeCTDTOCDrawText(Tree, canvas, leaf, 0, text, QRect(10, 0, 580, 20), defaultDraw);
        EXPECT_FALSE(defaultDraw);
        return img;
    };
    const QColor highlight = Frm->VSTeCTDTOC->palette().color(QPalette::Highlight);
    const QImage focused = render(true);
    // The pixel lies at x = 8, left of the text rectangle that starts at 10, so the highlight has
    // to reach past the text and no letter can cover the pixel.
    EXPECT_EQ(focused.pixelColor(8, 2), highlight);
    const QImage plain = render(false);
    EXPECT_EQ(plain.pixelColor(8, 2), QColor(Qt::white));
    // Not focused: something non-black is drawn for the coloured suffix when colours are set.
    Frm->ConfigItem()->ColorSequence = 0x0000ff; // red in the stored order
    const QImage coloured = render(false);
    bool red = false;
    for (int x = 0; x < coloured.width() && !red; ++x)
        for (int y = 0; y < coloured.height() && !red; ++y) {
            // The limits are loose because antialiased letters mix the text colour with the
            // background.
            const QColor px = coloured.pixelColor(x, y);
            red = px.red() > 150 && px.green() < 90 && px.blue() < 90;
        }
    EXPECT_TRUE(red);
}

// A section with a note on a single sequence: yellow fill and blue text; a
// status glyph moves the fill to its right, so the glyph stays outside it.
TEST_F(TocTest, SectionNoteHighlightFillsBesideTheStatusGlyph)
{
    Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app/0000"));
    PVirtualNode section = nullptr;
    for (PVirtualNode n = Tree->GetFirst(); n && !section; n = Tree->GetNext(n))
        if (Rec(Tree, n)->NodeType == ntSection)
            section = n;
    ASSERT_NE(section, nullptr);
    TItemNodeInfo* r = Rec(Tree, section);
    // Together with HasNotes these values put the review state into the condition in which the
    // note is painted. They are set directly, so no login takes place.
    H->Review.OvrixWebServiceURL = QStringLiteral("http://review.invalid/");
    H->Review.UserLoggedIn = true;
    H->Review.isUserHasPrivilege = true;
    H->Review.reviewNote = H->Review.reviewStatus = QStringLiteral("1");
    r->HasNotes = true;
    // No node may have the focus, or the highlight colours would replace the note's.
    Tree->SetFocusedNode(nullptr);
    const QString text = H->NodeText(Tree, section);
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    // Measured with the font the canvas uses, so the sample points follow the real width of the
    // text.
    const int w = QFontMetrics(font).horizontalAdvance(text);
    const int left = 10;
    // One point that has to be yellow and one that has to stay white. Without a glyph the fill
    // starts at the text and has ended at left + w + 10. With a glyph left + 16 stays white and
    // the fill still covers left + w + 20, so it has moved and not just become narrower.
    struct TCase
    {
        bool Glyph;
        int YellowAt, WhiteAt;
    } cases[] = {
        {false, left + 1, left + w + 10},
        {true, left + w + 20, left + 16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Glyph);
        r->ReviewStatus = c.Glyph ? H->Review.NeedAttention : QString();
        QImage img(600, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TVTCanvas canvas;
        canvas.Painter = &p;
        canvas.Font = font;
        bool defaultDraw = true;
        H->VSTeCTDTOCDrawText(Tree, canvas, section, 0, text, QRect(left, 0, 580, 20), defaultDraw);
        // Painting is ended before the pixels are read from the image.
        p.end();
        EXPECT_FALSE(defaultDraw);
        ASSERT_FALSE(r->isRepeatSection);
        EXPECT_EQ(img.pixelColor(c.YellowAt, 1), QColor(Qt::yellow));
        EXPECT_EQ(img.pixelColor(c.WhiteAt, 1), QColor(Qt::white));
        bool blue = false;
        for (int x = 0; x < img.width() && !blue; ++x)
            for (int y = 0; y < img.height() && !blue; ++y) {
                const QColor px = img.pixelColor(x, y);
                blue = px.blue() > 150 && px.red() < 90 && px.green() < 90;
            }
        EXPECT_TRUE(blue);
    }
}

// ---------------------------------------------------------------- exports

TEST_F(TocTest, SectionExportStaysInsideTheFolder)
{
    Open("eu-app");
    PVirtualNode seq = Children(Tree->GetFirst()).at(1);
    // One leaf pointing outside.
    PVirtualNode leaf = nullptr;
    for (PVirtualNode n = Tree->GetFirstChild(seq); n && !leaf; n = Tree->GetNext(n))
        if (Rec(Tree, n)->NodeType == ntLeaf)
            leaf = n;
    ASSERT_NE(leaf, nullptr);
    TLeafInfo* l = Rec(Tree, leaf)->LeafInfo;
    // The leaf is changed in the tree's own record, so the path is kept and put back at the end.
    const QString saved = l->relativePath;
    l->relativePath = QStringLiteral("../../escape.pdf");
    QTemporaryDir out;
    QStringList problems;
    // The path that climbs out of the folder is reported as one problem and does not stop the
    // others: the remaining files are still placed.
    const int placed = SaveSectionFiles(out.path(), Tree, seq, QStringLiteral("app"), false, {}, problems);
    EXPECT_GT(placed, 0);
    EXPECT_EQ(problems.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("../escape.pdf"))));
    l->relativePath = saved;
}

TEST(Images, OneTablePerList)
{
    // The sizes are asserted first because the loops below index the lists directly.
    ASSERT_EQ(ImageListTree().size(), ImageListTreeCount);
    ASSERT_EQ(ImageListTreeTable().size(), ImageListTreeCount);
    // Just these indexes are checked for an image and a name other than "blank"; the numbers left
    // out are not tested.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28, 30, 38, 39,
                  40, 41, 42, 44, 45, 46, 47, 48, 51, 53, 54, 55, 57, 58, 59, 60, 61, 62}) {
        EXPECT_FALSE(ImageListTree()[i].isNull()) << i;
        EXPECT_NE(ImageListTreeTable()[i].Name, QStringLiteral("blank")) << i;
    }
    ASSERT_EQ(ImageListNotes().size(), ImageListNotesCount);
    for (int i = 0; i < ImageListNotesCount; ++i) {
        // Checked both ways: indexes 2, 3, 24 and 25 must be null images and the others must not
        // be.
        const bool drawn = i != 2 && i != 3 && i != 24 && i != 25;
        EXPECT_EQ(ImageListNotes()[i].isNull(), !drawn) << i;
    }
}

} // namespace
