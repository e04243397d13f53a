/*
 * Reads, writes and compares the statements of an item block whose values the model owns, all
 * driven by one table. The reader finds a statement's slot by its keyword. OwnedText then writes a
 * statement from the model, and OwnedSame tells whether the words in the file already say the
 * model's value.
 */
#include "qxhost/lws/LwsItemStatements.h"

#include <charconv>

#include "qxhost/lws/LwsKeywords.h"
#include "qxhost/lws/LwsText.h"

namespace qxhost::lws {

namespace {

// The order is the controller index 0 to 8 used throughout. Dividing by 3 gives the vector and the
// remainder the axis, so SYController at 7 is vector 2, axis 1.
constexpr std::array<std::string_view, 9> ControllerKeywords = {
    "XController", "YController", "ZController", "HController", "PController",
    "BController", "SXController", "SYController", "SZController"};

// An entry's place here is its slot number, so a new entry must keep the rank order, and
// OwnedStatementCount must grow with it.
constexpr std::array<OwnedStatement, OwnedStatementCount> Table = {{
    {"LockedChannels", OwnedForm::Mask, RankLockedChannels, 0},
    {ControllerKeywords[0], OwnedForm::Controller, ControllerRank(0), 0},
    {ControllerKeywords[1], OwnedForm::Controller, ControllerRank(1), 1},
    {ControllerKeywords[2], OwnedForm::Controller, ControllerRank(2), 2},
    {ControllerKeywords[3], OwnedForm::Controller, ControllerRank(3), 3},
    {ControllerKeywords[4], OwnedForm::Controller, ControllerRank(4), 4},
    {ControllerKeywords[5], OwnedForm::Controller, ControllerRank(5), 5},
    {ControllerKeywords[6], OwnedForm::Controller, ControllerRank(6), 6},
    {ControllerKeywords[7], OwnedForm::Controller, ControllerRank(7), 7},
    {ControllerKeywords[8], OwnedForm::Controller, ControllerRank(8), 8},
    {"PivotPosition", OwnedForm::Triple, RankPivotPosition, 0},
    {"PivotRotation", OwnedForm::Triple, RankPivotRotation, 1},
    {"ParentItem", OwnedForm::Link, RankParentItem, 0},
    {"TargetItem", OwnedForm::Link, RankTargetItem, 1},
}};

}  // namespace

const std::array<OwnedStatement, OwnedStatementCount>& OwnedStatements() { return Table; }

int OwnedSlot(std::string_view keyword) {
    for (int slot = 0; slot < OwnedStatementCount; ++slot)
        if (Table[static_cast<std::size_t>(slot)].keyword == keyword) return slot;
    return -1;
}

std::string_view ControllerKeyword(int index) {
    return index >= 0 && index < 9 ? ControllerKeywords[static_cast<std::size_t>(index)] : std::string_view();
}

// A link goes through the file's numbering first, since version 3 knows items by ordinal and not
// by the model's identifier.
std::string OwnedText(const Item& item, const OwnedStatement& statement, const FileNumbering& numbering,
                      bool upper) {
    std::string text(statement.keyword);
    text += ' ';
    switch (statement.form) {
        case OwnedForm::Mask:
        case OwnedForm::Controller: text += std::to_string(OwnedInteger(item, statement)); break;
        case OwnedForm::Triple: {
            const Triple& value = OwnedTriple(item, statement);
            text += FormatNumber(value[0]) + " " + FormatNumber(value[1]) + " " + FormatNumber(value[2]);
            break;
        }
        case OwnedForm::Link: text += FormatHex32(numbering.FileId(OwnedLink(item, statement)), upper); break;
    }
    return text;
}

// Words that are missing or unreadable give false. For a link, `upper` reports the case of the old
// digits even when the values differ, so that OwnedText can be given the same case.
bool OwnedSame(const Item& item, const OwnedStatement& statement, const std::string_view* words,
               std::size_t wordCount, const FileNumbering& numbering, bool& upper) {
    upper = false;
    switch (statement.form) {
        case OwnedForm::Mask: {
            std::uint32_t mask = 0;
            if (wordCount < 2) return false;
            auto result = std::from_chars(words[1].data(), words[1].data() + words[1].size(), mask);
            return result.ec == std::errc() && mask == item.lockedChannels;
        }
        case OwnedForm::Controller: {
            int kind = 0;
            return wordCount >= 2 && ParseInt(words[1], kind) && kind == OwnedInteger(item, statement);
        }
        case OwnedForm::Triple: {
            Triple read{};
            for (std::size_t k = 0; k < 3; ++k)
                if (k + 1 >= wordCount || !ParseDouble(words[k + 1], read[k])) return false;
            // Compares exactly, so -0 equals 0 but a NaN in the file differs even from a NaN in
            // the model.
            return read == OwnedTriple(item, statement);
        }
        case OwnedForm::Link: {
            if (wordCount < 2) return false;
            SceneItemId read = 0;
            const bool readable = ParseHex32(words[1], read);
            upper = HasUpperHex(words[1]);
            const SceneItemId linked = OwnedLink(item, statement);
            // The file's 0 says "none" as well as no line does.
            return readable && read == (linked == 0 ? 0 : numbering.FileId(linked));
        }
    }
    return false;
}

}  // namespace qxhost::lws
