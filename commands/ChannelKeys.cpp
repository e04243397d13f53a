#include "commands/ChannelKeys.h"

#include <cmath>

#include "scene/ChannelCursor.h"
#include "scene/EnvelopeKeys.h"

void WriteChannelKeys(const HostServices& services, ChannelGroupId group, const double values[3], int skip,
                      AxisMask axes) {
    // A value that overflowed on the way (a huge position through a tiny
    // parent scale) is never keyed: the item keeps its keys and the user
    // sees "err".
    for (int i = 0; i < 3; ++i) {
        if ((axes & (1u << i)) && !std::isfinite(values[i])) {
            services.messages->error("err", nullptr);
            return;
        }
    }
    ChannelCursor cursor{services.channelInfo, group};
    cursor.Skip(skip);
    for (int i = 0; i < 3; ++i) {
        ChannelId channel = cursor.Next();
        if (!channel) return;
        if (!(axes & (1u << i))) continue;
        WriteEnvelopeKey(services.envelopes, services.channelInfo->channelEnvelope(channel),
                         services.interfaceInfo->currentTime, values[i]);
    }
}
