// The rotate-positions command's remembered settings and its parts, for
// tests and benchmarks.
#pragma once

#include <cstdint>

#include "commands/ChannelKeys.h"
#include "commands/EditRun.h"
#include "module/host/AnimationEnvelopes.h"
#include "module/host/PanelServices.h"
#include "module/host/SceneInfo.h"

// Key modes, as the panel's "padKey" choice numbers them.
inline constexpr int KeyModeExisting = 0;  // "No"
inline constexpr int KeyModeAll = 1;       // "All"
inline constexpr int KeyModeStartEnd = 2;  // "StEd"

// The last confirmed settings, module-wide; the values at load below.
struct RotatePosSettings {
    std::int8_t keyMode = KeyModeAll;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 30;
    Hpb rotation{0.0, 0.0, 0.0};  // radians
};
extern RotatePosSettings LastRotateSettings;

// One frame of the range: its position keys and value.
struct KeySample {
    Vec3 value;     // set only when keyed
    double time;    // seconds
    KeyId keys[3];  // the X, Y, Z position keys at that time, or null
    int keyed;      // 1 when at least one of the three is there
};

using KeyWriter = void (*)(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                           int frames, AxisMask locks);

// Where the panel's centre buttons take the centre from.
struct CentreSources {
    Vec3 memory;     // the clipboard's world position
    Vec3 reference;  // the memorized item's, or the origin
};

// Rotation spaces of the panel's space choice.
inline constexpr int SpaceParent = 0;  // anything else: "World"

struct RotatePosRun {
    Vec3 centre;
    double framesPerSecond;
    double secondsPerFrame;  // 1 / framesPerSecond
    Mat3 rotation;           // of the remembered angles
    int keyFirst, keyLast;   // the key range of the last selected item, frames
    Mat3 toCoordinate;       // world to the coordinate item's axes (A)
    int startFrame, endFrame;
    Mat3 fromCoordinate;     // the coordinate item's axes to world (B)
    const SceneInfo* sceneInfo;
    KeyWriter writer;
    KeySample* samples;  // endFrame - startFrame + 1 records
    int frames;
    int space;
    bool coordinate;  // rotate about the coordinate item's axes
    EditRun edit;
};

// The frame of a key time for the key-range button: the whole frame when
// seconds × framesPerSecond lies within the host's key tolerance (times the
// rate) of one, else truncated toward zero; clamped to 32 bits, 0 for NaN.
int KeyRangeFrame(double seconds, double framesPerSecond);

// Clamps `frame` to [-32767, 32767] and shows it in the edit control.
void SetFrameField(Control* control, int frame);

// Shows the panel "RotatePos". Non-zero when the user confirmed with a
// rotation that is not zero; fills the run's centre, frames, space and key
// writer and updates LastRotateSettings (key mode and frames also for a
// zero rotation).
int RunRotatePanel(GlobalLookup global, RotatePosRun& run, const CentreSources& sources, bool coordinateItem);

// Samples frames start..end of the three envelopes into samples[0 ..].
void SampleKeyedFrames(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int start, int end, double secondsPerFrame);

// Rotates one item's keyed positions about `centre` and writes them with
// the run's key writer. Items with all three position axes locked are
// skipped; an item whose turned positions overflow keeps its keys, and the
// user sees the warning "err".
void RotateItemKeys(const RotatePosRun& run, KeySample* samples, ItemId item, const Vec3& centre);

// The key writers: update existing keys only; pad every axis of every keyed
// frame; pad the first and last keyed frame, update those between.
void WriteExistingKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int frames, AxisMask locks);
void WriteAllKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples, int frames,
                  AxisMask locks);
void WriteStartEndKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int frames, AxisMask locks);
