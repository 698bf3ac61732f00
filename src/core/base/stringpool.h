#pragma once

// One buffer for equal texts. Records read from many documents hold the same
// values again and again (operations, types, container files, section names,
// and the same leaf read again for each view); Share makes a text refer to
// the pool's copy of an equal text, so they hold one buffer (QString's
// implicit sharing). Values are unchanged: only the memory behind them is
// shared. Safe for use from several threads at once.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>

class TStringPool
{
public:
    TStringPool();
    TStringPool(const TStringPool&) = delete;
    TStringPool& operator=(const TStringPool&) = delete;

    // Makes `text` the pool's equal text, adding it when none is held. Empty
    // texts are left as they are (a null text stays null).
    void Share(QString& text);
    // The same with the caller's last shared text of this kind tried first
    // (no look-up when equal); `last` becomes the shared text.
    void Share(QString& text, QString& last);
    // Texts that come together (the values of one record read again): the
    // first is the key; the others take the texts held under that key where
    // equal. With an empty key, or when the texts held differ, each is shared
    // on its own.
    void ShareGroup(std::initializer_list<QString*> texts);
    // Drops every text the pool holds (those in use elsewhere stay alive there).
    void Clear();
    // Texts and groups held.
    qsizetype Count() const;

private:
    struct Shard
    {
        mutable std::mutex Lock;
        QSet<QString> Texts;
        QHash<QString, QStringList> Groups;
    };
    static constexpr size_t kShards = 64;
    Shard& ShardOf(size_t hash) { return m_shards[(hash >> 8) % kShards]; }
    Shard& ShardOf(const QString& text) { return ShardOf(qHash(text)); }
    static void ShareIn(Shard& shard, QString& text);

    std::array<Shard, kShards> m_shards;
    // Unique over every pool and each of its clearings: each thread's recent
    // texts are of one generation.
    std::atomic<quint64> m_generation;
};
