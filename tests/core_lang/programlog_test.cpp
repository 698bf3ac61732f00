/*
 * Covers the program log from file name to written line: naming by start time, level names, the
 * layout of a line, exception class names and the configuration file. TDmLang supplies the log
 * file, the Log functions write through the log4cplus root logger, and TLogLayout formats the
 * events. The root logger's level is shared by the whole process, so tests that change it hold a
 * RootLevelGuard. The folder test also redirects the data folder through the environment and puts
 * it back on exit.
 */
#include "langtestsupport.h"

#include "core/base/log.h"
#include "core/lang/programlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <log4cplus/logger.h>

#include <functional>
#include <stdexcept>

namespace {

// Returns an empty list when the file cannot be opened. Empty lines are dropped, so indices count
// only lines with text.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Restores the root level after a test.
struct RootLevelGuard
{
    // Read when the guard is created, so the guard must be declared before the first level change.
    log4cplus::LogLevel saved = log4cplus::Logger::getRoot().getLogLevel();
    ~RootLevelGuard() { log4cplus::Logger::getRoot().setLogLevel(saved); }
};

// Runs the action when the scope ends, also when a failed ASSERT returns early. The action must be
// set, since calling an empty std::function throws, and a throw from a destructor ends the
// program.
struct AtExit
{
    std::function<void()> action;
    ~AtExit() { action(); }
};

} // namespace

TEST(ProgramLog, FileName)
{
    // One-digit month, day and time parts show that each is padded to two digits.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString name = ProgramLogFileName(when);
    EXPECT_EQ(name, "QuindaloreLog_2024-03-05_070809.log");
    // The clean-up reads the date from the ten characters after the prefix.
    EXPECT_EQ(name.mid(14, 10), "2024-03-05");
    EXPECT_EQ(ProgramLogFilePath(when), GetDataFolder() + "logs/" + name);
}

TEST(ProgramLog, LevelNames)
{
    // Only 0 to 3 have names of their own. Larger and negative numbers both fall back to ALL.
    const struct
    {
        int level;
        const char* name;
    } table[] = {{0, "ERROR"}, {1, "WARN"}, {2, "INFO"}, {3, "DEBUG"}, {4, "ALL"}, {7, "ALL"}, {-1, "ALL"}};
    for (const auto& row : table)
        EXPECT_EQ(GetLogLevelName(row.level), row.name) << row.level;

    RootLevelGuard guard;
    // Ties the two functions together: each name produced for 0 to 4 must be one that
    // SetRootLogLevel accepts.
    for (int level = 0; level <= 4; ++level)
        EXPECT_TRUE(SetRootLogLevel(GetLogLevelName(level))) << level;
    EXPECT_TRUE(SetRootLogLevel("WARN"));
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::WARN_LOG_LEVEL);
    // An unknown name is refused and the level set before, WARN, stays.
    EXPECT_FALSE(SetRootLogLevel("LOUD"));
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::WARN_LOG_LEVEL);
}

TEST(ProgramLog, LayoutOfOneLine)
{
    TLogLayout layout("yyyy-MM-dd", "HH:mm:ss");
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    // The stamp is an absolute time made from local time, so the layout must convert back to local
    // time to print 07:08:09.
    const auto stamp = log4cplus::helpers::Time(std::chrono::milliseconds(when.toMSecsSinceEpoch()));

    const struct
    {
        log4cplus::LogLevel level;
        const char* expected;
    } table[] = {
        {log4cplus::DEBUG_LOG_LEVEL, "2024-03-05 07:08:09 [DEBUG]  hello\n"},
        {log4cplus::INFO_LOG_LEVEL, "2024-03-05 07:08:09 [ INFO]  hello\n"},
        {log4cplus::WARN_LOG_LEVEL, "2024-03-05 07:08:09 [ WARN]  hello\n"},
        {log4cplus::ERROR_LOG_LEVEL, "2024-03-05 07:08:09 [ERROR]  hello\n"},
    };
    for (const auto& row : table) {
        // Level names are right-aligned to five characters. The two spaces after the bracket
        // enclose the place of the exception text, which is empty here.
        log4cplus::spi::InternalLoggingEvent ev("root", row.level, "", {}, "hello", "", "", stamp, "", 0);
        EXPECT_EQ(layout.FormatEvent(ev), row.expected);
    }

    // With an exception: "<class>: <message>" before the text, and a second line.
    TExceptionLoggingEvent ev("root", log4cplus::ERROR_LOG_LEVEL, "Open failed", "std::runtime_error", "boom");
    const QString text = layout.FormatEvent(ev);
    EXPECT_TRUE(text.endsWith(" [ERROR] std::runtime_error: boom Open failed\nException: boom\n")) << qPrintable(text);
    // A copy must keep the derived type, or the exception's class and message would be missing
    // when the copy is formatted.
    EXPECT_EQ(ev.clone()->getMessage(), "Open failed");
    EXPECT_NE(dynamic_cast<TExceptionLoggingEvent*>(ev.clone().get()), nullptr);

    // The system formats carry no time zone.
    TLogLayout system;
    // In Qt time formats "t" stands for the time zone.
    EXPECT_FALSE(system.TimeFormat().contains('t'));
    EXPECT_FALSE(system.DateFormat().isEmpty());
}

TEST(ProgramLog, ExceptionClassName)
{
    // The qualified, readable name is expected, not the mangled one that typeid gives with some
    // compilers.
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
    EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), "std::out_of_range");
}

