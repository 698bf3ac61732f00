#include "core/base/objectlist.h"
#include "core/base/stringlist.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(kept, 0);
}

TEST(ObjectList, OwnsAndHandsOverEntries)
{
    int freed = 0;
    TObjectList<Counted> list;
    list.Emplace(&freed);
    list.Emplace(&freed);
    std::unique_ptr<Counted> taken = list.Extract(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(freed, 0);
    list.Clear();
    EXPECT_EQ(freed, 1);
    taken.reset();
    EXPECT_EQ(freed, 2);
}
