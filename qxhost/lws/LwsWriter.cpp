#include "qxhost/lws/LwsWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qxhost/files/AtomicFile.h"
#include "qxhost/lws/LwsKeywords.h"
#include "qxhost/lws/LwsSource.h"
#include "qxhost/lws/LwsText.h"

namespace qxhost {

namespace {

using namespace lws;

std::string Int(long long value) { return std::to_string(value); }

// A name, path or server name as one line can hold it: line ends become
// blanks.
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string Triple3(const Triple& value) {
    return FormatDouble(value[0]) + " " + FormatDouble(value[1]) + " " + FormatDouble(value[2]);
}

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameKeyFields(const Key& a, const Key& b) {
    if (!SameNumber(a.value, b.value) || !SameNumber(a.time, b.time) || a.spanType != b.spanType) return false;
    for (std::size_t k = 0; k < a.params.size(); ++k)
        if (!SameNumber(a.params[k], b.params[k])) return false;
    return true;
}

std::string KeyLine(const std::string& indent, const Key& key) {
    std::string line = indent;
    line.append("Key ").append(FormatDouble(key.value)).append(" ").append(FormatDouble(key.time));
    line.append(" ").append(Int(key.spanType));
    for (double param : key.params) line.append(" ").append(FormatDouble(param));
    return line;
}

// Where the items are numbered in a file: the ordinal of each item within
// its kind (bones within their object), in scene order.
class Numbering {
public:
    Numbering(const Scene& scene, int version) : scene_(scene), version_(version) {
        std::uint32_t counts[3] = {0, 0, 0};
        for (const Item* item : scene.ItemsInOrder()) {
            if (item->Kind() == ItemKind::Bone) {
                ordinals_[item->Id()] = boneCounts_[item->Owner()]++;
            } else {
                ordinals_[item->Id()] = counts[static_cast<unsigned>(item->Kind()) - 1]++;
            }
        }
    }

    std::uint32_t Ordinal(SceneItemId id) const {
        auto found = ordinals_.find(id);
        return found == ordinals_.end() ? 0 : found->second;
    }

