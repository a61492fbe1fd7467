// The handlers the command table names for the host-link command groups: each runs the
// current command only.
#pragma once

namespace quorin {

void RunHostLinkCommand();
void RunCommunicateCommand();

}  // namespace quorin
