// The invoke dispatcher (ProgID QuorinClient.Invoke): an engine procedure's SUSPEND INVOKE
// text, "ProgID request", is answered by the object of that ProgID, created for the one
// request, given the session (Hsrv) and asked with DoObject; its answer is engine command text
// ending in RESUME, which the client sends as its next command. Nothing fails to the caller:
// every failure is an answer "Resume Error '...';".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace quorin::invoke {

inline constexpr const char* kInvokeProgId = "QuorinClient.Invoke";
inline constexpr const char* kNoObjectAnswer = "Resume Error 'No invoke object specified';";
inline constexpr const char* kCannotInvokeAnswer = "Resume Error 'Cannot invoke object';";

struct InvokeParts {
    std::string prog_id;
    std::string request;
};
// The text before its first NUL, trimmed: the ProgID up to the first blank, the request
// everything after that blank (it may itself start with blanks).
InvokeParts SplitInvokeCommand(std::string_view text);

// The token of a live session handle variable, as given; 0 for anything else.
std::int32_t LongAddress(std::int32_t token);

// The answer of the object the text names, run on the session of `hsrv`.
std::string InvokeObject(std::int32_t hsrv, std::string_view text);

// A new dispatcher object (Hsrv 0).
com::DispatchPtr MakeInvokeDispatcher();

}  // namespace quorin::invoke
