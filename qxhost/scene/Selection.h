// The selected items in selection order, with constant-time membership, so
// that selecting or appending N items costs N steps, not N squared, and
// removing one costs O(1) amortized, not a pass over the selection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "qxhost/scene/ItemIdentifier.h"

namespace qxhost {

class Selection {
public:
    // Walks the selected items in order, over the places removed items left.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SceneItemId;
        using difference_type = std::ptrdiff_t;
        using pointer = const SceneItemId*;
        using reference = const SceneItemId&;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        const_iterator& operator++() {
            ++at_;
            Skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        friend class Selection;
        const_iterator(const SceneItemId* at, const SceneItemId* end) : at_(at), end_(end) { Skip(); }
        void Skip() {
            while (at_ != end_ && *at_ == 0) ++at_;
        }
        const SceneItemId* at_ = nullptr;
        const SceneItemId* end_ = nullptr;
    };
    using value_type = SceneItemId;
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

    // Removes `id`, keeping the order; true when it was selected. It leaves
    // a null place, dropped once the null places are half the list.
    bool Remove(SceneItemId id);

    // Removes every item for which `doomed(id)` holds, keeping the order.
    template <class Predicate>
    void RemoveIf(Predicate doomed) {
        if (std::erase_if(order_, [&](SceneItemId id) { return id != 0 && doomed(id); }) != 0 || holes_ != 0) {
            std::erase(order_, SceneItemId{0});
            holes_ = 0;
            Rebuild();
        }
    }

    std::size_t size() const { return order_.size() - holes_; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return {order_.data(), order_.data() + order_.size()}; }
    const_iterator end() const { return {order_.data() + order_.size(), order_.data() + order_.size()}; }

    friend bool operator==(const Selection& a, const Selection& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const Selection& a, const std::vector<SceneItemId>& ids) {
        return a.size() == ids.size() && std::equal(a.begin(), a.end(), ids.begin());
    }

private:
    // Where a probe for `id` starts.
    std::size_t HomeOf(SceneItemId id) const;
    // The slot holding `id`, or the empty slot where it would go.
    std::size_t SlotOf(SceneItemId id) const;
    // Makes the table anew for the items of order_, at most half full.
    void Rebuild();

    // The items in order; 0 marks the place of a removed one.
    std::vector<SceneItemId> order_;
    std::size_t holes_ = 0;
    // Membership: an open-addressed table of identifiers (0 marks an empty
    // slot), a power of two in size, at most half full, and beside each
    // identifier its place in order_.
    std::vector<SceneItemId> slots_;
    std::vector<std::uint32_t> places_;
};

}  // namespace qxhost
