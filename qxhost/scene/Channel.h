// A channel of an item's channel group: a name and its envelope.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "qxhost/scene/Envelope.h"
#include "qxhost/scene/ItemIdentifier.h"

namespace qxhost {

// The nine motion channels that begin every item's channel group.
inline constexpr int MotionChannelCount = 9;

// Host names of the motion channels 0-8 ("Position.X" ... "Scale.Z").
extern const char* const MotionChannelNames[MotionChannelCount];

// Default value of channel `number` when it holds no key: 1 for the scale
// channels 6-8, 0 for every other channel.
constexpr double ChannelDefaultValue(int number) { return number >= 6 && number <= 8 ? 1.0 : 0.0; }

// A channel's host name: static text for the motion channels, the text its
// further channel keeps for the others. Compares and prints as text.
class ChannelName {
public:
    ChannelName() = default;
    explicit ChannelName(const char* text) : text_(text) {}
    const char* c_str() const { return text_; }
    operator std::string_view() const { return text_; }
    friend bool operator==(const ChannelName& a, std::string_view b) { return std::string_view(a.text_) == b; }
    friend bool operator==(const ChannelName& a, const char* b) { return std::string_view(a.text_) == b; }
    friend std::ostream& operator<<(std::ostream& out, const ChannelName& name) { return out << name.text_; }

private:
    const char* text_ = "";
};

// Owned by its item's channel group at a fixed address for the item's
// life: a `Channel*` (and a pointer to its envelope) is a stable handle. A
// host may hand the same `Channel*` out as channel and as envelope, since
// each channel has exactly one envelope. A channel numbered 9 or up is a
// FurtherChannel.
struct Channel {
    // The item whose channel group holds it.
    SceneItemId item = 0;
    // The channel's number in its group (`Channel N` in the files).
    int number = 0;
    Envelope envelope;

    // Host name: MotionChannelNames for 0-8, "Channel N" beyond.
    ChannelName Name() const;
    double Evaluate(double time) const { return envelope.Evaluate(time); }
};

// A channel numbered 9 or up, rare, with the text of its name.
struct FurtherChannel : Channel {
    std::string name;
};

inline ChannelName Channel::Name() const {
    if (number >= 0 && number < MotionChannelCount) return ChannelName(MotionChannelNames[number]);
    return ChannelName(static_cast<const FurtherChannel*>(this)->name.c_str());
}

}  // namespace qxhost
