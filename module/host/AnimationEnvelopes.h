// "Animation Envelopes": values and keys of a channel's envelope.
//
// Keys are kept sorted by time; the host keeps one key per time within its
// key tolerance, and "the key at a time" matches within that tolerance.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char AnimationEnvelopesName[] = "Animation Envelopes";

// Key tags of keyGet / keySet.
inline constexpr int KeyTagValue = 0;  // double
inline constexpr int KeyTagTime = 1;   // double, seconds
// Envelope tags of envelopeGet.
inline constexpr int EnvelopeTagKeyCount = 3;  // int
// Keys whose times differ by no more than this (seconds) are at one time.
inline constexpr double HostKeyTolerance = 1e-6;

struct AnimationEnvelopes {
    // The envelope's value at `time`.
    double (*evaluate)(EnvelopeId envelope, double time);
    // Creates a key at `time` with `value` (sets the value of a key already
    // there); returns it, or null on failure.
    KeyId (*createKey)(EnvelopeId envelope, double time, double value);
    // The key at `time`, or null.
    KeyId (*findKey)(EnvelopeId envelope, double time);
    // The key after `key` (the first key when key is null), or null.
    KeyId (*nextKey)(EnvelopeId envelope, KeyId key);
    // The key before `key` (the last key when key is null), or null.
    KeyId (*previousKey)(EnvelopeId envelope, KeyId key);
    // Reads a key member (KeyTag*) into *value. Returns 1 on success, 0 else.
    int (*keyGet)(EnvelopeId envelope, KeyId key, int tag, void* value);
    // Sets a key member (KeyTag*) from *value. Returns 1 on success, 0 else.
    int (*keySet)(EnvelopeId envelope, KeyId key, int tag, void* value);
    // Reads an envelope member (EnvelopeTag*) into *value. Returns 1 on
    // success, 0 else.
    int (*envelopeGet)(EnvelopeId envelope, int tag, void* value);
};

}  // extern "C"
