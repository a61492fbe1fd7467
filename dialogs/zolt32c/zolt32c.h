// The command dialog library (libzolt32c.so): 23 modal command dialogs over a caller's engine
// session, an output viewer and two message boxes. The session argument is the address of
// the caller's session record, whose first field is its handle variable; the dialogs pass it
// to every engine call and never read the record. Each command dialog answers 0 when it
// ended with OK, else 1.
#pragma once

#include <cstdint>

struct ConnectType;

extern "C" {

std::int16_t DoOpenBanks(ConnectType* session);
std::int16_t DoCloseBanks(ConnectType* session);
std::int16_t DoClearBank(ConnectType* session);
std::int16_t DoCountBanks(ConnectType* session);
std::int16_t DoBackupBanks(ConnectType* session);
std::int16_t DoDump(ConnectType* session);
std::int16_t DoDelete(ConnectType* session);
std::int16_t DoRename(ConnectType* session);
std::int16_t DoCopy(ConnectType* session);
// `items`: a token (platform/com handles, of a char pointer) of the ","-separated item text.
std::int16_t DoSaveList(ConnectType* session, std::int32_t items);
// `type`: a token of the object type word; always 0.
std::int16_t DoEdit(ConnectType* session, std::int32_t type);
std::int16_t DoModel(ConnectType* session);
std::int16_t DoSetModel(ConnectType* session);
std::int16_t DoInclude(ConnectType* session);
std::int16_t DoExclude(ConnectType* session);
std::int16_t DoChange(ConnectType* session);
std::int16_t DoPredict(ConnectType* session);
std::int16_t DoCheck(ConnectType* session);
std::int16_t DoSetEqn(ConnectType* session);
std::int16_t DoCollapse(ConnectType* session);
std::int16_t DoSmooth(ConnectType* session);
std::int16_t DoInterpolate(ConnectType* session);
std::int16_t DoSetPeriod(ConnectType* session);

// The output viewer (a null text shows an empty pane) and the message boxes.
void DoOutput(const char* title, const char* output);
void DoMsgEBox(const char* text);
void DoMsgIBox(const char* text);

// Hooks for hosts that pass their messages and idle time: nothing to do here.
std::int32_t FilterDllMsg(const void* message);
void ProcessDllIdle(void);

}  // extern "C"
