/*
 * Checks look-up, ownership and revision numbers of the string list and the object list. Objects
 * that count their own destruction show when a list frees an entry, hands it over or leaves it
 * alone. The revision tests compare the number before and after a change. Steps within a test
 * build on each other, so the expected indices and counts hold only in the order written.
 */
#include "core/base/objectlist.h"
#include "core/base/stringlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Adds one to an outside counter when destroyed. The counter must outlive the object, which is why
// the tests declare it before the list.
struct Counted : TObject
{
    explicit Counted(int* c) : counter(c) {}
    ~Counted() override { ++*counter; }
    int* counter;
};

} // namespace

TEST(StringList, LookupFollowsCaseRule)
{
    TStringList list;
    list.Add("Alpha");
    list.Add("beta");
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_EQ(list.IndexOf("beta"), 1);
}

TEST(StringList, NameLookupFindsTheFirstEntryOfANameAndFollowsEveryChange)
{
    TStringList list;
    list.Add("m2-3=Quality Overall Summary");
    list.Add("M2-3=second entry of the same name");
    list.Add("m3");
    list.Add("=no name");
    list.Add("m4=a=b");
    struct Case
    {
        const char* name;
        int index;
    };
    // A name is the text before the first equals sign, or the whole text if there is none, and
    // case is ignored. So "m4=a=b" is found as "m4" but not as "m4=a", and the empty name finds
    // "=no name" at 3, not "m3" at 2.
    for (const Case& c : {Case{"m2-3", 0}, Case{"M2-3", 0}, Case{"m3", 2}, Case{"M3", 2}, Case{"", 3}, Case{"m4", 4},
                          Case{"m4=a", -1}, Case{"m5", -1}})
        EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;

    // Every change of the texts is seen by the next look-up.
    list.Insert(0, "m5=inserted");
    EXPECT_EQ(list.IndexOfName("m5"), 0);
    // The insertion at the front moved the first m2-3 entry from 0 to 1 and the second from 1 to
    // 2.
    EXPECT_EQ(list.IndexOfName("m2-3"), 1);
    list.Delete(1);
    EXPECT_EQ(list.IndexOfName("m2-3"), 1); // the second entry of that name is now the first
    list.SetString(1, "m6=renamed");
    // The entry renamed was the last one with this name, so the old name must be gone from the
    // look-up as well.
    EXPECT_EQ(list.IndexOfName("m2-3"), -1);
    EXPECT_EQ(list.IndexOfName("m6"), 1);
    list.Sort();
    // Five entries are left: "=no name", m3, m4, m5 and m6 in sorted order, so m6 stands at index
    // 4.
    EXPECT_EQ(list.IndexOfName("m6"), list.Count() - 1);
    list.Add("m7");
    EXPECT_EQ(list.IndexOfName("m7"), list.Count() - 1);
    list.Clear();
    EXPECT_EQ(list.IndexOfName("m6"), -1);
}

TEST(StringList, RevisionChangesWithEveryChangeOfTheTexts)
{
    TStringList list;
    // A list made without the owning flag does not free its objects, so it may be given the
    // address of a local.
    TObject object;
    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool textsChange;
    };
    // The steps run in order on one list. Before the sort it holds f, b=2, a=1, c, d; the sort
    // gives a=1, b=2, c, d, f and the custom sort turns that round, so both really move entries.
    const Step steps[] = {
        {"add", [&] { list.Add("b=2"); }, true},
        {"add with object", [&] { list.AddObject("a=1", nullptr); }, true},
        {"add strings", [&] { list.AddStrings({"c", "d"}); }, true},
        {"insert", [&] { list.Insert(0, "e"); }, true},
        {"set string", [&] { list.SetString(0, "f"); }, true},
        {"set object", [&] { list.SetObject(0, &object); }, false},
        {"look up", [&] { (void)list.IndexOfName("a"); }, false},
        {"sort", [&] { list.Sort(); }, true},
        {"custom sort", [&] { list.CustomSort([](const QString& a, TObject*, const QString& b, TObject*) { return b < a; }); }, true},
        {"delete", [&] { list.Delete(0); }, true},
        {"clear", [&] { list.Clear(); }, true},
    };
    for (const Step& step : steps) {
        const quint64 before = list.Revision();
        step.change();
        EXPECT_EQ(list.Revision() != before, step.textsChange) << step.name;
    }
}

