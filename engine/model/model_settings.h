// The settings of the model classes: COMPILE and MODEL, which the model-building commands
// read, and SOLVE, whose versions and CHAT setting COMPILE reads as well. The current model
// (MODNAME) is ModelObjects.current.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct compile_options_type {
    bool COMPACT = false;  // variables as symbols, values through simulation files
    bool ORDER = false;    // equations into causal order, the MODEL object renumbered
    bool CORRECT = false;  // autoregressive error terms kept in the linear form
};

struct model_options_type {
    bool AUTO = true;  // MODEL compiles the new model at once
};

inline constexpr std::uint8_t SolveDYNAMIC = 1, SolveFORECAST = 2, SolveSTATIC = 3;
inline constexpr std::uint8_t SolveNEWTON = 1, SolveSEIDEL = 2;
inline constexpr std::uint8_t SolveIMPOSE = 1, SolveINFORM = 2, SolveNORMAL = 3;
inline constexpr std::uint8_t ChatNONE = 1, ChatSOME = 2, ChatALL = 3;

struct solve_options_type {
    std::uint8_t TYPE = SolveDYNAMIC;
    std::uint8_t METHOD = SolveSEIDEL;
    double OMEGA = 0.2;
    std::int32_t LIMIT = 25;
    std::int32_t FLOOR = 2;
    bool CONTINUE = false;
    std::int32_t ACCURACY = 4;
    std::int32_t WEAK_ACC = 2;
    double ABSOLUTE = 0.1;
    double WEAK_ABS = 0.5;
    bool ADJUST = false;
    bool FEEDBACK = false;
    bool EXOSAVE = false;
    std::uint8_t INTERVAL = SolveNORMAL;
    std::uint8_t CHAT = ChatSOME;
    Name16 SOLUTION = MakeName16("SOL");
    Name16 ADDFACTO = MakeName16("ADD");
    Name16 BASELINE = MakeName16("A");
    bool USEACT = false;
};

inline constexpr std::uint8_t ChangeREPLACE = 1, ChangePLUS = 2, ChangeMINUS = 3, ChangeTIMES = 4,
                              ChangeDIVIDE = 5, ChangeBASE = 6, ChangePERCENT = 7;
inline constexpr std::uint8_t ChangeADDFACTO = 1, ChangeSOLUTION = 2;

struct change_options_type {
    std::uint8_t MODE = ChangeREPLACE;
    std::uint8_t VERSION = ChangeSOLUTION;  // of a series named without one
    bool CUMULATE = false;                  // values summed, the running total applied
};

inline constexpr std::uint8_t GoalNONE = 1, GoalSOME = 2, GoalALL = 3;

// Goal seeking: a lever moved period by period until a target meets a series of goals.
struct goal_options_type {
    bool G_SEARCH = false;
    object_name_type G_SERIES;  // the goal values
    Name16 G_TARGET = MakeName16("");
    bool G_ADD = true;  // the lever is G_LEVER's add-factor, not the variable itself
    Name16 G_LEVER = MakeName16("");
    bool G_REL = false;  // the distance relative to the goal
    double G_TOL = 0.1;
    double G_MUL = -1.0;  // the first slope of the lever against the target
    std::int32_t G_MAX = 10;
    std::uint8_t G_ECHO = GoalSOME;
};

struct trace_options_type {
    std::int32_t DISTANCE = 2;  // indirect levels after the direct one
};

struct model_settings_type {
    compile_options_type compile;
    model_options_type model;
    solve_options_type solve;
    trace_options_type trace;
    change_options_type change;
    goal_options_type goal;
};
extern model_settings_type ModelSettings;

void DefineCompileOptions(settings_request_type& request);
// MODNAME is a setting of SET only: a MODEL command's own options never name the model.
void DefineModelOptions(settings_request_type& request);
// A solution version equal to the add-factor version is refused with SAMENAME and the
// versions stay as they were.
void DefineSolveOptions(settings_request_type& request);

void DefineTraceOptions(settings_request_type& request);

void DefineChangeOptions(settings_request_type& request);

void DefineGoalOptions(settings_request_type& request);

// The defaults of the six classes, set with the session's.
void ResetModelBuildOptions();

// The session's default version of MODEL objects.
Name16& ModelDefaultVersion();

}  // namespace quorin
