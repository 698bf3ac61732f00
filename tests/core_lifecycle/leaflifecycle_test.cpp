/*
 * Builds small applications in memory and asks how their leaves relate: which leaf a leaf
 * modifies, which leaves modify it, its status code and its list of versions. The fixture installs
 * a fresh application in the global context, and Seq, Leaf and Build fill it with sequences,
 * leaves and node records. The queries share an index that is kept between calls, so a test that
 * edits leaves already indexed calls ResetLifecycleIndex before asking again. Queries may also
 * re-sort the application's sequence list. The later tests fill the index ahead on a worker and
 * compare large generated applications with links recorded while building.
 */
#include "core/lifecycle/leaflifecycle.h"

#include "core/common/commoncontext.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ostream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Lets GoogleTest print strings as text in failure messages. It must be in the namespace of
// QString, where argument-dependent lookup finds it; the macros open that namespace if Qt was
// built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// One leaf of a small application: sequence, ID, operation and, when set, the
// sequence and ID it modifies (written as "../<seq>/index.xml#<id>").
struct LeafRow
{
    const char* seq;
    const char* id;
    const char* op;
    // Null means that the leaf has no reference. targetId is read only when this is set.
    const char* targetSeq = nullptr;
    const char* targetId = nullptr;
};

// Owns the application that the global context points to. Context and hooks are process-wide, so
// each test gets fresh ones and leaves the former context behind.
class LifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before NewApp, which overwrites several fields of the context.
        m_savedContext = CommonContext();
        NewApp();
    }
    void TearDown() override
    {
        // The index refers to leaves of this application, so it is dropped before the fixture's
        // members are destroyed. Restoring the context then removes the pointers to them.
        ResetLifecycleIndex();
        LifecycleHooks() = TLifecycleHooks{};
        CommonContext() = m_savedContext;
    }

    // Four digits are a sequence number; calls from another thread than this one are counted.
    static void HookSequenceNumbersCountingOtherThreads(std::atomic<int>& offThread)
    {
        // The caller's ID is copied, but the counter is captured by reference and must outlive the
        // queries. NewApp clears the hooks, so this has to be called after it. The counter is
        // atomic because a wrong call would come from another thread.
        const std::thread::id caller = std::this_thread::get_id();
        LifecycleHooks().IsSequenceNum = [caller, &offThread](const QString& text) {
            if (std::this_thread::get_id() != caller)
                ++offThread;
            return text.size() == 4 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        };
    }

    // Replaces the whole application, also in the middle of a test. The index is reset before the
    // old application is destroyed, and byId is emptied because its leaves go with it. Hooks and
    // region-dependent settings of the old application do not carry over.
    void NewApp()
    {
        ResetLifecycleIndex();
        app = std::make_unique<TApplicationInfo>();
        backbones = std::make_unique<TBackboneInfoManager>();
        CommonContext().ApplicationInfo = app.get();
        CommonContext().BackboneInfoManager = backbones.get();
        CommonContext().SubmissionInfo = nullptr;
        CommonContext().IsHandShakeProtocol = nullptr;
        CommonContext().GetCommonStr = nullptr;
        LifecycleHooks() = TLifecycleHooks{};
        byId.clear();
    }

    // Returns the sequence with this number or creates it. The date counts only on creation; for
    // an existing sequence it is ignored.
    TSubmissionInfo* Seq(const QString& number, const QString& date = QString())
    {
        if (TSubmissionInfo* s = app->GetSubmissionBySequenceNum(number))
            return s;
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        s->SubmissionDate = date;
        // Taken before the call below, because the list takes over ownership and leaves the
        // unique_ptr empty.
        TSubmissionInfo* raw = s.get();
        app->AddToSubmissionList(s);
        return raw;
    }

    static QString Ref(const QString& seq, const QString& id, const QString& file = QStringLiteral("index.xml"))
    {
        // For example, sequence "0000" and ID "a" give "../0000/index.xml#a".
        return "../" + seq + "/" + file + "#" + id;
    }

    // A leaf with its ntLeaf record in the sequence; container "<app>/<seq>/<file>".
    TLeafInfo* Leaf(TSubmissionInfo* s, const QString& id, const QString& op, const QString& mf = QString(),
                    const QString& file = QStringLiteral("index.xml"))
    {
        TLeafInfo* L = s->NewLeafInfo();
        L->SubmInfo = s;
        L->ID = id;
        L->operation = op;
        L->modified_file = mf;
        // With sequence 0001 and the default file this is "/data/app/0001/index.xml". An empty
        // file name leaves the container blank, which the matching rules treat as a case of its
        // own.
        L->containerFile = file.isEmpty() ? QString() : "/data/app/" + s->SequenceNumber + "/" + file;
        L->url = "/data/app/" + s->SequenceNumber + "/m2/" + id + ".pdf";
        L->OriginalURL = L->url;
        // Sequences are walked through their node records, so the leaf gets one that points back
        // to it.
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        r->SubmInfo = s;
        // A repeated ID overwrites the earlier entry. Tests that use an ID twice therefore keep
        // the returned pointers.
        byId[id] = L;
        return L;
    }

    void Build(const std::vector<LeafRow>& rows)
    {
        // References are plain text, so a row may name a leaf that a later row creates or one that
        // does not exist at all.
        for (const LeafRow& x : rows)
            Leaf(Seq(x.seq), x.id, x.op, x.targetSeq ? Ref(x.targetSeq, x.targetId) : QString());
    }

    // Gives null for an unknown ID.
    TLeafInfo* L(const QString& id) const { return byId.value(id); }

    static QStringList Ids(const QList<TLeafInfo*>& list)
    {
        QStringList out;
        // Null entries are spelled out, so single query results that may be null can be put into a
        // list and compared as text.
        for (const TLeafInfo* x : list)
            out << (x ? x->SubmInfo->SequenceNumber + "/" + x->ID : QStringLiteral("null"));
        return out;
    }

    std::unique_ptr<TApplicationInfo> app;
    std::unique_ptr<TBackboneInfoManager> backbones;
    QMap<QString, TLeafInfo*> byId;

private:
    TCommonContext m_savedContext;
};

// ---------------------------------------------------------------- status codes

struct StatusCase
{
    const char* name;
    std::vector<LeafRow> leaves;
    // Pairs of leaf ID and expected status code. Leaves that are not listed are not checked.
    std::vector<std::pair<const char*, int>> expected;
};

