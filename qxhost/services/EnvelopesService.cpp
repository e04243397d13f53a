// "Animation Envelopes": values and keys. Every key the module creates or
// whose value it sets is logged with the value it now holds.
#include <cmath>

#include "qxhost/Host.h"
#include "qxhost/log/ChannelText.h"
#include "qxhost/services/Handles.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

struct Target {
    Host* host = nullptr;
    Item* item = nullptr;
    Channel* channel = nullptr;
};

Target Resolve(EnvelopeId envelope, const char* entry) {
    Target t;
    t.host = Host::Active();
    if (t.host) t.channel = ChannelOfEnvelope(*t.host, envelope, entry, &t.item);
    return t;
}

// The key, checked to be one of the envelope's; null after logging.
Key* KeyOf(const Target& t, KeyId key, const char* entry) {
    Key* k = static_cast<Key*>(key);
    if (!k) {
        t.host->Log().Misuse(entry, "null key");
        return nullptr;
    }
    if (!t.channel->envelope.Contains(k)) {
        t.host->Log().Misuse(entry, "the key is not one of this envelope's");
        return nullptr;
    }
    return k;
}

void LogKey(const Target& t, const Key& key, bool created) {
    t.host->Log().Key(t.item->name, ChannelLogName(t.channel->number), key.time, key.value, created);
}

double Evaluate(EnvelopeId envelope, double time) {
    Target t = Resolve(envelope, "envelopes.evaluate");
    if (!t.channel) return 0;
    if (!std::isfinite(time)) t.host->Log().Misuse("envelopes.evaluate", "time is not finite");
    return t.channel->Evaluate(time);
}

KeyId CreateKey(EnvelopeId envelope, double time, double value) {
    Target t = Resolve(envelope, "envelopes.createKey");
    if (!t.channel) return nullptr;
    if (!std::isfinite(time)) {
        t.host->Log().Misuse("envelopes.createKey", "time is not finite");
        return nullptr;
    }
    bool existed = t.channel->envelope.FindKey(time) != nullptr;
    Key* key = t.channel->envelope.CreateKey(time, value);
    if (key) LogKey(t, *key, !existed);
    return key;
}

KeyId FindKey(EnvelopeId envelope, double time) {
    Target t = Resolve(envelope, "envelopes.findKey");
    return t.channel ? t.channel->envelope.FindKey(time) : nullptr;
}

KeyId NextKey(EnvelopeId envelope, KeyId key) {
    Target t = Resolve(envelope, "envelopes.nextKey");
    if (!t.channel) return nullptr;
    if (key && !KeyOf(t, key, "envelopes.nextKey")) return nullptr;
    return t.channel->envelope.NextKey(static_cast<Key*>(key));
}

KeyId PreviousKey(EnvelopeId envelope, KeyId key) {
    Target t = Resolve(envelope, "envelopes.previousKey");
    if (!t.channel) return nullptr;
    if (key && !KeyOf(t, key, "envelopes.previousKey")) return nullptr;
    return t.channel->envelope.PreviousKey(static_cast<Key*>(key));
}

int KeyGet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    Target t = Resolve(envelope, "envelopes.keyGet");
    if (!t.channel) return 0;
    Key* k = KeyOf(t, key, "envelopes.keyGet");
    if (!k) return 0;
    if (!value) {
        t.host->Log().Misuse("envelopes.keyGet", "null value");
        return 0;
    }
    if (tag == KeyTagValue) *static_cast<double*>(value) = k->value;
    else if (tag == KeyTagTime) *static_cast<double*>(value) = k->time;
    else {
        t.host->Log().Misuse("envelopes.keyGet", "key tag " + std::to_string(tag));
        return 0;
    }
    return 1;
}

int KeySet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    Target t = Resolve(envelope, "envelopes.keySet");
    if (!t.channel) return 0;
    Key* k = KeyOf(t, key, "envelopes.keySet");
    if (!k) return 0;
    if (!value) {
        t.host->Log().Misuse("envelopes.keySet", "null value");
        return 0;
    }
    double v = *static_cast<const double*>(value);
    if (tag == KeyTagValue) {
        t.channel->envelope.SetKeyValue(k, v);
        LogKey(t, *k, false);
        return 1;
    }
    if (tag == KeyTagTime) {
        if (!t.channel->envelope.SetKeyTime(k, v)) {
            t.host->Log().Misuse("envelopes.keySet", "key time is not finite");
            return 0;
        }
        return 1;
    }
    t.host->Log().Misuse("envelopes.keySet", "key tag " + std::to_string(tag));
    return 0;
}

int EnvelopeGet(EnvelopeId envelope, int tag, void* value) {
    Target t = Resolve(envelope, "envelopes.envelopeGet");
    if (!t.channel) return 0;
    if (!value) {
        t.host->Log().Misuse("envelopes.envelopeGet", "null value");
        return 0;
    }
    if (tag != EnvelopeTagKeyCount) {
        t.host->Log().Misuse("envelopes.envelopeGet", "envelope tag " + std::to_string(tag));
        return 0;
    }
    *static_cast<int*>(value) = static_cast<int>(t.channel->envelope.KeyCount());
    return 1;
}

const AnimationEnvelopes record = {Evaluate, CreateKey, FindKey, NextKey, PreviousKey, KeyGet, KeySet, EnvelopeGet};

}  // namespace

const AnimationEnvelopes* EnvelopesRecord() { return &record; }

}  // namespace qxhost
