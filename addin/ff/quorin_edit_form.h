// The formula edit form "Edit QUORIN Functions": one settings marker built or changed through
// labelled rows instead of typed. What the rows are is read from the definitions file FF.INI
// each time the form lays itself out: per function its arguments, which are required, their
// captions, tips and choice lists, and the row the series search fills.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kQuorinEditFormName = "frmQuorinEdit";
inline constexpr const char* kDefinitionsFile = "FF.INI";
// The functions offered, in their order; data markers have dialogs of their own.
inline constexpr const char* kEditTasks =
    "QuorinAssign,QuorinBank,QuorinComment,QuorinDates,QuorinExport,QuorinFindDate,"
    "QuorinFindDetail,QuorinFrequency,QuorinLink,QuorinNames,QuorinOption,QuorinPeriod,"
    "QuorinRun,QuorinText";
inline constexpr int kEditRows = 10;

// What the caller hands the form and reads back.
struct QuorinEdit {
    quorin::com::DispatchPtr quorin, dialogs;
    bool option_local = true;
    std::string task, args;
    // Option keywords and their current values; both lists begin with an empty element.
    std::string option_list, option_text;
};

// Shows the form modally; true on OK, with task and args as the form holds them. On Cancel or
// close both are given back as they came.
bool ShowQuorinEditForm(QuorinEdit& edit);

// The text rules of the form.
std::string EditQuote(const std::string& text);
std::string EditUnquote(const std::string& text);
// Position from 0 of the text in the comma list (blanks and case ignored: equal, else the
// first that begins with it); fallback when none.
int FindChoice(const std::string& list, const std::string& text, int fallback);

}  // namespace addin
