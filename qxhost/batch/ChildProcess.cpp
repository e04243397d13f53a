#include "qxhost/batch/ChildProcess.h"

#include <thread>

// What both platforms share; ChildProcessPosix.cpp and
// ChildProcessWindows.cpp hold the rest.
namespace qxhost::batch {

unsigned ProcessorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Includes children that have ended but that Wait has not yet collected.
std::size_t Children::Running() const { return running_.size(); }

}  // namespace qxhost::batch
