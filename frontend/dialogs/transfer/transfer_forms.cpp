// Registration of the transfer windows (transfer_forms.h).
#include "frontend/dialogs/transfer/transfer_forms.h"

namespace quorin::frontend::dialogs {

// Declared here rather than in the header. A signature that differs from its definition shows up
// only when linking.
void RegisterSendDataForms(DialogEnvironment& env, const TransferPorts& ports);
void RegisterMakeLinkForm(DialogEnvironment& env);
void RegisterRemoteForms(DialogEnvironment& env);
void RegisterDdeForms(DialogEnvironment& env);
void RegisterLinkForms(DialogEnvironment& env, const TransferPorts& ports);

// `ports` ends with this call, so a registrar whose windows use it later must keep a copy.
void RegisterTransferDialogs(DialogEnvironment& env, TransferPorts ports) {
    RegisterSendDataForms(env, ports);
    RegisterMakeLinkForm(env);
    RegisterRemoteForms(env);
    RegisterDdeForms(env);
    RegisterLinkForms(env, ports);
}

}  // namespace quorin::frontend::dialogs
