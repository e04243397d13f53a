// Host commands the module issues by text, through the command function
// ("LW Command Interface") or the generic local record: each is logged,
// then carried out on the scene or refused with the reason.
#include <cmath>
#include <string>
#include <string_view>

#include "qxhost/state/Guarded.h"
#include "qxhost/Host.h"
#include "qxhost/text/HexText.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/Words.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Command names match without regard to (ASCII) case.
bool Is(std::string_view word, std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(word[i]) != Lower(name[i])) return false;
    return true;
}

// The most words a command takes, and one more to tell a longer one.
constexpr std::size_t MaxWords = 5;

bool ParseTriple(const std::string_view* words, std::size_t count, double out[3]) {
    if (count != 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (!ParseNumber(words[i + 1], out[i]) || !std::isfinite(out[i])) return false;
    return true;
}

// Carries out the command; returns the reason when it is refused, null when
// it is done.
const char* CarryOut(Host& host, std::string_view text) {
    std::string_view words[MaxWords];
    const std::size_t count = WordsInto(text, words, MaxWords);
    if (count == 0) return "empty command";
    const std::string_view name = words[0];
    Scene& scene = host.GetScene();
    HandleTable& items = host.Services().handles;
    if (Is(name, "Refresh") || Is(name, "RefreshNow") || Is(name, "DirtyMotion")) {
        return count == 1 ? nullptr : "takes no arguments";
    }
    if (Is(name, "DynamicUpdate")) {
        double mode = 0;
        // Any whole mode: the module writes modes above 9 as their whole number.
        if (count != 2 || !ParseNumber(words[1], mode) || mode < 0 || mode > 2147483647.0 || mode != std::floor(mode))
            return "malformed: DynamicUpdate takes a whole mode number";
        host.dynamicUpdate = static_cast<int>(mode);
        return nullptr;
    }
    const bool selectItem = Is(name, "SelectItem");
    if (selectItem || Is(name, "AddToSelection")) {
        SceneItemId id = 0;
        if (count != 2 || !ParseHex32(words[1], id)) return "malformed: takes an item identifier in hexadecimal";
        if (!items.FindItem(scene, id)) return "unknown item";
        if (selectItem) {
            scene.selection.SelectOnly(id);
        } else {
            scene.selection.Add(id);
        }
        return nullptr;
    }
    const bool position = Is(name, "PivotPosition");
    if (position || Is(name, "PivotRotation")) {
        double v[3];
        if (!ParseTriple(words, count, v)) return "malformed: takes three finite numbers";
        if (scene.selection.empty()) return "no item selected";
        for (SceneItemId id : scene.selection) {
            Item* item = items.FindItem(scene, id);
            if (!item) continue;
            Triple& target = position ? item->pivotPosition : item->pivotRotationDegrees;
            target = {v[0], v[1], v[2]};
        }
        return nullptr;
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
    const std::string_view command = text;
    log_.Command(command);
    const char* why = CarryOut(*this, command);
    if (!why) return 1;
    log_.Refused(command, why);
    return 0;
}

CommandFunction CommandRecord() { return Guard<Command>; }

int EvaluateGenericCommand(void* data, const char* command) {
    ServiceEntry entry("local.evaluate");
    Host* host = entry.host();
    if (!host) return 0;
    if (data != host) entry.Misuse("data is not the record's data pointer");
    return host->IssueCommand(command);
}

}  // namespace qxhost
