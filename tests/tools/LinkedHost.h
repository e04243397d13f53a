// A headless host with the module linked in that runs script pieces one
// after another, so that a tool test can arm an allocation failure or look
// into the tool's instance between them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "module/HostBinding.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"
#include "tools/ToolFrame.h"

extern "C" const ModuleDescriptor _mod_descrip;

struct LinkedHost {
    std::ostringstream out;
    qxhost::EventLog log{&out};
    qxhost::Host host{log};
    LinkedHost() {
        ReferenceItem = 0;
        log.SetKeepForExpect(true);
        std::string error;
        EXPECT_TRUE(host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error)) << error;
    }
    // Runs the statements; the log they wrote is returned (and cleared).
    std::string Run(const std::string& text) {
        std::vector<qxhost::Statement> statements;
        std::string error;
        EXPECT_TRUE(qxhost::ParseScript("t.qxs", text, &statements, &error)) << error;
        EXPECT_EQ(host.Run(statements, &error), qxhost::ExitStatus::Success) << error << "\n" << out.str();
        std::string logged = out.str();
        out.str("");
        return logged;
    }
    // The active tool's instance.
    ToolFrame& Tool() { return *static_cast<ToolFrame*>(host.Tool().Instance()); }
};
