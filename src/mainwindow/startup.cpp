/*
 * Start-up work for the main window: checking that the needed data files exist, tidying up after
 * an earlier installation, and showing a splash picture for a set time. The data check walks one
 * fixed list and stops with a message at the first gap. The upgrade step reads the program path
 * and release recorded in the configuration, and deletes the old folder only if the version
 * comparison, the folder checks and the user all agree. It then overwrites those recorded values,
 * so whatever depends on the old ones has to be worked out before that.
 */
#include "mainwindow/startup.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/configitem.h"
#include "mainwindow/dialogs/aboutsplash.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

QList<TRequiredDataFile> RequiredDataFiles()
{
    const QString system = GetSystemDir();
    const QString filters = GetSectionFilterSettingsDir();
    // The default language file must stay first: CheckRequiredDataFiles recognises it by index 0.
    return {
        {GetLanguagesDir(), QStringLiteral("language_en.xml")},
        {system, QStringLiteral("NodeTitle/US/en.xml")},
        {system, QStringLiteral("NodeTitle/EU/en.xml")},
        {system, QStringLiteral("NodeTitle/CA/en.xml")},
        {system, QStringLiteral("NodeTitle/JP/jp.xml")},
        {system, QStringLiteral("STF-Valid-Values.xml")},
        {filters, QStringLiteral("US_FiltersSettings.xml")},
        {filters, QStringLiteral("EU_FiltersSettings.xml")},
        {filters, QStringLiteral("CA_FiltersSettings.xml")},
        {filters, QStringLiteral("JP_FiltersSettings.xml")},
    };
}

QString MissingDataFileMessage(const TRequiredDataFile& file, bool isDefaultLanguageFile)
{
    // This text bypasses LangTextOr, so it does not depend on any loaded language texts.
    if (isDefaultLanguageFile)
        return QStringLiteral("The default language file (language_en.xml) does not exist. The program will be terminated.");
    const QString format = LangTextOr(QStringLiteral("msg.project.warning.filenotexist"),
                                      QStringLiteral("'%s' does not exist in '%s' . The program will be terminated."));
    // The arguments fill the %s marks in order, so a translated text has to name the file before
    // the folder.
    return FormatPercentS(format, {file.FileName, file.Folder});
}

bool CheckRequiredDataFiles()
{
    const QList<TRequiredDataFile> files = RequiredDataFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Name and folder are joined as they are, so each Folder must end with a slash. A
        // directory of the same name does not count as the file.
        if (QFileInfo(files[i].Folder + files[i].FileName).isFile())
            continue;
        MainMessageDlg(MissingDataFileMessage(files[i], i == 0), mtError, TMsgDlgButtons{mbOK}, true);
        return false;
    }
    return true;
}

