// An item motion handler plug-in on an item.
#pragma once

#include <string>

namespace qxhost {

struct MotionHandler {
    std::string server;  // the plug-in's server name
    bool enabled = true;
};

}  // namespace qxhost
