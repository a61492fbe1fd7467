// The command loop and dispatcher, error recovery and session start.
#include "kernel/command_loop.h"

#include <utility>

#include "banks/database_link_transaction.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/client_port.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/session_files.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin {

namespace {

// The state of an interrupted command, kept aside while control commands run.
struct command_context_type {
    expression_context_type expressions;
    target_save targets;
};

void SaveCommandContext(command_context_type& context) {
    context.expressions = Expressions.context;
    SaveTargets(context.targets);
}

// The saved context is taken, not copied: the command reader restores it once, as it returns.
void RestoreCommandContext(command_context_type& context) {
    Expressions.context = std::move(context.expressions);
    RestoreTargets(context.targets);
}

void CleanUpControlCommand(const command_context_type& context) {
    ClearTargets();
    FreeAllStrings();
    CodeRelease(context.targets.code_mark);
    TargetMemory.sequence = context.targets.sequence;
    TargetMemory.node_count = context.targets.node_count;
}

const Key8 KeyCommand = MakeKey8("COMMAND");

// Set when the command word was not read because the line was empty.
bool EmptyLineStopped = false;

bool SourceIsExpanded() {
    return InputState.kind == SourceFreedAsRead || InputState.kind == SourceMacro;
}

void WriteTracebackLine(std::string_view name, std::int32_t line) {
    OutputString(" ** ");
    OutputString(name);
    OutputInteger(line, 5);
    EndOutputLine();
}

// Lists the sources the failed command came through, innermost first.
void WriteTraceback() {
    std::uint8_t kind = InputState.kind;
    const state_type* record = InputState.top;
    while (kind != SourceConsole && record != nullptr) {
        if (kind == SourceObey) {
            OutputString(" ** ");
            OutputFilename(record->file);
            OutputInteger(record->line_number, 5);
            EndOutputLine();
        } else if (kind == SourceProcedure) {
            if (record->procedure != nullptr) {
                WriteTracebackLine(TrimName(record->procedure->name), record->line_number);
            } else if (record->call_scope == nullptr && InputState.scope_top != nullptr &&
                       record->scope_level != nullptr && record->scope_level->kind == ScopeObey) {
                // A block of lines taken from an OBEY file: report the file's own line.
                const state_type* obey = record->link;
                std::uint8_t below = record->previous_kind;
                while (obey != nullptr && below != SourceObey) {
                    below = obey->previous_kind;
                    obey = obey->link;
                }
                if (obey != nullptr) {
                    OutputString(" ** ");
                    OutputFilename(obey->file);
                    OutputInteger(record->line_number + obey->line_offset, 5);
                    EndOutputLine();
                }
            }
        }
        kind = record->previous_kind;
        record = record->link;
    }
}

struct handler_search_type {
    bool top = false;
    scope_type* handler = nullptr;
};

handler_search_type SearchErrorHandler() {
    handler_search_type result;
    for (scope_type* s = InputState.scope_top; s != nullptr; s = s->link) {
        switch (s->kind) {
            case ScopeGlobal:
            case ScopeSuspended:
                result.top = true;
                return result;
            case ScopeCall:
            case ScopeObey:
                if (s->has_handler) result.handler = s;
                return result;
            case ScopeErrorHandler:
                return result;
            default:
                break;
        }
    }
    result.top = true;
    return result;
}

enum RecoveryAction : int { ActionAbort = 1, ActionSuspend = 2, ActionContinue = 3 };

// Reads tokens up to the end of the failed command. Returns false when the input failed.
bool SkipRestOfCommand(std::uint8_t failed_code) {
    while (InputState.kind == SourceFreedAsRead || InputState.kind == SourceMacro) {
        PopInputSource();
    }
    if (failed_code == CmdMATRIX) SetApostropheOperator(true);
    bool saved_skip = Scanner.skip_mode;
    Scanner.skip_mode = true;
    bool ok = true;
    for (;;) {
        if (tokenBuffer.kind == TokNone) NextToken();
        if (tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand) break;
        if (tokenBuffer.kind == TokReadFailed) {
            ok = false;
            break;
        }
        tokenBuffer.kind = TokNone;
    }
    Scanner.skip_mode = saved_skip;
    SetApostropheOperator(false);
    return ok;
}

// Closes input sources down to and including the innermost OBEY file or procedure call.
void PopInputLevel() {
    while (InputState.kind != SourceConsole || InputState.top != nullptr) {
        std::uint8_t kind = InputState.kind;
        if (kind == SourceConsole && InputState.scope_top != nullptr &&
            InputState.scope_top->kind == ScopeSuspended) {
            break;
        }
        // A handler or a copied block is no level of its own: its file or call goes too.
        const bool call = kind == SourceProcedure && InputState.top != nullptr &&
                          InputState.top->call_scope != nullptr;
        PopInputSource();
        if (kind == SourceObey || call) break;
    }
}

// Asks the client what to do after a failure; the answer comes from the client even inside
// a file. An answer that is none of the choices is asked again; an empty one, or input that
// has ended, takes the default.
int AskRecoveryAction() {
    static const Key8 choices[3] = {MakeKey8("ABORT"), MakeKey8("SUSPEND"), MakeKey8("CONTINUE")};
    for (;;) {
        int action = ActionAbort;
        if (!PushInputSource(SourceConsole)) return ActionAbort;
        // At an end of line, so that the question reads exactly one line.
        tokenBuffer.kind = TokEndLine;
        ReadChoiceOption(MakeKey8("ACTION"), choices, 3, ActionAbort, action);
        const std::uint8_t left = tokenBuffer.kind;
        const bool answered = CommandStatus == 0 || left == TokNone || left == TokEndLine ||
                              left == TokEndCommand || left == TokReadFailed || left == TokInvalid;
        PopInputSource();
        CommandStatus = 1;
        if (answered) return action;
    }
}

void RunErrorHandler(scope_type* scope) {
    if (!PushInputSource(SourceProcedure)) return;
    InputState.cursor = scope->handler_position;
    if (scope->handler_text != nullptr && scope->handler_position.chunk == nullptr) {
        InputState.cursor.chunk = scope->handler_text;
        InputState.cursor.index = 0;
    }
    InputState.top->text = nullptr;  // the text belongs to the scope that set the handler
    Scanner.current = ' ';
    PushScope(ScopeErrorHandler, 0);
}

}  // namespace

