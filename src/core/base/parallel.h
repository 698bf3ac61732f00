#pragma once

// Work shared out over a few threads while the calling thread takes part.

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Runs `work` on the calling thread and on up to `helpers` threads besides,
// and returns when every run has returned; the runs take their shares from
// a counter of the caller's. Threads that cannot be started are done without.
inline void RunOnThreads(int helpers, const std::function<void()>& work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    try {
        work();
    } catch (...) {
        for (std::thread& t : threads)
            t.join();
        throw;
    }
    for (std::thread& t : threads)
        t.join();
}
