/*
 * Executes script statements in order against one scene and at most one loaded module, stopping at
 * the first that does not succeed. Each statement's form does its work by calling back into this
 * object to find items, load or save scenes and activate servers. Trouble is reported in two ways:
 * a returned status with its text in pendingError_, or a note in serverFailure_ made when a server
 * returns non-zero or shows a message that counts under failOn. Run clears both before each
 * statement and turns what it finds afterwards into the exit status.
 */
#include "qxhost/Host.h"

#include <fstream>
#include <new>
#include <string_view>
#include <utility>

#include "qxhost/text/HexText.h"
#include "qxhost/text/NameMatch.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/state/Guarded.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// Class versions handed to activations; the module does not read them.
constexpr int GenericVersion = 1;
constexpr int ToolVersion = 1;

// What a status a server returned means, by its class.
std::string StatusMeaning(const std::string& serverClass, int status) {
    // The same number means different things for different classes. Other combinations give an
    // empty string, so callers append the result unconditionally.
    if (serverClass == LayoutGenericClass && status == 2) return " (a service the command needs is missing)";
    if (serverClass == LayoutToolClass && status == 3) return " (the tool could not be created)";
    return "";
}

// "no server X; nearest: A (user name a), B".
std::string UnknownServer(const Module& module, const std::string& name) {
    std::string text = "the module has no server " + name;
    // With no near name the loop adds nothing and the message ends after the unknown name.
    const std::vector<const Server*> nearest = module.Nearest(name, 3);
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        text += i == 0 ? "; nearest: " : ", ";
        text += nearest[i]->name;
        if (nearest[i]->hasUserName) text += " (" + nearest[i]->userName + ")";
    }
    return text;
}

}  // namespace

// The host constructed last becomes the active one.
Host::Host(EventLog& log) : log_(log), services_(std::make_unique<ServiceState>()), tool_(log) { active_ = this; }

Host::~Host() {
    // Unload while the services, the tool and active_ are still in place, since releasing the tool
    // can run module code that calls back.
    UnloadModule();
    // A host constructed later may have taken over; its registration must survive this destructor.
    if (active_ == this) active_ = nullptr;
}

// --- module ---------------------------------------------------------------

bool Host::LoadModule(const std::string& path, std::string* error) {
    // The old module goes before the new one is tried. A failed load therefore leaves none loaded,
    // while the remembered source is still the earlier one, which ReloadModule would use.
    UnloadModule();
    module_ = Module::Load(path, error);
    if (!module_) return false;
    modulePath_ = path;
    // A module comes from a path or from a descriptor, never both; ReloadModule tells them apart
    // by whether modulePath_ is empty.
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
    // Only the pointer is kept, so the descriptor must outlive any later reload.
    moduleDescriptor_ = descriptor;
    moduleLabel_ = label;
    moduleAllocations_ = allocations;
    return true;
}

void Host::UnloadModule() {
    if (!module_) return;
    // The tool's code belongs to the module, so it has to be released before the module goes.
    ReleaseTool();
    module_.reset();
    // Panels the module left behind are destroyed with it.
    services_->panels.DestroyAll();
}

bool Host::ReloadModule(std::string* error) {
    if (!module_ && modulePath_.empty() && !moduleDescriptor_) {
        *error = "no module was loaded";
        return false;
    }
    // Unloading keeps the path, descriptor, label and allocation counter, which is what makes
    // loading again possible.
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
    // Everything up to here worked on locals, so a failed read leaves the current scene, document
    // and file names alone.
    scene_ = std::move(scene);
    document_ = document;
    sceneFile_ = path;
    // Unlike sceneFile_, this name does not follow a save; Run quotes it when a server fails.
    loadedSceneFile_ = path;
    services_->ForgetScene();
    return true;
}

bool Host::SceneUnchanged(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    const std::string text = FormatLws(scene_, document_);
    // One byte more than expected is requested so that a longer file shows up. For 10 bytes of
    // text and a 12-byte file, 11 are read and the counts differ.
    std::string held(text.size() + 1, '\0');
    file.read(held.data(), static_cast<std::streamsize>(held.size()));
    return file.gcount() == static_cast<std::streamsize>(text.size()) && held.compare(0, text.size(), text) == 0;
}

