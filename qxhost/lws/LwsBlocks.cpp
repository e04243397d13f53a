/*
 * Builds scene-file statements as lists of lines without line ends. Small functions append one
 * channel, handler or view, ItemBlock combines them with an item's own statements, and
 * FormatWholeScene puts header, items and views in order and adds the line ends. Statement counts
 * and identifiers are derived from the same data as the blocks they describe, so they have to be
 * changed together.
 */
#include "qxhost/lws/LwsBlocks.h"

#include <algorithm>
#include <cmath>

#include "qxhost/lws/LwsItemStatements.h"
#include "qxhost/lws/LwsKeyLine.h"
#include "qxhost/lws/LwsText.h"

namespace qxhost::lws {

std::string IntText(long long value) { return std::to_string(value); }

std::string OneLine(const std::string& text) {
    std::string line = text;
    // Keeps a line end inside a name from starting a new statement. Characters are replaced one
    // for one, so CR LF becomes two blanks.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string TripleText(const Triple& value) {
    return FormatNumber(value[0]) + " " + FormatNumber(value[1]) + " " + FormatNumber(value[2]);
}

namespace {

const char* MotionKeyword(ItemKind kind) {
    switch (kind) {
        case ItemKind::Object: return "ObjectMotion";
        case ItemKind::Light: return "LightMotion";
        case ItemKind::Camera: return "CameraMotion";
        case ItemKind::Bone: return "BoneMotion";
    }
    // Reached only by a value outside the enumerators.
    return "ObjectMotion";
}

// Channels 6 to 8 are the scale channels. One that is absent or has an empty envelope does not
// count as keyed.
bool ScaleKeyed(const Item& item) {
    for (int number = 6; number <= 8; ++number) {
        const Channel* channel = item.FindChannel(number);
        if (channel != nullptr && !channel->envelope.Empty()) return true;
    }
    return false;
}

std::vector<const Channel*> ChannelsToWrite(const Item& item) {
    std::vector<const Channel*> channels;
    // One keyed scale channel is enough to bring back whichever of the three the item has; the
    // test is on the item, not on each channel.
    const bool cameraWithoutScale = item.Kind() == ItemKind::Camera && !ScaleKeyed(item);
    for (std::size_t i = 0; i < item.ChannelCount(); ++i) {
        const Channel* channel = item.ChannelAt(i);
        if (cameraWithoutScale && channel->number >= 6 && channel->number <= 8) continue;
        channels.push_back(channel);
    }
    return channels;
}

}  // namespace

void AppendChannelBlock(std::vector<std::string>& lines, const Channel& channel) {
    lines.push_back("Channel " + IntText(channel.number));
    lines.push_back("{ Envelope");
    // The count stands before the keys, so it must equal the number of key lines the loop adds.
    lines.push_back("  " + IntText(static_cast<long long>(channel.envelope.KeyCount())));
    for (std::size_t k = 0; k < channel.envelope.KeyCount(); ++k)
        lines.push_back(KeyLine("  ", channel.envelope.KeyAt(k)));
    lines.push_back("  Behaviors " + IntText(channel.envelope.preBehavior) + " " + IntText(channel.envelope.postBehavior));
    lines.push_back("}");
}

void AppendMotionBlock(std::vector<std::string>& lines, const Item& item) {
    // Filtered once and used for both the count and the blocks, so `NumChannels` agrees with what
    // follows it even when scale channels are left out.
    const std::vector<const Channel*> channels = ChannelsToWrite(item);
    lines.push_back(MotionKeyword(item.Kind()));
    lines.push_back("NumChannels " + IntText(static_cast<long long>(channels.size())));
    for (const Channel* channel : channels) AppendChannelBlock(lines, *channel);
}

void AppendHandler(std::vector<std::string>& lines, const MotionHandler& handler, std::size_t index) {
    // The file counts handlers from 1, so index 0 is written as 1.
    lines.push_back("Plugin ItemMotionHandler " + IntText(static_cast<long long>(index + 1)) + " " + OneLine(handler.server));
    lines.push_back("EndPlugin");
    if (!handler.enabled) lines.push_back("PluginEnabled 0");
}

std::vector<std::string> ItemBlock(const Item& item, int version, const FileNumbering& numbering) {
    std::vector<std::string> lines;
    // The same identifier in two shapes: `id` ends in a blank and goes before a path or name,
    // `bareId` begins with one and closes a statement. Both are empty below version 4, which
    // leaves no stray blank.
    const std::string id = version >= 4 ? FormatHex32(numbering.FileId(item.Id()), false) + " " : std::string();
    const std::string bareId = version >= 4 ? " " + FormatHex32(numbering.FileId(item.Id()), false) : std::string();
    switch (item.Kind()) {
        case ItemKind::Object:
            // An object without a path is written as a null object, and its name then takes the
            // path's place on the line.
            if (!item.ObjectPath().empty())
                lines.push_back("LoadObjectLayer " + IntText(item.ObjectLayer()) + " " + id + OneLine(item.ObjectPath()));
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
    // The order of the table decides the order of these lines; values the item has not set are
    // skipped.
    for (const OwnedStatement& owned : OwnedStatements())
        if (OwnedValueSet(item, owned)) lines.push_back(OwnedText(item, owned, numbering, false));
    for (std::size_t i = 0; i < item.MotionHandlers().size(); ++i) AppendHandler(lines, item.MotionHandlers()[i], i);
    lines.emplace_back();
    return lines;
}

void AppendView(std::vector<std::string>& lines, const View& view, std::size_t number) {
    lines.push_back("DefineView " + IntText(static_cast<long long>(number)));
    lines.push_back("ViewType " + IntText(view.type));
    lines.push_back("ViewAimpoint " + TripleText(view.aimpoint));
    lines.push_back("ViewRotation " + TripleText(view.rotationDegrees));
    lines.push_back("ViewZoomFactor " + FormatNumber(view.zoomFactor));
}

std::string FrameText(const Scene& scene) {
    // Time multiplied by rate can miss a whole frame by a rounding error, which the test below
    // removes.
    const double frame = scene.currentTime * scene.framesPerSecond;
    const double nearest = std::round(frame);
    // The tolerance grows with the frame but is never below 1e-6. Frame 29.9999999 is 1e-7 from
    // 30, within 3e-5, and becomes 30; 29.99 stays as it is. Below 9e15 a double holds whole
    // numbers exactly. A nearest value of zero is replaced by 0.0, as a tiny negative frame would
    // otherwise be written `-0`.
    if (std::isfinite(frame) && std::fabs(frame - nearest) <= 1e-6 * std::max(1.0, std::fabs(frame)) &&
        std::fabs(nearest) < 9e15)
        return FormatNumber(nearest == 0 ? 0.0 : nearest);
    return FormatNumber(frame);
}

std::string FormatWholeScene(const Scene& scene) {
    // The 5 here must match the version passed to FileNumbering and ItemBlock below, which decides
    // whether identifiers are written.
    std::vector<std::string> lines = {"LWSC", "5", ""};
    lines.push_back("FirstFrame " + IntText(scene.renderFirst));
    lines.push_back("LastFrame " + IntText(scene.renderLast));
    lines.push_back("FrameStep 1");
    lines.push_back("PreviewFirstFrame " + IntText(scene.previewFirst));
    lines.push_back("PreviewLastFrame " + IntText(scene.previewLast));
    lines.push_back("PreviewFrameStep 1");
    lines.push_back("CurrentFrame " + FrameText(scene));
    lines.push_back("FramesPerSecond " + FormatNumber(scene.framesPerSecond));
    lines.emplace_back();
    // One numbering serves all the blocks, so an item has the same identifier wherever it is
    // mentioned.
    const FileNumbering numbering(scene, 5);
    for (const Item* item : scene.ItemsInOrder()) {
        std::vector<std::string> block = ItemBlock(*item, 5, numbering);
        lines.insert(lines.end(), block.begin(), block.end());
    }
    lines.push_back("ViewConfiguration 0");
    // Views are numbered from 0, unlike the handlers.
    for (std::size_t i = 0; i < scene.views.size(); ++i) AppendView(lines, scene.views[i], i);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace qxhost::lws