TEST(StringList, OwnedObjectsAreFreedOnDeleteReplaceAndClear)
{
    int freed = 0;
    {
        TStringList list(true);
        list.AddObject("a", new Counted(&freed));
        list.AddObject("b", new Counted(&freed));
        list.AddObject("c", new Counted(&freed));
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        // After the delete, index 0 is "b", whose object is freed on replacement. The new object
        // and that of "c" go with the list, which makes 4.
        list.SetObject(0, new Counted(&freed));
        EXPECT_EQ(freed, 2);
    }
    EXPECT_EQ(freed, 4);

    int kept = 0;
    Counted outside(&kept);
    {
        TStringList refs;
        refs.AddObject("x", &outside);
    }
    // The object lives on the stack and is still alive here, so any count above 0 would mean that
    // the list had destroyed what it does not own.
    EXPECT_EQ(kept, 0);
}

TEST(ObjectList, OwnsAndHandsOverEntries)
{
    int freed = 0;
    TObjectList<Counted> list;
    list.Emplace(&freed);
    list.Emplace(&freed);
    // Ownership passes to the caller: the entry leaves the list unfreed, outlives the Clear below
    // and is destroyed by the reset.
    std::unique_ptr<Counted> taken = list.Extract(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(freed, 0);
    list.Clear();
    EXPECT_EQ(freed, 1);
    taken.reset();
    EXPECT_EQ(freed, 2);
}

TEST(ObjectList, RevisionChangesWithEveryChangeOfTheEntries)
{
    int freed = 0;
    TObjectList<Counted> list;
    TObjectList<Counted> other;
    // Two empty lists already differ, so a revision tells lists apart as well as states of one
    // list.
    EXPECT_NE(list.Revision(), other.Revision());
    std::vector<std::uint64_t> seen{list.Revision(), other.Revision()};
    // Compares with each number seen so far on either list, not just the last, so a reused number
    // fails too. It also records the number, so a second call without a change in between gives
    // false.
    const auto changed = [&](const TObjectList<Counted>& l) {
        const std::uint64_t r = l.Revision();
        const bool fresh = std::find(seen.begin(), seen.end(), r) == seen.end();
        seen.push_back(r);
        return fresh;
    };
    list.Emplace(&freed);
    EXPECT_TRUE(changed(list));
    list.Add(std::make_unique<Counted>(&freed));
    EXPECT_TRUE(changed(list));
    list.Insert(0, std::make_unique<Counted>(&freed));
    EXPECT_TRUE(changed(list));
    // The order by address may already hold; the revision is expected to move whether or not an
    // entry does.
    list.Sort([](const Counted* a, const Counted* b) { return a < b; });
    EXPECT_TRUE(changed(list));
    list.Delete(0);
    EXPECT_TRUE(changed(list));
    std::unique_ptr<Counted> taken = list.Extract(0);
    EXPECT_TRUE(changed(list));
    // Reading changes nothing.
    const std::uint64_t before = list.Revision();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_NE(list.First(), nullptr);
    EXPECT_EQ(list.Revision(), before);
    // A list moved into another: both count as changed.
    other = std::move(list);
    EXPECT_TRUE(changed(other));
    EXPECT_TRUE(changed(list));
    other.Clear();
    EXPECT_TRUE(changed(other));
    TObjectList<Counted> moved(std::move(other));
    EXPECT_TRUE(changed(moved));
    EXPECT_TRUE(changed(other));
}
