#include "qxhost/services/Handles.h"

#include <unordered_map>

#include "qxhost/Host.h"

namespace qxhost {

namespace {

std::unordered_map<const void*, SceneItemId> groups;
std::unordered_map<const void*, SceneItemId> channels;
std::unordered_map<const void*, SceneItemId> envelopes;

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

ChannelGroupId GroupHandle(Item& item) {
    groups[&item] = item.Id();
    return &item;
}

ChannelId ChannelHandle(Item& item, Channel& channel) {
    channels[&channel] = item.Id();
    return &channel;
}

EnvelopeId EnvelopeHandle(Item& item, Channel& channel) {
    envelopes[&channel.envelope] = item.Id();
    return &channel.envelope;
}

Item* ItemOfGroup(Host& host, ChannelGroupId group, const char* entry) {
    if (!group) {
        host.Log().Misuse(entry, "null channel group");
        return nullptr;
    }
    Item* item = LiveItem(host, groups, group);
    if (item != group) {
        host.Log().Misuse(entry, "unknown channel group");
        return nullptr;
    }
    return item;
}

Channel* ChannelOfHandle(Host& host, ChannelId handle, const char* entry, Item** item) {
    if (!handle) {
        host.Log().Misuse(entry, "null channel");
        return nullptr;
    }
    Item* owner = LiveItem(host, channels, handle);
    Channel* channel = ChannelOf(owner, handle, false);
    if (!channel) {
        host.Log().Misuse(entry, "unknown channel");
        return nullptr;
    }
    if (item) *item = owner;
    return channel;
}

Channel* ChannelOfEnvelope(Host& host, EnvelopeId handle, const char* entry, Item** item) {
    if (!handle) {
        host.Log().Misuse(entry, "null envelope");
        return nullptr;
    }
    Item* owner = LiveItem(host, envelopes, handle);
    Channel* channel = ChannelOf(owner, handle, true);
    if (!channel) {
        host.Log().Misuse(entry, "unknown envelope");
        return nullptr;
    }
    if (item) *item = owner;
    return channel;
}

void ForgetHandles() {
    groups.clear();
    channels.clear();
    envelopes.clear();
}

}  // namespace qxhost