// Runs the current command and the commands of its group that follow it, one handler
// return for the whole run.
void RunCommandGroup(int set) {
    const command_group_type hooks = CommandGroupHooks(set);
    if (hooks.start != nullptr) hooks.start();
    do {
        BeginCommandBlocks();
        if (command_handler_type handler = CommandRow(CommandLoop.current_code).handler) {
            handler();
        } else {
            ReportCommandError("SORRY");
        }
        EndCommand();
        ReadCommand();
    } while (InCommandSet(set, CommandLoop.current_code) && CommandLoop.stop == 0);
    if (hooks.end != nullptr) hooks.end();
}

void EndCommand() {
    EndCommandBlocks();
    EndDatabaseCommand();
    EndCommandTargets();
    FreeAllStrings();
    AdvanceSeriesStamp();
    ResetOutputMode();
}

void RunCommandLoop() {
    CommandStatus = 1;
    CommandLoop.stop = 0;
    CommandLoop.failures = 0;
    CommandLoop.handler_returns = 0;
    ReadCommand();
    int counter = 1;
    while (CommandLoop.stop == 0) {
        std::uint8_t code = CommandLoop.current_code;
        const command_row_type& row = CommandRow(code);
        if (code == CmdSTOP) {
            row.handler();
            if (CommandLoop.stop != 0) {
                counter = 5;
            } else {
                EndCommand();
                ReadCommand();
            }
        } else if (code <= CmdWRITE && row.handler != nullptr && row.set != NoCommandSet) {
            RunCommandGroup(row.set);
        } else {
            ReportCommandError("SORRY");
            EndCommand();
            ReadCommand();
        }
        ++CommandLoop.handler_returns;
        if (counter == 5) {
            AutoCompressBanks(CommandLoop.stop != 0);
            counter = 1;
        } else {
            ++counter;
        }
    }
}

void ReadCommand() {
    command_context_type context;
    SaveCommandContext(context);
    for (;;) {
        Expressions.new_command = true;
        RestoreSessionSettings();
        CommandLoop.current_code = CmdEXEC;
        ActivateCommandClass(CmdEXEC);
        std::uint8_t code = CmdEXEC;
        do {
            // Inside a loop, a procedure or a command file, a break that a command honoured
            // and cleared still stops what runs it.
            const bool break_came =
                BreakFlag.load() != 0 ||
                (InputState.kind != SourceConsole && BreaksDelivered() != CommandLoop.breaks_known);
            if (break_came && CommandStatus == 1) ReportCommandError("BREAKIN");
            if (CommandStatus == 0) {
                RecoverFromError();
                RestoreSessionSettings();
            }
            CommandLoop.command_ended = 0;
            CommandLoop.reading_command_word = 1;
            const bool reading = CommandStatus == 1;
            ReadCommandWord(KeyCommand, code);
            CommandLoop.reading_command_word = 0;
            // A break while the console waited for this line stopped nothing.
            if (InputState.kind == SourceConsole) CommandLoop.breaks_known = BreaksDelivered();
            EmptyLineStopped = reading && CommandStatus == 0 && tokenBuffer.kind == TokEndLine;
            if (CommandStatus == 1 && code == CmdEXEC) {
                if (tokenBuffer.kind == TokReadFailed) {
                    code = CmdSTOP;
                } else {
                    target_node* node = nullptr;
                    AddTargetOfCommand(ObjectTypeProcedure, true, true, node);
                    LocateAllTargets();
                }
            }
            if ((code == CmdFS || code == CmdINTERFACE) && InputState.kind != SourcePushedBack &&
                InputState.kind != SourceMacro) {
                CheckSystemSource();
            }
            // Once the client has gone there is nothing left to recover for.
            if (CommandLoop.stop != 0 && CommandStatus == 0) {
                CommandStatus = 1;
                code = CmdSTOP;
            }
        } while (CommandStatus != 1);

        CommandLoop.current_code = code;
        ResetMessageRecord();
        tokenBuffer.kind = TokNone;
        ActivateCommandClass(code);
        SetWildcardMode(InCommandSet(SetWildcard, code));

        // These run inside the reader, between the parts of an interrupted command.
        const bool run_by_reader =
            InCommandSet(SetControl, code) || InCommandSet(SetDisplay, code) ||
            InCommandSet(SetSessionFile, code) || code == CmdQUERY || code == CmdSET;
        if (!run_by_reader) {
            RestoreCommandContext(context);
            return;
        }
        CommandRow(code).handler();
        CleanUpControlCommand(context);
        // Every command the reader runs counts as a command of its own for the series pool:
        // else a long run of them (ASSIGN in a loop) finds every slot in use by the
        // "current" command and fails with FULLWORK once the pool is full.
        AdvanceSeriesStamp();
        // What it stored is committed as any command's is at its end.
        CommitBankJournals();
        EndDatabaseCommand();
    }
}

