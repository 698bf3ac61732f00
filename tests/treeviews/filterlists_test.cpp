// The filter lists over small hand-built trees and envelopes: the matchers,
// the section-name prefixes, the review hide list, the subject-matter reader
// and the shipped subject files, the section-only list, the module buttons'
// state, and the submission types and countries of an application.
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/xml/xmldom.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/filterengine.h"
#include "treeviews/filterlists.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Lets the tables and trees below be written as plain literals while the code under test gets the
// QString it expects. The bytes are read as UTF-8.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// ---------------------------------------------------------------- matchers

TEST(FilterListsTest, MatchersOverEnvelopeKinds)
{
    // Each envelope is made in EnvelopeList, and the region's own list takes just the pointer. The
    // matchers are given the region's list, so an envelope left out of it would not be seen.
    TSubmissionInfo s;
    auto* ch = s.EnvelopeList.Emplace<TCHEnvelope>();
    ch->SubmissionType = {S("new-application"), S("variation-type-ii")};
    s.CHEnvelopeList.append(ch);
    // The two EU versions keep the type in different places: 2.0 on the envelope itself, 3.0 in
    // Submission->SubType. Both go into one list so that the matcher has to pick the place by
    // envelope kind.
    auto* eu20 = s.EnvelopeList.Emplace<TEu20Envelope>();
    eu20->SubmissionType = S("var-type1a");
    auto* eu30 = s.EnvelopeList.Emplace<TEU30Envelope>();
    eu30->Submission->SubType = S("maa");
    s.EuEnvelopeList = {eu20, eu30};
    auto* gc = s.EnvelopeList.Emplace<TGC15Envelope>();
    gc->SubmissionType = S("renewal");
    s.GCEnvelopeList.append(gc);

    // Each row calls one matcher with a filter list. A match needs one envelope type among the
    // entries, and the EU matcher ignores case, so "MAA" finds "maa". An empty filter matches
    // nothing rather than everything, and so does an empty envelope list.
    const struct
    {
        const char* what;
        std::function<bool(const QStringList&)> match;
        QStringList types;
        bool expected;
    } cases[] = {
        {"ch second type", [&](const QStringList& t) { return IsCHSubmissionTypeInFilter(s.CHEnvelopeList, t); },
         {S("variation-type-ii")}, true},
        {"ch none", [&](const QStringList& t) { return IsCHSubmissionTypeInFilter(s.CHEnvelopeList, t); },
         {S("renewal")}, false},
        {"eu 2.0 of a mixed list", [&](const QStringList& t) { return IsEUSubmissionTypeInFilter(s.EuEnvelopeList, t); },
         {S("var-type1a")}, true},
        {"eu 3.0 sub-type", [&](const QStringList& t) { return IsEUSubmissionTypeInFilter(s.EuEnvelopeList, t); },
         {S("maa")}, true},
        {"entry in capitals", [&](const QStringList& t) { return IsEUSubmissionTypeInFilter(s.EuEnvelopeList, t); },
         {S("MAA")}, true},
        {"empty filter", [&](const QStringList& t) { return IsEUSubmissionTypeInFilter(s.EuEnvelopeList, t); },
         {}, false},
        {"no envelope", [&](const QStringList& t) { return IsGCSubmissionTypeInFilter({}, t); }, {S("renewal")}, false},
        {"gc", [&](const QStringList& t) { return IsGCSubmissionTypeInFilter(s.GCEnvelopeList, t); },
         {S("renewal")}, true},
    };
    // The expectations do not stop the loop, so the row's label is what tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.match(c.types), c.expected) << c.what;
}

// ---------------------------------------------------------------- prefixes

