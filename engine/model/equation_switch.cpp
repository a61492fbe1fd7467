// EXCLUDE and INCLUDE. The MODEL object is read when the run knows no model yet; a changed
// flag marks it to be written after the command, and a compiled model kept in memory takes
// the flag at once, so that the next SOLVE of the run uses it.
#include "model/equation_switch.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "model/model_build.h"
#include "model/model_objects.h"

namespace quorin {

namespace {

bool SameName(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.begin() + 15, b.begin());
}

Name16 ModelWord(int offset, const char* fallback) {
    const Name16& word = Keywords.keyword_table[static_cast<std::size_t>(KwModelWords + offset)];
    return IsBlankName(word) ? MakeName16(fallback) : word;
}

}  // namespace

bool SetEquationActive(model_body_type& body, const Name16& name, const Name16& version,
                       bool active, bool& found) {
    found = false;
    for (model_member_type& m : body.members) {
        if (!SameName(m.name, name) || !SameName(m.version, version)) continue;
        found = true;
        if (m.active == active) return false;
        m.active = active;
        return true;
    }
    return false;
}

void EquationSwitchCommand(bool include) {
    ParseCommandOptions();
    SyncModelBuildState();
    if (CommandStatus != 1) return;
    std::vector<object_name_type> names;
    do {
        object_name_type name;
        ReadObjectNameOption(MakeKey8("EQUATION"), name, true);
        if (CommandStatus != 1) return;
        if (name.no_bank == 0 && !IsBlankName(name.bank)) {
            ReportCommandError("BADEQFIL");
            return;
        }
        if (IsBlankName(name.version))
            name.version = Settings.session.default_versions[TypeEquation];
        names.push_back(name);
    } while (MoreItems(MakeKey8("EQNS"), static_cast<int>(names.size()), ModelEquationLimit) == 0);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    model_build_state_type& s = ModelBuildState;
    if (s.model_state == 0) {
        target_node* object = nullptr;
        ReadModelObject(s.model, s.caption, s.body, object);
        if (CommandStatus != 1) return;
        s.model_state = 1;
    }

    // A name the model does not hold fails the command before anything changes, so that a
    // job learns that the equation it meant is still in force.
    for (const object_name_type& name : names) {
        if (std::any_of(s.body.members.begin(), s.body.members.end(),
                        [&name](const model_member_type& m) {
                            return SameName(m.name, name.name) && SameName(m.version, name.version);
                        }))
            continue;
        // Under another version the name is there: the message gives the one to type.
        const auto held = std::find_if(
            s.body.members.begin(), s.body.members.end(),
            [&name](const model_member_type& m) { return SameName(m.name, name.name); });
        if (held == s.body.members.end()) {
            ReportCommandError("NOTINMOD");
            OutputName16(s.model.name);
            ReportCommandError("NOTINMOD");
            OutputObjectName(name, TypeEquation);
        } else {
            object_name_type typed;
            typed.name = held->name;
            typed.version = held->version;
            ReportCommandError("NOTINMV");
            OutputName16(s.model.name);
            ReportCommandError("NOTINMV");
            OutputObjectName(name, TypeEquation);
            ReportCommandError("NOTINMV");
            OutputObjectName(typed, TypeEquation);
        }
        EndOutputLine();
        return;
    }

    int changed = 0;
    for (const object_name_type& name : names) {
        bool found = false;
        if (SetEquationActive(s.body, name.name, name.version, include, found)) ++changed;
        // A compiled model in memory follows at once.
        for (model_equation_type& e : s.compiled.equations)
            if (!e.generated && SameName(e.name, name.name) && SameName(e.version, name.version))
                e.active = include;
    }
    const auto active = std::count_if(s.body.members.begin(), s.body.members.end(),
                                      [](const model_member_type& m) { return m.active; });
    OutputString("    Active equations ");
    OutputInteger(active, 4);
    EndOutputLine();
    std::vector<Name16> on, off;
    for (const model_member_type& m : s.body.members)
        (m.active ? on : off).push_back(m.name);
    for (const auto& [keyword, list] :
         {std::pair{ModelWord(5, "ACTIVE"), on}, std::pair{ModelWord(6, "INACTIVE"), off}}) {
        if (CommandStatus != 1) return;
        const std::string_view refusal = WriteModelList(s.model.name, keyword, list);
        if (!refusal.empty()) OutputLine(refusal);
    }
    if (changed > 0 && CommandStatus == 1) s.model_state = 2;
}

}  // namespace quorin
