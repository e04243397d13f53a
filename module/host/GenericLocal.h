// The local record handed to every command activation.
#pragma once

#include "HostCommon.h"

extern "C" {

struct GenericLocal {
    // Issues a host command. data: the record's `data`. Returns non-zero
    // when the host carried the command out.
    int (*evaluate)(void* data, const char* command);
    void* data;
};

}  // extern "C"
