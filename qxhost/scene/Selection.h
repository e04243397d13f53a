// The selected items in selection order, with constant-time membership, so
// that selecting or appending N items costs N steps, not N squared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qxhost/scene/ItemIdentifier.h"

namespace qxhost {

class Selection {
public:
    using value_type = SceneItemId;
    using const_iterator = std::vector<SceneItemId>::const_iterator;
    using iterator = const_iterator;

    Selection() = default;
    // The items in this order, each once (a repeat keeps its first place).
    Selection(std::initializer_list<SceneItemId> ids) {
        for (SceneItemId id : ids) Add(id);
    }

    // Appends `id` (never 0) unless it is selected already; true when
    // appended.
    bool Add(SceneItemId id);
    bool Contains(SceneItemId id) const;

    // Empties the selection in time proportional to its size, however
    // many items it once held.
    void Clear();
    // `id` becomes the whole selection.
    void SelectOnly(SceneItemId id) {
        Clear();
        Add(id);
    }

    // Removes `id`, keeping the order: a pass over the selection's
    // identifiers, not a new table. True when it was selected.
    bool Remove(SceneItemId id);

    // Removes every item for which `doomed(id)` holds, keeping the order.
    template <class Predicate>
    void RemoveIf(Predicate doomed) {
        if (std::erase_if(order_, doomed) != 0) Rebuild();
    }

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }
    SceneItemId operator[](std::size_t index) const { return order_[index]; }

    friend bool operator==(const Selection& a, const Selection& b) { return a.order_ == b.order_; }
    friend bool operator==(const Selection& a, const std::vector<SceneItemId>& ids) { return a.order_ == ids; }

private:
    // Where a probe for `id` starts.
    std::size_t HomeOf(SceneItemId id) const;
    // The slot holding `id`, or the empty slot where it would go.
    std::size_t SlotOf(SceneItemId id) const;
    // Makes the table anew for the items of order_, at most half full.
    void Rebuild();

    std::vector<SceneItemId> order_;
    // Membership: an open-addressed table of identifiers (0 marks an empty
    // slot), a power of two in size, at most half full.
    std::vector<SceneItemId> slots_;
};

}  // namespace qxhost
