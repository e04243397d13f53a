// "Animation Envelopes": values and keys. Every key the module creates or
// whose value it sets is logged with the value it now holds.
#include <cmath>

#include "qxhost/state/Guarded.h"
#include "qxhost/log/ChannelText.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// Dereferences the host without a check, so it may be called only after the entry has resolved a
// handle, as its callers here do.
HandleTable& Handles(const ServiceEntry& entry) { return entry.host()->Services().handles; }

// The entry by value, as ServiceEntry's own refusals take it.
void RefuseKey(ServiceEntry entry, KeyId key) {
    entry.Misuse(key ? "the key is not one of this envelope's" : "null key");
}

// `WHAT TAG` as misuse. Apart, so that its string does not widen the frame
// of every call that could refuse a tag.
[[gnu::noinline]] void RefuseTag(ServiceEntry entry, const char* what, int tag) {
    entry.Misuse(what + std::to_string(tag));
}

// The index of the key in the channel's envelope, checked to be one of its
// keys; -1 after logging. Inline, with the refusal apart: a drag step
// calls it for every key it sets.
[[gnu::always_inline]] inline std::ptrdiff_t KeyOf(const ServiceEntry& entry, const HandleTarget& target, KeyId key) {
    const std::ptrdiff_t index = key ? Handles(entry).KeyIndex(target, key) : -1;
    if (index < 0) RefuseKey(entry, key);
    return index;
}

inline KeyId KeyHandle(const ServiceEntry& entry, const HandleTarget& target, std::ptrdiff_t index) {
    return index < 0 ? nullptr : Handles(entry).KeyHandle(target, static_cast<std::size_t>(index));
}

// Given the item and channel rather than the target, so that a call whose
// log is off need not keep the target in memory.
void WriteKeyLine(EventLog& log, const Item& item, const Channel& channel, std::size_t index, bool created,
                  const double* was) {
    const Key key = channel.envelope.KeyAt(index);
    log.Key(item.name, ChannelLogName(channel.number), key.time, key.value, created, was);
}

// Logs the index-th key of the envelope of `target`. The test inline: a
// drag step over a quiet log calls it for every key it sets.
inline void LogKey(const ServiceEntry& entry, const HandleTarget& target, std::size_t index, bool created,
                   const double* was = nullptr) {
    EventLog& log = entry.host()->Log();
    if (log.On()) WriteKeyLine(log, *target.item, *target.channel, index, created, was);
}

double Evaluate(EnvelopeId envelope, double time) {
    ServiceEntry entry("envelopes.evaluate");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
    // Logged but not refused, unlike in CreateKey, where a key would be stored at that time.
    if (!std::isfinite(time)) entry.Misuse("time is not finite");
    return target.channel->Evaluate(time);
}

