#include "scene/WorldTransform.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "module/Memory.h"

#include "scene/DrivenTest.h"
#include "scene/ItemTransform.h"
#include "scene/ParameterQuery.h"

namespace {

// The query never asks the driven test.
constexpr DrivenTest QueryOnly{ControlTestVariant::Unset, 0};

// The wanted vectors (Fill* bits) of `item` at `time` from the query; the
// others stay neutral.
ItemTransform QueryValues(const ItemInfo3* itemInfo, ItemId item, double time, TransformReadFlags wanted) {
    ItemTransform t{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}};
    if ((wanted & FillScale) && !IsCamera(item)) t.scale = QueryVector(itemInfo, item, ParamScale, time);
    if (wanted & FillRotation) {
        t.rotation = QueryAngles(itemInfo, item, ParamRotation, time);
        QuantizeHpb(t.rotation, 0);
    }
    if (wanted & FillPosition) t.position = QueryVector(itemInfo, item, ParamPosition, time);
    return t;
}


// The item's pivot rotation (time 0) as it enters a chain; false when it
// does not enter.
bool PivotRotationFactor(const ItemInfo3* itemInfo, ItemId item, Hpb& out) {
    out = QueryAngles(itemInfo, item, ParamPivotRotation, 0.0);
    if (NonZeroMask(out) == 0) return false;
    QuantizeHpb(out, 1);
    return true;
}

Vec3 PivotPosition(const ItemInfo3* itemInfo, ItemId item) {
    return QueryVector(itemInfo, item, ParamPivotPosition, 0.0);
}

// When the largest magnitude of v[0..n) is finite and beyond 2^±400, v is
// brought to [1, 2) by a power of two (exact), which goes to `exponent`.
[[gnu::always_inline]] inline void TakePowerOfTwo(double* v, int n, int& exponent) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(v[i]);
        m = a > m ? a : m;  // a NaN is passed over
    }
    if (m == 0 || !(m < INFINITY) || (m >= 0x1p-400 && m <= 0x1p400)) return;
    const int k = std::ilogb(m);
    for (int i = 0; i < n; ++i) v[i] = std::ldexp(v[i], -k);
    exponent += k;
}

}  // namespace

struct WorldWalkEntry {
    ItemId item;
    int parent;           // entry index; NoEntry for none, Unasked before the host was asked
    unsigned have;        // Had* bits
    DrivenMask drivenMask;
    unsigned valuesAt;    // walk clock at which query-read values were read
    unsigned composed;    // Composed* bits, valid while composedAt is the walk's clock
    unsigned composedAt;
    bool rotates;         // SignificantMask(rotation) != 0
    bool pivotRotates;    // the pivot rotation enters
    Vec3 position;
    Hpb rotation;
    Vec3 scale;
    Vec3 pivot;
    Hpb pivotRotation;    // quantised, when it enters
    Mat3 rotationMatrix, inverseRotationMatrix, pivotMatrix, inversePivotMatrix;
    double reciprocal[3];       // S(scl)^-1 as the inverse takes it: × 2^reciprocalShift
    int reciprocalShift;
    double reciprocalGrowth;    // by how much S(scl)^-1 may change a matrix's size
    bool unitReciprocal;        // every reciprocal's magnitude is 1
    Vec3 worldPosition;
    Mat3 inverseRotation, inverseRotationScale;
    int inverseScaleExponent;  // inverseRotationScale × 2^this is the inverse
};

