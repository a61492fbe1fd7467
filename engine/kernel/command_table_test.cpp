// The command table: the command sets built from it, code by code, against the sets the
// command words were given before there was a table, and the rows that run nothing.
#include "kernel/command_table.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "datacmd/worksheet_commands.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/object_lists.h"
#include "model/group_handlers.h"
#include "server/host_link.h"

namespace quorin {
namespace {

using CodeList = std::initializer_list<int>;

// Every set, by its index, as a list of codes.
const CodeList ExpectedSets[CommandSetCount] = {
    {11, 12, 19, 24, 67, 79},
    {7, 17, 20},
    {5, 10, 21, 45, 61, 72, 93, 107},
    {48, 69},
    {55, 76},
    {14},
    {46, 109},
    {22, 23, 27, 85, 96, 114},
    {30},
    {1, 35, 71, 110},
    {43},
    {44},
    {49},
    {18, 25, 59, 77, 78, 86, 106},
    {8, 57, 98},
    {40, 56, 113},
    {62},
    {4, 13, 58, 87, 90},
    {16, 64},
    {70, 84},
    {3, 28, 33, 41, 53, 63, 65, 89, 103},
    {73, 100},
    {},
    {9, 15, 36, 54, 91, 104},
    {39, 99},
    {29, 38, 52},
    {66, 81, 94},
    {26, 50, 60, 68, 92, 111},
    {0, 2, 6, 31, 32, 34, 37, 42, 47, 51, 74, 80, 82, 83, 97, 101, 102, 105, 108, 112},
    {115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127},
    {1,  4,  7,  10, 12, 19, 20, 23, 24, 26, 27, 29,  35,  36,
     38, 44, 46, 54, 55, 61, 64, 72, 77, 85, 86, 105, 107, 114},
};

TEST(CommandTable, BuildsEveryCommandSetBitForBit) {
    CommandLoop.sets[SetBank].set(CmdSTOP);  // a stale bit must go
    InitCommandSets();
    for (int set = 0; set < CommandSetCount; ++set) {
        command_set_type expected;
        for (int code : ExpectedSets[set])
            expected.set(static_cast<std::size_t>(code));
        EXPECT_EQ(CommandLoop.sets[set], expected) << "set " << set;
    }
}

TEST(CommandTable, OptionClassesAndCommandsWithoutARoutineRunNothing) {
    for (int code = ClassGLOBAL; code < CommandCodeCount; ++code)
        EXPECT_EQ(CommandRow(static_cast<std::uint8_t>(code)).handler, nullptr) << code;
    for (std::uint8_t code : {CmdEDIT, CmdFS, CmdFSINDEX, CmdGPRINT, CmdPIECHART})
        EXPECT_EQ(CommandRow(code).handler, nullptr) << int{code};
    for (std::uint8_t code : {CmdSET, CmdQUERY, CmdSTOP})
        EXPECT_EQ(CommandRow(code).set, NoCommandSet) << int{code};
}

TEST(CommandTable, GroupsWithStateAcrossTheirCommandsHaveHooks) {
    const command_group_type worksheet = CommandGroupHooks(SetWorksheet);
    EXPECT_EQ(worksheet.start, nullptr);
    EXPECT_EQ(worksheet.end, EndWorksheetGroup);
    const command_group_type models = CommandGroupHooks(SetModelBuild);
    EXPECT_EQ(models.start, StartModelBuildGroup);
    EXPECT_EQ(models.end, EndModelBuildGroup);
    const command_group_type host = CommandGroupHooks(SetHostLink);
    EXPECT_EQ(host.start, StartHostLinkGroup);
    EXPECT_EQ(host.end, EndHostLinkGroup);
    const command_group_type simulation = CommandGroupHooks(SetSimulation);
    EXPECT_EQ(simulation.start, StartSimulationGroup);
    EXPECT_EQ(simulation.end, EndSimulationGroup);
    for (int set : {SetBank, SetGenerate, SetPrint}) {
        EXPECT_EQ(CommandGroupHooks(set).start, nullptr) << set;
        EXPECT_EQ(CommandGroupHooks(set).end, nullptr) << set;
    }
}

// What a group keeps below its mark survives the end of a command; what a command put above
// it does not, and with the mark dropped the next end empties the code memory.
TEST(CommandTable, TheKeptCodeMarkOutlivesCommandsUntilDropped) {
    InitMemoryPools();
    ClearTargets();
    void* kept = nullptr;
    CodeAlloc(64, kept);
    static_cast<char*>(kept)[0] = 'K';
    KeepCommandMark();
    void* scratch = nullptr;
    CodeAlloc(64, scratch);
    target_node node;
    TargetMemory.root = &node;
    EndCommandTargets();
    EXPECT_EQ(TargetMemory.root, nullptr);
    EXPECT_EQ(CodeMark(), scratch) << "the command's code memory is released to the mark";
    EXPECT_EQ(static_cast<char*>(kept)[0], 'K');
    DropCommandMark();
    EndCommandTargets();
    EXPECT_EQ(CodeMark(), nullptr);
}

}  // namespace
}  // namespace quorin