TEST(FilterListsTest, SectionPrefixesAreCaseSensitive)
{
    // The prefix "m2" is compared exactly: the same section name with a capital M does not count,
    // and an empty list contains no module.
    EXPECT_TRUE(IsFilterSectionListContainsMoudle({S("m2-3-quality-overall-summary")}, S("m2")));
    EXPECT_FALSE(IsFilterSectionListContainsMoudle({S("M2-3-quality-overall-summary")}, S("m2")));
    EXPECT_FALSE(IsFilterSectionListContainsMoudle({}, S("m2")));

    // The list is edited in place. A name equal to the prefix goes as well as the longer ones, so
    // "m4" is dropped with "m4-2-1-pharmacology", while "M4-x" stays because of its capital.
    QStringList names = {S("m4-2-1-pharmacology"), S("m4"), S("m5-3-clinical"), S("M4-x")};
    RemoveFilteredSectionsByPrefix(names, S("m4"));
    EXPECT_EQ(names, (QStringList{S("m5-3-clinical"), S("M4-x")}));

    TGlobalFilter f;
    f.Module5Filter = true; // module 5 hidden: its names stay
    // Modules 1 and 2 are shown, so their names are dropped, and "form" and "pi-doc" count as
    // module 1 names although they lack the "m1" prefix. "cn-1-2" survives here, unlike in the
    // button test below, where region "cn" ties it to module 1.
    names = {S("m1-0-cover"), S("form"), S("pi-doc"), S("m2-2-introduction"), S("m5-3-clinical"), S("cn-1-2")};
    RemoveSectionFiltersOfShownModules(f, names);
    EXPECT_EQ(names, (QStringList{S("m5-3-clinical"), S("cn-1-2")}));
    // Module 1 is now hidden too, so the cover and "form" stay. Module 3 is still shown, and
    // "m3-quality" goes.
    f.Module1Filter = true;
    names = {S("m1-0-cover"), S("form"), S("m3-quality")};
    RemoveSectionFiltersOfShownModules(f, names);
    EXPECT_EQ(names, (QStringList{S("m1-0-cover"), S("form")}));
}

// ---------------------------------------------------------------- trees

class FilterListsTreeTest : public ::testing::Test
{
protected:
    // The node data type has to be set before the first Add, which writes into the node's record
    // straight away. The sequence number matters as well: it is the key under which a sequence
    // node appears in the review list.
    void SetUp() override
    {
        Tree.SetNodeDataType<TItemNodeInfo>();
        Root = Add(nullptr, ntApplication);
        Seq.SequenceNumber = S("0001");
    }
    // Drops the nodes while the sections and leaves their records point to still exist.
    void TearDown() override { Tree.Clear(); }
    TItemNodeInfo* Rec(PVirtualNode n) { return Tree.GetNodeData<TItemNodeInfo>(n); }
    // A null parent makes a top-level node. Just the kind is filled in; the helpers below attach
    // the info object that belongs to it, and a node made by Add alone has none from here.
    PVirtualNode Add(PVirtualNode parent, TNodeType kind)
    {
        const PVirtualNode n = Tree.AddChild(parent);
        Rec(n)->NodeType = kind;
        return n;
    }
    // Each sequence node points to the one Seq, so a tree with two of them shows the number "0001"
    // twice. That is enough for tests that look at node flags.
    PVirtualNode SeqNode()
    {
        const PVirtualNode n = Add(Root, ntSubmission);
        Rec(n)->SubmInfo = &Seq;
        return n;
    }
    // The tag need not be unique: a second call with the same tag gives a second node with its own
    // info object, which is how the tests build repeated sections.
    PVirtualNode Section(PVirtualNode parent, const QString& tag)
    {
        const PVirtualNode n = Add(parent, ntSection);
        TSectionInfo* sec = Seq.NewSectionInfo();
        sec->TagName = tag;
        Rec(n)->SectionInfo = sec;
        return n;
    }
    // The ID doubles as the leaf's key in the review list, so the tests give short distinct ones.
    PVirtualNode Leaf(PVirtualNode parent, const QString& id)
    {
        const PVirtualNode n = Add(parent, ntLeaf);
        TLeafInfo* leaf = Seq.NewLeafInfo();
        leaf->ID = id;
        Rec(n)->LeafInfo = leaf;
        return n;
    }