namespace {

constexpr int NoEntry = -1;
constexpr int Unasked = -2;
constexpr int Failed = -3;  // the walk's memory failed: answer with the plain walk

// Had bits: the three Fill* bits for the vectors, then these.
constexpr unsigned HadDriven = 0x1;
constexpr unsigned HadPivot = 0x2;
constexpr unsigned HadPivotRotation = 0x4;
constexpr unsigned HadRotationMatrix = 0x100;
constexpr unsigned HadInverseRotationMatrix = 0x200;
constexpr unsigned HadPivotMatrix = 0x400;
constexpr unsigned HadInversePivotMatrix = 0x800;
constexpr unsigned HadReciprocals = 0x1000;
constexpr unsigned VectorBits =
    FillPosition | FillRotation | FillScale | HadRotationMatrix | HadInverseRotationMatrix | HadReciprocals;

constexpr unsigned ComposedWorldPosition = 1;
constexpr unsigned ComposedInverse = 4;
constexpr unsigned ComposedInverseScale = 8;

// A kept entry made ready for the item in place: the rest is written
// before the Had and Composed bits let it be read.
void ResetEntry(WorldWalkEntry& e, ItemId item) {
    e.item = item;
    e.parent = Unasked;
    e.have = 0;
    e.valuesAt = 0;
    e.composed = 0;
    e.composedAt = 0;
    e.scale = Vec3{1.0, 1.0, 1.0};
}

WorldWalkEntry FreshEntry(ItemId item) {
    WorldWalkEntry e{};
    ResetEntry(e, item);
    return e;
}

// Values read by the query (everything, or a driven vector) may follow any
// item the caller keyed; channel values only the item's own keys.
void ForgetStaleValues(const WorldWalkState& walk, WorldWalkEntry& e) {
    const bool byQuery = !walk.channelInfo || ((e.have & HadDriven) && e.drivenMask != 0);
    if (byQuery && e.valuesAt != walk.clock) e.have &= ~VectorBits;
    e.valuesAt = walk.clock;
}

void ReadMissing(const WorldWalkState& walk, WorldWalkEntry& e, TransformReadFlags wanted);

// Reads the wanted vectors (Fill* bits) the entry lacks; the others, and
// components a short channel group lacks, stay neutral. Inline for the
// levels of a kept chain, which have them all.
[[gnu::always_inline]] inline void Need(const WorldWalkState& walk, WorldWalkEntry& e, TransformReadFlags wanted) {
    if (e.valuesAt == walk.clock && !(wanted & ~e.have)) return;
    ReadMissing(walk, e, wanted);
}

[[gnu::noinline]] void ReadMissing(const WorldWalkState& walk, WorldWalkEntry& e, TransformReadFlags wanted) {
    ForgetStaleValues(walk, e);
    const TransformReadFlags missing = wanted & ~e.have & (FillPosition | FillRotation | FillScale);
    if (!missing) return;
    ItemTransform t{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}};
    if (walk.channelInfo) {
        if (!(e.have & HadDriven)) {
            e.drivenMask = ItemDrivenMask(walk.itemInfo, e.item, walk.driven);
            e.have |= HadDriven;
        }
        ReadItemTransform(walk.itemInfo, walk.channelInfo, e.item, walk.time, t,
                          static_cast<TransformReadFlags>(e.drivenMask) | missing);
    } else {
        t = QueryValues(walk.itemInfo, e.item, walk.time, missing);
    }
    if (missing & FillPosition) e.position = t.position;
    if (missing & FillScale) e.scale = t.scale;
    if (missing & FillRotation) {
        e.rotation = t.rotation;
        e.rotates = SignificantMask(t.rotation) != 0;
    }
    e.have |= missing;
}

// The Need* and Made* checks are inline, the work behind them out of line:
// a kept chain's levels have everything.
[[gnu::noinline]] void ReadPivot(const WorldWalkState& walk, WorldWalkEntry& e) {
    e.pivot = PivotPosition(walk.itemInfo, e.item);
    e.have |= HadPivot;
}

[[gnu::always_inline]] inline void NeedPivot(const WorldWalkState& walk, WorldWalkEntry& e) {
    if (!(e.have & HadPivot)) ReadPivot(walk, e);
}

[[gnu::noinline]] void ReadPivotRotation(const WorldWalkState& walk, WorldWalkEntry& e) {
    e.pivotRotates = PivotRotationFactor(walk.itemInfo, e.item, e.pivotRotation);
    e.have |= HadPivotRotation;
}

[[gnu::always_inline]] inline void NeedPivotRotation(const WorldWalkState& walk, WorldWalkEntry& e) {
    if (!(e.have & HadPivotRotation)) ReadPivotRotation(walk, e);
}

[[gnu::noinline]] void MakeRotation(WorldWalkEntry& e, unsigned bit, Mat3& m, const Hpb& a, bool inverse) {
    if (inverse)
        HpbToMat3Reversed(m, Hpb{-a.heading, -a.pitch, -a.bank});
    else
        HpbToMat3(m, a);
    e.have |= bit;
}

// R(a), or Rinv(a), into m once: `bit` records that it is made.
[[gnu::always_inline]] inline const Mat3& MadeOnce(WorldWalkEntry& e, unsigned bit, Mat3& m, const Hpb& a,
                                                   bool inverse) {
    if (!(e.have & bit)) MakeRotation(e, bit, m, a, inverse);
    return m;
}

[[gnu::always_inline]] inline const Mat3& RotationMatrix(WorldWalkEntry& e) {
    return MadeOnce(e, HadRotationMatrix, e.rotationMatrix, e.rotation, false);
}
[[gnu::always_inline]] inline const Mat3& InverseRotationMatrix(WorldWalkEntry& e) {
    return MadeOnce(e, HadInverseRotationMatrix, e.inverseRotationMatrix, e.rotation, true);
}
[[gnu::always_inline]] inline const Mat3& PivotMatrix(WorldWalkEntry& e) {
    return MadeOnce(e, HadPivotMatrix, e.pivotMatrix, e.pivotRotation, false);
}
[[gnu::always_inline]] inline const Mat3& InversePivotMatrix(WorldWalkEntry& e) {
    return MadeOnce(e, HadInversePivotMatrix, e.inversePivotMatrix, e.pivotRotation, true);
}

