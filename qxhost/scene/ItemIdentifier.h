// Item identifiers as the host encodes them.
//
// Bits 28-31 hold the kind (1 object, 2 light, 3 camera, 4 bone). Objects,
// lights and cameras carry their number in bits 0-27; a bone carries its
// number among its object's bones in bits 16-27 and its object's number in
// bits 0-15. 0 is "no item".
#pragma once

#include <cstdint>

namespace qxhost {

using SceneItemId = std::uint32_t;

enum class ItemKind : unsigned { Object = 1, Light = 2, Camera = 3, Bone = 4 };

// Largest number an object, light or camera can carry (bits 0-27).
inline constexpr std::uint32_t MaxItemNumber = 0x0FFFFFFF;
// Largest bone number within an object (bits 16-27) and largest object
// number a bone can name (bits 0-15).
inline constexpr std::uint32_t MaxBoneNumber = 0x0FFF;
inline constexpr std::uint32_t MaxBoneOwnerNumber = 0xFFFF;

// The kind bits of `id`; not necessarily a valid ItemKind for foreign ids.
constexpr unsigned KindBitsOf(SceneItemId id) { return id >> 28; }

// True when the kind bits name one of the four kinds.
constexpr bool HasValidKind(SceneItemId id) {
    return KindBitsOf(id) >= 1 && KindBitsOf(id) <= 4;
}

// The kind of an identifier; only meaningful when HasValidKind(id).
constexpr ItemKind KindOf(SceneItemId id) { return static_cast<ItemKind>(KindBitsOf(id)); }

// Identifier of the object, light or camera numbered `number` (masked to
// bits 0-27).
constexpr SceneItemId MakeItemId(ItemKind kind, std::uint32_t number) {
    return (static_cast<std::uint32_t>(kind) << 28) | (number & MaxItemNumber);
}

// Identifier of bone `boneNumber` of the object numbered `objectNumber`
// (each masked to its field).
constexpr SceneItemId MakeBoneId(std::uint32_t boneNumber, std::uint32_t objectNumber) {
    return (4u << 28) | ((boneNumber & MaxBoneNumber) << 16) | (objectNumber & MaxBoneOwnerNumber);
}

// Number of an object, light or camera (bits 0-27).
constexpr std::uint32_t ItemNumberOf(SceneItemId id) { return id & MaxItemNumber; }
// A bone's number among its object's bones (bits 16-27).
constexpr std::uint32_t BoneNumberOf(SceneItemId id) { return (id >> 16) & MaxBoneNumber; }
// The number of a bone's object (bits 0-15).
constexpr std::uint32_t BoneOwnerNumberOf(SceneItemId id) { return id & MaxBoneOwnerNumber; }

}  // namespace qxhost
