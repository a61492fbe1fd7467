// Registration of the transfer windows (transfer_forms.h).
#include "frontend/dialogs/transfer/transfer_forms.h"

namespace quorin::frontend::dialogs {

void RegisterSendDataForms(DialogEnvironment& env, const TransferPorts& ports);
void RegisterMakeLinkForm(DialogEnvironment& env);

void RegisterTransferDialogs(DialogEnvironment& env, TransferPorts ports) {
    RegisterSendDataForms(env, ports);
    RegisterMakeLinkForm(env);
}

}  // namespace quorin::frontend::dialogs
