/*
 * Runs a directories-only file dialog and hands the confirmed folder back through the reference
 * parameter. It starts in the given folder if that exists, else in the root. An existing root also
 * bounds the navigation: entering a folder outside it sends the dialog back.
 */
#include "mainwindow/dialogs/browsefolder.h"

#include "mainwindow/dialogs/eaeudialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool BrowseForFolder(const QString& title, const QString& root, QString& folder, QWidget* owner, bool newStyle)
{
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    QFileDialog dlg(owner, title);
    dlg.setObjectName(QStringLiteral("BrowseForFolder"));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (!newStyle)
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    const QString start = !folder.isEmpty() ? folder : root;
    if (!start.isEmpty())
        dlg.setDirectory(start);
    if (!root.isEmpty() && QFileInfo(root).isDir()) {
        // The tree stays below the root.
        const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg, [&dlg, rootPath](const QString& dir) {
            const QString d = QDir::cleanPath(dir);
            // The added slash keeps out siblings that share the prefix: with root /data, /data/x
            // is allowed while /data2 is sent back to /data.
            if (d != rootPath && !d.startsWith(rootPath + QLatin1Char('/')))
                dlg.setDirectory(rootPath);
        });
    }
    if (ExecModalDialog(dlg) != QDialog::Accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
        return false;
    folder = QDir::cleanPath(chosen.first());
    return true;
}