    // The identifier the saved file gives the item: the item's own from
    // version 4 on, its ordinals in version 3.
    SceneItemId FileId(SceneItemId id) const {
        if (version_ >= 4) return id;
        const Item* item = scene_.FindItem(id);
        if (item == nullptr) return id;
        if (item->Kind() == ItemKind::Bone) return MakeBoneId(Ordinal(id), Ordinal(item->Owner()));
        return MakeItemId(item->Kind(), Ordinal(id));
    }

private:
    const Scene& scene_;
    int version_;
    std::unordered_map<SceneItemId, std::uint32_t> ordinals_;
    std::unordered_map<SceneItemId, std::uint32_t> boneCounts_;
};

const char* MotionKeyword(ItemKind kind) {
    switch (kind) {
        case ItemKind::Object: return "ObjectMotion";
        case ItemKind::Light: return "LightMotion";
        case ItemKind::Camera: return "CameraMotion";
        case ItemKind::Bone: return "BoneMotion";
    }
    return "ObjectMotion";
}

bool ScaleKeyed(const Item& item) {
    for (int number = 6; number <= 8; ++number) {
        const Channel* channel = item.FindChannel(number);
        if (channel != nullptr && !channel->envelope.Empty()) return true;
    }
    return false;
}

// The channels a new motion block holds: the nine motion channels (six for
// a camera until its scale channels hold keys) and every further one.
std::vector<const Channel*> ChannelsToWrite(const Item& item) {
    std::vector<const Channel*> channels;
    const bool cameraWithoutScale = item.Kind() == ItemKind::Camera && !ScaleKeyed(item);
    for (std::size_t i = 0; i < item.ChannelCount(); ++i) {
        const Channel* channel = item.ChannelAt(i);
        if (cameraWithoutScale && channel->number >= 6 && channel->number <= 8) continue;
        channels.push_back(channel);
    }
    return channels;
}

void AppendChannelBlock(std::vector<std::string>& lines, const Channel& channel) {
    lines.push_back("Channel " + Int(channel.number));
    lines.push_back("{ Envelope");
    lines.push_back("  " + Int(static_cast<long long>(channel.envelope.KeyCount())));
    for (std::size_t k = 0; k < channel.envelope.KeyCount(); ++k)
        lines.push_back(KeyLine("  ", *channel.envelope.KeyAt(k)));
    lines.push_back("  Behaviors " + Int(channel.envelope.preBehavior) + " " + Int(channel.envelope.postBehavior));
    lines.push_back("}");
}

void AppendMotionBlock(std::vector<std::string>& lines, const Item& item) {
    const std::vector<const Channel*> channels = ChannelsToWrite(item);
    lines.push_back(MotionKeyword(item.Kind()));
    lines.push_back("NumChannels " + Int(static_cast<long long>(channels.size())));
    for (const Channel* channel : channels) AppendChannelBlock(lines, *channel);
}

std::string ParentText(const Item& item, const Numbering& numbering, bool upper) {
    return "ParentItem " + FormatHex32(numbering.FileId(item.Parent()), upper);
}

std::string TargetText(const Item& item, const Numbering& numbering, bool upper) {
    return "TargetItem " + FormatHex32(numbering.FileId(item.Target()), upper);
}

std::string ControllerText(int index, int kind) { return std::string(ControllerKeyword(index)) + " " + Int(kind); }

int ControllerOf(const Item& item, int index) {
    return item.controllers[static_cast<std::size_t>(index / 3)][static_cast<std::size_t>(index % 3)];
}

void AppendHandler(std::vector<std::string>& lines, const MotionHandler& handler, std::size_t index) {
    lines.push_back("Plugin ItemMotionHandler " + Int(static_cast<long long>(index + 1)) + " " + OneLine(handler.server));
    lines.push_back("EndPlugin");
    if (!handler.enabled) lines.push_back("PluginEnabled 0");
}

// A whole item block in the host's form, ending with an empty line.
std::vector<std::string> ItemBlock(const Item& item, int version, const Numbering& numbering) {
    std::vector<std::string> lines;
    const std::string id = version >= 4 ? FormatHex32(numbering.FileId(item.Id()), false) + " " : std::string();
    const std::string bareId = version >= 4 ? " " + FormatHex32(numbering.FileId(item.Id()), false) : std::string();
    switch (item.Kind()) {
        case ItemKind::Object:
            if (!item.objectPath.empty())
                lines.push_back("LoadObjectLayer " + Int(item.objectLayer) + " " + id + OneLine(item.objectPath));
            else
                lines.push_back("AddNullObject " + id + OneLine(item.name));
            break;
        case ItemKind::Light:
            lines.push_back("AddLight" + bareId);
            lines.push_back("LightName " + OneLine(item.name));
            break;
        case ItemKind::Camera:
            lines.push_back("AddCamera" + bareId);
            lines.push_back("CameraName " + OneLine(item.name));
            break;
        case ItemKind::Bone:
            lines.push_back("AddBone" + bareId);
            lines.push_back("BoneName " + OneLine(item.name));
            break;
    }
    AppendMotionBlock(lines, item);
    if (item.lockedChannels != 0) lines.push_back("LockedChannels " + Int(item.lockedChannels));
    for (int index = 0; index < ControllerCount; ++index)
        if (ControllerOf(item, index) != 0) lines.push_back(ControllerText(index, ControllerOf(item, index)));
    if (item.pivotPosition != Triple{}) lines.push_back("PivotPosition " + Triple3(item.pivotPosition));
    if (item.pivotRotationDegrees != Triple{}) lines.push_back("PivotRotation " + Triple3(item.pivotRotationDegrees));
    if (item.Parent() != 0) lines.push_back(ParentText(item, numbering, false));
    if (item.Target() != 0) lines.push_back(TargetText(item, numbering, false));
    for (std::size_t i = 0; i < item.motionHandlers.size(); ++i) AppendHandler(lines, item.motionHandlers[i], i);
    lines.emplace_back();
    return lines;
}

void AppendView(std::vector<std::string>& lines, const View& view, std::size_t number) {
    lines.push_back("DefineView " + Int(static_cast<long long>(number)));
    lines.push_back("ViewType " + Int(view.type));
    lines.push_back("ViewAimpoint " + Triple3(view.aimpoint));
    lines.push_back("ViewRotation " + Triple3(view.rotationDegrees));
    lines.push_back("ViewZoomFactor " + FormatDouble(view.zoomFactor));
}

std::string FrameText(const Scene& scene) {
    const double frame = scene.currentTime * scene.framesPerSecond;
    const double nearest = std::round(frame);
    if (std::isfinite(frame) && std::fabs(frame - nearest) <= 1e-6 * std::max(1.0, std::fabs(frame)) &&
        std::fabs(nearest) < 9e15)
        return FormatDouble(nearest == 0 ? 0.0 : nearest);
    return FormatDouble(frame);
}

// A scene that no file was read for, written whole as version 5.
std::string FormatWhole(const Scene& scene) {
    std::vector<std::string> lines = {"LWSC", "5", ""};
    lines.push_back("FirstFrame " + Int(scene.renderFirst));
    lines.push_back("LastFrame " + Int(scene.renderLast));
    lines.push_back("FrameStep 1");
    lines.push_back("PreviewFirstFrame " + Int(scene.previewFirst));
    lines.push_back("PreviewLastFrame " + Int(scene.previewLast));
    lines.push_back("PreviewFrameStep 1");
    lines.push_back("CurrentFrame " + FrameText(scene));
    lines.push_back("FramesPerSecond " + FormatDouble(scene.framesPerSecond));
    lines.emplace_back();
    const Numbering numbering(scene, 5);
    for (const Item* item : scene.ItemsInOrder()) {
        std::vector<std::string> block = ItemBlock(*item, 5, numbering);
        lines.insert(lines.end(), block.begin(), block.end());
    }
    lines.push_back("ViewConfiguration 0");
    for (std::size_t i = 0; i < scene.views.size(); ++i) AppendView(lines, scene.views[i], i);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The changes a save makes to the file's lines.
class Edits {
public:
    explicit Edits(std::size_t lineCount) : deleted_(lineCount, false) {}

    void Delete(std::uint32_t line) { deleted_[line] = true; }
    void DeleteRange(std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t i = begin; i < end; ++i) deleted_[i] = true;
    }
    void Replace(std::uint32_t line, std::string text) { replaced_[line] = std::move(text); }
    void InsertBefore(std::uint32_t line, std::string text) { inserted_[line].push_back(std::move(text)); }
    void InsertBefore(std::uint32_t line, const std::vector<std::string>& lines) {
        auto& list = inserted_[line];
        list.insert(list.end(), lines.begin(), lines.end());
    }
    bool Deleted(std::uint32_t line) const { return deleted_[line]; }
    bool Any() const {
        return !replaced_.empty() || !inserted_.empty() ||
               std::find(deleted_.begin(), deleted_.end(), true) != deleted_.end();
    }

    std::string Apply(const LwsSource& source) const {
        std::string out;
        out.reserve(source.text.size() + source.text.size() / 8);
        const std::string_view newline = LineEndText(source.defaultEnd);
        const std::uint32_t count = static_cast<std::uint32_t>(source.lines.size());
        // The last written line has no line end, or a lone CR: a new line
        // first completes it.
        bool open = false;
        std::string_view completion = newline;
        auto writeNew = [&](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                if (open) out += completion;
                out += line;
                out += newline;
                open = false;
            }
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            auto inserted = inserted_.find(i);
            if (inserted != inserted_.end()) writeNew(inserted->second);
            if (deleted_[i]) continue;
            auto replaced = replaced_.find(i);
            out += replaced != replaced_.end() ? std::string_view(replaced->second) : source.Line(i);
            out += LineEndText(source.lines[i].end);
            open = source.lines[i].end == LineEnd::None || source.lines[i].end == LineEnd::Cr;
            completion = source.lines[i].end == LineEnd::Cr ? std::string_view("\n") : newline;
        }
        auto tail = inserted_.find(count);
        if (tail != inserted_.end()) {
            const bool endedOpen = open || count == 0;
            writeNew(tail->second);
            // Keep a file that ended without a line end ending without one.
            if (endedOpen && count != 0 && out.size() >= newline.size()) out.resize(out.size() - newline.size());
        }
        return out;
    }

private:
    std::vector<bool> deleted_;
    std::unordered_map<std::uint32_t, std::string> replaced_;
    std::map<std::uint32_t, std::vector<std::string>> inserted_;
};

class Writer {
public:
    Writer(const Scene& scene, const LwsSource& source)
        : scene_(scene), source_(source), numbering_(scene, source.version), edits_(source.lines.size()) {}