void CheckSystemSource() {
    for (scope_type* s = InputState.scope_top; s != nullptr; s = s->link) {
        if (s->kind == ScopeCall) {
            if (!s->system_procedure) ReportCommandError("NOSYSMAC");
            return;
        }
        if (s->kind == ScopeGlobal || s->kind == ScopeObey || s->kind == ScopeSuspended) {
            ReportCommandError("NOSYSMAC");
            return;
        }
    }
    ReportCommandError("NOSYSMAC");
}

namespace {

// A break stops everything the console's command started: loops, procedures and command
// files, down to the console. No error handler takes it and nobody is asked what to do.
void StopAtBreak() {
    while (InputState.kind != SourceConsole)
        PopInputLevel();
    tokenBuffer.kind = TokEndLine;
    Scanner.current = 0;
    SetClientReply(2, nullptr);
}

}  // namespace

void RecoverFromError() {
    CommandStatus = 1;
    ClearBreak();
    const bool broken = BreaksDelivered() != CommandLoop.breaks_known;
    CommandLoop.breaks_known = BreaksDelivered();
    std::uint8_t failed = CommandLoop.current_code;
    if (InputState.kind != SourceConsole && failed != CmdEXEC) {
        OutputString(" ** ");
        OutputName16(Keywords.command_table[failed].word);
        EndOutputLine();
    }
    WriteTraceback();
    if (broken) {
        ++CommandLoop.failures;
        EmptyLineStopped = false;
        StopAtBreak();
        CommandStatus = 1;
        return;
    }

    handler_search_type search = SearchErrorHandler();
    // An empty console line stops without a text and is no failure of the session; a failure
    // an error handler takes care of is the script's own business.
    if (search.handler == nullptr && !EmptyLineStopped) ++CommandLoop.failures;
    EmptyLineStopped = false;
    int action = ActionAbort;
    bool skip = false;
    bool ended_or_expanded = CommandLoop.command_ended != 0 || SourceIsExpanded();
    if (search.handler != nullptr) {
        skip = !ended_or_expanded;
    } else if (!search.top) {
        if (ClientUserAnswers()) {
            std::uint8_t saved_kind = tokenBuffer.kind;
            action = AskRecoveryAction();
            tokenBuffer.kind = saved_kind;
        } else {
            // A console fed from a file or a pipe has no one to ask: its next line is a
            // command, not an answer.
            ReportMessage("NOACTION");
        }
        CommandStatus = 1;
        skip = action != ActionAbort && !ended_or_expanded;
    }
    if (skip && !SkipRestOfCommand(failed)) action = ActionAbort;
    tokenBuffer.kind = TokNone;

    if (search.handler == nullptr) {
        switch (action) {
            case ActionAbort:
                while (!search.top && search.handler == nullptr) {
                    PopInputLevel();
                    search = SearchErrorHandler();
                    if (InputState.kind == SourceConsole && InputState.top == nullptr) break;
                }
                if (search.handler == nullptr) {
                    // Expanded or pushed-back text left of the aborted command goes with it.
                    while (InputState.kind == SourceFreedAsRead || InputState.kind == SourceMacro ||
                           InputState.kind == SourcePushedBack)
                        PopInputSource();
                    tokenBuffer.kind = TokEndLine;
                    Scanner.current = 0;
                    SetClientReply(2, nullptr);
                }
                break;
            case ActionSuspend:
                if (PushInputSource(SourceConsole)) {
                    PushScope(ScopeSuspended, 0);
                    ReportMessage("SUSPEND");
                }
                break;
            default:
                break;
        }
    }
    if (search.handler != nullptr) RunErrorHandler(search.handler);
    CommandStatus = 1;
}

void InitSession() {
    Settings.options_being_parsed = false;
    InitCommandSets();
    SetAllDefaults();
    SaveSessionSettings();
    Settings.changed_mask = 0;
    CommandLoop.reading_command_word = 0;
    OpenObeyFile("PROFILE", "CMD", MakeKey8("PROFFILE"));
    OpenObeyFile(PackName8(ProductIdentity.word), "OPT", MakeKey8("OBEYFILE"));
}

}  // namespace quorin
