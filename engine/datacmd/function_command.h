// FUNCTION: defines a user function of series arguments by an expression and stores it, in
// compiled form, as a FUNCTION object that expressions then call.
#pragma once

namespace quorin {

struct settings_request_type;

// The FUNCTION class: the default version of FUNCTION objects.
void DefineFunctionOptions(settings_request_type& request);
// The defaults of the analysis group's option classes.
void ResetAnalysisOptions();

void RunFunctionCommand();

}  // namespace quorin
