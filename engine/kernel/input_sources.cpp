// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/input_sources.h"

namespace quorin {

input_state_type InputState;

void InitInputSources() {}
bool PushInputSource(std::uint8_t kind) {
    return {};
}
void PopInputSource() {}
std::uint32_t InputSourceSize(std::uint8_t kind) {
    return {};
}
void NextChar() {}
void HandleSpecialChar() {}
void ReadInputLine(int& failure) {}
void ReadConsoleLine(text_type prompt, int& failure) {}
void ReadObeyLine() {}
void NextInputLine(bool first, int& failure, bool& more) {}
void SetInputCapture(bool on) {}
void JumpInProcedureText(std::int32_t chunks, int index) {}
void EchoProcedureLine(text_cursor cursor) {}
bool OpenObeyText(const std::string& path) {
    return {};
}
bool PushScope(std::uint8_t kind, int slots) {
    return {};
}
void PopScope() {}
std::uint32_t ScopeSize(std::uint8_t kind, int slots) {
    return {};
}
void SaveCallDefaults(bool save, call_defaults_type*& saved) {}
bool NewVariable(variable_type*& record) {
    return {};
}
void DisposeVariable(variable_type* record) {}
void FindVariable(const Name16& name, bool outer, scope_type*& scope, variable_type*& variable) {}

}  // namespace quorin
