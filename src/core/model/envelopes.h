#pragma once

// Regional envelope records. Their fields are added by
// the issue that builds the regional readers; here they are only named so that
// the sequence model can hold them.
//
// Ownership: a sequence's `EnvelopeList` (TObjectList<TEnvelopeRecord>) owns
// every envelope record of the sequence exactly once; the region lists
// (`EuEnvelopeList`, `GCEnvelopeList`, ...) are QList<TEnvelopeRecord*> that
// refer to the same records. `JPHeader`, `TWEnvelope`, `USAdmin`, `CAAdmin`,
// `KRAdmin` and `EAEUSubmInfo` are owned by their sequence on their own.

#include "core/base/tobject.h"
#include "core/model/envelopefields.h"

class TEnvelopeRecord : public TObject
{
public:
    TEnvelopeRecord() = default;
    ~TEnvelopeRecord() override = default;

    // Class name and field table (see envelopefields.h); a record class
    // with fields overrides it: the mapper and the metadata nodes use it.
    virtual const TRecordFields& Fields() const
    {
        static const TRecordFields none{"TEnvelopeRecord", {}, nullptr};
        return none;
    }
};

#include "core/model/envelopes_us.h"
#include "core/model/envelopes_eu.h"

#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ca.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_jp.h"
#include "core/model/envelopes_other.h"
