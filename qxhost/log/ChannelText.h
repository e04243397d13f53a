// How the log and the scripts name an item's channels: position.x ...
// scale.z for the nine motion channels, channel.N beyond them.
#pragma once

#include <string>

namespace qxhost {

inline constexpr const char* ChannelLogNames[9] = {"position.x", "position.y", "position.z",
                                                   "rotation.h", "rotation.p", "rotation.b",
                                                   "scale.x",    "scale.y",    "scale.z"};

// The log name of the channel numbered `number`.
inline std::string ChannelLogName(int number) {
    return number >= 0 && number < 9 ? ChannelLogNames[number] : "channel." + std::to_string(number);
}

}  // namespace qxhost
