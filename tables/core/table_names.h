// Small text routines of the tables program: file names with another extension and the page
// header and footer in the grid's print codes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tables/core/table_document.h"

namespace quorin::tables {

// name up to the first "." of its last component, then extension (which carries its dot). A
// dot in a folder name never cuts: ".cache/temp.pri" gives ".cache/temp.TBL".
std::string ChangeExtension(std::string_view name, std::string_view extension);

// The date or time for a three-character stamp code ("$d2", "$t1"); nullopt when the code
// cannot be formatted.
using StampFormatter = std::function<std::optional<std::string>(std::string_view code)>;

struct PrintCodes {
    std::string text;
    bool failed = false;  // the caller shows its error box; text is then empty
};

PrintCodes HeaderCodes(std::string_view text, const PageSetup& page, const StampFormatter& stamp);
PrintCodes FooterCodes(std::string_view text, const PageSetup& page, const StampFormatter& stamp);

}  // namespace quorin::tables
