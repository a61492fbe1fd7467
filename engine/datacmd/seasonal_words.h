// INTERFACE: the system command that carries out the seasonal adjustment words MSADJ and
// QSADJ for their SUPPORT procedures. It checks the series and the choices, runs the X-11
// program once a series (datacmd/x11_programs) and has the table files read back as the
// commands of an input level of their own. It owns no state between commands.
#pragma once

#include <string>
#include <vector>

#include "datacmd/x11_programs.h"

namespace quorin {

// Reads the choices of an MSADJ or QSADJ command after its series, as blank-separated items
// (the tables joined by commas): tables, mode, Summary or Full, decimals, print level, lower
// and upper sigma limit, and for the monthly word the seven daily weights, Yes or No for the
// length of month, the holiday and the trading-day letter. Gives the first item it cannot
// take, or the name of the first one missing or too many; empty when all were taken.
std::string ReadX11Choices(const std::string& text, bool monthly, x11_word_choices& choices);

// The handler of INTERFACE: INTERFACE MSADJ|QSADJ series,... 'choices';
void RunInterfaceCommand();

}  // namespace quorin
