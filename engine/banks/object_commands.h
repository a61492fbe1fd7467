// COPY, DELETE and RENAME of objects of open banks; bank_commands runs them for its group.
#pragma once

#include <vector>

#include "kernel/engine_base.h"
#include "kernel/object_lists.h"

namespace quorin {

// The found targets of the target memory, versions in order and objects in order under
// each: the order in which the object commands and the host transfers work on them.
std::vector<target_node*> FoundTargets();
// The name of a target's version; blanks when it has none.
Name16 VersionOf(const target_node& target);

void CopyCommand();
void DeleteCommand();
void RenameCommand();

}  // namespace quorin
