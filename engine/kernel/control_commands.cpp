// Control commands and variables of the macro language: dispatch of the commands the
// command reader runs itself. Procedures and the block compiler live in procedures.cpp.
#include "kernel/control_commands.h"

#include "kernel/command_loop.h"
#include "kernel/expressions.h"
#include "kernel/group_handlers.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/procedures.h"
#include "kernel/scanner.h"

namespace quorin {

void ReturnCommand(bool) {
    ReportCommandError("SORRY");
}
void AssignCommand() {
    ReportCommandError("SORRY");
}
void ElseCommand() {
    ReportCommandError("SORRY");
}
void EndBlockCommand() {
    ReportCommandError("SORRY");
}
void ErrorCommand() {
    ReportCommandError("SORRY");
}
void ForCommand() {
    ReportCommandError("SORRY");
}
void GotoCommand() {
    ReportCommandError("SORRY");
}
void IfCommand() {
    ReportCommandError("SORRY");
}
void RepeatCommand() {
    ReportCommandError("SORRY");
}
void ResumeCommand() {
    ReportCommandError("SORRY");
}
void SuspendCommand() {
    ReportCommandError("SORRY");
}
void TargetCommand() {
    ReportCommandError("SORRY");
}
void TellCommand() {
    ReportCommandError("SORRY");
}
void UnassignCommand() {
    ReportCommandError("SORRY");
}
void UntilCommand() {
    ReportCommandError("SORRY");
}
void WhileCommand() {
    ReportCommandError("SORRY");
}

void RunControlCommand() {
    // Conditions may hold dates; file names are not read while a control command runs.
    Expressions.allowed |= KindSet({TokDate});
    Expressions.allowed &= static_cast<TokenKindSet>(~KindSet({TokFilename}));
    switch (CommandLoop.current_code) {
        case CmdABORT:
            ReturnCommand(true);
            break;
        case CmdACCEPT:
            AcceptCommand();
            break;
        case CmdASSIGN:
            AssignCommand();
            break;
        case CmdELSE:
            ElseCommand();
            break;
        case CmdEND:
            EndBlockCommand();
            break;
        case CmdERROR:
            ErrorCommand();
            break;
        case CmdEXEC:
            ExecCommand();
            break;
        case CmdFOR:
            ForCommand();
            break;
        case CmdGOTO:
            GotoCommand();
            break;
        case CmdIF:
            IfCommand();
            break;
        case CmdPROCEDURE:
            ProcedureCommand();
            break;
        case CmdREPEAT:
            RepeatCommand();
            break;
        case CmdRESUME:
            ResumeCommand();
            break;
        case CmdRETURN:
            ReturnCommand(false);
            break;
        case CmdSUSPEND:
            SuspendCommand();
            break;
        case CmdTARGET:
            TargetCommand();
            break;
        case CmdTELL:
            TellCommand();
            break;
        case CmdUNASSIGN:
            UnassignCommand();
            break;
        case CmdUNTIL:
            UntilCommand();
            break;
        case CmdWHILE:
            WhileCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
    Expressions.allowed &= static_cast<TokenKindSet>(~KindSet({TokDate}));
    Expressions.allowed |= KindSet({TokFilename});
}

}  // namespace quorin
