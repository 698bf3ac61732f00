// The filter engine over small hand-built trees: the region rules, dates,
// countries, sections, the review rules and the post-pass, the subtree pass;
// and the tree routines (empty containers, sections, sequence order,
// collectors).
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/model/modelentries.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/filterengine.h"
#include "treeviews/treeroutines.h"

#include <gtest/gtest.h>

namespace {

// Builds a small tree by hand for each test and runs a real engine over it. The helpers create
// model objects inside App and hang plain pointers to them on the node records, so a test sets up
// model and tree in one call. The engine gets the addresses of the filter, the name lists and the
// hidden lists once, in SetUp. A test then changes these members in place, calls Run, possibly
// several times on the same tree, and reads the result through Shown.
class FilterEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the first Add, which writes NodeType into the node's record straight
        // after creating the node.
        Tree.SetNodeDataType<TItemNodeInfo>();
        Root = Add(nullptr, ntApplication);
        Rec(Root)->AppInfo = &App;
        // The addresses are handed over, not copies of the contents. An assignment such as
        // Sections = {...} keeps the object where it is, so the next Run sees the new names
        // without rewiring.
        Engine.Inputs.Filter = &Filter;
        Engine.Inputs.FilteredSectionsNameList = &Sections;
        Engine.Inputs.FilteredReviewNameList = &Review;
        Engine.Inputs.aOnlySectionList = &Only;
        Engine.Inputs.App = &App;
        // Emptied containers are hidden by default here. Tests that want the node rules alone to
        // decide switch this to true, otherwise a section could vanish just because its leaves
        // did.
        Engine.Inputs.ShowEmptySections = false;
        // The index is the kind passed to Run or DoAllFilters: kind 0 works with Hidden0, kind 1
        // with Hidden1.
        Engine.HiddenLists[0] = &Hidden0;
        Engine.HiddenLists[1] = &Hidden1;
    }
    void TearDown() override { Tree.Clear(); }

    TItemNodeInfo* Rec(PVirtualNode n) { return Tree.GetNodeData<TItemNodeInfo>(n); }
    // A null parent makes a top-level node. Just the kind is stored; the caller must attach the
    // matching AppInfo, SubmInfo, SectionInfo or LeafInfo itself.
    PVirtualNode Add(PVirtualNode parent, TNodeType kind)
    {
        const PVirtualNode n = Tree.AddChild(parent);
        Rec(n)->NodeType = kind;
        return n;
    }
    // Appends to the application's list, so the order of the calls is the application's sequence
    // order, which the ordering test relies on. Numbers may repeat: several cases below share
    // "0003" or "0004", since each node points to its own object.
    TSubmissionInfo* Seq(const QString& number, const QString& region, const QString& type = QString(),
                         const QString& date = QString())
    {
        TSubmissionInfo* s = App.SubmissionList.Emplace();
        s->SequenceNumber = number;
        s->Region = region;
        s->SubmissionType = type;
        s->SubmissionDate = date;
        return s;
    }
    // A sequence node with a section holding a leaf, so that it is not empty.
    PVirtualNode SeqNode(TSubmissionInfo* s, PVirtualNode parent = nullptr)
    {
        // Without a parent the sequence goes below Root; the ordering test passes another sequence
        // node to get a nested one.
        const PVirtualNode n = Add(parent ? parent : Root, ntSubmission);
        Rec(n)->SubmInfo = s;
        // This section is the sequence's first child, and tests fetch it again with
        // Tree.GetFirstChild. Its leaf "intro" therefore shows up first in the collectors'
        // results.
        Leaf(Section(n, s, QStringLiteral("m2-2-introduction")), s, QStringLiteral("intro"));
        return n;
    }
    // The section info is created by the sequence and points back to it, independent of the parent
    // node. That allows a section to sit under the current view and still know which sequence it
    // came from.
    PVirtualNode Section(PVirtualNode parent, TSubmissionInfo* s, const QString& tag)
    {
        const PVirtualNode n = Add(parent, ntSection);
        TSectionInfo* sec = s->NewSectionInfo();
        sec->TagName = tag;
        sec->SubmInfo = s;
        Rec(n)->SectionInfo = sec;
        return n;
    }
    // The parent can be a section or another leaf. The operation defaults to "new" so that a leaf
    // is hidden as deleted just where a test passes "delete".
    PVirtualNode Leaf(PVirtualNode parent, TSubmissionInfo* s, const QString& id, const QString& op = QStringLiteral("new"))
    {
        const PVirtualNode n = Add(parent, ntLeaf);
        TLeafInfo* leaf = s->NewLeafInfo();
        leaf->ID = id;
        leaf->operation = op;
        leaf->SubmInfo = s;
        Rec(n)->LeafInfo = leaf;
        return n;
    }
    void Run(int kind = 0) { Engine.DoAllFilters(&Tree, kind); }
    // Reads the node's own flag and ignores its ancestors: a node below a hidden parent can still
    // count as shown, as the nested leaf in the current view test does.
    bool Shown(PVirtualNode n) const { return Tree.IsVisible(n); }

    // Declared before Tree and Engine and so destroyed after them, because the node records and
    // the engine's inputs point into it.
    TApplicationInfo App;
    TVirtualStringTree Tree;
    TGlobalFilter Filter;
    QStringList Sections, Review;
    QList<PVirtualNode> Only, Hidden0, Hidden1;
    TFilterEngine Engine;
    PVirtualNode Root = nullptr;
};

// ---------------------------------------------------------------- region rules