// Two doubles at once: the same operations in the same order on each lane,
// so every result is the one the scalar expression gives.
typedef double Pair __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pair PairAt(const double* p) {
    Pair r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

[[gnu::always_inline]] inline Pair Both(double x) { return Pair{x, x}; }

// A point being carried up a chain, x and y in one pair: it stays in
// registers from level to level, where a Vec3 went through memory.
struct Point {
    Pair xy;
    double z;
};

constexpr Point Origin{{0.0, 0.0}, 0.0};

[[gnu::always_inline]] inline Vec3 ToVec3(const Point& p) { return Vec3{p.xy[0], p.xy[1], p.z}; }

// v := row 3 of (acc × F) for an acc whose row 3 is v, F the Mat4 with
// linear part m (rows of three) and translation t: what Mat4MultiplyAffine
// computes for that row (which depends on no other row), term for term,
// F's zeros and ones included.
[[gnu::always_inline]] inline void Carry(Point& v, const double* m, const double* t) {
    const double x = v.xy[0], y = v.xy[1];
    const Pair xy = Both(x) * PairAt(m) + Both(y) * PairAt(m + 3) + Both(v.z) * PairAt(m + 6) + PairAt(t);
    v.z = x * m[2] + y * m[5] + v.z * m[8] + t[2];
    v.xy = xy;
}

constexpr double IdentityRows[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
constexpr double NoTranslation[3] = {0.0, 0.0, 0.0};

// Translation(t), Scaling(s), HpbToMat4 of the angles r was made from.
[[gnu::always_inline]] inline void CarryTranslation(Point& v, const Vec3& t) {
    const double at[3] = {t.x, t.y, t.z};
    Carry(v, IdentityRows, at);
}

// Carry with the scaling matrix and no translation, its zeros as terms.
[[gnu::always_inline]] inline void CarryScaling(Point& v, const Vec3& s) {
    const double x = v.xy[0], y = v.xy[1];
    const Pair xy = Both(x) * Pair{s.x, 0.0} + Both(y) * Pair{0.0, s.y} + Both(v.z) * Both(0.0) + Both(0.0);
    v.z = x * 0.0 + y * 0.0 + v.z * s.z + 0.0;
    v.xy = xy;
}

[[gnu::always_inline]] inline void CarryRotation(Point& v, const Mat3& r) { Carry(v, r.m, NoTranslation); }

// Each walk's steps: the order of the factors, written once, and inlined
// into each walk's loop as when each had one caller. The item's own step
// of a world position: its position.
[[gnu::always_inline]] inline void OwnPositionLevel(const WorldWalkState& walk, WorldWalkEntry& e, Point& v) {
    Need(walk, e, FillPosition);
    CarryTranslation(v, e.position);
}

// A parent's step: (v - piv) × S(scl) × R(rot) × R(prot) + pos.
[[gnu::always_inline]] inline void PositionLevel(const WorldWalkState& walk, WorldWalkEntry& p, Point& v) {
    NeedPivot(walk, p);
    CarryTranslation(v, Vec3{-p.pivot.x, -p.pivot.y, -p.pivot.z});
    const bool camera = IsCamera(p.item);
    Need(walk, p, FillPosition | FillRotation | (camera ? 0 : FillScale));
    if (!camera) CarryScaling(v, p.scale);
    if (p.rotates) CarryRotation(v, RotationMatrix(p));
    NeedPivotRotation(walk, p);
    if (p.pivotRotates) CarryRotation(v, PivotMatrix(p));
    CarryTranslation(v, p.position);
}

// out = a × b, Mat3Multiply's terms in its order, two columns at once;
// inline, for the levels of a chain. out may be a or b.
[[gnu::always_inline]] inline void MultiplyInline(Mat3& out, const Mat3& a, const Mat3& b) {
    const Pair b0 = PairAt(b.m), b1 = PairAt(b.m + 3), b2 = PairAt(b.m + 6);
    const double c0 = b.m[2], c1 = b.m[5], c2 = b.m[8];
    // Each row of a, unrolled, so that the result stays in registers.
    const auto row = [&](const double* x, Pair& two, double& third) {
        two = Both(x[0]) * b0 + Both(x[1]) * b1 + Both(x[2]) * b2;
        third = x[0] * c0 + x[1] * c1 + x[2] * c2;
    };
    Pair r0, r1, r2;
    double t0, t1, t2;
    row(a.m, r0, t0);
    row(a.m + 3, r1, t1);
    row(a.m + 6, r2, t2);
    out = Mat3{{r0[0], r0[1], t0, r1[0], r1[1], t1, r2[0], r2[1], t2}};
}

[[gnu::always_inline]] inline void AppendInline(Mat3& acc, const Mat3& b) { MultiplyInline(acc, acc, b); }
[[gnu::always_inline]] inline void PrependInline(Mat3& acc, const Mat3& a) { MultiplyInline(acc, a, acc); }

// A level of a world rotation: × R(rot) × R(prot).
[[gnu::always_inline]] inline void RotationLevel(const WorldWalkState& walk, WorldWalkEntry& p, Mat3& out) {
    Need(walk, p, FillRotation);
    if (p.rotates) AppendInline(out, RotationMatrix(p));
    NeedPivotRotation(walk, p);
    if (p.pivotRotates) AppendInline(out, PivotMatrix(p));
}

// The inverse is ... × F(parent) × F(item) with F(p) = Rinv(prot(p)) ×
// Rinv(rot(p)) [× S(scl(p))^-1]. Walking up from the item and putting each
// item's factors on the left gives the same product as building it from
// the root down, without recursion or a stack of the chain.
//
// The product is out × 2^exponent. Reciprocals and products beyond 2^±400
// (a chain scaled 1e200 under 1e200, whose inverse 1e-400 would underflow
// to zeros) give their power of two to the exponent, exactly; ordinary
// scales never reach it, and keep the plain product's bits.
//
// The matrix is measured only when the scales since it last was may have
// taken it out of 2^±300 (`growth` bounds by how much: a diagonal changes
// the matrix's size by at most its largest or smallest entry, rotations do
// not change it), so each level costs a product and a comparison.
struct InverseProduct {
    int exponent = 0;
    double growth = 1.0;
};

// b = diag(r) × b, as PrependInline with the diagonal matrix (its zeros
// included) computes it; the products by zero that the rows share made
// once.
[[gnu::always_inline]] inline void PrependDiagonal(Mat3& b, const double r[3]) {
    const Pair b0 = PairAt(b.m), b1 = PairAt(b.m + 3), b2 = PairAt(b.m + 6);
    const Pair zero = Both(0.0);
    const Pair z0 = zero * b0, z1 = zero * b1, z2 = zero * b2;
    const double y0 = 0.0 * b.m[2], y1 = 0.0 * b.m[5], y2 = 0.0 * b.m[8];
    const Pair r0 = Both(r[0]) * b0 + z1 + z2;
    const double t0 = r[0] * b.m[2] + y1 + y2;
    const Pair r1 = z0 + Both(r[1]) * b1 + z2;
    const double t1 = y0 + r[1] * b.m[5] + y2;
    const Pair r2 = z0 + z1 + Both(r[2]) * b2;
    const double t2 = y0 + y1 + r[2] * b.m[8];
    b = Mat3{{r0[0], r0[1], t0, r1[0], r1[1], t1, r2[0], r2[1], t2}};
}

// acc = a × acc for each inverse walked.
[[gnu::always_inline]] inline void PrependToBoth(Mat3* rotation, Mat3* scaled, const Mat3& a) {
    if (rotation) PrependInline(*rotation, a);
    if (scaled) PrependInline(*scaled, a);
}

// S(scl)^-1 of the item as the levels take it, made once for an entry.
void MakeReciprocals(WorldWalkEntry& p) {
    double* r = p.reciprocal;
    r[0] = SafeReciprocal(p.scale.x);
    r[1] = SafeReciprocal(p.scale.y);
    r[2] = SafeReciprocal(p.scale.z);
    p.reciprocalShift = 0;
    TakePowerOfTwo(r, 3, p.reciprocalShift);
    double up = 0.0, down = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const double a = std::fabs(r[i]);
        up = a > up ? a : up;
        down = a < down ? a : down;
    }
    p.unitReciprocal = up == 1 && down == 1;
    p.reciprocalGrowth = up > 1 / down ? up : 1 / down;
    p.have |= HadReciprocals;
}

// A level of the inverses, into `rotation` (no scales) and `scaled` (with
// them), either of which may be null: both walk the same chain, each with
// its own products in the order of its own walk.
[[gnu::always_inline]] inline void InverseLevel(const WorldWalkState& walk, WorldWalkEntry& p, Mat3* rotation,
                                                Mat3* scaled, InverseProduct& product) {
    const bool withScale = scaled && !IsCamera(p.item);
    Need(walk, p, FillRotation | (withScale ? FillScale : 0));
    if (withScale) {
        if (!(p.have & HadReciprocals)) MakeReciprocals(p);
        product.exponent += p.reciprocalShift;
        PrependDiagonal(*scaled, p.reciprocal);
        if (!p.unitReciprocal) {
            product.growth *= p.reciprocalGrowth;
            if (!(product.growth <= 0x1p300)) {
                TakePowerOfTwo(scaled->m, 9, product.exponent);
                product.growth = 1.0;
            }
        }
    }
    if (p.rotates) PrependToBoth(rotation, scaled, InverseRotationMatrix(p));
    NeedPivotRotation(walk, p);
    if (p.pivotRotates) PrependToBoth(rotation, scaled, InversePivotMatrix(p));
}

// Entries sit in blocks that never move, so a reference to one stays good
// while others are made.
constexpr int BlockShift = 8;
constexpr int BlockEntries = 1 << BlockShift;

[[gnu::always_inline]] inline WorldWalkEntry& Entry(const WorldWalkState& walk, int index) {
    return walk.blocks[index >> BlockShift][index & (BlockEntries - 1)];
}

std::uint64_t HashOf(ItemId item) { return static_cast<std::uint64_t>(item) * 0x9E3779B97F4A7C15ull; }

// The slot from the high half of the hash, the tag its low half.
std::size_t SlotOf(const WorldWalkState& walk, std::uint64_t h) {
    return static_cast<std::size_t>(h >> 32) & static_cast<std::size_t>(walk.slotCount - 1);
}

// The first free slot from s on.
std::size_t FreeSlot(const WorldWalkSlot* slots, int slotCount, std::size_t s) {
    while (slots[s].index) s = (s + 1) & static_cast<std::size_t>(slotCount - 1);
    return s;
}

int LookUpEntry(const WorldWalkState& walk, ItemId item) {
    if (walk.slotCount == 0) return NoEntry;
    const std::uint64_t h = HashOf(item);
    const auto tag = static_cast<unsigned>(h);
    for (std::size_t s = SlotOf(walk, h);; s = (s + 1) & static_cast<std::size_t>(walk.slotCount - 1)) {
        const int index = walk.slots[s].index - 1;
        if (index < 0) return NoEntry;
        if (walk.slots[s].tag == tag && Entry(walk, index).item == item) return index;
    }
}

// A record fill asks about its item and its parent several times each, so
// the last answer (NoEntry too, until EntryOf makes one) is kept.
int FindEntry(WorldWalkState& walk, ItemId item) {
    if (item != walk.foundItem) {
        walk.foundIndex = LookUpEntry(walk, item);
        walk.foundItem = item;
    }
    return walk.foundIndex;
}

void FreeKept(WorldWalkState& walk) {
    for (int b = 0; b < walk.blockCount; ++b) FreeAligned(walk.blocks[b]);
    FreeAligned(walk.blocks);
    FreeAligned(walk.slots);
    FreeAligned(walk.own);
    walk.blocks = nullptr;
    walk.slots = nullptr;
    walk.own = nullptr;
    walk.count = walk.blockCount = walk.blockSlots = walk.slotCount = 0;
    walk.foundItem = 0;
}

void GiveUp(WorldWalkState& walk) {
    FreeKept(walk);
    walk.plain = true;
}

bool GrowSlots(WorldWalkState& walk) {
    const int slotCount = walk.slotCount ? 2 * walk.slotCount : 64;
    const std::size_t bytes = static_cast<std::size_t>(slotCount) * sizeof(WorldWalkSlot);
    auto* slots = static_cast<WorldWalkSlot*>(AllocateAligned(bytes));
    if (!slots) return false;
    std::memset(slots, 0, bytes);
    FreeAligned(walk.slots);
    walk.slots = slots;
    walk.slotCount = slotCount;
    for (int i = 0; i < walk.count; ++i) {
        const std::uint64_t h = HashOf(Entry(walk, i).item);
        slots[FreeSlot(slots, slotCount, SlotOf(walk, h))] = WorldWalkSlot{static_cast<unsigned>(h), i + 1};
    }
    return true;
}

bool AddBlock(WorldWalkState& walk) {
    if (walk.blockCount == walk.blockSlots) {
        const int slots = walk.blockSlots ? 2 * walk.blockSlots : 16;
        void* grown = ReallocateAligned(walk.blocks, static_cast<std::size_t>(slots) * sizeof(WorldWalkEntry*));
        if (!grown) return false;
        walk.blocks = static_cast<WorldWalkEntry**>(grown);
        walk.blockSlots = slots;
    }
    void* block = AllocateAligned(BlockEntries * sizeof(WorldWalkEntry));
    if (!block) return false;
    walk.blocks[walk.blockCount++] = static_cast<WorldWalkEntry*>(block);
    return true;
}

// The item's entry, made when absent; Failed (and a plain walk from now on)
// when memory fails.
int EntryOf(WorldWalkState& walk, ItemId item) {
    if (const int found = FindEntry(walk, item); found != NoEntry) return found;
    if (walk.count == walk.blockCount * BlockEntries && !AddBlock(walk)) {
        GiveUp(walk);
        return Failed;
    }
    if (2 * (walk.count + 1) > walk.slotCount && !GrowSlots(walk)) {
        GiveUp(walk);
        return Failed;
    }
    const int index = walk.count++;
    if (walk.own && walk.own->item == item) {
        std::memcpy(&Entry(walk, index), walk.own, sizeof(WorldWalkEntry));
        walk.own->item = 0;
    } else {
        ResetEntry(Entry(walk, index), item);
    }
    const std::uint64_t h = HashOf(item);
    walk.slots[FreeSlot(walk.slots, walk.slotCount, SlotOf(walk, h))] = WorldWalkSlot{static_cast<unsigned>(h), index + 1};
    walk.foundItem = item;
    walk.foundIndex = index;
    return index;
}

// The item `own` holds, or null.
WorldWalkEntry* OwnOf(const WorldWalkState& walk, ItemId item) {
    return walk.own && walk.own->item == item ? walk.own : nullptr;
}

// The entry of the parent of an item that is no entry (NoEntry for none).
// A record fill walks the same item several times in a row, so `own`
// keeps the answer.
int ParentOf(WorldWalkState& walk, ItemId item) {
    WorldWalkEntry* own = OwnOf(walk, item);
    if (own && own->parent != Unasked) return own->parent;
    const ItemId parent = walk.itemInfo->parent(item);
    const int index = parent ? EntryOf(walk, parent) : NoEntry;
    if (own && index != Failed) own->parent = index;
    return index;
}

// `own` made to hold the item, an item that is no entry; null when memory
// fails. What it had of another item is dropped: record fills walk an item
// and then, as a parent, most often the one they walked just before.
WorldWalkEntry* Own(WorldWalkState& walk, ItemId item) {
    if (!walk.own) {
        walk.own = static_cast<WorldWalkEntry*>(AllocateAligned(sizeof(WorldWalkEntry)));
        if (!walk.own) return nullptr;
        walk.own->item = 0;
    }
    if (walk.own->item != item) ResetEntry(*walk.own, item);
    return walk.own;
}

int AskParentEntry(WorldWalkState& walk, int index);

[[gnu::always_inline]] inline int ParentEntry(WorldWalkState& walk, int index) {
    const int parent = Entry(walk, index).parent;
    return parent != Unasked ? parent : AskParentEntry(walk, index);
}

int AskParentEntry(WorldWalkState& walk, int index) {
    const int parent = ParentOf(walk, Entry(walk, index).item);
    if (parent != Failed) Entry(walk, index).parent = parent;
    return parent;
}

bool Composed(const WorldWalkState& walk, const WorldWalkEntry& e, unsigned what) {
    return e.composedAt == walk.clock && (e.composed & what);
}

void MarkComposed(const WorldWalkState& walk, WorldWalkEntry& e, unsigned what) {
    if (e.composedAt != walk.clock) e.composed = 0;
    e.composedAt = walk.clock;
    e.composed |= what;
}

// The first level of a forward walk: the item's kept entry, or `own`
// (which a later EntryOf of the item takes over). Fills `next` with the
// parent's entry, found first: it may be what `own` held.
template <class Level>
bool FirstLevel(WorldWalkState& walk, ItemId item, int index, int& next, Level level) {
    if (index != NoEntry) {
        level(Entry(walk, index));
        next = ParentEntry(walk, index);
        return next != Failed;
    }
    next = ParentOf(walk, item);
    if (next == Failed) return false;
    WorldWalkEntry* own = Own(walk, item);
    if (!own) {
        GiveUp(walk);
        return false;
    }
    own->parent = next;
    level(*own);
    return true;
}

// The kept entry of the item, its `own`, or null.
WorldWalkEntry* KeptOf(const WorldWalkState& walk, ItemId item, int index) {
    return index != NoEntry ? &Entry(walk, index) : OwnOf(walk, item);
}

// Walks the kept entries from `next` to the root; false when memory failed.
template <class Level>
bool UpperLevels(WorldWalkState& walk, int next, Level level) {
    while (next >= 0) {
        level(Entry(walk, next));
        next = ParentEntry(walk, next);
    }
    return next != Failed;
}

bool TryWorldPosition(WorldWalkState& walk, ItemId item, Vec3& out) {
    const int index = FindEntry(walk, item);
    if (const WorldWalkEntry* kept = KeptOf(walk, item, index); kept && Composed(walk, *kept, ComposedWorldPosition)) {
        out = kept->worldPosition;
        return true;
    }
    Point v = Origin;
    int next;
    const auto own = [&](WorldWalkEntry& e) { OwnPositionLevel(walk, e, v); };
    if (!FirstLevel(walk, item, index, next, own)) return false;
    if (!UpperLevels(walk, next, [&](WorldWalkEntry& p) { PositionLevel(walk, p, v); })) return false;
    out = ToVec3(v);
    if (WorldWalkEntry* kept = KeptOf(walk, item, index)) {
        kept->worldPosition = ToVec3(v);
        MarkComposed(walk, *kept, ComposedWorldPosition);
    }
    return true;
}

// The inverses composed of the entry's item (either may be null).
void KeepInverses(const WorldWalkState& walk, WorldWalkEntry& e, const Mat3* rotation, const Mat3* scaled,
                  int exponent) {
    if (rotation) {
        e.inverseRotation = *rotation;
        MarkComposed(walk, e, ComposedInverse);
    }
    if (scaled) {
        e.inverseRotationScale = *scaled;
        e.inverseScaleExponent = exponent;
        MarkComposed(walk, e, ComposedInverseScale);
    }
}

// With `position`, the world position too, in the same walk up the chain
// unless it is kept; with `parentInverses`, the inverses of the parent,
// whose chain the walk goes on up, composed and kept unless they are.
bool TryWorldRotation(WorldWalkState& walk, ItemId item, Mat3& out, Vec3* position, bool parentInverses) {
    const int index = FindEntry(walk, item);
    if (position) {
        if (const WorldWalkEntry* kept = KeptOf(walk, item, index); kept && Composed(walk, *kept, ComposedWorldPosition)) {
            *position = kept->worldPosition;
            position = nullptr;
        }
    }
    Mat3 m;
    Mat3Identity(m);
    int next;
    if (!position) {
        const auto level = [&](WorldWalkEntry& e) { RotationLevel(walk, e, m); };
        if (!FirstLevel(walk, item, index, next, level) || !UpperLevels(walk, next, level)) return false;
        out = m;
        return true;
    }
    Point v = Origin;
    const auto own = [&](WorldWalkEntry& e) {
        RotationLevel(walk, e, m);
        OwnPositionLevel(walk, e, v);
    };
    const auto level = [&](WorldWalkEntry& p) __attribute__((always_inline)) {
        RotationLevel(walk, p, m);
        PositionLevel(walk, p, v);
    };
    if (!FirstLevel(walk, item, index, next, own)) return false;
    const int parent = next;
    if (parentInverses && parent >= 0 &&
        !(Composed(walk, Entry(walk, parent), ComposedInverse) &&
          Composed(walk, Entry(walk, parent), ComposedInverseScale))) {
        Mat3 inverse, scaled;
        Mat3Identity(inverse);
        Mat3Identity(scaled);
        InverseProduct product;
        const auto levels = [&](WorldWalkEntry& p) __attribute__((always_inline)) {
            level(p);
            InverseLevel(walk, p, &inverse, &scaled, product);
        };
        if (!UpperLevels(walk, next, levels)) return false;
        KeepInverses(walk, Entry(walk, parent), &inverse, &scaled, product.exponent);
    } else if (!UpperLevels(walk, next, level)) {
        return false;
    }
    out = m;
    *position = ToVec3(v);
    if (WorldWalkEntry* kept = KeptOf(walk, item, index)) {
        kept->worldPosition = ToVec3(v);
        MarkComposed(walk, *kept, ComposedWorldPosition);
    }
    return true;
}

// The inverses asked (rotation, scaled: either may be null) in one walk;
// each composed once.
bool TryInverses(WorldWalkState& walk, ItemId item, Mat3* rotation, Mat3* scaled, int& exponent) {
    const int index = EntryOf(walk, item);
    if (index == Failed) return false;
    WorldWalkEntry& e = Entry(walk, index);
    if (rotation && Composed(walk, e, ComposedInverse)) {
        *rotation = e.inverseRotation;
        rotation = nullptr;
    }
    if (scaled && Composed(walk, e, ComposedInverseScale)) {
        *scaled = e.inverseRotationScale;
        exponent = e.inverseScaleExponent;
        scaled = nullptr;
    }
    if (!rotation && !scaled) return true;
    Mat3 m, ms;
    Mat3Identity(m);
    Mat3Identity(ms);
    Mat3* const r = rotation ? &m : nullptr;
    Mat3* const sc = scaled ? &ms : nullptr;
    InverseProduct product;
    if (!UpperLevels(walk, index, [&](WorldWalkEntry& p) { InverseLevel(walk, p, r, sc, product); })) return false;
    // The entry stays where it is: entries never move.
    KeepInverses(walk, e, r, sc, product.exponent);
    if (rotation) *rotation = m;
    if (scaled) {
        *scaled = ms;
        exponent = product.exponent;
    }
    return true;
}

}  // namespace