TEST_F(LifecycleTest, StatusCodesOfSmallApplications)
{
    // In these rows an unmodified new leaf has 21, a replaced one 16, a deleted one 6, a replacing
    // one 17 and a deleting one 18. Appends give 8 to the base, 9 to an append that is itself
    // appended to and 10 to the last one. Deleting or replacing a base also reaches its append:
    // both become 6 or 16. If the end of a longer append chain is deleted, the leaf before it has
    // 10 and the first leaf 21, not 8.
    const std::vector<StatusCase> cases = {
        {"new leaf alone", {{"0000", "a", "new"}}, {{"a", 21}}},
        {"delete of a missing leaf", {{"0000", "a", "new"}, {"0001", "d", "delete", "0000", "gone"}}, {{"a", 21}, {"d", 18}}},
        {"replace", {{"0000", "a", "new"}, {"0001", "b", "replace", "0000", "a"}}, {{"a", 16}, {"b", 17}}},
        {"append", {{"0000", "a", "new"}, {"0001", "b", "append", "0000", "a"}}, {{"a", 8}, {"b", 10}}},
        {"append, then the base deleted",
         {{"0000", "a", "new"}, {"0001", "b", "append", "0000", "a"}, {"0002", "c", "delete", "0000", "a"}},
         {{"a", 6}, {"b", 6}, {"c", 18}}},
        {"append to an append",
         {{"0000", "a", "new"}, {"0001", "b", "append", "0000", "a"}, {"0002", "c", "append", "0001", "b"}},
         {{"a", 8}, {"b", 9}, {"c", 10}}},
        {"replace of an appended leaf",
         {{"0000", "a", "new"}, {"0001", "b", "append", "0000", "a"}, {"0002", "r", "replace", "0000", "a"}},
         {{"a", 16}, {"b", 16}, {"r", 17}}},
        {"delete of a replaced leaf",
         {{"0000", "a", "new"}, {"0001", "b", "replace", "0000", "a"}, {"0002", "d", "delete", "0001", "b"}},
         {{"a", 16}, {"b", 6}, {"d", 18}}},
        {"replace chain over four sequences",
         {{"0000", "a", "new"},
          {"0001", "b", "replace", "0000", "a"},
          {"0002", "c", "replace", "0001", "b"},
          {"0003", "d", "replace", "0002", "c"}},
         {{"a", 16}, {"b", 16}, {"c", 16}, {"d", 17}}},
        {"append chain ending in a delete",
         {{"0000", "a", "new"},
          {"0001", "l", "append", "0000", "a"},
          {"0002", "s", "append", "0001", "l"},
          {"0003", "x", "delete", "0002", "s"}},
         {{"a", 21}, {"l", 10}, {"s", 6}, {"x", 18}}},
        {"two appends to a new leaf",
         {{"0000", "a", "new"}, {"0001", "b", "append", "0000", "a"}, {"0002", "c", "append", "0000", "a"}},
         {{"a", 8}, {"b", 10}, {"c", 10}}},
        {"two appends to an append",
         {{"0000", "a", "new"},
          {"0001", "b", "append", "0000", "a"},
          {"0002", "c", "append", "0001", "b"},
          {"0003", "d", "append", "0001", "b"}},
         {{"a", 8}, {"b", 9}, {"c", 10}, {"d", 10}}},
        {"appended, then replaced by a later sequence",
         {{"0000", "a", "new"},
          {"0001", "b", "append", "0000", "a"},
          {"0002", "c", "replace", "0001", "b"}},
         {{"a", 8}, {"b", 16}, {"c", 17}}},
        {"new leaf appended, then the append replaced",
         {{"0000", "a", "new"},
          {"0001", "b", "append", "0000", "a"},
          {"0002", "c", "append", "0001", "b"},
          {"0003", "r", "replace", "0002", "c"}},
         {{"a", 8}, {"b", 9}, {"c", 16}, {"r", 17}}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same IDs and sequence numbers, so each needs an application of its
        // own.
        NewApp();
        Build(c.leaves);
        for (const auto& [id, code] : c.expected) {
            SCOPED_TRACE(id);
            ASSERT_NE(L(id), nullptr);
            EXPECT_EQ(GetLeafLifecycleStatus(L(id)), code);
        }
    }
}

// The views read leaves of their own: a copy of an indexed leaf answers as
// the leaf does, whichever is asked first; a copy that reads differently
// answers for itself.
TEST_F(LifecycleTest, CopiesOfIndexedLeavesAnswerAsTheirOriginals)
{
    Build({{"0000", "a", "new"},
           {"0001", "b", "append", "0000", "a"},
           {"0002", "c", "append", "0001", "b"},
           {"0003", "r", "replace", "0002", "c"}});
    // Holding the copies by pointer keeps their addresses valid while the vector grows.
    std::vector<std::unique_ptr<TLeafInfo>> copies;
    // The copy gets the fields that describe the leaf but no node record, and its stored Status is
    // not taken over. The answers must therefore come from the original's place in the
    // application.
    auto copyOf = [&](const QString& id) {
        const TLeafInfo* o = L(id);
        auto c = std::make_unique<TLeafInfo>();
        c->SubmInfo = o->SubmInfo;
        c->ID = o->ID;
        c->operation = o->operation;
        c->modified_file = o->modified_file;
        c->containerFile = o->containerFile;
        c->url = o->url;
        copies.push_back(std::move(c));
        return copies.back().get();
    };
    for (const char* id : {"a", "b", "c", "r"}) {
        SCOPED_TRACE(id);
        TLeafInfo* x = copyOf(QString::fromLatin1(id));
        // The copy is asked before its original, so it cannot rely on an answer computed earlier
        // for the original.
        const quint8 status = GetLeafLifecycleStatus(x);
        EXPECT_EQ(status, GetLeafLifecycleStatus(L(id)));
        EXPECT_EQ(GetModifiedLeaf(x), GetModifiedLeaf(L(id)));
        EXPECT_EQ(GetLatestModifyingLeaf(x), GetLatestModifyingLeaf(L(id)));
    }
    EXPECT_EQ(GetLeafLifecycleStatus(L("c")), 16);

    // The original c refers to b. With the reference changed to a, the copy must be resolved by
    // its own text and not through the original's entry.
    TLeafInfo* otherTarget = copyOf(QStringLiteral("c"));
    otherTarget->modified_file = Ref("0000", "a");
    EXPECT_EQ(GetModifiedLeaf(otherTarget), L("a"));
    TLeafInfo* missingTarget = copyOf(QStringLiteral("r"));
    missingTarget->modified_file = Ref("0002", "gone");
    EXPECT_EQ(GetModifiedLeaf(missingTarget), nullptr);
    // The target is missing, but the leaf still replaces something and nothing modifies it, so its
    // own operation gives 17.
    EXPECT_EQ(GetLeafLifecycleStatus(missingTarget), 17);
    TLeafInfo* otherContainer = copyOf(QStringLiteral("r"));
    // The container now differs from that of c, the leaf in the named place, so the two no longer
    // match although the reference text is unchanged.
    otherContainer->containerFile = QStringLiteral("/data/app/0003/other.xml");
    EXPECT_EQ(GetModifiedLeaf(otherContainer), nullptr);
    // The originals are unchanged by the copies' questions.
    EXPECT_EQ(GetModifiedLeaf(L("r")), L("c"));
    EXPECT_EQ(GetLeafLifecycleStatus(L("r")), 17);
}

TEST_F(LifecycleTest, StoredStatusIsTheFallback)
{
    // Two modifiers that neither append, replace nor delete decide nothing.
    Build({{"0000", "a", "new"}, {"0001", "x", "new", "0000", "a"}, {"0002", "y", "new", "0000", "a"}});
    // The modifiers are found, so the fallback comes from their operations and not from an empty
    // list.
    ASSERT_EQ(GetModifyingLeafList(L("a"))->size(), 2);
    EXPECT_EQ(L("a")->Status, lcsNotComputed);
    // A stored value of "not computed" is not handed out; the answer is 21, as for a current leaf.
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 21);
    // Takes effect without a reset, because the stored status is read from the leaf at the time of
    // the call.
    L("a")->Status = 16;
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 16);
}

TEST_F(LifecycleTest, LeafOutsideTheApplicationUsesItsStoredStatus)
{
    Build({{"0000", "a", "new"}});
    // Has a number but is not added to the application, so no lookup can place the leaf in it.
    TSubmissionInfo stray;
    stray.SequenceNumber = QStringLiteral("0007");
    TLeafInfo leaf;
    leaf.SubmInfo = &stray;
    leaf.ID = QStringLiteral("z");
    leaf.operation = QStringLiteral("replace");
    leaf.modified_file = Ref("0000", "a");
    // No value at all, as opposed to an empty list: the leaf cannot be looked up, which is not the
    // same as having no modifiers.
    EXPECT_FALSE(GetModifyingLeafList(&leaf).has_value());
    // The operation "replace" does not lead to 17 here. Outside the application only the stored
    // status counts, and without one the answer is 21.
    EXPECT_EQ(GetLeafLifecycleStatus(&leaf), 21);
    leaf.Status = 9;
    EXPECT_EQ(GetLeafLifecycleStatus(&leaf), 9);
    // Its reference still names a sequence of the application.
    EXPECT_EQ(GetModifiedLeaf(&leaf), L("a"));
    EXPECT_EQ(GetLeafLifecycleStatus(nullptr), 21);
}

