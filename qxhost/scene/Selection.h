// The selected items in selection order, with constant-time membership, so
// that selecting or appending N items costs N steps, not N squared.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <unordered_set>
#include <utility>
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

    // Appends `id` unless it is selected already; true when appended.
    bool Add(SceneItemId id) {
        if (!members_.insert(id).second) return false;
        order_.push_back(id);
        return true;
    }
    bool Contains(SceneItemId id) const { return members_.count(id) != 0; }

    // Empties the selection in time proportional to its size (clearing the
    // set in place would cost its whole bucket array, every time, once it
    // has held many items).
    void Clear() {
        std::unordered_set<SceneItemId>().swap(members_);
        order_.clear();
    }
    // `id` becomes the whole selection.
    void SelectOnly(SceneItemId id) {
        Clear();
        Add(id);
    }

    // Removes every item for which `doomed(id)` holds, keeping the order.
    template <class Predicate>
    void RemoveIf(Predicate doomed) {
        std::erase_if(order_, [&](SceneItemId id) {
            if (!doomed(id)) return false;
            members_.erase(id);
            return true;
        });
    }

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }
    SceneItemId operator[](std::size_t index) const { return order_[index]; }
    const std::vector<SceneItemId>& Items() const { return order_; }

    friend bool operator==(const Selection& a, const Selection& b) { return a.order_ == b.order_; }
    friend bool operator==(const Selection& a, const std::vector<SceneItemId>& ids) { return a.order_ == ids; }

private:
    std::vector<SceneItemId> order_;
    std::unordered_set<SceneItemId> members_;
};

}  // namespace qxhost
