// The library's exports (zolt32c.h): each runs its dialog on the caller's handle variable.
#include "dialogs/zolt32c/zolt32c.h"

#include <string>

#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"
#include "platform/com/handles.h"

namespace {

// Gives callers outside C++ one plain function for each dialog or message box. An export casts the
// session pointer to the engine's handle variable, with no check of what it points to, and runs
// its dialog inside Guarded, so no C++ exception leaves through the C interface. Text arrives
// either as a token, resolved by TokenText, or as a char pointer for which null counts as empty.
SrvHandle** Handle(ConnectType* session) {
    return reinterpret_cast<SrvHandle**>(session);
}

// The text behind a token; empty for none.
std::string TokenText(std::int32_t token) {
    const char* text = quorin::com::ResolveHandle<char>(token);
    return text != nullptr ? std::string(text) : std::string();
}

// The callers use the C calling interface and cannot catch a C++ exception, so everything thrown,
// whatever its type, ends here as the result 1. Otherwise the dialog's int is narrowed to 16 bits
// and passed on.
template <typename Run>
std::int16_t Guarded(Run run) {
    try {
        return static_cast<std::int16_t>(run());
    } catch (...) {
        return 1;
    }
}

}  // namespace

using namespace quorin::dialogs;

extern "C" {

std::int16_t DoOpenBanks(ConnectType* s) {
    return Guarded([s] { return RunOpenBanks(Handle(s)); });
}
std::int16_t DoCloseBanks(ConnectType* s) {
    return Guarded([s] { return RunCloseBanks(Handle(s)); });
}
std::int16_t DoClearBank(ConnectType* s) {
    return Guarded([s] { return RunClearBank(Handle(s)); });
}
std::int16_t DoCountBanks(ConnectType* s) {
    return Guarded([s] { return RunCountBanks(Handle(s)); });
}
std::int16_t DoBackupBanks(ConnectType* s) {
    return Guarded([s] { return RunBackupBanks(Handle(s)); });
}
std::int16_t DoDump(ConnectType* s) {
    return Guarded([s] { return RunDumpObjects(Handle(s)); });
}
std::int16_t DoDelete(ConnectType* s) {
    return Guarded([s] { return RunDeleteObjects(Handle(s)); });
}
std::int16_t DoRename(ConnectType* s) {
    return Guarded([s] { return RunRenameObjects(Handle(s)); });
}
std::int16_t DoCopy(ConnectType* s) {
    return Guarded([s] { return RunCopyObjects(Handle(s)); });
}
// The token is resolved inside the lambda, not before it, so that an exception from the lookup or
// from building the string is caught as well.
std::int16_t DoSaveList(ConnectType* s, std::int32_t items) {
    return Guarded([s, items] { return RunSaveList(Handle(s), TokenText(items)); });
}
// The one dialog export that drops its result: the caller gets 0 whether the editor run ended
// normally, returned another value or threw.
std::int16_t DoEdit(ConnectType* s, std::int32_t type) {
    Guarded([s, type] { return RunEditObject(Handle(s), TokenText(type)); });
    return 0;
}
std::int16_t DoModel(ConnectType* s) {
    return Guarded([s] { return RunModel(Handle(s)); });
}
std::int16_t DoSetModel(ConnectType* s) {
    return Guarded([s] { return RunSetModel(Handle(s)); });
}
std::int16_t DoInclude(ConnectType* s) {
    return Guarded([s] { return RunIncludeEquations(Handle(s)); });
}
std::int16_t DoExclude(ConnectType* s) {
    return Guarded([s] { return RunExcludeEquations(Handle(s)); });
}
std::int16_t DoChange(ConnectType* s) {
    return Guarded([s] { return RunChangeSeries(Handle(s)); });
}
std::int16_t DoPredict(ConnectType* s) {
    return Guarded([s] { return RunPredictEquations(Handle(s)); });
}
std::int16_t DoCheck(ConnectType* s) {
    return Guarded([s] { return RunCheckEquations(Handle(s)); });
}
std::int16_t DoSetEqn(ConnectType* s) {
    return Guarded([s] { return RunSetEquation(Handle(s)); });
}
std::int16_t DoCollapse(ConnectType* s) {
    return Guarded([s] { return RunCollapseSeries(Handle(s)); });
}
std::int16_t DoSmooth(ConnectType* s) {
    return Guarded([s] { return RunSmoothSeries(Handle(s)); });
}
std::int16_t DoInterpolate(ConnectType* s) {
    return Guarded([s] { return RunInterpolateSeries(Handle(s)); });
}
std::int16_t DoSetPeriod(ConnectType* s) {
    return Guarded([s] { return RunSetPeriod(Handle(s)); });
}

// With no return value, a failure to show the text goes unreported. The lambda returns 0 only
// because Guarded needs something to convert; the same holds for the two message box exports.
void DoOutput(const char* title, const char* output) {
    Guarded([title, output] {
        ShowOutput(title != nullptr ? title : "", output != nullptr ? output : "");
        return 0;
    });
}
void DoMsgEBox(const char* text) {
    Guarded([text] {
        ErrorMessage(text != nullptr ? text : "");
        return 0;
    });
}
void DoMsgIBox(const char* text) {
    Guarded([text] {
        InfoMessage(text != nullptr ? text : "");
        return 0;
    });
}

// The message is not looked at, and the answer is 0 for every one.
std::int32_t FilterDllMsg(const void*) {
    return 0;
}
void ProcessDllIdle(void) {}

}  // extern "C"