TEST_F(LifecycleTest, StatusCodeConversionAndTexts)
{
    // The byte is read as a signed number: 254 becomes 254 - 256 = -2 and 128 becomes -128, while
    // values up to 127 stay.
    const std::vector<std::pair<int, int>> ints = {{254, -2}, {21, 21}, {6, 6}, {255, -1}, {128, -128}, {127, 127}};
    for (const auto& [code, value] : ints)
        EXPECT_EQ(LifecycleStatusToInt(static_cast<quint8>(code)), value) << code;

    EXPECT_TRUE(GetLifecycleStatusStr(21).isEmpty()); // no language module: empty texts
    // Returns the key itself in angle brackets, so the table can check which key each code asks
    // for.
    CommonContext().GetCommonStr = [](const QString& key) { return "<" + key + ">"; };
    const QString current = QStringLiteral("<ectd.lifecycle.status.current>");
    // Five codes share the "current" text. 18, the code of a deleting leaf, has no text, and
    // neither have codes outside the known ones.
    const std::vector<std::pair<int, QString>> texts = {
        {21, current}, {10, current}, {17, current}, {9, current}, {8, current},
        {16, QStringLiteral("<ectd.lifecycle.status.replaced>")},
        {6, QStringLiteral("<ectd.lifecycle.status.deleted>")},
        {18, QString()}, {254, QString()}, {0, QString()}, {7, QString()}};
    for (const auto& [code, text] : texts)
        EXPECT_EQ(GetLifecycleStatusStr(static_cast<quint8>(code)), text) << code;
}

// ---------------------------------------------------------------- broken references

TEST_F(LifecycleTest, ReferenceToAMissingLeaf)
{
    // Two kinds of broken reference: b names a sequence that exists but an ID that does not, and c
    // names a sequence that does not exist.
    Build({{"0000", "a", "new"}, {"0001", "b", "replace", "0000", "nothing"}, {"0002", "c", "append", "0005", "a"}});
    EXPECT_EQ(GetModifiedLeaf(L("b")), nullptr);
    EXPECT_EQ(GetFirstAppendBase(L("b")), nullptr);
    // Without a target the leaf's own operation decides: 17 for the replace, and 10 for the append
    // below.
    EXPECT_EQ(GetLeafLifecycleStatus(L("b")), 17);
    EXPECT_EQ(GetModifiedLeaf(L("c")), nullptr); // no sequence 0005
    EXPECT_EQ(GetLeafLifecycleStatus(L("c")), 10);
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 21);
    // With the reference leading nowhere, the list still contains the leaf that was asked about.
    EXPECT_EQ(Ids(GetLifecycleLeafList(L("b"))), QStringList{"0001/b"});
}

TEST_F(LifecycleTest, CyclicReferencesEnd)
{
    // a <-> b replace each other; c -> d -> e -> c append in a ring; f names itself.
    Leaf(Seq("0000"), "a", "replace", Ref("0001", "b"));
    Leaf(Seq("0001"), "b", "replace", Ref("0000", "a"));
    Leaf(Seq("0000"), "c", "append", Ref("0002", "e"));
    Leaf(Seq("0001"), "d", "append", Ref("0000", "c"));
    Leaf(Seq("0002"), "e", "append", Ref("0001", "d"));
    Leaf(Seq("0000"), "f", "append", Ref("0000", "f"));

    // Mainly a check that every walk ends; a missing stop would hang here. Exact codes inside a
    // ring are not asserted, only that one is computed.
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
        SCOPED_TRACE(id);
        const quint8 status = GetLeafLifecycleStatus(L(id));
        EXPECT_NE(status, lcsNotComputed);
        GetSuccessorChainStatus(L(id));
        GetFirstAppendBase(L(id));
    }
    EXPECT_EQ(GetModifiedLeaf(L("a")), L("b"));
    EXPECT_EQ(GetModifiedLeaf(L("b")), L("a"));
    // Wherever the walk enters a ring, each member is listed once and the result is sorted by
    // sequence.
    EXPECT_EQ(Ids(GetLifecycleLeafList(L("a"))), (QStringList{"0000/a", "0001/b"}));
    EXPECT_EQ(Ids(GetLifecycleLeafList(L("d"))), (QStringList{"0000/c", "0001/d", "0002/e"}));
    // A leaf never modifies itself.
    EXPECT_EQ(GetModifiedLeaf(L("f")), nullptr);
    // The reference of f to itself is dropped from both directions. As an append without a base it
    // has 10, like one whose target is missing.
    EXPECT_TRUE(GetModifyingLeafList(L("f"))->isEmpty());
    EXPECT_EQ(GetLeafLifecycleStatus(L("f")), 10);
    // The ring: every append finds an earlier append, and the walk stops where it started.
    EXPECT_NE(GetFirstAppendBase(L("c")), nullptr);
}

// ---------------------------------------------------------------- matching rules

TEST_F(LifecycleTest, ContainerNamesMustAgree)
{
    const QString regional = QStringLiteral("m1/eu/eu-regional.xml");
    // Both leaves have the ID "x" in sequence 0000 and differ only in their container, so the ID
    // alone cannot tell them apart.
    TLeafInfo* inIndex = Leaf(Seq("0000"), "x", "new");
    TLeafInfo* inRegional = Leaf(Seq("0000"), "x", "new", QString(), regional);
    TLeafInfo* fromRegional = Leaf(Seq("0001"), "y", "replace", Ref("0000", "x", regional), regional);
    EXPECT_EQ(GetModifiedLeaf(fromRegional), inRegional);
    EXPECT_EQ(*GetModifyingLeafList(inRegional), QList<TLeafInfo*>{fromRegional});
    EXPECT_TRUE(GetModifyingLeafList(inIndex)->isEmpty());
    EXPECT_EQ(GetLeafLifecycleStatus(inIndex), 21);
    EXPECT_EQ(GetLeafLifecycleStatus(inRegional), 16);

    // A blank container agrees with any: the first record of the target sequence wins.
    TLeafInfo* blank = Leaf(Seq("0002"), "z", "append", Ref("0000", "x"), QString());
    // With a blank container both "x" leaves fit, and inIndex was recorded first.
    EXPECT_EQ(GetModifiedLeaf(blank), inIndex);

    // Names compare case-sensitively; either kind of slash separates folders.
    NewApp();
    // "Index.xml" and "index.xml" differ in case only, which is enough to keep the two leaves
    // apart.
    TLeafInfo* upper = Leaf(Seq("0000"), "x", "new", QString(), "Index.xml");
    TLeafInfo* lower = Leaf(Seq("0001"), "y", "replace", Ref("0000", "x"));
    EXPECT_EQ(GetModifiedLeaf(lower), nullptr);
    EXPECT_TRUE(GetModifyingLeafList(upper)->isEmpty());
    upper->containerFile = QStringLiteral("C:\\data\\app\\0000\\index.xml");
    // The container of an indexed leaf was changed in place, so without the reset the old mismatch
    // could still be answered.
    ResetLifecycleIndex();
    EXPECT_EQ(GetModifiedLeaf(lower), upper);
    EXPECT_EQ(GetLatestModifyingLeaf(upper), lower);
}

