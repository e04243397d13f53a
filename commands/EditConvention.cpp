/*
 * Brackets a command's edits with dynamic update off and on again. Nothing is stored here, so the
 * caller must pass the same mode and count to the pause and the restore.
 */
#include "commands/EditConvention.h"

namespace {
// Static storage, so the pointer SelectedItems returns outlives the call.
constexpr ItemId NoItems[] = {0};
}

const ItemId* SelectedItems(const InterfaceInfo* interfaceInfo) {
    return interfaceInfo->selectedItems ? interfaceInfo->selectedItems : NoItems;
}

int SelectionCount(const ItemId* items) {
    int n = 0;
    while (items[n]) ++n;
    return n;
}

void PauseDynamicUpdate(const GenericLocal* local, int userMode, int count) {
    if (count != 1 && userMode != 0) SetDynamicUpdate(local, 0);
}

void RestoreDynamicUpdate(const GenericLocal* local, int userMode, int count) {
    if (count != 1 && userMode != 0) SetDynamicUpdate(local, userMode);
}

void IssueRefresh(const GenericLocal* local) { local->evaluate(local->data, "Refresh"); }
