// A walk through an item's channel group that ends for good at the first
// missing channel.
#pragma once

#include "module/host/ChannelInfo.h"

// The host's next-channel query starts again from the first channel when it
// is given null, so a plain cursor that ran off the end would silently wrap
// around. This one stays at the end instead: once a channel is missing (or
// the group itself is null) every further Next() gives null without asking
// the host.
struct ChannelCursor {
    const ChannelInfo* channelInfo;
    ChannelGroupId group;  // null: an empty group
    ChannelId channel = nullptr;
    bool ended = group == nullptr;

    // The next channel, or null once the group has run out.
    ChannelId Next() {
        if (ended) return nullptr;
        channel = channelInfo->nextChannel(group, channel);
        ended = channel == nullptr;
        return channel;
    }

    // Steps over `count` channels (fewer when the group runs out).
    void Skip(int count) {
        for (int i = 0; i < count && !ended; ++i) Next();
    }
};
