#pragma once

#include "core/base/childlookup.h"
#include "core/folders/folders.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/mainmessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

// The shipped program data as program folder, an empty per-user data folder,
// and a message hook that records every message and answers with Answer.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        SetMainMessageDlgHook([this](const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons,
                                     bool) {
            Messages.append(msg);
            Titles.append(title);
            Types.append(type);
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }

    QStringList Messages;
    QStringList Titles;
    QList<TMsgDlgType> Types;
    int Answer = mrOk;
};

inline void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

inline QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Waits until the PDF tabs of a window have read their documents (read on workers).
inline bool WaitForPdfTabs(const QWidget* window, int ms = 20000)
{
    return QTest::qWaitFor(
        [window] {
            for (const TFramePDF* f : FindChildrenOf<TFramePDF>(window))
                if (f->OpenPDFPending() || f->FoxitPDFSDK1->IsLoading())
                    return false;
            return true;
        },
        ms);
}
