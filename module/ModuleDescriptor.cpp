// The plug-in's only export: the module descriptor and its server table.
#include "module/host/ModuleDescriptor.h"

#include "module/Export.h"
#include "module/Servers.h"

namespace {

// A named array because the tag lists keep pointers to it, so it must live as long as they do.
constexpr char Group[] = "QXtools";

// Builds one command's tag list: its user name, the shared group, then a null entry that marks the
// end. The lists must be defined before the server table, which points at them.
#define QX_COMMAND_TAGS(var, user) \
    const ServerTag var[] = {{user, ServerTagUserName, 0}, {Group, ServerTagCommandGroup, 0}, {nullptr, 0, 0}}

QX_COMMAND_TAGS(MemItemTags, "cRot_MemItem");
QX_COMMAND_TAGS(CopyMemVecTags, "vCopy_MemVec");
QX_COMMAND_TAGS(PastePosTags, "vPst_Position");
QX_COMMAND_TAGS(PasteRotTags, "vPst_Rotation");
QX_COMMAND_TAGS(PasteSclTags, "vPst_Scale");
QX_COMMAND_TAGS(PastePivotPosTags, "vPst_Pvt_Pos");
QX_COMMAND_TAGS(PastePivotRotTags, "vPst_Pvt_Rot");
QX_COMMAND_TAGS(PasteWorldPosTags, "vPst_World_Pos");
QX_COMMAND_TAGS(PasteWorldRotTags, "vPst_World_Rot");
QX_COMMAND_TAGS(TargetPosTags, "TargetingPos");
QX_COMMAND_TAGS(RotatePosTags, "RotatePos");
QX_COMMAND_TAGS(AlignPosTags, "AlignPos");

#undef QX_COMMAND_TAGS

// Each row gives the server class, its internal name, its activation function and its tags; the
// four tools have no tags. The all-null row ends the table, so new servers go above it.
const ServerRecord Servers[] = {
    {LayoutToolClass, "QX_cRotate", ActivateRotateTool, nullptr},
    {LayoutToolClass, "QX_cMove", ActivateMoveTool, nullptr},
    {LayoutToolClass, "QX_vMove", ActivateVectorMoveTool, nullptr},
    {LayoutToolClass, "QX_sMove", ActivateScaleTool, nullptr},
    {LayoutGenericClass, "QX_cRotate_MemItem", ActivateMemItem, MemItemTags},
    {LayoutGenericClass, "QX_vCopy_MemVec", ActivateCopyMemVec, CopyMemVecTags},
    {LayoutGenericClass, "QX_vPaste_Pos", ActivatePastePosition, PastePosTags},
    {LayoutGenericClass, "QX_vPaste_Rot", ActivatePasteRotation, PasteRotTags},
    {LayoutGenericClass, "QX_vPaste_Scl", ActivatePasteScale, PasteSclTags},
    {LayoutGenericClass, "QX_vPaste_pPos", ActivatePastePivotPosition, PastePivotPosTags},
    {LayoutGenericClass, "QX_vPaste_pRot", ActivatePastePivotRotation, PastePivotRotTags},
    {LayoutGenericClass, "QX_vPaste_wPos", ActivatePasteWorldPosition, PasteWorldPosTags},
    {LayoutGenericClass, "QX_vPaste_wRot", ActivatePasteWorldRotation, PasteWorldRotTags},
    {LayoutGenericClass, "QX_TargetPos", ActivateTargetPos, TargetPosTags},
    {LayoutGenericClass, "QX_RotatePos", ActivateRotatePos, RotatePosTags},
    {LayoutGenericClass, "QX_AlignPos", ActivateAlignPos, AlignPosTags},
    {nullptr, nullptr, nullptr, nullptr},
};

// The start-up token: non-null, and nothing is set up.
void* Startup() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(4)); }

// Nothing to release, because Startup only returns a constant.
void Shutdown(void*) {}

}  // namespace

// The extern "C" keeps the symbol name unmangled and gives this const object external linkage,
// which a namespace-scope const lacks by default. The initializers are positional, so they must
// follow the order of the descriptor's fields.
extern "C" QX_EXPORT const ModuleDescriptor _mod_descrip = {
    ModuleSynchronisation, ModuleDescriptorVersion, ModuleMachineCode, 0, Startup, Shutdown, Servers,
};
