#include "commands/ChannelKeys.h"

#include "scene/ChannelCursor.h"
#include "scene/EnvelopeKeys.h"

void WriteChannelKeys(const HostServices& services, ChannelGroupId group, const double values[3], int skip,
                      AxisMask axes) {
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
