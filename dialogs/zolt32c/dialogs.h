// The command dialogs, one routine each: the dialog runs over the caller's session (the
// address of its handle variable) and answers 0 when it ended with OK, else 1. Form names
// are the dialogs' class names, for scripts.
#pragma once

#include <string>

#include "client/srvlink.h"

namespace quorin::dialogs {

int RunOpenBanks(SrvHandle** handle);
int RunCloseBanks(SrvHandle** handle);
int RunClearBank(SrvHandle** handle);
int RunCountBanks(SrvHandle** handle);
int RunBackupBanks(SrvHandle** handle);

int RunDumpObjects(SrvHandle** handle);
int RunDeleteObjects(SrvHandle** handle);
int RunRenameObjects(SrvHandle** handle);
int RunCopyObjects(SrvHandle** handle);
int RunSaveList(SrvHandle** handle, const std::string& items);

int RunEditObject(SrvHandle** handle, const std::string& type);

int RunModel(SrvHandle** handle);
int RunSetModel(SrvHandle** handle);
int RunIncludeEquations(SrvHandle** handle);
int RunExcludeEquations(SrvHandle** handle);
int RunChangeSeries(SrvHandle** handle);

int RunPredictEquations(SrvHandle** handle);
int RunCheckEquations(SrvHandle** handle);
int RunSetEquation(SrvHandle** handle);

int RunCollapseSeries(SrvHandle** handle);
int RunSmoothSeries(SrvHandle** handle);
int RunInterpolateSeries(SrvHandle** handle);
int RunSetPeriod(SrvHandle** handle);

}  // namespace quorin::dialogs
