// The Include and Exclude dialogs and their pick list (equation_switch.h).

#include "modeldrv/core/equation_switch.h"

#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;

// Carries out the work behind the twin Include and Exclude dialogs, which differ just in the words
// and the selection code held in two constant tables. A dialog opens the model bank and lists the
// models, its pick list is built from saved lists and model equations, and the joined choice
// becomes the text that RunEquationSwitch sends. Nothing is kept here between calls; the state
// that lasts is the engine's, above all the model last set. Engine failures in commands are shown
// through the presenter, while failed reads and enumerations just shorten the lists.
constexpr equation_switch_words_type IncludeWords{"Include", "Include", "Enter Include",
                                                  "Include Failed", 2};
// The codes run crosswise: Exclude offers code 1, the equations in force, and Include offers code
// 2, those already excluded, so each list holds what its command can change.
constexpr equation_switch_words_type ExcludeWords{"Exclude", "Exclude", "Enter Exclude",
                                                  "Exclude Failed", 1};

// The names of a comma-separated reply, trimmed, the empty ones left out; at most `limit`.
std::vector<std::string> Fields(const std::string& reply, int limit) {
    std::vector<std::string> names;
    const int count = frontend::CountFields(reply, ',');
    // Fields are numbered from 1, and the limit counts names kept, not fields read: "A,,B,C" with
    // a limit of 2 gives A and B.
    for (int k = 1; k <= count && static_cast<int>(names.size()) < limit; ++k) {
        const std::string name = Trim(frontend::NthField(k, reply, ','));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

}  // namespace

const equation_switch_words_type& EquationSwitchWords(bool include) {
    return include ? IncludeWords : ExcludeWords;
}

std::vector<std::string> SwitchModelNames(DriverEngine& engine, int model_count) {
    std::vector<std::string> models;
    for (int i = 1; i <= model_count; ++i) {
        std::string name;
        // A skipped model leaves no gap, so a position in the result is not the model's number: if
        // #MODEL2 cannot be read, #MODEL3 lands at index 1.
        if (engine.ReadGlobal("#MODEL" + std::to_string(i), name)) models.push_back(Trim(name));
    }
    return models;
}

void OpenModelBankForSwitch(DriverEngine& engine, DriverPresenter& presenter) {
    const exchange_outcome_type opened = engine.Execute("Open <Auto> #MODBANK ;");
    if (opened.Failed())
        presenter.ShowInfo("Open ModBank Failed\r\n" + opened.output, ProgramTitle);
}

std::string SetModelCommand(const std::string& model) {
    return "Set Model MODNAME " + model + ";";
}

bool RunEquationSwitch(DriverEngine& engine, DriverPresenter& presenter, bool include,
                       const std::string& model, const std::string& text) {
    const equation_switch_words_type& words = EquationSwitchWords(include);
    if (Trim(model).empty()) {
        presenter.ShowInfo("Select a Model", ProgramTitle);
        return false;
    }
    // The model is set before the text is checked, so an empty text or a refused switch below
    // still leaves the engine on this model.
    const exchange_outcome_type set = engine.Execute(SetModelCommand(Trim(model)));
    if (set.Failed()) {
        presenter.ShowInfo("Set Model Failed\r\n" + set.output, ProgramTitle);
        return false;
    }
    // Just the ends are trimmed; inner commas and spaces go to the engine as typed, so " CONS, INV
    // " is sent as "Exclude CONS, INV;".
    const std::string equations = Trim(text);
    if (equations.empty()) {
        presenter.ShowInfo(words.empty_message, ProgramTitle);
        return false;
    }
    const exchange_outcome_type done =
        engine.Execute(std::string(words.command) + " " + equations + ";");
    if (done.Failed()) {
        presenter.ShowInfo(std::string(words.failed_message) + "\r\n" + done.output, ProgramTitle);
        return false;
    }
    return true;
}

std::vector<std::string> SelectEquationCandidates(DriverEngine& engine, const std::string& model,
                                                  int selection_code) {
    std::vector<std::string> candidates;
    std::string kinds;
    // Two steps: kind 0 with an empty mask yields names, and each of these is then the mask of a
    // kind 12 query that yields the lists.
    if (engine.EnumBank(0, "DPLISTS", "", kinds)) {
        // A limit of 1 << 20, or 1048576 names, is there because Fields needs one; this reply
        // comes with no count of its own.
        for (const std::string& kind : Fields(kinds, 1 << 20)) {
            std::string lists;
            if (!engine.EnumBank(12, "DPLISTS", kind, lists)) continue;
            for (const std::string& list : Fields(lists, 1 << 20))
                candidates.push_back("#" + list);
        }
    }
    std::string reply;
    int count = 0;
    // The engine's count caps the names taken, so a reply of four names with a count of 3 loses
    // the last. A failed call or a zero count leaves just the saved lists.
    if (engine.ModelEquations(model, selection_code, reply, count) && count > 0)
        for (std::string& name : Fields(reply, count))
            candidates.push_back(std::move(name));
    return candidates;
}

std::string JoinedSelection(const std::vector<std::string>& chosen) {
    std::string text;
    for (const std::string& item : chosen) {
        // The comma goes in before an item and only once there is text, so the result has no
        // leading comma and an empty choice gives "".
        if (!text.empty()) text += ",";
        text += item;
    }
    return text;
}

}  // namespace quorin::modeldrv
