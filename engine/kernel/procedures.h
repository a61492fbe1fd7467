// Procedures and blocks: the block compiler that copies a block or a procedure body into
// procedure text with its jump marks, the PROCEDURE object body, and the PROCEDURE, EXEC
// and ACCEPT commands. The control commands that run the compiled text live elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/input_sources.h"
#include "kernel/texts.h"

namespace quorin {

struct settings_request_type;

// Settings of the EXEC and PROCEDURE classes (the PROCEDURE VERSION is the session's default
// version of PROCEDURE objects).
struct procedures_unit_type {
    bool ECHO = false;    // EXEC: show the lines of procedures as they run
    bool SYSTEM = false;  // PROCEDURE: procedures defined now may run system commands
};
extern procedures_unit_type Procedures;

// Start-up and tests: settings at their defaults, no compilation open, no procedure records.
void InitProcedures();
void ExecSettings(settings_request_type& request);
void ProcedureSettings(settings_request_type& request);

// Block keys, as stored in the first-line records of the traceback.
inline constexpr const char* BlockKeyFor = "FORLINE";
inline constexpr const char* BlockKeyIf = "IFLINE";
inline constexpr const char* BlockKeyRepeat = "REPEATLI";
inline constexpr const char* BlockKeyWhile = "WHILELIN";
inline constexpr const char* BlockKeyError = "ERRLINE";
inline constexpr const char* BlockKeyProcedure = "PROCLINE";

// Argument kinds of a PROCEDURE object.
enum ArgumentKind : std::uint8_t {
    ArgCounter = 1,
    ArgNumber = 2,
    ArgDate = 3,
    ArgIdent = 4,
    ArgObject = 5,
    ArgFilename = 6,
    ArgLabel = 7,
    ArgAny = 8,
    ArgPhrase = 9,
    ArgExpress = 10,
};

// Compiles the block that the command just read opens (opening_code: the ERROR, FOR, IF,
// REPEAT, WHILE or PROCEDURE code). Without a target text the block is copied into a new
// permanent text that becomes the current input source (kind 3, no call scope) positioned
// at its first character, so that the block runs from its copy. With a target text the
// caller has opened the capture and only the compilation is done. On failure nothing is
// pushed and CommandStatus is 0.
void CaptureBlock(const char* block_key, std::uint8_t opening_code, text_type target);

// The recursive compiler over the capture that is open.
void CompileBlock(std::uint8_t opening_code);

// Pops the innermost scope; when the current source was pushed at the scope level now
// reached (a block copied by CaptureBlock), pops that source too.
void EndBlockScope();

// Gives a variable its value: with an existing variable its old text is freed; otherwise a
// new variable is linked at the head of scope's list. value is made permanent.
void AssignVariable(const Name16& name, scope_type* scope, variable_type* existing,
                    text_type value);

// Reads the rest of the command as one boolean expression and evaluates it over the
// command's period range: true when every value is non-zero and present (an empty range is
// true); false whenever the command has failed.
void EvaluateCondition(bool& truth);

// Validates a stored version-4 procedure text (the bytes of its 80-byte chunks in order,
// ending with 0): every jump mark must land inside the text, block and skip marks forward.
// False for a text that cannot be run safely.
bool ProcedureTextIsSound(std::string_view bytes);

void ProcedureCommand();
void ExecCommand();
void AcceptCommand();

}  // namespace quorin
