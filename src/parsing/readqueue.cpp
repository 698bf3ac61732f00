/*
 * Runs queued work one at a time on a worker thread. One mutex guards the queue, the flags and the
 * first failure, and one condition variable wakes both the worker in Run and the caller in Finish.
 * Run executes work with the mutex released; Finish waits until the queue is empty and nothing is
 * running, then rethrows the stored failure.
 */
#include "parsing/readqueue.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace {

constexpr std::chrono::milliseconds kWaitStep(5);

} // namespace

TReadQueue::~TReadQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stopping doesn't drop work: Run leaves its loop only when the queue is empty.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TReadQueue::Add(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable() || m_stop) {
            m_work.push_back(std::move(work));
            m_changed.notify_all();
            return;
        }
        m_work.push_back(std::move(work));
        try {
            m_thread = std::thread([this] { Run(); });
            return;
        } catch (const std::system_error&) {
            m_work.pop_back();
        }
    }
    // No thread to be had: here, in order after nothing (none was ever queued).
    try {
        work();
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
    }
}

void TReadQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_work.empty(); });
        if (m_work.empty())
            break; // stopped with nothing left
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        // Set under the same lock as the pop, so Finish can't mistake work just taken for work
        // done.
        m_busy = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        // Destroys what the work captured before m_busy falls, and outside the lock.
        work = nullptr;
        lock.lock();
        if (failed && !m_failure)
            m_failure = failed;
        m_busy = false;
        m_changed.notify_all();
    }
}

void TReadQueue::Finish(const std::function<void()>& events)
{
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_thread.joinable() && (m_busy || !m_work.empty())) {
            m_changed.wait_for(lock, kWaitStep);
            if ((m_busy || !m_work.empty()) && events) {
                // Released so the worker can go on while events runs.
                lock.unlock();
                events();
                lock.lock();
            }
        }
        failure = m_failure;
        // Cleared, so a later Finish reports only newer failures.
        m_failure = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}
