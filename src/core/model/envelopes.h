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

class TEnvelopeRecord : public TObject
{
public:
    TEnvelopeRecord() = default;
    ~TEnvelopeRecord() override = default;
};

class TJPHeader : public TEnvelopeRecord {};
class TTWEnvelope : public TEnvelopeRecord {};
class TUSAdmin : public TEnvelopeRecord {};
class TCAAdmin : public TEnvelopeRecord {};
class TKRAdmin : public TEnvelopeRecord {};
class TEAEUSubmission : public TEnvelopeRecord {};
