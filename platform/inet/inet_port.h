// Fills the runtime's HTTP port with this layer's sessions: a program whose web link must
// reach servers calls it once at its start.
#pragma once

namespace inet {

void InstallInetPort();

}  // namespace inet
