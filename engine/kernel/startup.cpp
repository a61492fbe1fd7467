// Engine start-up and shut-down.
#include "kernel/startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "banks/bank_commands.h"
#include "banks/bank_notice_lines.h"
#include "banks/database_link.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "estim/text_plot.h"
#include "kernel/command_loop.h"
#include "kernel/control_commands.h"
#include "kernel/dates.h"
#include "kernel/display.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/procedures.h"
#include "kernel/scanner.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/session_files.h"
#include "kernel/texts.h"
#include "kernel/user_functions.h"
#include "model/model_objects.h"
#include "server/client_console.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/host_link.h"
#include "server/server.h"

namespace quorin {

// Brings the engine's units up in a fixed order, runs the command loop, then takes the units down
// and turns the outcome into an exit code. EngineMain joins the three phases, and the units meet
// through global state such as HostLink, BankTable and InputState. Memory pools are set up before
// the banks and given back only after the banks are closed.
void StartAllUnits() {
    InstallClientPort();
    RegisterBreakHandler();
    InitCharTables();
    InitProductIdentity();
    OpenBankCount = 0;
    InitSupportName();
    StartServer();
    InitLinkState();
    InitDatagramLink();
    InitHostConversation();
    InitOutput();
    InitTextPlot();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    InitOptionState();
    InitScanner();
    InitMacros();
    StartClientConsole();
    InitTargetMemory();
    InitDates();
    InitExpressions();
    InstallFunctionLoader();
    InitRandomState();
    InitSeriesPool();
    InitDriveTable();
    InstallBankNoticeLines();
    InitBanks();
    InitBankCommands();
    InitDatabaseLink();
    InitSessionFiles();
    InitDisplay();
    InitModelObjects();
    InitControlCommands();
    InitProcedures();
    InitSession();
    ClearTargetFlags();
    EndCommand();
    InitCommandTable();
    EndCommand();
}

// Goes from the host link through output and banks to the console and server. The pools come last,
// because other state still points into them.
void StopAllUnits() {
    CommandStatus = 1;
    // Each attempt runs only if the one before left connection_open set: first the drop, then the
    // disconnect conversation, then stopping the datagram channel.
    if (HostLink.connection_open) {
        DropHostConnection();
        if (HostLink.connection_open) {
            // The disconnect routine takes no arguments, so the command code and an end-of-command
            // token are put in the global state first.
            CommandLoop.current_code = CmdDISCONN;
            tokenBuffer.kind = TokEndCommand;
            DisconnectHostConversation();
        }
        if (HostLink.connection_open) StopHostDatagramChannel();
    }
    FinishHostConversation();
    StopDatagramLink();
    UnlinkAtExit();
    // Clear the flag before ApplyOutputSettings, which is passed nothing and works from stored
    // settings.
    Output.settings.OFFLINE = false;
    ApplyOutputSettings();
    // Database banks first: their descriptors go with their connections.
    CloseDatabaseLink();
    CloseAllBanks();
    EndClientConsole();
    StopServer();
    // Both ends are included, so a new pool must be numbered between PoolSources and PoolCode to
    // be released here.
    for (int pool = PoolSources; pool <= PoolCode; ++pool)
        ReleasePool(pool);
    // The input state and the console's reply text pointed into the pools just given back:
    // nothing may read through them.
    InputState = input_state_type{};
    ClientConsole.reply_text = nullptr;
}

// close_failed is read after StopAllUnits, so a failure while closing banks at shutdown still
// reaches the exit code.
int EngineMain(int argc, char** argv) {
    SetProgramArguments(argc, argv);
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    // A bank left without its header is a failure even when every command went well.
    return BankTable.close_failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace quorin
