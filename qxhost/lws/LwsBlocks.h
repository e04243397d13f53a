// Statements and blocks in the host's own form, for a scene written whole
// and for what a save adds to a file. Private to qxhost/lws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qxhost/lws/LwsNumbering.h"
#include "qxhost/scene/Scene.h"

namespace qxhost::lws {

std::string IntText(long long value);

// A name, path or server name as one line can hold it: line ends become
// blanks.
std::string OneLine(const std::string& text);

// Three numbers, blank separated, in the shortest round-trip form.
std::string TripleText(const Triple& value);

// `Channel N` and its envelope block.
void AppendChannelBlock(std::vector<std::string>& lines, const Channel& channel);
// The motion keyword, `NumChannels` and the channel blocks: the nine motion
// channels (six for a camera until its scale channels hold keys) and every
// further one.
void AppendMotionBlock(std::vector<std::string>& lines, const Item& item);
// `Plugin ItemMotionHandler INDEX SERVER`, `EndPlugin` and, when it is
// switched off, `PluginEnabled 0`. `index` counts from 0.
void AppendHandler(std::vector<std::string>& lines, const MotionHandler& handler, std::size_t index);
// `DefineView N` and the view's four statements.
void AppendView(std::vector<std::string>& lines, const View& view, std::size_t number);

// A whole item block, ending with an empty line.
std::vector<std::string> ItemBlock(const Item& item, int version, const FileNumbering& numbering);

// `CurrentFrame`'s value: the scene's frame, whole when it is within
// rounding of a whole frame.
std::string FrameText(const Scene& scene);

// A scene that no file was read for, written whole as version 5.
std::string FormatWholeScene(const Scene& scene);

}  // namespace qxhost::lws
