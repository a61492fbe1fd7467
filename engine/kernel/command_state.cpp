// The current command's one record.
#include "kernel/command_state.h"

namespace quorin {

command_loop_type CommandLoop;

}  // namespace quorin
