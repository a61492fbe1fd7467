// The port through which the base floor asks the command reader, a floor above, about its
// input: whether it comes from the client's console, and where the failing token stands in
// the line being read. The reader fills it at its start; until then input is the console and
// no position is shown.
#pragma once

namespace quorin {

struct reader_port_type {
    bool (*input_is_console)() = nullptr;
    // Writes the line being read with the failing token marked under it.
    void (*show_error_position)() = nullptr;
};
extern reader_port_type ReaderPort;

inline bool ReaderInputIsConsole() {
    return ReaderPort.input_is_console == nullptr || ReaderPort.input_is_console();
}

}  // namespace quorin