    // Declared before Tree and therefore destroyed after it, since the node records hold pointers
    // to Seq and to what it made.
    TSubmissionInfo Seq;
    TVirtualStringTree Tree;
    PVirtualNode Root = nullptr;
};

// FillReviewList has two results that must not be confused. The list takes the keys of nodes that
// do not pass the toggles themselves, while CanBeFiltered also looks at what lies below a node.
TEST_F(FilterListsTreeTest, HasNotesListsSectionsButANotedLeafKeepsItsAncestors)
{
    const PVirtualNode seq = SeqNode();
    const PVirtualNode m2 = Section(seq, S("m2-2-introduction"));
    const PVirtualNode noted = Leaf(m2, S("a"));
    const PVirtualNode plain = Leaf(m2, S("b"));
    const PVirtualNode m3 = Section(seq, S("m3-quality"));
    const PVirtualNode m3Again = Section(seq, S("m3-quality"));
    Leaf(m3, S("c"));
    // Just the leaf is marked; its section and sequence have no note of their own.
    Rec(noted)->HasNotes = true;

    QStringList list;
    // With no toggle set there is nothing to filter by, so the list stays empty although most
    // nodes carry no note.
    TReviewListInputs in;
    FillReviewList(in, &Tree, list);
    EXPECT_TRUE(list.isEmpty()) << "every toggle up";

    // Now "a" passes and is missing from the list. Its section and the sequence are still listed
    // by key, having no notes themselves, but their flag is false because "a" lies below them.
    // Both m3 nodes can be filtered and share one key.
    in.HasNote = true;
    FillReviewList(in, &Tree, list);
    EXPECT_EQ(list, (QStringList{S("0001"), S("m2-2-introduction"), S("b"), S("m3-quality"), S("c")}))
        << "one key per tag, in tree order";
    EXPECT_FALSE(Rec(m2)->CanBeFiltered) << "the noted leaf keeps its section";
    EXPECT_FALSE(Rec(seq)->CanBeFiltered);
    EXPECT_FALSE(Rec(noted)->CanBeFiltered);
    EXPECT_TRUE(Rec(plain)->CanBeFiltered);
    EXPECT_TRUE(Rec(m3)->CanBeFiltered);
    EXPECT_TRUE(Rec(m3Again)->CanBeFiltered);
}

// A node stays unfilterable exactly when it holds a leaf that passes the
// toggles, however many such leaves share its ancestors; a second fill over
// the flags of the first gives the same answer.
TEST_F(FilterListsTreeTest, PassingLeavesMarkEveryAncestorOnce)
{
    // The shape covers the ways leaves can share ancestors: two in one section, one below another
    // leaf, two sections under m2, and a second sequence that shares just the root.
    const PVirtualNode seq = SeqNode();
    const PVirtualNode m2 = Section(seq, S("m2"));
    const PVirtualNode m22 = Section(m2, S("m2-2"));
    const PVirtualNode a = Leaf(m22, S("a"));
    const PVirtualNode b = Leaf(m22, S("b"));
    const PVirtualNode c = Leaf(b, S("c")); // a leaf below a leaf
    const PVirtualNode m23 = Section(m2, S("m2-3"));
    const PVirtualNode d = Leaf(m23, S("d"));
    const PVirtualNode m3 = Section(seq, S("m3"));
    const PVirtualNode e = Leaf(m3, S("e"));
    const PVirtualNode seq2 = SeqNode();
    const PVirtualNode f = Leaf(Section(seq2, S("m1")), S("f"));
    const QList<PVirtualNode> leaves{a, b, c, d, e, f};
    // The rounds run over the same tree, so flags left from one would show in the next. After {d,
    // e, f} comes the empty set, where even the root must become filterable again. In {c}, leaf b
    // has no note but must stay, because c lies below it.
    const QList<QList<PVirtualNode>> noted{{a, b}, {a, b, c, d}, {c}, {d, e, f}, {}, {a, f}, {b, c, e}};
    TReviewListInputs in;
    in.HasNote = true;
    QStringList list;
    for (const QList<PVirtualNode>& marks : noted) {
        // Resets the input marks in each round, so that the flags set by the previous fill are the
        // one thing carried over.
        for (PVirtualNode n : leaves)
            Rec(n)->HasNotes = marks.contains(n);
        FillReviewList(in, &Tree, list);
        for (PVirtualNode n = Tree.GetFirst(); n; n = Tree.GetNext(n)) {
            // Works out the answer the slow way: climb from each noted leaf to the top and see
            // whether n is met. The climb starts at the leaf itself, so a noted leaf counts as
            // holding one. For {c} that gives c, b, m22, m2, the sequence and the root.
            bool holdsNoted = false;
            for (PVirtualNode m : marks)
                for (PVirtualNode p = m; p; p = Tree.GetParent(p))
                    holdsNoted = holdsNoted || p == n;
            EXPECT_EQ(Rec(n)->CanBeFiltered, !holdsNoted) << "node level " << Tree.GetNodeLevel(n) << " of "
                                                          << marks.size() << " noted";
        }
    }
}

