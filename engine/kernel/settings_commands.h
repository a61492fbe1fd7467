// SET and QUERY, the commands that change and show the session settings, run by the
// command reader. The settings and their requests are kernel/settings'; which routine
// serves a class, the command table's.
#pragma once

namespace quorin {

void SetCommand();
void QueryCommand();
// The variables of every scope, one a line.
void ShowArgumentLists();

}  // namespace quorin
