// ZoltDde's exchange: one DDE execute, poke or request read from ZOLTDDE.DAT, carried out over a
// text box's manual link, and its outcome written to ZOLTDDE.LST beside it. The result file is
// written beside and renamed into place, so a reader never sees half of it.
#pragma once

#include <cstddef>
#include <string>

namespace quorin::ui {
class TextBox;
}

namespace quorin::utils {

inline constexpr const char* DdeRequestFile = "ZOLTDDE.DAT";
inline constexpr const char* DdeResultFile = "ZOLTDDE.LST";
// Data lines are taken while the data holds no more than this many characters.
inline constexpr std::size_t DdeDataLimit = 31999;

struct dde_request {
    std::string operation;  // "DDEExecute", "DDEPoke" or "DDERequest"
    std::string timeout;    // tenths of a second, as written
    std::string topic;      // "application|topic"
    std::string item;
    std::string data;  // lines 5 on, each followed by CR LF
};

// False when the file cannot be read or has fewer than four lines.
bool ReadDdeRequest(const std::string& path, dde_request& request);

// Runs the exchange of `folder`'s request file through the box's link: true when the result
// file was written (a failed DDE step writes it with an empty result); false, with no result
// file, for a missing or short request file or an unknown operation.
bool RunDdeExchange(ui::TextBox& link_box, const std::string& folder);

}  // namespace quorin::utils
