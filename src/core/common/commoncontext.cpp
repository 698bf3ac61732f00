/*
 * Keeps one context for the whole process, built on first use; the two wrappers test a hook before
 * calling it, as an empty std::function throws.
 */
#include "core/common/commoncontext.h"

TCommonContext& CommonContext()
{
    static TCommonContext context;
    return context;
}

bool ContextIsHandShakeProtocol()
{
    const auto& f = CommonContext().IsHandShakeProtocol;
    return f ? f() : false;
}

QString ContextCommonStr(const QString& key)
{
    const auto& f = CommonContext().GetCommonStr;
    return f ? f(key) : QString();
}
