// Host commands the module issues by text, through the command function
// ("LW Command Interface") or the generic local record: each is logged,
// then carried out on the scene or refused with the reason.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/Host.h"
#include "qxhost/text/HexText.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/Words.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

bool Is(std::string_view word, const char* name) {
    std::size_t n = std::char_traits<char>::length(name);
    if (word.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool ParseTriple(const std::vector<std::string_view>& words, double out[3]) {
    if (words.size() != 4) return false;
    for (int i = 0; i < 3; ++i)
        if (!ParseNumber(words[static_cast<std::size_t>(i) + 1], out[i]) || !std::isfinite(out[i])) return false;
    return true;
}

// Carries out the command; returns the reason when it is refused.
std::string CarryOut(Host& host, const std::string& text) {
    const std::vector<std::string_view> words = Words(text);
    if (words.empty()) return "empty command";
    const std::string_view name = words[0];
    Scene& scene = host.GetScene();
    if (Is(name, "Refresh") || Is(name, "RefreshNow") || Is(name, "DirtyMotion")) {
        return words.size() == 1 ? "" : "takes no arguments";
    }
    if (Is(name, "DynamicUpdate")) {
        double mode = 0;
        // Any whole mode: the module writes modes above 9 as their whole number.
        if (words.size() != 2 || !ParseNumber(words[1], mode) || mode < 0 || mode > 2147483647.0 ||
            mode != std::floor(mode))
            return "malformed: DynamicUpdate takes a whole mode number";
        host.dynamicUpdate = static_cast<int>(mode);
        return "";
    }
    if (Is(name, "SelectItem") || Is(name, "AddToSelection")) {
        SceneItemId id = 0;
        if (words.size() != 2 || !ParseHex32(words[1], id)) return "malformed: takes an item identifier in hexadecimal";
        if (!scene.FindItem(id)) return "unknown item";
        if (Is(name, "SelectItem")) {
            scene.selection.SelectOnly(id);
        } else {
            scene.selection.Add(id);
        }
        return "";
    }
    if (Is(name, "PivotPosition") || Is(name, "PivotRotation")) {
        double v[3];
        if (!ParseTriple(words, v)) return "malformed: takes three finite numbers";
        if (scene.selection.empty()) return "no item selected";
        bool position = Is(name, "PivotPosition");
        for (SceneItemId id : scene.selection) {
            Item* item = scene.FindItem(id);
            if (!item) continue;
            Triple& target = position ? item->pivotPosition : item->pivotRotationDegrees;
            target = {v[0], v[1], v[2]};
        }
        return "";
    }
    return "unknown command";
}

int Command(const char* text) {
    Host* host = Host::Active();
    return host ? host->IssueCommand(text) : 0;
}

}  // namespace

int Host::IssueCommand(const char* text) {
    if (!text) {
        log_.Misuse("command", "null command text");
        return 0;
    }
    log_.Command(text);
    std::string why = CarryOut(*this, text);
    if (why.empty()) return 1;
    log_.Refused(text, why);
    return 0;
}

CommandFunction CommandRecord() { return Command; }

int EvaluateGenericCommand(void* data, const char* command) {
    Host* host = Host::Active();
    if (!host) return 0;
    if (data != host) host->Log().Misuse("local.evaluate", "data is not the record's data pointer");
    return host->IssueCommand(command);
}

}  // namespace qxhost
