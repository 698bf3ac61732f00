#include "core/base/quitsignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>

// The signal reaches the callback on this thread, through the event loop; a
// library that puts its own handler in place is overruled again.
TEST(QuitSignals, ReachTheCallbackOnTheUiThreadAndSurviveAReplacedHandler)
{
    QList<int> received;
    ASSERT_TRUE(InstallQuitSignals([&received](int signal) { received << signal; }));
    EXPECT_TRUE(QuitSignalHandlersInPlace());
    const auto waitFor = [&received](int count) {
        QDeadlineTimer deadline(5000);
        while (received.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(received.isEmpty()); // nothing runs inside the signal
    waitFor(1);
    ASSERT_EQ(received, QList<int>{SIGTERM});

    std::signal(SIGINT, SIG_IGN); // as a library would
    EXPECT_FALSE(QuitSignalHandlersInPlace());
    ReapplyQuitSignalHandlers();
    EXPECT_TRUE(QuitSignalHandlersInPlace());
    ASSERT_EQ(std::raise(SIGINT), 0);
    waitFor(2);
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
    EXPECT_EQ(QuitSignalName(SIGTERM), QStringLiteral("SIGTERM"));
    EXPECT_EQ(QuitSignalName(SIGINT), QStringLiteral("SIGINT"));

    InstallQuitSignals({});
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}
