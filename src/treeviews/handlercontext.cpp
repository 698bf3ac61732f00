/*
 * Settles where the tree handlers read from: a parser or services object set on the context wins,
 * otherwise the program-wide one serves.
 */
#include "treeviews/handlercontext.h"

#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"

TDmParse& TTreeHandlerContext::P() const
{
    return Parser ? *Parser : *DmParse;
}

IMainWindowServices& TTreeHandlerContext::S() const
{
    return Services ? *Services : *MainWindowServices();
}

QString TTreeHandlerContext::Region() const
{
    const TDmParse& p = P();
    return p.ApplicationInfo ? p.ApplicationInfo->Region : QString();
}
