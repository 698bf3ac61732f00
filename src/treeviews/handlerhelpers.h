#pragma once

// Small helpers the tree event handlers share.

#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QColor>
#include <QString>

#include <exception>

namespace treehandlers {

inline const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kYellow(255, 255, 0), kRed(255, 0, 0),
    kGreen(0, 128, 0), kFuchsia(255, 0, 255), kBlue(0, 0, 255), kNavy(0, 0, 128);

inline QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

inline bool Is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

inline TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// Runs a handler body; an exception is logged and ends the handler.
template <class F>
void Guarded(const char* routine, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", routine, e);
    } catch (...) {
        LogRoutineError("TFrmMain", routine, QStringLiteral("unknown exception"));
    }
}

// The study document a record points at; null when out of range.
inline TSTFDocContent* StudyDoc(const TItemNodeInfo* r)
{
    if (!r || !r->STFLeafInfo || r->STFDocContentIndex < 0
        || r->STFDocContentIndex >= r->STFLeafInfo->STFDocContentList.size())
        return nullptr;
    return r->STFLeafInfo->STFDocContentList.at(r->STFDocContentIndex);
}

} // namespace treehandlers