TEST_F(FilterEngineTest, SequenceNodesFollowTheirRegionsTypeRule)
{
    // The two entries differ in case on purpose. The cases below spell them "Initial-MAA", "suppl"
    // and "Suppl", so a match also proves that case is ignored.
    Filter.SubmissionTypeFilters = {QStringLiteral("initial-maa"), QStringLiteral("SUPPL")};
    // An empty list gives a sequence with no envelope at all, not an envelope without types. The
    // envelope is created in EnvelopeList and the same pointer is added to CHEnvelopeList, so both
    // lists refer to one object.
    auto ch = [&](const QStringList& types) {
        TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("ch"));
        if (!types.isEmpty()) {
            auto* e = s->EnvelopeList.Emplace<TCHEnvelope>();
            e->SubmissionType = types;
            s->CHEnvelopeList.append(e);
        }
        return SeqNode(s);
    };
    const PVirtualNode chNone = ch({});
    const PVirtualNode chSecond = ch({QStringLiteral("other"), QStringLiteral("suppl")});
    const PVirtualNode zaNone = SeqNode(Seq(QStringLiteral("0002"), QStringLiteral("za")));
    // The type of a "cn" sequence sits in the envelope's activity field, and it counts from
    // version 1.0 on: the unlisted "x" is shown at 0.9 and hidden at 1.0.
    auto cn = [&](const QString& version, const QString& activity) {
        TSubmissionInfo* s = Seq(QStringLiteral("0003"), QStringLiteral("cn"));
        s->M1DTDVersion = version;
        auto* e = s->EnvelopeList.Emplace<TCNEnvelope>();
        e->RegulatoryActivityType = activity;
        return SeqNode(s);
    };
    const PVirtualNode cn09 = cn(QStringLiteral("0.9"), QStringLiteral("x"));
    const PVirtualNode cn10 = cn(QStringLiteral("1.0"), QStringLiteral("x"));
    const PVirtualNode cn10Listed = cn(QStringLiteral("1.0"), QStringLiteral("Initial-MAA"));
    // The two type fields disagree so that the outcome tells which one was read: the plain type
    // "nope" is not listed, the one in the application set, "suppl", is. Shown means the set
    // decided, hidden means the plain type did.
    auto us = [&](const QString& version, const QString& type, const QString& setType) {
        TSubmissionInfo* s = Seq(QStringLiteral("0004"), QStringLiteral("us"), type);
        s->M1DTDVersion = version;
        s->USAdmin = std::make_unique<TUSAdmin>();
        s->USAdmin->US33Admin->ApplicationSet.Emplace()->SubmissionInfo->SubmissionType = setType;
        return SeqNode(s);
    };
    // "3.10" read as a number is 3.1: the plain type decides, not the application set.
    const PVirtualNode us33 = us(QStringLiteral("3.3"), QStringLiteral("nope"), QStringLiteral("suppl"));
    const PVirtualNode us310 = us(QStringLiteral("3.10"), QStringLiteral("nope"), QStringLiteral("suppl"));
    // The date of 1999 lies before the range set further down, so twShown also proves that the
    // range is skipped for this region.
    auto tw = [&](const QString& unit, const QString& seq) {
        TSubmissionInfo* s = Seq(QStringLiteral("0005"), QStringLiteral("tw"), QString(), QStringLiteral("1999-01-01"));
        s->TWEnvelope = std::make_unique<TTWEnvelope>();
        s->TWEnvelope->SubmissionUnitType = unit;
        s->TWEnvelope->SeqNumber = seq;
        return SeqNode(s);
    };
    const PVirtualNode twShown = tw(QStringLiteral("SUPPL"), QStringLiteral("A1"));
    const PVirtualNode twType = tw(QStringLiteral("other"), QStringLiteral("A2"));
    // The empty unit type passes the type rule, which leaves the sequence filter as the sole
    // reason to hide this node: "A3" meets "a3" in SeqNumber, while SequenceNumber is "0005".
    const PVirtualNode twSeq = tw(QString(), QStringLiteral("a3"));
    const PVirtualNode plainListed = SeqNode(Seq(QStringLiteral("0006"), QStringLiteral("ca"), QStringLiteral("Suppl")));
    const PVirtualNode plainOther = SeqNode(Seq(QStringLiteral("0007"), QStringLiteral("ca"), QStringLiteral("x")));
    // An empty plain type is no mismatch, so the node stays. A "ch" or "za" sequence without an
    // envelope, by contrast, is hidden.
    const PVirtualNode plainEmpty = SeqNode(Seq(QStringLiteral("0008"), QStringLiteral("ca")));
    // The other regions' envelopes are not asked: the dialog lists the
    // sequences' own types (and none for "eaeu").
    TSubmissionInfo* th = Seq(QStringLiteral("0009"), QStringLiteral("th"), QStringLiteral("suppl"));
    th->M1DTDVersion = QStringLiteral("1.0");
    th->EnvelopeList.Emplace<TTHEnvelope>()->SequenceType = QStringLiteral("th-new");
    const PVirtualNode thOwnType = SeqNode(th);
    // The reverse of the "th" case: there the own type is listed and the envelope's is not, here
    // the envelope says "suppl" and the own type "x" is not listed. Together they show that the
    // envelope is ignored in both directions.
    TSubmissionInfo* au = Seq(QStringLiteral("0010"), QStringLiteral("au"), QStringLiteral("x"));
    au->M1DTDVersion = QStringLiteral("3.1");
    au->EnvelopeList.Emplace<TAU30Envelope>()->SequenceType->Code = QStringLiteral("suppl");
    const PVirtualNode auOwnType = SeqNode(au);
    TSubmissionInfo* eaeu = Seq(QStringLiteral("000011"), QStringLiteral("eaeu"));
    eaeu->M1DTDVersion = QStringLiteral("1.0");
    eaeu->EnvelopeList.Emplace<TEAEUEnvelope>()->RegistrationKindCode = QStringLiteral("01");
    const PVirtualNode eaeuNoType = SeqNode(eaeu);
    Filter.SequenceFilters = {QStringLiteral("A3")};
    // The date range does not apply to "tw".
    Filter.SubmissionDateFilter = true;
    // Apart from the "tw" ones, the sequences here have no date, and an empty date passes the
    // range, so this filter cannot disturb their results.
    Filter.SubmDateFrom = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    Run();
    const struct
    {
        const char* what;
        PVirtualNode node;
        bool shown;
    } cases[] = {
        {"ch without envelope", chNone, false},
        {"ch, second type listed", chSecond, true},
        {"za without envelope", zaNone, false},
        {"cn 0.9 ignores types", cn09, true},
        {"cn 1.0 unlisted activity", cn10, false},
        {"cn 1.0 listed activity", cn10Listed, true},
        {"us 3.3 by application set", us33, true},
        {"us 3.10 by plain type", us310, false},
        {"tw listed unit, old date", twShown, true},
        {"tw unlisted unit", twType, false},
        {"tw sequence filter on SeqNumber", twSeq, false},
        {"plain listed type, other case", plainListed, true},
        {"plain unlisted type", plainOther, false},
        {"plain empty type", plainEmpty, true},
        {"th by its own listed type", thOwnType, true},
        {"au by its own unlisted type", auOwnType, false},
        {"eaeu without a type", eaeuNoType, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.node), c.shown) << c.what;
}

