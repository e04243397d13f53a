/*
 * Gives the nine motion channels their host names, indexed by channel number.
 */
#include "qxhost/scene/Channel.h"

namespace qxhost {

const char* const MotionChannelNames[MotionChannelCount] = {
    "Position.X", "Position.Y", "Position.Z", "Rotation.H", "Rotation.P",
    "Rotation.B", "Scale.X",    "Scale.Y",    "Scale.Z"};

}  // namespace qxhost
