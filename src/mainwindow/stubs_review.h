#pragma once

// The review windows the main window creates and the review session it uses.

#include "review/ovrixglobal.h"
#include "review/windows/reviewlists.h"
