// Marks the one symbol the plug-in exports; everything else is hidden.
#pragma once

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#else
#define QX_EXPORT __attribute__((visibility("default")))
#endif
