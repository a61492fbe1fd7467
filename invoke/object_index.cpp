// OBJINDEX: the command dialogs' object selector on the session of an Hsrv.
#include "invoke/object_index.h"

#include <array>
#include <cctype>
#include <exception>
#include <utility>

#include "client/srvlink.h"
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "invoke/client_command_words.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "platform/com/handles.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace fd = frontend::dialogs;

namespace {

// Lets the words of a request match in any case. Each byte is raised on its own, which is enough
// for the ASCII names compared here.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// SelectorKindCode raises the request's word but not these names, so a name with a small letter
// would never match. The count 10 must equal the rows: a larger one would leave a null name for
// the comparison.
constexpr std::array<std::pair<const char*, int>, 10> kKinds = {{
    {"EQUATION", 8},
    {"FUNCTION", 16},
    {"LIST", 12},
    {"MATRIX", 4},
    {"METRIC", 10},
    {"MODEL", 6},
    {"PROCEDURE", 14},
    {"SERIES", 2},
    {"STRUCTURE", 28},
    {"ALL", 30},
}};

}  // namespace

// The whole word must match: "series" finds 2 in the table, while "Ser" gets 2 only from the
// fallback.
int SelectorKindCode(std::string_view word) {
    const std::string upper = Upper(word);
    for (const auto& [name, code] : kKinds)
        if (upper == name) return code;
    return 2;
}

bool IsListNull(std::string_view text) {
    return text.empty() || Upper(text) == "NULL";
}

// "X; Search<Document No>" becomes "X; Search<Mute Document No>". A search already muted stays as
// it is, so a second pass changes nothing; only the first match is looked at, in exactly this
// spelling.
std::string MutedSearch(std::string command) {
    constexpr std::string_view search = "; Search<";
    const std::size_t at = command.find(search);
    if (at != std::string::npos && command.compare(at + search.size(), 5, "Mute ") != 0)
        command.insert(at + search.size(), "Mute ");
    return command;
}

std::string ShowObjectSelector(std::int32_t hsrv, std::string_view kind, bool access, bool select) {
    try {
        SrvHandle** handle = hsrv == 0 ? nullptr : com::ResolveHandle<SrvHandle*>(hsrv);
        if (handle == nullptr || *handle == nullptr) return {};
        frontend::ServerSession session;
        session.handle = *handle;
        session.connected = true;
        // The environment is built on the local session, so both must outlive the form's use
        // below.
        fd::DialogEnvironment env(session);
        // The search runs muted through the execute loop: no log, no message box.
        env.ports.run = [hsrv](const std::string& command, int, bool& failed) {
            failed = !ExecuteWithReplies(hsrv, MutedSearch(command), false, false);
            return std::string();
        };
        fd::RegisterSelectorForms(env);
        fd::SelectorRequest request;
        request.kind = SelectorKindCode(kind);
        request.bank_scope = access ? 0 : 1;
        request.flags =
            fd::SelectorWithBank | fd::SelectorWithVersion | (select ? 0 : fd::SelectorSingle);
        ui::Form& form = fd::LoadObjectSelector(env, request);
        form.help_context_id = 15500;
        form.Show(true);
        // The form may have been unloaded while it was shown, so it is looked up by name again
        // instead of through the reference.
        if (ui::Form* still = ui::App().FindForm(fd::SelectorFormName); still && still->loaded())
            ui::App().Unload(*still);
        // The request is a local of this function; the environment lets go of it before the result
        // is returned.
        env.selector_request = nullptr;
        return request.result;
    } catch (const std::exception&) {
        return {};
    }
}

// Without parameters the user may pick several series from every open bank. A cancelled selector
// still assigns its empty text, and the answer is silent either way.
void RunObjIndex(ClientCommand& command) {
    const std::string kind = GetParameter("Kind", command.request, "Series");
    const bool access = GetBooleanParameter("Access", command.request, true);
    const bool select = GetBooleanParameter("Select", command.request, true);
    AssignResultText(command, ShowObjectSelector(command.hsrv, kind, access, select));
    command.answer = kSilentAnswer;
}

}  // namespace quorin::invoke
