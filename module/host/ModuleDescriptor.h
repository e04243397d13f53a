// The module descriptor the host reads from a module's `_mod_descrip`
// export, with its server records and tag lists. Little-endian, 64-bit.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr std::uint32_t ModuleSynchronisation = 0x04121994;
inline constexpr std::uint32_t ModuleDescriptorVersion = 3;
inline constexpr std::uint32_t ModuleMachineCode = 0x300;

inline constexpr char ModuleDescriptorSymbol[] = "_mod_descrip";

inline constexpr char LayoutToolClass[] = "LayoutTool";
inline constexpr char LayoutGenericClass[] = "LayoutGeneric";

// Tag codes of a server's tag list.
inline constexpr std::uint32_t ServerTagUserName = 0;
inline constexpr std::uint32_t ServerTagCommandGroup = 0x20000;

// An activation: (version, global lookup, local record, server data) ->
// status. The local record is a ToolLocal for LayoutTool, a GenericLocal for
// LayoutGeneric.
using ActivateFunction = int (*)(int version, GlobalLookup global, void* local, void* serverData);

struct ServerTag {
    const char* text;  // null ends the list
    std::uint32_t code;
    std::uint32_t padding;
};

struct ServerRecord {
    const char* serverClass;  // null in the all-null record that ends the table
    const char* name;
    ActivateFunction activate;
    const ServerTag* tags;    // null: no tags
};

struct ModuleDescriptor {
    std::uint32_t synchronisation;
    std::uint32_t version;
    std::uint32_t machine;
    std::uint32_t padding;
    void* (*startup)();
    void (*shutdown)(void* token);
    const ServerRecord* servers;
};

}  // extern "C"

// The layout Layout reads from a 64-bit plug-in. The playground's 32-bit
// WebAssembly build links module and host together, so any layout does.
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(ServerTag) == 16);
static_assert(sizeof(ServerRecord) == 32);
static_assert(sizeof(ModuleDescriptor) == 40);
static_assert(offsetof(ModuleDescriptor, startup) == 16);
static_assert(offsetof(ModuleDescriptor, servers) == 32);
#endif
