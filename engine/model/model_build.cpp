// MODEL and COMPILE. MODEL collects the named equations (patterns allowed) in the order
// given, numbers them, drops a compiled model file that no longer fits and writes the MODEL
// object; the model becomes the current one only when the command succeeds.
#include "model/model_build.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/model_compile.h"
#include "model/model_settings.h"

namespace quorin {

model_build_state_type ModelBuildState;

namespace {

bool SameName(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.begin() + 15, b.begin());
}

bool SameModel(const object_name_type& a, const object_name_type& b) {
    return a.no_bank == b.no_bank && (a.no_bank != 0 || SameName(a.bank, b.bank)) &&
           SameName(a.name, b.name) && SameName(a.version, b.version);
}

// The model as MODNAME names it, its version filled in.
object_name_type CurrentModel() {
    object_name_type model = ModelObjects.current;
    if (IsBlankName(model.version)) model.version = ModelDefaultVersion();
    return model;
}

}  // namespace

std::vector<std::int32_t> NumberModelMembers(const model_body_type& body,
                                             std::vector<model_member_type>& members) {
    // Name and version keys side by side, each 15 characters, with the member's place: sorted,
    // the first of each run of equal keys is the member kept.
    using member_key = std::array<char, 30>;
    std::vector<std::pair<member_key, std::size_t>> keys(body.members.size());
    for (std::size_t i = 0; i < body.members.size(); ++i) {
        const model_member_type& m = body.members[i];
        std::copy_n(m.name.begin(), 15, keys[i].first.begin());
        std::copy_n(m.version.begin(), 15, keys[i].first.begin() + 15);
        keys[i].second = i;
    }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> repeated(body.members.size(), false);
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first) repeated[keys[i].second] = true;

    const auto n = static_cast<std::int32_t>(body.members.size());
    members.assign(static_cast<std::size_t>(n), model_member_type{});
    std::vector<bool> present(static_cast<std::size_t>(n) + 1, false);
    for (std::size_t i = 0; i < body.members.size(); ++i) {
        const model_member_type& m = body.members[i];
        if (repeated[i] || m.number < 1 || m.number > n ||
            present[static_cast<std::size_t>(m.number)])
            continue;
        present[static_cast<std::size_t>(m.number)] = true;
        members[static_cast<std::size_t>(m.number - 1)] = m;
    }
    std::vector<std::int32_t> missing;
    for (std::int32_t k = 1; k <= n; ++k)
        if (!present[static_cast<std::size_t>(k)]) missing.push_back(k);
    return missing;
}

void ResetModelBuildState() {
    ModelBuildState = model_build_state_type{};
    ModelBuildState.model.name = BlankName16;
}

filename CompiledModelFile(const Name16& model) {
    filename file;
    std::string name(model.data(), 8);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    file.name = name;
    file.extension = MakeName16("MDL");
    return file;
}

void WritePendingModelObject() {
    model_build_state_type& s = ModelBuildState;
    if (s.model_state != 2 || CommandStatus != 1) return;
    WriteModelObject(s.model, s.caption, s.body);
    if (CommandStatus == 1) s.model_state = 1;
}

void SyncModelBuildState() {
    if (CommandStatus != 1) return;
    model_build_state_type& s = ModelBuildState;
    const object_name_type model = CurrentModel();
    if (!SameModel(model, s.model)) {
        WritePendingModelObject();
        if (CommandStatus != 1) return;
        s.model = model;
        ClearSeriesPool();
        s.model_state = 0;
        s.compiled_state = 0;
        s.body = model_body_type{};
        s.caption.clear();
    }
    const solve_options_type& solve = ModelSettings.solve;
    if (!SameName(solve.SOLUTION, s.solution) || !SameName(solve.BASELINE, s.baseline)) {
        s.solution = solve.SOLUTION;
        s.baseline = solve.BASELINE;
        AdvanceSeriesStamp();
        std::int32_t index = 0;
        VersionIndex(s.solution, index);
    }
    if (!SameName(solve.ADDFACTO, s.addfactor)) s.addfactor = solve.ADDFACTO;
    if (!SameName(ModelDefaultVersion(), s.default_version)) {
        WritePendingModelObject();
        s.default_version = ModelDefaultVersion();
    }
    s.compiled_file = CompiledModelFile(s.model.name);
}

