// "Animation Envelopes": values and keys. Every key the module creates or
// whose value it sets is logged with the value it now holds.
#include <cmath>

#include "qxhost/log/ChannelText.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// The key, checked to be one of the channel's envelope's; null after
// logging.
Key* KeyOf(const ServiceEntry& entry, const HandleTarget& target, KeyId key) {
    Key* k = static_cast<Key*>(key);
    if (!k) {
        entry.Misuse("null key");
        return nullptr;
    }
    if (!target.channel->envelope.Contains(k)) {
        entry.Misuse("the key is not one of this envelope's");
        return nullptr;
    }
    return k;
}

void LogKey(const ServiceEntry& entry, const HandleTarget& target, const Key& key, bool created) {
    EventLog& log = entry.host()->Log();
    if (log.On())
        log.Key(target.item->name, ChannelLogName(target.channel->number), key.time, key.value, created);
}

double Evaluate(EnvelopeId envelope, double time) {
    ServiceEntry entry("envelopes.evaluate");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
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
    bool existed = target.channel->envelope.FindKey(time) != nullptr;
    Key* key = target.channel->envelope.CreateKey(time, value);
    if (key) LogKey(entry, target, *key, !existed);
    return key;
}

KeyId FindKey(EnvelopeId envelope, double time) {
    HandleTarget target = ServiceEntry("envelopes.findKey").EnvelopeChannel(envelope);
    return target ? target.channel->envelope.FindKey(time) : nullptr;
}

KeyId NextKey(EnvelopeId envelope, KeyId key) {
    ServiceEntry entry("envelopes.nextKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return nullptr;
    if (key && !KeyOf(entry, target, key)) return nullptr;
    return target.channel->envelope.NextKey(static_cast<Key*>(key));
}

KeyId PreviousKey(EnvelopeId envelope, KeyId key) {
    ServiceEntry entry("envelopes.previousKey");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return nullptr;
    if (key && !KeyOf(entry, target, key)) return nullptr;
    return target.channel->envelope.PreviousKey(static_cast<Key*>(key));
}

int KeyGet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    ServiceEntry entry("envelopes.keyGet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
    Key* k = KeyOf(entry, target, key);
    if (!k || !entry.Given(value, "value")) return 0;
    if (tag == KeyTagValue) {
        *static_cast<double*>(value) = k->value;
    } else if (tag == KeyTagTime) {
        *static_cast<double*>(value) = k->time;
    } else {
        entry.Misuse("key tag " + std::to_string(tag));
        return 0;
    }
    return 1;
}

int KeySet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    ServiceEntry entry("envelopes.keySet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target) return 0;
    Key* k = KeyOf(entry, target, key);
    if (!k || !entry.Given(value, "value")) return 0;
    double v = *static_cast<const double*>(value);
    if (tag == KeyTagValue) {
        target.channel->envelope.SetKeyValue(k, v);
        LogKey(entry, target, *k, false);
        return 1;
    }
    if (tag == KeyTagTime) {
        if (!target.channel->envelope.SetKeyTime(k, v)) {
            entry.Misuse("key time is not finite");
            return 0;
        }
        return 1;
    }
    entry.Misuse("key tag " + std::to_string(tag));
    return 0;
}

int EnvelopeGet(EnvelopeId envelope, int tag, void* value) {
    ServiceEntry entry("envelopes.envelopeGet");
    HandleTarget target = entry.EnvelopeChannel(envelope);
    if (!target || !entry.Given(value, "value")) return 0;
    if (tag != EnvelopeTagKeyCount) {
        entry.Misuse("envelope tag " + std::to_string(tag));
        return 0;
    }
    *static_cast<int*>(value) = static_cast<int>(target.channel->envelope.KeyCount());
    return 1;
}

const AnimationEnvelopes record = {Evaluate, CreateKey, FindKey, NextKey, PreviousKey, KeyGet, KeySet, EnvelopeGet};

}  // namespace

const AnimationEnvelopes* EnvelopesRecord() { return &record; }

}  // namespace qxhost