TEST_F(FilterListsTreeTest, MineComparesWholeUserNames)
{
    const PVirtualNode seq = SeqNode();
    const PVirtualNode sec = Section(seq, S("m1-0-cover"));
    const PVirtualNode joanne = Leaf(sec, S("j"));
    const PVirtualNode both = Leaf(sec, S("k"));
    // All four nodes have one open note and no open task, so the user name is the one thing that
    // tells them apart. The counts are strings.
    for (PVirtualNode n : {seq, sec, joanne, both}) {
        Rec(n)->HasNotes = true;
        Rec(n)->MyOpenNoteCount = S("1");
        Rec(n)->MyOpenTaskCount = S("0");
    }
    Rec(joanne)->UserName = S("joanne");
    // UserName can hold several names separated by commas, and "ann" is one of these two. The name
    // "joanne" contains the letters "ann" too, so a plain substring search would wrongly accept
    // both leaves.
    Rec(both)->UserName = S("joanne, ann");
    // The section and the sequence belong to ann as well, so they pass the toggle themselves and
    // the expected list comes down to one leaf.
    Rec(seq)->UserName = Rec(sec)->UserName = S("ann");
    TReviewListInputs in;
    in.MyAll = true;
    in.UserName = S("ann");
    in.ShowClosedIndication = S("1");
    QStringList list;
    FillReviewList(in, &Tree, list);
    EXPECT_EQ(list, QStringList{S("j")}) << "\"ann\" is no author of joanne's node";
    EXPECT_FALSE(Rec(both)->CanBeFiltered);

    // Only closed notes and tasks, closed ones not indicated: the node is listed.
    Rec(both)->MyOpenNoteCount = S("0");
    // The leaf still names ann, but with both open counts at "0" that no longer keeps it out of
    // the list once closed items are not indicated.
    in.ShowClosedIndication = S("0");
    FillReviewList(in, &Tree, list);
    EXPECT_TRUE(list.contains(S("k")));
}

