/*
 * Fills a transform in one pass over the item's channel group, in the fixed order position,
 * rotation, scale. The three steps share one cursor, so position and rotation move it on by three
 * channels even when their values come from the query or are not wanted.
 */
#include "scene/ItemTransform.h"

#include "scene/ChannelCursor.h"
#include "scene/ParameterQuery.h"

namespace {

// The next three channel values into v[0..2], as far as the group goes.
template <typename Triple>
void ReadChannels(ChannelCursor& cursor, double time, Triple& v) {
    for (int i = 0; i < 3; ++i) {
        ChannelId channel = cursor.Next();
        if (!channel) return;
        v[i] = cursor.channelInfo->channelValue(channel, time);
    }
}

}  // namespace

void ReadItemTransform(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                       ItemTransform& out, TransformReadFlags flags) {
    ChannelCursor cursor{channelInfo, itemInfo->channelGroup(item)};

    if ((flags & FillPosition) && (flags & PositionByQuery)) {
        out.position = QueryVector(itemInfo, item, ParamPosition, time);
        // Without this, a rotation read from channels would start at position X instead of at the
        // fourth channel.
        cursor.Skip(3);
    } else if (flags & FillPosition) {
        ReadChannels(cursor, time, out.position);
    } else {
        cursor.Skip(3);
    }

    if ((flags & FillRotation) && (flags & RotationByQuery)) {
        out.rotation = QueryAngles(itemInfo, item, ParamRotation, time);
        QuantizeHpb(out.rotation, 0);
        cursor.Skip(3);
    } else if (flags & FillRotation) {
        ReadChannels(cursor, time, out.rotation);
    } else {
        cursor.Skip(3);
    }

    // Scale is the last vector, so no branch from here on has to move the cursor past it.
    if (!(flags & FillScale)) return;
    if (IsCamera(item))
        out.scale = Vec3{1.0, 1.0, 1.0};
    else if (flags & ScaleByQuery)
        out.scale = QueryVector(itemInfo, item, ParamScale, time);
    else
        ReadChannels(cursor, time, out.scale);
}