// Compares part by part as numbers, not as text: "4.10" is above "4.9" because 10 > 9. Returns -1,
// 0 or 1.
int CompareReleaseNumbers(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const int n = qMax(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        // A missing or non-numeric part counts as 0, so "4.2" equals "4.2.0" and an empty release
        // is below "1.0".
        const qlonglong x = pa.value(i).trimmed().toLongLong();
        const qlonglong y = pb.value(i).trimmed().toLongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The gate before deletion: every doubt gives false. Both paths are compared in canonical form, so
// links and ".." cannot make one folder look like two.
bool IsRemovableOldInstallationFolder(const QString& folder, const QString& programFile)
{
    if (folder.trimmed().isEmpty() || programFile.trimmed().isEmpty())
        return false;
    const QString path = QFileInfo(QDir::cleanPath(folder)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // An installation: the program file and its "system" and "docs" folders.
    const QFileInfo program(programFile);
    if (!program.isFile() || QFileInfo(program.absolutePath()).canonicalFilePath() != path)
        return false;
    for (const char* sub : {"system", "docs"})
        if (!QFileInfo(path + QLatin1Char('/') + QLatin1String(sub)).isDir())
            return false;
    // Never the home, the root, the data or the running program's folder, nor
    // a folder that holds one of them.
    const QString kept[] = {QDir::homePath(), QStringLiteral("/"), GetDataFolder(), GetAppDir(),
                            QCoreApplication::applicationDirPath()};
    for (const QString& k : kept) {
        const QString c = QFileInfo(QDir::cleanPath(k)).canonicalFilePath();
        if (c.isEmpty())
            continue;
        // Refuses the folder itself and its ancestors. The added slash keeps siblings apart:
        // "/opt/app" does not block on "/opt/app2", but does on "/opt/app/data".
        if (c == path || c.startsWith(path + QLatin1Char('/')))
            return false;
    }
    return true;
}

// Moves the tree to the trash rather than erasing it. A path that does not exist gives false, the
// same as a failed move.
bool DeleteFolderTree(const QString& path)
{
    try {
        if (!QFileInfo(path).exists())
            return false;
        return QFile::moveToTrash(QDir::cleanPath(path));
    } catch (...) {
        return false;
    }
}

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Removes the old installation's folders and files; the number of failures.
int removeOldInstallation(const QString& oldFolder, const QString& oldProgramFile)
{
    int failures = 0;
    try {
        // These two were required by IsRemovableOldInstallationFolder, so a missing one counts as
        // a failure. oldFolder must end with a slash here.
        for (const char* sub : {"system", "docs"})
            if (!DeleteFolderTree(oldFolder + QLatin1String(sub)))
                ++failures;
        // Optional folders: tested first, because DeleteFolderTree would report an absent one as a
        // failure.
        for (const char* sub : {"languages", "positions"}) {
            const QString p = oldFolder + QLatin1String(sub);
            if (QFileInfo(p).isDir() && !DeleteFolderTree(p))
                ++failures;
        }
        for (const char* file : {"borlndmm.dll", "PDFUtility.dll", "splash.bmp"}) {
            const QString p = oldFolder + QLatin1String(file);
            if (QFileInfo(p).exists() && !QFile::remove(p))
                ++failures;
        }
        if (!QFile::remove(oldProgramFile))
            ++failures;
    } catch (...) {
        // An exception adds one failure and skips the remaining steps.
        ++failures;
    }
    return failures;
}

} // namespace

void UpdateOldInstallation(TFrmMain& frm, const QString& programFile)
{
    // Without a configuration file there is no earlier installation on record, and nothing is
    // written.
    if (!QFileInfo(GetConfigXmlFile()).isFile())
        return;
    try {
        TConfigItem& c = *frm.ConfigItem();
        const QString oldFile = c.AppFileName;
        // withSlash would turn an empty folder into "/", so oldFolder stays empty when no program
        // is recorded.
        const QString oldFolder = oldFile.isEmpty() ? QString() : withSlash(QFileInfo(oldFile).absolutePath());
        // The cheap tests come first; the question appears only for another, existing program file
        // with a lower release.
        if (!oldFile.isEmpty() && oldFile != programFile && QFileInfo(oldFile).exists() &&
            CompareReleaseNumbers(c.ReleaseNumber, GetAppVersion()) < 0 &&
            IsRemovableOldInstallationFolder(oldFolder, oldFile)) {
            const QString question = FormatPercentS(
                LangTextOr(QStringLiteral("msg.project.confirm.deleteoldcorvane"),
                           QStringLiteral("An old version of TESSARA Fyldo Viewer is detected. It is recommended that "
                                          "you remove the old version located at <%s>, if nobody else will run TESSARA "
                                          "Fyldo Viewer from that location. Do you want to remove it now?")),
                {oldFolder});
            if (MainMessageDlg(question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, true) == mrYes) {
                if (removeOldInstallation(oldFolder, oldFile) > 0)
                    MainMessageDlg(LangTextOr(QStringLiteral("msg.project.warning.filesnotremoved"),
                                              QStringLiteral("Some files can not be removed at this time. You have "
                                                             "to remove them manually.")),
                                   mtWarning, TMsgDlgButtons{mbOK}, true);
            }
        }
        const QString help = GetHelpDir(c.ApplicationLang);
        // Only an empty home page or the old installation's own help page is replaced; any other
        // page the user has is kept.
        if (c.Homepage.isEmpty() || (!oldFolder.isEmpty() && c.Homepage == oldFolder + QStringLiteral("docs/help/index.html")))
            c.Homepage = help + QStringLiteral("index.html");
        // Done whatever the answer was: once saved, the recorded path equals programFile, so the
        // next start from here does not ask again.
        c.ReleaseNumber = GetAppVersion();
        c.AppFileName = programFile;
        c.LocalHelpFileName = help + QStringLiteral("index.html");
        frm.WriteConfigItemToXml();
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("UpdateOldInstallation: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void ShowSplash(int milliseconds)
{
    TFrmSplash splash;
    const QString picture = GetAppDir() + QStringLiteral("splash.bmp");
    if (QFileInfo(picture).isFile())
        splash.LoadPicture(picture);
    splash.show();
    // Paints the window before the wait begins.
    splash.repaint();
    QCoreApplication::processEvents();
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    // Blocks the caller until the timer quits this local loop, while other events are still
    // handled.
    wait.exec();
    splash.hide();
}
