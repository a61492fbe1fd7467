// Procedures and blocks (placeholder until the block compiler lands).
#include "kernel/procedures.h"

#include "kernel/messages.h"

namespace quorin {

void CaptureBlock(const char*, std::uint8_t, text_type) {
    ReportCommandError("SORRY");
}
void CompileBlock(std::uint8_t) {
    ReportCommandError("SORRY");
}
void EndBlockScope() {}
void AssignVariable(const Name16&, scope_type*, variable_type*, text_type) {}
void EvaluateCondition(bool& truth) {
    truth = false;
    ReportCommandError("SORRY");
}
void ProcedureCommand() {
    ReportCommandError("SORRY");
}
void ExecCommand() {
    ReportCommandError("SORRY");
}
void AcceptCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
