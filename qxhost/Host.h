// The headless host: a scene, the loaded module, the services it serves
// the module from that scene, and the state a script drives (tool, panel
// queue, host settings). The module's service entries are plain C
// functions without a context, so one host at a time is the active one
// that they serve (Host::Active); what they keep between calls lives in
// the host's ServiceState.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/host/ModuleDescriptor.h"
#include "module/host/Tool.h"
#include "qxhost/ExitStatus.h"
#include "qxhost/loader/Module.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/lws/LwsDocument.h"
#include "qxhost/scene/Scene.h"
#include "qxhost/script/Statement.h"
#include "qxhost/tools/ToolSession.h"

namespace qxhost {

struct ServiceState;

// --fail-on: what a server may do before the run ends with status 1.
enum class FailOn { Nothing, Error, Warning };

// A queued `panel` action, played when the next panel opens.
struct PanelAction {
    enum class Kind { Set, Press, Key, Confirm, Cancel, Picture } kind = Kind::Confirm;
    std::string control;              // label, or "#N" when byNumber
    bool byNumber = false;
    int number = 0;                   // for byNumber, from 1
    std::vector<std::string> values;  // Set
    int key = 0;                      // Key
    std::string file;                 // Picture: the SVG file, as the script names it
    std::string where;                // FILE:LINE of the statement
};

class Host {
public:
    // The host becomes the active one; `log` must outlive it.
    explicit Host(EventLog& log);
    // Releases the tool, unloads the module; the previous host (if any) is
    // not restored.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host the module's service calls reach; null when none exists.
    static Host* Active() { return active_; }

    EventLog& Log() { return log_; }
    Scene& GetScene() { return scene_; }
    // What the scene was loaded from (empty for a scene never loaded).
    const LwsDocument& Document() const { return document_; }
    // The service layer's state for this host.
    ServiceState& Services() { return *services_; }

    // --- module -------------------------------------------------------
    // Loads a module file (a loaded one is unloaded first). False with
    // the reason.
    bool LoadModule(const std::string& path, std::string* error);
    // Takes a module already in the process, checked like a file. With
    // `allocations` (the module's LiveAllocations) the tool session checks
    // that a released tool leaves none of its allocations behind.
    bool AttachModule(const ModuleDescriptor* descriptor, const std::string& label, std::string* error,
                      AllocationCounter allocations = nullptr);
    // Releases the tool, calls shut-down, closes the library.
    void UnloadModule();
    // Unloads and loads the same module again.
    bool ReloadModule(std::string* error);
    Module* LoadedModule() { return module_.get(); }

    // --- scene files --------------------------------------------------
    bool LoadScene(const std::string& path, std::string* error);
    // Whether saving now would write the bytes the file `path` holds.
    bool SceneUnchanged(const std::string& path) const;
    bool SaveScene(const std::string& path, std::string* error);
    // File of the last load or save; empty when none.
    const std::string& SceneFile() const { return sceneFile_; }
    // The scene file last loaded: the scene the run works on, as messages
    // name it; empty for a scene the script built.
    const std::string& LoadedSceneFile() const { return loadedSceneFile_; }

    // --- running scripts ----------------------------------------------
    // Runs the statements in order. Stops at the first that does not
    // succeed; for Failure *error holds "FILE:LINE: problem", for
    // ExpectFailed "FILE:LINE: expect failed: WHAT".
    ExitStatus Run(const std::vector<Statement>& statements, std::string* error);
    // Panel actions queued for a run that never came are dropped, and the
    // log says how many (`panel dropped N`), as after a run.
    void DropPanelActions();
    // Records why the statement cannot be carried out; returns Failure.
    ExitStatus Fail(const Statement& statement, const std::string& why);
    // Logs `expect failed` for the statement; returns ExpectFailed.
    ExitStatus ExpectFailed(const Statement& statement, const std::string& what);

    // The items whose names match the statement's "PATTERN" (a shell
    // pattern), in scene order; empty after Fail when none does.
    std::vector<SceneItemId> MatchItems(const Statement& statement, const std::string& pattern);
    // The item a script names (ITEM argument), or null after Fail.
    Item* ResolveItem(const Statement& statement, const Arg& arg);

    // --- host settings the services read ------------------------------
    unsigned build = 4095;
    unsigned generalFlags = 0;
    int dynamicUpdate = 0;
    bool traceLookups = false;
    // Each versioned record with exactly its version's members (see
    // ExactItemInfoRecord); off, one record answers every version.
    bool exactRecords = false;
    // Under Error (Warning), a server whose activation returns non-zero or
    // that shows an error-kind (or warning-kind) message ends the run after
    // that statement with ServerFailed; *error names the server, the
    // script line and the scene.
    FailOn failOn = FailOn::Nothing;
    std::set<std::string> withdrawnServices;

    // --- module driving -----------------------------------------------
    // Activates a command (LayoutGeneric) and logs its status.
    ExitStatus RunCommand(const Statement& statement, const std::string& server);
    // Releases the current tool (if any), then activates `server`.
    ExitStatus ActivateTool(const Statement& statement, const std::string& server);
    // Why `name` is no server of `serverClass` that the loaded module
    // serves (empty when it is one, *server set).
    std::string ServerProblem(const std::string& name, const std::string& serverClass, const Server** server) const;
    // One "FILE:LINE: why" for each `run` or `tool` whose name the module
    // does not serve, without running anything.
    std::vector<std::string> CheckServerNames(const std::vector<Statement>& statements) const;
    // Calls the tool's release callback; nothing when no tool is active.
    void ReleaseTool() { tool_.Release(); }
    // The current tool activation, through which every tool call goes.
    ToolSession& Tool() { return tool_; }

    // A message the module showed: logged, and noted for failOn.
    void MessageShown(MessageKind kind, const char* text, const char* second);

    // Carries out a host command the module issued (either route): logs it,
    // then does it or logs `refused`. Returns 1 when done, 0 when refused.
    int IssueCommand(const char* text);

    // --- panels -------------------------------------------------------
    std::deque<PanelAction>& PanelQueue() { return panelQueue_; }
    // Set while a queued action could not be carried out (a control the
    // panel lacks); the run that opened the panel then fails with it.
    std::string panelError;
    std::string panelErrorWhere;

    // Names of items for the log; "#ID" for unknown identifiers.
    std::string ItemName(SceneItemId id) const;

private:
    static inline Host* active_ = nullptr;

    EventLog& log_;
    Scene scene_;
    std::unique_ptr<ServiceState> services_;
    std::string sceneFile_;
    std::string loadedSceneFile_;
    LwsDocument document_;
    std::unique_ptr<Module> module_;
    std::string modulePath_;                        // empty for an in-process module
    const ModuleDescriptor* moduleDescriptor_ = nullptr;  // in-process module
    std::string moduleLabel_;
    AllocationCounter moduleAllocations_ = nullptr;  // in-process module

    ToolSession tool_;

    std::deque<PanelAction> panelQueue_;
    std::string pendingError_;

    // The server that the module's calls come from: the one being activated,
    // else the active tool.
    std::string ServerInCharge() const;
    // Notes the first failOn failure of the current statement.
    void NoteServerFailure(const std::string& what);
    std::string activating_;
    std::string serverFailure_;
};

// The end of a process's host: the module unloaded as the destructor would,
// the rest (the scene's many small blocks) left to the process's exit, which
// takes the memory back at once. A sanitizer build frees it all, so that its
// leak check still sees every block.
void EndHostAtExit(std::unique_ptr<Host> host);

}  // namespace qxhost