// Calls the match functions directly, without tree or engine. One matching envelope in the list is
// enough, case is ignored, and an empty list matches nothing.
TEST_F(FilterEngineTest, MatchersTakeWhatTheirEnvelopesHold)
{
    const QStringList types = {QStringLiteral("var-type1")};
    TEu20Envelope eu20;
    eu20.SubmissionType = QStringLiteral("VAR-TYPE1");
    TEU30Envelope eu30;
    eu30.Submission->SubType = QStringLiteral("var-type1");
    TEU30Envelope eu30Other;
    eu30Other.Submission->SubType = QStringLiteral("x");
    EXPECT_TRUE(MatchEUSubmissionTypes({&eu30Other, &eu20}, types));
    EXPECT_TRUE(MatchEUSubmissionTypes({&eu30}, types));
    EXPECT_FALSE(MatchEUSubmissionTypes({&eu30Other}, types));
    EXPECT_FALSE(MatchEUSubmissionTypes({}, types));
    TGC15Envelope gc;
    gc.SubmissionType = QStringLiteral("var-type1");
    EXPECT_TRUE(MatchGCSubmissionTypes({&gc}, types));
    TJO10Envelope jo;
    jo.SubmissionType = QStringLiteral("x");
    EXPECT_FALSE(MatchJOSubmissionTypes({&jo}, types));
    // za: only the first envelope counts.
    TZA21Envelope za21;
    // Within the first envelope a later submission may give the match: "x" fails, "var-type1"
    // hits.
    za21.ZASubmissions.Emplace()->SubmissionType = QStringLiteral("x");
    za21.ZASubmissions.Emplace()->SubmissionType = QStringLiteral("var-type1");
    TZA10Envelope za10;
    za10.ZASubmission->SubmissionType = QStringLiteral("var-type1");
    EXPECT_TRUE(MatchZASubmissionTypes({&za21, &za10}, types));
    // Now the first envelope holds "x" and "y". The second one, za10, still has the listed type,
    // so the false result proves that it is not looked at.
    za21.ZASubmissions[1]->SubmissionType = QStringLiteral("y");
    EXPECT_FALSE(MatchZASubmissionTypes({&za21, &za10}, types));
    // A null pointer counts as no match and must not be followed.
    EXPECT_FALSE(MatchUS33SubmissionTypes(nullptr, types));
}

// The sequences all have the listed type "x", so the date alone decides. Dates come in two
// spellings, "2019-03-07" and "20200615", and both must be read: if the first were unreadable it
// would pass and the check on early would fail.
TEST_F(FilterEngineTest, DateRangeHasOpenEndsAndLetsUnreadableDatesPass)
{
    Filter.SubmissionTypeFilters = {QStringLiteral("x")};
    const PVirtualNode early = SeqNode(Seq(QStringLiteral("0001"), QStringLiteral("us"), QStringLiteral("x"), QStringLiteral("2019-03-07")));
    const PVirtualNode inside = SeqNode(Seq(QStringLiteral("0002"), QStringLiteral("us"), QStringLiteral("x"), QStringLiteral("20200615")));
    const PVirtualNode empty = SeqNode(Seq(QStringLiteral("0003"), QStringLiteral("us"), QStringLiteral("x")));
    const PVirtualNode garbage = SeqNode(Seq(QStringLiteral("0004"), QStringLiteral("us"), QStringLiteral("x"), QStringLiteral("soon")));
    const PVirtualNode late = SeqNode(Seq(QStringLiteral("0005"), QStringLiteral("us"), QStringLiteral("x"), QStringLiteral("2024-01-01")));
    Filter.SubmissionDateFilter = true;
    // SubmDateTo is left unset, which means no upper end, so 2024-01-01 passes in the first run.
    Filter.SubmDateFrom = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    Run();
    EXPECT_FALSE(Shown(early));
    EXPECT_TRUE(Shown(inside));
    EXPECT_TRUE(Shown(empty));
    EXPECT_TRUE(Shown(garbage));
    EXPECT_TRUE(Shown(late)) << "no upper end";
    // With the upper end at 2021-01-01 the sequence of 2024 drops out on the same tree, while
    // 2020-06-15 still lies between the two ends.
    Filter.SubmDateTo = QDateTime(QDate(2021, 1, 1), QTime(0, 0));
    Run();
    EXPECT_FALSE(Shown(late));
    EXPECT_TRUE(Shown(inside));
}

