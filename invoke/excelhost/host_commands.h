// The host's command bars, their controls and the add-in list as automation objects, for the
// application's CommandBars and AddIns members.
#pragma once

#include <memory>

#include "invoke/excelhost/host_model.h"
#include "platform/com/dispatch.h"

namespace quorin::excelhost {

com::DispatchPtr CommandBarsObjectOf(std::shared_ptr<HostApp> app);
com::DispatchPtr AddInsObjectOf(std::shared_ptr<HostApp> app);
// Runs a macro of the add-in code by name; error 1004 when there is none.
com::CallResult RunMacro(HostApp& app, const std::string& macro);

}  // namespace quorin::excelhost
