// COPY, DELETE and RENAME of objects of open banks; bank_commands runs them for its group.
#pragma once

namespace quorin {

void CopyCommand();
void DeleteCommand();
void RenameCommand();

}  // namespace quorin
