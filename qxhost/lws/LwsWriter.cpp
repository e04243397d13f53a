/*
 * Turns a Scene back into scene file text by editing the text it was read from, so that what did
 * not change keeps its wording. A save builds one Writer, whose passes over scene values, items,
 * references and views compare the scene with the lines LwsSource points at and collect edits in a
 * shared LinePatch, applied once at the end. Edits name lines by their number in the source text,
 * so no pass shifts the lines another one uses. While the scene is still the one that was read,
 * its change marks pick the items to compare; otherwise all are walked. An empty document is
 * written whole instead.
 */
#include "qxhost/lws/LwsWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/lws/LwsBlocks.h"
#include "qxhost/lws/LwsItemStatements.h"
#include "qxhost/lws/LwsKeyLine.h"
#include "qxhost/lws/LwsKeywords.h"
#include "qxhost/lws/LwsLinePatch.h"
#include "qxhost/lws/LwsNumbering.h"
#include "qxhost/lws/LwsSource.h"
#include "qxhost/lws/LwsText.h"

namespace qxhost {

namespace {

using namespace lws;

// One save of one scene: edits_ fills up over the passes and is never cleared, so each save needs
// a Writer of its own.
class Writer {
public:
    // Keeps references to both arguments, so the scene and the source must outlive the Writer.
    Writer(const Scene& scene, const LwsSource& source, bool compareAll)
        : scene_(scene), source_(source), numbering_(scene, source.version), compareAll_(compareAll) {}

    std::string Run();
    // The saved text as a view: of the source's own text when nothing
    // changed (no copy), else of `edited`, which holds it.
    std::string_view Run(std::string& edited);

private:
    // Each item's lines are read in order: one cursor finds them.
    std::string_view L(std::uint32_t line) const { return cursor_.Text(line); }
    // Line numbers are 32-bit throughout, with NoLine as the mark for an absent line.
    std::uint32_t LineCount() const { return static_cast<std::uint32_t>(source_.lines.size()); }

    // Replaces the statement at `ref` (from its column to the line's end).
    void ReplaceStatement(const StatementRef& ref, const std::string& text) {
        // The text before the column is another statement glued to the front of the line, so it
        // has to survive. With column 0 the prefix is empty and the whole line is replaced.
        edits_.Replace(ref.line, std::string(L(ref.line).substr(0, ref.column)) + text);
    }
    // Deletes the line only when the statement starts it; otherwise the line is cut at the column
    // and the statement in front of it stays.
    void RemoveStatement(const StatementRef& ref) {
        if (ref.column == 0) edits_.Delete(ref.line);
        else edits_.Replace(ref.line, std::string(L(ref.line).substr(0, ref.column)));
    }

    void SceneValues();
    void Views();
    void Items();
    void ChangedItems();
    void NewItems();
    void ItemEdits(const SourceItem& sourceItem, const Item& item, bool sameItems);
    void Motion(const SourceItem& sourceItem, const Item& item);
    void EnvelopeEdits(const SourceChannel& sourceChannel, const Channel& channel);
    void Statements(const SourceItem& sourceItem, const Item& item);
    void Handlers(const SourceItem& sourceItem, const Item& item);
    void References();
    std::uint32_t InsertionLine(const SourceItem& sourceItem, int rank) const;

