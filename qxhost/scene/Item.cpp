#include "qxhost/scene/Item.h"

#include <functional>
#include <utility>

namespace qxhost {

namespace {

void SetUp(Channel& channel, SceneItemId item, int number) {
    channel.item = item;
    channel.number = number;
    channel.envelope.SetDefaultValue(ChannelDefaultValue(number));
}

}  // namespace

Item::Item(SceneItemId id, std::string itemName, SceneItemId owner)
    : name(std::move(itemName)), id_(id), owner_(owner) {
    for (int number = 0; number < MotionChannelCount; ++number)
        SetUp(motion_[static_cast<std::size_t>(number)], id_, number);
}

unsigned Item::AxisLocks(MotionVector vector) const {
    return (lockedChannels >> (3 * IndexOf(vector))) & 7u;
}

void Item::SetAxisLocks(MotionVector vector, unsigned mask) {
    const unsigned shift = 3 * IndexOf(vector);
    lockedChannels = (lockedChannels & ~(7u << shift)) | ((mask & 7u) << shift);
}

Channel* Item::ChannelAt(std::size_t index) {
    if (index < MotionChannelCount) return &motion_[index];
    index -= MotionChannelCount;
    return index < further_.size() ? further_[index].get() : nullptr;
}

const Channel* Item::ChannelAt(std::size_t index) const { return const_cast<Item*>(this)->ChannelAt(index); }

Channel* Item::FindFurtherChannel(int number) {
    if (furtherIndex_ != nullptr) {
        auto found = furtherIndex_->find(number);
        return found == furtherIndex_->end() ? nullptr : found->second;
    }
    for (const auto& further : further_)
        if (further->number == number) return further.get();
    return nullptr;
}

Channel* Item::AddChannel(int number) {
    if (Channel* existing = FindChannel(number)) return existing;
    if (number < MotionChannelCount) return nullptr;
    further_.push_back(std::make_unique<FurtherChannel>());
    FurtherChannel& further = *further_.back();
    further.name = "Channel " + std::to_string(number);
    Channel* channel = &further;
    SetUp(*channel, id_, number);
    constexpr std::size_t IndexFrom = 8;
    if (furtherIndex_ != nullptr) {
        furtherIndex_->emplace(number, channel);
    } else if (further_.size() > IndexFrom) {
        furtherIndex_ = std::make_unique<std::unordered_map<int, Channel*>>();
        for (const auto& each : further_) furtherIndex_->emplace(each->number, each.get());
    }
    return channel;
}

std::ptrdiff_t Item::IndexOfChannel(const Channel* channel) const {
    if (channel == nullptr) return -1;
    const std::less_equal<const Channel*> notAfter;
    if (notAfter(motion_.data(), channel) && notAfter(channel, &motion_.back())) return channel - motion_.data();
    for (std::size_t i = 0; i < further_.size(); ++i)
        if (further_[i].get() == channel) return static_cast<std::ptrdiff_t>(MotionChannelCount + i);
    return -1;
}

}  // namespace qxhost