// ---- The plain walks: the same levels, each on an entry made for it alone ----

namespace {

// A source with nothing kept.
WorldWalkState PlainState(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time,
                          const DrivenTest& driven) {
    WorldWalkState s;
    s.itemInfo = itemInfo;
    s.channelInfo = channelInfo;
    s.driven = channelInfo ? driven : QueryOnly;
    s.time = time;
    return s;
}

// `level` on every item from `item` up to the root.
template <class Level>
void PlainLevels(const WorldWalkState& walk, ItemId item, Level level) {
    for (ItemId p = item; p; p = walk.itemInfo->parent(p)) {
        WorldWalkEntry e = FreshEntry(p);
        level(e);
    }
}

void PlainWorldPosition(const WorldWalkState& walk, ItemId item, Vec3& out) {
    Point v = Origin;
    WorldWalkEntry own = FreshEntry(item);
    OwnPositionLevel(walk, own, v);
    PlainLevels(walk, walk.itemInfo->parent(item), [&](WorldWalkEntry& p) { PositionLevel(walk, p, v); });
    out = ToVec3(v);
}

void PlainWorldRotation(const WorldWalkState& walk, ItemId item, Mat3& out) {
    Mat3 m;
    Mat3Identity(m);
    PlainLevels(walk, item, [&](WorldWalkEntry& p) { RotationLevel(walk, p, m); });
    out = m;
}

void PlainInverse(const WorldWalkState& walk, ItemId item, Mat3& out, int& exponent, bool withScale) {
    Mat3 m;
    Mat3Identity(m);
    InverseProduct product;
    PlainLevels(walk, item, [&](WorldWalkEntry& p) {
        InverseLevel(walk, p, withScale ? nullptr : &m, withScale ? &m : nullptr, product);
    });
    out = m;
    exponent = product.exponent;
}

// The matrix alone: m × 2^exponent, as far as doubles reach.
void PlainInverse(const WorldWalkState& walk, ItemId item, Mat3& out, bool withScale) {
    int exponent;
    PlainInverse(walk, item, out, exponent, withScale);
    if (exponent != 0)
        for (double& x : out.m) x = std::ldexp(x, exponent);
}

}  // namespace

void WorldPositionFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Vec3& out, const DrivenTest& driven) {
    PlainWorldPosition(PlainState(itemInfo, channelInfo, time, driven), item, out);
}

void WorldPositionFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Vec3& out) {
    PlainWorldPosition(PlainState(itemInfo, nullptr, time, QueryOnly), item, out);
}

void WorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Mat3& out, const DrivenTest& driven) {
    PlainWorldRotation(PlainState(itemInfo, channelInfo, time, driven), item, out);
}

void WorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    PlainWorldRotation(PlainState(itemInfo, nullptr, time, QueryOnly), item, out);
}

void InverseWorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                      double time, Mat3& out, const DrivenTest& driven) {
    PlainInverse(PlainState(itemInfo, channelInfo, time, driven), item, out, false);
}

void InverseWorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    PlainInverse(PlainState(itemInfo, nullptr, time, QueryOnly), item, out, false);
}

void InverseWorldRotationScaleFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                           double time, Mat3& out, const DrivenTest& driven) {
    PlainInverse(PlainState(itemInfo, channelInfo, time, driven), item, out, true);
}

void InverseWorldRotationScaleFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    PlainInverse(PlainState(itemInfo, nullptr, time, QueryOnly), item, out, true);
}

// ---- WorldWalk ----

