// One call of a service entry: the active host and the entry's name, given
// once, with the checks the entries share. A check that fails logs
// `misuse ENTRY WHAT` and answers null or false, so that an entry reads as
// its checks and its answer:
//
//     ServiceEntry entry("itemInfo.parent");
//     Item* item = entry.ItemOf(id);
//     return item ? item->Parent() : 0;
//
// With no active host every check fails silently.
#pragma once

#include <cstddef>
#include <string_view>

#include "module/host/HostCommon.h"
#include "qxhost/Host.h"
#include "qxhost/scene/Channel.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

// A channel named by a handle: its item, the channel and its place in the
// item's group. Null channel: none.
struct ChannelRef {
    Item* item = nullptr;
    Channel* channel = nullptr;
    std::size_t index = 0;

    explicit operator bool() const { return channel != nullptr; }
};

class ServiceEntry {
public:
    explicit ServiceEntry(const char* name) : host_(Host::Active()), name_(name) {}

    // The active host; null when there is none.
    Host* host() const { return host_; }
    explicit operator bool() const { return host_ != nullptr; }

    // Logs `misuse ENTRY WHAT`.
    void Misuse(std::string_view what) const;

    // False after logging "null WHAT" when `pointer` is null.
    bool Given(const void* pointer, std::string_view what) const;

    // The scene item `id` names; null after "unknown item #ID" (or "no
    // item (0)").
    Item* ItemOf(ItemId id) const;
    // The item of a channel group handle; null after "null channel group"
    // or "unknown channel group".
    Item* GroupItem(ChannelGroupId group) const;
    // The channel of a channel handle ("null channel", "unknown channel").
    ChannelRef ChannelOf(ChannelId channel) const;
    // The channel of an envelope handle ("null envelope", "unknown
    // envelope").
    ChannelRef EnvelopeChannel(EnvelopeId envelope) const;

    // Handles for the module.
    ChannelGroupId GroupHandle(Item& item) const;
    ChannelId ChannelHandle(Item& item, std::size_t index) const;
    EnvelopeId EnvelopeHandle(Item& item, std::size_t index) const;

private:
    ChannelRef Resolve(const void* handle, bool envelope) const;

    Host* host_;
    const char* name_;
};

}  // namespace qxhost
