// The reader's index of a scene file: its text, its lines and where each
// value the model owns was read from. Private to qxhost/lws.
//
// Only positions are kept; the writer parses an owned line again when it
// needs the value as read, so an unchanged value keeps its text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qxhost/lws/LwsDocument.h"
#include "qxhost/lws/LwsItemStatements.h"
#include "qxhost/lws/LwsText.h"
#include "qxhost/scene/ItemIdentifier.h"
#include "qxhost/scene/View.h"

namespace qxhost {

namespace lws {

inline constexpr std::uint32_t NoLine = 0xFFFFFFFF;

// A statement: its line and the column where its keyword starts (not 0
// when Layout glued it to the statement before).
struct StatementRef {
    std::uint32_t line = NoLine;
    std::uint32_t column = 0;
    bool Present() const { return line != NoLine; }
};

// An envelope behaviour as read, in one byte. One outside a byte's range
// equals no value, which only sends its envelope to the full comparison
// with its lines.
class ReadBehavior {
public:
    ReadBehavior(int value = 0) : value_(value >= -127 && value <= 127 ? static_cast<std::int8_t>(value) : Unknown) {}
    bool operator==(int value) const { return value_ != Unknown && value_ == value; }

private:
    static constexpr std::int8_t Unknown = -128;
    std::int8_t value_;
};

struct SourceChannel {
    int number = 0;
    std::uint32_t openLine = 0;   // `{ Envelope`, after `Channel N`
    std::uint32_t closeLine = 0;  // its `}`
    // The behaviours the envelope was read with: with them and keys that
    // have not changed (Envelope::KeysMayHaveChanged) its lines stand.
    ReadBehavior preBehavior, postBehavior;

    std::uint32_t ChannelLine() const { return openLine - 1; }
};

// An item's channels in file order: a run in the document's ChannelStore.
class ChannelRun {
public:
    const SourceChannel* begin() const { return data_; }
    const SourceChannel* end() const { return data_ + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    friend class ChannelStore;
    SourceChannel* data_ = nullptr;
    std::uint32_t count_ = 0;
};

// The channels of every item of a file, each item's run in one piece, in
// chunks: a run that outgrows the room left in its chunk moves to a new
// one, so no item's channels take a heap block of their own. Runs stay
// where they are once the next one starts.
class ChannelStore {
public:
    void Append(ChannelRun& run, const SourceChannel& channel) {
        const bool atEnd = run.count_ == 0 || run.data_ + run.count_ == next_;
        if (!atEnd || next_ == limit_) Move(run);
        if (run.count_ == 0) run.data_ = next_;
        *next_++ = channel;
        ++run.count_;
    }

private:
    std::vector<std::unique_ptr<SourceChannel[]>> chunks_;
    SourceChannel* next_ = nullptr;   // first free place in the last chunk
    SourceChannel* limit_ = nullptr;  // its end
    std::size_t nextChunk_ = 64;

