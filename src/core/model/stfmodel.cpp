#include "core/model/stfmodel.h"

TStudySection::~TStudySection()
{
    // The TChildeCTDObj entries, from the last to the first; the leaves and
    // categories they and the other lists name are owned elsewhere.
    ChildECTDsList.Clear();
}
