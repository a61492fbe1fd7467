// squor32: the engine program.
#include "kernel/startup.h"

int main(int argc, char** argv) {
    return quorin::EngineMain(argc, argv);
}
