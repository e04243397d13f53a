// "Info Messages 2": the host's message boxes.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char InfoMessagesName[] = "Info Messages 2";

// Texts are borrowed for the call; second: null = none.
struct InfoMessages {
    void (*info)(const char* text, const char* second);
    void (*error)(const char* text, const char* second);
    void (*warning)(const char* text, const char* second);
};

}  // extern "C"

static_assert(offsetof(InfoMessages, warning) == 2 * sizeof(void*));