    std::string Run();

private:
    std::string_view L(std::uint32_t line) const { return source_.Line(line); }
    std::uint32_t LineCount() const { return static_cast<std::uint32_t>(source_.lines.size()); }

    // Replaces the statement at `ref` (from its column to the line's end).
    void ReplaceStatement(const StatementRef& ref, const std::string& text) {
        edits_.Replace(ref.line, std::string(L(ref.line).substr(0, ref.column)) + text);
    }
    void RemoveStatement(const StatementRef& ref) {
        if (ref.column == 0) edits_.Delete(ref.line);
        else edits_.Replace(ref.line, std::string(L(ref.line).substr(0, ref.column)));
    }
    std::vector<std::string_view> StatementWords(const StatementRef& ref) const {
        return Words(L(ref.line), ref.column);
    }

    void SceneValues();
    void Views();
    void Items();
    void NewItems(const std::unordered_map<SceneItemId, std::size_t>& inFile);
    void ItemEdits(const SourceItem& sourceItem, const Item& item);
    void Motion(const SourceItem& sourceItem, const Item& item);
    void EnvelopeEdits(const SourceChannel& sourceChannel, const Channel& channel);
    void Statements(const SourceItem& sourceItem, const Item& item);
    void Handlers(const SourceItem& sourceItem, const Item& item);
    void References();
    std::uint32_t InsertionLine(const SourceItem& sourceItem, int rank) const;

