// The FUNCTION command. The body is compiled with the arguments standing for series; the
// stored form and its writer are kernel/user_functions.h's.
#include "datacmd/function_command.h"

#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "datacmd/analyse_command.h"
#include "datacmd/simulation_files.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/scanner.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/user_functions.h"

namespace quorin {

// Handles the FUNCTION command and the option defaults of its group. The command reads the
// function's name, its arguments, a caption that may be absent and the defining expression, then
// passes the compiled nodes and the source text to the writer. Arguments become series targets
// before the expression is read, so the body can be matched against them. A status other than 1
// ends the command early, and writing comes last, after every check.
void DefineFunctionOptions(settings_request_type& request) {
    SettingVersion(request, MakeKey8("VERSION"), Settings.session.default_versions[TypeFunction],
                   MakeName16("NULL"));
}

// A single request of kind RequestDefaults passes through both option definitions, so each default
// is stated once, beside its option; the datafile options have a reset of their own.
void ResetAnalysisOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineFunctionOptions(request);
    DefineAnalyseOptions(request);
    ResetDatafileOptions();
}

namespace {

// Strips trailing blanks only; an entirely blank name gives an empty string.
std::string Trimmed(const Name16& name) {
    std::string text(name.data(), name.size());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

void RunFunctionCommand() {
    // The default versions this command changes, put back when it ends.
    const scoped_restore<Name16> function_version(Settings.session.default_versions[TypeFunction]);
    const scoped_restore<Name16> series_version(
        Settings.session.default_versions[ObjectTypeSeries]);
    // Must follow the two guards, so that versions set by the options are undone on every return
    // path, and precede the blanking below, which it could otherwise overwrite.
    ParseCommandOptions();
    // Names in the body carry no default version, so that each call resolves them afresh.
    Settings.session.default_versions[ObjectTypeSeries] = BlankName16;

    target_node* function = nullptr;
    ReadObjectOption(MakeKey8("FUNCTION"), TypeFunction, false, false, function);
    if (CommandStatus != 1) return;
    bool open = false;
    AcceptSymbol('(', open);
    // Makes sure tokenBuffer holds the next token before its kind is tested. Without "(", only the
    // end of the line is accepted.
    EnsureToken();
    if (CommandStatus != 1) return;
    if (!open && tokenBuffer.kind != TokEndLine) {
        ReportCommandError("LPAREN");
        return;
    }

    std::vector<function_argument_type> arguments;
    std::string argument_list;
    do {
        Name16 name = BlankName16;
        ReadName16Option(MakeKey8("ARGUMENT"), name, true);
        if (CommandStatus != 1) return;
        target_node* target = nullptr;
        AddTarget(BlankName16, name, BlankName16, target, true, false, ObjectTypeSeries);
        if (CommandStatus != 1 || target == nullptr) return;
        // Duplicates are found by comparing target pointers, not names, so this relies on
        // AddTarget giving the same node for a repeated name.
        for (const function_argument_type& a : arguments) {
            if (a.target == target) {
                ReportCommandError("DUPARG");
                return;
            }
        }
        function_argument_type argument;
        argument.target = target;
        arguments.push_back(argument);
        // Builds the stored list without padding: X and Y give "X,Y".
        if (!argument_list.empty()) argument_list += ',';
        argument_list += Trimmed(name);
    } while (MoreItems(MakeKey8("ITEMS"), static_cast<int>(arguments.size()),
                       MaxFunctionArguments) == 0);
    // A failure also ends the loop, so the status must be tested before ")" is expected.
    if (CommandStatus != 1) return;
    if (!ExpectSymbol(')', MakeKey8("RPAREN"))) return;

    text_type caption = nullptr;
    ReadTextOptionByPlace(MakeKey8("CAPTION"), caption);
    bool equals = false;
    AcceptSymbol('=', equals);
    if (CommandStatus != 1) return;
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    std::string definition;
    {
        // The block limits the recorder to the expression; its text is copied out before it is
        // destroyed, and the end-of-command check falls outside the recording.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(MakeKey8("RHSDEFN"), code, quoted, 0, 0);
        definition = recorder.Text();
    }
    if (CommandStatus != 1 || code == nullptr) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // Only the function itself is looked for: the series of the body are the callers'.
    LocateTarget(*function);
    if (CommandStatus != 1) return;

    std::vector<const expr_node_type*> nodes;
    if (!PrepareFunctionBody(code, arguments, nodes)) return;
    // Last gate before the write, which is reached only with status 1 and a target that was not
    // refused.
    if (RefuseIfExternal(*function, MakeKey8("EXTFUNC")) || CommandStatus != 1) return;
    WriteFunctionObject(*function, caption != nullptr ? TextToString(caption) : std::string{},
                        argument_list, definition, arguments, nodes);
}

}  // namespace quorin
