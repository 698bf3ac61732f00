#include "core/base/stringpool.h"

TStringPool::Shard& TStringPool::ShardOf(const QString& text)
{
    // A cheap spread over the shards; the shard's set hashes the whole text.
    const qsizetype n = text.size();
    const size_t key = size_t(n) * 31u + text.at(n - 1).unicode() * 7u + text.at(n / 2).unicode();
    return m_shards[key % kShards];
}

void TStringPool::ShareIn(Shard& shard, QString& text)
{
    // Under the shard's lock.
    text = *shard.Texts.insert(text);
}

void TStringPool::Share(QString& text)
{
    if (text.isEmpty())
        return;
    Shard& shard = ShardOf(text);
    std::lock_guard<std::mutex> lock(shard.Lock);
    ShareIn(shard, text);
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
    if (!same)
        for (auto t = texts.begin() + 1; t != texts.end(); ++t)
            Share(**t);
}

void TStringPool::Clear()
{
    for (Shard& shard : m_shards) {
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
        std::lock_guard<std::mutex> lock(shard.Lock);
        count += shard.Texts.size() + shard.Groups.size();
    }
    return count;
}