    const Scene& scene_;
    const LwsSource& source_;
    Numbering numbering_;
    Edits edits_;
};

void Writer::SceneValues() {
    std::vector<std::string> added;
    auto integer = [&](std::uint32_t line, const char* keyword, int value) {
        int read = 0;
        if (line != NoLine) {
            const std::vector<std::string_view> words = Words(L(line));
            if (words.size() >= 2 && ParseInt(words[1], read) && read == value) return;
            edits_.Replace(line, std::string(keyword) + " " + Int(value));
            return;
        }
        // Absent lines read as the empty scene's values.
        const Scene empty;
        const int fallback = std::string_view(keyword) == "FirstFrame"          ? empty.renderFirst
                             : std::string_view(keyword) == "LastFrame"         ? empty.renderLast
                             : std::string_view(keyword) == "PreviewFirstFrame" ? empty.previewFirst
                                                                                : empty.previewLast;
        if (value != fallback) added.push_back(std::string(keyword) + " " + Int(value));
    };
    integer(source_.firstFrameLine, "FirstFrame", scene_.renderFirst);
    integer(source_.lastFrameLine, "LastFrame", scene_.renderLast);
    integer(source_.previewFirstLine, "PreviewFirstFrame", scene_.previewFirst);
    integer(source_.previewLastLine, "PreviewLastFrame", scene_.previewLast);

    double readFrame = 0, readFps = 30;
    if (source_.currentFrameLine != NoLine) ParseDouble(Words(L(source_.currentFrameLine))[1], readFrame);
    if (source_.fpsLine != NoLine) ParseDouble(Words(L(source_.fpsLine))[1], readFps);
    const bool timeKept = scene_.currentTime == readFrame / readFps && scene_.framesPerSecond == readFps;
    if (!timeKept) {
        const std::string text = "CurrentFrame " + FrameText(scene_);
        if (source_.currentFrameLine != NoLine) edits_.Replace(source_.currentFrameLine, text);
        else added.push_back(text);
    }
    if (scene_.framesPerSecond != readFps) {
        const std::string text = "FramesPerSecond " + FormatDouble(scene_.framesPerSecond);
        if (source_.fpsLine != NoLine) edits_.Replace(source_.fpsLine, text);
        else added.push_back(text);
    }
    if (!added.empty()) edits_.InsertBefore(source_.headerEndLine, added);
}

void Writer::Views() {
    const std::vector<View>& read = source_.readViews;
    std::vector<std::string> appended;
    for (std::size_t number = 0; number < scene_.views.size(); ++number) {
        const View& view = scene_.views[number];
        const View* before = number < read.size() ? &read[number] : nullptr;
        const bool typeSame = before != nullptr && before->type == view.type;
        const bool aimSame = before != nullptr && before->aimpoint == view.aimpoint;
        const bool rotationSame = before != nullptr && before->rotationDegrees == view.rotationDegrees;
        const bool zoomSame = before != nullptr && before->zoomFactor == view.zoomFactor;
        if (typeSame && aimSame && rotationSame && zoomSame) continue;
        const SourceView* sourceView = nullptr;
        for (const SourceView& candidate : source_.views)
            if (candidate.number == static_cast<int>(number)) sourceView = &candidate;
        if (sourceView == nullptr) {
            AppendView(appended, view, number);
            continue;
        }
        std::vector<std::string> missing;
        auto apply = [&](bool same, std::uint32_t line, std::string text) {
            if (same) return;
            if (line != NoLine) edits_.Replace(line, std::move(text));
            else missing.push_back(std::move(text));
        };
        apply(typeSame, sourceView->typeLine, "ViewType " + Int(view.type));
        apply(aimSame, sourceView->aimpointLine, "ViewAimpoint " + Triple3(view.aimpoint));
        apply(rotationSame, sourceView->rotationLine, "ViewRotation " + Triple3(view.rotationDegrees));
        apply(zoomSame, sourceView->zoomLine, "ViewZoomFactor " + FormatDouble(view.zoomFactor));
        if (!missing.empty()) edits_.InsertBefore(sourceView->lastLine + 1, missing);
    }
    if (appended.empty()) return;
    const std::uint32_t at = source_.views.empty() ? source_.viewInsertLine : source_.views.back().lastLine + 1;
    edits_.InsertBefore(at, appended);
}

std::uint32_t Writer::InsertionLine(const SourceItem& sourceItem, int rank) const {
    std::uint32_t last = sourceItem.declarationLine;
    bool lastCounted = true;
    for (std::uint32_t i = sourceItem.declarationLine + 1; i < sourceItem.endLine; ++i) {
        const std::string_view text = L(i);
        const std::size_t first = SkipBlanks(text);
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
        const std::string_view word = FirstWord(text, first);
        std::uint32_t end = i;
        int statementRank = StatementRank(word);
        if (word == "Plugin") {
            end = std::min(source_.PluginEnd(i, sourceItem.endLine), sourceItem.endLine - 1);
            if (end + 1 < sourceItem.endLine && FirstWord(L(end + 1)) == "PluginEnabled") ++end;
            const std::vector<std::string_view> words = Words(text);
            if (words.size() < 2 || words[1] != "ItemMotionHandler") statementRank = -1;
        } else if (i == sourceItem.motionLine && sourceItem.motionEndLine != NoLine) {
            end = sourceItem.motionEndLine - 1;
        }
        lastCounted = statementRank >= 0 && statementRank <= rank;
        if (lastCounted) last = end;
        i = end;
    }
    return last + 1;
}

void Writer::EnvelopeEdits(const SourceChannel& sourceChannel, const Channel& channel) {
    struct SourceKey {
        std::uint32_t line;
        Key key;
        std::array<std::string_view, 10> words;
        std::size_t wordCount;
    };
    std::vector<SourceKey> keys;
    std::uint32_t countLine = NoLine, behaviorsLine = NoLine;
    int pre = BehaviorConstant, post = BehaviorConstant;
    std::string indent;
    for (std::uint32_t i = sourceChannel.openLine + 1; i < sourceChannel.closeLine; ++i) {
        const std::string_view text = L(i);
        const std::size_t first = SkipBlanks(text);
        if (first == text.size()) continue;
        if (text[first] == '{') {
            i = source_.BlockClose(i, sourceChannel.closeLine);
            continue;
        }
        std::array<std::string_view, 10> words;
        const std::size_t wordCount = WordsInto(text, words.data(), words.size());
        if (countLine == NoLine) {
            countLine = i;
            indent = std::string(text.substr(0, first));
            continue;
        }
        if (words[0] == "Key") {
            SourceKey sourceKey{i, Key{}, words, std::min(wordCount, words.size())};
            double span = 0;
            double* fields[9] = {&sourceKey.key.value, &sourceKey.key.time, &span,
                                 &sourceKey.key.params[0], &sourceKey.key.params[1], &sourceKey.key.params[2],
                                 &sourceKey.key.params[3], &sourceKey.key.params[4], &sourceKey.key.params[5]};
            for (int k = 0; k < 9 && static_cast<std::size_t>(k) + 1 < sourceKey.wordCount; ++k)
                ParseDouble(words[static_cast<std::size_t>(k) + 1], *fields[k]);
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
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].key.time < keys[b].key.time; });
    bool keysSame = keys.size() == envelope.KeyCount();
    for (std::size_t k = 0; keysSame && k < order.size(); ++k)
        keysSame = SameKeyFields(keys[order[k]].key, *envelope.KeyAt(k));
    const bool behaviorsSame = pre == envelope.preBehavior && post == envelope.postBehavior;
    if (keysSame && behaviorsSame) return;

