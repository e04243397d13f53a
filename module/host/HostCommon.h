// Types and conventions shared by every host service declaration.
//
// Everything in this folder is the module's own description of what the
// Layout host offers; the headless host (qxhost) serves the same records.
// Conventions for every member of every record here:
// - All calls happen on the host's user-interface thread, one at a time.
// - Times are in seconds, angles in radians, positions in world units,
//   unless a member says otherwise.
// - A vector crosses the boundary as a pointer to three doubles (x, y, z or
//   heading, pitch, bank).
// - Texts returned by the host are host-owned and stay valid at least until
//   the module returns from the call it is in; texts passed in are borrowed
//   for the call.
// - Records are plain standard-layout data and function pointers; no C++
//   types cross the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Item identifier: pointer-sized, 0 = none. Bits 28-31 give the kind
// (ItemKindObject ... ItemKindBone); a bone carries its object's number in
// the low 16 bits.
using ItemId = std::uintptr_t;

inline constexpr unsigned ItemKindObject = 1;
inline constexpr unsigned ItemKindLight = 2;
inline constexpr unsigned ItemKindCamera = 3;
inline constexpr unsigned ItemKindBone = 4;

// The kind number of an identifier (bits 28-31).
constexpr unsigned ItemKindOf(ItemId id) { return static_cast<unsigned>((id >> 28) & 0xF); }

// Opaque host handles.
using ChannelGroupId = void*;
using ChannelId = void*;
using EnvelopeId = void*;
using KeyId = void*;

// The host's global lookup: returns the service offered under `name`, or
// null when the host does not offer it. The module always passes useMode 0.
// For "Product Info" the returned pointer value is itself an integer.
using GlobalLookup = void* (*)(const char* name, int useMode);

// A host command issued by text (the value looked up as "LW Command
// Interface"). Returns non-zero when the host carried the command out.
using CommandFunction = int (*)(const char* command);

// Item Info parameter codes.
inline constexpr int ParamPosition = 1;
inline constexpr int ParamRotation = 5;
inline constexpr int ParamScale = 6;
inline constexpr int ParamPivotPosition = 7;
inline constexpr int ParamPivotRotation = 12;

}  // extern "C"
