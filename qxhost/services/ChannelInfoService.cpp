// "Channel Info 2": walking an item's channel group.
#include <cmath>

#include "qxhost/Host.h"
#include "qxhost/services/Handles.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

ChannelId NextChannel(ChannelGroupId group, ChannelId previous) {
    Host* host = Host::Active();
    if (!host) return nullptr;
    Item* item = ItemOfGroup(*host, group, "channelInfo.nextChannel");
    if (!item) return nullptr;
    std::size_t index = 0;
    if (previous) {
        Item* owner = nullptr;
        Channel* channel = ChannelOfHandle(*host, previous, "channelInfo.nextChannel", &owner);
        if (!channel) return nullptr;
        if (owner != item) {
            host->Log().Misuse("channelInfo.nextChannel", "the previous channel is not of this group");
            return nullptr;
        }
        index = static_cast<std::size_t>(item->IndexOfChannel(channel)) + 1;
    }
    Channel* next = item->ChannelAt(index);
    return next ? ChannelHandle(*host, *item, *next) : nullptr;
}

const char* ChannelName(ChannelId handle) {
    Host* host = Host::Active();
    Channel* channel = host ? ChannelOfHandle(*host, handle, "channelInfo.channelName", nullptr) : nullptr;
    return channel ? channel->name.c_str() : nullptr;
}

double ChannelValue(ChannelId handle, double time) {
    Host* host = Host::Active();
    Channel* channel = host ? ChannelOfHandle(*host, handle, "channelInfo.channelValue", nullptr) : nullptr;
    if (!channel) return 0;
    if (!std::isfinite(time)) host->Log().Misuse("channelInfo.channelValue", "time is not finite");
    return channel->Evaluate(time);
}

EnvelopeId ChannelEnvelope(ChannelId handle) {
    Host* host = Host::Active();
    Item* item = nullptr;
    Channel* channel = host ? ChannelOfHandle(*host, handle, "channelInfo.channelEnvelope", &item) : nullptr;
    return channel ? EnvelopeHandle(*host, *item, *channel) : nullptr;
}

const ChannelInfo record = {NextChannel, ChannelName, ChannelValue, ChannelEnvelope};

}  // namespace

const ChannelInfo* ChannelInfoRecord() { return &record; }

}  // namespace qxhost
