/*
 * Holds the one context object, created on the first OnlineContext() call.
 */
#include "core/online/onlinecontext.h"

TOnlineContext& OnlineContext()
{
    static TOnlineContext context;
    return context;
}
