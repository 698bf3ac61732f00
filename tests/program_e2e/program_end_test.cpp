// The real program on the EU sample, ended from outside by SIGTERM and SIGINT
// as a desktop logout or Ctrl+C ends it: it closes through its window, exits
// with code 0 and leaves the cache database for the next process.
#include "core/db/dmdb.h"
#include "core/folders/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString ReadFrom(const QString& path, qint64 offset)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return QString();
    return QString::fromUtf8(f.readAll());
}

class ProgramEndTest : public ::testing::Test
{
protected:
    // One data folder for all runs: the database client of this process keeps
    // the lock folder of its first attach.
    static void SetUpTestSuite() { s_root = new QTemporaryDir(); }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_root && s_root->isValid());
        m_oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", (m_root.path() + "/appdata").toUtf8());
        SetAppDirOverride(QFileInfo(QStringLiteral(CORVANE_PROGRAM)).absolutePath());
        m_dataFolder = GetDataFolder();
        QDir().mkpath(m_dataFolder);
        // Information lines in the log: the open and the close steps.
        QFile config(m_dataFolder + "config.xml");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><general><log-level>2</log-level>"
                     "</general></config>\n");
    }
    void TearDown() override
    {
        SetAppDirOverride(QString());
        qputenv("APPDATA", m_oldAppData);
    }

    // What the logs gained since the sizes were taken.
    QMap<QString, qint64> LogSizes() const
    {
        QMap<QString, qint64> sizes;
        const QDir logs(m_dataFolder + "logs");
        for (const QFileInfo& fi : logs.entryInfoList(QDir::Files))
            sizes.insert(fi.absoluteFilePath(), fi.size());
        return sizes;
    }
    QString LogSince(const QMap<QString, qint64>& before) const
    {
        QString text;
        const QDir logs(m_dataFolder + "logs");
        for (const QFileInfo& fi : logs.entryInfoList(QDir::Files, QDir::Name))
            text += ReadFrom(fi.absoluteFilePath(), before.value(fi.absoluteFilePath(), 0));
        return text;
    }

    // One start on the sample, ended by the signal once the sample is open.
    void RunAndSignal(int signal, int run)
    {
        SCOPED_TRACE((QStringLiteral("run %1 of signal %2").arg(run).arg(signal)).toStdString());
        const QMap<QString, qint64> before = LogSizes();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", m_root.path() + "/appdata");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_root.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral(CORVANE_SAMPLES "/eu-app")});
        ASSERT_TRUE(program.waitForStarted(10000));

        QElapsedTimer t;
        t.start();
        while (!LogSince(before).contains("Expanding ToC tree cost seconds") && t.elapsed() < 60000
               && program.state() != QProcess::NotRunning)
            QThread::msleep(50);
        ASSERT_TRUE(LogSince(before).contains("Expanding ToC tree cost seconds"))
            << LogSince(before).toStdString() << program.readAll().toStdString();

        ::kill(static_cast<pid_t>(program.processId()), signal);
        t.restart();
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running 10 s after the signal; log:\n" << LogSince(before).toStdString();
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        const QString log = LogSince(before);
        EXPECT_TRUE(log.contains(QStringLiteral("Received %1: the program closes.")
                                     .arg(signal == SIGTERM ? "SIGTERM" : "SIGINT")))
            << log.toStdString();
        EXPECT_TRUE(log.contains("===== Closing the main window =====")) << log.toStdString();

        // Another process attaches the same cache database file right after.
        TDMDB db;
        EXPECT_TRUE(db.conDB.Connected());
        EXPECT_EQ(db.conDB.DatabaseFile(), TDMDB::DatabaseFileName());
        if (db.conDB.Connected())
            EXPECT_EQ(db.conDB.Select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).size(), 1);
    }

    static inline QTemporaryDir* s_root = nullptr;
    QTemporaryDir& m_root = *s_root;
    QByteArray m_oldAppData;
    QString m_dataFolder;
};

} // namespace

TEST_F(ProgramEndTest, SigtermEndsTheProgramEveryTime)
{
    for (int run = 1; run <= 20 && !HasFatalFailure(); ++run)
        RunAndSignal(SIGTERM, run);
}

TEST_F(ProgramEndTest, SigintEndsTheProgramEveryTime)
{
    for (int run = 1; run <= 20 && !HasFatalFailure(); ++run)
        RunAndSignal(SIGINT, run);
}
