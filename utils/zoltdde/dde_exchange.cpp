// ZoltDde's exchange; see dde_exchange.h.
#include "utils/zoltdde/dde_exchange.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/dde/form_links.h"
#include "platform/ui/control.h"
#include "utils/common/command_files.h"

namespace quorin::utils {

namespace {

// Carries one DDE exchange from request file to result file. The request is split into four header
// lines and a data block, the operation picks an execute, poke or request over a manual link on
// the text box, and the outcome is written after the repeated header. The text box is the data
// carrier: a poke fills it before the link opens, and a request is read back from it. A failed DDE
// step still produces a result file, while an unreadable request or unknown operation produces
// none.
constexpr const char* LineEnd = "\r\n";

bool EndsWithLineEnd(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, LineEnd) == 0;
}

// Takes off one line end at most, so text ending in a blank line keeps the line end before it.
std::string WithoutLineEnd(const std::string& text) {
    return EndsWithLineEnd(text) ? text.substr(0, text.size() - 2) : text;
}

// The time-out line as a whole decimal integer; false for anything else.
bool ReadTimeout(const std::string& text, int& tenths) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    // from_chars skips no spaces itself, hence the trimming. " 50 " gives 50; "5x" stops before
    // the x and is refused, as are blank text and numbers too large for an int.
    const auto [end, error] = std::from_chars(first, last, tenths);
    return error == std::errc() && end == last && first != last;
}

// Opens the manual link of the request: 0 or the failing step's error number.
int OpenLink(dde::ControlLink& link, const dde_request& request) {
    // The link is taken down before its settings change. A bad time-out then returns with the link
    // still down, so nothing is sent.
    link.SetMode(dde::ModeNone);
    int tenths = 0;
    if (!ReadTimeout(request.timeout, tenths)) return -1;
    link.timeout = tenths;
    link.topic = request.topic;
    link.item = request.item;
    return link.SetMode(dde::ModeManual);
}

}  // namespace

bool ReadDdeRequest(const std::string& path, dde_request& request) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string* header[] = {&request.operation, &request.timeout, &request.topic, &request.item};
    for (std::string* line : header) {
        if (!std::getline(in, *line)) return false;
        if (!line->empty() && line->back() == '\r') line->pop_back();
    }
    request.data.clear();
    // The limit is tested before a line is read, not after, so the last line may carry the data
    // past it: at 31999 characters one more line is taken, at 32000 none.
    for (std::string line; request.data.size() <= DdeDataLimit && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        request.data += line;
        request.data += LineEnd;
    }
    return true;
}

bool RunDdeExchange(ui::TextBox& link_box, const std::string& folder) {
    // The old result goes before the request is even read, so a run that fails early cannot leave
    // an earlier answer to be taken for its own.
    const std::string result_path = folder + "/" + DdeResultFile;
    ::unlink(result_path.c_str());
    dde_request request;
    if (!ReadDdeRequest(folder + "/" + DdeRequestFile, request)) return false;

    std::string result;
    dde::ControlLink link(link_box);
    if (request.operation == "DDEExecute") {
        if (OpenLink(link, request) == 0 && link.Execute(WithoutLineEnd(request.data)) == 0)
            result = "OK";
    } else if (request.operation == "DDEPoke") {
        // The text is set before the link opens, and empty data becomes a lone CR LF.
        link_box.SetText(EndsWithLineEnd(request.data) ? request.data : request.data + LineEnd);
        if (OpenLink(link, request) == 0 && link.Poke() == 0) result = "OK";
    } else if (request.operation == "DDERequest") {
        // The steps stop at the first that fails, leaving the result empty; the box is read only
        // after the request succeeded.
        if (OpenLink(link, request) == 0 && link.Request() == 0)
            result = WithoutLineEnd(link_box.text());
    } else {
        return false;
    }
    link.SetMode(dde::ModeNone);

    // The result starts on the fifth line, after the header lines as read. An answer with inner
    // line breaks runs over further lines, and a failure leaves the fifth line empty.
    std::string out;
    for (const std::string* line :
         {&request.operation, &request.timeout, &request.topic, &request.item, &result})
        out += *line + LineEnd;
    return ReplaceFileWhole(result_path, out);
}

}  // namespace quorin::utils