KeyId CreateKey(EnvelopeId envelope, double time, double value) {
    ServiceEntry entry("envelopes.createKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return nullptr;
    if (!std::isfinite(time)) {
        entry.Misuse("time is not finite");
        return nullptr;
    }
    Envelope& keys = target.channel->envelope;
    const std::ptrdiff_t old = keys.FindKeyIndex(time);
    const double was = old >= 0 ? keys.KeyValueAt(static_cast<std::size_t>(old)) : 0;
    const std::ptrdiff_t index = keys.CreateKey(time, value);
    if (index < 0) return nullptr;
    LogKey(entry, target, static_cast<std::size_t>(index), old < 0, old >= 0 ? &was : nullptr);
    return KeyHandle(entry, target, index);
}

// The handle of the key at `time` in the envelope of `target`, or null.
// Given the target's fields, so that a quick path can hand over to it
// without keeping the target in memory.
[[gnu::noinline]] KeyId KeyAtTime(HandleTable& handles, Channel* channel, std::uint32_t channelRecord, double time) {
    const std::ptrdiff_t index = channel->envelope.FindKeyIndex(time);
    HandleTarget target;
    target.channel = channel;
    target.channelRecord = channelRecord;
    return index < 0 ? nullptr : handles.KeyHandle(target, static_cast<std::size_t>(index));
}

[[gnu::noinline]] KeyId CheckedFindKey(EnvelopeId envelope, double time) {
    ServiceEntry entry("envelopes.findKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    return target ? KeyAtTime(Handles(entry), target.channel, target.channelRecord, time) : nullptr;
}

KeyId NextKey(EnvelopeId envelope, KeyId key) {
    ServiceEntry entry("envelopes.nextKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return nullptr;
    // A null key starts the walk at the first key; an empty envelope has no index 0 and gives
    // null.
    if (!key) return KeyHandle(entry, target, 0);
    const std::ptrdiff_t index = KeyOf(entry, target, key);
    // The test for a refused key is needed: -1 + 1 is 0, which would restart the module's walk at
    // the first key. After the last key, index + 1 is past the end and gives null.
    return index < 0 ? nullptr : KeyHandle(entry, target, index + 1);
}

KeyId PreviousKey(EnvelopeId envelope, KeyId key) {
    ServiceEntry entry("envelopes.previousKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return nullptr;
    // The count is made signed before 1 is taken off, so an empty envelope yields -1, and so null,
    // instead of wrapping to a huge index.
    if (!key) return KeyHandle(entry, target, static_cast<std::ptrdiff_t>(target.channel->envelope.KeyCount()) - 1);
    const std::ptrdiff_t index = KeyOf(entry, target, key);
    // Covers two cases at once: -1, a key already refused and logged, and 0, the first key, which
    // has none before it.
    return index <= 0 ? nullptr : KeyHandle(entry, target, index - 1);
}

int KeyGet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    ServiceEntry entry("envelopes.keyGet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
    const std::ptrdiff_t index = KeyOf(entry, target, key);
    if (index < 0 || !entry.Given(value, "value")) return 0;
    const Key k = target.channel->envelope.KeyAt(static_cast<std::size_t>(index));
    if (tag == KeyTagValue) {
        *static_cast<double*>(value) = k.value;
    } else if (tag == KeyTagTime) {
        *static_cast<double*>(value) = k.time;
    } else {
        RefuseTag(entry, "key tag ", tag);
        return 0;
    }
    return 1;
}

[[gnu::noinline]] int CheckedKeySet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    ServiceEntry entry("envelopes.keySet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
    const std::ptrdiff_t index = KeyOf(entry, target, key);
    if (index < 0 || !entry.Given(value, "value")) return 0;
    double v = *static_cast<const double*>(value);
    Envelope& keys = target.channel->envelope;
    const auto at = static_cast<std::size_t>(index);
    if (tag == KeyTagValue) {
        const double was = keys.ExchangeKeyValueAt(at, v);
        LogKey(entry, target, at, false, &was);
        return 1;
    }
    if (tag == KeyTagTime) {
        if (keys.SetKeyTimeAt(at, v) < 0) {
            entry.Misuse("key time is not finite");
            return 0;
        }
        return 1;
    }
    RefuseTag(entry, "key tag ", tag);
    return 0;
}

// findKey and keySet as a drag step calls them for every key (the keys in
// place; nothing to refuse, settle or log): answered
// here without a call, which leaves them no registers to save. Anything
// else goes the checked way, which answers the same.
KeyId FindKey(EnvelopeId envelope, double time) {
    if (Host* host = Host::Active()) {
        HandleTable& handles = host->Services().handles;
        const HandleTarget target = handles.Find(host->GetScene(), envelope, HandleKind::Envelope, false);
        if (target && target.channel->envelope.KeysInPlace()) {
            const std::ptrdiff_t index = target.channel->envelope.FindKeyIndex(time);
            return index < 0 ? nullptr : handles.KeyHandle(target, static_cast<std::size_t>(index));
        }
        if (target) return KeyAtTime(handles, target.channel, target.channelRecord, time);
    }
    return CheckedFindKey(envelope, time);
}

int KeySet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    Host* host = Host::Active();
    if (host && key && value && tag == KeyTagValue && !host->Log().On()) {
        HandleTable& handles = host->Services().handles;
        const HandleTarget target = handles.Find(host->GetScene(), envelope, HandleKind::Envelope, false);
        if (target && target.channel->envelope.KeysInPlace()) {
            const std::ptrdiff_t index = handles.KeyIndex(target, key);
            if (index >= 0) {
                target.channel->envelope.SetKeyValueAt(static_cast<std::size_t>(index),
                                                       *static_cast<const double*>(value));
                return 1;
            }
        }
    }
    return CheckedKeySet(envelope, key, tag, value);
}

int EnvelopeGet(EnvelopeId envelope, int tag, void* value) {
    ServiceEntry entry("envelopes.envelopeGet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target || !entry.Given(value, "value")) return 0;
    if (tag != EnvelopeTagKeyCount) {
        RefuseTag(entry, "envelope tag ", tag);
        return 0;
    }
    *static_cast<int*>(value) = static_cast<int>(target.channel->envelope.KeyCount());
    return 1;
}

// Filled by position, so the order must follow the members of AnimationEnvelopes.
const AnimationEnvelopes record = {Guard<Evaluate>, Guard<CreateKey>,   Guard<FindKey>, Guard<NextKey>,
                                    Guard<PreviousKey>, Guard<KeyGet>, Guard<KeySet>,  Guard<EnvelopeGet>};

}  // namespace

const AnimationEnvelopes* EnvelopesRecord() { return &record; }

}  // namespace qxhost