TEST_F(LifecycleTest, PredecessorIsFoundInTheNamedSequence)
{
    // Dates put the oldest sequence first; the functions sort by number again.
    TLeafInfo* a0 = Leaf(Seq("0000", "2024-05-01"), "a", "new");
    // Has the same ID as a0 but lies in a sequence nearer to the referring leaf. A search that
    // took the nearest match would pick it by mistake.
    TLeafInfo* a1 = Leaf(Seq("0001", "2020-01-01"), "a", "new");
    Leaf(Seq("0002", "2021-01-01"), "z", "new");
    TLeafInfo* c = Leaf(Seq("0003", "2022-01-01"), "c", "replace", Ref("0000", "a"));
    app->SortSubmissions(stDate);
    ASSERT_EQ(app->SubmissionList[0]->SequenceNumber, "0000");
    // The query sorts the list by number, newest first. The order read below is a visible side
    // effect of this call.
    EXPECT_EQ(GetModifiedLeaf(c), a0);
    QStringList order;
    for (const TSubmissionInfo* s : app->SubmissionList)
        order << s->SequenceNumber;
    EXPECT_EQ(order, (QStringList{"0003", "0002", "0001", "0000"}));

    // Sorting by date again between calls does not change the answers.
    app->SortSubmissions(stDate);
    // The date order was restored just before, and the first entry checked below shows that this
    // call sorted by number again.
    EXPECT_EQ(GetModifiedLeaf(c), a0);
    EXPECT_EQ(app->SubmissionList[0]->SequenceNumber, "0003");
    EXPECT_EQ(GetLatestModifyingLeaf(a0), c);
    // No reference names sequence 0001, so sharing the ID with a0 gives this leaf no modifier.
    EXPECT_EQ(GetLatestModifyingLeaf(a1), nullptr);

    // A reference written with backslashes, and one to a newer sequence.
    TLeafInfo* d = Leaf(Seq("0001"), "d", "replace", "..\\0000\\index.xml#a");
    // The leaf was added after the index was built. It is found without a reset because it lies in
    // the queried leaf's own sequence.
    EXPECT_EQ(GetModifiedLeaf(d), a0);
    TLeafInfo* e = Leaf(Seq("0001"), "e", "append", Ref("0002", "z"));
    // The target's sequence 0002 is newer than 0001: a reference is followed in either direction.
    EXPECT_EQ(GetModifiedLeaf(e), L("z"));
}

TEST_F(LifecycleTest, ModifiersInThePhaseOrder)
{
    // Newer sequences, from the oldest to the newest.
    Build({{"0000", "a", "new"},
           {"0001", "b", "append", "0000", "a"},
           {"0002", "c", "append", "0000", "a"},
           {"0003", "d", "delete", "0000", "a"}});
    EXPECT_EQ(Ids(*GetModifyingLeafList(L("a"))), (QStringList{"0001/b", "0002/c", "0003/d"}));
    // The latest modifier is the last entry of the list above.
    EXPECT_EQ(GetLatestModifyingLeaf(L("a")), L("d"));
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 6);

    // None newer: its own and the older sequences; the latest is the oldest one's.
    NewApp();
    Build({{"0003", "a", "new"}, {"0001", "b", "append", "0003", "a"}, {"0002", "c", "append", "0003", "a"}});
    // When no newer sequence modifies the leaf, the older ones are walked from new to old. The
    // last entry, and so the latest modifier, is b from the oldest sequence.
    EXPECT_EQ(Ids(*GetModifyingLeafList(L("a"))), (QStringList{"0002/c", "0001/b"}));
    EXPECT_EQ(GetLatestModifyingLeaf(L("a")), L("b"));

    // Last, references inside its own sequence that name no sequence folder.
    NewApp();
    Leaf(Seq("0000"), "a", "new");
    // Carries only a file and an ID, so no sequence folder says where the target lies. It is tried
    // within the leaf's own sequence.
    TLeafInfo* b = Leaf(Seq("0000"), "b", "append", "index.xml#a");
    Leaf(Seq("0000"), "a1234", "new");
    Leaf(Seq("0000"), "c", "append", "index.xml#a1234"); // the ID looks like a sequence number
    EXPECT_EQ(*GetModifyingLeafList(L("a")), QList<TLeafInfo*>{b});
    EXPECT_EQ(GetLatestModifyingLeaf(L("a")), b);
    // The four digits at the end of "a1234" are taken for a sequence number. The reference then
    // seems to name a sequence, and the step for its own sequence rejects it.
    EXPECT_TRUE(GetModifyingLeafList(L("a1234"))->isEmpty());

    // Region "jp" leaves the own-sequence step out of the latest modifier only.
    app->Region = QStringLiteral("jp");
    EXPECT_EQ(*GetModifyingLeafList(L("a")), QList<TLeafInfo*>{b});
    // The list and the latest modifier differ here, so in this region one cannot be derived from
    // the other.
    EXPECT_EQ(GetLatestModifyingLeaf(L("a")), nullptr);
}

TEST_F(LifecycleTest, PredicateTables)
{
    // The number must stand directly before a slash, and letters compare without case. Text in
    // front of it is not checked: "10001/" ends in "0001/" and counts as a match. "00012/" does
    // not, and "../0001" lacks the closing slash.
    const std::vector<std::tuple<QString, QString, bool>> refers = {
        {"../0001/index.xml#a", "0001", true},  {"..\\0001\\index.xml#a", "0001", true},
        {"../00a1/index.xml", "00A1", true},    {"../00012/index.xml", "0001", false},
        {"../10001/index.xml", "0001", true},   {"", "0001", false},
        {"index.xml#a", "0001", false},         {"../0001", "0001", false}};
    for (const auto& [path, seq, want] : refers)
        EXPECT_EQ(RefersToSequenceFolder(path, seq), want) << path.toStdString() << " " << seq.toStdString();

    // "m1" must be a whole folder name in lower case, so "M1" and "m10" are refused. Both kinds of
    // slash are accepted.
    const std::vector<std::pair<QString, bool>> m1 = {{"/data/app/0000/m1/eu/a.pdf", true},
                                                      {"C:\\app\\0000\\m1\\a.pdf", true},
                                                      {"/data/app/0000/M1/a.pdf", false},
                                                      {"/data/app/0000/m10/a.pdf", false},
                                                      {"", false}};
    for (const auto& [url, want] : m1) {
        TLeafInfo leaf;
        leaf.url = url;
        EXPECT_EQ(IsM1Leaf(&leaf), want) << url.toStdString();
    }
    EXPECT_FALSE(IsM1Leaf(nullptr));

    TSubmissionInfo s;
    s.SequenceNumber = QStringLiteral("0001");
    TLeafInfo target;
    target.SubmInfo = &s;
    // A reference without any sequence number counts as pointing into the target's own sequence; a
    // blank one does not. Once the target's folder 0001 is found, a later "0000" in the path does
    // not matter.
    const std::vector<std::pair<QString, bool>> same = {{"../0001/index.xml#a", true}, {"", false},
                                                        {"   ", false},                {"index.xml#a", true},
                                                        {"../0000/index.xml#a", false}, {"index.xml#a123", true},
                                                        {"index.xml#a1234", false},     {"../0001/x/0000/i.xml#a", true}};
    for (const auto& [mf, want] : same) {
        TLeafInfo candidate;
        candidate.modified_file = mf;
        EXPECT_EQ(IsSameLeafTarget(&target, &candidate), want) << mf.toStdString();
    }
    // With the parser's rule any digit starts a sequence number ("1" lies between "0000" and "9999").
    LifecycleHooks().IsSequenceNum = [](const QString& t) {
        for (QChar c : t)
            if (!c.isDigit())
                return false;
        return !t.isEmpty() && t >= QLatin1String("0000") && t <= QLatin1String("9999");
    };
    TLeafInfo digit;
    // Without the hook even "a123" was accepted above. With it the single digit 1 already counts
    // as a sequence number.
    digit.modified_file = QStringLiteral("index.xml#a1");
    EXPECT_FALSE(IsSameLeafTarget(&target, &digit));
}

TEST_F(LifecycleTest, JapaneseModuleOneLeavesMatchByPath)
{
    app->Region = QStringLiteral("jp");
    TLeafInfo* a = Leaf(Seq("0000"), "p", "new");
    a->url = QStringLiteral("/data/app/0000/m1/jp/doc.pdf");
    // Has no "#" part, so the ID rule cannot match it. In this region the path of a module 1 leaf
    // is compared instead.
    TLeafInfo* b = Leaf(Seq("0001"), "q", "replace", QStringLiteral("../0000/m1/jp/doc.pdf"));
    b->url = QStringLiteral("/data/app/0001/m1/jp/doc.pdf");
    // Outside module 1 the ID rule holds, and a path is no ID.
    TLeafInfo* c = Leaf(Seq("0000"), "r", "new");
    TLeafInfo* d = Leaf(Seq("0001"), "s", "replace", QStringLiteral("../0000/m2/r.pdf"));
    EXPECT_EQ(GetModifiedLeaf(b), a);
    EXPECT_EQ(*GetModifyingLeafList(a), QList<TLeafInfo*>{b});
    EXPECT_EQ(GetLeafLifecycleStatus(a), 16);
    EXPECT_EQ(GetLeafLifecycleStatus(b), 17);
    // The path names neither a module 1 file nor an ID, so the reference finds nothing and c keeps
    // 21.
    EXPECT_EQ(GetModifiedLeaf(d), nullptr);
    EXPECT_EQ(GetLeafLifecycleStatus(c), 21);
}

