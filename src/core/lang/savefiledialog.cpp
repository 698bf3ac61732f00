/*
 * Shows the save dialogs and supplies the rules around them. GetSaveFileNameOfKind looks up the
 * start folder, lets GetSaveFileNameIn ask the user and stores the folder of the answer for the
 * next call of that kind. WithFilterExtension provides the dialog's default suffix and also
 * completes the name it returns. The folders sit in one static table and are lost when the program
 * ends.
 */
#include "core/lang/savefiledialog.h"

#include "core/common/commontext.h"
#include "core/lang/dmlang.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

QHash<QString, QString>& LastFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

} // namespace

QString SaveDialogStartFolder(const QString& kind)
{
    const QString last = LastFolders().value(kind);
    // The remembered folder may have been removed since, so it is tested at each use.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void RememberSaveFolder(const QString& kind, const QString& fileName)
{
    // A cancelled dialog gives an empty name, which leaves the earlier folder in place.
    if (!fileName.isEmpty())
        LastFolders().insert(kind, QFileInfo(fileName).absolutePath());
}

QString WithFilterExtension(const QString& fileName, const QString& filter)
{
    // The text after the last point counts as an extension, so "report.v2" stays as it is.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    if (!m.hasMatch())
        return fileName;
    QString name = fileName;
    // "report." has an empty suffix and gets here; without the cut it would become "report..html".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + QLatin1Char('.') + m.captured(1);
}

QString UnknownFileEndingText(const QString& fileName, const QStringList& endings)
{
    QStringList quoted;
    for (const QString& e : endings)
        quoted << QLatin1Char('"') + e + QLatin1Char('"');
    QString list = quoted.join(QStringLiteral(", "));
    // Two endings give "a" or "b", three give "a", "b" or "c"; a single one keeps the plain join.
    if (quoted.size() > 1) {
        list = QStringList(quoted.mid(0, quoted.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
               quoted.last();
    }
    QString format = DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.save.unknown.file.ending")) : QString();
    if (format.isEmpty())
        format = QStringLiteral("Nothing was written: \"%s\" does not end in %s.");
    // "%s" by "%s": the name, then the endings.
    return FormatPercentS(format, {QFileInfo(fileName).fileName(), list});
}

QString GetSaveFileNameOfKind(QWidget* parent, const QString& kind, const QString& title, const QString& proposedName,
                              const QString& filters, const QString& selectedFilter)
{
    const QString fileName =
        GetSaveFileNameIn(parent, SaveDialogStartFolder(kind), title, proposedName, filters, selectedFilter);
    RememberSaveFolder(kind, fileName);
    return fileName;
}

QString GetSaveFileNameIn(QWidget* parent, const QString& startFolder, const QString& title,
                          const QString& proposedName, const QString& filters, const QString& selectedFilter)
{
    const QString folder = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath();
    // Only the name part of proposedName is used, so a path in it cannot replace the start folder.
    QFileDialog dlg(parent, title, QDir(folder).filePath(QFileInfo(proposedName).fileName()), filters);
    dlg.setObjectName(QStringLiteral("SaveDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!selectedFilter.isEmpty())
        dlg.selectNameFilter(selectedFilter);
    // The dialog adds the extension itself, so that its overwrite question sees the full name.
    const auto suffixOf = [](const QString& filter) {
        // The name "x" becomes "x.html", and what follows its first two characters is the suffix;
        // an unchanged "x" means the filter has none.
        const QString probe = WithFilterExtension(QStringLiteral("x"), filter);
        return probe.size() > 2 ? probe.mid(2) : QString();
    };
    // Read after selectNameFilter, so the suffix fits the filter shown first; the connection below
    // follows later changes.
    dlg.setDefaultSuffix(suffixOf(dlg.selectedNameFilter()));
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&dlg, suffixOf](const QString& filter) { dlg.setDefaultSuffix(suffixOf(filter)); });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return WithFilterExtension(dlg.selectedFiles().constFirst(), dlg.selectedNameFilter());
}
