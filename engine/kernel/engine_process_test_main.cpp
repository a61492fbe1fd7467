// Test-only program: the engine itself, so that a unit test can start a real engine process
// and signal it.
#include "kernel/startup.h"

int main(int argc, char** argv) {
    return quorin::EngineMain(argc, argv);
}
