#pragma once

// What the online-mode functions read and write of the layers above core.
//
// The parser (TDmParse) and the main window own the state; they point the
// fields below at it when they are created and reset them (nullptr / empty
// function) when they are destroyed. Tests set the fields directly. Every
// field is optional: a null pointer or an unset function is skipped, or reads
// as the default named beside it.
//
// The open application itself (TApplicationInfo, TBackboneInfoManager,
// AddSequenceNumberList) is taken from CommonContext().

#include "core/model/defineunit.h"

#include <QString>

#include <functional>

class THandshakeMsg;
class TSubmissionInfo;

// The first US 3.3 application of a sequence whose ContainingFiles is "true".
struct TUS33ContainingApp
{
    QString AppNumber;    // its ApplicationInfo.AppNumber
    QString AppType;      // its ApplicationInfo.AppType (a code)
    QString SubmissionID; // its SubmissionInfo.SubmissionID
};

// The document tab that is active in the main window.
enum class TActiveTabState
{
    NoActiveTab, // no document tab is active
    NoRecord,    // a tab is active but no node record is kept for it
    Record       // the record was handed back
};

struct TOnlineContext
{
    // The program's one handshake message (owned by the main window).
    THandshakeMsg* HandshakeMsg = nullptr;

    // Parser fields written by the handshake reader.
    TProtocolType* HandshakeMsgProtocolType = nullptr;
    bool* SupportsFullTextSearch = nullptr;
    QString* FulltextSearchCallbackFnURL = nullptr;
    // The parser's online documents cache folder (with or without a final separator).
    const QString* CachedDocsPath = nullptr;

    // US 3.3: the containing application of a sequence; false when it has none.
    std::function<bool(const TSubmissionInfo* seq, TUS33ContainingApp& app)> FindUS33ContainingApp;
    // The display of a US application type code ("... (NDA)"); unset: the code.
    std::function<QString(const QString& code)> GetUSApplicationTypeDisplay;

    // The active document tab of the main window and its node record; unset: NoActiveTab.
    std::function<TActiveTabState(PItemNodeInfo& record)> ActiveTabNodeInfo;

    // Shows an archive error to the user (text and caption). Unset: the
    // program's message dialog on the UI thread (queued from a worker, which
    // goes on), or nothing without a running application object.
    std::function<void(const QString& text, const QString& caption)> ShowUnzipError;
};
TOnlineContext& OnlineContext();
