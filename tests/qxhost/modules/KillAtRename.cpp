// Preloaded into a qxhost run (LD_PRELOAD): QXTEST_KILL_AT_RENAME="WHEN N
// NAME" kills the run (SIGKILL) just before or just after its Nth rename
// onto a file named NAME: the instants around a save's rename that a run
// killed outright may end at.
#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    static int seen = 0;
    char when[8] = {}, name[256] = {};
    int nth = 0;
    const char* plan = std::getenv("QXTEST_KILL_AT_RENAME");
    const char* last = std::strrchr(to, '/');
    const bool onto = plan && std::sscanf(plan, "%7s %d %255s", when, &nth, name) == 3 &&
                      std::strcmp(last ? last + 1 : to, name) == 0 && ++seen == nth;
    if (onto && std::strcmp(when, "before") == 0) raise(SIGKILL);
    const int result = next(from, to);
    if (onto && result == 0) raise(SIGKILL);
    return result;
}
