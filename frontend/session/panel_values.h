// The values a panel file keeps for a dialog's list, combo and grid controls: fields joined by
// "|". A field that holds "|" or the escape character "~" has them written "~|" and "~~", so a
// list item or grid cell with a bar reads back as one field; texts without either are written
// as they always were, and files written before read the same. Values are read whole, however
// long. The front end's panels window and the model driver's panels share these routines.
#pragma once

#include <string>
#include <vector>

namespace quorin::frontend {

inline constexpr char PanelFieldSeparator = '|';
inline constexpr char PanelFieldEscape = '~';

// The fields joined by "|", each escaped.
std::string JoinPanelFields(const std::vector<std::string>& fields);
// The fields of a value, split at the bars that are not escaped and unescaped. A "~" before
// any other character, or at the end, stays as it is (texts of files written before escaping).
std::vector<std::string> SplitPanelFields(const std::string& text);
// A profile value read whole: the default when the key is absent or empty.
std::string ReadPanelValue(const std::string& section, const std::string& key,
                           const std::string& default_value, const std::string& file);

}  // namespace quorin::frontend
