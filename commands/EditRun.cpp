/*
 * Opens a command's run and brackets its edits: BeginEditRun binds the services and takes the
 * selection into the EditRun, which the pause and restore calls read, so it must come first.
 */
#include "commands/EditRun.h"

namespace {

constexpr ItemId NoItems[] = {0};

// Unless the rule is Always, a single item is edited without a pause, while two items pause.
bool Pauses(const EditRun& run) { return run.pause == PauseRule::Always || run.count != 1; }

}  // namespace

const ItemId* SelectedItems(const InterfaceInfo* interfaceInfo) {
    return interfaceInfo->selectedItems ? interfaceInfo->selectedItems : NoItems;
}

int SelectionCount(const ItemId* items) {
    int n = 0;
    while (items[n]) ++n;
    return n;
}

int BeginEditRun(GlobalLookup global, void* localRecord, const EditRunOptions& options, EditRun& run) {
    run = EditRun{};
    if (BindHostServices(global, run.services) != 0) return CommandMissingService;
    run.local = static_cast<const GenericLocal*>(localRecord);
    run.pause = options.pause;
    run.items = SelectedItems(run.services.interfaceInfo);
    run.count = SelectionCount(run.items);
    // An empty selection ends as CommandDone even when minimumItems is 0.
    if (run.count == 0 || run.count < options.minimumItems) return CommandDone;
    if (options.refreshBeforeRead && RefreshBeforeRead(run.services, run.local)) {
        // Taken again so the edits don't use the list and count from before the refresh.
        run.items = SelectedItems(run.services.interfaceInfo);
        run.count = SelectionCount(run.items);
    }
    run.driven = RunDrivenTest(run.services);
    return CommandGoesOn;
}

void PauseDynamicUpdate(const EditRun& run) {
    if (Pauses(run) && run.services.interfaceInfo->dynamicUpdate != 0) SetDynamicUpdate(run.local, 0);
}

void RestoreDynamicUpdate(const EditRun& run) {
    // Read anew, not kept from the pause: if Interface Info shows 0 by now, no command is issued.
    const int mode = run.services.interfaceInfo->dynamicUpdate;
    if (Pauses(run) && mode != 0) SetDynamicUpdate(run.local, mode);
}

void IssueRefresh(const GenericLocal* local) { local->evaluate(local->data, "Refresh"); }