TEST_F(LifecycleTest, EaeuLeavesMatchByDocumentId)
{
    app->Region = QStringLiteral("eaeu");
    TSubmissionInfo* s = Seq("0000");
    TLeafInfo* a = Leaf(s, "a", "new");
    a->EditEAEU().DocId = QStringLiteral("D1");
    TLeafInfo* b = Leaf(s, "b", "replace");
    // In this region the reference is stored here: it holds the DocId of the modified leaf, and
    // modified_file stays empty.
    b->EditEAEU().DrugAttributeEnumText = QStringLiteral("D1");
    b->EditEAEU().DocId = QStringLiteral("D2");
    TLeafInfo* c = Leaf(s, "c", "append");
    c->EditEAEU().DrugAttributeEnumText = QStringLiteral("D1");
    TLeafInfo* loose = Leaf(s, "n", "new"); // no DocId, no reference
    // The order of this list decides the order of the modifiers, so c comes after b and is the
    // latest one.
    const QList<TLeafInfo*> all{loose, a, b, c};
    // The hook keeps a pointer to the local list, which therefore has to live until the last
    // query.
    LifecycleHooks().EAEUAllLeafList = &all;

    EXPECT_EQ(GetModifiedLeaf(b), a);
    EXPECT_EQ(GetModifiedLeaf(c), a);
    // Both its DocId and its reference are empty. They must not match each other, or unrelated
    // leaves without data would be linked.
    EXPECT_EQ(GetModifiedLeaf(loose), nullptr); // an empty reference names nothing
    EXPECT_EQ(*GetModifyingLeafList(a), (QList<TLeafInfo*>{b, c}));
    EXPECT_EQ(GetLatestModifyingLeaf(a), c);
    EXPECT_EQ(Ids(GetLifecycleLeafList(loose)), QStringList{"0000/n"});
    // One sequence: the order of the walk (b, its predecessor a, a's modifiers).
    EXPECT_EQ(Ids(GetLifecycleLeafList(b)), (QStringList{"0000/b", "0000/a", "0000/c"}));
}

// ---------------------------------------------------------------- versions

TEST_F(LifecycleTest, VersionListAndNeighbours)
{
    // The rows are out of order on purpose: the result must be sorted by sequence and not follow
    // the order of creation. The leaf "other" has no links and must not appear.
    Build({{"0003", "d", "append", "0002", "c"},
           {"0000", "a", "new"},
           {"0001", "b", "append", "0000", "a"},
           {"0002", "c", "replace", "0000", "a"},
           {"0002", "other", "new"}});
    const QStringList all{"0000/a", "0001/b", "0002/c", "0003/d"};
    for (const char* id : {"a", "b", "c", "d"})
        EXPECT_EQ(Ids(GetLifecycleLeafList(L(id))), all) << id;
    EXPECT_EQ(GetModifiedLeaf(L("d")), L("c"));
    EXPECT_EQ(GetModifiedLeaf(L("a")), nullptr);
    EXPECT_EQ(GetFirstAppendBase(L("b")), L("a"));
    // The base is the appended leaf itself when that is not an append; here it is the replacing
    // leaf c.
    EXPECT_EQ(GetFirstAppendBase(L("d")), L("c"));
    // Both b and c modify a. The one from the newer sequence 0002 counts.
    EXPECT_EQ(GetLatestModifyingLeaf(L("a")), L("c"));
    // The neighbour returned for c is d from the newer sequence 0003, the entry after c in the
    // list above.
    EXPECT_EQ(GetPrecedingLeafVersion(L("c")), L("d"));

    // Appends to appends: the base is the earliest append of the chain.
    NewApp();
    Build({{"0000", "a", "new"},
           {"0001", "b", "append", "0000", "a"},
           {"0002", "c", "append", "0001", "b"},
           {"0003", "d", "append", "0002", "c"}});
    EXPECT_EQ(GetFirstAppendBase(L("b")), L("a"));
    EXPECT_EQ(GetFirstAppendBase(L("c")), L("b"));
    // The walk goes from d over c to b and stops there, because b is the last append before the
    // new leaf a. Only b itself gets a.
    EXPECT_EQ(GetFirstAppendBase(L("d")), L("b"));
    EXPECT_EQ(GetFirstAppendBase(L("a")), nullptr);
}

TEST_F(LifecycleTest, VersionListRules)
{
    // The same ID in the same sequence is listed once.
    Leaf(Seq("0000"), "a", "new");
    // Two separate leaves share this sequence and ID. The pointer is kept because L("b") returns
    // the second one, while the list must hold the first.
    TLeafInfo* b1 = Leaf(Seq("0001"), "b", "append", Ref("0000", "a"));
    Leaf(Seq("0001"), "b", "append", Ref("0000", "a"));
    const QList<TLeafInfo*> list = GetLifecycleLeafList(L("a"));
    EXPECT_EQ(Ids(list), (QStringList{"0000/a", "0001/b"}));
    EXPECT_EQ(list[1], b1);

    // Only the leaf itself for a single sequence; nothing for null or a leaf without sequence.
    backbones->BackboneType = btSubmission;
    // The backbone type is read with each call, so no reset is needed when it changes.
    EXPECT_EQ(Ids(GetLifecycleLeafList(L("a"))), QStringList{"0000/a"});
    backbones->BackboneType = btApplication;
    EXPECT_TRUE(GetLifecycleLeafList(nullptr).isEmpty());
    // Has no SubmInfo, so it has no place in the sequence order and yields an empty list, not one
    // with itself.
    TLeafInfo orphan;
    EXPECT_TRUE(GetLifecycleLeafList(&orphan).isEmpty());

    // Sequence numbers of different lengths sort by value.
    NewApp();
    Leaf(Seq("9"), "a", "new");
    Leaf(Seq("10"), "b", "replace", Ref("9", "a"));
    // A text comparison would put "10" before "9". Sorting by value keeps the replacing leaf last.
    EXPECT_EQ(Ids(GetLifecycleLeafList(L("a"))), (QStringList{"9/a", "10/b"}));
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 16);
}

TEST_F(LifecycleTest, AddLifecycleLeafUnique)
{
    TSubmissionInfo s0, s1;
    s0.SequenceNumber = QStringLiteral("0000");
    s1.SequenceNumber = QStringLiteral("0001");
    TLeafInfo a, sameKey, otherSeq, otherCase, noSeq;
    a.SubmInfo = &s0;
    a.ID = QStringLiteral("a");
    sameKey.SubmInfo = &s0;
    sameKey.ID = QStringLiteral("a");
    otherSeq.SubmInfo = &s1;
    otherSeq.ID = QStringLiteral("a");
    otherCase.SubmInfo = &s0;
    otherCase.ID = QStringLiteral("A");
    QList<TLeafInfo*> list;
    // The cast gives all six elements one type, which the loop's list needs. The first leaf with a
    // given sequence number and ID stays, and IDs compare with case. Leaves without a sequence and
    // null are skipped without an error.
    for (TLeafInfo* x : {&a, &sameKey, &otherSeq, &otherCase, &noSeq, static_cast<TLeafInfo*>(nullptr)})
        AddLifecycleLeafUnique(x, list);
    EXPECT_EQ(list, (QList<TLeafInfo*>{&a, &otherSeq, &otherCase}));
}

// ---------------------------------------------------------------- node records

