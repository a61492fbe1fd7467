// The environment's file names.
#include "frontend/dialogs/common/dialog_environment.h"

#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

std::string DialogEnvironment::ServerPath(const std::string& path) const {
    return MapPathForServer(path, IsWindowsServer(session));
}

}  // namespace quorin::frontend::dialogs