struct WorldWalkAccess {
    static WorldWalkState& Of(WorldWalk& walk) { return walk.state; }
};

WorldWalk::WorldWalk(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time,
                     const DrivenTest& driven, bool keeps)
    : state(PlainState(itemInfo, channelInfo, time, driven)) {
    state.plain = !keeps;
}

WorldWalk::WorldWalk(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time,
                     const DrivenTest& driven)
    : WorldWalk(itemInfo, channelInfo, time, driven, true) {}

WorldWalk::WorldWalk(const ItemInfo3* itemInfo, double time) : WorldWalk(itemInfo, nullptr, time, QueryOnly, true) {}

WorldWalk WorldWalk::Plain(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time,
                           const DrivenTest& driven) {
    return WorldWalk(itemInfo, channelInfo, time, driven, false);
}

WorldWalk::~WorldWalk() { FreeKept(state); }

void WorldWalkKeysWritten(WorldWalk& walk, ItemId item) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (s.plain) return;
    ++s.clock;
    if (const int index = FindEntry(s, item); index != NoEntry) Entry(s, index).have &= ~VectorBits;
    if (WorldWalkEntry* own = OwnOf(s, item)) own->have &= ~VectorBits;
}

void WalkWorldPosition(WorldWalk& walk, ItemId item, Vec3& out) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (s.plain || !TryWorldPosition(s, item, out)) PlainWorldPosition(s, item, out);
}

