// "Channel Info 2": walking an item's channel group.
#include <cmath>

#include "qxhost/state/Guarded.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// The walk keeps no state between calls: a null previous starts at index 0, and a previous channel
// at index 2 leads to index 3. The index is handed on without a range test here.
ChannelId NextChannel(ChannelGroupId group, ChannelId previous) {
    ServiceEntry entry("channelInfo.nextChannel");
    HandleTarget owner = entry.Group(group);
    if (!owner) return nullptr;
    std::size_t index = 0;
    if (previous) {
        HandleTarget channel = entry.ChannelOf(previous);
        if (!channel) return nullptr;
        // An index counts within one item, so a channel of another item would continue the walk at
        // an unrelated place.
        if (channel.item != owner.item) {
            entry.Misuse("the previous channel is not of this group");
            return nullptr;
        }
        index = channel.index + 1;
    }
    return entry.ChannelHandle(owner, index);
}

const char* ChannelName(ChannelId handle) {
    HandleTarget channel = ServiceEntry("channelInfo.channelName").ChannelOf(handle);
    return channel ? channel.channel->Name().c_str() : nullptr;
}

// A refused handle gives 0, which the caller cannot tell from a channel whose value is 0. A time
// that is not finite is logged as misuse but still evaluated.
double ChannelValue(ChannelId handle, double time) {
    ServiceEntry entry("channelInfo.channelValue");
    HandleTarget channel = entry.ChannelOf(handle);
    if (!channel) return 0;
    if (!std::isfinite(time)) entry.Misuse("time is not finite");
    return channel.channel->Evaluate(time);
}

EnvelopeId ChannelEnvelope(ChannelId handle) {
    ServiceEntry entry("channelInfo.channelEnvelope");
    HandleTarget channel = entry.ChannelOf(handle);
    return channel ? entry.EnvelopeHandle(channel, channel.index) : nullptr;
}

// Filled by position, so the order must stay that of the record's fields.
const ChannelInfo record = {Guard<NextChannel>, Guard<ChannelName>, Guard<ChannelValue>, Guard<ChannelEnvelope>};

}  // namespace

const ChannelInfo* ChannelInfoRecord() { return &record; }

}  // namespace qxhost