namespace {

// What MODEL reads after its options: the model's name (its version filled in), its caption
// and its equations in the order given.
struct model_request {
    object_name_type name;
    std::string caption;
    model_body_type body;
};

// The equations a MODEL command names, each once, in the order given. False after an error.
bool ReadModelEquations(model_body_type& body) {
    // A blank operand would name every equation of the primary bank.
    if (AtEndOfCommand()) {
        ReportCommandError("ZEROEQNS");
        return false;
    }
    {
        // One more than a model may hold, so that a longer list is refused, not cut short.
        const scoped_restore<std::int32_t> limit(Settings.LIMIT);
        Settings.LIMIT = ModelEquationLimit + 1;
        int count = 0;
        WalkObjectsOfType(MakeKey8("EQUATION"), MakeKey8("EQNS"), TypeEquation, false, count,
                          false);
    }
    if (CommandStatus != 1) return false;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return false;
    const std::vector<target_node*> missing = TargetsInOrder(TypeEquation, false, true);
    if (!missing.empty()) {
        ReportCommandError(BlankKey8);
        return false;
    }
    const std::vector<target_node*> equations = TargetsInOrder(TypeEquation, true, false);
    if (equations.size() > static_cast<std::size_t>(ModelEquationLimit)) {
        ReportCommandError("MANYEQNS");
        return false;
    }
    if (equations.empty()) {
        ReportCommandError("ZEROEQNS");
        return false;
    }
    body.members.reserve(equations.size());
    for (const target_node* equation : equations) {
        model_member_type member;
        member.name = TargetKeyName(equation->key);
        member.version = TargetKeyName(equation->version->key);
        member.active = true;
        member.number = static_cast<std::int16_t>(body.members.size() + 1);
        body.members.push_back(member);
    }
    return true;
}

// The name, caption and equations of a MODEL command. False after an error.
bool ReadModelRequest(const model_build_settings& settings, model_request& request) {
    ReadObjectNameOption(MakeKey8("MODLNAME"), request.name, true);
    if (CommandStatus != 1) return false;
    if (IsBlankName(request.name.version)) request.name.version = settings.default_version;
    text_type caption = nullptr;
    ReadTextOption(MakeKey8("CAPTION"), caption);
    if (CommandStatus != 1) return false;
    if (caption != nullptr) request.caption = TextToString(caption);
    if (!ExpectSymbol('=', MakeKey8("NOEQUALS"))) return false;
    return ReadModelEquations(request.body);
}

}  // namespace

model_build_settings ModelBuildSettingsOf(const model_options_type& model,
                                          const Name16& default_version,
                                          const compile_options_type& compile,
                                          const solve_options_type& solve) {
    model_build_settings settings;
    settings.default_version = default_version;
    settings.auto_compile = model.AUTO;
    settings.compile = CompileSettingsOf(compile, solve);
    return settings;
}

void BuildModel(const model_build_settings& settings, object_name_type name,
                const std::string& caption, model_body_type body) {
    model_build_state_type& s = ModelBuildState;
    const object_name_type old_model = ModelObjects.current;
    // A compiled model of the old equations must not outlive them.
    const filename file = CompiledModelFile(name.name);
    filename found = file;
    if (FindFile(found, "", false) && EraseFile(found) != 0) {
        ReportCommandError("CANTKILL");
        return;
    }

    ReportMessage("ACTIVE");
    OutputInteger(static_cast<std::int64_t>(body.members.size()), 4);
    EndOutputLine();
    WriteModelObject(name, caption, body);
    if (CommandStatus != 1) return;

    ModelObjects.current = name;
    s.model = name;
    s.caption = caption;
    s.body = std::move(body);
    s.model_state = 1;
    s.compiled_state = 0;
    s.compiled_file = file;
    if (settings.auto_compile) {
        SetWildcardMode(false);
        CompileCurrentModel(settings.compile);
    }
    if (CommandStatus != 1) ModelObjects.current = old_model;
}

void ModelCommand() {
    // The options of MODEL, and the session's model version they may set, last for the command.
    const scoped_restore<model_options_type> options(ModelSettings.model);
    const scoped_restore<Name16> version(ModelDefaultVersion());
    ParseCommandOptions();
    SyncModelBuildState();
    WritePendingModelObject();
    if (CommandStatus != 1) return;
    const model_build_settings settings = ModelBuildSettingsOf(
        ModelSettings.model, ModelDefaultVersion(), ModelSettings.compile, ModelSettings.solve);
    ClearSeriesPool();
    ModelBuildState.model_state = 0;

    model_request request;
    if (!ReadModelRequest(settings, request)) return;
    BuildModel(settings, request.name, request.caption, std::move(request.body));
}

void CompileCommand() {
    // COMPILE's options, and the SOLVE settings it may be given, last for the command.
    const scoped_restore<compile_options_type> options(ModelSettings.compile);
    const scoped_restore<solve_options_type> solve(ModelSettings.solve);
    ParseCommandOptions();
    if (CommandStatus == 1) ExpectEndOfCommand();
    SyncModelBuildState();
    WritePendingModelObject();
    if (CommandStatus != 1) return;
    CompileCurrentModel(CompileSettingsOf(ModelSettings.compile, ModelSettings.solve));
}

void RunModelBuildCommand() {
    if (CommandLoop.current_code == CmdMODEL) {
        ModelCommand();
    } else {
        CompileCommand();
    }
}

}  // namespace quorin