// ---------------------------------------------------------------- leaves and sections

TEST_F(FilterEngineTest, CurrentViewHidesDeletedAndOlderJapaneseNewLeaves)
{
    App.Region = QStringLiteral("jp");
    // Makes s5 the newest sequence and s2 an older one. Leaf "a" from 0002 and leaf "c" from 0005
    // both have the operation "new" and differ in their sequence, so that is what hides the first
    // and keeps the second.
    App.MaxSeqNum = QStringLiteral("0005");
    TSubmissionInfo* s2 = Seq(QStringLiteral("0002"), QStringLiteral("jp"));
    TSubmissionInfo* s5 = Seq(QStringLiteral("0005"), QStringLiteral("jp"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode sec = Section(current, s2, QStringLiteral("jp-m1"));
    const PVirtualNode older = Leaf(sec, s2, QStringLiteral("a"));
    // Comes from the same old sequence as its parent and is "new" as well, but hangs below a leaf
    // instead of a section. It is expected to keep its own visible flag.
    const PVirtualNode nested = Leaf(older, s2, QStringLiteral("b"));
    const PVirtualNode newest = Leaf(sec, s5, QStringLiteral("c"));
    const PVirtualNode deleted = Leaf(sec, s5, QStringLiteral("d"), QStringLiteral("delete"));
    // Leaves under a sequence node show what the sequence submitted.
    const PVirtualNode seq = SeqNode(s5);
    const PVirtualNode own = Leaf(Tree.GetFirstChild(seq), s5, QStringLiteral("e"), QStringLiteral("delete"));
    // Keeps the rule for empty containers out of the picture, so that the results come from the
    // leaf rules.
    Engine.Inputs.ShowEmptySections = true;
    Run();
    EXPECT_FALSE(Shown(older));
    EXPECT_TRUE(Shown(nested));
    EXPECT_TRUE(Shown(newest));
    EXPECT_FALSE(Shown(deleted));
    EXPECT_TRUE(Shown(own));
    // The cumulative view applies neither rule. The second run must also bring back the leaves
    // which the first one hid.
    Engine.Inputs.TOCViewType = vtCumulativeView;
    Run();
    EXPECT_TRUE(Shown(older));
    EXPECT_TRUE(Shown(deleted));
}

// The country filter names what to hide. A leaf with no country belongs to all of them and stays.
TEST_F(FilterEngineTest, CountriesCompareAsWholeNamesIgnoringCase)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("ca"), QStringLiteral("x"));
    Filter.SubmissionTypeFilters = {QStringLiteral("x")};
    const PVirtualNode sec = Section(Add(Root, ntCurrent), s, QStringLiteral("m1-eu"));
    auto leaf = [&](const char* country) {
        const PVirtualNode n = Leaf(sec, s, QString::fromLatin1(country));
        Rec(n)->LeafInfo->SectionSpecificCountry = QString::fromLatin1(country);
        return n;
    };
    // Country texts are compared as written, with no translation between code and name: "AT" is
    // hidden neither by "Latvia" nor by "Austria", while "austria" is hidden by "Austria" in the
    // second run.
    const PVirtualNode at = leaf("AT");
    const PVirtualNode austria = leaf("austria");
    const PVirtualNode common = leaf("");
    Filter.CountryFilterStr = QStringLiteral("Latvia");
    Run();
    EXPECT_TRUE(Shown(at)) << "\"AT\" is part of \"LATVIA\" but not that country";
    Filter.CountryFilterStr = QStringLiteral("Austria, Belgium");
    Run();
    EXPECT_FALSE(Shown(austria));
    EXPECT_TRUE(Shown(at));
    EXPECT_TRUE(Shown(common));
}

TEST_F(FilterEngineTest, SectionsAreHiddenByTheirOwnFullNameOnly)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("ca"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode m3 = Section(current, s, QStringLiteral("m3-quality"));
    const PVirtualNode spec = Section(m3, s, QStringLiteral("m3-2-s-4-1-specification"));
    Leaf(spec, s, QStringLiteral("a"));
    const PVirtualNode justification = Section(m3, s, QStringLiteral("m3-2-s-4-5-justification-of-specification"));
    Leaf(justification, s, QStringLiteral("b"));
    // This is the beginning of the justification section's tag but not the whole of it, so nothing
    // may be hidden.
    Sections = {QStringLiteral("m3-2-s-4-5")};
    Run();
    EXPECT_TRUE(Shown(justification)) << "a number key names no section";
    // The full tag in another case hides its section. The sibling's tag also ends in
    // "specification" and must stay, and m3 stays because that sibling still has content.
    Sections = {QStringLiteral("M3-2-S-4-1-SPECIFICATION")};
    Run();
    EXPECT_FALSE(Shown(spec));
    EXPECT_TRUE(Shown(justification));
    EXPECT_TRUE(Shown(m3));
}

