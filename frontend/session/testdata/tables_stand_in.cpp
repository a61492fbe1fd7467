// A stand-in for the tables program in the hand-off tests: serves "GridBook|System" and shows
// a window titled "QUORIN Tables". Every execute text, show and activation is appended to the
// file named by its argument, one a line. Prints "ready" once it serves; ends when its window
// is closed or it is told "quit".
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/dde/dde.h"

using namespace quorin;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string log = argv[1];
    auto note = [&log](const std::string& line) {
        std::ofstream(log, std::ios::app | std::ios::binary) << line << "\n";
    };
    bool stop = false;
    dde::Hub& hub = dde::Dde();
    std::string error;
    if (!hub.StartServer("GridBook", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    dde::TopicHandlers system;
    system.execute = [&](const std::string& text) {
        if (text == "quit") stop = true;
        note("execute " + text);
        return true;
    };
    hub.SetTopic("System", system);
    dde::WindowHandlers window;
    window.show = [&](int style) { note("show " + std::to_string(style)); };
    window.activate = [&] { note("activate"); };
    window.close = [&] { stop = true; };
    hub.RegisterWindow("QUORIN Tables", window);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!stop)
        hub.Pump(100);
    hub.StopServer();
    return 0;
}
