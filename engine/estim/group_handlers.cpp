// Group handlers of the estimation commands. The equation group keeps its workspace from
// one command of a run to the next; the estimation group runs ESTIMATE and answers SORRY
// for the commands still to be built.
#include "estim/group_handlers.h"

#include "estim/autobj_command.h"
#include "estim/equation_commands.h"
#include "estim/equation_workspace.h"
#include "estim/fit_command.h"
#include "estim/pool_command.h"
#include "estim/show_command.h"
#include "estim/system_estimate.h"
#include "estim/test_command.h"
#include "estim/var_command.h"
#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"

namespace quorin {

namespace {

// Compiled code and series links of the terms live only as long as one command.
void ForgetCommandLinks(std::vector<equation_term_type>& terms) {
    for (equation_term_type& term : terms) {
        term.code = nullptr;
        term.link = nullptr;
        term.prepared = 0;
        term.loaded = 0;
    }
}

// The fit after ADD, DROP, EQUATION or METRIC runs under the stored FIT settings.
void RunFit() {
    ActivateCommandClass(CmdFIT);
    FitCommand(true);
}

}  // namespace

void RunEstimationCommand() {
    // Every command of the group starts from an empty series pool.
    ClearSeriesPool();
    switch (CommandLoop.current_code) {
        case CmdAUTOBJ:
            RunAutobj();
            break;
        case CmdESTIMATE:
            RunEstimateCommand();
            break;
        case CmdVAR:
            RunVarCommand();
            break;
        case CmdPOOL:
            RunPoolCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
    ClearSeriesPool();
}

void RunEquationCommand() {
    equation_workspace_type& w = EquationUnit.workspace;
    // The command loop counts one handler return per group run: a new count starts a run
    // with an empty workspace.
    // A command that opens the run follows no other command of the group.
    const bool follows_group = w.run == static_cast<std::int64_t>(CommandLoop.handler_returns);
    if (!follows_group) {
        w.record.reset();
        w.backup.reset();
        ResetEquationWorkspace();
        w.run = CommandLoop.handler_returns;
    }
    if (follows_group && w.saved_for_show && CommandLoop.current_code == CmdSHOW &&
        w.state == WorkspaceEmpty)
        w.state = WorkspaceSaved;
    w.saved_for_show = false;
    w.autofit = false;
    w.autoshow = false;
    switch (CommandLoop.current_code) {
        case CmdEQUATION:
            EquationCommand();
            break;
        case CmdMETRIC:
            MetricCommand();
            break;
        case CmdADD:
            AddCommand();
            break;
        case CmdDROP:
            DropCommand();
            break;
        case CmdNORMALIZE:
            NormalizeEquationCommand();
            break;
        case CmdIMPOSE:
            ImposeCommand();
            break;
        case CmdSHOW:
            ShowCommand(false, follows_group);
            break;
        case CmdFIT:
            FitCommand(false);
            break;
        case CmdTEST:
            TestCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
    ForgetCommandLinks(w.terms);
    if (w.backup) ForgetCommandLinks(w.backup->terms);
    if (CommandStatus == 1 && w.autofit) {
        // The equation is stored before it is fitted.
        if (w.state == WorkspaceChanged) SaveEquation();
        w.state = WorkspaceEmpty;
        if (CommandStatus == 1) RunFit();
    }
    if (CommandStatus == 1 && w.autoshow) {
        ActivateCommandClass(CmdSHOW);
        ShowCommand(true, false);
    }
    if (CommandStatus == 1 && w.state == WorkspaceChanged) {
        SaveEquation();
        w.state = WorkspaceSaved;
    }
    if (w.state == WorkspaceSaved) {
        w.state = WorkspaceEmpty;
        w.saved_for_show = true;
    }
}

}  // namespace quorin
