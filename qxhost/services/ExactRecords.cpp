// Records served with exactly the members of the version asked for
// (Host::exactRecords): a module that reads past the end of the version it
// looked up, say a version-5 Item Info query through "LW Item Info 3",
// calls a trap that logs misuse instead of finding the member a generous
// host would have put there. The slots the host's declarations leave
// reserved are traps too. Interface Info, a data record, is copied into a
// heap block of its exact size, so that an over-read is a sanitizer
// finding.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "qxhost/state/Guarded.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// The traps are entries too: nothing thrown leaves them (Guarded.h).
void Trapped(const char* record, int slot) noexcept {
    try {
        ServiceEntry(record).Misuse("slot " + std::to_string(slot) + " is no member of this version's record");
    } catch (const std::bad_alloc&) {
        NoteServiceFault("out of memory");
    }
}

// A trap for slot S of a record named N; called with whatever the module
// passes, it logs and answers 0. The two version-5 Item Info queries and
// the version-2 pixel-size query have traps of their own type.
template <const char* Name, int Slot>
std::uintptr_t Trap() {
    Trapped(Name, Slot);
    return 0;
}

template <const char* Name>
int RotationDriverTrap(ItemId) {
    Trapped(Name, 30);
    return 0;
}

template <const char* Name>
int VectorDriverTrap(ItemId, int) {
    Trapped(Name, 31);
    return 0;
}

template <const char* Name>
double PixelSizeTrap(int, double, const double*) {
    Trapped(Name, 4);
    return 0;
}

using Slot = void*;

template <const char* Name, int First, std::size_t... I>
void FillTraps(Slot* slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<Slot>(&Trap<Name, First + static_cast<int>(I)>)), ...);
}

constexpr char Item3[] = "itemInfo3", Item4[] = "itemInfo4", Item5[] = "itemInfo5";
constexpr char Viewport1[] = "viewport1", Viewport2[] = "viewport2";

// Each record is followed by trap slots up to slot 34, past the largest
// version the module knows.
constexpr int TrailingSlots = 34;

template <const char* Name, typename Record>
struct Exact {
    Record record;
    Slot past[TrailingSlots - sizeof(Record) / sizeof(Slot)];
    Exact() {
        FillTraps<Name, static_cast<int>(sizeof(Record) / sizeof(Slot)) + 1>(
            past, std::make_index_sequence<sizeof past / sizeof(Slot)>());
    }
};

template <const char* Name>
void TrapReserved(ItemInfo3& r) {
    FillTraps<Name, 13>(r.reserved3, std::make_index_sequence<12>());
}

struct ExactItemInfo {
    Exact<Item3, ItemInfo3> v3;
    Exact<Item4, ItemInfo4> v4;
    Exact<Item5, ItemInfo5> v5;
    ExactItemInfo() {
        const ItemInfo5& full = *ItemInfoRecord();
        v3.record = full.base.base;
        TrapReserved<Item3>(v3.record);
        v3.past[29 - 24] = reinterpret_cast<Slot>(&RotationDriverTrap<Item3>);
        v3.past[30 - 24] = reinterpret_cast<Slot>(&VectorDriverTrap<Item3>);
        v4.record = full.base;
        TrapReserved<Item4>(v4.record.base);
        FillTraps<Item4, 25>(v4.record.reserved4, std::make_index_sequence<5>());
        v4.past[29 - 29] = reinterpret_cast<Slot>(&RotationDriverTrap<Item4>);
        v4.past[30 - 29] = reinterpret_cast<Slot>(&VectorDriverTrap<Item4>);
        v5.record = full;
        TrapReserved<Item5>(v5.record.base.base);
        FillTraps<Item5, 25>(v5.record.base.reserved4, std::make_index_sequence<5>());
    }
};

struct ExactViewportInfo {
    Exact<Viewport1, ViewportInfo1> v1;
    Exact<Viewport2, ViewportInfo2> v2;
    ExactViewportInfo() {
        v1.record = ViewportRecord()->base;
        v1.past[0] = reinterpret_cast<Slot>(&PixelSizeTrap<Viewport1>);
        v2.record = *ViewportRecord();
    }
};

const ExactItemInfo& ItemInfos() {
    static const ExactItemInfo records;
    return records;
}

const ExactViewportInfo& ViewportInfos() {
    static const ExactViewportInfo records;
    return records;
}

}  // namespace

const void* ExactItemInfoRecord(int version) {
    switch (version) {
        case 3: return &ItemInfos().v3.record;
        case 4: return &ItemInfos().v4.record;
        default: return &ItemInfos().v5.record;
    }
}

const void* ExactViewportRecord(int version) {
    return version == 1 ? static_cast<const void*>(&ViewportInfos().v1.record) : &ViewportInfos().v2.record;
}

const InterfaceInfo* TakeExactInterfaceInfo(Host& host) {
    const InterfaceInfo* shared = TakeInterfaceInfo(host);
    std::unique_ptr<InterfaceInfo>& copy = host.Services().exactInterfaceInfo;
    copy = std::make_unique<InterfaceInfo>(*shared);
    return copy.get();
}

}  // namespace qxhost
