// Parsing of a profile request and the reader's and writer's answers.
#include "invoke/profkeep/profile_request.h"

#include <algorithm>
#include <cctype>

#include "frontend/session/profile_store.h"
#include "platform/ui/text_codec.h"
#include "portlib/quoted_text.h"

namespace quorin::invoke {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The text up to the first blank of the left-trimmed text; `text` keeps what follows that
// blank, left-trimmed (nothing when there is no blank).
std::string NextWord(std::string_view& text) {
    text = TrimLeft(text);
    const std::size_t blank = text.find(' ');
    std::string word(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : TrimLeft(text.substr(blank + 1));
    return word;
}

// An engine variable's name: letters, digits and @ $ % & _, not beginning with a digit.
bool IsVariableName(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("@$%&_").find(c) != std::string_view::npos;
    });
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool ParseProfileRequest(std::string_view request, bool rest_required, ProfileRequest& parsed) {
    parsed = {};
    std::string_view text = TrimBlanks(request);
    if (text.empty()) return false;
    if (text.front() == '"' || text.front() == '\'') {
        const char quote = text.front();
        const std::size_t close = text.find(quote, 1);
        parsed.file =
            std::string(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
        text = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
    } else {
        parsed.file = NextWord(text);
    }
    parsed.section = NextWord(text);
    parsed.key = NextWord(text);
    parsed.rest = std::string(TrimBlanks(text));
    return !parsed.file.empty() && !parsed.section.empty() && !parsed.key.empty() &&
           (!rest_required || !parsed.rest.empty());
}

std::string ReadProfileRequest(std::string_view request) {
    ProfileRequest parsed;
    if (!ParseProfileRequest(request, true, parsed) || !IsVariableName(parsed.rest))
        return kProfileReaderMissing;
    std::string value;
    frontend::ProfileReadString(parsed.section, parsed.key, "", value, kProfileValueRoom + 1,
                                parsed.file);
    value = value.substr(0, value.find('\0'));
    return "ASSIGN " + parsed.rest + " \"" + portlib::EscapeQuotedText(value, ui::ModelCodePage()) +
           "\"; RESUME SILENT;";
}

std::string WriteProfileRequest(std::string_view request) {
    ProfileRequest parsed;
    if (!ParseProfileRequest(request, false, parsed)) return kProfileWriterMissing;
    // A line break would start a line of its own in the file, "]" would end the section's name
    // and "=" the key's: each would write a key or section the request does not name.
    if (HasLineBreak(request) || parsed.section.find(']') != std::string::npos ||
        parsed.key.find('=') != std::string::npos)
        return kProfileWriterMissing;
    std::string value = parsed.rest;
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    frontend::ProfileWriteString(parsed.section, parsed.key, value, parsed.file);
    return kProfileResumeSilent;
}

}  // namespace quorin::invoke
