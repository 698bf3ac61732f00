#pragma once

// Work the application's read hands to one thread of its own, run in the
// order it was handed over, while the reading thread goes on. The work must
// not touch what the reading thread uses meanwhile.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TReadQueue
{
public:
    TReadQueue() = default;
    // Runs what is still queued, then stops the thread.
    ~TReadQueue();
    TReadQueue(const TReadQueue&) = delete;
    TReadQueue& operator=(const TReadQueue&) = delete;

    // Queues the work; the thread starts with the first (the work runs here
    // when no thread can be started).
    void Add(std::function<void()> work);
    // Returns once everything queued has run, calling `events` (when set)
    // every few milliseconds meanwhile. The first work that threw is rethrown.
    void Finish(const std::function<void()>& events);

private:
    void Run();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_stop = false;
};
