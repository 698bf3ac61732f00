/*
 * Replaces texts by pooled equals so that they share one buffer. Share tries the thread's own
 * recent slots first, then the locked shard chosen by the hash; ShareGroup handles a whole record
 * under the single lock of its key's shard and falls back to Share where values differ. A
 * generation number ties the recent slots to one pool between two clearings, so a cleared pool's
 * texts are not handed out from them again.
 */
#include "core/base/stringpool.h"

namespace {

// The texts this thread shared last, by hash: the texts every reader meets
// again and again (section names, container files) are taken from here
// without the shard's lock, which the readers' threads otherwise queue for.
struct TRecentTexts
{
    static constexpr size_t kSlots = 1024;
    quint64 Generation = 0;
    std::array<QString, kSlots> Slots;
};

thread_local TRecentTexts t_recent;

// A thread has one set of slots for all pools, so going from one pool to another empties it each
// time.
TRecentTexts& RecentOf(quint64 generation)
{
    TRecentTexts& r = t_recent;
    if (r.Generation != generation) {
        for (QString& s : r.Slots)
            s = QString();
        r.Generation = generation;
    }
    return r;
}

std::atomic<quint64> s_generations{0};

} // namespace

// Generations start at 1, so a thread's fresh slots, at 0, match no pool.
TStringPool::TStringPool() : m_generation(s_generations.fetch_add(1) + 1) {}

void TStringPool::ShareIn(Shard& shard, QString& text)
{
    // Under the shard's lock.
    text = *shard.Texts.insert(text);
}

void TStringPool::Share(QString& text)
{
    if (text.isEmpty())
        return;
    const size_t hash = qHash(text);
    // A slot holds one text; another text with the same remainder simply replaces it, at the cost
    // of a later look-up in the shard.
    QString& recent = RecentOf(m_generation.load(std::memory_order_acquire)).Slots[hash % TRecentTexts::kSlots];
    // Neither is empty when they compare equal.
    if (recent == text) {
        text = recent;
        return;
    }
    {
        Shard& shard = ShardOf(hash);
        std::lock_guard<std::mutex> lock(shard.Lock);
        ShareIn(shard, text);
    }
    recent = text;
}

void TStringPool::Share(QString& text, QString& last)
{
    if (text.isEmpty())
        return;
    if (text == last) {
        text = last;
        return;
    }
    Share(text);
    last = text;
}

void TStringPool::ShareGroup(std::initializer_list<QString*> texts)
{
    if (texts.size() == 0)
        return;
    QString& key = **texts.begin();
    if (key.isEmpty()) {
        for (QString* text : texts)
            Share(*text);
        return;
    }
    bool same = true;
    {
        Shard& shard = ShardOf(key);
        std::lock_guard<std::mutex> lock(shard.Lock);
        const auto it = shard.Groups.constFind(key);
        if (it == shard.Groups.constEnd()) {
            // The first group under a key is kept as it came: its texts are not entered in Texts.
            // Later groups with this key must bring the same number of texts, as they are matched
            // by position.
            QStringList held;
            held.reserve(qsizetype(texts.size()) - 1);
            for (auto t = texts.begin() + 1; t != texts.end(); ++t)
                held.append(**t);
            shard.Groups.insert(key, held);
            return;
        }
        key = it.key();
        const QStringList& held = it.value();
        qsizetype i = 0;
        for (auto t = texts.begin() + 1; t != texts.end(); ++t, ++i) {
            // A null text and an empty one compare equal: neither takes the other's place.
            if (**t == held.at(i) && (*t)->isNull() == held.at(i).isNull())
                **t = held.at(i);
            else
                same = false;
        }
    }
    // Runs after the lock is released: Share may need the same shard, and std::mutex cannot be
    // locked twice by one thread.
    if (!same)
        for (auto t = texts.begin() + 1; t != texts.end(); ++t)
            Share(**t);
}

void TStringPool::Clear()
{
    m_generation.store(s_generations.fetch_add(1) + 1, std::memory_order_release);
    for (Shard& shard : m_shards) {
        // The old contents are swapped out under the lock and freed after it, so other threads do
        // not wait for the freeing.
        QSet<QString> texts;
        QHash<QString, QStringList> groups;
        {
            std::lock_guard<std::mutex> lock(shard.Lock);
            texts.swap(shard.Texts);
            groups.swap(shard.Groups);
        }
    }
}

qsizetype TStringPool::Count() const
{
    qsizetype count = 0;
    for (const Shard& shard : m_shards) {
        // Shards are locked one after another, so the sum is no snapshot while other threads add
        // texts.
        std::lock_guard<std::mutex> lock(shard.Lock);
        count += shard.Texts.size() + shard.Groups.size();
    }
    return count;
}
