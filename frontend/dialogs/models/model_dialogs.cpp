// The model dialogs' registration and the model name rules they share.
#include "frontend/dialogs/models/model_dialogs.h"

#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/services.h"

namespace quorin::frontend::dialogs {

// Registers the model windows in two groups and keeps the name rules they share. A typed
// NAME.VERSION is spread over two boxes, typed blanks are refused with a beep, and a
// comma-separated text is cut into trimmed names. ModelListMembers reads an engine list and hands
// its text to SplitNames.
void RegisterModelDialogs(DialogEnvironment& env) {
    RegisterSolveForms(env);
    RegisterModelForms(env);
}

void SplitModelName(const std::string& typed, std::string& name, std::string& version) {
    const std::size_t dot = typed.find('.');
    if (dot == std::string::npos) {
        name = typed;
        return;
    }
    name = typed.substr(0, dot);
    const std::string after = typed.substr(dot + 1);
    // A trailing dot, as in "SMALL.", keeps the caller's version. "A.B.C" gives the name A and the
    // version B.C, since the first dot alone splits.
    if (!after.empty()) version = after;
}

void SplitModelBox(ui::Form& form, const std::string& name_box, const std::string& version_box) {
    const std::string typed = Text(form, name_box);
    if (typed.find('.') == std::string::npos) return;
    std::string name;
    // Filled from the box first, so that a typed "SMALL." writes the old version back instead of
    // clearing it.
    std::string version = Text(form, version_box);
    SplitModelName(typed, name, version);
    SetText(form, name_box, name);
    SetText(form, version_box, version);
}

void RefuseBlanks(ui::Form& form, const std::string& box) {
    form.Get(box).events.KeyPress = [](int& ascii) {
        if (ascii != ' ') return;
        ascii = 0;
        ui::Beep();
    };
}

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t from = 0;
    // For "a," the start goes 0, 2, 3: the pass at 2 equals the size, finds an empty piece and
    // drops it, and 3 ends the loop.
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string name = Trim(text.substr(from, comma - from));
        if (!name.empty()) names.push_back(name);
        from = comma + 1;
    }
    return names;
}

std::vector<std::string> ModelListMembers(DialogEnvironment& env, const std::string& model,
                                          const std::string& kind) {
    if (Trim(model).empty()) return {};
    std::int16_t count = 0, status = 0;
    const std::string members =
        ServerEnumList(env.session, Trim(model) + "." + kind, count, status);
    if (status != 0 || count <= 0) return {};
    return SplitNames(members);
}

}  // namespace quorin::frontend::dialogs
