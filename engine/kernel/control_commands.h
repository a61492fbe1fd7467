// Control commands of the macro language: the commands the command reader runs itself to
// steer the flow of commands, keep variables, hand control to the client and write text.
#pragma once

namespace quorin {

void ReturnCommand(bool fail);  // RETURN, and ABORT with fail set
void AssignCommand();
void ElseCommand();
void EndBlockCommand();
void ErrorCommand();
void ForCommand();
void GotoCommand();
void IfCommand();
void RepeatCommand();
void ResumeCommand();
void SuspendCommand();
void TargetCommand();
void TellCommand();
void UnassignCommand();
void UntilCommand();
void WhileCommand();

}  // namespace quorin
