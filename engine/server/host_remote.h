// REMOTE: commands run on the connected host instead of in the engine: INDEX lists the
// host's objects or the versions of its banks (shown, saved into a list or written to a
// list file), QUERY shows its banks or its version, SYSTEM runs a command there. The
// requests are I, B and X of the host protocol.
#pragma once

#include <cstdint>

namespace quorin {

void RunRemoteCommand();

// The host's version as QUERY QUORIN shows it: the code over 100.
void ShowHostVersion();
void RemoteBankList();

}  // namespace quorin
