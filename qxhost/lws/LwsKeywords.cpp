/*
 * Answers three questions about the first word of a line: which statement it is, what scope it
 * has, and at what rank it sits in an item block. The first two come from one table, with the
 * scope copied into an array indexed by the keyword. Ranks live in a second table, keyed by text,
 * because it also covers statements that have no Keyword value. The tables are built at the first
 * lookup and stay unchanged afterwards. GluedStatementColumn builds on the scope lookup to find an
 * item statement that follows a number without a break.
 */
#include "qxhost/lws/LwsKeywords.h"

#include <array>
#include <string>
#include <unordered_map>

#include "qxhost/lws/LwsItemStatements.h"
#include "qxhost/lws/LwsText.h"

namespace qxhost::lws {

namespace {

// What a word maps to. A word that is not in the table counts as Keyword::Other.
struct Entry {
    Keyword keyword;
    KeywordScope scope;
};

const std::unordered_map<std::string_view, Entry>& Table() {
    using K = Keyword;
    using S = KeywordScope;
    // The keys are views of string literals, which live as long as the program, so the table needs
    // no copies of them.
    static const std::unordered_map<std::string_view, Entry> table = {
        {"Plugin", {K::Plugin, S::Other}},
        {"LoadObjectLayer", {K::LoadObjectLayer, S::Declaration}},
        {"LoadObject", {K::LoadObject, S::Declaration}},
        {"AddNullObject", {K::AddNullObject, S::Declaration}},
        {"AddBone", {K::AddBone, S::Declaration}},
        {"AddLight", {K::AddLight, S::Declaration}},
        {"AddCamera", {K::AddCamera, S::Declaration}},
        {"ObjectMotion", {K::ObjectMotion, S::Motion}},
        {"BoneMotion", {K::BoneMotion, S::Motion}},
        {"LightMotion", {K::LightMotion, S::Motion}},
        {"CameraMotion", {K::CameraMotion, S::Motion}},
        {"Channel", {K::Channel, S::Other}},
        {"LightName", {K::LightName, S::Item}},
        {"CameraName", {K::CameraName, S::Item}},
        {"BoneName", {K::BoneName, S::Item}},
        {"ParentItem", {K::ParentItem, S::Item}},
        {"TargetItem", {K::TargetItem, S::Item}},
        {"PivotPosition", {K::PivotPosition, S::Item}},
        {"PivotRotation", {K::PivotRotation, S::Item}},
        {"LockedChannels", {K::LockedChannels, S::Item}},
        {"GoalObject", {K::GoalObject, S::Item}},
        {"MorphTarget", {K::MorphTarget, S::Item}},
        {"ExcludeLight", {K::ExcludeLight, S::Item}},
        {"XController", {K::XController, S::Item}},
        {"YController", {K::YController, S::Item}},
        {"ZController", {K::ZController, S::Item}},
        {"HController", {K::HController, S::Item}},
        {"PController", {K::PController, S::Item}},
        {"BController", {K::BController, S::Item}},
        {"SXController", {K::SXController, S::Item}},
        {"SYController", {K::SYController, S::Item}},
        {"SZController", {K::SZController, S::Item}},
        {"FirstFrame", {K::FirstFrame, S::Scene}},
        {"LastFrame", {K::LastFrame, S::Scene}},
        {"PreviewFirstFrame", {K::PreviewFirstFrame, S::Scene}},
        {"PreviewLastFrame", {K::PreviewLastFrame, S::Scene}},
        {"CurrentFrame", {K::CurrentFrame, S::Scene}},
        {"FramesPerSecond", {K::FramesPerSecond, S::Scene}},
        {"AmbientColor", {K::AmbientColor, S::SceneEnd}},
        {"AmbientIntensity", {K::AmbientIntensity, S::SceneEnd}},
        {"GlobalFrameSize", {K::GlobalFrameSize, S::SceneEnd}},
        {"SolidBackdrop", {K::SolidBackdrop, S::SceneEnd}},
        {"RenderMode", {K::RenderMode, S::SceneEnd}},
        {"ViewConfiguration", {K::ViewConfiguration, S::SceneEnd}},
        {"DefineView", {K::DefineView, S::SceneEnd}},
        {"ViewType", {K::ViewType, S::SceneEnd}},
        {"ViewAimpoint", {K::ViewAimpoint, S::SceneEnd}},
        {"ViewRotation", {K::ViewRotation, S::SceneEnd}},
        {"ViewZoomFactor", {K::ViewZoomFactor, S::SceneEnd}},
        {"GridNumber", {K::GridNumber, S::SceneEnd}},
        {"CurrentObject", {K::CurrentObject, S::SceneEnd}},
        {"CurrentLight", {K::CurrentLight, S::SceneEnd}},
        {"CurrentCamera", {K::CurrentCamera, S::SceneEnd}},
        {"GraphEditorData", {K::GraphEditorData, S::SceneEnd}},
    };
    return table;
}

const std::unordered_map<std::string, int>& Ranks() {
    static const std::unordered_map<std::string, int> ranks = [] {
        // Equal ranks mean that the order among those statements is left open. The gaps leave room
        // for the ranks filled in below: 40 for LockedChannels, 50 to 76 for the controllers, 90
        // and 91 for the pivots.
        std::unordered_map<std::string, int> table = {
            {"LoadObjectLayer", 0}, {"LoadObject", 0}, {"AddNullObject", 0}, {"AddBone", 0},
            {"AddLight", 0}, {"AddCamera", 0},
            {"LightName", 10}, {"CameraName", 10}, {"BoneName", 10}, {"ShowObject", 10},
            {"ShowLight", 10}, {"ShowCamera", 10}, {"ShowBone", 10}, {"ChangeObject", 10},
            {"Group", 10}, {"ItemExpand", 10}, {"SchematicPosition", 10}, {"BoneActive", 10},
            {"BoneRestPosition", 10}, {"BoneRestDirection", 10}, {"BoneRestLength", 10},
            {"BoneStrength", 10}, {"ScaleBoneStrength", 10}, {"BoneType", 10},
            {"ObjectMotion", RankMotion}, {"BoneMotion", RankMotion}, {"LightMotion", RankMotion},
            {"CameraMotion", RankMotion},
            {"IKInitCustomFrame", 30}, {"IKFKBlending", 30}, {"IKSoftMin", 30}, {"IKSoftMax", 30},
            {"CtrlPosItemBlend", 30}, {"CtrlRotItemBlend", 30}, {"CtrlScaleItemBlend", 30},
            {"PathAlignLookAhead", 80}, {"PathAlignMaxLookSteps", 80}, {"PathAlignReliableDist", 80},
            {"IKAnchor", 100},
            {"GoalObject", 103}, {"FullTimeIK", 104}, {"IKInitialState", 106},
            {"Plugin", RankPlugin},
        };
        // Each controller's limits and stiffness follow it.
        static const char* const channels[9] = {"X", "Y", "Z", "H", "P", "B", "SX", "SY", "SZ"};
        static const char* const suffixes[2] = {"Limits", "JointStiffness"};
        // Ranks step by 3 for each controller. HController has index 3 and rank 59, so HLimits
        // gets 60, HJointStiffness 61, and PController starts at 62. The last one,
        // SZJointStiffness, gets 76, still below the path statements at 80.
        for (int c = 0; c < 9; ++c)
            for (int k = 0; k < 2; ++k) table[std::string(channels[c]) + suffixes[k]] = ControllerRank(c) + 1 + k;
        // Owned statements take their rank from their own table, so the two cannot disagree. This
        // comes last and would replace an entry of the same name.
        for (const OwnedStatement& owned : OwnedStatements()) table[std::string(owned.keyword)] = owned.rank;
        return table;
    }();
    return ranks;
}

}  // namespace

Keyword KeywordOf(std::string_view word) {
    const auto& table = Table();
    auto found = table.find(word);
    return found == table.end() ? Keyword::Other : found->second.keyword;
}

KeywordScope ScopeOf(Keyword keyword) {
    static const auto scopes = [] {
        // The array is sized by the last enumerator. A keyword added after GraphEditorData must
        // take its place here, or the lookup below reads past the end. Slots that no word fills,
        // such as Other, stay KeywordScope::Other.
        std::array<KeywordScope, static_cast<std::size_t>(Keyword::GraphEditorData) + 1> array{};
        for (const auto& [word, entry] : Table()) array[static_cast<std::size_t>(entry.keyword)] = entry.scope;
        return array;
    }();
    return scopes[static_cast<std::size_t>(keyword)];
}

// In `HJointStiffness 40PController 3` the value starts at column 16, the scan stops at the
// capital P in column 18, `40` reads as a number and PController is an item statement, so the
// result is 18. A result of 0 can mean "none" because a keyword and a blank come before any glued
// statement.
std::uint32_t GluedStatementColumn(std::string_view line, std::size_t first) {
    std::size_t pos = first;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    pos = SkipBlanks(line, pos);
    if (pos >= line.size()) return 0;
    const char lead = line[pos];
    if (!((lead >= '0' && lead <= '9') || lead == '-' || lead == '+' || lead == '.')) return 0;
    // The number ends at the first capital letter. For a value such as `1E5` this leaves `E5`,
    // which is no item keyword, so the line is not split.
    std::size_t end = pos;
    while (end < line.size() && !IsBlank(line[end]) && !(line[end] >= 'A' && line[end] <= 'Z')) ++end;
    if (end >= line.size() || IsBlank(line[end])) return 0;
    double number = 0;
    if (!ParseDouble(line.substr(pos, end - pos), number)) return 0;
    if (ScopeOf(KeywordOf(FirstWord(line, end))) != KeywordScope::Item) return 0;
    return static_cast<std::uint32_t>(end);
}

int StatementRank(std::string_view keyword) {
    const auto& ranks = Ranks();
    // The map is keyed by std::string and has no lookup by view, hence the copy.
    auto found = ranks.find(std::string(keyword));
    return found == ranks.end() ? -1 : found->second;
}

}  // namespace qxhost::lws
