#include "qxhost/services/ServiceEntry.h"

#include <cstdio>
#include <string>

#include "qxhost/services/ServiceState.h"

namespace qxhost {

namespace {

std::string Hex(ItemId id) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(id));
    return text;
}

}  // namespace

void ServiceEntry::Misuse(std::string_view what) const {
    if (host_) host_->Log().Misuse(name_, what);
}

bool ServiceEntry::Given(const void* pointer, std::string_view what) const {
    if (!host_) return false;
    if (pointer) return true;
    Misuse(std::string("null ") += what);
    return false;
}

Item* ServiceEntry::ItemOf(ItemId id) const {
    if (!host_) return nullptr;
    ItemCache& cache = host_->Services().lastItem;
    Scene& scene = host_->GetScene();
    // The module asks several entries about one item in a row: the last
    // answer is kept while no item has been deleted since.
    if (cache.item && cache.id == id && cache.generation == scene.Generation()) return cache.item;
    Item* item = id <= 0xFFFFFFFFu ? scene.FindItem(static_cast<SceneItemId>(id)) : nullptr;
    if (!item) {
        Misuse(id ? "unknown item #" + Hex(id) : std::string("no item (0)"));
        return nullptr;
    }
    cache = ItemCache{id, item, scene.Generation()};
    return item;
}

Item* ServiceEntry::GroupItem(ChannelGroupId group) const {
    if (!host_) return nullptr;
    if (!group) {
        Misuse("null channel group");
        return nullptr;
    }
    Item* item = host_->Services().handles.Find(host_->GetScene(), group, HandleKind::Group).item;
    if (!item) Misuse("unknown channel group");
    return item;
}

ChannelRef ServiceEntry::Resolve(const void* handle, bool envelope) const {
    if (!host_) return {};
    const char* what = envelope ? "envelope" : "channel";
    if (!handle) {
        Misuse(std::string("null ") + what);
        return {};
    }
    HandleTarget target = host_->Services().handles.Find(host_->GetScene(), handle,
                                                         envelope ? HandleKind::Envelope : HandleKind::Channel);
    if (!target.item) {
        Misuse(std::string("unknown ") + what);
        return {};
    }
    return {target.item, target.item->ChannelAt(target.channel), target.channel};
}

ChannelRef ServiceEntry::ChannelOf(ChannelId channel) const { return Resolve(channel, false); }

ChannelRef ServiceEntry::EnvelopeChannel(EnvelopeId envelope) const { return Resolve(envelope, true); }

ChannelGroupId ServiceEntry::GroupHandle(Item& item) const {
    return host_->Services().handles.Make(host_->GetScene(), item, HandleKind::Group);
}

ChannelId ServiceEntry::ChannelHandle(Item& item, std::size_t index) const {
    return host_->Services().handles.Make(host_->GetScene(), item, HandleKind::Channel, index);
}

EnvelopeId ServiceEntry::EnvelopeHandle(Item& item, std::size_t index) const {
    return host_->Services().handles.Make(host_->GetScene(), item, HandleKind::Envelope, index);
}

}  // namespace qxhost