TEST_F(LifecycleTest, NodeDataLeaf)
{
    TLeafInfo leaf, linked;
    TSTFDocContent doc;
    doc.LinkLeafInfo = &linked;
    TSTFLeafInfo stf;
    stf.STFDocContentList = {&doc};

    // Builds a record with just the fields the function may read. Passing a LeafInfo that must be
    // ignored shows which pointer is used for each type.
    auto record = [](TNodeType type, TLeafInfo* leafInfo, TSTFLeafInfo* stfInfo, int index) {
        TItemNodeInfo r;
        r.NodeType = type;
        r.LeafInfo = leafInfo;
        r.STFLeafInfo = stfInfo;
        r.STFDocContentIndex = index;
        return r;
    };
    // For ntSTFLeaf the record's own LeafInfo is ignored and the linked leaf of the document at
    // the index is returned. The list has one entry, so the indices -1 and 1 are both out of range
    // and give null. Other node types give null even with a LeafInfo.
    const std::vector<std::pair<TItemNodeInfo, TLeafInfo*>> cases = {
        {record(ntLeaf, &leaf, nullptr, 0), &leaf},
        {record(ntLeaf, nullptr, nullptr, 0), nullptr},
        {record(ntSTFLeaf, &leaf, &stf, 0), &linked},
        {record(ntSTFLeaf, &leaf, &stf, -1), nullptr},
        {record(ntSTFLeaf, nullptr, &stf, 1), nullptr},
        {record(ntSTFLeaf, nullptr, nullptr, 0), nullptr},
        {record(ntStudyLeaf, &leaf, &stf, 0), nullptr},
        {record(ntSection, &leaf, nullptr, 0), nullptr},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(GetNodeDataLeaf(&cases[i].first), cases[i].second) << i;
    EXPECT_EQ(GetNodeDataLeaf(nullptr), nullptr);
}

TEST_F(LifecycleTest, FindItemNodeInfoByPath)
{
    TSubmissionInfo* s0 = Seq("0000");
    TSubmissionInfo* s1 = Seq("0001");
    TLeafInfo* a = Leaf(s0, "a", "new");
    TLeafInfo* deleted = Leaf(s1, "gone", "delete");
    // The leaf belongs to sequence 0001, but its path lies in 0000, as for a file that an older
    // sequence delivered.
    deleted->url = QStringLiteral("/data/app/0000/m5/study.pdf");
    TLeafInfo* linked = Leaf(s1, "linked", "new");
    linked->url = QStringLiteral("/data/app/0001/m5/study.pdf");
    linked->OriginalURL = QStringLiteral("/data/app/0001/m5/original.pdf");

    TSTFDocContent toDeleted, toLinked;
    toDeleted.LinkLeafInfo = deleted;
    toLinked.LinkLeafInfo = linked;
    TSTFLeafInfo stf;
    stf.STFDocContentList = {&toDeleted, &toLinked};
    // Added to s0, so this record comes before all records of s1 in the search. That order is what
    // the checks below rely on.
    PItemNodeInfo stfDeleted = s0->AddItemNodeInfo();
    stfDeleted->NodeType = ntSTFLeaf;
    stfDeleted->STFLeafInfo = &stf;
    stfDeleted->STFDocContentIndex = 0;
    TPhysicsFileInfo file;
    file.LongFileName = QStringLiteral("/data/app/0000/util/style.css");
    PItemNodeInfo fileRecord = s0->AddItemNodeInfo();
    fileRecord->NodeType = ntPhysicsFile;
    fileRecord->PhysicsFileInfo = &file;
    PItemNodeInfo stfLinked = s0->AddItemNodeInfo();
    stfLinked->NodeType = ntStudyLeaf;
    stfLinked->STFLeafInfo = &stf;
    // Index 1 selects toLinked, while index 0 above selects the deleted leaf.
    stfLinked->STFDocContentIndex = 1;

    auto leafOf = [](PItemNodeInfo r) { return r ? r->LeafInfo : nullptr; };
    // Outer spaces are trimmed, backslashes count as slashes and case is ignored.
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("  \\DATA\\app\\0000\\M2\\A.PDF ")), a);
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0000/util/STYLE.css"), fileRecord);
    // The study record of the deleted leaf is passed over; the leaf's own record is found later.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0000/m5/study.pdf"), s1->ItemNodeInfoList[0]);
    // The study record in s0 comes before the linked leaf's own record in s1, so the study record
    // is returned.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m5/study.pdf"), stfLinked);
    // The leaf's OriginalURL is a second path under which the same record can be found.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m5/ORIGINAL.pdf"), stfLinked);
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m5/none.pdf"), nullptr);

    // The document address of the online mode, and its relative path.
    CommonContext().IsHandShakeProtocol = [] { return true; };
    LifecycleHooks().GetLeafDocumentURL = [](const TLeafInfo* L) {
        return "https://portal/doc?relativepath=" + L->SubmInfo->SequenceNumber + "/m2/" + L->ID + ".pdf";
    };
    LifecycleHooks().GetRelativePathFromURL = [](const QString& url) {
        const int at = url.indexOf(QLatin1String("relativepath="));
        // "relativepath=" has 13 characters, so the text after it starts at position at + 13. An
        // address without it is returned unchanged.
        return at < 0 ? url : url.mid(at + 13);
    };
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("https://PORTAL/doc?relativepath=0000/m2/a.pdf")), a);
    // The host differs, so the full address cannot match. The relative part "0000/m2/a.pdf" alone
    // finds the leaf, again without regard to case.
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("https://other/x?relativepath=0000/M2/a.pdf")), a);
    LifecycleHooks() = TLifecycleHooks{};
    CommonContext().IsHandShakeProtocol = nullptr;

    // One sequence: the parser's sequence; other backbones: nothing.
    backbones->BackboneType = btSubmission;
    CommonContext().SubmissionInfo = s1;
    // With a single sequence only s1 is searched, and this path exists only in s0.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0000/m2/a.pdf"), nullptr);
    // The study record in s0 is out of reach now, so the leaf's own record in s1 is the answer.
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m5/study.pdf")), linked);
    backbones->BackboneType = btNeeSApp;
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m5/study.pdf"), nullptr);
}

// The path lookup's index follows new records, records changed in place and
// an earlier record taking a path.
TEST_F(LifecycleTest, PathLookupFollowsTheRecords)
{
    TSubmissionInfo* s0 = Seq("0000");
    TSubmissionInfo* s1 = Seq("0001");
    TLeafInfo* a = Leaf(s1, "a", "new");
    auto leafOf = [](PItemNodeInfo r) { return r ? r->LeafInfo : nullptr; };
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m2/a.pdf")), a);
    // A miss must not be remembered as final: the same path is asked again once its record exists.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m2/b.pdf"), nullptr);
    // a new record
    TLeafInfo* b = Leaf(s1, "b", "new");
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m2/b.pdf")), b);
    // a record's path changed in place
    a->url = a->OriginalURL = QStringLiteral("/data/app/0001/m2/moved.pdf");
    // Both paths of the leaf were changed, since either one would still lead to the record.
    EXPECT_EQ(FindItemNodeInfoByPath("/data/app/0001/m2/a.pdf"), nullptr);
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m2/MOVED.pdf")), a);
    // an earlier sequence's record with the same path comes first
    TLeafInfo* early = Leaf(s0, "early", "new");
    early->url = b->url;
    // The path was already known to lead to b. A record in an earlier sequence has to take
    // precedence without any reset.
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m2/b.pdf")), early);
    ResetLifecycleIndex();
    // A rebuilt index gives the same answer as the one that was updated along the way.
    EXPECT_EQ(leafOf(FindItemNodeInfoByPath("/data/app/0001/m2/b.pdf")), early);
}

// ---------------------------------------------------------------- the index