bool Host::SaveScene(const std::string& path, std::string* error) {
    LwsError why;
    if (!WriteLwsFile(path, scene_, document_, why)) {
        *error = why.Text();
        return false;
    }
    // Reached only after a successful write, so a failed save keeps the previous name.
    sceneFile_ = path;
    return true;
}

// --- running scripts ----------------------------------------------------------

ExitStatus Host::Run(const std::vector<Statement>& statements, std::string* error) {
    for (const Statement& statement : statements) {
        // Cleared for each statement, so whatever is found below was caused by this one.
        pendingError_.clear();
        serverFailure_.clear();
        ExitStatus status;
        try {
            status = statement.form->run(*this, statement);
        } catch (const std::bad_alloc&) {
            // A big load or a scene grown too far: the run ends, undone.
            status = Fail(statement, "out of memory");
        }
        // A service the module called failed inside and answered as for
        // any failure; the module went on, the run does not.
        if (const char* fault = TakeServiceFault()) status = Fail(statement, fault);
        // Looked at only when the statement itself succeeded: its own failure or a failed expect
        // takes precedence over a server failure.
        if (status == ExitStatus::Success && !serverFailure_.empty()) {
            *error = statement.Where() + ": " + serverFailure_ + "; scene " +
                     (loadedSceneFile_.empty() ? std::string("(none loaded)") : loadedSceneFile_);
            return ExitStatus::ServerFailed;
        }
        // A form may return Failure without giving a reason; the general text then stands in.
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
    // Actions no panel used up are logged by count, then discarded so that they cannot reach a
    // later command's panel.
    log_.PanelDropped(static_cast<int>(panelQueue_.size()));
    panelQueue_.clear();
}

ExitStatus Host::Fail(const Statement& statement, const std::string& why) {
    // Records the reason but stops nothing by itself: the run ends only if the statement returns
    // the failure. A later call replaces the text.
    pendingError_ = statement.Where() + ": " + why;
    return ExitStatus::Failure;
}

ExitStatus Host::ExpectFailed(const Statement& statement, const std::string& what) {
    log_.ExpectFailed(statement.line, what);
    pendingError_ = statement.Where() + ": expect failed: " + what;
    return ExitStatus::ExpectFailed;
}

std::vector<SceneItemId> Host::MatchItems(const Statement& statement, const std::string& pattern) {
    std::vector<SceneItemId> items;
    for (const Item* item : std::as_const(scene_).ItemsInOrder())
        if (MatchShellPattern(pattern, item->name)) items.push_back(item->Id());
    // The empty result is the caller's sign to return a failure; the reason is already recorded.
    if (items.empty()) Fail(statement, "no item matches the pattern " + QuoteText(pattern));
    return items;
}

// Null means the reason has been recorded through Fail and the caller still has to return a
// failure.
Item* Host::ResolveItem(const Statement& statement, const Arg& arg) {
    Item* item = nullptr;
    if (arg.itemById) {
        item = scene_.FindItem(static_cast<SceneItemId>(arg.integer));
        if (!item) Fail(statement, "no item #" + HexText(static_cast<SceneItemId>(arg.integer)));
    } else {
        const std::string name(arg.Word());
        item = scene_.FindItemByName(name);
        if (!item) Fail(statement, "no item named " + QuoteText(name));
    }
    return item;
}

std::string Host::ItemName(SceneItemId id) const {
    const Item* item = scene_.FindItem(id);
    // An id without an item still gets a printable name, its hex text after "#".
    return item ? item->name : "#" + HexText(id);
}

// --- module driving -------------------------------------------------------------

std::string Host::ServerProblem(const std::string& name, const std::string& serverClass, const Server** server) const {
    // An empty return is the only sign that `*server` can be used: it is untouched without a
    // module, null for an unknown name, and set but of the wrong class in the last case.
    if (!module_) return "no module is loaded";
    *server = module_->FindByAnyName(name);
    if (!*server) return UnknownServer(*module_, name);
    if ((*server)->serverClass == serverClass) return "";
    return name + " is a " + (*server)->serverClass +
           (serverClass == LayoutToolClass ? ", not a tool (use run)" : ", not a command (use tool)");
}

std::vector<std::string> Host::CheckServerNames(const std::vector<Statement>& statements) const {
    std::vector<std::string> problems;
    for (const Statement& statement : statements) {
        const std::string_view kind = statement.form->name;
        // Only these two kinds name a server to activate. Names are checked against the module
        // loaded now, and every problem is collected instead of stopping at the first.
        if (kind != "run" && kind != "tool") continue;
        const Server* server = nullptr;
        const std::string why =
            ServerProblem(std::string(statement.Find("SERVER")->Word()), kind == "run" ? LayoutGenericClass : LayoutToolClass, &server);
        if (!why.empty()) problems.push_back(statement.Where() + ": " + why);
    }
    return problems;
}

ExitStatus Host::RunCommand(const Statement& statement, const std::string& name) {
    const Server* server = nullptr;
    if (const std::string why = ServerProblem(name, LayoutGenericClass, &server); !why.empty())
        return Fail(statement, why);
    // Only a panel error raised during this activation may count below.
    panelError.clear();
    // The local data lives on this stack frame, so it is good only until activate returns.
    GenericLocal local{Guard<EvaluateGenericCommand>, this};
    // Messages shown during the call are attributed to this name by ServerInCharge.
    activating_ = server->name;
    int status = server->activate(GenericVersion, Guard<LookupService>, &local, nullptr);
    activating_.clear();
    log_.Status(server->name, status);
    // A non-zero status is always logged but fails the run only under failOn. Even then this
    // method returns Success, and Run acts on the note.
    if (status != 0 && failOn != FailOn::Nothing)
        NoteServerFailure(server->name + " returned " + std::to_string(status) +
                          StatusMeaning(server->serverClass, status));
    DropPanelActions();
    // Returning Failure makes a panel error outrank a noted server failure, and the text carries
    // the panel's own place instead of this statement's.
    if (!panelError.empty()) {
        pendingError_ = panelErrorWhere + ": " + panelError;
        panelError.clear();
        return ExitStatus::Failure;
    }
    return ExitStatus::Success;
}

ExitStatus Host::ActivateTool(const Statement& statement, const std::string& name) {
    const Server* server = nullptr;
    // Checked before the release below, so a wrong name leaves the current tool active.
    if (const std::string why = ServerProblem(name, LayoutToolClass, &server); !why.empty())
        return Fail(statement, why);
    tool_.Release();  // what the old tool shows as it goes is its own
    activating_ = server->name;
    int status =
        tool_.Activate(server->name, server->activate, ToolVersion, Guard<LookupService>, moduleAllocations_);
    activating_.clear();
    log_.Status(server->name, status);
    if (status != 0 && failOn != FailOn::Nothing)
        NoteServerFailure(server->name + " returned " + std::to_string(status) +
                          StatusMeaning(server->serverClass, status));
    return ExitStatus::Success;
}

void Host::MessageShown(MessageKind kind, const char* text, const char* second) {
    log_.Message(kind, text, second);
    // Errors count under any setting but Nothing, warnings only under Warning; other kinds are
    // just logged.
    const bool fails = (kind == MessageKind::Error && failOn != FailOn::Nothing) ||
                       (kind == MessageKind::Warning && failOn == FailOn::Warning);
    if (!fails) return;
    std::string what = ServerInCharge() + (kind == MessageKind::Error ? " showed the error " : " showed the warning ") +
                       QuoteText(text);
    if (second) what += " " + QuoteText(second);
    NoteServerFailure(what);
}

std::string Host::ServerInCharge() const {
    // A command may run while a tool is active, so the server being activated comes first.
    if (!activating_.empty()) return activating_;
    if (tool_.Active()) return tool_.Name();
    return "the module";
}

void Host::NoteServerFailure(const std::string& what) {
    // The first failure is kept, as later ones in the same statement may only follow from it.
    if (serverFailure_.empty()) serverFailure_ = what;
}

#if defined(__SANITIZE_ADDRESS__)
#define QX_HOST_FREES_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(leak_sanitizer)
// The test is nested because a preprocessor without __has_feature could not parse the call on the
// same line.
#define QX_HOST_FREES_AT_EXIT 1
#endif
#endif

void EndHostAtExit(std::unique_ptr<Host> host) {
    // Done in every build, so the tool and module are released even when the host's memory is not.
    // Under a sanitizer the host is then destroyed normally as the parameter goes away, and its
    // second unload finds nothing to do.
    host->UnloadModule();
#if !defined(QX_HOST_FREES_AT_EXIT)
    // Never freed: the process ends next.
    static_cast<void>(host.release());
#endif
}

}  // namespace qxhost