TEST_F(FilterEngineTest, ModuleSwitchDecidesModuleSectionsAndPartlyFilteredSummaries)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode m2 = Section(current, s, QStringLiteral("m2-summaries"));
    const PVirtualNode m3 = Section(current, s, QStringLiteral("m3-quality"));
    const PVirtualNode m1 = Section(current, s, QStringLiteral("m1-us"));
    for (PVirtualNode n : {m1, m2, m3})
        Leaf(n, s, QStringLiteral("x"));
    // A set switch means that the module is filtered out. Module 1 has no switch set here and
    // serves as the control.
    Filter.Module3Filter = true;
    Filter.Module2Filter = true;
    // No such section exists in this tree. The name in the list alone is enough to keep m2 visible
    // against its switch, whereas m3 has no listed name and goes.
    Sections = {QStringLiteral("m2-7-clinical-summary")};
    Run();
    EXPECT_FALSE(Shown(m3));
    EXPECT_TRUE(Shown(m2)) << "a listed m2 name keeps module 2 partly shown";
    EXPECT_TRUE(Shown(m1));
    // Two steps could find this node, the module switch and the empty-container rule, yet it may
    // enter the list for kind 0 just once.
    EXPECT_EQ(Hidden0.count(m3), 1);
}

TEST_F(FilterEngineTest, AllHiddenSingleSequenceKeepsItsRoot)
{
    // The clear also removes the application node from SetUp, so Root must be set again before it
    // is used.
    Tree.Clear();
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"), QStringLiteral("x"));
    // Here the sequence itself is the top node. Its type "x" is not among the listed ones, so the
    // type rule would hide it and leave nothing on screen; as the root it has to stay.
    Root = Add(nullptr, ntSubmission);
    Rec(Root)->SubmInfo = s;
    Filter.SubmissionTypeFilters = {QStringLiteral("other")};
    Engine.Inputs.Backbone = btSubmission;
    Run();
    EXPECT_TRUE(Shown(Root));
}

TEST_F(FilterEngineTest, SectionOnlyListIsHiddenAfterTheWalk)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode keep = Section(current, s, QStringLiteral("m1-us"));
    const PVirtualNode other = Section(current, s, QStringLiteral("m2-summaries"));
    Leaf(keep, s, QStringLiteral("a"));
    Leaf(other, s, QStringLiteral("b"));
    // Holds nodes, not names. The section has a visible leaf and no name or module filter is set,
    // so this list is the one thing that can hide it. It must also be recorded in the hidden list
    // like nodes hidden by the other rules.
    Only = {other};
    Run();
    EXPECT_FALSE(Shown(other));
    EXPECT_TRUE(Shown(keep));
    EXPECT_TRUE(Hidden0.contains(other));
}

// ---------------------------------------------------------------- review rules

TEST_F(FilterEngineTest, ReviewRulesAAndB)
{
    Filter.SubmissionTypeFilters = {QStringLiteral("x")};
    TSubmissionInfo* hiddenType = Seq(QStringLiteral("0001"), QStringLiteral("us"), QStringLiteral("other"));
    const PVirtualNode noted = SeqNode(hiddenType);
    // The sequence type "other" is not listed, so the note is the one reason for this node to be
    // shown.
    Rec(noted)->HasNotes = true;
    TSubmissionInfo* s = Seq(QStringLiteral("0002"), QStringLiteral("us"), QStringLiteral("x"));
    const PVirtualNode seq = SeqNode(s);
    const PVirtualNode sec = Tree.GetFirstChild(seq);
    // Both leaves lie in the same section of a listed sequence and differ in the review status, so
    // ShouldBeVisible must follow the review data and not the mere fact that a leaf passes the
    // filters.
    const PVirtualNode plain = Leaf(sec, s, QStringLiteral("p"));
    const PVirtualNode approved = Leaf(sec, s, QStringLiteral("q"));
    Rec(approved)->ReviewStatus = QStringLiteral("approved");
    // Emptied sequences stay, so that only the node rules decide.
    Engine.Inputs.ShowEmptySections = true;
    Run();
    EXPECT_TRUE(Shown(noted)) << "A: review data shows the sequence while no toggle is down";
    EXPECT_TRUE(Rec(noted)->ShouldBeVisible);
    EXPECT_FALSE(Rec(plain)->ShouldBeVisible);
    EXPECT_TRUE(Rec(approved)->ShouldBeVisible);
    // With a toggle down, review data as such no longer counts; it has to be of the kind asked
    // for. The note and the approved status both miss the task toggle, so both nodes lose their
    // mark.
    Engine.Inputs.Toggles.HasTask = true;
    Run();
    EXPECT_FALSE(Shown(noted)) << "A: a note does not answer the task toggle";
    EXPECT_FALSE(Rec(noted)->ShouldBeVisible);
    EXPECT_FALSE(Rec(approved)->ShouldBeVisible) << "B: any toggle down asks for a hit";
    // Assigning an empty value releases the task toggle before the note toggle goes down, so that
    // the next run tests the note alone.
    Engine.Inputs.Toggles = {};
    Engine.Inputs.Toggles.HasNote = true;
    Run();
    EXPECT_TRUE(Shown(noted));
    // The review list hides filterable nodes by key.
    Engine.Inputs.Toggles = {};
    // The review list applies to nodes that carry this flag. "P" matches the leaf ID "p" without
    // regard to case, and the approved leaf "q" is not in the list and stays.
    Rec(plain)->CanBeFiltered = true;
    Review = {QStringLiteral("P")};
    Run();
    EXPECT_FALSE(Shown(plain));
    EXPECT_TRUE(Shown(approved));
}

