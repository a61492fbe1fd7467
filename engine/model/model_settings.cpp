// The COMPILE, MODEL, SOLVE, TRACE, CHANGE and GOAL classes' settings.
#include "model/model_settings.h"

#include "banks/bank_format.h"
#include "kernel/messages.h"
#include "kernel/settings.h"
#include "model/model_objects.h"

namespace quorin {

// One function per settings class hands its keys, storage, defaults and limits to the kernel's
// setting helpers, so the same list serves every request kind, resets included. The values live in
// this shared object, except the default MODEL version, kept in the session's table, and MODNAME,
// kept in ModelObjects.current. The header's member initializers repeat the defaults, so a changed
// default has to be changed in both places.
model_settings_type ModelSettings;

namespace {

// The order of the words in these tables matters: the header's constants count from 1 in the same
// order, so SEIDEL, second in MethodWords, is SolveSEIDEL = 2.
constexpr Key8 TypeWords[] = {MakeKey8("DYNAMIC"), MakeKey8("FORECAST"), MakeKey8("STATIC")};
constexpr Key8 MethodWords[] = {MakeKey8("NEWTON"), MakeKey8("SEIDEL")};
constexpr Key8 IntervalWords[] = {MakeKey8("IMPOSE"), MakeKey8("INFORM"), MakeKey8("NORMAL")};
constexpr Key8 ChatWords[] = {MakeKey8("NONE"), MakeKey8("SOME"), MakeKey8("ALL")};
constexpr Key8 ChangeModeWords[] = {MakeKey8("REPLACE"), MakeKey8("PLUS"),   MakeKey8("MINUS"),
                                    MakeKey8("TIMES"),   MakeKey8("DIVIDE"), MakeKey8("%BASE"),
                                    MakeKey8("%CHANGE")};
constexpr Key8 ChangeVersionWords[] = {MakeKey8("ADDFACTO"), MakeKey8("SOLUTION")};
constexpr Key8 EchoWords[] = {MakeKey8("G_NONE"), MakeKey8("G_SOME"), MakeKey8("G_ALL")};

// Compares elements 0 to 14 only; a difference in the last element of a Name16 does not count.
bool SameVersion(const Name16& a, const Name16& b) {
    for (int i = 0; i < 15; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// Returns a reference into the session's table, so handling VERSION writes the session default
// directly.
Name16& ModelDefaultVersion() {
    return Settings.session.default_versions[TypeModel];
}

void DefineCompileOptions(settings_request_type& request) {
    compile_options_type& o = ModelSettings.compile;
    SettingBool(request, MakeKey8("COMPACT"), o.COMPACT, false);
    SettingBool(request, MakeKey8("ORDER"), o.ORDER, false);
    SettingBool(request, MakeKey8("CORRECT"), o.CORRECT, false);
}

void DefineModelOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("AUTO"), ModelSettings.model.AUTO, true);
    SettingVersion(request, MakeKey8("VERSION"), ModelDefaultVersion(), MakeName16("NULL"));
    if (request.kind == RequestOptions) return;
    object_name_type unnamed;
    // Read after VERSION has been handled, so an unnamed model gets the new default, not the
    // previous one.
    unnamed.version = ModelDefaultVersion();
    object_name_type& current = ModelObjects.current;
    SettingObjectName(request, MakeKey8("MODNAME"), current, unnamed, TypeModel);
    // A blank model name takes the session's version.
    if (IsBlankName(current.name)) current.version = ModelDefaultVersion();
}

void DefineSolveOptions(settings_request_type& request) {
    solve_options_type& o = ModelSettings.solve;
    // Copied before the helpers can overwrite them, for the clash test at the end.
    const Name16 solution = o.SOLUTION;
    const Name16 addfactor = o.ADDFACTO;
    SettingChoice(request, MakeKey8("TYPE"), o.TYPE, SolveDYNAMIC, TypeWords, 3);
    SettingChoice(request, MakeKey8("METHOD"), o.METHOD, SolveSEIDEL, MethodWords, 2);
    // The weight of the old value in a damped sweep: at 0.2, old 10 and new 20 give 0.2 * 10 + 0.8
    // * 20 = 18.
    SettingReal(request, MakeKey8("OMEGA"), o.OMEGA, 0.2, 0.0, 1.0);
    // The solver stops once the count exceeds the limit, so 25 allows a 26th sweep and 0 still
    // allows one.
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, 25, 0, 32767);
    SettingInteger(request, MakeKey8("FLOOR"), o.FLOOR, 2, 2, 32767);
    SettingBool(request, MakeKey8("CONTINUE"), o.CONTINUE, false);
    // Decimal digits, not a tolerance: 4 becomes 0.0001, which is multiplied by the absolute sum
    // of the old and new values, so near 100 the bound is about 0.02.
    SettingInteger(request, MakeKey8("ACCURACY"), o.ACCURACY, 4, 0, 8);
    SettingInteger(request, MakeKey8("WEAK_ACC"), o.WEAK_ACC, 2, 0, 8);
    SettingReal(request, MakeKey8("ABSOLUTE"), o.ABSOLUTE, 0.1, 0.0, 1000.0);
    SettingReal(request, MakeKey8("WEAK_ABS"), o.WEAK_ABS, 0.5, 0.0, 1000.0);
    SettingBool(request, MakeKey8("ADJUST"), o.ADJUST, false);
    SettingBool(request, MakeKey8("FEEDBACK"), o.FEEDBACK, false);
    SettingBool(request, MakeKey8("EXOSAVE"), o.EXOSAVE, false);
    SettingChoice(request, MakeKey8("INTERVAL"), o.INTERVAL, SolveNORMAL, IntervalWords, 3);
    SettingChoice(request, MakeKey8("CHAT"), o.CHAT, ChatSOME, ChatWords, 3);
    SettingVersion(request, MakeKey8("SOLUTION"), o.SOLUTION, MakeName16("SOL"));
    SettingVersion(request, MakeKey8("ADDFACTO"), o.ADDFACTO, MakeName16("ADD"));
    SettingVersion(request, MakeKey8("BASELINE"), o.BASELINE, MakeName16("A"));
    SettingBool(request, MakeKey8("USEACT"), o.USEACT, false);
    // The solution would overwrite its own add-factors.
    if ((request.kind == RequestSet || request.kind == RequestOptions) &&
        SameVersion(o.SOLUTION, o.ADDFACTO)) {
        // Both go back even if just one was changed; the other settings of the request stay
        // applied.
        o.SOLUTION = solution;
        o.ADDFACTO = addfactor;
        ReportCommandError("SAMENAME");
    }
}

void DefineTraceOptions(settings_request_type& request) {
    SettingInteger(request, MakeKey8("DISTANCE"), ModelSettings.trace.DISTANCE, 2, 0, 10);
}

void DefineChangeOptions(settings_request_type& request) {
    change_options_type& o = ModelSettings.change;
    SettingChoice(request, MakeKey8("MODE"), o.MODE, ChangeREPLACE, ChangeModeWords, 7);
    // A choice between two words stored as 1 or 2, unlike the version names SOLVE keeps.
    SettingChoice(request, MakeKey8("VERSION"), o.VERSION, ChangeSOLUTION, ChangeVersionWords, 2);
    SettingBool(request, MakeKey8("CUMULATE"), o.CUMULATE, false);
}

void DefineGoalOptions(settings_request_type& request) {
    goal_options_type& o = ModelSettings.goal;
    SettingBool(request, MakeKey8("G_SEARCH"), o.G_SEARCH, false);
    SettingObjectName(request, MakeKey8("G_SERIES"), o.G_SERIES, object_name_type{}, TypeSeries);
    SettingName16(request, MakeKey8("G_TARGET"), o.G_TARGET, MakeName16(""));
    SettingBool(request, MakeKey8("G_ADD"), o.G_ADD, true);
    SettingName16(request, MakeKey8("G_LEVER"), o.G_LEVER, MakeName16(""));
    // Decides how G_TOL is read: for goal 200 and result 201 the distance is 1 when absolute,
    // 0.005 when relative, and only the latter meets 0.1.
    SettingBool(request, MakeKey8("G_REL"), o.G_REL, false);
    SettingReal(request, MakeKey8("G_TOL"), o.G_TOL, 0.1, -1.0E+38, 1.0E+38);
    // Used until two tries give a secant slope: with goal 10, result 12 and -1, the lever moves by
    // (10 - 12) * -1 = 2.
    SettingReal(request, MakeKey8("G_MUL"), o.G_MUL, -1.0, -1.0E+38, 1.0E+38);
    // Tries are counted after solving, so 0 still solves the period once.
    SettingInteger(request, MakeKey8("G_MAX"), o.G_MAX, 10, 0, 32767);
    SettingChoice(request, MakeKey8("G_ECHO"), o.G_ECHO, GoalSOME, EchoWords, 3);
}

void ResetModelBuildOptions() {
    settings_request_type request;
    // This kind also resets MODNAME and skips the SAMENAME test, which the differing defaults SOL
    // and ADD do not need.
    request.kind = RequestDefaults;
    DefineCompileOptions(request);
    DefineModelOptions(request);
    DefineSolveOptions(request);
    DefineTraceOptions(request);
    DefineChangeOptions(request);
    DefineGoalOptions(request);
}

}  // namespace quorin