    if (indent.empty()) indent = std::string(L(sourceChannel.openLine).substr(0, SkipBlanks(L(sourceChannel.openLine)))) + "  ";
    if (!keysSame) {
        // Keys that are still there keep their text; changed fields get the
        // shortest text of their new value.
        std::vector<std::string> lines;
        std::size_t next = 0;  // into `order`
        for (std::size_t k = 0; k < envelope.KeyCount(); ++k) {
            const Key& key = *envelope.KeyAt(k);
            while (next < order.size() && keys[order[next]].key.time < key.time) ++next;
            if (next < order.size() && keys[order[next]].key.time == key.time) {
                const SourceKey& old = keys[order[next]];
                ++next;
                if (SameKeyFields(old.key, key)) {
                    lines.emplace_back(L(old.line));
                    continue;
                }
                const double fields[9] = {key.value, key.time, static_cast<double>(key.spanType),
                                          key.params[0], key.params[1], key.params[2],
                                          key.params[3], key.params[4], key.params[5]};
                const double oldFields[9] = {old.key.value, old.key.time, static_cast<double>(old.key.spanType),
                                             old.key.params[0], old.key.params[1], old.key.params[2],
                                             old.key.params[3], old.key.params[4], old.key.params[5]};
                std::string line = indent + "Key";
                for (int f = 0; f < 9; ++f) {
                    line += " ";
                    if (SameNumber(fields[f], oldFields[f]) && static_cast<std::size_t>(f) + 1 < old.wordCount)
                        line += old.words[static_cast<std::size_t>(f) + 1];
                    else
                        line += f == 2 ? Int(key.spanType) : FormatDouble(fields[f]);
                }
                lines.push_back(std::move(line));
                continue;
            }
            lines.push_back(KeyLine(indent, key));
        }
        std::uint32_t at = keys.empty() ? (behaviorsLine != NoLine ? behaviorsLine : sourceChannel.closeLine)
                                        : keys.front().line;
        for (const SourceKey& old : keys) {
            at = std::min(at, old.line);
            edits_.Delete(old.line);
        }
        // A missing count goes in first: in an empty block the keys go
        // before the same line.
        const std::string count = Int(static_cast<long long>(envelope.KeyCount()));
        if (countLine == NoLine) edits_.InsertBefore(sourceChannel.openLine + 1, indent + count);
        edits_.InsertBefore(at, lines);
        if (countLine != NoLine) {
            int readCount = -1;
            const std::vector<std::string_view> words = Words(L(countLine));
            if (words.size() != 1 || !ParseInt(words[0], readCount) ||
                readCount != static_cast<int>(envelope.KeyCount()))
                edits_.Replace(countLine, indent + count);
        }
    }
    if (!behaviorsSame) {
        const std::string text = indent + "Behaviors " + Int(envelope.preBehavior) + " " + Int(envelope.postBehavior);
        if (behaviorsLine != NoLine) edits_.Replace(behaviorsLine, text);
        else edits_.InsertBefore(sourceChannel.closeLine, text);
    }
}

