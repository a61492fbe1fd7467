// The add-in object FF.FastFetch: the object an add-in workbook of the spreadsheet program
// creates and drives. It holds the add-in's options and its status log, puts its command bar,
// cell menu entry and keys into the host, answers the fifteen worksheet functions (markers)
// with the value each cell is to show, and reads the workbook's settings markers. Every member
// catches its own failures: they show in the status log, never as an error to the workbook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addin/common/general.h"
#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kAddInProgId = "FF.FastFetch";

// What differs between the local and the web edition.
struct Edition {
    bool web = false;
    std::string agent, help_file, status_file, title;
    static Edition Local();
    static Edition Web();
};

// The options a workbook's markers set (reset before every operation) and the switches kept
// from one run to the next.
struct AddInOptions {
    std::string billing, date_style = "0", direction = "Across", editor = "Notepad";
    std::int32_t export_decimals = 2;
    std::string export_file, frequency = "Annual";
    bool clear = false, dates = true, functions = false, ignore = false, labels = false,
         local = false, minimize = false, names = true, update = false, update_sheet = false,
         web = false;
    std::string local_banks, missing = "#N/A", name_style = "Bank:Name.Version", password,
                             period1 = "1981", period2 = "1985", range = "A1:IV256", status,
                             text_style = "None", user, web_banks;
};

// The keywords a QuorinOption marker names, in the order a match is looked for.
inline constexpr const char* kOptionKeywords =
    "AutoClear,Dates,DateStyle,Direction,Editor,ShowFunctions,Labels,Minimize,Missing,Names,"
    "NameStyle,Range,Status,TextStyle,AutoUpdate,WebServer,Ignore";

// Position from 1 of the text in the comma list, blanks and case ignored: the first element
// equal to it, else the first that begins with it; 0 for none or an empty text.
int ChoiceIndex(const std::string& list, const std::string& text);

// What stands between a formula's first "(" and its last ")", trimmed.
std::string ArgumentText(const std::string& formula);

// The user's own editor for the status file: [Options] Editor of the add-in profile FF.OPT,
// else the system's viewer. A workbook's Editor option never chooses the program.
std::vector<std::string> StatusViewerCommand(const std::string& file);

class FastFetch;
// A new add-in object, made as creation describes.
quorin::com::DispatchPtr MakeFastFetch();

}  // namespace addin