    // Moves the run to a new chunk (64 channels, doubling up to 4,096),
    // with room for it to grow.
    void Move(ChannelRun& run) {
        const std::size_t size = std::max<std::size_t>(2 * (run.count_ + std::size_t{1}), nextChunk_);
        nextChunk_ = std::min<std::size_t>(nextChunk_ * 2, 4096);
        chunks_.push_back(std::make_unique<SourceChannel[]>(size));
        SourceChannel* fresh = chunks_.back().get();
        std::copy(run.begin(), run.end(), fresh);
        run.data_ = fresh;
        next_ = fresh + run.count_;
        limit_ = fresh + size;
    }
};

struct SourceHandler {
    std::uint32_t pluginLine = 0;          // `Plugin ItemMotionHandler N SERVER`
    std::uint32_t endLine = 0;             // `EndPlugin`
    std::uint32_t enabledLine = NoLine;    // `PluginEnabled 0` after it
    std::string server;
    bool enabled = true;
};

// A list most items never have: no heap block until the first element.
template <class T>
class RareList {
public:
    operator const std::vector<T>&() const { return list_ ? *list_ : Empty(); }
    typename std::vector<T>::const_iterator begin() const { return static_cast<const std::vector<T>&>(*this).begin(); }
    typename std::vector<T>::const_iterator end() const { return static_cast<const std::vector<T>&>(*this).end(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    void push_back(T value) {
        if (list_ == nullptr) list_ = std::make_unique<std::vector<T>>();
        list_->push_back(std::move(value));
    }

private:
    static const std::vector<T>& Empty() {
        static const std::vector<T> none;
        return none;
    }
    std::unique_ptr<std::vector<T>> list_;
};

// Where each owned statement of an item is (by slot), in two bytes a slot
// as a line offset within the item's block; the rare statement far down a
// long block or glued after another one (a column) sends them all to one
// full table.
class OwnedRefs {
public:
    explicit OwnedRefs(std::uint32_t declarationLine = 0) : base_(declarationLine) {}

    StatementRef operator[](int slot) const {
        if (far_) return far_[slot];
        const std::uint16_t offset = offsets_[slot];
        return offset == 0 ? StatementRef{} : StatementRef{base_ + offset, 0};
    }
    void Set(int slot, StatementRef ref) {
        if (!far_ && ref.column == 0 && ref.line > base_ && ref.line - base_ < 0xFFFF) {
            offsets_[slot] = static_cast<std::uint16_t>(ref.line - base_);
            return;
        }
        if (!far_) {
            auto table = std::make_unique<StatementRef[]>(OwnedStatementCount);
            for (int each = 0; each < OwnedStatementCount; ++each) table[each] = (*this)[each];
            far_ = std::move(table);
        }
        far_[slot] = ref;
    }

private:
    std::uint32_t base_;
    std::uint16_t offsets_[OwnedStatementCount]{};  // 0: absent (the declaration's own line)
    std::unique_ptr<StatementRef[]> far_;
};

// An item's owned values as loaded: most items have only a parent (or not
// even that), the rest default, so the whole set is kept only when more
// is set. Compared with OwnedValues as OwnedValues compare.
class LoadedValues {
public:
    LoadedValues() = default;
    // Implicit: the reader assigns the values it read.
    LoadedValues(const OwnedValues& values) : parent_(values.parent) {
        if (!(values == OnlyParent(values.parent))) full_ = std::make_unique<OwnedValues>(values);
    }
    bool operator==(const OwnedValues& values) const {
        return full_ ? *full_ == values : OnlyParent(parent_) == values;
    }

private:
    static OwnedValues OnlyParent(SceneItemId parent) {
        OwnedValues values;
        values.parent = parent;
        return values;
    }
    SceneItemId parent_ = 0;
    std::unique_ptr<OwnedValues> full_;
};

struct SourceItem {
    SceneItemId id = 0;
    std::uint32_t declarationLine = 0;
    // First line after the item's own block: the next declaration or the
    // first scene-level statement after it.
    std::uint32_t endLine = 0;
    std::uint32_t nameLine = NoLine;  // LightName / CameraName / BoneName
    std::uint32_t motionLine = NoLine;       // ObjectMotion ...
    std::uint32_t numChannelsLine = NoLine;
    std::uint32_t motionEndLine = NoLine;    // first line after the last channel
    ChannelRun channels;
    // The owned statements by slot (LwsItemStatements.h); the last one of
    // each counts.
    OwnedRefs owned;
    RareList<SourceHandler> handlers;
    // Owned statements given again later in the block: these earlier ones
    // go when the statement is rewritten.
    RareList<std::pair<int, StatementRef>> superseded;  // (slot, statement)
    // The item's owned values as loaded. While the item still holds them
    // (and the scene the same items) its owned lines stand as read, so a
    // save compares these instead of parsing the lines again.
    LoadedValues loaded;
};

// How a reference that the model does not own names an item, so that it
// can follow the item's number in a saved file.
enum class ReferenceForm : std::uint8_t {
    Hex,        // identifier in hexadecimal (GoalObject in v4+, ExcludeLight)
    Ordinal1,   // 1-based object ordinal (GoalObject, MorphTarget in v3/v4)
    Ordinal0,   // 0-based ordinal within the kind (CurrentObject ...)
};

struct SourceReference {
    std::uint32_t line = 0;
    std::uint32_t column = 0;  // of the value word
    std::uint32_t length = 0;  // of the value word
    ReferenceForm form = ReferenceForm::Hex;
    ItemKind kind = ItemKind::Object;  // ordinals: the kind counted
    bool upper = false;                // Hex: upper-case digits
    SceneItemId item = 0;              // the item it names
};

struct SourceView {
    int number = 0;
    std::uint32_t defineLine = 0;
    std::uint32_t lastLine = 0;  // last of its view lines
    std::uint32_t typeLine = NoLine, aimpointLine = NoLine, rotationLine = NoLine, zoomLine = NoLine;
};

// A list that grows a chunk at a time: growing never holds two copies and
// leaves no spare room beyond the last chunk, and elements never move.
template <class T, std::size_t ChunkSize = 256>
class ChunkedList {
public:
    template <class List, class Element>
    class Iterator {
    public:
        Iterator(List* list, std::size_t index) : list_(list), index_(index) {}
        Element& operator*() const { return (*list_)[index_]; }
        Element* operator->() const { return &(*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        List* list_;
        std::size_t index_;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t index) { return chunks_[index / ChunkSize][index % ChunkSize]; }
    const T& operator[](std::size_t index) const { return chunks_[index / ChunkSize][index % ChunkSize]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void push_back(T value) {
        if (size_ % ChunkSize == 0) chunks_.push_back(std::make_unique<T[]>(ChunkSize));
        (*this)[size_] = std::move(value);
        ++size_;
    }
    Iterator<ChunkedList, T> begin() { return {this, 0}; }
    Iterator<ChunkedList, T> end() { return {this, size_}; }
    Iterator<const ChunkedList, const T> begin() const { return {this, 0}; }
    Iterator<const ChunkedList, const T> end() const { return {this, size_}; }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace lws

struct LwsSource {
    int version = 5;
    std::string text;
    lws::LineIndex lines;
    lws::LineEnd defaultEnd = lws::LineEnd::Lf;

    // Scene values: the last line of each.
    std::uint32_t firstFrameLine = lws::NoLine, lastFrameLine = lws::NoLine;
    std::uint32_t previewFirstLine = lws::NoLine, previewLastLine = lws::NoLine;
    std::uint32_t currentFrameLine = lws::NoLine, fpsLine = lws::NoLine;
    // Where new scene values go: after the last scene value line of the
    // header, or after the header.
    std::uint32_t headerEndLine = 3;

    lws::ChunkedList<lws::SourceItem> items;  // in file order
    lws::ChannelStore channels;                // the items' channels
    std::vector<lws::SourceReference> references;
    std::vector<lws::SourceView> views;
    // The views the model started with (as read, or the empty scene's when
    // the file defines none).
    std::vector<View> readViews;
    // First line of the scene-level statements after the items (where new
    // items go when no later declaration follows), or the line count.
    std::uint32_t itemsEndLine = 0;
    // Where views go when the file defines none: before the grid and
    // current-item lines after the items, or at the end.
    std::uint32_t viewInsertLine = 0;

    // The scene as read: its Scene::ChangeBase, and whether it held exactly
    // the items above. While both still hold, only the items the scene
    // marks as changed can need edits.
    std::uint64_t changeBase = 0;
    bool itemsAsRead = false;
    // (id, index in `items`) by id.
    std::vector<std::pair<SceneItemId, std::uint32_t>> itemsById;

    // The index in `items` of the item `id`, or -1.
    std::ptrdiff_t IndexOfItem(SceneItemId id) const {
        auto found = std::lower_bound(itemsById.begin(), itemsById.end(), std::make_pair(id, std::uint32_t{0}));
        return found != itemsById.end() && found->first == id ? static_cast<std::ptrdiff_t>(found->second) : -1;
    }

    // One line out of order; walks in order go through a LineCursor.
    std::string_view Line(std::uint32_t index) const {
        return lines.Text(text, index);
    }

    // The line that closes the block opened at `open`, counting `{` and `}`
    // by the first non-blank character of each line; `limit` when the block
    // is not closed before it.
    std::uint32_t BlockClose(std::uint32_t open, std::uint32_t limit) const {
        lws::LineCursor cursor(text, lines);
        int depth = 0;
        for (std::uint32_t i = open; i < limit; ++i) {
            const std::string_view line = cursor.Text(i);
            const std::size_t first = SkipBlanks(line);
            if (first == line.size()) continue;
            if (line[first] == '{') ++depth;
            else if (line[first] == '}' && --depth <= 0) return i;
        }
        return limit;
    }

    // The `EndPlugin` line of the plug-in block opened at `plugin`, or
    // `limit` when there is none before it.
    std::uint32_t PluginEnd(std::uint32_t plugin, std::uint32_t limit) const {
        lws::LineCursor cursor(text, lines);
        for (std::uint32_t i = plugin + 1; i < limit; ++i) {
            std::string_view line = cursor.Text(i);
            line.remove_prefix(SkipBlanks(line));
            while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
            if (line == "EndPlugin") return i;
        }
        return limit;
    }
};

}  // namespace qxhost
