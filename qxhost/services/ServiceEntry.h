// One call of a service entry: the active host and the entry's name, given
// once, with the checks the entries share. A check that fails logs
// `misuse ENTRY WHAT` and answers null or false, so that an entry reads as
// its checks and its answer:
//
//     ServiceEntry entry("itemInfo.parent");
//     Item* item = entry.ItemOf(id);
//     return item ? item->Parent() : 0;
//
// With no active host every check fails silently. Every entry reaches the
// module through Guard (Guarded.h), so that nothing thrown inside it
// unwinds through the module.
#pragma once

#include <cstddef>
#include <string_view>

#include "module/host/HostCommon.h"
#include "qxhost/Host.h"
#include "qxhost/scene/Item.h"
#include "qxhost/state/Handles.h"
#include "qxhost/state/ServiceState.h"

namespace qxhost {

class ServiceEntry {
public:
    explicit ServiceEntry(const char* name) : host_(Host::Active()), name_(name) {}

    // The active host; null when there is none.
    Host* host() const { return host_; }
    explicit operator bool() const { return host_ != nullptr; }

    // Logs `misuse ENTRY WHAT`.
    void Misuse(std::string_view what) const { LogMisuse(host_, name_, what); }

    // False after logging "null WHAT" when `pointer` is null.
    bool Given(const void* pointer, std::string_view what) const {
        return (host_ && pointer) || RefuseNull(host_, name_, pointer, what);
    }

    // The scene item `id` names; null after "unknown item #ID" (or "no
    // item (0)").
    Item* ItemOf(ItemId id) const {
        if (!host_) return nullptr;
        Item* item = host_->Services().handles.FindItem(host_->GetScene(), id);
        if (!item) RefuseItem(host_, name_, id);
        return item;
    }
    // The item of a channel group handle; null after "null channel group"
    // or "unknown channel group".
    HandleTarget Group(ChannelGroupId group) const { return Resolve(group, HandleKind::Group, "channel group"); }
    // The channel of a channel handle ("null channel", "unknown channel").
    HandleTarget ChannelOf(ChannelId channel) const { return Resolve(channel, HandleKind::Channel, "channel"); }
    // The channel of an envelope handle ("null envelope", "unknown
    // envelope").
    HandleTarget EnvelopeChannel(EnvelopeId envelope) const {
        return Resolve(envelope, HandleKind::Envelope, "envelope");
    }

    // Handles for the module: an item's group, and the index-th channel
    // (or its envelope) of a target's item; null past the group's end.
    ChannelGroupId GroupHandle(Item& item) const {
        return host_->Services().handles.GroupHandle(host_->GetScene(), item);
    }
    ChannelId ChannelHandle(const HandleTarget& of, std::size_t index) const {
        return host_->Services().handles.ChannelHandle(of.record, index, HandleKind::Channel);
    }
    EnvelopeId EnvelopeHandle(const HandleTarget& of, std::size_t index) const {
        return host_->Services().handles.ChannelHandle(of.record, index, HandleKind::Envelope);
    }

private:
    HandleTarget Resolve(const void* handle, HandleKind kind, const char* what) const {
        if (!host_) return {};
        HandleTarget target = host_->Services().handles.Find(host_->GetScene(), handle, kind);
        if (!target) Refuse(host_, name_, handle, what);
        return target;
    }
    // The refusals, out of line and given the entry's fields by value, so
    // that a call which might refuse need not keep its entry in memory.
    static void LogMisuse(Host* host, const char* name, std::string_view what);
    // Logs "null WHAT" or "unknown WHAT".
    static void Refuse(Host* host, const char* name, const void* handle, const char* what);
    // Given's answer when it is not plainly true.
    static bool RefuseNull(Host* host, const char* name, const void* pointer, std::string_view what);
    // Logs "unknown item #ID" or "no item (0)".
    static void RefuseItem(Host* host, const char* name, ItemId id);

    Host* host_;
    const char* name_;
};

}  // namespace qxhost
