// The ectd-bench program run as a user runs it: on applications without study
// tagging files or with a missing sequence it skips what has no input, answers
// the program's modal windows and prints its counts; SIGTERM ends it.
#include <gtest/gtest.h>

#include "../common/copyfolder.h"
#include "generator.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

struct BenchRun
{
    int exitCode = -1;
    QString out, err;
};

QProcessEnvironment BenchEnvironment(const QString& appData)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", appData);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

BenchRun RunBench(const QStringList& args, const QString& appData)
{
    QProcess p;
    p.setProcessEnvironment(BenchEnvironment(appData));
    p.start(QStringLiteral(CORVANE_BENCH), args);
    BenchRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

int Figure(const QString& out, const QString& key)
{
    const QRegularExpressionMatch m = QRegularExpression("\\b" + key + "=(\\d+)").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(BenchProgram, LoadAndWindowPrintTheirCountsWithoutStudiesAndWithAMissingSequence)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Each application alone in its folder (the discovery walks the folder that holds it).
    const QString us = tmp.filePath("us/app"), eu = tmp.filePath("eu/app");
    ASSERT_TRUE(CopyFolder(QStringLiteral(CORVANE_SAMPLES "/us-app"), us));
    ASSERT_TRUE(CopyFolder(QStringLiteral(CORVANE_SAMPLES "/eu-app"), eu));
    ASSERT_TRUE(QDir(eu + "/0000").removeRecursively());
    struct Case
    {
        const char* name;
        QString dir;
        int sequences;
        bool warnings; // the open shows its warnings window
    };
    // Neither has a study tagging file (the EU sample's are in 0000).
    for (const Case& c : {Case{"US sample", us, 2, false}, Case{"EU sample without 0000", eu, 3, true}}) {
        SCOPED_TRACE(c.name);
        const BenchRun load = RunBench({"load", c.dir, "--no-cache"}, tmp.filePath("appdata"));
        EXPECT_EQ(load.exitCode, 0) << load.err.toStdString() << load.out.toStdString();
        EXPECT_TRUE(load.out.contains(QRegularExpression("(^|\\n)counts sequences=\\d+ ")))
            << load.out.toStdString();
        EXPECT_EQ(Figure(load.out, "counts sequences"), c.sequences) << load.out.toStdString();
        EXPECT_TRUE(load.out.contains("step=md5sum ")) << "the steps after a skipped one run";
        for (const char* step : {"study-outline", "study-view", "study-list"})
            EXPECT_TRUE(load.out.contains(QStringLiteral("step=%1 skipped=no-study-tagging-file\n").arg(step)))
                << step << "\n"
                << load.out.toStdString();

        const BenchRun window = RunBench({"window", c.dir, "--no-cache"}, tmp.filePath("appdata"));
        EXPECT_EQ(window.exitCode, 0) << window.err.toStdString() << window.out.toStdString();
        EXPECT_TRUE(window.out.contains(QRegularExpression("(^|\\n)counts sequences=\\d+ .* modal_windows=\\d+\\n")))
            << window.out.toStdString();
        EXPECT_EQ(Figure(window.out, "counts sequences"), c.sequences) << window.out.toStdString();
        EXPECT_EQ(Figure(window.out, "modal_windows") > 0, c.warnings) << window.out.toStdString();
    }
}

// After the database client's first attach (which installs its own handlers),
// SIGTERM still ends each mode within 5 s; the run says so and ends with 128 + 15.
TEST(BenchProgram, SigtermEndsLoadAndWindow)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath("big/app");
    bench::GenerateOptions options;
    options.sequences = 100;
    options.leaves = 300;
    ASSERT_TRUE(bench::Generate(options, dir).ok);
    for (const char* mode : {"load", "window"}) {
        SCOPED_TRACE(mode);
        const QString appData = tmp.filePath(QStringLiteral("appdata-") + mode);
        QProcess p;
        p.setProcessEnvironment(BenchEnvironment(appData));
        p.start(QStringLiteral(CORVANE_BENCH), {mode, dir, "--no-cache"});
        ASSERT_TRUE(p.waitForStarted(30000));
        // The cache database in place: the client attaches to it right after.
        const auto databaseMade = [&] {
            QDirIterator it(appData, {"DBECTD.FDB"}, QDir::Files, QDirIterator::Subdirectories);
            return it.hasNext();
        };
        QElapsedTimer limit;
        limit.start();
        while (!databaseMade() && p.state() == QProcess::Running && limit.elapsed() < 120000)
            QThread::msleep(20);
        ASSERT_TRUE(databaseMade());
        ASSERT_EQ(p.state(), QProcess::Running);
        QThread::msleep(500);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        p.terminate();
        const bool ended = p.waitForFinished(5000);
        const qint64 ms = sinceSignal.elapsed();
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running " << ms << " ms after SIGTERM";
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + 15) << err.toStdString() << out.toStdString();
        EXPECT_TRUE(err.contains("ectd-bench: stopped by SIGTERM")) << err.toStdString();
        EXPECT_TRUE(out.contains(QRegularExpression("(^|\\n)counts sequences=\\d+ "))) << out.toStdString();
    }
}

} // namespace
