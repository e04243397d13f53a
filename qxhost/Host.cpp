#include "qxhost/Host.h"

#include <new>

#include "qxhost/text/HexText.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/services/Guarded.h"
#include "qxhost/services/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// Class versions handed to activations; the module does not read them.
constexpr int GenericVersion = 1;
constexpr int ToolVersion = 1;

}  // namespace

Host::Host(EventLog& log) : log_(log), services_(std::make_unique<ServiceState>()), tool_(log) { active_ = this; }

Host::~Host() {
    UnloadModule();
    if (active_ == this) active_ = nullptr;
}

// --- module ---------------------------------------------------------------

bool Host::LoadModule(const std::string& path, std::string* error) {
    UnloadModule();
    module_ = Module::Load(path, error);
    if (!module_) return false;
    modulePath_ = path;
    moduleDescriptor_ = nullptr;
    moduleAllocations_ = nullptr;
    return true;
}

bool Host::AttachModule(const ModuleDescriptor* descriptor, const std::string& label, std::string* error,
                        AllocationCounter allocations) {
    UnloadModule();
    module_ = Module::FromDescriptor(descriptor, label, error);
    if (!module_) return false;
    modulePath_.clear();
    moduleDescriptor_ = descriptor;
    moduleLabel_ = label;
    moduleAllocations_ = allocations;
    return true;
}

void Host::UnloadModule() {
    if (!module_) return;
    ReleaseTool();
    module_.reset();
    services_->panels.DestroyAll();
}

bool Host::ReloadModule(std::string* error) {
    if (!module_ && modulePath_.empty() && !moduleDescriptor_) {
        *error = "no module was loaded";
        return false;
    }
    UnloadModule();
    if (!modulePath_.empty()) {
        module_ = Module::Load(modulePath_, error);
    } else {
        module_ = Module::FromDescriptor(moduleDescriptor_, moduleLabel_, error);
    }
    return module_ != nullptr;
}

// --- scene files ------------------------------------------------------------

bool Host::LoadScene(const std::string& path, std::string* error) {
    LwsError why;
    Scene scene;
    LwsDocument document;
    try {
        if (!ReadLwsFile(path, scene, document, why)) {
            *error = why.Text();
            return false;
        }
    } catch (const std::bad_alloc&) {
        // The scene read so far is let go; the one loaded before stays.
        *error = path + ": out of memory reading the scene";
        return false;
    }
    scene_ = std::move(scene);
    document_ = document;
    sceneFile_ = path;
    services_->ForgetScene();
    return true;
}

bool Host::SaveScene(const std::string& path, std::string* error) {
    LwsError why;
    if (!WriteLwsFile(path, scene_, document_, why)) {
        *error = why.Text();
        return false;
    }
    sceneFile_ = path;
    return true;
}

// --- running scripts ----------------------------------------------------------

ExitStatus Host::Run(const std::vector<Statement>& statements, std::string* error) {
    for (const Statement& statement : statements) {
        pendingError_.clear();
        ExitStatus status;
        try {
            status = statement.spec->run(*this, statement);
        } catch (const std::bad_alloc&) {
            // A big load or a scene grown too far: the run ends, undone.
            status = Fail(statement, "out of memory");
        }
        // A service the module called failed inside and answered as for
        // any failure; the module went on, the run does not.
        if (const char* fault = TakeServiceFault()) status = Fail(statement, fault);
        if (status == ExitStatus::Failure) {
            *error = pendingError_.empty() ? statement.Where() + ": cannot be carried out" : pendingError_;
            return status;
        }
        if (status != ExitStatus::Success) {
            *error = pendingError_;
            return status;
        }
    }
    return ExitStatus::Success;
}

void Host::DropPanelActions() {
    if (panelQueue_.empty()) return;
    log_.PanelDropped(static_cast<int>(panelQueue_.size()));
    panelQueue_.clear();
}

ExitStatus Host::Fail(const Statement& statement, const std::string& why) {
    pendingError_ = statement.Where() + ": " + why;
    return ExitStatus::Failure;
}

ExitStatus Host::ExpectFailed(const Statement& statement, const std::string& what) {
    log_.ExpectFailed(statement.line, what);
    pendingError_ = statement.Where() + ": expect failed: " + what;
    return ExitStatus::ExpectFailed;
}

Item* Host::ResolveItem(const Statement& statement, const Arg& arg) {
    Item* item = nullptr;
    if (arg.itemById) {
        item = scene_.FindItem(static_cast<SceneItemId>(arg.integer));
        if (!item) Fail(statement, "no item #" + HexText(static_cast<SceneItemId>(arg.integer)));
    } else {
        const std::string& name = arg.token.text;
        item = scene_.FindItemByName(name);
        if (!item) Fail(statement, "no item named " + QuoteText(name));
    }
    return item;
}

std::string Host::ItemName(SceneItemId id) const {
    const Item* item = scene_.FindItem(id);
    return item ? item->name : "#" + HexText(id);
}

// --- module driving -------------------------------------------------------------

ExitStatus Host::RunCommand(const Statement& statement, const std::string& name) {
    if (!module_) return Fail(statement, "no module is loaded");
    const Server* server = module_->Find(name);
    if (!server) return Fail(statement, "the module has no server " + name);
    if (server->serverClass != LayoutGenericClass)
        return Fail(statement, name + " is a " + server->serverClass + ", not a command (use tool)");
    panelError.clear();
    GenericLocal local{Guard<EvaluateGenericCommand>, this};
    int status = server->activate(GenericVersion, Guard<LookupService>, &local, nullptr);
    log_.Status(name, status);
    DropPanelActions();
    if (!panelError.empty()) {
        pendingError_ = panelErrorWhere + ": " + panelError;
        panelError.clear();
        return ExitStatus::Failure;
    }
    return ExitStatus::Success;
}

ExitStatus Host::ActivateTool(const Statement& statement, const std::string& name) {
    if (!module_) return Fail(statement, "no module is loaded");
    const Server* server = module_->Find(name);
    if (!server) return Fail(statement, "the module has no server " + name);
    if (server->serverClass != LayoutToolClass)
        return Fail(statement, name + " is a " + server->serverClass + ", not a tool (use run)");
    int status = tool_.Activate(name, server->activate, ToolVersion, Guard<LookupService>, moduleAllocations_);
    log_.Status(name, status);
    return ExitStatus::Success;
}

#if defined(__SANITIZE_ADDRESS__)
#define QX_HOST_FREES_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(leak_sanitizer)
#define QX_HOST_FREES_AT_EXIT 1
#endif
#endif

void EndHostAtExit(std::unique_ptr<Host> host) {
    host->UnloadModule();
#if !defined(QX_HOST_FREES_AT_EXIT)
    // Never freed: the process ends next.
    static_cast<void>(host.release());
#endif
}

}  // namespace qxhost
