// The RUN client command's object (ProgID QuorinClient.ExFile): starts a program, by default
// the tables program with a table file as its argument, or brings its window forward when it
// already runs, or closes it. Its settings come from the request's keys Fname, Param, Title,
// Style, Start and Clear; every outcome is an answer, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace quorin::invoke {

inline constexpr const char* kExFileProgId = "QuorinClient.ExFile";
// The tables program; found along the program search like any file of a command.
inline constexpr const char* kTablesProgram = "gridbook";
inline constexpr const char* kTablesTitle = "Quorin Tables";
// Minimised without activation: the show state of a style outside 0 to 4.
inline constexpr std::int16_t kDefaultShowStyle = 6;

struct ExFile {
    std::int32_t hsrv = 0;
    std::string fname = kTablesProgram;
    std::string param;
    std::string title = kTablesTitle;
    std::int16_t style = kDefaultShowStyle;
    bool start = false;
    bool clear = false;

    // Reads the keys of the request (each keeps its value when missing) and starts, shows or
    // closes: "Resume 'Starting title';", "Resume 'Closing title';", or their errors.
    std::string DoObject(std::string_view request);
};

com::DispatchPtr MakeExFileObject();

}  // namespace quorin::invoke
