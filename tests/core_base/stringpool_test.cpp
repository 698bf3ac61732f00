#include "core/base/stringpool.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>
#include <vector>

namespace {

// A text with a buffer of its own (not shared with the literal or another copy).
QString Own(const char* text)
{
    QString s = QString::fromLatin1(text);
    s.detach();
    return s;
}

bool SameBuffer(const QString& a, const QString& b)
{
    return a.constData() == b.constData();
}

} // namespace

TEST(StringPool, EqualTextsShareOneBufferAndKeepTheirValues)
{
    TStringPool pool;
    QString a = Own("replace"), b = Own("replace"), c = Own("Replace"), n, e = QString::fromLatin1("");
    ASSERT_FALSE(SameBuffer(a, b));
    for (QString* t : {&a, &b, &c, &n, &e})
        pool.Share(*t);
    EXPECT_TRUE(SameBuffer(a, b));
    EXPECT_FALSE(SameBuffer(a, c));
    EXPECT_EQ(c, QStringLiteral("Replace"));
    EXPECT_TRUE(n.isNull());
    EXPECT_FALSE(e.isNull());
    EXPECT_EQ(pool.Count(), 2);
    // A shared text changed later changes alone.
    b.append(QLatin1Char('d'));
    EXPECT_EQ(a, QStringLiteral("replace"));
    // Texts in use outlive the pool's clearing.
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(a, QStringLiteral("replace"));
}

TEST(StringPool, LastTextIsTriedFirst)
{
    TStringPool pool;
    QString last;
    QString a = Own("md5"), b = Own("md5"), c = Own("sha1"), d = Own("md5");
    for (QString* t : {&a, &b, &c, &d})
        pool.Share(*t, last);
    EXPECT_TRUE(SameBuffer(a, b));
    EXPECT_TRUE(SameBuffer(a, d)); // found in the pool after "sha1" became the last one
    EXPECT_EQ(c, QStringLiteral("sha1"));
    EXPECT_TRUE(SameBuffer(last, d));
}

TEST(StringPool, GroupsShareOnlyWhereEqual)
{
    struct Case
    {
        const char* name;
        QStringList first;  // key first
        QStringList second; // read again
        bool shared;        // every member of the second takes the first's buffer
    } cases[] = {
        {"same values", {"id1", "sum", "a.pdf", "Title"}, {"id1", "sum", "a.pdf", "Title"}, true},
        {"one value differs", {"id1", "sum", "a.pdf", "Title"}, {"id1", "sum", "b.pdf", "Title"}, false},
        {"empty member", {"id1", "sum", "", "Title"}, {"id1", "sum", "", "Title"}, true},
        {"empty key", {"", "sum", "a.pdf", "Title"}, {"", "sum", "a.pdf", "Title"}, true},
        {"other key", {"id1", "sum", "a.pdf", "Title"}, {"id2", "sum", "a.pdf", "Title"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringPool pool;
        auto own = [](const QStringList& list) {
            QStringList copy;
            for (const QString& s : list) {
                copy.append(s.isEmpty() ? QString() : Own(qPrintable(s)));
            }
            return copy;
        };
        QStringList a = own(c.first), b = own(c.second);
        pool.ShareGroup({&a[0], &a[1], &a[2], &a[3]});
        pool.ShareGroup({&b[0], &b[1], &b[2], &b[3]});
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b[i].isNull(), c.second[i].isEmpty());
            if (c.shared && !b[i].isEmpty())
                EXPECT_TRUE(SameBuffer(a[i], b[i])) << i;
        }
    }
}

TEST(StringPool, GroupsKeepNullAndEmptyApart)
{
    // QString() == "" holds, yet a null member must not become empty (nor the other way).
    for (const bool nullFirst : {true, false}) {
        SCOPED_TRACE(nullFirst ? "null held" : "empty held");
        TStringPool pool;
        const QString empty = QString::fromLatin1("");
        QString a0 = Own("id1"), a1 = nullFirst ? QString() : empty;
        QString b0 = Own("id1"), b1 = nullFirst ? empty : QString();
        pool.ShareGroup({&a0, &a1});
        pool.ShareGroup({&b0, &b1});
        EXPECT_EQ(a1.isNull(), nullFirst);
        EXPECT_EQ(b1.isNull(), !nullFirst);
    }
}

TEST(StringPool, ThreadsShareOneBuffer)
{
    TStringPool pool;
    constexpr int kThreads = 6, kTexts = 2000;
    std::vector<QStringList> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, &results, t] {
            QString last;
            for (int i = 0; i < kTexts; ++i) {
                QString s = QStringLiteral("text %1").arg(i % 500);
                QString k = QStringLiteral("key %1").arg(i % 700);
                QString v = QStringLiteral("value %1").arg(i % 700);
                pool.Share(s, last);
                pool.ShareGroup({&k, &v});
                results[size_t(t)] << s << k << v;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t)
        for (qsizetype i = 0; i < results[0].size(); ++i) {
            ASSERT_EQ(results[size_t(t)][i], results[0][i]);
            ASSERT_TRUE(SameBuffer(results[size_t(t)][i], results[0][i])) << i;
        }
}

TEST(StringPool, RecentTextsAreThoseOfTheSamePoolAndClearing)
{
    // A thread's recent texts stand for what its pool holds: another pool, or
    // the same one after its clearing, still takes (and holds) the text.
    TStringPool a, b;
    QString x = Own("m3-2-s-drug-substance"), y = Own("m3-2-s-drug-substance"), z = Own("m3-2-s-drug-substance");
    a.Share(x);
    b.Share(y);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 1);
    a.Clear();
    a.Share(z);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(z, QStringLiteral("m3-2-s-drug-substance"));
    // Texts met again on this thread come from the recent ones, as the pool's.
    QString w = Own("m3-2-s-drug-substance");
    a.Share(w);
    EXPECT_TRUE(SameBuffer(w, z));
    EXPECT_EQ(a.Count(), 1);
}
