// Fills the runtime's profile port with this layer's reader: a program whose runtime reads
// profile settings (the serial ports' devices) calls it once at its start.
#pragma once

namespace quorin::platform {

void InstallProfilePort();

}  // namespace quorin::platform
