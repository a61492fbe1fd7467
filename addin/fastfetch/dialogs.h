// The dialogs library's two automation classes, made here so that the server library and the
// add-in's tests in one process make the same objects.
#pragma once

#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kDialogsClassId = "FastFetchLibrary.FastFetchDialogs";
inline constexpr const char* kMethodsClassId = "FastFetchLibrary.FastFetchMethods";

// FastFetchDialogs: each member shows a new form modally; none raises, and a dialog that cannot
// be shown answers as a cancelled one.
quorin::com::DispatchPtr NewFastFetchDialogs();
// FastFetchMethods: the option file's switches and the clearing of the library's files.
quorin::com::DispatchPtr NewFastFetchMethods();

}  // namespace addin
