// TEST: diagnostic tests of the equation last fitted by least squares. Reads the
// command's entries, gathers the equation's residuals and regressors over its fit range and
// prints each test; the statistics themselves are test_statistics.h's.
#pragma once

namespace quorin {

void TestCommand();

}  // namespace quorin
