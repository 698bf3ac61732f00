/*
 * Shared steps of the exports: encoding and saving lines, escaping HTML, deciding where a copied
 * document may go, and talking to the user. SaveExportLines gets its bytes from ExportLinesBytes
 * and replaces the target in one step at the end. PlaceExportedDocument lets ExportDocumentTarget
 * judge the path before anything touches the disk, then downloads or copies. Problems are
 * collected as lines while an export runs and shown together by ReportExportProblems. Dialogs and
 * the opening of files go through the replaceable functions in ExportPrompts.
 */
#include "core/exports/exportfile.h"

#include "core/base/log.h"
#include "core/common/commoncontext.h"
#include "core/common/commonfile.h"
#include "core/lang/dmlang.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <exception>

namespace {

TExportPrompts defaultPrompts()
{
    TExportPrompts p;
    p.MessageDlg = [](const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons buttons,
                      bool showClose) { return TESSARAMessageDlg(msg, title, type, buttons, showClose); };
    p.OpenFile = [](const QString& fileName) { return ShellOpen(fileName); };
    return p;
}

} // namespace

TExportPrompts& ExportPrompts()
{
    // Built on first use and handed out by reference, so a function assigned by a caller stays in
    // force for the whole process until ResetExportPrompts.
    static TExportPrompts prompts = defaultPrompts();
    return prompts;
}

void ResetExportPrompts()
{
    ExportPrompts() = defaultPrompts();
}

QString ExportCommonStr(const QString& key)
{
    // The language module may not exist yet; the common context then supplies the text.
    if (DmLang)
        return DmLang->GetCommonStr(key);
    return ContextCommonStr(key);
}

QByteArray ExportLinesBytes(const QStringList& lines)
{
    QByteArray bytes;
    // The byte-order mark U+FEFF, low byte first like the text that follows.
    bytes.append('\xFF').append('\xFE');
    // Writes one UTF-16 unit, low byte first: U+20AC becomes AC 20. A character outside the basic
    // plane is two units in a QString and goes out as its surrogate pair.
    auto put = [&bytes](char16_t c) {
        bytes.append(static_cast<char>(c & 0xFF));
        bytes.append(static_cast<char>((c >> 8) & 0xFF));
    };
    for (const QString& line : lines) {
        for (QChar c : line)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

bool SaveExportLines(const QString& fileName, const QStringList& lines)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        LogError(QStringLiteral("Cannot create file ") + fileName + QStringLiteral(": ") + file.errorString());
        return false;
    }
    const QByteArray bytes = ExportLinesBytes(lines);
    // A short write skips the commit, and the destructor then discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        LogError(QStringLiteral("Cannot write file ") + fileName + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an inserted reference is not escaped again: "a<b"
    // gives "a&lt;b".
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString WorkbookFileName(const QString& fileName)
{
    // Appending the letter keeps the rest of the name as typed: "toc.xls" becomes "toc.xlsx". A
    // name already ending in ".xlsx" does not match and is kept.
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return fileName + QLatin1Char('x');
    return fileName;
}

bool ExportDocumentTarget(const QString& exportFolder, const QString& relativePath, QString& target)
{
    // Cleared first, so that each refusal below leaves the target empty.
    target.clear();
    QString rel = relativePath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.trimmed().isEmpty() || rel.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(rel))
        return false;
    // No slash is required after the colon, so the drive-relative "C:x" is refused as well as
    // "C:/x".
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(rel).hasMatch())
        return false;
    // Doubled slashes collapse: "m1//a.pdf" gives "m1" and "a.pdf". Because whole parts are
    // compared with "..", a name such as "a..b.pdf" passes.
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    if (parts.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QDir(exportFolder).absolutePath());
    const QString full = QDir::cleanPath(folder + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    // The slash belongs to the comparison: with the folder "/out", neither "/outside/a" nor "/out"
    // itself, which is what "." resolves to, is accepted.
    if (!full.startsWith(folder + QLatin1Char('/')))
        return false;
    target = full;
    return true;
}

TPlaceDocumentResult PlaceExportedDocument(const QString& exportFolder, const QString& relativePath,
                                           const QString& sourceFile, bool online, const QString& address,
                                           const std::function<bool(const QString&, const QString&)>& download,
                                           QStringList* problems, TCopySync sync)
{
    auto problem = [&](const QString& text) {
        LogError(text);
        if (problems)
            problems->append(text);
    };
    QString target;
    if (!ExportDocumentTarget(exportFolder, relativePath, target)) {
        problem(QStringLiteral("The document path \"") + relativePath +
                QStringLiteral("\" leaves the export folder; the document is not copied."));
        return TPlaceDocumentResult::Refused;
    }
    // Tested before the folder is made, so a missing document leaves no empty folder behind. It
    // goes to the debug log and not into the problem list.
    if (!online && !QFileInfo(sourceFile).isFile()) {
        LogDebug(QStringLiteral("Export: no document at ") + sourceFile);
        return TPlaceDocumentResult::SourceMissing;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        problem(QStringLiteral("Cannot create folder ") + folder + QStringLiteral(" for ") + relativePath);
        return TPlaceDocumentResult::Failed;
    }
    if (online) {
        // An empty std::function is treated as a failed download, since calling it would throw.
        if (!download || !download(address, target)) {
            problem(QStringLiteral("Cannot download ") + address + QStringLiteral(" to ") + target);
            return TPlaceDocumentResult::Failed;
        }
        return TPlaceDocumentResult::Placed;
    }
    // The exception is turned into a result, so one failing copy does not end the whole export.
    try {
        CopyFileTo(sourceFile, target, sync);
    } catch (const std::exception& e) {
        problem(QStringLiteral("Cannot copy ") + sourceFile + QStringLiteral(" to ") + target +
                QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return TPlaceDocumentResult::Failed;
    }
    return TPlaceDocumentResult::Placed;
}

void ReportExportProblems(const QStringList& problems)
{
    if (problems.isEmpty())
        return;
    const QString text = QStringLiteral("Some documents could not be placed in the export folder:") +
                         QStringLiteral("\n\n") + problems.join(QLatin1Char('\n'));
    ExportPrompts().MessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), mtWarning, TMsgDlgButtons{mbOK},
                               true);
}

void OpenExportedFile(const QString& fileName)
{
    const int answer = ExportPrompts().MessageDlg(ExportCommonStr(QStringLiteral("msg.open.exported.file")),
                                                  QString::fromLatin1(MainProgramMessageTitle), mtConfirmation,
                                                  TMsgDlgButtons{mbYes, mbNo}, true);
    if (answer == mrYes)
        ExportPrompts().OpenFile(fileName);
}
