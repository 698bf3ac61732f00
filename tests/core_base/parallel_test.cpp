// Work shared out over threads: every share done once, on the GUI thread with an
// idle callback too, which then runs while the caller waits; a failing share is
// rethrown to the caller either way.
#include "core/base/parallel.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Ties the idle callback to a scope: leaving it, by a failed assertion or an exception too, sets
// an empty function, so no callback stays behind that refers to a test's dead locals.
struct IdleScope
{
    explicit IdleScope(std::function<void()> idle) { SetParallelIdle(std::move(idle)); }
    ~IdleScope() { SetParallelIdle({}); }
};

// The threads draw indices from one counter until it passes the end. With 8 shares they take 0 to
// 7 between them, and each thread then draws one number of 8 or more, which ends its loop. done
// needs at least as many elements as there are shares.
void ShareOut(int shares, std::vector<std::atomic<int>>& done, std::chrono::milliseconds each)
{
    std::atomic<int> next{0};
    RunOnThreads(3, [&] {
        for (int i = next++; i < shares; i = next++) {
            std::this_thread::sleep_for(each);
            ++done[size_t(i)];
        }
    });
}

} // namespace

TEST(Parallel, EveryShareIsDoneOnceWithAndWithoutAnIdleCallback)
{
    for (const bool withIdle : {false, true}) {
        SCOPED_TRACE(withIdle ? "idle callback" : "no callback");
        std::atomic<int> idles{0};
        IdleScope scope(withIdle ? std::function<void()>([&] { ++idles; }) : std::function<void()>());
        // Atomics can't be copied, so the vector is built by count alone, which starts each
        // element at 0.
        std::vector<std::atomic<int>> done(40);
        std::atomic<int> next{0};
        // The wait inside is bounded, so a callback that is never called fails the check below
        // instead of hanging the test.
        RunOnThreads(3, [&] {
            // With the callback, the shares wait for the caller to have called it once.
            for (int wait = 0; withIdle && idles == 0 && wait < 5000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int i = next++; i < 40; i = next++)
                ++done[size_t(i)];
        });
        for (const std::atomic<int>& d : done)
            EXPECT_EQ(d.load(), 1);
        if (withIdle)
            EXPECT_GT(idles.load(), 0) << "the waiting GUI thread kept the window alive";
        else
            EXPECT_EQ(idles.load(), 0);
    }
}

TEST(Parallel, IdleCallbackIsOnlyForTheGuiThread)
{
    int idles = 0;
    IdleScope scope([&] { ++idles; });
    // The caller of RunOnThreads is now this second thread. The sleeps keep it waiting long enough
    // for a wrongly made idle call to show.
    std::thread other([] {
        std::vector<std::atomic<int>> done(8);
        ShareOut(8, done, std::chrono::milliseconds(5));
    });
    other.join();
    EXPECT_EQ(idles, 0);
}

TEST(Parallel, AFailingShareIsRethrownToTheCaller)
{
    for (const bool withIdle : {false, true}) {
        IdleScope scope(withIdle ? std::function<void()>([] {}) : std::function<void()>());
        std::atomic<int> runs{0};
        EXPECT_THROW(RunOnThreads(2,
                                  [&] {
                                      // Whichever run comes first throws, so the failure may arise
                                      // on any of the threads.
                                      if (runs++ == 0)
                                          throw std::runtime_error("share failed");
                                  }),
                     std::runtime_error);
        // Asked for 2 threads, the body runs 3 times, and the failure of one run does not keep the
        // others from running.
        EXPECT_EQ(runs.load(), 3);
    }
}

#if defined(__linux__)
TEST(Parallel, ALoweredThreadAndTheThreadsItStartsYieldTheOthersLeaveTheCaller)
{
    // Linux keeps the nice value per thread, so the lambda asks for the id of the thread that
    // calls it, not for that of the process.
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
    const int callers = niceOf();
    int lowered = callers, started = callers;
    std::thread worker([&] {
        LowerThisThreadsPriority();
        lowered = niceOf();
        std::thread inner([&] { started = niceOf(); });
        inner.join();
    });
    worker.join();
    // 19 is the highest nice value, so a caller already there cannot be lowered further.
    if (callers < 19)
        EXPECT_GT(lowered, callers);
    EXPECT_EQ(started, lowered);
    EXPECT_EQ(niceOf(), callers);
}
#endif
