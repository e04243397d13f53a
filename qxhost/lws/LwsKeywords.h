// The statements of scene files that the reader interprets, and where new
// statements go within an item's block. Private to qxhost/lws.
#pragma once

#include <cstdint>
#include <string_view>

namespace qxhost::lws {

enum class Keyword : std::uint8_t {
    Other,
    Plugin,
    // Declarations.
    LoadObjectLayer, LoadObject, AddNullObject, AddBone, AddLight, AddCamera,
    // Motion blocks.
    ObjectMotion, BoneMotion, LightMotion, CameraMotion, Channel,
    // Item statements.
    LightName, CameraName, BoneName, ParentItem, TargetItem, PivotPosition, PivotRotation, LockedChannels,
    GoalObject, MorphTarget, ExcludeLight,
    XController, YController, ZController, HController, PController, BController,
    SXController, SYController, SZController,
    // Scene statements.
    FirstFrame, LastFrame, PreviewFirstFrame, PreviewLastFrame, CurrentFrame, FramesPerSecond,
    // Scene statements that follow the items (they end the last item's block).
    AmbientColor, AmbientIntensity, GlobalFrameSize, SolidBackdrop, RenderMode, ViewConfiguration,
    DefineView, ViewType, ViewAimpoint, ViewRotation, ViewZoomFactor, GridNumber,
    CurrentObject, CurrentLight, CurrentCamera, GraphEditorData,
};

enum class KeywordScope : std::uint8_t { Other, Declaration, Motion, Item, Scene, SceneEnd };

Keyword KeywordOf(std::string_view word);
KeywordScope ScopeOf(Keyword keyword);

// The column where a statement glued after a number starts
// (`HJointStiffness 40PController 3` gives the column of `PController`),
// or 0 when the line holds no such item statement.
std::uint32_t GluedStatementColumn(std::string_view line, std::size_t first);

// Where a statement sits in an item block, in the order Layout writes them
// (declaration 0, motion block 20, ... item motion plug-ins 110); -1 for
// statements with no fixed place. A new statement goes after the last line
// whose rank is not above its own.
int StatementRank(std::string_view keyword);
inline constexpr int RankMotion = 20;
inline constexpr int RankLockedChannels = 40;
constexpr int ControllerRank(int index) { return 50 + 3 * index; }
inline constexpr int RankPivotPosition = 90;
inline constexpr int RankPivotRotation = 91;
inline constexpr int RankParentItem = 101;
inline constexpr int RankTargetItem = 102;
inline constexpr int RankPlugin = 110;

}  // namespace qxhost::lws