TEST_F(LangFixture, LogFileGetsTheLinesAtTheirLevels)
{
    RootLevelGuard guard;
    const QString file = lang->LogFileName();
    EXPECT_TRUE(file.startsWith(GetDataFolder() + "logs/QuindaloreLog_"));
    EXPECT_TRUE(file.endsWith(".log"));
    ASSERT_TRUE(QFileInfo::exists(file));

    ASSERT_TRUE(SetRootLogLevel("ALL"));
    // Marks the lines of this run, because the log file may already hold lines from other tests.
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
    LogDebug("debug " + tag);
    LogInfo("info " + tag);
    LogWarn("warn " + tag);
    LogError("error " + tag);
    LogRoutineError("TDmLang", "Test", "routine " + tag);
    LogException(log4cplus::ERROR_LOG_LEVEL, "with exception " + tag, std::logic_error("bad state"));
    // From here on only errors may pass. The two calls below must leave no line, which shows that
    // LogException obeys the level too.
    ASSERT_TRUE(SetRootLogLevel("ERROR"));
    LogDebug("filtered " + tag);
    LogException(log4cplus::DEBUG_LOG_LEVEL, "filtered too " + tag, std::logic_error("x"));

    // The second line of the exception entry carries no tag and drops out here, so it is looked up
    // separately at the end.
    const QStringList lines = ReadLines(file).filter(tag);
    // Used as regular expressions, hence the escaped brackets and parentheses.
    const QStringList expected = {
        "\\[DEBUG\\]  debug " + tag,
        "\\[ INFO\\]  info " + tag,
        "\\[ WARN\\]  warn " + tag,
        "\\[ERROR\\]  error " + tag,
        "\\[ERROR\\]  TDmLang.Test\\(\\) error message: routine " + tag,
        "\\[ERROR\\] std::logic_error: bad state with exception " + tag,
    };
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size()) << qPrintable(lines.join('\n'));
    TLogLayout layout;
    const QString today = QLocale::system().toString(QDate::currentDate(), layout.DateFormat());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(today + ' ')) << qPrintable(lines[i]);
        EXPECT_TRUE(QRegularExpression(' ' + expected[i] + '$').match(lines[i]).hasMatch()) << qPrintable(lines[i]);
    }
    const QStringList all = ReadLines(file);
    const int at = all.indexOf(lines.last());
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, all.size());
    EXPECT_EQ(all[at + 1], "Exception: bad state");
}

TEST(ProgramLogFile, LogsFolderIsCreatedAndStartsInOneSecondAppend)
{
    // A data folder of its own: other test processes may log meanwhile.
    const QByteArray savedAppData = qgetenv("APPDATA");
    // The process ID keeps test processes that run at the same time in separate folders.
    const QString appData = QDir::tempPath() + "/corvane-lang-logs-" + QString::number(QCoreApplication::applicationPid());
    QDir(appData).removeRecursively();
    qputenv("APPDATA", appData.toLocal8Bit());
    SetAppDirOverride(TestAppDir());
    // Captures by reference, so it is declared after the variables it uses and runs before they
    // are destroyed.
    const AtExit restore{[&] {
        SetAppDirOverride(QString());
        qputenv("APPDATA", savedAppData);
        QDir(appData).removeRecursively();
    }};
    ASSERT_FALSE(QDir(GetDataFolder() + "logs").exists());

    // Two modules created within the same second share one file. On a busy
    // machine the two starts may fall into two seconds: then they are tried again.
    QString first, second;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Each attempt starts without old files. Otherwise a repeated attempt could find lines of
        // an earlier one and the counts below would exceed one.
        QDir(GetDataFolder() + "logs").removeRecursively();
        // Waits for the first half of a second, which leaves about 500 ms for both starts to fall
        // into the same one.
        while (QTime::currentTime().msec() > 500)
            QThread::msleep(20);
        const qint64 startSecond = QDateTime::currentSecsSinceEpoch();
        {
            // The inner scope destroys the first module before the second starts, so the second
            // has to reopen an existing file.
            TDmLang a;
            first = a.LogFileName();
            LogError("from the first start");
        }
        EXPECT_TRUE(QDir(GetDataFolder() + "logs").exists());
        {
            TDmLang b;
            second = b.LogFileName();
            LogError("from the second start");
        }
        if (QDateTime::currentSecsSinceEpoch() == startSecond)
            break;
    }
    ASSERT_EQ(first, second);
    const QStringList lines = ReadLines(first);
    // One line from each start shows that the second start appended to the file and did not
    // truncate it.
    EXPECT_EQ(lines.filter("from the first start").size(), 1);
    EXPECT_EQ(lines.filter("from the second start").size(), 1);
}

TEST(ProgramLogFile, ConfigureLogging)
{
    RootLevelGuard guard;
    const QString dir = QDir::tempPath() + "/corvane-lang-log4d";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    // Missing file: ERROR.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::ALL_LOG_LEVEL);
    // The level was ALL just before, so ERROR can only come from this call.
    ConfigureLogging(dir + "/log4d.properties");
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::ERROR_LOG_LEVEL);

    // The shipped file: ERROR, and the console appender stays silent.
    ConfigureLogging(QStringLiteral(CORVANE_PROGRAM_DATA "/log4d.properties"));
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::ERROR_LOG_LEVEL);
    auto console = log4cplus::Logger::getRoot().getAppender("Console");
    ASSERT_TRUE(console);
    EXPECT_EQ(console->getThreshold(), log4cplus::OFF_LOG_LEVEL);
    // The root logger outlives the test, so the appender would otherwise stay attached for later
    // tests.
    log4cplus::Logger::getRoot().removeAppender(console);

    QFile f(dir + "/log4d.properties");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // INFO differs from the ERROR used for a missing file, so the level read below must come from
    // this line.
    f.write("log4cplus.rootLogger=INFO\n");
    f.close();
    ConfigureLogging(dir + "/log4d.properties");
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::INFO_LOG_LEVEL);
    QDir(dir).removeRecursively();
}