void Writer::Motion(const SourceItem& sourceItem, const Item& item) {
    if (sourceItem.motionLine == NoLine) {
        bool keyed = false;
        for (std::size_t i = 0; i < item.ChannelCount(); ++i) keyed = keyed || !item.ChannelAt(i)->envelope.Empty();
        if (!keyed) return;
        std::vector<std::string> lines;
        AppendMotionBlock(lines, item);
        edits_.InsertBefore(InsertionLine(sourceItem, RankMotion), lines);
        return;
    }
    for (const SourceChannel& sourceChannel : sourceItem.channels)
        if (const Channel* channel = item.FindChannel(sourceChannel.number)) EnvelopeEdits(sourceChannel, *channel);

    // Channels the file lacks: those that hold keys, and with a camera's
    // scale channel the other scale channels the file lacks.
    std::vector<int> numbers;
    numbers.reserve(sourceItem.channels.size());
    for (const SourceChannel& sourceChannel : sourceItem.channels) numbers.push_back(sourceChannel.number);
    std::sort(numbers.begin(), numbers.end());
    auto inFile = [&](int number) { return std::binary_search(numbers.begin(), numbers.end(), number); };
    bool cameraScale = false;
    for (int number = 6; number <= 8 && item.Kind() == ItemKind::Camera; ++number)
        cameraScale = cameraScale || (!inFile(number) && !item.FindChannel(number)->envelope.Empty());
    std::size_t added = 0;
    for (std::size_t i = 0; i < item.ChannelCount(); ++i) {
        const Channel& channel = *item.ChannelAt(i);
        if (inFile(channel.number)) continue;
        const bool wanted = !channel.envelope.Empty() || (cameraScale && channel.number >= 6 && channel.number <= 8);
        if (!wanted) continue;
        std::uint32_t at = sourceItem.motionEndLine;
        for (const SourceChannel& sourceChannel : sourceItem.channels)
            if (sourceChannel.number > channel.number) at = std::min(at, sourceChannel.channelLine);
        std::vector<std::string> lines;
        AppendChannelBlock(lines, channel);
        edits_.InsertBefore(at, lines);
        ++added;
    }
    if (added != 0)
        edits_.Replace(sourceItem.numChannelsLine,
                       "NumChannels " + Int(static_cast<long long>(sourceItem.channels.size() + added)));
}

