// How scene files number their items. Version 3 files write no identifiers:
// an item's number is its ordinal within its kind in file order (a bone's
// among its object's bones). From version 4 on the identifiers are written
// on the declaration lines. Private to qxhost/lws.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "qxhost/scene/Scene.h"

namespace qxhost::lws {

// The reader's side: the identifier of each item of a version-3 file, as
// its declarations come.
class DeclarationNumbering {
public:
    // The identifier of the next item of `kind` (a bone of the object
    // `owner`); false with the problem when the numbers are used up.
    bool Next(ItemKind kind, SceneItemId owner, SceneItemId& id, std::string& problem);

private:
    std::uint32_t counts_[3] = {0, 0, 0};  // objects, lights, cameras
    std::unordered_map<SceneItemId, std::uint32_t> boneCounts_;
};

// The writer's side: the ordinal of each item of a scene within its kind
// (bones within their object), in scene order, and the identifier a file
// of a version gives it.
class FileNumbering {
public:
    FileNumbering(const Scene& scene, int version);

    std::uint32_t Ordinal(SceneItemId id) const;

    // The identifier the saved file gives the item: the item's own from
    // version 4 on, its ordinals in version 3.
    SceneItemId FileId(SceneItemId id) const;

private:
    // Counted at the first question, since most saves of version 4 and 5
    // files ask none.
    void Count() const;

    const Scene& scene_;
    int version_;
    mutable bool counted_ = false;
    mutable std::unordered_map<SceneItemId, std::uint32_t> ordinals_;
};

}  // namespace qxhost::lws
