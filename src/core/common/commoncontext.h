#pragma once

// What the common functions read of the running program: the parser's open
// application and a few answers of the main window and the language module.
// The parser and the main window keep it up to date; tests set it directly.

#include "core/base/seams.h"

#include <QString>

#include <functional>

class TApplicationInfo;
class TBackboneInfoManager;
class TStringList;
class TSubmissionInfo;

struct TCommonContext
{
    // The parser's objects (null while none exist).
    TBackboneInfoManager* BackboneInfoManager = nullptr;
    TApplicationInfo* ApplicationInfo = nullptr;
    TSubmissionInfo* SubmissionInfo = nullptr;
    // Sequence numbers the user added to the open application.
    const TStringList* AddSequenceNumberList = nullptr;
    // The study file-tag titles of the latest valid-value file.
    const TStringList* STFFileTagTitleList = nullptr;
    // True in the online (handshake) mode; unset reads as false.
    std::function<bool()> IsHandShakeProtocol;
    // A common language text by key; unset reads as empty.
    std::function<QString(const QString& key)> GetCommonStr;

    // The hooks the program fills (the model pointers follow the open application).
    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("CommonContext.AddSequenceNumberList"), AddSequenceNumberList),
                SeamOf(QStringLiteral("CommonContext.STFFileTagTitleList"), STFFileTagTitleList),
                SeamOf(QStringLiteral("CommonContext.IsHandShakeProtocol"), IsHandShakeProtocol),
                SeamOf(QStringLiteral("CommonContext.GetCommonStr"), GetCommonStr)};
    }
};
TCommonContext& CommonContext();

// The context's answers with their defaults.
bool ContextIsHandShakeProtocol();
QString ContextCommonStr(const QString& key);
