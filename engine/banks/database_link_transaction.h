// A command's writes to a database bank in one transaction, as a native bank commits once a
// command: the first write of a command on a database bank begins it, and the command's end
// commits it. A call of the driver that fails meanwhile dooms it: the commit then rolls all
// of it back and says so, so that the database holds all of what the command wrote or none
// of it. Writes outside a command (a service's) stay one transaction a call, as does every
// write through a driver without transaction steps.
#pragma once

namespace quorin {

// Before a write of a command to the database bank in slot: its transaction begun unless it
// is already. False (the driver's lines and the rc line shown, the command failed) when the
// driver could not begin it.
bool JoinCommandTransaction(int slot);
// The end of a command: the transaction of each database bank it wrote committed. When the
// commit fails (the driver rolled it back) the driver's lines, the rc line and DBUNDONE with
// the bank's name are shown and the command fails.
void EndDatabaseCommand();
// The transaction of the bank in slot ended as at a command's end, before the bank is
// disconnected.
void EndDatabaseTransaction(int slot);

}  // namespace quorin
