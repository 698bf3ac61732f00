#pragma once

// The properties, lists and reports windows that the main window creates at
// start.

#include <QDialog>
#include <QString>

#include "properties/frmprintlist.h"
#include "properties/frmverifyresult.h"

class TVirtualStringTree;
