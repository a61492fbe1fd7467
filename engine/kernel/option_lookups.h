// FindOptionSlot keeps its answers from command to command; whoever changes the option
// chains or the key of a slot in them without going through the keyword tables' own loading
// and freeing says so here.
#pragma once

namespace quorin {

// Drops the answers FindOptionSlot keeps.
void NoteOptionSlotsChanged();

}  // namespace quorin
