// Input sources and scopes: the stack of sources the scanner reads from (the client's
// lines, OBEY files, procedure texts, pushed-back and expanded texts), the special
// characters acted on as they are read, and the stack of variable scopes of the macro language.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

enum INPUT_SOURCE_KIND : std::uint8_t {
    SourceConsole = 0,
    SourceObey = 1,
    SourcePushedBack = 2,
    SourceProcedure = 3,
    SourceFreedAsRead = 4,
    SourceMacro = 5,
};

enum ScopeKind : std::uint8_t {
    ScopeGlobal = 0,
    ScopeCall = 1,
    ScopeObey = 2,
    ScopeFor = 3,
    ScopeErrorHandler = 7,
    ScopeSuspended = 8,
};

struct variable_type {
    variable_type* next = nullptr;
    Name16 name = MakeName16("");
    text_type value = nullptr;
};

// Frequency, period, TOLERATE and the CALENDAR block a procedure call restores.
struct call_defaults_type;

struct for_slot_type {
    std::uint8_t type = 0;  // 0: the slot holds a text
    text_type text = nullptr;
    std::int32_t value = 0;
    // The loop's own state: the list's read position, the integer or date step and end
    // (value is the current one), the real values, the date frequency, and the variable.
    text_cursor position;
    std::int32_t step = 0;
    std::int32_t end = 0;
    std::int32_t frequency = 0;
    double real_value = 0.0;
    double real_step = 0.0;
    double real_end = 0.0;
    variable_type* variable = nullptr;
};

struct scope_type {
    std::uint8_t kind = ScopeGlobal;
    scope_type* link = nullptr;  // next outer scope
    variable_type* variables = nullptr;
    // Procedure call: error-handler position; OBEY file: error-handler text.
    text_type handler_text = nullptr;
    text_cursor handler_position;
    bool has_handler = false;
    bool system_procedure = false;
    call_defaults_type* call_defaults = nullptr;
    int slot_count = 0;
    for_slot_type* slots = nullptr;
    // FOR, REPEAT and WHILE: where the loop starts again, and the FOR iteration number.
    text_cursor loop_start;
    char loop_character = ' ';
    std::int32_t iteration = 0;
};

// A procedure being run; the block compiler fills the rest of it.
struct procedure_record_type {
    Name16 name = MakeName16("");
};

// One pushed source: its own file, text and line number, and what the source below looked
// like (the saved fields), so that popping it puts the source below back exactly.
struct state_type {
    std::uint8_t previous_kind = 0;
    state_type* link = nullptr;
    scope_type* scope_level = nullptr;
    text_cursor saved_cursor;
    char saved_character = 0;
    bool saved_echo = false;
    int saved_column = 0;
    filename file;
    text_type text = nullptr;
    std::int32_t line_number = 0;
    std::int32_t line_offset = 0;  // a block of lines taken from an OBEY file
    scope_type* call_scope = nullptr;
    procedure_record_type* procedure = nullptr;
    text_type saved_line = nullptr;  // line buffer of the source below
    bool saved_line_ended = false;
    bool saved_column_held = false;
    int obey_file = 0;  // this OBEY source's open text file (1-based), 0 none
};

struct input_state_type {
    std::uint8_t kind = SourceConsole;
    text_cursor cursor;
    text_type line = nullptr;  // line buffer of a console or OBEY source
    bool echo = false;
    int obey_index = 0;  // innermost open OBEY text file; 0 none
    bool macro_off = false;
    bool capture = false;
    text_cursor capture_cursor;
    text_type capture_text = nullptr;
    std::int32_t capture_lines = 0;
    std::int32_t line_counter = 0;
    int column = 0;  // position of the current character in the current line
    scope_type* scope_top = nullptr;
    state_type* top = nullptr;  // record of the current source (nullptr below the console)
    // Console: the scanner has delivered the end of the current line, so the next request
    // reads a new line rather than a continuation.
    bool line_ended = true;
    bool in_macro = false;       // a macro reference is being read: glue characters are kept
    bool reading_quote = false;  // the line being read continues a quoted text
    bool column_held = false;    // the current character stands in for a consumed one
};
extern input_state_type InputState;

void InitInputSources();  // the reader port, the global scope, then the console source
// Tells the floors below whether input is the console and how to show an error's position.
void InstallReaderPort();
// The macro expander, called on "#": the macro unit, a floor above, installs it at its start.
// Until one is installed a "#" reaches the scanner as it stands.
using macro_expander_type = void (*)();
void SetMacroExpander(macro_expander_type expand);
// Kinds 2, 4 and 5 take their text from the caller, who sets top->text and the cursor.
// A pushed-back (2) or procedure (3) text must be permanent: popping the source releases it.
// The text of kind 4 must be temporary (it is freed as it is read); kind 5 is not freed.
bool PushInputSource(std::uint8_t kind);
void PopInputSource();
std::uint32_t InputSourceSize(std::uint8_t kind);
void NextChar();
// As NextChar, but the character read is taken as it stands: only the end of a pushed or
// expanded text is still acted on.
void NextLiteralChar();
void HandleSpecialChar();
void ReadInputLine(int& failure);
void ReadConsoleLine(text_type prompt, int& failure);
// A console line read where a command left off is prompted by the help text of the option
// being read; the keyword unit, which holds the options, installs where that text comes
// from at its start. Until then (or given nullptr) such a line has no prompt text.
void SetOptionPromptSource(text_type (*source)());
void ReadObeyLine();
void NextInputLine(bool first, int& failure, bool& more);
void SetInputCapture(bool on);
void JumpInProcedureText(std::int32_t chunks, int index);
void EchoProcedureLine(text_cursor cursor);

// Opens the file at path as the text file of the OBEY source just pushed; false when the
// current source is no OBEY source or the file cannot be opened.
bool OpenObeyText(const std::string& path);

bool PushScope(std::uint8_t kind, int slots);
// Value texts of variables, OBEY handler texts and FOR slot texts are permanent; popping
// the scope releases them.
void PopScope();
std::uint32_t ScopeSize(std::uint8_t kind, int slots);
void SaveCallDefaults(bool save, call_defaults_type*& saved);
bool NewVariable(variable_type*& record);
void DisposeVariable(variable_type* record);
void FindVariable(const Name16& name, bool outer, scope_type*& scope, variable_type*& variable);

inline bool InputIsConsole() {
    return InputState.kind == SourceConsole;
}

}  // namespace quorin
