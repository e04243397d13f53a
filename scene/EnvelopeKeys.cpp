/*
 * Writes values as envelope keys, changing a key found at the given time rather than creating
 * another, and gathers the envelopes to write from a channel group in channel order.
 */
#include "scene/EnvelopeKeys.h"

#include <cmath>

#include "scene/ChannelCursor.h"

void WriteEnvelopeKey(const AnimationEnvelopes* envelopes, EnvelopeId envelope, double time, double value) {
    if (!envelope) return;
    if (KeyId key = envelopes->findKey(envelope, time)) {
        envelopes->keySet(envelope, key, KeyTagValue, &value);
        return;
    }
    envelopes->createKey(envelope, time, value);
}

void CollectChannelEnvelopes(const ChannelInfo* channelInfo, ChannelGroupId group, EnvelopeId* out, int count) {
    ChannelCursor cursor{channelInfo, group};
    for (int i = 0; i < count; ++i) {
        ChannelId channel = cursor.Next();
        out[i] = channel ? channelInfo->channelEnvelope(channel) : nullptr;
    }
}

bool WriteEnvelopeKeys(const AnimationEnvelopes* envelopes, double time, const EnvelopeId* envelopeList,
                       const double* values, int count) {
    // The whole list is checked before the first write, so a bad value cannot leave some keys
    // changed and others not; a NaN beside a null envelope does not count.
    for (int i = 0; i < count; ++i)
        if (envelopeList[i] && !std::isfinite(values[i])) return false;
    for (int i = 0; i < count; ++i) WriteEnvelopeKey(envelopes, envelopeList[i], time, values[i]);
    return true;
}
