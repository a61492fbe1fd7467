// The qsadj program: one seasonal adjustment run in the current folder.
#include <iostream>

#include "seasonal/run_driver.h"

int main() {
    using namespace quorin::seasonal;
    return RunSeasonalProgram(ProgramTraits::quarterly_program(), ".", std::cout);
}
