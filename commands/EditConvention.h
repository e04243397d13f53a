// What the editing commands share around their edits: the selection they
// work on, dynamic update switched off while several items change, and the
// final refresh.
#pragma once

#include "module/HostBinding.h"

// The Interface Info selection list, ended by 0; an empty list when the
// host gives none. Host-owned, valid for the run.
const ItemId* SelectedItems(const InterfaceInfo* interfaceInfo);

// Number of items before the ending 0.
int SelectionCount(const ItemId* items);

// Before edits of `count` items: "DynamicUpdate 0" when count is not 1 and
// the user's mode (the Interface Info's at the run's start) is not 0.
void PauseDynamicUpdate(const GenericLocal* local, int userMode, int count);

// After those edits: the user's mode again, under the same condition.
void RestoreDynamicUpdate(const GenericLocal* local, int userMode, int count);

// Issues the host command "Refresh".
void IssueRefresh(const GenericLocal* local);
