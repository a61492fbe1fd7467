// GENERATE: series made by SERIES keep their source expression; GENERATE computes them again
// from it over the session PERIOD and stores them with the same source and label.
#pragma once

#include <string>

namespace quorin {

struct target_node;

void GenerateCommand();

// Computes one series again from its source text over the session PERIOD, in the bank where
// it was found, keeping source and label. The caller's targets are left as they were.
void RecomputeSeries(const target_node& series, const std::string& source,
                     const std::string& label);

}  // namespace quorin