void Writer::Statements(const SourceItem& sourceItem, const Item& item) {
    // One owned statement: its text in the saved file (empty for none), and
    // whether the file's statement already says the same.
    auto settle = [&](const StatementRef& ref, int rank, const std::string& text, bool same) {
        if (ref.Present()) {
            if (same) return;
            if (text.empty()) RemoveStatement(ref);
            else ReplaceStatement(ref, text);
            // Earlier copies of the statement would speak again.
            for (const auto& [slot, earlier] : sourceItem.superseded)
                if (&sourceItem.Slot(slot) == &ref) RemoveStatement(earlier);
        } else if (!text.empty()) {
            edits_.InsertBefore(InsertionLine(sourceItem, rank), text);
        }
    };
    auto readTriple = [&](const StatementRef& ref, Triple& value) {
        const std::vector<std::string_view> words = StatementWords(ref);
        for (std::size_t k = 0; k < 3; ++k)
            if (k + 1 >= words.size() || !ParseDouble(words[k + 1], value[k])) return false;
        return true;
    };
    auto readInt = [&](const StatementRef& ref, long long& value) {
        const std::vector<std::string_view> words = StatementWords(ref);
        int number = 0;
        if (words.size() < 2 || !ParseInt(words[1], number)) return false;
        value = number;
        return true;
    };

    {
        long long read = -1;
        if (sourceItem.lockedChannels.Present()) {
            const std::vector<std::string_view> words = StatementWords(sourceItem.lockedChannels);
            std::uint32_t mask = 0;
            auto result = std::from_chars(words[1].data(), words[1].data() + words[1].size(), mask);
            if (result.ec == std::errc()) read = mask;
        }
        const std::string text = item.lockedChannels != 0 || sourceItem.lockedChannels.Present()
                                     ? "LockedChannels " + Int(item.lockedChannels)
                                     : std::string();
        settle(sourceItem.lockedChannels, RankLockedChannels, text, read == item.lockedChannels);
    }
    for (int index = 0; index < ControllerCount; ++index) {
        const StatementRef& ref = sourceItem.controllers[index];
        const int kind = ControllerOf(item, index);
        long long read = 0;
        const bool same = ref.Present() && readInt(ref, read) && read == kind;
        const std::string text = kind != 0 || ref.Present() ? ControllerText(index, kind) : std::string();
        settle(ref, ControllerRank(index), text, same);
    }
    {
        Triple read{};
        const bool same = sourceItem.pivotPosition.Present() && readTriple(sourceItem.pivotPosition, read) &&
                          read == item.pivotPosition;
        const std::string text = item.pivotPosition != Triple{} || sourceItem.pivotPosition.Present()
                                     ? "PivotPosition " + Triple3(item.pivotPosition)
                                     : std::string();
        settle(sourceItem.pivotPosition, RankPivotPosition, text, same);
    }
    {
        Triple read{};
        const bool same = sourceItem.pivotRotation.Present() && readTriple(sourceItem.pivotRotation, read) &&
                          read == item.pivotRotationDegrees;
        const std::string text = item.pivotRotationDegrees != Triple{} || sourceItem.pivotRotation.Present()
                                     ? "PivotRotation " + Triple3(item.pivotRotationDegrees)
                                     : std::string();
        settle(sourceItem.pivotRotation, RankPivotRotation, text, same);
    }
    auto link = [&](const StatementRef& ref, SceneItemId linked, int rank, bool target) {
        SceneItemId read = 0;
        bool readable = false, upper = false;
        if (ref.Present()) {
            const std::vector<std::string_view> words = StatementWords(ref);
            if (words.size() >= 2) {
                readable = ParseHex32(words[1], read);
                upper = HasUpperHex(words[1]);
            }
        }
        // The file's 0 says "none" as well as no line does.
        const bool same = readable && read == (linked == 0 ? 0 : numbering_.FileId(linked));
        const std::string text = linked == 0 ? std::string()
                                 : target    ? TargetText(item, numbering_, upper)
                                             : ParentText(item, numbering_, upper);
        settle(ref, rank, text, same);
    };
    link(sourceItem.parent, item.Parent(), RankParentItem, false);
    link(sourceItem.target, item.Target(), RankTargetItem, true);
}

