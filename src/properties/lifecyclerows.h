#pragma once

// The rows of the revisions list: every version of a document with its
// operation, the version it modifies and its lifecycle status.

#include "properties/propertieshost.h"

#include <QList>
#include <QString>

class TLeafInfo;

// One row per version, in list order. ownLeaf is the node's own leaf (its
// sequence picks the focused row). A study document's list (forStudy) always
// shows sequence and ID and leaves "Modified File" empty without a version
// it modifies.
TLifecycleRows BuildLifecycleRows(const QList<TLeafInfo*>& versions, const TLeafInfo* ownLeaf, const QString& region,
                                  bool forStudy);
