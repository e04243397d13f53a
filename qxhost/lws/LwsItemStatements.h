// The statements of an item block whose values the scene model owns: one
// table that the reader, the writer and the block formatter all walk.
// Private to qxhost/lws.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "qxhost/lws/LwsNumbering.h"
#include "qxhost/scene/Item.h"

namespace qxhost::lws {

// How the value is written and read.
enum class OwnedForm : std::uint8_t {
    Mask,        // one unsigned integer: LockedChannels
    Controller,  // one integer: the controller kind of a channel
    Triple,      // three numbers: PivotPosition, PivotRotation (degrees)
    Link,        // a hexadecimal item identifier: ParentItem, TargetItem
};

struct OwnedStatement {
    std::string_view keyword;
    OwnedForm form;
    // Where the statement sits in a block (LwsKeywords.h StatementRank).
    int rank;
    // Controller: 0-8 (X Y Z H P B SX SY SZ); Triple: 0 pivot position,
    // 1 pivot rotation; Link: 0 parent, 1 target.
    int which;
};

// In rank order, so that statements added at one place come in that order.
// An entry's index is its slot in the reader's index of the file.
inline constexpr int OwnedStatementCount = 14;
const std::array<OwnedStatement, OwnedStatementCount>& OwnedStatements();

// The slot of an owned statement's keyword, or -1.
int OwnedSlot(std::string_view keyword);

// The controller statement's keyword for index 0-8.
std::string_view ControllerKeyword(int index);

// The item's value of an integer statement (Mask, Controller).
inline long long OwnedInteger(const Item& item, const OwnedStatement& statement) {
    if (statement.form == OwnedForm::Mask) return item.lockedChannels;
    return item.controllers[static_cast<std::size_t>(statement.which / 3)][static_cast<std::size_t>(statement.which % 3)];
}
// The item's value of a Triple statement.
inline Triple& OwnedTriple(Item& item, const OwnedStatement& statement) {
    return statement.which == 0 ? item.pivotPosition : item.pivotRotationDegrees;
}
inline const Triple& OwnedTriple(const Item& item, const OwnedStatement& statement) {
    return statement.which == 0 ? item.pivotPosition : item.pivotRotationDegrees;
}
// The item a Link statement names (0 for none).
inline SceneItemId OwnedLink(const Item& item, const OwnedStatement& statement) {
    return statement.which == 0 ? item.Parent() : item.Target();
}

// Every value of an item that the owned statements write, for comparing
// with the values an item was loaded with.
struct OwnedValues {
    Triple pivotPosition{};
    Triple pivotRotationDegrees{};
    std::array<std::array<int, 3>, MotionVectorCount> controllers{};
    std::uint32_t lockedChannels = 0;
    SceneItemId parent = 0;
    SceneItemId target = 0;

    static OwnedValues Of(const Item& item) {
        return {item.pivotPosition, item.pivotRotationDegrees, item.controllers, item.lockedChannels,
                item.Parent(),      item.Target()};
    }
    // Doubles by value: a NaN differs from itself, which only sends the
    // item to the full comparison.
    bool operator==(const OwnedValues&) const = default;
};

// True when the model's value is not the one an absent statement means.
// (Called for every owned statement of every item at each save.)
inline bool OwnedValueSet(const Item& item, const OwnedStatement& statement) {
    switch (statement.form) {
        case OwnedForm::Mask:
        case OwnedForm::Controller: return OwnedInteger(item, statement) != 0;
        case OwnedForm::Triple: {
            const Triple& value = OwnedTriple(item, statement);
            return value[0] != 0 || value[1] != 0 || value[2] != 0;
        }
        case OwnedForm::Link: return OwnedLink(item, statement) != 0;
    }
    return false;
}

// The statement with the model's value; links in the file's numbering and
// with upper-case hex digits when `upper`.
std::string OwnedText(const Item& item, const OwnedStatement& statement, const FileNumbering& numbering,
                      bool upper);

// True when the statement's words (keyword first) already say the model's
// value. `upper` is set when a link's identifier has upper-case digits.
bool OwnedSame(const Item& item, const OwnedStatement& statement, const std::string_view* words,
               std::size_t wordCount, const FileNumbering& numbering, bool& upper);

}  // namespace qxhost::lws
