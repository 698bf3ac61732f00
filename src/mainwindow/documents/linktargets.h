#pragma once

// Where the links of a submission's PDF documents lead: the target a link
// names, whether it stays inside the open application, and the questions for
// replaced and deleted documents. Shared by the main window and the links
// window; nothing here opens a document.

#include <QString>
#include <QStringList>

#include <functional>

class TDmParse;

// "x.pdf:3" -> "x.pdf": only a trailing ":" with digits goes; other colons
// (a drive letter, an address) stay.
QString GetJumpToFilePath(const QString& linkData);

// A launch link's file against the folder of the document holding the link:
// "../", "./" (or with "\") through GetAbsolutePathEx, a bare name into the
// folder, a path starting with "/" or holding ":/" or ":\" as it stands.
// "\" becomes "/".
QString ResolveLaunchTarget(const QString& sourceFile, const QString& target);

// The target of a link of the given type ("gotor", "gotoe", "launch", any
// case): "gotoe" keeps its data whole, the others are cut by
// GetJumpToFilePath; launch targets are resolved by ResolveLaunchTarget, a
// relative go-to path the same way.
QString LinkTargetPath(const QString& linkType, const QString& linkData, const QString& sourceFile);

// Without an open application: the folder holding the sequence folder
// ("0000".."9999") that the linking document lies in, else that document's folder.
QStringList LinkRootsOfDocument(const QString& sourceFile);
// The web addresses a link may open on the desktop: http, https and mailto.
bool IsWebLinkAllowed(const QString& address);

// The get-document address for a path: in the template, "<name>={1}" of the
// first parameter becomes "<name>=<value>" (every occurrence, any case).
QString FillDocumentTemplate(const QString& urlTemplate, const QString& firstParamName, const QString& value);

// The answers a replaced/deleted question can get.
enum class TLinkAnswer { Yes, No, Closed };

struct TReplaceOrDeleteResult
{
    QString Path;        // what to open; empty for nothing
    bool Cancel = false; // the user closed the question
};

// The replaced (16) and deleted (6) rule for a link target. key: the target
// as looked up; status: its leaf's lifecycle status; ask: shows the question
// (the language key) and returns the answer; newest: the newest replacing
// version's path. Other statuses keep the key.
TReplaceOrDeleteResult DecideReplacedOrDeleted(const QString& key, int status,
                                               const std::function<TLinkAnswer(const QString& questionKey)>& ask,
                                               const std::function<QString()>& newest);

// The program and arguments that start a PDF reader at a 1-based page: exec
// is the reader's Exec line (program first, field codes removed). Known
// readers (Okular "--page N", Evince "--page-index=N", qpdfview "file#N",
// zathura "--page=N") get their option, the path a separate argument; for any
// other reader the program is empty and the document opens without a page.
struct TReaderCommand
{
    QString Program;
    QStringList Arguments;
};
TReaderCommand PdfReaderPageCommand(const QStringList& exec, int page, const QString& path);
