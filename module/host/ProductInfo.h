// "Product Info": not a record. The lookup's pointer value is an integer
// whose bits 4-15 hold the host build number.
#pragma once

#include "HostCommon.h"

extern "C" {
inline constexpr char ProductInfoName[] = "Product Info";
}

// The build number from the integer that "Product Info" returns.
constexpr unsigned ProductInfoBuild(std::uintptr_t value) { return static_cast<unsigned>((value >> 4) & 0xFFF); }
