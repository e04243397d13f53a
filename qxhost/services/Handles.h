// The opaque handles the host hands the module for channel groups,
// channels and envelopes are pointers into the scene. Each is registered
// with its item when handed out, so that a handle coming back can be
// checked against the scene (a deleted item's handles are refused) before
// it is used.
#pragma once

#include <unordered_map>

#include "module/host/HostCommon.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

class Host;

// The handles one host has handed out, by the item they belong to.
struct HandleTable {
    std::unordered_map<const void*, SceneItemId> groups;
    std::unordered_map<const void*, SceneItemId> channels;
    std::unordered_map<const void*, SceneItemId> envelopes;

    // Forgets every handle (a new scene).
    void Clear();
};

// Registers and returns the item's channel group handle.
ChannelGroupId GroupHandle(Host& host, Item& item);
// Registers and returns a channel's handle (and its envelope's).
ChannelId ChannelHandle(Host& host, Item& item, Channel& channel);
EnvelopeId EnvelopeHandle(Host& host, Item& item, Channel& channel);

// The item of a group handle, or null after logging misuse of `entry`.
Item* ItemOfGroup(Host& host, ChannelGroupId group, const char* entry);
// The channel of a handle (and its item into *item), or null after
// logging misuse.
Channel* ChannelOfHandle(Host& host, ChannelId channel, const char* entry, Item** item);
// The envelope's channel (and item), or null after logging misuse.
Channel* ChannelOfEnvelope(Host& host, EnvelopeId envelope, const char* entry, Item** item);

}  // namespace qxhost
