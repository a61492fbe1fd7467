// EXCLUDE and INCLUDE: equations of the current model switched off and on. The MODEL object
// keeps the active flags, so the choice outlasts the run and a later compile; the model's
// lists ACTIVE and INACTIVE name the equations each way.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct model_body_type;

// EXCLUDE (include false) or INCLUDE (include true) of the current command line.
void EquationSwitchCommand(bool include);

// The member name.version of body set active or not: found tells whether it is a member,
// the result whether its flag changed.
bool SetEquationActive(model_body_type& body, const Name16& name, const Name16& version,
                       bool active, bool& found);

}  // namespace quorin
