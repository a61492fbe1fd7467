// Every option dialog registered at once (option_forms.h).
#include "frontend/dialogs/options/option_forms.h"

namespace quorin::frontend::options {

// Passes one session and one mode to each dialog's registration in turn, then points the session's
// disconnect_options hook at ShowDisconnectOptions; both arguments must outlive the registered
// dialogs.
void RegisterOptionForms(ServerSession& session, OptionDialogMode& mode) {
    RegisterSetReportForm(session, mode);
    RegisterClassDialogs(session, mode);
    RegisterGetPathForm(mode);
    RegisterSetDisconnectForm(session, mode);
    RegisterFrequencyForms(session, mode);
    RegisterGenOptionsForm(session, mode);
    session.disconnect_options = ShowDisconnectOptions;
}

}  // namespace quorin::frontend::options
