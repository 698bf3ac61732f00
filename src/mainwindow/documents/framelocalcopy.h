#pragma once

// Which local file a document frame shows: a server document ("http://",
// "https://") is copied into the documents cache first; anything else is
// shown where it is.

#include "core/model/defineunit.h"
#include "core/online/portalhttp.h"

#include <QString>

// What the rule reads of the open application.
struct TLocalCopyContext
{
    QString CachedDocsPath;                // the documents cache folder
    TBackboneType BackboneType = btNone;   // of the open application
    QString Region;                        // of the open application
    // The PDF frame's refinements: "eaeu" keeps the whole relative path, and
    // a single sequence whose relative path starts with its sequence folder
    // goes below the cache's parent folder.
    bool ForPdf = false;
};

// The outcome of the rule.
struct TLocalCopy
{
    QString LocalPath;  // the file to show; empty when refused
    bool IsServerDocument = false; // the file is a copy to be fetched (and deleted later)
    bool Refused = false; // the relative path would leave the cache folder
    THttpResult Outcome;  // of the download (Failure PathRefused when refused)
};

// True for names starting with "http://" or "https://" (exact, case-sensitive).
bool IsServerDocumentName(const QString& fileName);

// The local file for a document (aRelativePath uses "\" or "/" between parts).
TLocalCopy GetLocalCopyPath(const QString& aFileName, const QString& aRelativePath, const TLocalCopyContext& ctx);

// The context of the open application (parser and its application).
TLocalCopyContext CurrentLocalCopyContext(bool forPdf);

// The local file a PDF link's server document (aAddress) is fetched into:
// the link's own path when it lies in the documents cache, else the PDF
// frame's rule for the relative path. Refused (empty path) when neither
// stays inside the cache.
TLocalCopy GetLinkLocalCopyPath(const QString& aLinkPath, const QString& aAddress, const QString& aRelativePath,
                                const TLocalCopyContext& ctx);

// The rule, then the download of a server document (the existence of the
// local file decides; a failed download is logged with its cause and the
// masked URL). A refused path is logged and gives an empty path.
TLocalCopy FetchLocalCopy(const QString& aFileName, const QString& aRelativePath, bool forPdf);
// The same with a context of the caller's.
TLocalCopy FetchLocalCopy(const QString& aFileName, const QString& aRelativePath, const TLocalCopyContext& ctx);

// The message for a document whose local copy is missing: a server
// document's names the download's cause, a local one's the file.
QString CannotOpenDocumentMessage(const QString& aFileName, const TLocalCopy& copy);
// The message for a document whose local copy is there but cannot be shown:
// the file named by its relative path (a server document) or its path.
QString UnreadableDocumentMessage(const QString& aFileName, const QString& aRelativePath);
// Logs a failed download of a server document (cause, status, masked URL).
void LogFailedDownload(const QString& url, const THttpResult& outcome);
