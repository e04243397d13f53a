#include "qxhost/scene/Item.h"

#include <utility>

namespace qxhost {

namespace {

std::unique_ptr<Channel> MakeChannel(SceneItemId item, int number) {
    auto channel = std::make_unique<Channel>();
    channel->item = item;
    channel->number = number;
    channel->name = number >= 0 && number < MotionChannelCount ? MotionChannelNames[number]
                                                                : "Channel " + std::to_string(number);
    channel->envelope.SetDefaultValue(ChannelDefaultValue(number));
    return channel;
}

}  // namespace

Item::Item(SceneItemId id, std::string itemName, SceneItemId owner)
    : name(std::move(itemName)), id_(id), owner_(owner) {
    channels_.reserve(MotionChannelCount);
    for (int number = 0; number < MotionChannelCount; ++number) channels_.push_back(MakeChannel(id_, number));
}

unsigned Item::AxisLocks(MotionVector vector) const {
    return (lockedChannels >> (3 * IndexOf(vector))) & 7u;
}

void Item::SetAxisLocks(MotionVector vector, unsigned mask) {
    const unsigned shift = 3 * IndexOf(vector);
    lockedChannels = (lockedChannels & ~(7u << shift)) | ((mask & 7u) << shift);
}

Channel* Item::ChannelAt(std::size_t index) {
    return index < channels_.size() ? channels_[index].get() : nullptr;
}

const Channel* Item::ChannelAt(std::size_t index) const {
    return index < channels_.size() ? channels_[index].get() : nullptr;
}

Channel* Item::FindChannel(int number) {
    if (number >= 0 && number < MotionChannelCount) return channels_[static_cast<std::size_t>(number)].get();
    if (further_ == nullptr) return nullptr;
    auto found = further_->find(number);
    return found == further_->end() ? nullptr : found->second;
}

const Channel* Item::FindChannel(int number) const {
    return const_cast<Item*>(this)->FindChannel(number);
}

Channel* Item::AddChannel(int number) {
    if (Channel* existing = FindChannel(number)) return existing;
    if (number < MotionChannelCount) return nullptr;
    channels_.push_back(MakeChannel(id_, number));
    if (further_ == nullptr) further_ = std::make_unique<std::unordered_map<int, Channel*>>();
    (*further_)[number] = channels_.back().get();
    return channels_.back().get();
}

std::ptrdiff_t Item::IndexOfChannel(const Channel* channel) const {
    if (channel == nullptr) return -1;
    if (channel->number >= 0 && channel->number < MotionChannelCount &&
        static_cast<std::size_t>(channel->number) < channels_.size() &&
        channels_[channel->number].get() == channel)
        return channel->number;
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].get() == channel) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace qxhost
