// A loaded module as the host sees it: its descriptor checked, its start-up
// called and its servers registered. Loaded from a file, or taken from a
// descriptor already in the process (tests and benchmarks linked with the
// module's library), with the same checks either way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/host/ModuleDescriptor.h"

namespace qxhost {

// One registered server, copied out of the module's table.
struct Server {
    std::string serverClass;
    std::string name;
    ActivateFunction activate = nullptr;
    bool hasUserName = false;
    std::string userName;
    bool hasGroup = false;
    std::string group;
};

class Module {
public:
    // Opens the module file at `path`, checks `_mod_descrip` and starts it.
    // Null with the reason in *error when the file is missing, is not a
    // library, has no descriptor or a descriptor the host refuses.
    static std::unique_ptr<Module> Load(const std::string& path, std::string* error);

    // Takes a module that is already in the process. `descriptor` must stay
    // valid while the module is used; `label` names it in messages. Null
    // with the reason when the descriptor is refused.
    static std::unique_ptr<Module> FromDescriptor(const ModuleDescriptor* descriptor, const std::string& label,
                                                  std::string* error);

    // Calls shut-down and closes the library.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::vector<Server>& Servers() const { return servers_; }
    // The server of that name, or null.
    const Server* Find(const std::string& name) const;
    // The server of that name, else the one of that user name (as the
    // menus show it), or null.
    const Server* FindByAnyName(const std::string& name) const;
    // Up to `count` servers whose name or user name is nearest to `name`
    // (edit distance), nearest first; the table's order breaks ties.
    std::vector<const Server*> Nearest(const std::string& name, std::size_t count) const;
    // The file path, or the label of an in-process module.
    const std::string& Label() const { return label_; }
    // True for a module taken with FromDescriptor.
    bool InProcess() const { return library_ == nullptr; }

private:
    Module() = default;
    // Checks the descriptor, starts the module and copies the server table.
    bool Start(const ModuleDescriptor* descriptor, std::string* error);

    std::string label_;
    void* library_ = nullptr;
    const ModuleDescriptor* descriptor_ = nullptr;
    void* token_ = nullptr;
    bool started_ = false;
    std::vector<Server> servers_;
};

}  // namespace qxhost
