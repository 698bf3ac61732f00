// Refused writes: one message per command, and the data folder's check at start.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/programlog.h"
#include "mainwindow/mainmessages.h"

#include <QDir>
#include <QSettings>
#include <QThread>

namespace {

// The language text, or the English one while no language is loaded.
QString T(const char* key, const char* english)
{
    return LangTextOr(QString::fromLatin1(key), QString::fromUtf8(english));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

} // namespace

// Every refused path goes to the log, but only paths that the start-up message has not already
// covered reach the user, gathered into one dialog.
void TFrmMain::ReportWriteFailures(const QStringList& files)
{
    // The dialog may only be made on the GUI thread. A call from another thread queues itself
    // there with its own copy of the list and returns at once.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, files] { ReportWriteFailures(files); }, Qt::QueuedConnection);
        return;
    }
    // The closing slash keeps a sibling out of the prefix test: "C:/Data2/x" does not start with
    // "C:/Data/".
    const QString dataFolder = QDir::cleanPath(GetDataFolder()) + QLatin1Char('/');
    QString shown;
    for (const QString& f : files) {
        LogError(QStringLiteral("Cannot write \"%1\"").arg(f));
        if (!m_dataFolderRefused || !QDir::cleanPath(f).startsWith(dataFolder))
            shown += QStringLiteral("\r\n") + QDir::toNativeSeparators(f);
    }
    if (shown.isEmpty())
        return;
    const QString text = T("msg.file.not.written", "Not saved: the file could not be written and was left as it was. %s");
    MainMessageDlg(FormatPercentS(text, {shown}), kTitle, mtError, {mbOK}, true);
}

void TFrmMain::ReportDataFolderAtStart()
{
    // The two reports exclude each other: with the whole data folder refused, the cache database
    // is not mentioned as well.
    if (m_dataFolderRefused) {
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(GetDataFolder()));
        LogError(QStringLiteral("The data folder refuses writes: ") + folder);
        const QString text = T("msg.data.folder.not.writable",
                               "The data folder \"%s\" does not take new files (the disk may be full or the folder "
                               "read-only). The program goes on without its cache; settings, lists and bookmarks "
                               "are not saved.");
        MainMessageDlg(FormatPercentS(text, {folder}), kTitle, mtError, {mbOK}, true);
        return;
    }
    // A null m_dmdb or an empty OpenError means there is nothing to report.
    if (!m_dmdb || m_dmdb->OpenError.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(GetTocCacheFolder()));
    const QString text = T("msg.cache.database.not.opened",
                           "The cache database in \"%s\" could not be opened (%s). The program goes on without it.");
    MainMessageDlg(FormatPercentS(text, {folder, m_dmdb->OpenError}), kTitle, mtWarning, {mbOK}, true);
}

void TFrmMain::PointQtSettingsAtDataFolder()
{
    // "qt" is appended without a separator, so GetDataFolder() has to end in one.
    const QString folder = GetDataFolder() + QStringLiteral("qt");
    // QSettings objects that already exist keep their old path, so this has to run before the
    // first one is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
