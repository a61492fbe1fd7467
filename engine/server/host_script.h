// The host session scripts: a text file of one statement a line that types text and keys
// to the host, waits for and searches its output, asks the user, shows messages, changes
// the link's settings and branches on time-outs. Runs the login, logoff and session scripts
// of CONNECT, DISCONN and COMMUNICATE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

enum ScriptTokenKind : std::uint8_t {
    ScriptWord,
    ScriptLabel,
    ScriptNumber,
    ScriptString,
    ScriptEnd,
    ScriptOther
};

struct script_token {
    ScriptTokenKind kind = ScriptEnd;
    std::string text;  // the word (upper case, at most 8), label word, string or character
    std::int64_t number = 0;
    bool too_large = false;  // a number beyond 2147483647
};

// The next token of line from position (which moves past it).
script_token ScanScriptToken(std::string_view line, std::size_t& position);

// Where a search stands after taking one more character: the Knuth-Morris-Pratt failure
// table of the pattern, and the length of the pattern prefix matched so far.
class ScriptMatcher {
  public:
    explicit ScriptMatcher(std::string_view pattern);
    // True once the whole pattern has been seen.
    bool Take(char c);
    std::size_t Needed() const { return pattern_.size() - matched_; }

  private:
    std::string pattern_;
    std::vector<std::size_t> failure_;
    std::size_t matched_ = 0;
};

void RunScript(const filename& file);
// With DRIVER WEBLINK: hands the link file's full path to the transport, with the output
// writer for the transport's messages.
void SetWebLinkFile(const filename& file);

}  // namespace quorin
