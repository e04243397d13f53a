// The frame every editing command runs in: bind the run's services, take
// the selection (refreshing motion first where the command reads it), then
// edit with the host's dynamic update switched off around the edits and
// end with "Refresh". A command is a worker between and inside the two
// calls: what it reads or asks for before its edits (a panel, a table),
// and the edits themselves.
#pragma once

#include "module/HostBinding.h"

// Activation results of the commands.
inline constexpr int CommandDone = 0;            // also when there was nothing to do
inline constexpr int CommandMissingService = 2;  // a required host service is missing
// BeginEditRun's answer when the command goes on.
inline constexpr int CommandGoesOn = -1;

// When the dynamic update is switched off around the edits (and only when
// the user's mode is not 0).
enum class PauseRule {
    SeveralItems,  // unless exactly one item is selected
    Always,
};

struct EditRunOptions {
    int minimumItems;        // fewer selected: done, nothing shown or issued
    bool refreshBeforeRead;  // RefreshBeforeRead, then the selection again (the
                             // run goes on whatever that selection holds)
    PauseRule pause;
};

// One command run.
struct EditRun {
    HostServices services;
    const GenericLocal* local;
    const ItemId* items;  // the selection, 0-ended; host-owned, valid for the run
    int count;            // number of items
    DrivenTest driven;    // RunDrivenTest of the run
    PauseRule pause;
};

// The Interface Info selection list, ended by 0; an empty list when the
// host gives none.
const ItemId* SelectedItems(const InterfaceInfo* interfaceInfo);

// Number of items before the ending 0.
int SelectionCount(const ItemId* items);

// Binds `run` and takes the selection. CommandGoesOn when there is work;
// otherwise the status to return (CommandMissingService, or CommandDone
// with fewer than options.minimumItems selected before any refresh).
int BeginEditRun(GlobalLookup global, void* localRecord, const EditRunOptions& options, EditRun& run);

// Before the edits: "DynamicUpdate 0" when the run's rule and the user's
// mode ask for it.
void PauseDynamicUpdate(const EditRun& run);

// After the edits: the mode the Interface Info record holds, under the
// same condition.
void RestoreDynamicUpdate(const EditRun& run);

// Issues the host command "Refresh".
void IssueRefresh(const GenericLocal* local);

// Pauses the dynamic update, calls edit(), restores it and refreshes.
template <class Edit>
int EditItems(const EditRun& run, Edit&& edit) {
    PauseDynamicUpdate(run);
    edit();
    RestoreDynamicUpdate(run);
    IssueRefresh(run.local);
    return CommandDone;
}
