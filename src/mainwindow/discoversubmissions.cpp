/*
 * Runs a folder scan on its own thread in two steps, finding and then describing, and both steps
 * receive Stopped so that they can end early.
 */
#include "mainwindow/discoversubmissions.h"

#include "core/appentry/applist.h"

#include <QFileInfo>

TDiscoverSubmissionsThd::TDiscoverSubmissionsThd(const QString& SubmissionsDir, const TSettings* settings,
                                                 QObject* parent)
    : QThread(parent), FSubmissionsDir(SubmissionsDir), m_settings(settings)
{
}

TDiscoverSubmissionsThd::~TDiscoverSubmissionsThd()
{
    // Set before wait(), which would otherwise last until the whole scan ended; run() uses members
    // that must outlive it.
    Stopped = true;
    wait();
}

void TDiscoverSubmissionsThd::run()
{
    if (QFileInfo(FSubmissionsDir).isDir()) {
        const QString status = QStringLiteral("Discovering Submissions...");
        const QStringList folders =
            FindApplicationFolders(FSubmissionsDir, &Stopped, [this, &status] { emit StatusChanged(status); });
        if (!Stopped)
            m_entries = DescribeDiscoveredFolders(folders, m_settings, &Stopped);
        m_completed = !Stopped;
    }
    // Sent on every path, so the last status is always empty.
    emit StatusChanged(QString());
}