TEST_F(FilterListsTreeTest, SectionOnlyOnASectionListsWhatLiesOutside)
{
    // Two modules, with the chosen section beside a sibling in the first. This separates the path
    // to the section and its content from everything outside.
    const PVirtualNode seq = SeqNode();
    const PVirtualNode m1 = Section(seq, S("m1-administrative-information-and-prescribing-information"));
    const PVirtualNode cover = Section(m1, S("m1-0-cover"));
    const PVirtualNode coverLeaf = Leaf(cover, S("a"));
    const PVirtualNode form = Section(m1, S("m1-2-form"));
    const PVirtualNode m2 = Section(seq, S("m2-common-technical-document-summaries"));
    const PVirtualNode m2Leaf = Leaf(m2, S("b"));

    // Both lists start with an entry, so the leaf call can show that it leaves them alone and the
    // section call that it replaces them.
    QStringList names = {S("m3-quality")};
    QList<PVirtualNode> list = {m2};
    BuildSectionOnlyList(coverLeaf, &Tree, names, list);
    EXPECT_EQ(names, QStringList{S("m3-quality")}) << "a leaf changes nothing";
    EXPECT_EQ(list, QList<PVirtualNode>{m2});

    // The name list is emptied and the node list built anew in tree order: the sibling form, then
    // m2 and its leaf. The ancestors of cover are left out, since hiding them would hide the
    // section too.
    BuildSectionOnlyList(cover, &Tree, names, list);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(list, (QList<PVirtualNode>{form, m2, m2Leaf}));
    // The marks cover both directions from the section: up to the root and down to its leaf.
    EXPECT_TRUE(Rec(Root)->tempNotFiltered && Rec(m1)->tempNotFiltered && Rec(coverLeaf)->tempNotFiltered);

    // The marks sit in the node records and outlast the call, so they are cleared before another
    // section is chosen.
    ClearSectionOnlyMarks(&Tree);
    BuildSectionOnlyList(seq, &Tree, names, list);
    EXPECT_TRUE(list.isEmpty()) << "the sequence holds every section";
}

// ---------------------------------------------------------------- subject files

