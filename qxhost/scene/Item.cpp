/*
 * Manages an item's channels and its seldom used settings. The nine motion channels live inside
 * the item, while everything rare sits in one block that stays null until a write needs it; reads
 * without a block fall back to shared defaults. Channel look-ups try the motion channels first,
 * then the block's further channels.
 */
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

// One const set of defaults serves the items without a block, so writers must go through Rare(),
// which gives the item its own.
const Item::RareParts& Item::NoRareParts() {
    static const RareParts none;
    return none;
}

Item::RareParts& Item::Rare() {
    if (rare_ == nullptr) rare_ = std::make_unique<RareParts>();
    return *rare_;
}

void Item::SetObjectPath(std::string path) {
    // Storing the default needs no block, since reading yields it anyway; an existing block must
    // still be written, to replace an earlier value.
    if (rare_ != nullptr || !path.empty()) Rare().objectPath = std::move(path);
}

void Item::SetObjectLayer(int layer) {
    if (rare_ != nullptr || layer != 1) Rare().objectLayer = layer;
}

void Item::SetSlot30Answer(int answer) {
    if (rare_ != nullptr || answer != 0) Rare().slot30Answer = answer;
}

void Item::SetSlot31Answer(MotionVector vector, int answer) {
    if (rare_ != nullptr || answer != 0) Rare().slot31Answers[IndexOf(vector)] = answer;
}

unsigned Item::AxisLocks(MotionVector vector) const {
    return (lockedChannels >> (3 * IndexOf(vector))) & 7u;
}

void Item::SetAxisLocks(MotionVector vector, unsigned mask) {
    const unsigned shift = 3 * IndexOf(vector);
    // Clears only this vector's three bits before setting the new ones. For index 1 the shift is
    // 3, and mask 5 turns 0x1FF into 0x1EF.
    lockedChannels = (lockedChannels & ~(7u << shift)) | ((mask & 7u) << shift);
}

Channel* Item::ChannelAt(std::size_t index) {
    if (index < MotionChannelCount) return &motion_[index];
    if (rare_ == nullptr) return nullptr;
    index -= MotionChannelCount;
    return index < rare_->further.size() ? rare_->further[index].get() : nullptr;
}

const Channel* Item::ChannelAt(std::size_t index) const { return const_cast<Item*>(this)->ChannelAt(index); }

Channel* Item::FindFurtherChannel(int number) {
    if (rare_ == nullptr) return nullptr;
    if (rare_->furtherIndex != nullptr) {
        auto found = rare_->furtherIndex->find(number);
        return found == rare_->furtherIndex->end() ? nullptr : found->second;
    }
    for (const auto& further : rare_->further)
        if (further->number == number) return further.get();
    return nullptr;
}

Channel* Item::AddChannel(int number) {
    if (Channel* existing = FindChannel(number)) return existing;
    if (number < MotionChannelCount) return nullptr;
    RareParts& rare = Rare();
    // Each channel has its own allocation, so its address survives the vector's growth.
    rare.further.push_back(std::make_unique<FurtherChannel>());
    FurtherChannel& further = *rare.further.back();
    further.name = "Channel " + std::to_string(number);
    Channel* channel = &further;
    SetUp(*channel, id_, number);
    constexpr std::size_t IndexFrom = 8;
    // The map is built with the ninth further channel, after SetUp has numbered it. Later
    // additions must enter it too, since FindFurtherChannel then stops scanning.
    if (rare.furtherIndex != nullptr) {
        rare.furtherIndex->emplace(number, channel);
    } else if (rare.further.size() > IndexFrom) {
        rare.furtherIndex = std::make_unique<std::unordered_map<int, Channel*>>();
        for (const auto& each : rare.further) rare.furtherIndex->emplace(each->number, each.get());
    }
    return channel;
}

std::ptrdiff_t Item::IndexOfChannel(const Channel* channel) const {
    if (channel == nullptr) return -1;
    // Built-in `<=` gives no specified result for pointers into unrelated objects, while
    // std::less_equal orders them all. The subtraction happens only within the array.
    const std::less_equal<const Channel*> notAfter;
    if (notAfter(motion_.data(), channel) && notAfter(channel, &motion_.back())) return channel - motion_.data();
    const auto& further = Rarely().further;
    for (std::size_t i = 0; i < further.size(); ++i)
        if (further[i].get() == channel) return static_cast<std::ptrdiff_t>(MotionChannelCount + i);
    return -1;
}

}  // namespace qxhost
