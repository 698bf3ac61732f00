#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An ordered list that owns its entries: deleting or clearing frees them.
// Reference lists (entries owned elsewhere) are plain QList<T*>.
template <class T>
class TObjectList
{
public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    ~TObjectList() { Clear(); }
    TObjectList(TObjectList&& o) noexcept : m_items(std::move(o.m_items))
    {
        o.Touch();
    }
    TObjectList& operator=(TObjectList&& o) noexcept
    {
        m_items = std::move(o.m_items);
        Touch();
        o.Touch();
        return *this;
    }

    // Changes whenever entries are added, removed or reordered; never the
    // same for two lists or two states of one list (caches compare it).
    std::uint64_t Revision() const { return m_revision; }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T* operator[](int i) const { return m_items[static_cast<size_t>(i)].get(); }
    T* Items(int i) const
    {
        return (i >= 0 && i < Count()) ? m_items[static_cast<size_t>(i)].get() : nullptr;
    }
    T* First() const { return m_items.empty() ? nullptr : m_items.front().get(); }
    T* Last() const { return m_items.empty() ? nullptr : m_items.back().get(); }

    // Takes ownership; returns the stored pointer.
    T* Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        Touch();
        return m_items.back().get();
    }
    template <class U = T, class... Args>
    U* Emplace(Args&&... args)
    {
        auto p = std::make_unique<U>(std::forward<Args>(args)...);
        U* raw = p.get();
        m_items.push_back(std::move(p));
        Touch();
        return raw;
    }
    T* Insert(int i, std::unique_ptr<T> item)
    {
        auto it = m_items.insert(m_items.begin() + i, std::move(item));
        Touch();
        return it->get();
    }

    int IndexOf(const T* item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }

    // Removes and frees one entry.
    void Delete(int i)
    {
        m_items.erase(m_items.begin() + i);
        Touch();
    }
    // Removes one entry and hands it to the caller.
    std::unique_ptr<T> Extract(int i)
    {
        std::unique_ptr<T> p = std::move(m_items[static_cast<size_t>(i)]);
        m_items.erase(m_items.begin() + i);
        Touch();
        return p;
    }
    // Frees every entry, last first.
    void Clear()
    {
        while (!m_items.empty())
            m_items.pop_back();
        Touch();
    }

    // Stable sort with a "less than" predicate on the entries.
    void Sort(const std::function<bool(const T*, const T*)>& less)
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(a.get(), b.get());
                         });
        Touch();
    }

    // Iteration yields T*.
    class const_iterator
    {
    public:
        using base = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(base it) : m_it(it) {}
        T* operator*() const { return m_it->get(); }
        const_iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return m_it != o.m_it; }
        bool operator==(const const_iterator& o) const { return m_it == o.m_it; }

    private:
        base m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }

private:
    static std::uint64_t NextRevision()
    {
        static std::atomic<std::uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void Touch() { m_revision = NextRevision(); }

    std::vector<std::unique_ptr<T>> m_items;
    std::uint64_t m_revision = NextRevision();
};