    // These two come before numbering_ and cursor_ because members are initialised in declaration
    // order and cursor_ is built from source_.
    const Scene& scene_;
    const LwsSource& source_;
    // Built once from the scene being saved and the file's version. Links, references and new item
    // blocks all take their numbers from it, so they agree with one another.
    FileNumbering numbering_;
    // Walk every item and parse every owned line, instead of trusting the
    // scene's change marks and the values as loaded.
    bool compareAll_;
    // Collects edits by source line number. Where several insertions share a line, the order of
    // the calls matters: see the key count in EnvelopeEdits and the added handlers in Handlers.
    LinePatch edits_;
    // Mutable because finding a line moves the cursor, even from const methods such as
    // InsertionLine. The views it returns point into the source text, not into the cursor, so they
    // stay valid after it moves on.
    mutable LineCursor cursor_{source_.text, source_.lines};
};

// Compares the frame ranges, current time and frame rate with their lines. Lines that differ are
// replaced in place; values without a line are gathered in `added` and go in together at the end
// of the header.
void Writer::SceneValues() {
    std::vector<std::string> added;
    // Handles one whole-number value. A line whose number parses to the current value keeps its
    // text; one that is too short, does not parse or differs is rewritten.
    auto integer = [&](std::uint32_t line, const char* keyword, int value) {
        int read = 0;
        if (line != NoLine) {
            const std::vector<std::string_view> words = Words(L(line));
            if (words.size() >= 2 && ParseInt(words[1], read) && read == value) return;
            edits_.Replace(line, std::string(keyword) + " " + IntText(value));
            return;
        }
        // Absent lines read as the empty scene's values.
        const Scene empty;
        // The last branch stands for PreviewLastFrame, so a further keyword passed to `integer`
        // needs a case of its own here or it would be compared with the wrong default.
        const int fallback = std::string_view(keyword) == "FirstFrame"          ? empty.renderFirst
                             : std::string_view(keyword) == "LastFrame"         ? empty.renderLast
                             : std::string_view(keyword) == "PreviewFirstFrame" ? empty.previewFirst
                                                                                : empty.previewLast;
        // A value equal to the default stays out of the file, since reading the file back gives
        // the same value without the line.
        if (value != fallback) added.push_back(std::string(keyword) + " " + IntText(value));
    };
    integer(source_.firstFrameLine, "FirstFrame", scene_.renderFirst);
    integer(source_.lastFrameLine, "LastFrame", scene_.renderLast);
    integer(source_.previewFirstLine, "PreviewFirstFrame", scene_.previewFirst);
    integer(source_.previewLastLine, "PreviewLastFrame", scene_.previewLast);

    // The values that hold when the file has no such lines: frame 0 at 30 frames a second. Where a
    // line is present its second word is used unchecked, so the reader must record only lines that
    // have one.
    double readFrame = 0, readFps = 30;
    if (source_.currentFrameLine != NoLine) ParseDouble(Words(L(source_.currentFrameLine))[1], readFrame);
    if (source_.fpsLine != NoLine) ParseDouble(Words(L(source_.fpsLine))[1], readFps);
    // The file stores a frame but the scene stores a time, so a new frame rate alone also makes
    // the frame line stale: one second is frame 30 at 30 frames a second but frame 25 at 25. That
    // is why both values must match.
    const bool timeKept = scene_.currentTime == readFrame / readFps && scene_.framesPerSecond == readFps;
    if (!timeKept) {
        const std::string text = "CurrentFrame " + FrameText(scene_);
        if (source_.currentFrameLine != NoLine) edits_.Replace(source_.currentFrameLine, text);
        else added.push_back(text);
    }
    if (scene_.framesPerSecond != readFps) {
        const std::string text = "FramesPerSecond " + FormatNumber(scene_.framesPerSecond);
        if (source_.fpsLine != NoLine) edits_.Replace(source_.fpsLine, text);
        else added.push_back(text);
    }
    if (!added.empty()) edits_.InsertBefore(source_.headerEndLine, added);
}

// Compares each view of the scene with the view of the same index in readViews, not with the
// file's lines. A file that defines no views therefore gains none while the scene still holds the
// views it started with.
void Writer::Views() {
    const std::vector<View>& read = source_.readViews;
    std::vector<std::string> appended;
    for (std::size_t number = 0; number < scene_.views.size(); ++number) {
        const View& view = scene_.views[number];
        // A view beyond those read has nothing to compare with, so all four values count as
        // changed.
        const View* before = number < read.size() ? &read[number] : nullptr;
        const bool typeSame = before != nullptr && before->type == view.type;
        const bool aimSame = before != nullptr && before->aimpoint == view.aimpoint;
        const bool rotationSame = before != nullptr && before->rotationDegrees == view.rotationDegrees;
        const bool zoomSame = before != nullptr && before->zoomFactor == view.zoomFactor;
        if (typeSame && aimSame && rotationSame && zoomSame) continue;
        // The file may define only some of the views, or define one twice; the loop has no break,
        // so the last definition of a number is the one edited.
        const SourceView* sourceView = nullptr;
        for (const SourceView& candidate : source_.views)
            if (candidate.number == static_cast<int>(number)) sourceView = &candidate;
        if (sourceView == nullptr) {
            // The file has no block for this view, so the whole view is written, including values
            // that did not change.
            AppendView(appended, view, number);
            continue;
        }
        std::vector<std::string> missing;
        // Edits one value of a view that the file defines: nothing when unchanged, the existing
        // line when there is one, else a new line collected in `missing`.
        auto apply = [&](bool same, std::uint32_t line, std::string text) {
            if (same) return;
            if (line != NoLine) edits_.Replace(line, std::move(text));
            else missing.push_back(std::move(text));
        };
        apply(typeSame, sourceView->typeLine, "ViewType " + IntText(view.type));
        apply(aimSame, sourceView->aimpointLine, "ViewAimpoint " + TripleText(view.aimpoint));
        apply(rotationSame, sourceView->rotationLine, "ViewRotation " + TripleText(view.rotationDegrees));
        apply(zoomSame, sourceView->zoomLine, "ViewZoomFactor " + FormatNumber(view.zoomFactor));
        // Added lines go right after the view's last line, so they stay within its definition and
        // ahead of the next view's.
        if (!missing.empty()) edits_.InsertBefore(sourceView->lastLine + 1, missing);
    }
    if (appended.empty()) return;
    // New views follow the last view of the file; with none there, they go to the place the reader
    // chose for them.
    const std::uint32_t at = source_.views.empty() ? source_.viewInsertLine : source_.views.back().lastLine + 1;
    edits_.InsertBefore(at, appended);
}

std::uint32_t Writer::InsertionLine(const SourceItem& sourceItem, int rank) const {
    std::uint32_t last = sourceItem.declarationLine;
    bool lastCounted = true;
    for (std::uint32_t i = sourceItem.declarationLine + 1; i < sourceItem.endLine; ++i) {
        const std::string_view text = L(i);
        const std::size_t first = SkipBlanks(text);
        // A blank line never becomes the insertion point itself, and a block that follows it is
        // not counted with the statement above.
        if (first == text.size()) {
            lastCounted = false;
            continue;
        }
        if (text[first] == '{' || text[first] == '}') {
            // A block belongs to the statement before it.
            const std::uint32_t close = std::min(source_.BlockClose(i, sourceItem.endLine), sourceItem.endLine - 1);
            if (lastCounted) last = close;
            i = close;
            continue;
        }
        // An ordinary statement takes one line; `end` moves further for a plug-in or the motion
        // block, so that nothing is inserted inside them.
        const std::string_view word = FirstWord(text, first);
        std::uint32_t end = i;
        int statementRank = StatementRank(word);
        if (word == "Plugin") {
            end = std::min(source_.PluginEnd(i, sourceItem.endLine), sourceItem.endLine - 1);
            // The `PluginEnabled` line applies to the plug-in just above it, so the two must not
            // be parted.
            if (end + 1 < sourceItem.endLine && FirstWord(L(end + 1)) == "PluginEnabled") ++end;
            const std::vector<std::string_view> words = Words(text);
            // Only ItemMotionHandler plug-ins are ranked. Others are stepped over as a whole and
            // never pull the insertion point past them.
            if (words.size() < 2 || words[1] != "ItemMotionHandler") statementRank = -1;
        } else if (i == sourceItem.motionLine && sourceItem.motionEndLine != NoLine) {
            // Steps over the channels in one go; motionEndLine is the line after the last channel,
            // so the block ends one before it.
            end = sourceItem.motionEndLine - 1;
        }
        // A negative rank marks a statement the ranking does not know; it is passed over without
        // moving the insertion point.
        lastCounted = statementRank >= 0 && statementRank <= rank;
        if (lastCounted) last = end;
        i = end;
    }
    return last + 1;
}

// Parses one envelope's lines again and edits only what differs from the channel. Keys are edited
// as a group, the count and the behaviours each on their own line. Motion calls it when the
// envelope may have changed, so finding no difference here is a normal outcome.
void Writer::EnvelopeEdits(const SourceChannel& sourceChannel, const Channel& channel) {
    // A Key line as read: its values for comparing and its words for reuse. The words are views
    // into the source text and stay valid when the vector moves its elements.
    struct SourceKey {
        std::uint32_t line;
        Key key;
        std::array<std::string_view, 10> words;
        std::size_t wordCount;
    };
    std::vector<SourceKey> keys;
    std::uint32_t countLine = NoLine, behaviorsLine = NoLine;
    // These stand when there is no Behaviors line, or one without exactly two values.
    int pre = BehaviorConstant, post = BehaviorConstant;
    std::string indent;
    for (std::uint32_t i = sourceChannel.openLine + 1; i < sourceChannel.closeLine; ++i) {
        const std::string_view text = L(i);
        const std::size_t first = SkipBlanks(text);
        if (first == text.size()) continue;
        // A nested block is skipped whole, so lines inside it are neither taken as keys nor
        // edited.
        if (text[first] == '{') {
            i = source_.BlockClose(i, sourceChannel.closeLine);
            continue;
        }
        std::array<std::string_view, 10> words;
        const std::size_t wordCount = WordsInto(text, words.data(), words.size());
        // The first line that is neither blank nor a block is taken as the key count, and its
        // indent is used for the lines written below.
        if (countLine == NoLine) {
            countLine = i;
            indent = std::string(text.substr(0, first));
            continue;
        }
        if (words[0] == "Key") {
            // WordsInto may report more words than the array holds, so the count is capped at ten:
            // `Key` and its nine numbers.
            SourceKey sourceKey{i, Key{}, words, std::min(wordCount, words.size())};
            double span = 0;
            // The reader took only Key lines of nine numbers.
            ParseKeyFields(words.data() + 1, sourceKey.key, span);
            // The span type is parsed as a double like the other fields, but the key stores it as
            // an integer.
            sourceKey.key.spanType = static_cast<int>(span);
            keys.push_back(std::move(sourceKey));
        } else if (words[0] == "Behaviors") {
            behaviorsLine = i;
            if (wordCount == 3) {
                ParseInt(words[1], pre);
                ParseInt(words[2], post);
            }
        }
    }
    const Envelope& envelope = channel.envelope;

    // Unchanged: the same keys in the file's order after sorting by time.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Stable, so keys at the same time stay in file order. Only `order` is sorted; `keys` stays in
    // file order, which the choice of the insertion line below relies on.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].key.time < keys[b].key.time; });
    bool keysSame = keys.size() == envelope.KeyCount();
    for (std::size_t k = 0; keysSame && k < order.size(); ++k)
        keysSame = SameKeyFields(keys[order[k]].key, envelope.KeyAt(k));
    // Compared apart from the keys, so changing a behaviour leaves the Key lines alone and the
    // other way round.
    const bool behaviorsSame = pre == envelope.preBehavior && post == envelope.postBehavior;
    if (keysSame && behaviorsSame) return;

    // No indent is known when the block has no count line or that line starts at the margin. New
    // lines then go two spaces deeper than the envelope's opening line.
    if (indent.empty()) indent = std::string(L(sourceChannel.openLine).substr(0, SkipBlanks(L(sourceChannel.openLine)))) + "  ";
    if (!keysSame) {
        // Keys that are still there keep their text; changed fields get the
        // shortest text of their new value.
        std::vector<std::string> lines;
        // Old and new keys are walked together by time. With old keys at 0, 1 and 2 and new ones
        // at 0, 1.5 and 2, the key at 0 matches, the one at 1 is passed over as gone, 1.5 gets a
        // new line and 2 matches again.
        std::size_t next = 0;  // into `order`
        for (std::size_t k = 0; k < envelope.KeyCount(); ++k) {
            const Key key = envelope.KeyAt(k);
            while (next < order.size() && keys[order[next]].key.time < key.time) ++next;
            if (next < order.size() && keys[order[next]].key.time == key.time) {
                const SourceKey& old = keys[order[next]];
                // Each old key is used at most once, so keys that share a time pair up one to one,
                // in order.
                ++next;
                if (SameKeyFields(old.key, key)) {
                    lines.emplace_back(L(old.line));
                    continue;
                }
                std::string line = indent + "Key";
                // Field f was read from word f + 1, since word 0 is `Key`. A number that did not
                // change is copied as the file spelled it.
                for (int f = 0; f < KeyFieldCount; ++f) {
                    line += " ";
                    if (SameNumber(KeyField(key, f), KeyField(old.key, f)) && static_cast<std::size_t>(f) + 1 < old.wordCount)
                        line += old.words[static_cast<std::size_t>(f) + 1];
                    else
                        line += KeyFieldText(key, f);
                }
                lines.push_back(std::move(line));
                continue;
            }
            lines.push_back(KeyLine(indent, key));
        }
        // The new run starts where the first old key stood. Without old keys it goes before the
        // Behaviors line, or before the closing brace when there is none.
        std::uint32_t at = keys.empty() ? (behaviorsLine != NoLine ? behaviorsLine : sourceChannel.closeLine)
                                        : keys.front().line;
        // All old Key lines go, even those whose text returns in `lines`, because inserted and
        // moved keys can change the order. Other lines between them are left as they are.
        for (const SourceKey& old : keys) {
            at = std::min(at, old.line);
            edits_.Delete(old.line);
        }
        // A missing count goes in first: in an empty block the keys go
        // before the same line.
        const std::string count = IntText(static_cast<long long>(envelope.KeyCount()));
        // Made before the keys are inserted, so that the count stands above them when both go to
        // the same line.
        if (countLine == NoLine) edits_.InsertBefore(sourceChannel.openLine + 1, indent + count);
        edits_.InsertBefore(at, lines);
        if (countLine != NoLine) {
            // Moving or editing keys without changing their number leaves the count line as it
            // was, unless it is not a single matching number.
            int readCount = -1;
            const std::vector<std::string_view> words = Words(L(countLine));
            if (words.size() != 1 || !ParseInt(words[0], readCount) ||
                readCount != static_cast<int>(envelope.KeyCount()))
                edits_.Replace(countLine, indent + count);
        }
    }
    if (!behaviorsSame) {
        const std::string text = indent + "Behaviors " + IntText(envelope.preBehavior) + " " + IntText(envelope.postBehavior);
        if (behaviorsLine != NoLine) edits_.Replace(behaviorsLine, text);
        else edits_.InsertBefore(sourceChannel.closeLine, text);
    }
}

// Brings an item's channels in line with the file: edits envelopes both sides have, then adds
// missing channels and corrects the channel count.
void Writer::Motion(const SourceItem& sourceItem, const Item& item) {
    if (sourceItem.motionLine == NoLine) {
        // An item without a motion block in the file gets one only once some channel holds a key;
        // empty channels alone are not written.
        bool keyed = false;
        for (std::size_t i = 0; i < item.ChannelCount(); ++i) keyed = keyed || !item.ChannelAt(i)->envelope.Empty();
        if (!keyed) return;
        std::vector<std::string> lines;
        AppendMotionBlock(lines, item);
        edits_.InsertBefore(InsertionLine(sourceItem, RankMotion), lines);
        return;
    }
    for (const SourceChannel& sourceChannel : sourceItem.channels) {
        const Channel* channel = item.FindChannel(sourceChannel.number);
        // A channel of the file that the item does not have is left as it stands.
        if (channel == nullptr) continue;
        const Envelope& envelope = channel->envelope;
        // Keys as read and behaviours as read: the file's lines stand.
        if (!envelope.KeysMayHaveChanged() && envelope.preBehavior == sourceChannel.preBehavior &&
            envelope.postBehavior == sourceChannel.postBehavior)
            continue;
        EnvelopeEdits(sourceChannel, *channel);
    }

    // Channels the file lacks: those that hold keys, and with a camera's
    // scale channel the other scale channels the file lacks. Every channel
    // of the file is one of the item's, so with as many there are none.
    if (item.ChannelCount() == sourceItem.channels.size()) return;
    // Sorted because the channels are kept in file order, which need not be numeric, while the
    // lookup is a binary search.
    std::vector<int> numbers;
    numbers.reserve(sourceItem.channels.size());
    for (const SourceChannel& sourceChannel : sourceItem.channels) numbers.push_back(sourceChannel.number);
    std::sort(numbers.begin(), numbers.end());
    auto inFile = [&](int number) { return std::binary_search(numbers.begin(), numbers.end(), number); };
    // True when a camera has keys in a scale channel, 6 to 8, that the file lacks. All missing
    // ones of the three are then written, even those without keys.
    bool cameraScale = false;
    for (int number = 6; number <= 8 && item.Kind() == ItemKind::Camera; ++number)
        cameraScale = cameraScale || (!inFile(number) && !item.FindChannel(number)->envelope.Empty());
    std::size_t added = 0;
    for (std::size_t i = 0; i < item.ChannelCount(); ++i) {
        const Channel& channel = *item.ChannelAt(i);
        if (inFile(channel.number)) continue;
        const bool wanted = !channel.envelope.Empty() || (cameraScale && channel.number >= 6 && channel.number <= 8);
        if (!wanted) continue;
        // A new channel goes before the first one in the file with a higher number, else after the
        // last. If the file has 0, 1, 2 and 5, channel 3 goes before channel 5 and channel 7 at
        // the end, and the count becomes 4 + 2 = 6.
        std::uint32_t at = sourceItem.motionEndLine;
        for (const SourceChannel& sourceChannel : sourceItem.channels)
            if (sourceChannel.number > channel.number) at = std::min(at, sourceChannel.ChannelLine());
        std::vector<std::string> lines;
        AppendChannelBlock(lines, channel);
        edits_.InsertBefore(at, lines);
        ++added;
    }
    if (added != 0)
        edits_.Replace(sourceItem.numChannelsLine,
                       "NumChannels " + IntText(static_cast<long long>(sourceItem.channels.size() + added)));
}

// Compares each owned statement of an item with its line by parsing the line again. The slot is
// the index both in OwnedStatements and in the item's OwnedRefs, so the two must keep the same
// order.
void Writer::Statements(const SourceItem& sourceItem, const Item& item) {
    for (int slot = 0; slot < OwnedStatementCount; ++slot) {
        const OwnedStatement& owned = OwnedStatements()[static_cast<std::size_t>(slot)];
        const StatementRef& ref = sourceItem.owned[slot];
        bool same = false, upper = false;
        if (ref.Present()) {
            std::array<std::string_view, 5> words;
            // Parsing starts at the statement's own column, past anything glued in front of it.
            const std::size_t wordCount = WordsInto(L(ref.line).substr(ref.column), words.data(), words.size());
            same = OwnedSame(item, owned, words.data(), std::min(wordCount, words.size()), numbering_, upper);
        }
        // Being the same also keeps superseded copies in place; they are removed only when the
        // statement that overrides them changes.
        if (same) continue;
        // A link to nothing is no line; other values are kept on their line
        // even at their default.
        const bool written = OwnedValueSet(item, owned) || (ref.Present() && owned.form != OwnedForm::Link);
        // Empty text means the statement is not to be in the file, which the branches below turn
        // into a removal, or into nothing when it was absent anyway.
        const std::string text = written ? OwnedText(item, owned, numbering_, upper) : std::string();
        if (ref.Present()) {
            if (text.empty()) RemoveStatement(ref);
            else ReplaceStatement(ref, text);
            // Earlier copies of the statement would speak again.
            for (const auto& [earlierSlot, earlier] : sourceItem.superseded)
                if (earlierSlot == slot) RemoveStatement(earlier);
        } else if (!text.empty()) {
            // The rank decides the place, so a new statement lands among its neighbours in the
            // block rather than at its end.
            edits_.InsertBefore(InsertionLine(sourceItem, owned.rank), text);
        }
    }
}

// Keeps the leading handlers whose servers match in order and rewrites the rest. With A, B, C in
// the file and A, C in the item, only A is kept: B and C are deleted and C is written again as the
// second handler.
void Writer::Handlers(const SourceItem& sourceItem, const Item& item) {
    const std::vector<SourceHandler>& read = sourceItem.handlers;
    const std::vector<MotionHandler>& now = item.MotionHandlers();
    std::size_t kept = 0;
    while (kept < read.size() && kept < now.size() && read[kept].server == now[kept].server) {
        const SourceHandler& handler = read[kept];
        // A kept handler differs only in being enabled, which is a single line after its block, so
        // the block itself is not touched.
        if (handler.enabled != now[kept].enabled) {
            if (handler.enabledLine != NoLine) {
                // Enabled is the state without a line, so switching a handler on removes the line
                // instead of writing a 1.
                if (now[kept].enabled) edits_.Delete(handler.enabledLine);
                else edits_.Replace(handler.enabledLine, "PluginEnabled 0");
            } else {
                // Must come before the insertion at the end of this method: when this is the last
                // kept handler, the added ones go to the same line and have to follow its
                // `PluginEnabled 0`.
                edits_.InsertBefore(handler.endLine + 1, "PluginEnabled 0");
            }
        }
        ++kept;
    }
    for (std::size_t i = kept; i < read.size(); ++i)
        edits_.DeleteRange(read[i].pluginLine, (read[i].enabledLine != NoLine ? read[i].enabledLine : read[i].endLine) + 1);
    // Nothing left to add: the item has only kept handlers, or none at all.
    if (kept == now.size()) return;
    std::vector<std::string> lines;
    for (std::size_t i = kept; i < now.size(); ++i) AppendHandler(lines, now[i], i);
    // Added handlers follow the last kept one with its enabled line. With none kept, the statement
    // ranks decide the place.
    const std::uint32_t at = kept > 0 ? (read[kept - 1].enabledLine != NoLine ? read[kept - 1].enabledLine
                                                                               : read[kept - 1].endLine) + 1
                                      : InsertionLine(sourceItem, RankPlugin);
    edits_.InsertBefore(at, lines);
}

// Channels and handlers are compared on each call, since they do not depend on how items are
// numbered. `sameItems` must be true only if the scene holds exactly the file's items.
void Writer::ItemEdits(const SourceItem& sourceItem, const Item& item, bool sameItems) {
    Motion(sourceItem, item);
    // With the items as loaded the numbering is as loaded, so values as
    // loaded still say what their lines say.
    if (compareAll_ || !sameItems || !(OwnedValues::Of(item) == sourceItem.loaded)) Statements(sourceItem, item);
    Handlers(sourceItem, item);
}

// Writes the blocks of items the file lacks, in the scene's order, keeping objects before lights
// before cameras as far as the file's own layout allows.
void Writer::NewItems() {
    std::unordered_set<SceneItemId> inFile;
    inFile.reserve(source_.items.size());
    for (const SourceItem& sourceItem : source_.items) inFile.insert(sourceItem.id);
    // The end of each kind's last block in the file (an object's with its
    // bones), and the first declaration of each kind.
    std::uint32_t kindEnd[3] = {NoLine, NoLine, NoLine};
    // Slots 0, 1 and 2 are objects, lights and cameras. Bones have no slot and count towards the
    // objects.
    std::uint32_t kindFirst[3] = {NoLine, NoLine, NoLine};
    std::unordered_map<SceneItemId, std::uint32_t> objectEnd;
    SceneItemId lastObject = 0;
    for (const SourceItem& sourceItem : source_.items) {
        const ItemKind kind = KindOf(sourceItem.id);
        if (kind == ItemKind::Bone) {
            // A bone's block extends its object's, so that a new object or a further bone goes
            // after the bones already there and does not part them from their object.
            if (lastObject != 0) objectEnd[lastObject] = sourceItem.endLine;
            kindEnd[0] = sourceItem.endLine;
            continue;
        }
        const unsigned slot = static_cast<unsigned>(kind) - 1;
        kindEnd[slot] = sourceItem.endLine;
        if (kindFirst[slot] == NoLine) kindFirst[slot] = sourceItem.declarationLine;
        if (kind == ItemKind::Object) {
            lastObject = sourceItem.id;
            objectEnd[lastObject] = sourceItem.endLine;
        }
    }
    auto placeOf = [&](ItemKind kind) {
        switch (kind) {
            case ItemKind::Object:
                if (kindEnd[0] != NoLine) return kindEnd[0];
                if (kindFirst[1] != NoLine) return kindFirst[1];
                if (kindFirst[2] != NoLine) return kindFirst[2];
                break;
            case ItemKind::Light:
                if (kindEnd[1] != NoLine) return kindEnd[1];
                if (kindFirst[2] != NoLine) return kindFirst[2];
                if (kindEnd[0] != NoLine) return kindEnd[0];
                break;
            case ItemKind::Camera:
                if (kindEnd[2] != NoLine) return kindEnd[2];
                if (kindEnd[1] != NoLine) return kindEnd[1];
                if (kindEnd[0] != NoLine) return kindEnd[0];
                break;
            case ItemKind::Bone: break;
        }
        return source_.itemsEndLine;
    };
    const int version = source_.version;
    for (const Item* item : scene_.ItemsInOrder()) {
        if (inFile.count(item->Id()) != 0) continue;
        std::uint32_t at = 0;
        if (item->Kind() == ItemKind::Bone) {
            // A bone whose object is new too has no place in the file yet; the loop writes it
            // right after that object's block below.
            if (inFile.count(item->Owner()) == 0) continue;  // written with its new object
            at = objectEnd[item->Owner()];
        } else {
            at = placeOf(item->Kind());
        }
        // The object goes in before its bones at the same line, so its bones follow it directly.
        edits_.InsertBefore(at, ItemBlock(*item, version, numbering_));
        if (item->Kind() == ItemKind::Object)
            for (const Item* bone : scene_.BonesOf(item->Id()))
                edits_.InsertBefore(at, ItemBlock(*bone, version, numbering_));
    }
}

// Updates item numbers in statements the model does not own. The item is looked up by its id in
// the scene, so a reference follows its item when other items are added or deleted and the
// numbering moves.
void Writer::References() {
    for (const SourceReference& reference : source_.references) {
        const std::string_view text = L(reference.line);
        const std::string_view word = text.substr(reference.column, reference.length);
        const Item* item = scene_.FindItem(reference.item);
        std::string value;
        if (item == nullptr) {
            // A goal, morph target or excluded light that is gone: drop the
            // line; a current item that is gone: the first of its kind.
            if (reference.form != ReferenceForm::Ordinal0) {
                edits_.Delete(reference.line);
                continue;
            }
            // A current item that already reads 0 needs no edit.
            int read = 0;
            if (ParseInt(word, read) && read == 0) continue;
            value = "0";
        } else if (reference.form == ReferenceForm::Hex) {
            const SceneItemId id = numbering_.FileId(item->Id());
            std::uint32_t read = 0;
            // Compared as a number, so the spelling of an identifier that still fits is kept; a
            // new one follows the letter case of the old.
            if (ParseHex32(word, read) && read == id) continue;
            value = FormatHex32(id, reference.upper);
        } else {
            // Ordinal counts from 0, so the item with ordinal 4 is written as 5 in the 1-based
            // form and as 4 in the 0-based one.
            const int number = static_cast<int>(numbering_.Ordinal(item->Id())) +
                               (reference.form == ReferenceForm::Ordinal1 ? 1 : 0);
            int read = 0;
            if (ParseInt(word, read) && read == number) continue;
            value = IntText(number);
        }
        // Only the value word is exchanged; what surrounds it on the line is carried over
        // unchanged.
        edits_.Replace(reference.line, std::string(text.substr(0, reference.column)) + value +
                                           std::string(text.substr(reference.column + reference.length)));
    }
}

// The short way through the items. It is valid only under the conditions Items checks, which also
// ensure that FindItem below finds each item.
void Writer::ChangedItems() {
    std::vector<std::uint32_t> order;
    order.reserve(scene_.ChangedItems().size());
    for (SceneItemId id : scene_.ChangedItems()) {
        const std::ptrdiff_t index = source_.IndexOfItem(id);
        // A marked id that is not among the file's items has no lines to edit and is skipped.
        if (index >= 0) order.push_back(static_cast<std::uint32_t>(index));
    }
    // In file order, as a walk over every item would make them.
    std::sort(order.begin(), order.end());
    for (std::uint32_t index : order) {
        const SourceItem& sourceItem = source_.items[index];
        ItemEdits(sourceItem, *scene_.FindItem(sourceItem.id), true);
    }
}

void Writer::Items() {
    // The scene this file was read into, with the items it read and no
    // other: only the items marked since the load can differ from their
    // lines.
    if (!compareAll_ && scene_.ChangeBase() == source_.changeBase && source_.itemsAsRead &&
        !scene_.ItemsAddedOrDeleted() && scene_.ItemCount() == source_.items.size()) {
        ChangedItems();
        return;
    }
    std::vector<const Item*> items;
    items.reserve(source_.items.size());
    std::size_t kept = 0;
    for (const SourceItem& sourceItem : source_.items) {
        // Items that are gone keep a null entry, so that the positions here and in source_.items
        // stay the same.
        items.push_back(scene_.FindItem(sourceItem.id));
        if (items.back() != nullptr) ++kept;
    }
    // Both comparisons are needed. If one of five items was deleted and another added, both counts
    // are still 5 but only 4 are kept, and the numbering may have moved.
    const bool sameItems = kept == source_.items.size() && kept == scene_.ItemCount();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SourceItem& sourceItem = source_.items[i];
        if (items[i] == nullptr) {
            // The end line is not part of the range; it already belongs to the next item or to the
            // scene.
            edits_.DeleteRange(sourceItem.declarationLine, sourceItem.endLine);
            continue;
        }
        ItemEdits(sourceItem, *items[i], sameItems);
    }
    // Every item of the scene is one of the file's: nothing new to write.
    if (kept != scene_.ItemCount()) NewItems();
}

// The view points either into `edited` or into the source. Comparing the addresses tells which,
// and spares a second copy of edited text.
std::string Writer::Run() {
    std::string edited;
    const std::string_view text = Run(edited);
    if (text.data() == edited.data()) return edited;
    return std::string(text);
}

// The result lives in `edited` or in the source, so the caller must keep both while using it.
// `edited` is left alone when there is nothing to change.
std::string_view Writer::Run(std::string& edited) {
    SceneValues();
    Items();
    References();
    Views();
    if (!edits_.Any()) return source_.text;
    edited = edits_.Apply(source_.text, source_.lines, source_.defaultEnd);
    return edited;
}

}  // namespace

