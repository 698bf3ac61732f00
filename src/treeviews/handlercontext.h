#pragma once

// What both trees' handlers read: the parser and the main-window services,
// each falling back to the program's own when not set.

#include <QString>

class IMainWindowServices;
class TDmParse;

class TTreeHandlerContext
{
public:
    // ---- what the handlers read (null: DmParse / MainWindowServices()) ----
    TDmParse* Parser = nullptr;
    IMainWindowServices* Services = nullptr;

protected:
    TDmParse& P() const;
    IMainWindowServices& S() const;
    // Region of the open application ("" when none).
    QString Region() const;
};