void WalkWorldRotation(WorldWalk& walk, ItemId item, Mat3& out) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (s.plain || !TryWorldRotation(s, item, out, nullptr, false)) PlainWorldRotation(s, item, out);
}

void WalkWorldRotationAndPosition(WorldWalk& walk, ItemId item, Mat3& rotation, Vec3& position,
                                  bool parentInverses) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (s.plain || !TryWorldRotation(s, item, rotation, &position, parentInverses)) {
        PlainWorldRotation(s, item, rotation);
        PlainWorldPosition(s, item, position);
    }
}

void WalkInverseWorldRotation(WorldWalk& walk, ItemId item, Mat3& out) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    int exponent = 0;
    if (!item) {
        Mat3Identity(out);
        return;
    }
    if (s.plain || !TryInverses(s, item, &out, nullptr, exponent)) PlainInverse(s, item, out, exponent, false);
}

void WalkInverseWorldRotationScale(WorldWalk& walk, ItemId item, Mat3& out, int& exponent) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    exponent = 0;
    if (!item) {
        Mat3Identity(out);
        return;
    }
    if (s.plain || !TryInverses(s, item, nullptr, &out, exponent)) PlainInverse(s, item, out, exponent, true);
}

void WalkInverseWorldRotations(WorldWalk& walk, ItemId item, Mat3& rotation, Mat3& scaled, int& exponent) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    exponent = 0;
    if (!item) {
        Mat3Identity(rotation);
        Mat3Identity(scaled);
        return;
    }
    if (s.plain || !TryInverses(s, item, &rotation, &scaled, exponent)) {
        int none;
        PlainInverse(s, item, rotation, none, false);
        PlainInverse(s, item, scaled, exponent, true);
    }
}

void WalkInverseWorldRotationScale(WorldWalk& walk, ItemId item, Mat3& out) {
    int exponent;
    WalkInverseWorldRotationScale(walk, item, out, exponent);
    if (exponent != 0)
        for (double& x : out.m) x = std::ldexp(x, exponent);
}

ItemId WalkParent(WorldWalk& walk, ItemId item) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (!s.plain) {
        const int index = FindEntry(s, item);
        const int parent = index != NoEntry ? ParentEntry(s, index) : ParentOf(s, item);
        if (parent == NoEntry) return 0;
        if (parent != Failed) return Entry(s, parent).item;
    }
    return s.itemInfo->parent(item);
}

Vec3 WalkPivotPosition(WorldWalk& walk, ItemId item) {
    WorldWalkState& s = WorldWalkAccess::Of(walk);
    if (!s.plain) {
        const int index = EntryOf(s, item);
        if (index != Failed) {
            NeedPivot(s, Entry(s, index));
            return Entry(s, index).pivot;
        }
    }
    return PivotPosition(s.itemInfo, item);
}
