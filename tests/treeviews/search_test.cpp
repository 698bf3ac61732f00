// The search's filters and text rules over a small hand-made tree, and the
// walk's batches and stop.
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_eu.h"
#include "core/settings/settings.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/searchengine.h"

#include <gtest/gtest.h>

namespace {

// application > current view > m1 / m2 sections > leaves
struct SearchTree
{
    // Node records hold plain pointers to the sections kept in Sections and to leaves created
    // through S1 and S2, so all of these must stay alive while a walk reads the tree.
    TVirtualStringTree Tree;
    TSubmissionInfo S1, S2;
    std::vector<std::unique_ptr<TSectionInfo>> Sections;
    PVirtualNode Current = nullptr, M1 = nullptr, M2 = nullptr, LeafA = nullptr, LeafB = nullptr, LeafC = nullptr;

    SearchTree()
    {
        S1.SequenceNumber = "0001";
        S1.SubmissionType = "initial-maa";
        S2.SequenceNumber = "0002";
        // Two submission types in one string, separated by a comma and a blank, so the type filter
        // has to find a single type inside a list.
        S2.SubmissionType = "var-type1a, var-type2";
        // Comes before the first node because Node writes into the typed record as soon as
        // AddChild returns.
        Tree.SetNodeDataType<TItemNodeInfo>();
        const PVirtualNode app = Node(nullptr, ntApplication);
        Current = Node(app, ntCurrent);
        M1 = Section(Current, "m1-eu", "EU Module 1", &S1);
        M2 = Section(Current, "m2", "Summaries", &S2);
        LeafA = Leaf(M1, &S1, "Cover Letter", "m1/eu/10-cover/cover.pdf");
        LeafB = Leaf(M2, &S2, "Clinical overview", "m2/25-clin-over/clinical-overview.pdf");
        LeafC = Leaf(M2, &S2, "Élan résumé", "m2/x/ELAN.pdf");
    }
    // Sets the node type alone; Section and Leaf add the pointer that belongs to their type
    // afterwards.
    PVirtualNode Node(PVirtualNode parent, TNodeType t)
    {
        PVirtualNode n = Tree.AddChild(parent);
        Tree.GetNodeData<TItemNodeInfo>(n)->NodeType = t;
        return n;
    }
    // The record gets a plain pointer while Sections owns the object. Holding it by unique_ptr
    // keeps that address valid when the vector grows.
    PVirtualNode Section(PVirtualNode parent, const QString& tag, const QString& name, TSubmissionInfo* s)
    {
        PVirtualNode n = Node(parent, ntSection);
        auto sec = std::make_unique<TSectionInfo>();
        sec->TagName = tag;
        sec->CompositeName = name;
        sec->SubmInfo = s;
        Tree.GetNodeData<TItemNodeInfo>(n)->SectionInfo = sec.get();
        Sections.push_back(std::move(sec));
        return n;
    }
    // The leaf is created through its submission. Its relativePath is the sequence number plus the
    // reference with turned slashes, so the cover letter gets 0001\m1\eu\10-cover\cover.pdf.
    PVirtualNode Leaf(PVirtualNode parent, TSubmissionInfo* s, const QString& title, const QString& href)
    {
        PVirtualNode n = Node(parent, ntLeaf);
        TLeafInfo* L = s->NewLeafInfo();
        L->title = title;
        L->xlink_href = href;
        L->relativePath = s->SequenceNumber + "\\" + QString(href).replace('/', '\\');
        L->SubmInfo = s;
        Tree.GetNodeData<TItemNodeInfo>(n)->LeafInfo = L;
        return n;
    }
    // Runs the search in batches of two nodes until Step returns false and gives the hits in tree
    // order. The tree has seven nodes, so each search crosses several batch borders and must
    // neither lose nor repeat a node there.
    QList<PVirtualNode> Walk(const TSearchCriteria& c)
    {
        QList<PVirtualNode> hits;
        TSearchWalk w(&Tree, c, false);
        while (w.Step(2, [&](PVirtualNode n) { hits << n; })) {
        }
        return hits;
    }
};

TEST(SearchText, OnlyAToZFoldAndTheCriterionIsNotTrimmed)
{
    // A to Z become small while É keeps its case, which is why the criteria "élan" and "Élan"
    // below give different counts.
    EXPECT_EQ(SearchLower("ABC Éz"), "abc Éz");
    struct Case
    {
        const char* criterion;
        bool sections;
        int hits;
    };
    const Case cases[] = {
        {"COVER", false, 1},        // capitals find small letters inside a longer title
        {"over", false, 2},         // "Cover Letter" and "Clinical overview"
        {" overview", false, 1},    // the blank is part of the criterion
        {"overview ", false, 0},
        {"élan", false, 0},         // É is not folded
        {"Élan", false, 1},
        {"clinical-overview.pdf", false, 1}, // the file reference
        {"summaries", false, 0},    // sections only with the box
        {"summaries", true, 1},
    };
    for (const Case& c : cases) {
        SearchTree t;
        TSearchCriteria crit;
        // The criteria hold characters outside ASCII; read as UTF-8, É arrives as one character
        // and can equal the one in the title.
        crit.searchCriteria = QString::fromUtf8(c.criterion);
        crit.IncludeSections = c.sections;
        EXPECT_EQ(t.Walk(crit).size(), c.hits) << c.criterion;
    }
}

TEST(SearchFilters, SequencesModulesAndTypes)
{
    SearchTree t;
    TSettings settings;
    // The two lists run in parallel: the display name at position 0 belongs to the code entry at
    // position 0, which holds two alternatives separated by "|".
    settings.EUSubmTypes.Add("initial-maa|maa");
    settings.EUSubmTpesDisp.Add("Initial MAA");
    const auto row = [](const QString& text, TSearchTypeRow::TKind kind = TSearchTypeRow::PlainText,
                        const QString& code = {}) { return TSearchTypeRow{text, kind, code}; };
    struct Case
    {
        const char* name;
        std::function<void(TSearchCriteria&)> set;
        QList<PVirtualNode> hits;
    };
    const std::vector<Case> cases = {
        {"no filter", [](TSearchCriteria&) {}, {t.LeafA, t.LeafB, t.LeafC}},
        // The sequence list filters only when its "All" box is grayed.
        {"sequences off", [](TSearchCriteria& c) { c.CheckedSequences = {"0001"}; }, {t.LeafA, t.LeafB, t.LeafC}},
        {"sequences on",
         [](TSearchCriteria& c) {
             // The same checked sequence as in the case before; with the switch on, the leaves of
             // 0002 drop out.
             c.SequenceFilterOn = true;
             c.CheckedSequences = {"0001"};
         },
         {t.LeafA}},
        {"modules m2",
         [](TSearchCriteria& c) {
             // The checked codes are joined into one string without a separator. "m2" occurs in
             // "m2m3" and "m1" does not, so the two leaves below the m2 section remain.
             c.CheckAllMoudles = false;
             c.CheckedModuleCodes = "m2m3";
         },
         {t.LeafB, t.LeafC}},
        // "m1-eu" gives "m1"; in region cn the box's code is "cn".
        {"modules cn code",
         [](TSearchCriteria& c) {
             c.CheckAllMoudles = false;
             c.CheckedModuleCodes = "cn";
         },
         {}},
        {"types by entry, split at ','",
         [&](TSearchCriteria& c) {
             // The entry splits into "var-type2" and "x" once the blanks are trimmed. The first is
             // among the types of S2, and neither equals "initial-maa" of S1.
             c.TypeFilterOn = true;
             c.CheckedTypes = {row("Type II", TSearchTypeRow::SubmissionTypeEntry, " var-type2 ,x")};
         },
         {t.LeafB, t.LeafC}},
        {"types off unless grayed",
         [&](TSearchCriteria& c) { c.CheckedTypes = {row("nothing", TSearchTypeRow::SubmissionTypeEntry, "zz")}; },
         {t.LeafA, t.LeafB, t.LeafC}},
    };
    for (const Case& c : cases) {
        TSearchCriteria crit;
        // All three leaves contain an "e", so a shorter hit list is due to the filter. The third
        // has it just in its file reference, ELAN.pdf, because é in the title is another letter.
        crit.searchCriteria = "e";
        crit.Settings = &settings;
        crit.Region = "eu";
        c.set(crit);
        EXPECT_EQ(t.Walk(crit), c.hits) << c.name;
    }
}

TEST(SearchFilters, CodeLookUpByDisplay)
{
    const QStringList codes{"initial-maa|maa", "var-type1a", "  renewal  "};
    const QStringList disp{"Initial MAA", "Variation IA", "Renewal"};
    struct Case
    {
        const char* value;
        const char* row;
        bool match;
    };
    const Case cases[] = {
        {"initial-maa", "Initial MAA", true}, // value followed by "|"
        {"MAA", "Initial MAA", true},         // "|" followed by the value, ignoring case
        {" var-type1a ", "Variation IA", true}, // the trimmed code equals the trimmed value
        {"var-type1", "Variation IA", false},
        {"renewal", "Renewal", true},
        {"initial-maa", "Unknown row", false},
        {"x", "Renewal", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchCodeByDisplay(c.value, c.row, codes, disp), c.match) << c.value << " / " << c.row;
    // "B" stands at position 1 of the display names while the code list ends at position 0; the
    // answer is no match, not a read past the end.
    EXPECT_FALSE(MatchCodeByDisplay("a", "B", {"a"}, {"A", "B"})) << "position beyond the code list";
}

TEST(SearchFilters, EuEnvelopesThroughTheCodeList)
{
    SearchTree t;
    auto env = std::make_unique<TEu20Envelope>();
    // The envelope carries the second alternative of the code entry, which matches as "|" followed
    // by the value.
    env->SubmissionType = "maa";
    t.S1.EnvelopeList.Add(std::move(env));
    TSettings settings;
    settings.EUSubmTypes.Add("initial-maa|maa");
    settings.EUSubmTpesDisp.Add("Initial MAA");
    TSearchCriteria c;
    c.searchCriteria = "e";
    c.Settings = &settings;
    c.Region = "eu";
    c.TypeFilterOn = true;
    // A plain row has no code of its own. Its text is looked up among the display names and leads
    // to "initial-maa|maa"; neither type of S2 fits that entry, so its leaves stay out.
    c.CheckedTypes = {TSearchTypeRow{"Initial MAA", TSearchTypeRow::PlainText, {}}};
    EXPECT_EQ(t.Walk(c), QList<PVirtualNode>{t.LeafA});
}

TEST(SearchWalk, StopEndsTheWalkBeforeTheNextNode)
{
    SearchTree t;
    TSearchCriteria c;
    c.searchCriteria = "e";
    TSearchWalk w(&t.Tree, c, false);
    std::atomic_bool stop{false};
    QList<PVirtualNode> hits;
    // Five of the seven nodes are used up and leaves B and C remain, so Step reports that there is
    // more to do.
    EXPECT_TRUE(w.Step(5, [&](PVirtualNode n) { hits << n; }, &stop)); // app, current, m1, leaf A, m2
    EXPECT_EQ(hits, QList<PVirtualNode>{t.LeafA});
    stop = true;
    // The flag is read before a node is taken: the visit count stays at 5 and leaf B, which would
    // match, is not reported. Stopped tells this end apart from a walk that ran out of nodes.
    EXPECT_FALSE(w.Step(5, [&](PVirtualNode n) { hits << n; }, &stop));
    EXPECT_TRUE(w.Stopped());
    EXPECT_EQ(hits.size(), 1);
    EXPECT_EQ(w.Visited(), 5);
}

} // namespace