TEST_F(FilterEngineTest, KeepRuleNeedsTheServiceAUserAndWholeNames)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode m2 = Section(current, s, QStringLiteral("m2-summaries"));
    const PVirtualNode listed = Section(m2, s, QStringLiteral("m2-3-quality-overall-summary"));
    Leaf(listed, s, QStringLiteral("a"));
    // Gives m2 content of its own, so it does not become empty when the listed section is hidden.
    Leaf(m2, s, QStringLiteral("b"));
    Rec(listed)->HasNotes = true;
    // The name filter would hide the section in every row; the rows differ in whether the keep
    // rule overrides it.
    Sections = {QStringLiteral("m2-3-quality-overall-summary")};
    // The flag in the row remarks is showEmpty: it decides whether the user names are compared at
    // all. With it off, "ann" keeps a section marked "bob"; with it on, her name must be one of
    // the comma-separated names.
    const struct
    {
        bool service;
        const char* user;
        const char* names;
        bool showEmpty;
        bool shown;
    } cases[] = {
        {false, "ann", "ann", false, false},   // no service: the post-pass hides the listed section
        {true, "", "ann", false, false},       // nobody logged in
        {true, "ann", "bob", false, true},     // flag off: always kept
        {true, "ann", "joanne", true, false},  // flag on: "ann" is not "joanne"
        {true, "ann", "bob, ann", true, true}, // whole names after the split
    };
    // The rows share one tree, so a run must also undo the previous one: row two leaves the
    // section hidden and row three has to show it again.
    for (const auto& c : cases) {
        Engine.Inputs.ReviewServiceInUse = c.service;
        Engine.Inputs.LoggedInUser = QString::fromLatin1(c.user);
        Engine.Inputs.ShowEmptySections = c.showEmpty;
        Rec(listed)->UserName = QString::fromLatin1(c.names);
        Run();
        EXPECT_EQ(Shown(listed), c.shown) << c.user << " / " << c.names << " / " << c.showEmpty;
    }
}

// A kept node shows its sections, sequences and roots above it; other kinds
// above it (here the category nodes) only when a study node is kept.
TEST_F(FilterEngineTest, KeptNodesShowTheirAncestorsByKind)
{
    // One category has two detail nodes, one above a study and one above a plain section. The
    // category is raised by the study, so the detail above the section, which stays hidden, shows
    // that the section did not raise it.
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("eu"));
    const PVirtualNode category = Add(Root, ntCategory);
    const PVirtualNode studyDetail = Add(category, ntCategoryDetail);
    const PVirtualNode study = Add(studyDetail, ntSTFCompositeSection);
    const PVirtualNode sectionDetail = Add(category, ntCategoryDetail);
    const PVirtualNode section = Section(sectionDetail, s, QStringLiteral("node-extension"));
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode m2 = Section(current, s, QStringLiteral("m2-summaries"));
    const PVirtualNode noted = Section(m2, s, QStringLiteral("m2-3-quality-overall-summary"));
    // The keep rule needs both the service and a logged-in user, otherwise the marks set below
    // would have no effect.
    Engine.Inputs.ReviewServiceInUse = true;
    Engine.Inputs.LoggedInUser = QStringLiteral("ann");
    for (PVirtualNode n : {study, section, noted})
        Rec(n)->ShouldBeVisible = true;
    // The nodes above start hidden, so those found visible afterwards were raised by the walk.
    for (PVirtualNode n : {Root, category, studyDetail, sectionDetail, current, m2})
        Tree.SetVisible(n, false);
    // Calls the node walk by itself. The full filter run is left out, which is why the test sets
    // ShouldBeVisible by hand.
    Engine.FilterTreeNodes(&Tree, Root, false);
    const struct
    {
        const char* what;
        PVirtualNode node;
        bool shown;
    } cases[] = {
        {"kept study", study, true},
        {"detail above a kept study", studyDetail, true},
        {"category above a kept study", category, true},
        {"root", Root, true},
        {"kept section", section, true},
        {"detail above a kept section", sectionDetail, false},
        {"kept TOC section", noted, true},
        {"section above it", m2, true},
        {"current view above it", current, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(c.node), c.shown) << c.what;
        // Raising an ancestor must set its mark along with its visibility, so both are compared
        // with the same expected value.
        EXPECT_EQ(Rec(c.node)->ShouldBeVisible, c.shown) << c.what;
    }
}

// Names are compared whole and with their case, so "Ann" is not "ann", and an empty user matches
// nothing, not even an empty list. Country names are folded and blank parts dropped: "Austria,
// ,Belgium" gives two names, not three.
TEST(FilterHelpers, WholeUserNamesAndCountryNames)
{
    EXPECT_TRUE(HasWholeUserName(QStringLiteral("bob, ann"), QStringLiteral("ann")));
    EXPECT_FALSE(HasWholeUserName(QStringLiteral("joanne"), QStringLiteral("ann")));
    EXPECT_FALSE(HasWholeUserName(QStringLiteral("Ann"), QStringLiteral("ann")));
    EXPECT_FALSE(HasWholeUserName(QStringLiteral(""), QString()));
    const QSet<QString> c = SplitCountryNames(QStringLiteral("Austria, ,Belgium"));
    EXPECT_EQ(c.size(), 2);
    EXPECT_TRUE(c.contains(QStringLiteral("austria")));
}

