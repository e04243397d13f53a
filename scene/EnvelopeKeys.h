// Writing keys into envelopes: the tools' channel envelopes and the
// commands' channel keys share one rule.
#pragma once

#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"

// Sets the value of the envelope's key at `time` (seconds) when it has one,
// else creates a key there with `value`. Nothing else of the envelope
// changes. A null envelope is left alone.
void WriteEnvelopeKey(const AnimationEnvelopes* envelopes, EnvelopeId envelope, double time, double value);

// The envelopes of the first `count` channels of `group` into out[0..count).
// When the group holds fewer channels, the rest of `out` is null. count <= 0
// makes no host call.
void CollectChannelEnvelopes(const ChannelInfo* channelInfo, ChannelGroupId group, EnvelopeId* out, int count);

// WriteEnvelopeKey for envelopes[i] and values[i], i < count, at `time`.
// Null envelopes are skipped; count <= 0 does nothing. When a value to
// write is NaN or infinite (a drag that overflowed), none is written and
// the result is false, for the caller to show "err".
bool WriteEnvelopeKeys(const AnimationEnvelopes* envelopes, double time, const EnvelopeId* envelopeList,
                       const double* values, int count);