// The document must be the one this scene was read with or a matching one: ids in the scene are
// looked up among its items.
std::string FormatLws(const Scene& scene, const LwsDocument& document) {
    if (document.Empty()) return FormatWholeScene(scene);
    Writer writer(scene, *document.Source(), false);
    return writer.Run();
}

// Passes compareAll, so neither the item change marks nor the loaded values cut the comparison
// short. Envelopes still go by KeysMayHaveChanged and their behaviours, as in Motion.
std::string FormatLwsComparingEveryLine(const Scene& scene, const LwsDocument& document) {
    if (document.Empty()) return FormatWholeScene(scene);
    Writer writer(scene, *document.Source(), true);
    return writer.Run();
}

// `text` and `saved` are declared outside the branches because the view must outlive the Writer;
// it refers to `text` or to the document's source. `error` is set only on failure.
bool WriteLwsFile(const std::string& path, const Scene& scene, const LwsDocument& document, LwsError& error) {
    std::string problem;
    std::string text;
    std::string_view saved;
    if (document.Empty()) {
        text = FormatWholeScene(scene);
        saved = text;
    } else {
        // An unchanged scene writes the text it was read from as it is,
        // without copying a file's worth of it first.
        Writer writer(scene, *document.Source(), false);
        saved = writer.Run(text);
    }
    // On failure the path and the two characters after it are cut from the problem, as LwsError
    // carries the path separately: for the path `a.lws`, `a.lws: disk full` is cut at 5 + 2 = 7
    // and leaves `disk full`.
    if (WriteFileAtomically(path, saved, &problem)) return true;
    // The write's "PATH: problem" as an error without a line.
    error = {path, 0, problem.substr(path.size() + 2)};
    return false;
}

}  // namespace qxhost