void Writer::Handlers(const SourceItem& sourceItem, const Item& item) {
    const std::vector<SourceHandler>& read = sourceItem.handlers;
    const std::vector<MotionHandler>& now = item.motionHandlers;
    std::size_t kept = 0;
    while (kept < read.size() && kept < now.size() && read[kept].server == now[kept].server) {
        const SourceHandler& handler = read[kept];
        if (handler.enabled != now[kept].enabled) {
            if (handler.enabledLine != NoLine) {
                if (now[kept].enabled) edits_.Delete(handler.enabledLine);
                else edits_.Replace(handler.enabledLine, "PluginEnabled 0");
            } else {
                edits_.InsertBefore(handler.endLine + 1, "PluginEnabled 0");
            }
        }
        ++kept;
    }
    for (std::size_t i = kept; i < read.size(); ++i)
        edits_.DeleteRange(read[i].pluginLine, (read[i].enabledLine != NoLine ? read[i].enabledLine : read[i].endLine) + 1);
    if (kept == now.size()) return;
    std::vector<std::string> lines;
    for (std::size_t i = kept; i < now.size(); ++i) AppendHandler(lines, now[i], i);
    const std::uint32_t at = kept > 0 ? (read[kept - 1].enabledLine != NoLine ? read[kept - 1].enabledLine
                                                                               : read[kept - 1].endLine) + 1
                                      : InsertionLine(sourceItem, RankPlugin);
    edits_.InsertBefore(at, lines);
}

void Writer::ItemEdits(const SourceItem& sourceItem, const Item& item) {
    Motion(sourceItem, item);
    Statements(sourceItem, item);
    Handlers(sourceItem, item);
}

void Writer::NewItems(const std::unordered_map<SceneItemId, std::size_t>& inFile) {
    // The end of each kind's last block in the file (an object's with its
    // bones), and the first declaration of each kind.
    std::uint32_t kindEnd[3] = {NoLine, NoLine, NoLine};
    std::uint32_t kindFirst[3] = {NoLine, NoLine, NoLine};
    std::unordered_map<SceneItemId, std::uint32_t> objectEnd;
    SceneItemId lastObject = 0;
    for (const SourceItem& sourceItem : source_.items) {
        const ItemKind kind = KindOf(sourceItem.id);
        if (kind == ItemKind::Bone) {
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
            if (inFile.count(item->Owner()) == 0) continue;  // written with its new object
            at = objectEnd[item->Owner()];
        } else {
            at = placeOf(item->Kind());
        }
        edits_.InsertBefore(at, ItemBlock(*item, version, numbering_));
        if (item->Kind() == ItemKind::Object)
            for (const Item* bone : scene_.BonesOf(item->Id()))
                edits_.InsertBefore(at, ItemBlock(*bone, version, numbering_));
    }
}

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
            int read = 0;
            if (ParseInt(word, read) && read == 0) continue;
            value = "0";
        } else if (reference.form == ReferenceForm::Hex) {
            const SceneItemId id = numbering_.FileId(item->Id());
            std::uint32_t read = 0;
            if (ParseHex32(word, read) && read == id) continue;
            value = FormatHex32(id, reference.upper);
        } else {
            const int number = static_cast<int>(numbering_.Ordinal(item->Id())) +
                               (reference.form == ReferenceForm::Ordinal1 ? 1 : 0);
            int read = 0;
            if (ParseInt(word, read) && read == number) continue;
            value = Int(number);
        }
        edits_.Replace(reference.line, std::string(text.substr(0, reference.column)) + value +
                                           std::string(text.substr(reference.column + reference.length)));
    }
}

void Writer::Items() {
    std::unordered_map<SceneItemId, std::size_t> inFile;
    inFile.reserve(source_.items.size());
    for (std::size_t i = 0; i < source_.items.size(); ++i) {
        const SourceItem& sourceItem = source_.items[i];
        const Item* item = scene_.FindItem(sourceItem.id);
        if (item == nullptr) {
            edits_.DeleteRange(sourceItem.declarationLine, sourceItem.endLine);
            continue;
        }
        inFile.emplace(sourceItem.id, i);
        ItemEdits(sourceItem, *item);
    }
    NewItems(inFile);
}

std::string Writer::Run() {
    SceneValues();
    Items();
    References();
    Views();
    if (!edits_.Any()) return source_.text;
    return edits_.Apply(source_);
}

}  // namespace

std::string FormatLws(const Scene& scene, const LwsDocument& document) {
    if (document.Empty()) return FormatWhole(scene);
    Writer writer(scene, *document.Source());
    return writer.Run();
}

bool WriteLwsFile(const std::string& path, const Scene& scene, const LwsDocument& document, LwsError& error) {
    std::string problem;
    if (WriteFileAtomically(path, FormatLws(scene, document), problem)) return true;
    error = {path, 0, problem};
    return false;
}

}  // namespace qxhost
