// The msadj program: one seasonal adjustment run in the current folder, or its usage.
#include <iostream>
#include <vector>

#include "seasonal/usage.h"

int main(int argc, char** argv) {
    using namespace quorin::seasonal;
    const std::vector<const char*> arguments(argv + 1, argv + argc);
    return RunSeasonalCommandLine(ProgramTraits::monthly_program(), arguments, ".", std::cout,
                                  std::cerr);
}
