#pragma once

// Work shared out over a few threads while the calling thread takes part, or,
// on the GUI thread with an idle callback set, while it keeps the window alive.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The callback a GUI thread calls while it waits for work on other threads
// (the parser's event processing); null when none is set or when the calling
// thread is not the GUI thread.
const std::function<void()>* ParallelIdleOfThisThread();
// Sets (or, with an empty function, clears) that callback.
void SetParallelIdle(std::function<void()> idle);

// For work nobody waits for (texts kept for a later command): the calling
// thread, and the threads it starts from now on, yield to the others when the
// processor is busy. Nothing where the system has no such priority.
void LowerThisThreadsPriority();

// Between long steps on the calling thread: the idle callback, when set for it
// (a GUI thread keeps its window alive); nothing otherwise.
inline void CallParallelIdle()
{
    if (const std::function<void()>* idle = ParallelIdleOfThisThread())
        (*idle)();
}

// Runs `work` on the calling thread and on up to `helpers` threads besides,
// and returns when every run has returned; the runs take their shares from
// a counter of the caller's. Threads that cannot be started are done without.
// On the GUI thread with an idle callback, the calling thread's run goes to
// one more thread instead and the caller calls the callback while it waits.
// The first run that throws is rethrown to the caller once every run has returned.
inline void RunOnThreads(int helpers, const std::function<void()>& work)
{
    const std::function<void()>* idle = ParallelIdleOfThisThread();
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    std::exception_ptr failure; // the first run that failed, rethrown to the caller
    auto run = [&] {
        std::exception_ptr failed;
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (failed && !failure)
            failure = failed;
        --running;
        finished.notify_all();
    };
    std::vector<std::thread> threads;
    const int started = idle ? helpers + 1 : helpers;
    for (int t = 0; t < started; ++t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    if (!idle || threads.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        run();
    } else {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return running <= 0; })) {
            lock.unlock();
            (*idle)();
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}
