// The engine program, built beside the unit tests so that they can run several engines at
// once on the same bank files.
#include "kernel/startup.h"

int main(int argc, char** argv) {
    return quorin::EngineMain(argc, argv);
}
