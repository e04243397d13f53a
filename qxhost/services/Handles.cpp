#include "qxhost/services/Handles.h"

#include "qxhost/Host.h"
#include "qxhost/services/ServiceState.h"

namespace qxhost {

namespace {

Item* LiveItem(Host& host, const std::unordered_map<const void*, SceneItemId>& table, const void* handle) {
    auto found = table.find(handle);
    if (found == table.end()) return nullptr;
    return host.GetScene().FindItem(found->second);
}

Channel* ChannelOf(Item* item, const void* handle, bool envelope) {
    if (!item) return nullptr;
    for (std::size_t i = 0; i < item->ChannelCount(); ++i) {
        Channel* channel = item->ChannelAt(i);
        if (envelope ? static_cast<const void*>(&channel->envelope) == handle : static_cast<const void*>(channel) == handle)
            return channel;
    }
    return nullptr;
}

}  // namespace

void HandleTable::Clear() {
    groups.clear();
    channels.clear();
    envelopes.clear();
}

ChannelGroupId GroupHandle(Host& host, Item& item) {
    host.Services().handles.groups[&item] = item.Id();
    return &item;
}

ChannelId ChannelHandle(Host& host, Item& item, Channel& channel) {
    host.Services().handles.channels[&channel] = item.Id();
    return &channel;
}

EnvelopeId EnvelopeHandle(Host& host, Item& item, Channel& channel) {
    host.Services().handles.envelopes[&channel.envelope] = item.Id();
    return &channel.envelope;
}

Item* ItemOfGroup(Host& host, ChannelGroupId group, const char* entry) {
    if (!group) {
        host.Log().Misuse(entry, "null channel group");
        return nullptr;
    }
    Item* item = LiveItem(host, host.Services().handles.groups, group);
    if (item != group) {
        host.Log().Misuse(entry, "unknown channel group");
        return nullptr;
    }
    return item;
}

namespace {

// Shared by the channel and envelope handles: null and unknown handles are
// misuse; a known one names a channel of a live item.
Channel* Checked(Host& host, const void* handle, bool envelope, const char* entry, Item** item) {
    const char* what = envelope ? "envelope" : "channel";
    if (!handle) {
        host.Log().Misuse(entry, std::string("null ") + what);
        return nullptr;
    }
    Item* owner = LiveItem(host, envelope ? host.Services().handles.envelopes : host.Services().handles.channels, handle);
    Channel* channel = ChannelOf(owner, handle, envelope);
    if (!channel) {
        host.Log().Misuse(entry, std::string("unknown ") + what);
        return nullptr;
    }
    if (item) *item = owner;
    return channel;
}

}  // namespace

Channel* ChannelOfHandle(Host& host, ChannelId handle, const char* entry, Item** item) {
    return Checked(host, handle, false, entry, item);
}

Channel* ChannelOfEnvelope(Host& host, EnvelopeId handle, const char* entry, Item** item) {
    return Checked(host, handle, true, entry, item);
}

}  // namespace qxhost
