// "Channel Info 2": walking a channel group and reading its channels.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char ChannelInfoName[] = "Channel Info 2";

struct ChannelInfo {
    // The channel after `previous` in the group (the first when previous is
    // null), or null at the end.
    ChannelId (*nextChannel)(ChannelGroupId group, ChannelId previous);
    // Channel name, host-owned; null for an unknown channel.
    const char* (*channelName)(ChannelId channel);
    // The channel's value at `time`.
    double (*channelValue)(ChannelId channel, double time);
    // The channel's envelope, or null.
    EnvelopeId (*channelEnvelope)(ChannelId channel);
};

}  // extern "C"