class SubjectFileTest : public ::testing::Test
{
protected:
    // Returns the path after f has gone out of scope. That closes the file and flushes the text,
    // so the reader sees all of it. The check is an EXPECT because a fatal assertion cannot be
    // used in a function that returns a value.
    QString Write(const char* name, const char* text)
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(SubjectFileTest, ReaderTakesEveryElementBelowTheGroupsInDocumentOrder)
{
    // The leftover entry shows that the reader replaces the list instead of adding to it.
    QStringList list = {S("stale")};
    // Neither the root nor the groups g1 and g2 are taken as names. A nested element follows its
    // parent, while attributes, text and comments are passed over. The second m1-0-cover is kept,
    // so duplicates are not merged.
    EXPECT_TRUE(LoadSubjectMatterFilterFile(
        list, Write("nested.xml", "<any><g1><m1-0-cover attr='x'>text<m1-0-1-inner/></m1-0-cover>"
                                  "<m2-2-introduction/></g1><!-- c --><g2><m1-0-cover/></g2></any>")));
    EXPECT_EQ(list, (QStringList{S("m1-0-cover"), S("m1-0-1-inner"), S("m2-2-introduction"), S("m1-0-cover")}));

    // A well-formed file without names is a success, so the result tells whether the file could be
    // read, not whether it named anything.
    EXPECT_TRUE(LoadSubjectMatterFilterFile(list, Write("empty.xml", "<any><g1/><g2>  </g2></any>")));
    EXPECT_TRUE(list.isEmpty());

    // A file that cannot be opened also clears the list, so a caller does not go on with names
    // from an earlier load.
    list = {S("stale")};
    EXPECT_FALSE(LoadSubjectMatterFilterFile(list, Dir.filePath(S("missing.xml"))));
    EXPECT_TRUE(list.isEmpty());

    // The fault comes after one complete name. Just that first name is checked, which leaves open
    // how much of the faulty rest is taken.
    EXPECT_FALSE(LoadSubjectMatterFilterFile(list, Write("broken.xml", "<any><g1><m3-quality/><m4-x></g1><m5")));
    ASSERT_FALSE(list.isEmpty()) << "the names before the fault stay";
    EXPECT_EQ(list.first(), S("m3-quality"));
}

// Gathers the element names below the root of a region's English title file. A file that does not
// load gives an empty set, which the caller treats as a failure.
QSet<QString> TitleNames(const QString& region)
{
    QSet<QString> names;
    TXmlDocument doc;
    if (!doc.LoadFromFile(QStringLiteral(CORVANE_PROGRAM_DATA "/system/NodeTitle/") + region.toUpper() + S("/en.xml")))
        return names;
    // An explicit stack replaces recursion. It visits the nodes out of document order, which does
    // not matter because the names go into a set.
    QList<TXmlNode> stack{doc.DocumentElement()};
    while (!stack.isEmpty()) {
        const TXmlNode n = stack.takeLast();
        for (TXmlNode c = n.FirstChild(); c; c = c.NextSibling())
            if (c.IsElement()) {
                names.insert(c.NodeName());
                stack.append(c);
            }
    }
    return names;
}

TEST(ShippedSubjectFilesTest, ParseAndNameOnlySectionsTheRegionsTitlesKnow)
{
    // The macro must be a string literal, as it is joined to the path at compile time.
    const QString root = QStringLiteral(CORVANE_PROGRAM_DATA "/system/SubjectMatterFilterFiles/");
    const QStringList regions = {S("us"), S("eu"), S("ca"), S("jp"), S("ch"), S("gc"), S("za"),
                                 S("au"), S("th"), S("jo"), S("cn"), S("tw"), S("kr")};
    for (const QString& region : regions) {
        // The title folders have the region in capitals and the filter folders in small letters,
        // as in "US" and "us". On a file system that respects case both spellings must match the
        // shipped folders.
        const QSet<QString> titles = TitleNames(region);
        ASSERT_FALSE(titles.isEmpty()) << region.toStdString();
        QStringList files = {S("admin.xml"), S("CMC.xml"), S("nonclinical.xml"), S("clinical.xml")};
        // The fifth subject is expected for the us region alone.
        if (region == QLatin1String("us"))
            files.append(S("promotionalmaterial.xml"));
        for (const QString& file : files) {
            QStringList names;
            const std::string what = (region + S("/") + file).toStdString();
            ASSERT_TRUE(LoadSubjectMatterFilterFile(names, root + region + S("/") + file)) << what;
            EXPECT_FALSE(names.isEmpty()) << what;
            // Catches a misspelt or outdated section name, which the title file does not know.
            for (const QString& n : names)
                EXPECT_TRUE(titles.contains(n)) << what << " " << n.toStdString();
            const auto has = [&](const char* n) { return names.contains(S(n)); };
            // A subject file names the sections outside its subject. The clinical one therefore
            // lists modules 3 and 4 and summary 2.6 but not 2.7 or module 5. The module 2 parent
            // must be missing too, since it holds the clinical summaries.
            if (file == QLatin1String("clinical.xml")) {
                EXPECT_FALSE(has("m5-clinical-study-reports")) << what;
                EXPECT_FALSE(has("m2-7-clinical-summary")) << what;
                EXPECT_FALSE(has("m2-common-technical-document-summaries")) << what;
                EXPECT_TRUE(has("m3-quality") && has("m4-nonclinical-study-reports")) << what;
                EXPECT_TRUE(has("m2-6-nonclinical-written-and-tabulated-summaries")) << what;
                EXPECT_TRUE(has("m1-administrative-information-and-prescribing-information")) << what;
            } else if (file == QLatin1String("CMC.xml")) {
                // The same rule seen from the quality side: module 3 and its summary 2.3 are
                // absent, the clinical sections present.
                EXPECT_FALSE(has("m3-quality") || has("m2-3-quality-overall-summary")) << what;
                EXPECT_TRUE(has("m2-5-clinical-overview") && has("m5-clinical-study-reports")) << what;
            } else if (file == QLatin1String("admin.xml")) {
                EXPECT_FALSE(has("m1-administrative-information-and-prescribing-information")) << what;
                EXPECT_TRUE(has("m2-common-technical-document-summaries")) << what;
            }
        }
    }
}

// ---------------------------------------------------------------- module buttons

TEST(FilterListsTest, ModuleButtonImagesFollowTheFilterAndTheSectionNames)
{
    // The images come in threes per module, starting at 3 * (module - 1): plain, filter on, then
    // section names present. Module 3 with a name gives 6 + 2 = 8. The flag wins over names, as in
    // the module 4 row with 10, but while building the third image is used even with the flag on.
    const struct
    {
        int module;
        bool on;
        QStringList names;
        const char* region;
        bool building;
        int image;
    } cases[] = {
        {1, false, {}, "eu", false, 0},
        {1, true, {}, "eu", false, 1},
        {1, false, {S("m1-0-cover")}, "eu", false, 2},
        {1, false, {S("cn-1-2")}, "cn", false, 2},
        {1, false, {S("cn-1-2")}, "eu", false, 0},
        {2, true, {}, "eu", false, 4},
        {2, true, {}, "eu", true, 5},
        {2, false, {S("m2-4-nonclinical-overview")}, "eu", false, 5},
        {3, false, {S("m3-2-s-4-1-specification")}, "eu", false, 8},
        {3, false, {S("M3-2")}, "eu", false, 6},
        {4, true, {S("m4-2")}, "eu", false, 10},
        {4, false, {}, "eu", false, 9},
        {5, false, {S("m5-3")}, "eu", false, 14},
        {5, true, {}, "eu", false, 13},
        {5, false, {S("m3-quality")}, "eu", false, 12},
    };
    for (const auto& c : cases) {
        TGlobalFilter f;
        // Maps module 1 to 5 onto its flag, so a row sets one flag and leaves the others at their
        // default.
        bool* flags[] = {&f.Module1Filter, &f.Module2Filter, &f.Module3Filter, &f.Module4Filter, &f.Module5Filter};
        *flags[c.module - 1] = c.on;
        const TModuleButtonState st = ModuleButtonState(c.module, f, c.names, S(c.region), c.building);
        EXPECT_EQ(st.ImageIndex, c.image) << "M" << c.module << " " << c.region;
        // The pressed state follows the flag alone: a row with just section names changes its
        // image but is not down.
        EXPECT_EQ(st.Down, c.on) << "M" << c.module;
    }
}

// ---------------------------------------------------------------- types and countries

TEST(FilterListsTest, SubmissionTypesPerRegionRule)
{
    TApplicationInfo app;
    // The returned pointers are used after further sequences are added, so the list must not move
    // its elements.
    const auto seq = [&](const char* number, const char* region, const char* type) {
        TSubmissionInfo* s = app.SubmissionList.Emplace();
        s->SequenceNumber = S(number);
        s->Region = S(region);
        s->SubmissionType = S(type);
        return s;
    };
    TSubmissionInfo* us32 = seq("0000", "us", "original-application");
    // The version decides where a us type is read. For 3.2 it is the sequence's own field; for 3.3
    // it is the application sets under USAdmin, and the field's "ignored" must not turn up.
    us32->M1DTDVersion = S("3.2");
    TSubmissionInfo* us33 = seq("0001", "us", "ignored");
    us33->M1DTDVersion = S("3.3");
    us33->USAdmin = std::make_unique<TUSAdmin>();
    // The repeated "amendment" must come out once, at its first place.
    for (const char* t : {"amendment", "supplement", "amendment"})
        us33->USAdmin->US33Admin->ApplicationSet.Emplace()->SubmissionInfo->SubmissionType = S(t);
    EXPECT_EQ(GetAllSubmissionTypes(app, us32), QStringList{S("original-application")});
    EXPECT_EQ(GetAllSubmissionTypes(app, us33), (QStringList{S("amendment"), S("supplement")}));
    EXPECT_EQ(GetAllSubmissionTypes(app, nullptr),
              (QStringList{S("amendment"), S("supplement"), S("original-application")}))
        << "the application's sequences from the last to the first";

    // For za the types come from the submissions inside the envelopes. The second sequence has no
    // envelope, so it adds nothing although its own type field is filled.
    TApplicationInfo za;
    TSubmissionInfo* z = za.SubmissionList.Emplace();
    z->Region = S("za");
    auto* env = z->EnvelopeList.Emplace<TZA21Envelope>();
    env->ZASubmissions.Emplace()->SubmissionType = S("new");
    env->ZASubmissions.Emplace()->SubmissionType = S("amendment");
    z->ZAEnvelopeList.append(env);
    TSubmissionInfo* zNone = za.SubmissionList.Emplace();
    zNone->Region = S("za");
    zNone->SubmissionType = S("not-read");
    EXPECT_EQ(GetAllSubmissionTypes(za, nullptr), (QStringList{S("new"), S("amendment")}));

    TApplicationInfo ch;
    TSubmissionInfo* c = ch.SubmissionList.Emplace();
    c->Region = S("ch");
    // A Swiss envelope carries a list of types, and the two lists overlap in "b". The result joins
    // them in order and keeps "b" once.
    for (const QStringList& types : {QStringList{S("a"), S("b")}, QStringList{S("b"), S("c")}}) {
        auto* e = c->EnvelopeList.Emplace<TCHEnvelope>();
        e->SubmissionType = types;
        c->CHEnvelopeList.append(e);
    }
    const QStringList all = {S("a"), S("b"), S("c")};
    EXPECT_EQ(GetAllSubmissionTypes(ch, nullptr), all);
    EXPECT_EQ(GetAllSubmissionTypes(ch, c), all) << "a single Swiss sequence keeps every envelope's types";
}

TEST(FilterListsTest, CountriesByRegionalVersionDistinctIgnoringCase)
{
    TApplicationInfo app;
    TSubmissionInfo* s = app.SubmissionList.Emplace();
    s->Region = S("eu");
    // "DE" repeats "de" apart from case, so the first spelling stays. The blank country is
    // dropped.
    for (const char* c : {"de", "fr", "DE", ""}) {
        auto* e = s->EnvelopeList.Emplace<TEU30Envelope>();
        e->Country = S(c);
        s->EuEnvelopeList.append(e);
    }
    TSubmissionInfo* other = app.SubmissionList.Emplace();
    other->Region = S("us");
    // The envelopes stay the same and just the application's version string changes. It is not a
    // simple "at least" test: "10.0" gives countries while "4.0" below gives none.
    for (const char* v : {"2.0", "3.0", "3.0.2", "10.0"}) {
        app.RegionDtdVersion = S(v);
        EXPECT_EQ(GetAllEUCountries(app, nullptr), (QStringList{S("de"), S("fr")})) << v;
    }
    for (const char* v : {"3.1", "4.0", "3.0.3"}) {
        app.RegionDtdVersion = S(v);
        EXPECT_TRUE(GetAllEUCountries(app, nullptr).isEmpty()) << v;
    }
    // The loop above ended on a version that yields nothing, so a good one has to be set again
    // before the calls below.
    app.RegionDtdVersion = S("3.0");
    EXPECT_EQ(GetAllCountries(app, nullptr, btApplication), (QStringList{S("de"), S("fr")}))
        << "the last eu or gc sequence gives the region";
    // With btSubmission the given sequence decides, so the us one gives nothing although the
    // application has EU countries. With btNone no source is chosen at all.
    EXPECT_EQ(GetAllCountries(app, s, btSubmission), (QStringList{S("de"), S("fr")}));
    EXPECT_TRUE(GetAllCountries(app, other, btSubmission).isEmpty());
    EXPECT_TRUE(GetAllCountries(app, nullptr, btNone).isEmpty());

    // No version is set here, so the gc countries do not depend on one. Case is ignored as for the
    // EU: "sa" and "SA" count once.
    TApplicationInfo gcApp;
    TSubmissionInfo* g = gcApp.SubmissionList.Emplace();
    g->Region = S("gc");
    for (const char* c : {"sa", "SA", "ae"}) {
        auto* e = g->EnvelopeList.Emplace<TGC10Envelope>();
        e->Country = S(c);
        g->GCEnvelopeList.append(e);
    }
    EXPECT_EQ(GetAllCountries(gcApp, nullptr, btApplication), (QStringList{S("sa"), S("ae")}));
}

} // namespace
