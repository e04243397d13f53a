/*
 * Gives items their file identifiers in both directions. DeclarationNumbering counts declarations
 * while a file is read, and FileNumbering counts the items of a finished scene for a save. Both
 * start at 0 for each kind, and for bones at 0 within each object.
 */
#include "qxhost/lws/LwsNumbering.h"

namespace qxhost::lws {

bool DeclarationNumbering::Next(ItemKind kind, SceneItemId owner, SceneItemId& id, std::string& problem) {
    if (kind == ItemKind::Bone) {
        std::uint32_t& count = boneCounts_[owner];
        // Checked before the count is used, so the highest number is still handed out.
        if (count > MaxBoneNumber || ItemNumberOf(owner) > MaxBoneOwnerNumber) {
            problem = "too many bones to number";
            return false;
        }
        id = MakeBoneId(count++, ItemNumberOf(owner));
        return true;
    }
    // Kinds start at 1, and bones have returned above, so the index stays within 0 to 2.
    std::uint32_t& count = counts_[static_cast<unsigned>(kind) - 1];
    if (count > MaxItemNumber) {
        problem = "too many items to number";
        return false;
    }
    id = MakeItemId(kind, count++);
    return true;
}

// Keeps a reference to the scene, which must outlive this object.
FileNumbering::FileNumbering(const Scene& scene, int version) : scene_(scene), version_(version) {}

// The ordinals stay as first counted, so items must not be added, removed or reordered between
// questions.
void FileNumbering::Count() const {
    if (counted_) return;
    counted_ = true;
    std::uint32_t counts[3] = {0, 0, 0};
    std::unordered_map<SceneItemId, std::uint32_t> boneCounts;
    for (const Item* item : scene_.ItemsInOrder()) {
        if (item->Kind() == ItemKind::Bone) {
            ordinals_[item->Id()] = boneCounts[item->Owner()]++;
        } else {
            ordinals_[item->Id()] = counts[static_cast<unsigned>(item->Kind()) - 1]++;
        }
    }
}

std::uint32_t FileNumbering::Ordinal(SceneItemId id) const {
    Count();
    auto found = ordinals_.find(id);
    return found == ordinals_.end() ? 0 : found->second;
}

// In version 3, objects numbered 5 and 9 in the model become 0 and 1. An identifier that names no
// item is returned unchanged.
SceneItemId FileNumbering::FileId(SceneItemId id) const {
    if (version_ >= 4) return id;
    const Item* item = scene_.FindItem(id);
    if (item == nullptr) return id;
    if (item->Kind() == ItemKind::Bone) return MakeBoneId(Ordinal(id), Ordinal(item->Owner()));
    return MakeItemId(item->Kind(), Ordinal(id));
}

}  // namespace qxhost::lws
