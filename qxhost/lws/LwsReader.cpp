/*
 * Parses a scene's text, versions 3 to 5, into a Scene and, beside it, an index of the lines its
 * values came from, so that a save can leave the rest of the text alone. One Reader serves one
 * reading: Run splits the text into lines, checks the two header lines, then walks the rest once,
 * and a handler that consumes a block moves the walk past it. The handlers share the current item,
 * the current view, and lists of links and references that may name items declared further down.
 * Resolve settles those lists after the walk. The first problem fills the LwsError and ends the
 * reading, and the caller's scene and document are assigned only when everything has succeeded.
 */
#include "qxhost/lws/LwsReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "qxhost/io/Path.h"
#include "qxhost/lws/LwsItemStatements.h"
#include "qxhost/lws/LwsKeyLine.h"
#include "qxhost/lws/LwsKeywords.h"
#include "qxhost/lws/LwsNumbering.h"
#include "qxhost/lws/LwsSource.h"
#include "qxhost/lws/LwsText.h"
#include "qxhost/scene/ItemIdentifier.h"
#include "qxhost/text/NumberText.h"

namespace qxhost {

namespace {

using namespace lws;

constexpr int MaxViews = MaxViewCount;
// Files are indexed with 32-bit offsets.
constexpr std::size_t MaxTextSize = 0xFFFFFF00u;
// An ordinal reference that can name no item (a negative number).
constexpr std::uint32_t NoOrdinal = 0xFFFFFFFFu;

// Cuts the word at 40 bytes so that a damaged line cannot flood the message: a word of 45 bytes
// shows its first 40 and then `...`, inside the quotes.
std::string Quote(std::string_view word) {
    std::string text = "'";
    text.append(word.substr(0, 40));
    if (word.size() > 40) text += "...";
    return text + "'";
}

// The file name of an object path: what follows the last folder separator.
std::string ObjectName(std::string_view path) {
    // Both slashes and the colon count as separators: `Objects/Car.lwo` and `C:Car.lwo` both give
    // `Car.lwo`. A path that ends in a separator gives an empty name, which Declaration refuses.
    const std::size_t slash = path.find_last_of("/\\:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Serves a single Run, which moves the scene and the source out at its end. The file name and the
// error are held by reference, so both must outlive the reader.
class Reader {
public:
    // The text becomes the document's: a file's buffer is kept, not copied.
    Reader(std::string text, const std::string& fileName, LwsError& error) : fileName_(fileName), error_(error) {
        // The words the handlers work on are views into this buffer, so it must stay unchanged for
        // the whole walk.
        source_->text = std::move(text);
    }

    bool Run(Scene& sceneOut, LwsDocument& documentOut);

private:
    bool Fail(std::uint32_t line, std::string problem) {
        error_ = {fileName_, static_cast<int>(line) + 1, std::move(problem)};
        return false;
    }
    // The walk reads the lines in order, so one cursor finds each.
    std::string_view L(std::uint32_t index) const { return cursor_.Text(index); }
    // The cast loses nothing, because Run refuses a text above MaxTextSize before it indexes the
    // lines.
    std::uint32_t LineCount() const { return static_cast<std::uint32_t>(source_->lines.size()); }

    bool Header();
    // `i` goes in as the line to interpret and comes back as the last line consumed; Run's loop
    // then steps past it. A handler that left `i` beyond its block would make the walk skip a
    // line.
    bool Statement(std::uint32_t& i);
    bool Declaration(Keyword keyword, std::uint32_t line);
    // `column` is where the statement's keyword starts, which is not the line's start for a
    // statement glued on after a number.
    bool ItemStatement(Keyword keyword, std::uint32_t line, std::uint32_t column);
    bool OwnedStatement(int slot, std::uint32_t line, std::uint32_t column);
    bool SceneStatement(Keyword keyword, std::uint32_t line);
    bool Channel(std::uint32_t& i);
    // `open` is the line with the opening brace, and `close` receives the line of the matching
    // one. With a null envelope the lines are checked and their values dropped.
    bool EnvelopeBlock(std::uint32_t open, std::uint32_t& close, Envelope* envelope);
    bool SkipBlock(std::uint32_t open, std::uint32_t& close);
    bool Plugin(std::uint32_t& i);
    bool Resolve();
    bool CutShort();
    void EndItem(std::uint32_t line);
    // Notes an owned statement; an earlier one of the same slot is superseded.
    static void Record(SourceItem& sourceItem, int slot, StatementRef here) {
        // Two LockedChannels lines at 12 and 15 leave 15 in the slot and 12 in the superseded
        // list. The model agrees, since parsing the later statement has overwritten the earlier
        // value.
        const StatementRef current = sourceItem.owned[slot];
        if (current.Present()) sourceItem.superseded.push_back({slot, current});
        sourceItem.owned.Set(slot, here);
    }

    // Word parsers that fail with the keyword and the word in the message.
    bool Numbers(std::uint32_t line, std::uint32_t column, double* out, int count);
    bool Integer(std::uint32_t line, std::uint32_t column, int& out);
    bool HexId(std::uint32_t line, std::string_view word, std::string_view what, SceneItemId& out);

    // Used for messages only.
    const std::string& fileName_;
    LwsError& error_;

    // Filled here rather than in the caller's scene, so that a failed reading leaves the caller's
    // scene as it was.
    Scene scene_;
    std::shared_ptr<LwsSource> source_ = std::make_shared<LwsSource>();
    mutable LineCursor cursor_;
    int version_ = 0;

    // The item whose block the walk is in (index into source_->items), or -1.
    std::ptrdiff_t current_ = -1;
    // Set and cleared together with current_: null exactly when that is -1.
    Item* currentItem_ = nullptr;
    // The owner of the bones that follow. It is held while further items are added, so it relies
    // on the scene keeping an item at its address.
    Item* lastObject_ = nullptr;
    bool afterItems_ = false;  // a scene-level statement ended the last block
    DeclarationNumbering numbering_;  // version 3
    // The links to set once every item is known, and the line of each.
    std::vector<ItemLink> links_;
    // Runs parallel to links_, entry for entry, so that the index of a failed link also finds the
    // line to report.
    std::vector<std::uint32_t> linkLines_;
    // A member so that its storage is used again from one envelope to the next.
    std::vector<Key> keyBuffer_;  // the keys of the envelope being read
    // The current item's entries in links_ (the last statement counts), or -1.
    std::ptrdiff_t currentParentLink_ = -1;
    std::ptrdiff_t currentTargetLink_ = -1;
    unsigned motionChannelsSeen_ = 0;  // bits 0-8: the current item's channels read
    // A new declaration does not clear it, so it means something only once the current item's
    // motionLine is set, which CutShort tests first.
    int declaredChannels_ = 0;  // the current item's NumChannels
    // Holds indexes into source_->references, not line numbers. Resolve must use them before it
    // drops entries from that list.
    std::vector<std::uint32_t> goalLines_;  // references that must resolve

    // The number given by the last DefineView, or -1 before any view statement.
    int currentView_ = -1;
    // Indexed by view number. It replaces the scene's own views only when sawView_ says that at
    // least one view setting was met.
    std::vector<View> views_;
    bool sawView_ = false;

    // Counted in frames. It becomes a time only after the walk, because FramesPerSecond may come
    // after CurrentFrame.
    double currentFrame_ = 0;
    double fps_ = 30;
    bool sawDeclaration_ = false;
    // The first statement that belongs after the items. It gives itemsEndLine in a file that
    // declares no item.
    std::uint32_t firstSceneEnd_ = NoLine;
    std::uint32_t viewInsert_ = NoLine;
};

// Parses `count` numbers after the keyword at `column` straight into `out`. There is room for the
// keyword and three words, so `count` may be at most 3; further words on the line are ignored.
// When a later number is bad, the earlier ones have already been stored, which does no harm
// because the whole reading then fails.
bool Reader::Numbers(std::uint32_t line, std::uint32_t column, double* out, int count) {
    const std::string_view text = L(line);
    const std::string_view keyword = FirstWord(text, column);
    std::string_view words[4];
    const std::size_t wordCount = WordsInto(text.substr(column), words, 4);
    if (static_cast<int>(wordCount) < count + 1)
        return Fail(line, std::string(keyword) + " needs " + std::to_string(count) +
                              (count == 1 ? " number" : " numbers"));
    for (int k = 0; k < count; ++k)
        if (!ParseDouble(words[static_cast<std::size_t>(k) + 1], out[k]))
            return Fail(line, std::string(keyword) + ": " + Quote(words[static_cast<std::size_t>(k) + 1]) +
                                  " is not a number");
    return true;
}

// Reads the one word after the keyword at `column`; what follows it on the line is ignored.
bool Reader::Integer(std::uint32_t line, std::uint32_t column, int& out) {
    const std::string_view text = L(line);
    const std::string_view keyword = FirstWord(text, column);
    std::string_view words[2];
    if (WordsInto(text.substr(column), words, 2) < 2) return Fail(line, std::string(keyword) + " needs a number");
    if (!ParseInt(words[1], out))
        return Fail(line, std::string(keyword) + ": " + Quote(words[1]) + " is not an integer");
    return true;
}

// `what` opens the message, usually the statement's keyword. Zero is accepted here, since a link
// statement uses it for no item.
bool Reader::HexId(std::uint32_t line, std::string_view word, std::string_view what, SceneItemId& out) {
    if (!ParseHex32(word, out))
        return Fail(line, std::string(what) + ": " + Quote(word) + " is not a hexadecimal item identifier");
    return true;
}

// Checks the first two lines and sets the version, on which the layout of declarations and
// references depends. It must therefore succeed before any statement is read.
bool Reader::Header() {
    if (LineCount() == 0) return Fail(0, "empty file; a scene file begins with LWSC");
    // Blanks after LWSC are accepted; blanks before it are not.
    std::string_view first = L(0);
    while (!first.empty() && IsBlank(first.back())) first.remove_suffix(1);
    if (first != "LWSC") return Fail(0, "not a scene file: the first line is not LWSC");
    if (LineCount() < 2) return Fail(0, "the file ends before the version line");
    // The version must stand alone on its line: `5` passes, `5 x` does not.
    const std::vector<std::string_view> words = Words(L(1));
    int version = 0;
    if (words.size() != 1 || !ParseInt(words[0], version))
        return Fail(1, "the version is not a number");
    if (version == 1 || version == 2)
        return Fail(1, "scene file version " + std::to_string(version) +
                           " (Layout 5 and older) has the old motion layout; versions 3 to 5 can be read");
    if (version < 3 || version > 5)
        return Fail(1, "scene file version " + std::to_string(version) + " is not supported; versions 3 to 5 can be read");
    version_ = version;
    source_->version = version;
    return true;
}

void Reader::EndItem(std::uint32_t line) {
    if (current_ >= 0 && source_->items[static_cast<std::size_t>(current_)].endLine == NoLine)
        source_->items[static_cast<std::size_t>(current_)].endLine = line;
    current_ = -1;
    currentItem_ = nullptr;
}

// Reads the line from left to right: the keyword, the layer for LoadObjectLayer, the identifier
// from version 4 on, then the rest as a path or name. `LoadObjectLayer 2 10000003 Objects/Car.lwo`
// gives layer 2, identifier 10000003 and the name Car.lwo. Only when the scene has accepted the
// item does the previous item's block end and the new one become current.
bool Reader::Declaration(Keyword keyword, std::uint32_t line) {
    const std::string_view text = L(line);
    const bool baked = version_ >= 4;
    std::size_t pos = SkipBlanks(text);
    // Past the keyword.
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    // Each call moves `pos` past one word, so the calls must follow the order of the words on the
    // line. At the line's end it returns an empty word.
    auto nextWord = [&]() {
        pos = SkipBlanks(text, pos);
        const std::size_t start = pos;
        while (pos < text.size() && !IsBlank(text[pos])) ++pos;
        return text.substr(start, pos - start);
    };
    // Keeps the blanks inside the text, so a path or name of several words stays whole.
    auto rest = [&]() { return text.substr(SkipBlanks(text, pos)); };

    ItemKind kind = ItemKind::Object;
    int layer = 1;
    std::string name;
    std::string path;
    SceneItemId id = 0;
    std::string_view keywordText = FirstWord(text);
    switch (keyword) {
        case Keyword::LoadObjectLayer: {
            const std::string_view layerWord = nextWord();
            if (!ParseInt(layerWord, layer))
                return Fail(line, "LoadObjectLayer: the layer " + Quote(layerWord) + " is not an integer");
            // The lines of the two statements differ only in the layer word, which has just been
            // consumed.
            [[fallthrough]];
        }
        case Keyword::LoadObject:
        case Keyword::AddNullObject:
            kind = ItemKind::Object;
            break;
        case Keyword::AddLight: kind = ItemKind::Light; break;
        case Keyword::AddCamera: kind = ItemKind::Camera; break;
        case Keyword::AddBone: kind = ItemKind::Bone; break;
        default: return true;
    }
    if (baked) {
        const std::string_view idWord = nextWord();
        if (idWord.empty()) return Fail(line, std::string(keywordText) + " has no item identifier");
        if (!HexId(line, idWord, keywordText, id)) return false;
        // The identifier carries its item's kind, so a line that adds a light with an object's
        // identifier contradicts itself and is refused.
        if (KindBitsOf(id) != static_cast<unsigned>(kind))
            return Fail(line, std::string(keywordText) + ": identifier " + Quote(idWord) + " is not of this kind");
    }
    if (keyword == Keyword::LoadObjectLayer || keyword == Keyword::LoadObject) {
        path = std::string(rest());
        name = ObjectName(path);
        // The object's name is its file's; a script cannot make a nameless object either.
        if (name.empty())
            return Fail(line, std::string(keywordText) + (path.empty() ? " names no object file"
                                                                        : ": the object path " + Quote(path) +
                                                                              " ends without a file name"));
    } else if (keyword == Keyword::AddNullObject) {
        // A null object's name is taken as written, without the test for an empty name that a
        // loaded object gets.
        name = std::string(rest());
    }

    SceneItemId owner = 0;
    // A bone belongs to the object declared last before it, even when lights or cameras stand
    // between the two.
    if (kind == ItemKind::Bone) {
        if (lastObject_ == nullptr) return Fail(line, "a bone before any object");
        owner = lastObject_->Id();
        if (ItemNumberOf(owner) > MaxBoneOwnerNumber)
            return Fail(line, "a bone of an object numbered above 0xFFFF: a bone's identifier holds its "
                              "object's number in bits 0-15");
    }
    // Version 3 lines carry no identifier, so it is derived from the order of the declarations.
    // Next must be called once for each declaration, in file order, or all later items of that
    // kind would be numbered wrongly.
    if (!baked) {
        std::string problem;
        if (!numbering_.Next(kind, owner, id, problem)) return Fail(line, problem);
    }
    // Tested ahead of AddItemWithId so that a duplicate gets a message of its own.
    if (scene_.FindItem(id) != nullptr)
        return Fail(line, "item identifier " + FormatHex32(id, false) + " is declared twice");
    Item* item = scene_.AddItemWithId(id, name, owner);
    if (item == nullptr) return Fail(line, "item identifier " + FormatHex32(id, false) + " cannot be used");
    item->SetObjectPath(std::move(path));
    item->SetObjectLayer(layer);

    // Must come before the new entry becomes current: at this point current_ still names the
    // previous item, which ends where this declaration begins.
    EndItem(line);
    SourceItem sourceItem;
    sourceItem.id = id;
    sourceItem.declarationLine = line;
    sourceItem.owned = OwnedRefs(line);
    sourceItem.endLine = NoLine;
    source_->items.push_back(std::move(sourceItem));
    // Kept as an index because the vector may move its entries when the next item is added.
    current_ = static_cast<std::ptrdiff_t>(source_->items.size()) - 1;
    currentItem_ = item;
    // These belong to one item. Without the reset, a ParentItem in this block would overwrite the
    // previous item's link, and its channels would be reported as given twice.
    currentParentLink_ = -1;
    currentTargetLink_ = -1;
    motionChannelsSeen_ = 0;
    if (kind == ItemKind::Object) lastObject_ = item;
    afterItems_ = false;
    sawDeclaration_ = true;
    return true;
}

// Steps over a block without interpreting it. A result at or past the line count means that no
// closing brace was found.
bool Reader::SkipBlock(std::uint32_t open, std::uint32_t& close) {
    close = source_->BlockClose(open, LineCount());
    return close < LineCount() || Fail(open, "the block opened here is never closed");
}

// Reads what stands between the braces: the key count first, then Key and Behaviors lines; lines
// with other words are passed over and nested blocks are skipped whole. The count must be a number
// of 0 or more, but is not compared with the keys that follow. The keys are gathered in a buffer
// and inserted together at the closing brace.
bool Reader::EnvelopeBlock(std::uint32_t open, std::uint32_t& close, Envelope* envelope) {
    bool countSeen = false;
    std::vector<Key>& keys = keyBuffer_;
    keys.clear();
    for (std::uint32_t i = open + 1; i < LineCount(); ++i) {
        const std::string_view text = L(i);
        const std::size_t first = SkipBlanks(text);
        if (first == text.size()) continue;
        if (text[first] == '}') {
            close = i;
            if (envelope != nullptr) envelope->InsertKeys(keys);
            return true;
        }
        if (text[first] == '{') {
            std::uint32_t nestedClose = 0;
            if (!SkipBlock(i, nestedClose)) return false;
            // The loop's own step then moves on to the line after the nested block.
            i = nestedClose;
            continue;
        }
        std::string_view words[10];
        const std::size_t wordCount = WordsInto(text, words, 10);
        // The first line with content is the count, whatever it holds, so a Key line in its place
        // is an error.
        if (!countSeen) {
            countSeen = true;
            int count = 0;
            if (wordCount != 1 || !ParseInt(words[0], count) || count < 0)
                return Fail(i, "the envelope's key count " + Quote(text.substr(first)) + " is not a number");
            continue;
        }
        if (words[0] == "Key") {
            // The word Key and its nine fields make ten.
            if (wordCount != 10) return Fail(i, "a Key line needs 9 numbers");
            Key key;
            double spanType = 0;
            const int bad = ParseKeyFields(words + 1, key, spanType);
            // `bad` counts the fields from 0 while words[0] is `Key`, so field 2, the span type,
            // is words[3].
            if (bad >= 0) return Fail(i, "Key: " + Quote(words[bad + 1]) + " is not a number");
            if (!std::isfinite(key.time)) return Fail(i, "Key: the time is not a finite number");
            // A NaN fails the first test, being unequal to itself, and an infinity fails the
            // second. The bound of 1e9 keeps the cast to int below within range. A span type of
            // 2.5 is refused because its floor is 2.
            if (spanType != std::floor(spanType) || std::fabs(spanType) > 1e9)
                return Fail(i, "Key: the span type " + Quote(words[3]) + " is not an integer");
            key.spanType = static_cast<int>(spanType);
            keys.push_back(key);
        } else if (words[0] == "Behaviors") {
            int pre = 0, post = 0;
            if (wordCount != 3 || !ParseInt(words[1], pre) || !ParseInt(words[2], post))
                return Fail(i, "Behaviors needs two integers");
            if (envelope != nullptr) {
                envelope->preBehavior = pre;
                envelope->postBehavior = post;
            }
        }
    }
    return Fail(open, "the envelope opened here is never closed");
}

// Statement calls this only inside a motion block of the current item. The envelope block must
// open on the very next line; on success the walk is left on its closing brace.
bool Reader::Channel(std::uint32_t& i) {
    const std::uint32_t line = i;
    SourceItem& sourceItem = source_->items[static_cast<std::size_t>(current_)];
    int number = 0;
    if (!Integer(line, 0, number)) return false;
    if (number < 0) return Fail(line, "Channel: the channel number is negative");
    if (line + 1 >= LineCount() || FirstWord(L(line + 1)) != "{" || FirstWord(RestAfterFirstWord(L(line + 1))) != "Envelope")
        return Fail(line + 1 < LineCount() ? line + 1 : line, "Channel " + std::to_string(number) +
                                                                  " is not followed by an { Envelope block");
    ::qxhost::Channel* channel = currentItem_->FindChannel(number);
    // For the motion channels the mask decides, not the lookup: finding such a channel in the item
    // does not show that the file has given it. Channel 3 is bit 3, so a second `Channel 3` finds
    // that bit set. Further channels are added only when they are read, so finding one means a
    // duplicate.
    const bool seen = number < MotionChannelCount ? (motionChannelsSeen_ >> number) & 1u : channel != nullptr;
    if (seen) return Fail(line, "channel " + std::to_string(number) + " is given twice for one item");
    if (number < MotionChannelCount) motionChannelsSeen_ |= 1u << number;
    if (channel == nullptr) channel = currentItem_->AddChannel(number);
    SourceChannel sourceChannel;
    sourceChannel.number = number;
    sourceChannel.openLine = line + 1;
    if (!EnvelopeBlock(line + 1, sourceChannel.closeLine, &channel->envelope)) return false;
    // The keys just inserted are what the file holds, so they must not count as edits.
    channel->envelope.ForgetChanges();
    sourceChannel.preBehavior = channel->envelope.preBehavior;
    sourceChannel.postBehavior = channel->envelope.postBehavior;
    source_->channels.Append(sourceItem.channels, sourceChannel);
    sourceItem.motionEndLine = sourceChannel.closeLine + 1;
    i = sourceChannel.closeLine;
    return true;
}

// Consumes a plug-in's whole block, so that no line inside it is taken for a scene statement. A
// PluginEnabled directly after EndPlugin belongs to the block; without one the plug-in counts as
// enabled.
bool Reader::Plugin(std::uint32_t& i) {
    const std::uint32_t line = i;
    const std::uint32_t end = source_->PluginEnd(line, LineCount());
    if (end >= LineCount()) return Fail(line, "the plug-in block opened here has no EndPlugin");
    std::uint32_t last = end;
    bool enabled = true;
    std::uint32_t enabledLine = NoLine;
    if (end + 1 < LineCount() && FirstWord(L(end + 1)) == "PluginEnabled") {
        int value = 0;
        if (!Integer(end + 1, 0, value)) return false;
        enabled = value != 0;
        enabledLine = end + 1;
        last = end + 1;
    }
    const std::vector<std::string_view> words = Words(L(line));
    // Only motion handlers of an item enter the model. Other plug-in blocks, and handlers outside
    // any item, are stepped over and remain as text.
    if (words.size() >= 2 && words[1] == "ItemMotionHandler" && current_ >= 0) {
        if (words.size() < 4) return Fail(line, "Plugin ItemMotionHandler needs an index and a server name");
        // The server name is the rest of the line.
        std::string_view server = L(line).substr(static_cast<std::size_t>(words[3].data() - L(line).data()));
        while (!server.empty() && IsBlank(server.back())) server.remove_suffix(1);
        SourceHandler handler;
        handler.pluginLine = line;
        handler.endLine = end;
        handler.enabledLine = enabledLine;
        handler.server = std::string(server);
        handler.enabled = enabled;
        // The model gets the server and its switch, the source index the same values with their
        // lines. This copy must come before the next line moves the handler away.
        currentItem_->EditMotionHandlers().push_back({handler.server, enabled});
        source_->items[static_cast<std::size_t>(current_)].handlers.push_back(std::move(handler));
    }
    i = last;
    return true;
}

// Statements listed in the table of owned statements go to OwnedStatement. The ones handled here
// are the name lines and the references to other items. Statement makes sure that there is a
// current item.
bool Reader::ItemStatement(Keyword keyword, std::uint32_t line, std::uint32_t column) {
    const int slot = OwnedSlot(FirstWord(L(line), column));
    if (slot >= 0) return OwnedStatement(slot, line, column);
    SourceItem& sourceItem = source_->items[static_cast<std::size_t>(current_)];
    Item& item = *currentItem_;
    const std::string_view text = L(line);
    std::string_view words[2];
    const std::size_t wordCount = WordsInto(text.substr(column), words, 2);
    switch (keyword) {
        case Keyword::LightName:
        case Keyword::CameraName:
        case Keyword::BoneName: {
            const ItemKind kind = keyword == Keyword::LightName    ? ItemKind::Light
                                  : keyword == Keyword::CameraName ? ItemKind::Camera
                                                                   : ItemKind::Bone;
            // A name counts only in a block of its own kind, and only the first time: a LightName
            // in an object's block, or a second one in a light's, changes nothing.
            if (item.Kind() == kind && sourceItem.nameLine == NoLine) {
                scene_.RenameItem(item, std::string(RestAfterFirstWord(text, column)));
                sourceItem.nameLine = line;
            }
            return true;
        }
        case Keyword::GoalObject:
        case Keyword::MorphTarget:
        case Keyword::ExcludeLight: {
            // GoalObject is held to strict rules, here and in Resolve, where a reference that
            // names nothing is an error. A malformed MorphTarget or ExcludeLight is passed over
            // and stays in the text as it was.
            if (wordCount < 2) return keyword == Keyword::GoalObject ? Fail(line, "GoalObject needs an item") : true;
            const std::string_view word = words[1];
            SourceReference reference;
            reference.line = line;
            // Column and length mark the word alone, so that it can be found again without parsing
            // the line.
            reference.column = static_cast<std::uint32_t>(word.data() - text.data());
            reference.length = static_cast<std::uint32_t>(word.size());
            // MorphTarget is a place among the objects in versions 3 and 4, GoalObject only in
            // version 3. ExcludeLight is read as a hexadecimal identifier in every version.
            bool ordinal = keyword == Keyword::MorphTarget || (keyword == Keyword::GoalObject && version_ == 3);
            if (keyword == Keyword::MorphTarget && version_ == 5) return true;  // an identifier of its own form
            if (ordinal) {
                int number = 0;
                if (!ParseInt(word, number)) {
                    if (keyword == Keyword::GoalObject)
                        return Fail(line, "GoalObject: " + Quote(word) + " is not an integer");
                    return true;
                }
                if (number == 0) return true;  // none
                // An object's place among the objects, resolved once every
                // item is known: from version 4 on it is not its identifier.
                reference.form = ReferenceForm::Ordinal1;
                reference.kind = ItemKind::Object;
                // Until Resolve runs, this holds a place counted from 0, not an identifier: the
                // file's 1 becomes 0 and its 4 becomes 3. A negative number becomes NoOrdinal,
                // which lies past the end of every list and so resolves to no item.
                reference.item = number > 0 ? static_cast<SceneItemId>(number - 1) : NoOrdinal;
            } else {
                SceneItemId id = 0;
                if (!ParseHex32(word, id)) {
                    if (keyword == Keyword::GoalObject) return HexId(line, word, "GoalObject", id);
                    return true;
                }
                if (id == 0) return true;
                reference.form = ReferenceForm::Hex;
                reference.upper = HasUpperHex(word);
                reference.item = id;
            }
            // Taken before the push, so the size is the index that the new entry is about to get.
            if (keyword == Keyword::GoalObject) goalLines_.push_back(static_cast<std::uint32_t>(source_->references.size()));
            source_->references.push_back(reference);
            return true;
        }
        default: break;
    }
    return true;
}

// Stores the statement's value in the item and its place in the source index. The method hides the
// type of the same name, hence the lws:: below.
bool Reader::OwnedStatement(int slot, std::uint32_t line, std::uint32_t column) {
    SourceItem& sourceItem = source_->items[static_cast<std::size_t>(current_)];
    Item& item = *currentItem_;
    const lws::OwnedStatement& owned = OwnedStatements()[static_cast<std::size_t>(slot)];
    std::string_view words[2];
    const std::size_t wordCount = WordsInto(L(line).substr(column), words, 2);
    switch (owned.form) {
        case OwnedForm::Link: {
            if (wordCount < 2) return Fail(line, std::string(words[0]) + " needs an item identifier");
            SceneItemId link = 0;
            if (!HexId(line, words[1], words[0], link)) return false;
            const bool target = owned.which == 1;
            // A link cannot be set yet, since the item it names may be declared further down. A
            // repeated ParentItem replaces the pending entry instead of adding one, so an item has
            // at most one parent link and one target link in the list.
            std::ptrdiff_t& pending = target ? currentTargetLink_ : currentParentLink_;
            if (pending >= 0) {
                links_[static_cast<std::size_t>(pending)] = {item.Id(), link, target};
                linkLines_[static_cast<std::size_t>(pending)] = line;
            } else {
                pending = static_cast<std::ptrdiff_t>(links_.size());
                links_.push_back({item.Id(), link, target});
                linkLines_.push_back(line);
            }
            break;
        }
        case OwnedForm::Triple:
            // OwnedTriple returns a reference into the item, so the numbers land directly in its
            // pivot position or rotation.
            if (!Numbers(line, column, OwnedTriple(item, owned).data(), 3)) return false;
            break;
        case OwnedForm::Mask: {
            if (wordCount < 2) return Fail(line, "LockedChannels needs a number");
            std::uint32_t mask = 0;
            const std::string_view word = words[1];
            // For an unsigned type from_chars accepts no sign, so `-1` fails, and `4294967296` is
            // out of range. Comparing the end pointer refuses a word such as `12x`, of which only
            // the start is a number.
            auto result = std::from_chars(word.data(), word.data() + word.size(), mask);
            if (result.ec != std::errc() || result.ptr != word.data() + word.size())
                return Fail(line, "LockedChannels: " + Quote(word) + " is not an unsigned integer");
            item.lockedChannels = mask;
            break;
        }
        case OwnedForm::Controller: {
            int kind = 0;
            if (!Integer(line, column, kind)) return false;
            // The index runs through three rows of three: 7, the SY controller, is row 2, column
            // 1.
            item.controllers[static_cast<std::size_t>(owned.which / 3)][static_cast<std::size_t>(owned.which % 3)] = kind;
            break;
        }
    }
    // Reached only when the value was parsed.
    Record(sourceItem, slot, {line, column});
    return true;
}

// Reads the settings of the scene itself and its views. When a setting is repeated, the last one
// gives both the value and the recorded line.
bool Reader::SceneStatement(Keyword keyword, std::uint32_t line) {
    LwsSource& source = *source_;
    // `lineSlot` is set only after the number was read.
    auto intValue = [&](int& target, std::uint32_t& lineSlot) {
        if (!Integer(line, 0, target)) return false;
        lineSlot = line;
        return true;
    };
    switch (keyword) {
        case Keyword::FirstFrame: return intValue(scene_.renderFirst, source.firstFrameLine);
        case Keyword::LastFrame: return intValue(scene_.renderLast, source.lastFrameLine);
        case Keyword::PreviewFirstFrame: return intValue(scene_.previewFirst, source.previewFirstLine);
        case Keyword::PreviewLastFrame: return intValue(scene_.previewLast, source.previewLastLine);
        case Keyword::CurrentFrame:
            if (!Numbers(line, 0, &currentFrame_, 1)) return false;
            if (!std::isfinite(currentFrame_)) return Fail(line, "CurrentFrame is not a finite number");
            source.currentFrameLine = line;
            return true;
        case Keyword::FramesPerSecond:
            if (!Numbers(line, 0, &fps_, 1)) return false;
            // Written as !(fps_ > 0) so that a NaN is refused too. The current time is later
            // divided by this value.
            if (!(fps_ > 0) || !std::isfinite(fps_)) return Fail(line, "FramesPerSecond must be a number above 0");
            source.fpsLine = line;
            return true;
        case Keyword::CurrentObject:
        case Keyword::CurrentLight:
        case Keyword::CurrentCamera: {
            const std::string_view text = L(line);
            const std::vector<std::string_view> words = Words(text);
            int ordinal = 0;
            // A number that is missing, malformed or negative is no error: the line stays as text
            // and makes no reference.
            if (words.size() < 2 || !ParseInt(words[1], ordinal) || ordinal < 0) return true;
            SourceReference reference;
            reference.line = line;
            reference.column = static_cast<std::uint32_t>(words[1].data() - text.data());
            reference.length = static_cast<std::uint32_t>(words[1].size());
            // These count from 0, unlike the object places in an item's block, so the number is
            // stored unchanged.
            reference.form = ReferenceForm::Ordinal0;
            reference.kind = keyword == Keyword::CurrentObject  ? ItemKind::Object
                             : keyword == Keyword::CurrentLight ? ItemKind::Light
                                                                : ItemKind::Camera;
            // Resolved against the ordinals once every item is known.
            reference.item = static_cast<SceneItemId>(ordinal);
            source.references.push_back(reference);
            return true;
        }
        case Keyword::DefineView: {
            int number = 0;
            if (!Integer(line, 0, number)) return false;
            // The number becomes an index into views_, which is grown to fit it, so the range has
            // to be checked first.
            if (number < 0 || number >= MaxViews)
                return Fail(line, "DefineView: view " + std::to_string(number) + " is outside 0 to " +
                                      std::to_string(MaxViews - 1));
            // DefineView alone only notes the line and the number. The view's entry in views_
            // appears with its first setting.
            currentView_ = number;
            SourceView view;
            view.number = number;
            view.defineLine = line;
            view.lastLine = line;
            source.views.push_back(view);
            return true;
        }
        case Keyword::ViewType:
        case Keyword::ViewAimpoint:
        case Keyword::ViewRotation:
        case Keyword::ViewZoomFactor: {
            // Settings that come before any DefineView describe view 0. Its entry has no
            // DefineView line, so the line of the first setting stands in defineLine.
            if (currentView_ < 0) {
                currentView_ = 0;
                SourceView view;
                view.defineLine = line;
                view.lastLine = line;
                source.views.push_back(view);
            }
            sawView_ = true;
            // Views that were passed over get default values: settings for view 2 alone leave
            // three entries, of which 0 and 1 are defaults.
            if (views_.size() <= static_cast<std::size_t>(currentView_)) views_.resize(static_cast<std::size_t>(currentView_) + 1);
            View& view = views_[static_cast<std::size_t>(currentView_)];
            // The last entry is the current view's, because currentView_ changes only where an
            // entry is pushed as well.
            SourceView& sourceView = source.views.back();
            sourceView.lastLine = line;
            if (keyword == Keyword::ViewType) {
                if (!Integer(line, 0, view.type)) return false;
                if (view.type < 0) return Fail(line, "ViewType: a view type is 0 or above");
                sourceView.typeLine = line;
            } else if (keyword == Keyword::ViewAimpoint) {
                if (!Numbers(line, 0, view.aimpoint.data(), 3)) return false;
                sourceView.aimpointLine = line;
            } else if (keyword == Keyword::ViewRotation) {
                if (!Numbers(line, 0, view.rotationDegrees.data(), 3)) return false;
                sourceView.rotationLine = line;
            } else {
                if (!Numbers(line, 0, &view.zoomFactor, 1)) return false;
                // The view's distance is 10 / zoom and its pixel 0.01 / zoom (a zoom of 0 or
                // below, or not a number, stands for 1): as a script's pixel size, finite.
                if (view.zoomFactor > 0 && !std::isfinite(10 / view.zoomFactor))
                    return Fail(line, "ViewZoomFactor " + FormatNumber(view.zoomFactor) +
                                          " is too small: the view's distance and pixel size would not be finite");
                sourceView.zoomLine = line;
            }
            return true;
        }
        default: return true;
    }
}

// Dispatches one line by its first word, and the order of the tests matters. Plug-ins,
// declarations and scene statements work without a current item; everything after them needs one.
// A statement that belongs after the items first ends the current block, so that an item statement
// further down is not credited to the last item.
bool Reader::Statement(std::uint32_t& i) {
    const std::string_view text = L(i);
    const std::size_t first = SkipBlanks(text);
    if (first == text.size()) return true;
    // A block met here belongs to a statement that is not interpreted, so it is skipped whole and
    // its lines are never read as statements.
    if (text[first] == '{') {
        std::uint32_t close = 0;
        if (!SkipBlock(i, close)) return false;
        i = close;
        return true;
    }
    const std::string_view word = FirstWord(text, first);
    const Keyword keyword = KeywordOf(word);
    const KeywordScope scope = ScopeOf(keyword);

    if (keyword == Keyword::Plugin) return Plugin(i);
    if (scope == KeywordScope::Declaration) return Declaration(keyword, i);
    if (scope == KeywordScope::SceneEnd) {
        if (firstSceneEnd_ == NoLine) firstSceneEnd_ = i;
        // The first of these statements fixes viewInsertLine; Run uses the end of the file when
        // none of them occurs.
        if (viewInsert_ == NoLine && (keyword == Keyword::GridNumber || keyword == Keyword::CurrentObject ||
                                      keyword == Keyword::CurrentLight || keyword == Keyword::CurrentCamera ||
                                      keyword == Keyword::GraphEditorData))
            viewInsert_ = i;
        if (sawDeclaration_) {
            EndItem(i);
            afterItems_ = true;
        }
    }
    if (scope == KeywordScope::Scene || scope == KeywordScope::SceneEnd) {
        if (!sawDeclaration_ && (keyword == Keyword::FirstFrame || keyword == Keyword::LastFrame ||
                                 keyword == Keyword::PreviewFirstFrame || keyword == Keyword::PreviewLastFrame ||
                                 keyword == Keyword::CurrentFrame || keyword == Keyword::FramesPerSecond))
            source_->headerEndLine = i + 1;
        return SceneStatement(keyword, i);
    }
    if (keyword == Keyword::Channel &&
        (current_ < 0 || source_->items[static_cast<std::size_t>(current_)].motionLine == NoLine))
        return Fail(i, "Channel outside a motion block");
    if (current_ < 0) return true;  // item statements outside any item block are kept as they are

    if (scope == KeywordScope::Motion) {
        SourceItem& sourceItem = source_->items[static_cast<std::size_t>(current_)];
        if (sourceItem.motionLine != NoLine) return Fail(i, "a second motion block for one item");
        if (i + 1 >= LineCount() || FirstWord(L(i + 1)) != "NumChannels")
            return Fail(i, std::string(word) + " is not followed by NumChannels (the old motion layout of "
                                                 "versions 1 and 2 cannot be read)");
        int channels = 0;
        if (!Integer(i + 1, 0, channels)) return false;
        declaredChannels_ = channels;
        // With no channel read yet, the block ends right after NumChannels, hence i + 2; Channel
        // moves the end on from there. Setting motionLine is also what allows the Channel
        // statements to follow.
        sourceItem.motionLine = i;
        sourceItem.numChannelsLine = i + 1;
        sourceItem.motionEndLine = i + 2;
        // Leaves the walk on the NumChannels line, which has been read already.
        ++i;
        return true;
    }
    if (keyword == Keyword::Channel) return Channel(i);
    if (scope == KeywordScope::Item) return ItemStatement(keyword, i, static_cast<std::uint32_t>(first));

    // Layout sometimes drops the line end after a value, gluing the next
    // statement on: `HJointStiffness 40PController 3`.
    const std::uint32_t glued = GluedStatementColumn(text, first);
    // Column 0 can mean "none" because a glued statement never starts a line. In the example,
    // PController starts at column 18, and ItemStatement reads it from there as if the line began
    // with it.
    if (glued != 0) return ItemStatement(KeywordOf(FirstWord(text, glued)), i, glued);
    return true;
}

// A file cut at a line end reads as a smaller scene, and saved again it
// would lose the rest for good. What its last statements say must follow
// tells such a file from a whole one: a motion block short of its
// NumChannels, a light, camera or bone before its name line, an
// `(envelope)` value or a DefineView before the lines they introduce.
bool Reader::CutShort() {
    // Counts the lines without the blank ones at the end, and never goes below the two header
    // lines. A file that holds only its header is a whole, empty scene.
    std::uint32_t last = LineCount();
    while (last > 2 && SkipBlanks(L(last - 1)) == L(last - 1).size()) --last;
    if (last <= 2) return true;
    const std::uint32_t end = last - 1;  // the last line that holds a statement
    const auto cut = [&](const std::string& what) { return Fail(end, "the file ends " + what + ": it is cut short"); };
    // Needs the item that was still open when the walk ended, so Run must call this before its
    // last EndItem.
    if (current_ >= 0) {
        const SourceItem& item = source_->items[static_cast<std::size_t>(current_)];
        // motionEndLine lies past `end` only when nothing but blank lines follows the motion
        // block. With NumChannels 9, two channels and then the end of the text, the file is
        // refused; the same two channels followed by another statement pass.
        if (item.motionLine != NoLine && item.motionEndLine > end &&
            item.channels.size() < static_cast<std::size_t>(declaredChannels_))
            return cut("after " + std::to_string(item.channels.size()) + " of the " +
                       std::to_string(declaredChannels_) + " channels that NumChannels declares (line " +
                       std::to_string(item.numChannelsLine + 1) + ")");
        const std::string_view declaration = FirstWord(L(item.declarationLine));
        const char* nameLine = declaration == "AddLight"    ? "LightName"
                               : declaration == "AddCamera" ? "CameraName"
                               : declaration == "AddBone"   ? "BoneName"
                                                            : nullptr;
        // Only a declaration that is the last statement counts as cut. An item that lacks its name
        // line but has other lines after it is accepted.
        if (nameLine && item.declarationLine == end)
            return cut("after " + std::string(declaration) + ", before its " + nameLine + " line");
    }
    std::string_view words[3];
    // Room for three words lets the test below tell a line of exactly two words from a longer one.
    const std::size_t count = WordsInto(L(end), words, 3);
    if (count == 2 && words[1] == "(envelope)")
        return cut("after " + std::string(words[0]) + " (envelope), before its { Envelope block");
    if (count >= 1 && words[0] == "DefineView") return cut("after DefineView, before the view's settings");
    return true;
}

// Runs once every item is known: sets the parent and target links, turns places into identifiers,
// then drops the references that name no item.
bool Reader::Resolve() {
    std::size_t failed = 0;
    // All links are passed in one call. When it fails, `failed` is the index of the offending
    // entry, valid for links_ and linkLines_ alike.
    const LinkResult result = scene_.SetLinks(links_, failed);
    if (result != LinkResult::Done) {
        const ItemLink& link = links_[failed];
        const std::uint32_t line = linkLines_[failed];
        const char* what = link.target ? "TargetItem" : "ParentItem";
        if (result == LinkResult::UnknownLink)
            return Fail(line, std::string(what) + " names no item of the scene (" +
                                       FormatHex32(link.link, false) + ")");
        if (!link.target) {
            // A cycle of parents alone, or one through a target?
            std::unordered_map<SceneItemId, SceneItemId> parents;
            for (const ItemLink& other : links_)
                if (!other.target) parents[other.item] = other.link;
            // Climbs from the refused parent towards the root. If A is placed under B and B under
            // A, the climb from B reaches A and the cycle consists of parents alone. The step
            // limit ends the climb when it runs into a cycle that does not contain this item.
            SceneItemId up = link.link;
            for (std::size_t steps = 0; up != 0 && up != link.item && steps <= parents.size(); ++steps) {
                auto found = parents.find(up);
                up = found == parents.end() ? 0 : found->second;
            }
            if (up == link.item) return Fail(line, "ParentItem makes a parent cycle");
            return Fail(line, "ParentItem puts the item under one that aims at it or at an item under it");
        }
        return Fail(line, "TargetItem makes the item aim at itself or at an item placed under it");
    }
    // Ordinal references name the item at that place within its kind.
    std::vector<SceneItemId> byKind[4];
    // Each kind's list is gathered at its first reference, in scene order. For a kind with three
    // items, place 2 becomes the identifier of the third, while place 5 becomes 0, which stands
    // for no item.
    for (SourceReference& reference : source_->references) {
        if (reference.form == ReferenceForm::Hex) continue;
        std::vector<SceneItemId>& items = byKind[static_cast<unsigned>(reference.kind) - 1];
        if (items.empty())
            for (SceneItemId id = scene_.FirstItem(reference.kind); id != 0; id = scene_.NextItem(id))
                items.push_back(id);
        reference.item = reference.item < items.size() ? items[reference.item] : 0;
    }
    // Must come before the list is thinned out below, because goalLines_ holds indexes into it. A
    // goal that names nothing stops the reading; the other references are merely dropped.
    for (std::uint32_t index : goalLines_) {
        const SourceReference& reference = source_->references[index];
        if (scene_.FindItem(reference.item) == nullptr)
            return Fail(reference.line, "GoalObject names no item of the scene");
    }
    // Drop the references that name nothing.
    std::vector<SourceReference> kept;
    kept.reserve(source_->references.size());
    for (const SourceReference& reference : source_->references)
        if (scene_.FindItem(reference.item) != nullptr) kept.push_back(reference);
    source_->references = std::move(kept);
    return true;
}

// Reads the whole text in a fixed order: index, header, statements, the test for a cut file,
// links, and last the comparison values for a later save.
bool Reader::Run(Scene& sceneOut, LwsDocument& documentOut) {
    if (source_->text.size() > MaxTextSize) return Fail(0, "the file is too large");
    // The lines must be indexed before the cursor is made, and the size checked before either,
    // since offsets have 32 bits.
    source_->lines = LineIndex(source_->text);
    cursor_ = LineCursor(source_->text, source_->lines);
    const LineEnd firstEnd = source_->lines.empty() ? LineEnd::None : cursor_.End(0);
    // New lines take the form of the first line's end, with CR LF in place of a lone CR. If the
    // first line has no end, the default stays.
    if (firstEnd != LineEnd::None) source_->defaultEnd = firstEnd == LineEnd::Cr ? LineEnd::CrLf : firstEnd;
    if (!Header()) return false;
    // Without any scene setting before the items, the header is the first three lines, or fewer in
    // a shorter file.
    source_->headerEndLine = LineCount() >= 3 ? 3 : LineCount();
    for (std::uint32_t i = 2; i < LineCount(); ++i)
        if (!Statement(i)) return false;
    if (!CutShort()) return false;
    // Every key at the current time, and the frame a save writes, need it finite.
    if (!std::isfinite(currentFrame_ / fps_))
        return Fail(source_->currentFrameLine, "CurrentFrame " + FormatNumber(currentFrame_) + " at " +
                                                   FormatNumber(fps_) +
                                                   " frames per second gives a current time that is not finite");
    EndItem(LineCount());
    // The items end where the last block ends. Without items, that is the first statement that
    // belongs after them, or else the end of the file.
    source_->itemsEndLine = !source_->items.empty()     ? source_->items.back().endLine
                            : firstSceneEnd_ != NoLine ? firstSceneEnd_
                                                       : LineCount();
    source_->viewInsertLine = viewInsert_ != NoLine ? viewInsert_ : LineCount();
    if (!Resolve()) return false;

    scene_.framesPerSecond = fps_;
    // Frame 45 at 30 frames per second is the time 1.5. The quotient was found finite above.
    scene_.currentTime = currentFrame_ / fps_;
    // A file without view settings leaves the scene the views it started with, and readViews
    // records whichever apply.
    if (sawView_) scene_.views = views_;
    source_->readViews = scene_.views;
    const Scene& read = scene_;
    std::size_t kept = 0;
    source_->itemsById.reserve(source_->items.size());
    for (std::uint32_t i = 0; i < source_->items.size(); ++i) {
        SourceItem& sourceItem = source_->items[i];
        source_->itemsById.emplace_back(sourceItem.id, i);
        const Item* item = read.FindItem(sourceItem.id);
        if (item == nullptr) continue;
        // Taken after Resolve, because the snapshot includes the parent and the target, which are
        // set only there.
        sourceItem.loaded = OwnedValues::Of(*item);
        ++kept;
    }
    // Sorted by identifier, while the second number of each pair still leads to the item's entry
    // in file order.
    std::sort(source_->itemsById.begin(), source_->itemsById.end());
    // Building the scene must not look like editing it. The base is taken after the changes are
    // forgotten, so that it stands for the state just read.
    scene_.ForgetChanges();
    source_->changeBase = scene_.ChangeBase();
    // True when every item of the file is in the scene and the scene has no others.
    source_->itemsAsRead = kept == source_->items.size() && kept == scene_.ItemCount();

    sceneOut = std::move(scene_);
    documentOut = LwsDocument(std::move(source_));
    return true;
}

}  // namespace

// Copies the text, because the document keeps its own buffer. `fileName` only appears in messages;
// no file is opened.
bool ReadLwsText(std::string_view text, const std::string& fileName, Scene& scene, LwsDocument& document,
                 LwsError& error) {
    Reader reader(std::string(text), fileName, error);
    return reader.Run(scene, document);
}

bool ReadLwsFile(const std::string& path, Scene& scene, LwsDocument& document, LwsError& error) {
    // Opened at its end so that tellg gives the size, and in binary so that the line ends arrive
    // as they are in the file.
    std::ifstream file(SystemPath(path), std::ios::binary | std::ios::ate);
    if (!file) {
        error = {path, 0, "cannot open the file"};
        return false;
    }
    // Read at its size straight into the buffer the document keeps.
    const std::streamoff size = file.tellg();
    std::string text;
    // An empty file skips the read and goes on to the reader, which reports it as empty.
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        file.seekg(0);
        file.read(text.data(), size);
        // Cuts the buffer to the bytes that arrived. A file that has become shorter since its size
        // was taken would otherwise leave zero bytes at the end of the text.
        text.resize(static_cast<std::size_t>(file.gcount()));
    }
    // A failed tellg gives -1. A read that merely reaches the end early does not set the bad
    // state, so it is accepted with the shorter text.
    if (size < 0 || file.bad()) {
        error = {path, 0, "cannot read the file"};
        return false;
    }
    Reader reader(std::move(text), path, error);
    return reader.Run(scene, document);
}

}  // namespace qxhost
