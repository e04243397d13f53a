/*
 * Loads a module, checks its descriptor, copies its server table and answers look-ups in that
 * copy. Load and FromDescriptor differ in where the descriptor comes from; both then hand it to
 * Start, which validates everything before it calls the module's start-up. The Module object owns
 * the library handle from the moment it is opened, so a refusal at any later step closes it
 * through the destructor. Look-ups return pointers into servers_, which does not change after
 * Start, so they last as long as the Module.
 */
#include "qxhost/loader/Module.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qxhost/io/InputFile.h"
#include "qxhost/io/Path.h"
#include "qxhost/loader/DynamicLibrary.h"
#include "qxhost/loader/ImageCheck.h"
#include "qxhost/text/HexText.h"
#include "qxhost/text/NameMatch.h"

namespace qxhost {

namespace {

// Bounds on what a sane descriptor holds; a table without its terminator
// would otherwise run through memory.
constexpr int MaxServers = 4096;
constexpr int MaxTags = 256;

}  // namespace

// The file checks come before OpenLibrary because opening a library can already run code in it.
std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
    std::error_code ec;
    const std::filesystem::path file = SystemPath(path);
    // With `ec` passed, a failed query does not throw but counts as false, so a path that cannot
    // be queried is also reported as missing.
    if (!std::filesystem::exists(file, ec)) {
        *error = path + ": no such module file";
        return nullptr;
    }
    if (std::filesystem::is_directory(file, ec)) {
        *error = path + ": is a folder, not a module file";
        return nullptr;
    }
    std::string why;
    if (!CheckInputFile(path, "module", MaxModuleBytes, error)) return nullptr;
    if (!CheckLibraryFile(path, &why)) {
        *error = path + ": not a module: " + why;
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. Each return of null below destroys
    // this object, and the destructor then closes library_ but calls no shut-down, since started_
    // is still false.
    std::unique_ptr<Module> module(new Module);
    module->label_ = path;
    module->library_ = OpenLibrary(path, &why);
    if (!module->library_) {
        *error = path + ": not a module: " + why;
        return nullptr;
    }
    auto* descriptor = static_cast<const ModuleDescriptor*>(FindLibrarySymbol(module->library_, ModuleDescriptorSymbol));
    if (!descriptor) {
        *error = path + ": not a module: it exports no " + ModuleDescriptorSymbol;
        return nullptr;
    }
    if (!module->Start(descriptor, error)) return nullptr;
    return module;
}

std::unique_ptr<Module> Module::FromDescriptor(const ModuleDescriptor* descriptor, const std::string& label,
                                               std::string* error) {
    // library_ stays null here, which is what InProcess tests and why the destructor has nothing
    // to close.
    std::unique_ptr<Module> module(new Module);
    module->label_ = label;
    if (!descriptor) {
        *error = label + ": no module descriptor";
        return nullptr;
    }
    if (!module->Start(descriptor, error)) return nullptr;
    return module;
}

// Members other than label_ and library_ are set only after start-up has succeeded, so a refused
// descriptor leaves no servers behind. The synchronisation value and the version are compared
// first, before the fields that depend on the layout are used.
bool Module::Start(const ModuleDescriptor* d, std::string* error) {
    const std::string where = label_ + ": module descriptor ";
    if (d->synchronisation != ModuleSynchronisation) {
        *error = where + "has synchronisation value 0x" + HexText(d->synchronisation) + ", expected 0x" +
                 HexText(ModuleSynchronisation);
        return false;
    }
    if (d->version != ModuleDescriptorVersion) {
        *error = where + "has version " + std::to_string(d->version) + ", expected " +
                 std::to_string(ModuleDescriptorVersion);
        return false;
    }
    if (d->machine != ModuleMachineCode) {
        *error = where + "has machine code 0x" + HexText(d->machine) + ", expected 0x" + HexText(ModuleMachineCode);
        return false;
    }
    if (!d->startup) {
        *error = where + "has no start-up function";
        return false;
    }
    if (!d->servers) {
        *error = where + "has no server table";
        return false;
    }
    std::vector<Server> servers;
    int index = 0;
    // The table ends at a record with class, name and activation function all null. A record with
    // only some of them is refused below instead of ending the table early.
    for (const ServerRecord* record = d->servers; record->serverClass || record->name || record->activate;
         ++record, ++index) {
        const std::string which = "server record " + std::to_string(index + 1);
        // Tested after the terminator, so exactly 4096 servers pass and a 4097th record is
        // refused.
        if (index >= MaxServers) {
            *error = where + "has more than " + std::to_string(MaxServers) + " servers (no terminating record?)";
            return false;
        }
        if (!record->serverClass || !record->name || !record->activate) {
            *error = where + which + " lacks its " +
                     (!record->serverClass ? "class" : !record->name ? "name" : "activation function");
            return false;
        }
        Server server;
        server.serverClass = record->serverClass;
        server.name = record->name;
        server.activate = record->activate;
        if (record->tags) {
            int tags = 0;
            // A tag list ends where text is null and code is zero. A tag with a code but no text
            // is skipped, yet still counts towards MaxTags.
            for (const ServerTag* tag = record->tags; tag->text || tag->code; ++tag, ++tags) {
                if (tags >= MaxTags) {
                    *error = where + which + " (" + server.name + ") has an unterminated tag list";
                    return false;
                }
                if (!tag->text) continue;
                // The first tag of a kind wins; later ones with the same code are ignored.
                if (tag->code == ServerTagUserName && !server.hasUserName) {
                    server.hasUserName = true;
                    server.userName = tag->text;
                } else if (tag->code == ServerTagCommandGroup && !server.hasGroup) {
                    server.hasGroup = true;
                    server.group = tag->text;
                }
            }
        }
        // The texts are copies, but `activate` still points into the module, so it may be called
        // only while the library is open.
        servers.push_back(std::move(server));
    }
    // Runs only once the whole table has been accepted. A null token counts as not started, so the
    // destructor will not call shut-down for it.
    token_ = d->startup();
    if (!token_) {
        *error = label_ + ": the module's start-up returned null";
        return false;
    }
    descriptor_ = d;
    started_ = true;
    servers_ = std::move(servers);
    return true;
}

Module::~Module() {
    // Shut-down must come before CloseLibrary, because its code lies in the library. A module may
    // leave the function out.
    if (started_ && descriptor_->shutdown) descriptor_->shutdown(token_);
    CloseLibrary(library_);
}

const Server* Module::Find(const std::string& name) const {
    for (const Server& server : servers_)
        if (server.name == name) return &server;
    return nullptr;
}

const Server* Module::FindByAnyName(const std::string& name) const {
    // A full pass over the real names comes first, so a server named "Bend" beats an earlier one
    // that only has "Bend" as its user name.
    if (const Server* server = Find(name)) return server;
    for (const Server& server : servers_)
        if (server.hasUserName && server.userName == name) return &server;
    return nullptr;
}

std::vector<const Server*> Module::Nearest(const std::string& name, std::size_t count) const {
    std::vector<std::pair<std::size_t, const Server*>> ranked;
    for (const Server& server : servers_) {
        // A server ranks by the closer of its two names, so it appears once in the result.
        std::size_t distance = EditDistance(name, server.name);
        if (server.hasUserName) distance = std::min(distance, EditDistance(name, server.userName));
        ranked.emplace_back(distance, &server);
    }
    // The sort is stable and compares distances alone: distances 2, 0, 2 with count 2 give the
    // second server, then the first.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Server*> out;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
    return out;
}

}  // namespace qxhost