// Texts already in folded form skip the folding; every text, plain or not,
// answers as through its folded form.
TEST(FilterHelpers, FoldedSetAnswersAsTheFoldedTexts)
{
    const QStringList entries{QString::fromUtf8("m2-quality"), QString::fromUtf8("M3-Quality"), QString::fromUtf8("Straße"), QString::fromUtf8("ÉTUDE"), QString::fromUtf8("ab1_x"), QString::fromUtf8("")};
    const TFoldedSet set(&entries);
    // The reference: a plain set of the folded entries. The expected answers come from folding
    // both sides, so the test does not hard-code how a letter such as "ß" folds.
    QSet<QString> folded;
    for (const QString& e : entries)
        folded.insert(e.toCaseFolded());
    for (const char* probe : {"m2-quality", "M2-QUALITY", "m3-quality", "m3-Quality", "strasse", "straße",
                              "STRASSE", "étude", "Étude", "ab1_x", "AB1_X", "ab1_y", "", "m2-quality "}) {
        const QString text = QString::fromUtf8(probe);
        EXPECT_EQ(set.Contains(text), folded.contains(text.toCaseFolded())) << probe;
        // A text counts as folded when folding leaves it unchanged and it is pure ASCII, for only
        // then are its Latin-1 and UTF-8 bytes equal. "étude" is already in lower case, but "é"
        // takes one byte in Latin-1 and two in UTF-8, so the answer must be false.
        EXPECT_EQ(TFoldedSet::IsFolded(text), text.toCaseFolded() == text && text.toLatin1() == text.toUtf8())
            << probe;
    }
    // A set built without a list contains nothing, not even the empty text, which the set above
    // does contain because it is one of the entries.
    EXPECT_FALSE(TFoldedSet().Contains(QString::fromUtf8("")));
}

// ---------------------------------------------------------------- subtree pass

TEST_F(FilterEngineTest, SubtreePassFiltersAFreshSequence)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"), QStringLiteral("x"));
    Filter.SubmissionTypeFilters = {QStringLiteral("x")};
    Filter.Module3Filter = true;
    Filter.Filtered = true;
    const PVirtualNode seq = SeqNode(s);
    const PVirtualNode m3 = Section(seq, s, QStringLiteral("m3-quality"));
    Leaf(m3, s, QStringLiteral("a"));
    const PVirtualNode m5 = Section(seq, s, QStringLiteral("m5-clinical-study-reports"));
    const PVirtualNode listed = Section(m5, s, QStringLiteral("m5-3-1-reports"));
    Leaf(listed, s, QStringLiteral("b"));
    // With both subsections hidden, this leaf is what keeps m5 from becoming empty, and through m5
    // the sequence stays in view too.
    const PVirtualNode shown = Leaf(m5, s, QStringLiteral("c"), QStringLiteral("delete"));
    const PVirtualNode noted = Section(m5, s, QStringLiteral("m5-3-2-other"));
    Leaf(noted, s, QStringLiteral("d"));
    // Kept hidden from the last full pass.
    Hidden1 = {noted};
    Sections = {QStringLiteral("m5-3-1-reports")};
    Engine.DoAllFilters(&Tree, seq, 1);
    EXPECT_FALSE(Shown(m3));
    EXPECT_FALSE(Shown(listed));
    EXPECT_TRUE(Shown(shown)) << "the operation switches are off";
    EXPECT_FALSE(Shown(noted));
    EXPECT_TRUE(Shown(m5));
    EXPECT_TRUE(Shown(seq));
}

// Covers both forms of the call: the whole-tree form with no nodes and the subtree form with a
// null start node. Neither may fail or add a node.
TEST_F(FilterEngineTest, EmptyTreeIsLeftUntouched)
{
    Tree.Clear();
    Run();
    Engine.DoAllFilters(&Tree, nullptr, 0);
    EXPECT_EQ(Tree.GetFirst(), nullptr);
}

// ---------------------------------------------------------------- tree routines

TEST_F(FilterEngineTest, HideContentlessNodesNeverCountsAPlaceholder)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    const PVirtualNode seq = SeqNode(s);
    const PVirtualNode emptied = Section(seq, s, QStringLiteral("m3-quality"));
    const PVirtualNode gone = Leaf(emptied, s, QStringLiteral("a"));
    // Hides the section's one leaf, so the section still has a child but nothing to show and
    // counts as contentless.
    Tree.SetVisible(gone, false);
    const PVirtualNode loading = Section(seq, s, QStringLiteral("m4-nonclinical"));
    // The section's one child is a loading placeholder. That must not be taken as proof that the
    // section is empty, so it stays visible.
    Add(loading, ntTempLoading);
    bool removing = false;
    HideContentlessNodes(&Tree, removing);
    EXPECT_FALSE(removing);
    EXPECT_FALSE(Shown(emptied));
    EXPECT_TRUE(Shown(loading));
    EXPECT_TRUE(Shown(seq));
    // The empty-container rule after painting keeps or drops an emptied section.
    Tree.SetVisible(emptied, true);
    HideEmptySectionNode(&Tree, emptied, true, removing);
    EXPECT_TRUE(Shown(emptied));
    HideEmptySectionNode(&Tree, emptied, false, removing);
    EXPECT_FALSE(Shown(emptied));
}