TEST_F(LifecycleTest, IndexFollowsTheModel)
{
    Build({{"0000", "a", "new"}});
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 21);
    // A new sequence.
    TLeafInfo* b = Leaf(Seq("0001"), "b", "replace", Ref("0000", "a"));
    // A new sequence is noticed without a reset, and the replace in it turns the code from 21 to
    // 16.
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 16);
    // A new record in a sequence already indexed: seen in the queried leaf's
    // own sequence, elsewhere after the reset the loader calls.
    Leaf(Seq("0001"), "c", "delete", Ref("0000", "a"));
    EXPECT_EQ(GetModifiedLeaf(L("c")), L("a"));
    ResetLifecycleIndex();
    // Sequence 0001 now holds a replace and a delete of the same leaf, and the delete decides.
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 6);
    // A changed leaf after the reset the changer calls.
    L("c")->operation = QStringLiteral("new");
    b->operation = QStringLiteral("append");
    ResetLifecycleIndex();
    // c still refers to a, but as "new" it has no effect, so only the append b counts.
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 8);
    // A sequence deleted and the application emptied.
    app->DeleteSubmissionByIndex(app->GetIndexBySubmission(Seq("0001")));
    // Both modifiers were in the deleted sequence, so the leaf is current again, without a reset.
    EXPECT_EQ(GetLeafLifecycleStatus(L("a")), 21);
    app->Clear();
    // The map still points to leaves that Clear has removed, so it is emptied before new ones are
    // added.
    byId.clear();
    Build({{"0000", "x", "new"}, {"0001", "y", "append", "0000", "x"}});
    EXPECT_EQ(GetLeafLifecycleStatus(L("x")), 8);
    // Without an application there is nothing to look up: the status falls back to 21 and no
    // modified leaf is found.
    CommonContext().ApplicationInfo = nullptr;
    EXPECT_EQ(GetLeafLifecycleStatus(L("x")), 21);
    EXPECT_EQ(GetModifiedLeaf(L("y")), nullptr);
}

