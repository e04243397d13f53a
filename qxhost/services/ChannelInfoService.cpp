// "Channel Info 2": walking an item's channel group.
#include <cmath>

#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

ChannelId NextChannel(ChannelGroupId group, ChannelId previous) {
    ServiceEntry entry("channelInfo.nextChannel");
    Item* item = entry.GroupItem(group);
    if (!item) return nullptr;
    std::size_t index = 0;
    if (previous) {
        ChannelRef channel = entry.ChannelOf(previous);
        if (!channel) return nullptr;
        if (channel.item != item) {
            entry.Misuse("the previous channel is not of this group");
            return nullptr;
        }
        index = channel.index + 1;
    }
    return index < item->ChannelCount() ? entry.ChannelHandle(*item, index) : nullptr;
}

const char* ChannelName(ChannelId handle) {
    ChannelRef channel = ServiceEntry("channelInfo.channelName").ChannelOf(handle);
    return channel ? channel.channel->name.c_str() : nullptr;
}

double ChannelValue(ChannelId handle, double time) {
    ServiceEntry entry("channelInfo.channelValue");
    ChannelRef channel = entry.ChannelOf(handle);
    if (!channel) return 0;
    if (!std::isfinite(time)) entry.Misuse("time is not finite");
    return channel.channel->Evaluate(time);
}

EnvelopeId ChannelEnvelope(ChannelId handle) {
    ServiceEntry entry("channelInfo.channelEnvelope");
    ChannelRef channel = entry.ChannelOf(handle);
    return channel ? entry.EnvelopeHandle(*channel.item, channel.index) : nullptr;
}

const ChannelInfo record = {NextChannel, ChannelName, ChannelValue, ChannelEnvelope};

}  // namespace

const ChannelInfo* ChannelInfoRecord() { return &record; }

}  // namespace qxhost