TEST_F(FilterEngineTest, SameSectionByTagOrByAttributes)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    TSectionInfo* a = s->NewSectionInfo();
    TSectionInfo* b = s->NewSectionInfo();
    a->SubmInfo = b->SubmInfo = s;
    a->TagName = b->TagName = QStringLiteral("m3-2-s-drug-substance");
    // Both sections have the same sequence, tag and attribute name and differ in the value, "A"
    // against "B". They are the same when the tag is enough (third argument true) and different
    // when attributes count.
    a->PropertyValueObjectList.Emplace(QStringLiteral("substance"), QStringLiteral("Substance"), QStringLiteral("A"));
    b->PropertyValueObjectList.Emplace(QStringLiteral("substance"), QStringLiteral("Substance"), QStringLiteral("B"));
    EXPECT_TRUE(IsSameSection(a, b, true));
    EXPECT_FALSE(IsSameSection(a, b, false));
    b->PropertyValueObjectList[0]->Value = QStringLiteral("A");
    EXPECT_TRUE(IsSameSection(a, b, false));
    // Same tag but another sequence, so the two are not the same section even when the tag is
    // enough.
    TSectionInfo* other = Seq(QStringLiteral("0002"), QStringLiteral("us"))->NewSectionInfo();
    other->TagName = a->TagName;
    EXPECT_FALSE(IsSameSection(a, other, true));
    EXPECT_FALSE(IsSameSection(a, nullptr, true));
}

TEST_F(FilterEngineTest, SequenceOrderLiftsOrdersAndDropsDuplicates)
{
    TSubmissionInfo* s1 = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    TSubmissionInfo* s2 = Seq(QStringLiteral("0002"), QStringLiteral("us"));
    TSubmissionInfo* s3 = Seq(QStringLiteral("0003"), QStringLiteral("us"));
    const PVirtualNode n1 = SeqNode(s1);
    const PVirtualNode current = Add(Root, ntCurrent);
    const PVirtualNode n3 = SeqNode(s3, n1); // nested
    const PVirtualNode n2 = SeqNode(s2);
    // A second node for s2, made after n2. The earlier node is expected to survive, so dup must
    // not be used once the duplicates are removed.
    const PVirtualNode dup = Add(Root, ntSubmission);
    Rec(dup)->SubmInfo = s2;
    // Lifting goes first: it turns n3 from a child of n1 into a child of Root, the level at which
    // the order is checked below.
    LiftNestedSequenceNodes(&Tree);
    EXPECT_EQ(Tree.GetParent(n3), Root);
    OrderSequenceNodes(&Tree);
    RemoveDuplicateSequenceNodes(&Tree);
    QList<PVirtualNode> order;
    for (PVirtualNode c = Tree.GetFirstChild(Root); c; c = Tree.GetNextSibling(c))
        order.append(c);
    // The current view first, then the sequences in the reverse order of the application's list.
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order[0], current);
    EXPECT_EQ(order[1], n3);
    EXPECT_EQ(order[2], n2);
    EXPECT_EQ(order[3], n1);
}

TEST_F(FilterEngineTest, CollectorsTakeLeavesAndVisibleDocuments)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    const PVirtualNode seq = SeqNode(s);
    const PVirtualNode sec = Tree.GetFirstChild(seq);
    const PVirtualNode a = Leaf(sec, s, QStringLiteral("a"));
    const PVirtualNode b = Leaf(sec, s, QStringLiteral("b"));
    // Hiding one leaf separates the collectors: the verify list takes it all the same, while
    // bookmarks and print list leave it out.
    Tree.SetVisible(b, false);
    QStringList verified, bookmarked, printed;
    AddSubtreeLeavesToVerifyList(&Tree, Root, [&](TLeafInfo* l) { verified.append(l->ID); });
    EXPECT_EQ(verified, (QStringList{QStringLiteral("intro"), QStringLiteral("a"), QStringLiteral("b")})) << "hidden or not";
    int panes = 0;
    // The second callback is just counted. The test asks for at least one call and does not fix
    // the number.
    AddSubtreeToBookmarks(&Tree, Root, [&](PItemNodeInfo r) { bookmarked.append(r->LeafInfo->ID); }, [&] { ++panes; });
    EXPECT_EQ(bookmarked, (QStringList{QStringLiteral("intro"), QStringLiteral("a")}));
    EXPECT_GT(panes, 0);
    EXPECT_EQ(Rec(a)->BelongTovstTree, &Tree);
    // Starts at the section instead of Root. The callback adds an empty string for a record
    // without leaf info, so a section passed along by mistake would make the comparison fail.
    AddSubtreeToPrintList(&Tree, sec, [&](PItemNodeInfo r) { printed.append(r->LeafInfo ? r->LeafInfo->ID : QString()); });
    EXPECT_EQ(printed, (QStringList{QStringLiteral("intro"), QStringLiteral("a")}));
}

TEST_F(FilterEngineTest, FocusLeafNodeFocusesEveryMatchAndReturnsTheLast)
{
    TSubmissionInfo* s = Seq(QStringLiteral("0001"), QStringLiteral("us"));
    // Two sequence nodes for the same sequence, each with a leaf of the same ID, give two
    // candidates in different branches.
    const PVirtualNode first = Leaf(Tree.GetFirstChild(SeqNode(s)), s, QStringLiteral("a"));
    const PVirtualNode second = Leaf(Tree.GetFirstChild(SeqNode(s)), s, QStringLiteral("a"));
    // The Leaf helper sets no link target, so it is set here to the same path on both to make them
    // match.
    Rec(first)->LeafInfo->xlink_href = Rec(second)->LeafInfo->xlink_href = QStringLiteral("m1/x.pdf");
    const PVirtualNode found = FocusLeafNode(&Tree, Rec(first)->LeafInfo, QStringLiteral("us"));
    EXPECT_EQ(found, second);
    // The first match is marked to flash although the function returns the second, so the search
    // does not stop at the first hit. The focus ends on the last one.
    EXPECT_TRUE(Rec(first)->NeedFlash);
    EXPECT_EQ(Tree.FocusedNode(), second);
    // With no leaf to look for, the result is null.
    EXPECT_EQ(FocusLeafNode(&Tree, nullptr, QString()), nullptr);
}

} // namespace
