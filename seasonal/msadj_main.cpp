// The msadj program: one seasonal adjustment run in the current folder.
#include <iostream>

#include "seasonal/run_driver.h"

int main() {
    using namespace quorin::seasonal;
    return RunSeasonalProgram(ProgramTraits::monthly_program(), ".", std::cout);
}
