// The command language's setup above its words: the settings routines whose variables stay
// with the scanner, the keywords and the expressions (ARGFAIL, LANGUAGE and PROMPT,
// CALCULATE), and the loading of the words and SYNTAX objects from the open banks.
#pragma once

#include "kernel/settings.h"

namespace quorin {

// ARGFAIL as a setting of the SYNTAX class (GLOBAL names the same value).
void ArgfailSetting(settings_request_type& request);
void LanguageSettings(settings_request_type& request);
void CalculateSettings(settings_request_type& request);

// Loads the words (translated by the SYNTAX object named and versioned by LANGUAGE, when
// one is open), finds the SYNTAX object of every command and empties the option cache.
void InitCommandTable();

}  // namespace quorin
