// The state of the current command that every floor may read: its code, whether it has
// ended, whether its command word is being read, the stop request, and the sets of command
// codes by group. The command loop owns the changes; this unit only holds them.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace quorin {

inline constexpr int CommandSetCount = 31;
using command_set_type = std::bitset<128>;

// Sets of command codes by group; set 29 holds the option classes, set 30 the commands
// read with wildcards on.
enum CommandSetIndex : int {
    SetBank = 0,
    SetBankMaintenance = 1,
    SetAnalysis = 2,
    SetGprint = 3,
    SetIndex = 4,
    SetCommunicate = 5,
    SetGenerate = 6,
    SetDocument = 7,
    SetEdit = 8,
    SetEstimation = 9,
    SetFs = 10,
    SetFsindex = 11,
    SetGraph = 12,
    SetHostLink = 13,
    SetSystem = 14,
    SetWorksheet = 15,
    SetMatrix = 16,
    SetSeriesConversion = 17,
    SetModelBuild = 18,
    SetPlot = 19,
    SetEquation = 20,
    SetPrint = 21,
    SetEmpty = 22,
    SetSimulation = 23,
    SetTable = 24,
    SetInterchange = 25,
    SetSessionFile = 26,
    SetDisplay = 27,
    SetControl = 28,
    SetOptionClasses = 29,
    SetWildcard = 30,
};

struct command_loop_type {
    std::uint8_t current_code = 37;
    std::uint8_t stop = 0;
    std::uint8_t command_ended = 0;
    std::uint8_t reading_command_word = 0;
    std::array<command_set_type, CommandSetCount> sets{};
    std::uint32_t handler_returns = 0;  // counts toward the bank upkeep after every fifth
    std::uint32_t failures = 0;         // failed commands no error handler took care of
    // Breaks delivered when the console last gave a command: one more means a break came
    // while that command ran, whatever cleared the flag since.
    std::uint64_t breaks_known = 0;
};
extern command_loop_type CommandLoop;

inline bool InCommandSet(int set, std::uint8_t code) {
    return CommandLoop.sets[set].test(code);
}

}  // namespace quorin