// The index filled ahead on a worker answers as the one built at the first
// call, whichever road joins it; a reset drops it, so a change made after
// the reset is seen.
TEST_F(LifecycleTest, IndexFilledAheadAnswersAsTheOneBuiltOnDemand)
{
    std::atomic<int> offThread{0};
    HookSequenceNumbersCountingOtherThreads(offThread);
    // Large enough for the fill's own threads: 60 sequences of 200 leaves.
    auto number = [](int s) { return QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')); };
    // For each document, latest holds the leaf that the next sequence may modify. Null means none
    // exists yet or the last one was a delete.
    std::vector<TLeafInfo*> all, latest(200, nullptr);
    for (int s = 0; s < 60; ++s)
        for (int d = 0; d < 200; ++d) {
            TLeafInfo* base = latest[d];
            // Spreads the operations over the sequences: of seven values two give new, two append,
            // two replace and one delete. With s = 1 and d = 0 the value is 5, a replace.
            const int kind = (s * 5 + d) % 7;
            const QString op = !base || kind < 2 ? QStringLiteral("new")
                : kind < 4                       ? QStringLiteral("append")
                : kind < 6                       ? QStringLiteral("replace")
                                                 : QStringLiteral("delete");
            const QString id = QStringLiteral("d%1-%2").arg(d).arg(s);
            TLeafInfo* leaf = op == QLatin1String("new")
                ? Leaf(Seq(number(s)), id, op)
                : Leaf(Seq(number(s)), id, op, Ref(base->SubmInfo->SequenceNumber, base->ID));
            all.push_back(leaf);
            // After a delete the document starts again with a new leaf, so each generated
            // reference has a valid target.
            latest[d] = op == QLatin1String("delete") ? nullptr : leaf;
        }
    app->SortSubmissions(stDate);
    // Puts the answers for every seventh leaf into text: status, modified leaf, latest modifier
    // and number of versions. Two runs can then be compared as a whole.
    auto answers = [&] {
        QStringList out;
        for (size_t i = 0; i < all.size(); i += 7) {
            TLeafInfo* x = all[i];
            out << QString::number(GetLeafLifecycleStatus(x)) + Ids({GetModifiedLeaf(x), GetLatestModifyingLeaf(x)}).join(',')
                    + QString::number(GetLifecycleLeafList(x).size());
        }
        return out;
    };
    ResetLifecycleIndex();
    // The reference run, answered by an index built at the first call and without any worker.
    const QStringList expected = answers();
    // Rounds up: 12000 leaves at a step of seven give 1715 answers.
    ASSERT_EQ(expected.size(), static_cast<int>((all.size() + 6) / 7));

    // The four ways a caller can meet the worker: waiting for it, asking from the wait callback,
    // asking before the wait, or leaving the scope without waiting.
    enum Road { Waited, AskedInTheWait, AskedBeforeTheWait, LeftWithoutWait };
    for (Road road : {Waited, AskedInTheWait, AskedBeforeTheWait, LeftWithoutWait}) {
        SCOPED_TRACE(static_cast<int>(road));
        ResetLifecycleIndex();
        // The date order is set again each time, so that the check of the first sequence shows the
        // sorting done by the constructor.
        app->SortSubmissions(stDate);
        quint8 early = 0;
        {
            TLifecycleIndexAhead ahead;
            // The application's list is sorted as the calls sort it.
            EXPECT_EQ(app->GetSubmissionByIndex(0)->SequenceNumber, QStringLiteral("0059"));
            if (road == AskedBeforeTheWait)
                early = GetLeafLifecycleStatus(all.front());
            if (road == Waited || road == AskedBeforeTheWait)
                ahead.Wait(nullptr);
            if (road == AskedInTheWait)
                ahead.Wait([&] {
                    // The callback may run more than once, so the question is asked only the first
                    // time. Zero serves as "not asked yet".
                    if (!early)
                        early = GetLeafLifecycleStatus(all.front());
                });
        }
        // An answer given while the fill was still going on must equal the one from the finished
        // index.
        if (early) {
            EXPECT_EQ(early, GetLeafLifecycleStatus(all.front()));
        }
        EXPECT_EQ(answers(), expected);
    }
    // The hook was set on this thread, and the fill must not call it from its own.
    EXPECT_EQ(offThread.load(), 0);

    // Dropped by a reset: the changed leaf is read again.
    TLeafInfo* second = all[200]; // replaces the first
    ASSERT_EQ(GetModifiedLeaf(second), all.front());
    // The check above built an index. It has to go first, since no fill starts while one is held.
    ResetLifecycleIndex();
    {
        TLifecycleIndexAhead ahead;
        ahead.Wait(nullptr);
        second->modified_file.clear();
        // The index is dropped while the object still lives. Its destructor must not bring back
        // the state from before the change.
        ResetLifecycleIndex();
    }
    EXPECT_EQ(GetModifiedLeaf(second), nullptr);
    // The changed leaf was the only modifier of the first one, which is therefore current again.
    EXPECT_EQ(GetLeafLifecycleStatus(all.front()), lcsCurrent);
    // Nothing started while an index is held or without an application.
    {
        TLifecycleIndexAhead ahead;
        ahead.Wait(nullptr);
    }
    EXPECT_EQ(GetModifiedLeaf(second), nullptr);
    ResetLifecycleIndex();
    CommonContext().ApplicationInfo = nullptr;
    {
        TLifecycleIndexAhead ahead;
        ahead.Wait(nullptr);
    }
    // This leaf had a target before. The null shows that nothing from the earlier index is used
    // once the application is gone.
    EXPECT_EQ(GetModifiedLeaf(all[201]), nullptr);
}

// An application large enough for the index to be built on several threads,
// with section records between the leaves: every record must still find the
// leaf it modifies and the leaf that modifies it, copies must answer as their
// originals, and the IsSequenceNum hook is only called on the calling thread.
TEST_F(LifecycleTest, LargeApplicationEveryRecordFindsItsNeighbours)
{
    std::atomic<int> offThread{0};
    HookSequenceNumbersCountingOtherThreads(offThread);
    const int sequences = 90, docs = 400;
    auto number = [](int s) { return QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')); };
    std::vector<TLeafInfo*> latest(docs, nullptr);
    // The expected links, recorded while building. A leaf is modified at most once, because latest
    // moves on after each use, so one entry per leaf is enough.
    QMap<TLeafInfo*, TLeafInfo*> target, modifier;
    std::vector<TLeafInfo*> all;
    for (int s = 0; s < sequences; ++s) {
        TSubmissionInfo* seq = Seq(number(s));
        for (int d = 0; d < docs; ++d) {
            // Eight section records in each sequence carry no leaf. They shift the positions, so
            // the number of a record and the number of a leaf are not the same.
            if (d % 50 == 0) {
                PItemNodeInfo section = seq->AddItemNodeInfo();
                section->NodeType = ntSection;
                section->SubmInfo = seq;
            }
            TLeafInfo* base = latest[d];
            // Of ten values four give new, three append, two replace and one delete. Without a
            // base the leaf is new whatever the value.
            const int kind = (s * 7 + d * 3) % 10;
            const char* op = !base || kind < 4 ? "new" : kind < 7 ? "append" : kind < 9 ? "replace" : "delete";
            const QString id = QStringLiteral("doc%1-%2").arg(d).arg(s);
            TLeafInfo* leaf = qstrcmp(op, "new") == 0
                                  ? Leaf(seq, id, QString::fromLatin1(op))
                                  : Leaf(seq, id, QString::fromLatin1(op), Ref(base->SubmInfo->SequenceNumber, base->ID));
            all.push_back(leaf);
            if (qstrcmp(op, "new") != 0) {
                target[leaf] = base;
                modifier[base] = leaf;
            }
            latest[d] = qstrcmp(op, "delete") == 0 ? nullptr : leaf;
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        TLeafInfo* leaf = all[i];
        SCOPED_TRACE(qPrintable(leaf->SubmInfo->SequenceNumber + "/" + leaf->ID));
        // A leaf without an entry in the map yields null, which is the expected answer for new
        // leaves. ASSERT ends the test at the first mismatch instead of reporting thousands.
        ASSERT_EQ(GetModifiedLeaf(leaf), target.value(leaf));
        ASSERT_EQ(GetLatestModifyingLeaf(leaf), modifier.value(leaf));
        // Copies are tried for every 97th leaf only, 372 of the 36000.
        if (i % 97 == 0) {
            TLeafInfo copy;
            copy.SubmInfo = leaf->SubmInfo;
            copy.ID = leaf->ID;
            copy.operation = leaf->operation;
            copy.modified_file = leaf->modified_file;
            copy.containerFile = leaf->containerFile;
            copy.url = leaf->url;
            EXPECT_EQ(GetLeafLifecycleStatus(&copy), GetLeafLifecycleStatus(leaf));
            EXPECT_EQ(GetModifiedLeaf(&copy), target.value(leaf));
            EXPECT_EQ(GetLatestModifyingLeaf(&copy), modifier.value(leaf));
        }
    }
    EXPECT_EQ(offThread.load(), 0);
}

// 300 sequences of 300 leaves with long append chains, replaces and deletes:
// every status once, as the current view does. Prints the time; no limit asserted.
TEST_F(LifecycleTest, LargeApplicationSmoke)
{
    const int sequences = 300, docs = 300;
    // An empty ID means that the document has no leaf to modify and continues with a new one.
    std::vector<QString> latestSeq(docs), latestId(docs);
    auto number = [](int s) { return QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')); };
    for (int s = 0; s < sequences; ++s) {
        TSubmissionInfo* seq = Seq(number(s));
        for (int d = 0; d < docs; ++d) {
            const QString id = QStringLiteral("d%1-s%2").arg(d).arg(s);
            QString op = QStringLiteral("new");
            if (s > 0 && !latestId[d].isEmpty()) {
                // The first 100 documents are appended to in every sequence, which gives chains of
                // 300 leaves. The others repeat a pattern of six: three appends, two replaces and
                // one delete.
                const int kind = d < 100 ? 0 : (s + d) % 6;
                op = kind < 3 ? QStringLiteral("append") : kind < 5 ? QStringLiteral("replace") : QStringLiteral("delete");
            }
            TLeafInfo* leaf = s > 0 && op != QLatin1String("new") ? Leaf(seq, id, op, Ref(latestSeq[d], latestId[d]))
                                                                  : Leaf(seq, id, op);
            if (op == QLatin1String("delete")) {
                // Only the ID is cleared; it alone decides whether the next leaf is new, so the
                // old sequence number does no harm.
                latestId[d].clear();
            } else {
                latestSeq[d] = number(s);
                latestId[d] = leaf->ID;
            }
        }
    }
    app->SortSubmissions(stDate);
    // The calls re-sort the sequence list: walk a copy.
    std::vector<const TSubmissionInfo*> all;
    for (const TSubmissionInfo* s : app->SubmissionList)
        all.push_back(s);
    QElapsedTimer timer;
    timer.start();
    // The first query builds the index, so its time is reported separately from the others.
    GetLeafLifecycleStatus(L("d0-s0"));
    const qint64 buildMs = timer.elapsed();
    // One counter for each value a status byte can have, so the code can be used directly as the
    // index.
    std::array<int, 256> counts{};
    for (const TSubmissionInfo* s : all)
        for (PItemNodeInfo r : s->ItemNodeInfoList) {
            // Every record here comes from Leaf, so LeafInfo is set. Storing the result during the
            // walk is possible because the stored value is only a fallback for later answers.
            r->LeafInfo->Status = GetLeafLifecycleStatus(r->LeafInfo);
            ++counts[r->LeafInfo->Status];
        }
    const qint64 statusMs = timer.elapsed();
    int versions = 0;
    // Every tenth document gives 30 lists. The sizes are summed so that the total can be checked
    // below.
    for (int d = 0; d < docs; d += 10)
        versions += GetLifecycleLeafList(L(QStringLiteral("d%1-s0").arg(d))).size();
    // The timer is not restarted: each time shown includes the ones before it.
    std::printf("[ timing   ] %d leaves: index %lld ms, statuses %lld ms, 30 version lists %lld ms in all\n",
                sequences * docs, static_cast<long long>(buildMs), static_cast<long long>(statusMs),
                static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(counts[lcsNotComputed], 0);
    // The hundred append chains: the first leaf is appended, the middle ones too, the last one current.
    EXPECT_EQ(L("d0-s0")->Status, lcsAppended);
    EXPECT_EQ(L("d0-s150")->Status, lcsAppendAppended);
    EXPECT_EQ(L("d0-s299")->Status, lcsAppendLeaf);
    // The chain has one leaf in each sequence, so its list is as long as the number of sequences.
    EXPECT_EQ(GetLifecycleLeafList(L("d0-s0")).size(), sequences);
    EXPECT_GT(counts[lcsReplaced], 0);
    EXPECT_GT(counts[lcsDeleted], 0);
    EXPECT_GT(versions, 0);
}

} // namespace

// Checks only the sign of the comparison, as a sort would use it. The fixture is not needed
// because no application or index is involved.
TEST(LifecycleOrder, LeavesBySequenceNumber)
{
    TSubmissionInfo s9, s10, sA;
    s9.SequenceNumber = QStringLiteral("9");
    s10.SequenceNumber = QStringLiteral("10");
    sA.SequenceNumber = QStringLiteral("abc");
    TLeafInfo a, b, c, orphan;
    a.SubmInfo = &s9;
    b.SubmInfo = &s10;
    c.SubmInfo = &sA;
    EXPECT_LT(CompareLeavesBySequence(&a, &b), 0); // digits by value
    EXPECT_GT(CompareLeavesBySequence(&b, &a), 0);
    EXPECT_EQ(CompareLeavesBySequence(&a, &a), 0);
    // A leaf without a sequence sorts before one that has a number.
    EXPECT_LT(CompareLeavesBySequence(&orphan, &a), 0);
    // A null leaf and a leaf without a sequence rank the same, so a comparison may be given
    // either.
    EXPECT_EQ(CompareLeavesBySequence(nullptr, &orphan), 0);
    // Only inequality is checked for a sequence that is not a number; on which side it sorts is
    // left open here.
    EXPECT_NE(CompareLeavesBySequence(&c, &a), 0);
}
