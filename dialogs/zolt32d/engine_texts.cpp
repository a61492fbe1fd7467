// What the engine dialogs compose and read (engine_dialogs.h): command texts, the equation
// description file, the link banks reply and the web link file.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/srv_dialog_words.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/series_grid.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/profile.h"
#include "portlib/web_internet.h"

namespace quorin::dialogs {

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for non-ASCII text.
std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

constexpr const char* LinkSection = "WEBLINK";
// The size includes the terminating null, so a value read through ReadLinkSettings holds at most
// 127 characters.
constexpr std::size_t LinkValueSize = 128;

}  // namespace

// The translated text stays in a named local so that its c_str() pointer is valid for the whole
// call. The status of DoMuteCmd goes back to the caller unchanged.
std::int16_t RunDialogWords(ConnectType& session, const std::string& command) {
    const std::string sent = client::ApplyDialogWords(command);
    return DoMuteCmd(&session, sent.c_str());
}

// Both the call's return value and the separate status must be zero for success. On any failure,
// including a session that isn't connected, reply keeps its earlier content.
bool EngineOptions(ConnectType& session, const char* record, std::string& reply) {
    if (session.Handle == nullptr || session.Connected == 0) return false;
    char text[255] = {};
    std::int16_t status = 0;
    if (SrvOptions(&session.Handle, record, sizeof text, text, &status) != 0 || status != 0)
        return false;
    reply = text;
    return true;
}

// ---- equation

std::vector<std::string> EquationLines(const equation_fields& fields, bool fit) {
    // Builds the command as display lines, with commas between terms only. Dependent Y and terms A
    // and B give "Y = ", "A,", "B", then any AR and MA lines, then ";". With no terms the
    // dependent line ends in " , " instead of " = ".
    std::vector<std::string> lines;
    lines.push_back(std::string("EQUATION<AUTOFIT OFF ") +
                    (fields.constant ? "CONSTANT " : "CONSTANT OFF ") +
                    (fields.seasonal ? "SEASONAL>" : "SEASONAL OFF>"));
    const std::string name = TrimBlanks(fields.name);
    const std::string label = StripQuotes(TrimBlanks(fields.label));
    lines.push_back(label.empty() ? name : name + " \"" + label + "\"");
    // Blank terms are dropped before the commas are placed, so A, blank, C becomes "A," and "C"
    // with no stray comma.
    std::vector<std::string> terms;
    for (const std::string& t : fields.terms)
        if (std::string term = TrimBlanks(t); !term.empty()) terms.push_back(term);
    std::string dependent = TrimBlanks(fields.dependent);
    // A blank dependent falls back on the equation's own name, passed through BareObjectName.
    if (dependent.empty()) dependent = BareObjectName(name);
    lines.push_back(dependent + (terms.empty() ? " , " : " = "));
    for (std::size_t i = 0; i < terms.size(); ++i)
        lines.push_back(terms[i] + (i + 1 < terms.size() ? "," : ""));
    if (const std::string ar = TrimBlanks(fields.ar); !ar.empty()) lines.push_back("AR = " + ar);
    if (const std::string ma = TrimBlanks(fields.ma); !ma.empty()) lines.push_back("MA = " + ma);
    // The semicolon needs a line to itself: EquationEngineLines ends the equation at the first
    // line that is exactly ";". NORMALIZE and Fit come after it because they are commands of their
    // own.
    lines.emplace_back(";");
    if (const std::string n = TrimBlanks(fields.normalize); !n.empty())
        lines.push_back("NORMALIZE " + n + ";");
    if (fit) lines.emplace_back("Fit;");
    return lines;
}

// Turns the lines of EquationLines into commands: those up to the first ";" are joined into one,
// and each later line is a command by itself. Word translation runs on the joined text, so it sees
// the equation whole. The lines "EQ1", "Y = ", "A", ";" become "EQ1 Y =  A;" before translation.
std::vector<std::string> EquationEngineLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::string command;
    bool in_equation = true;
    for (const std::string& line : lines) {
        if (in_equation) {
            // The separating blank is left out at the start of the command and before the closing
            // semicolon.
            if (!command.empty() && line != ";") command += ' ';
            command += line;
            if (line == ";") {
                out.push_back(client::ApplyDialogWords(command));
                in_equation = false;
            }
            continue;
        }
        out.push_back(client::ApplyDialogWords(line));
    }
    // Lines that never reach a ";" are still returned as one command; an empty list gives no
    // command.
    if (in_equation && !command.empty()) out.push_back(client::ApplyDialogWords(command));
    return out;
}

// Parses KEY=value lines into out and returns false, leaving out untouched, when there is no
// EQUATION key. Keys match in any case.
bool ReadEquationDescription(std::string_view text, equation_description& out) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CRLF ending, which would otherwise become part
        // of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        // Lines without "=" or starting with it are skipped. The split is at the first "=", so a
        // value may contain more of them.
        if (equals == std::string::npos || equals == 0) continue;
        keys.emplace_back(Upper(TrimBlanks(line.substr(0, equals))), line.substr(equals + 1));
    }
    // With duplicate keys the first one wins. A missing key and an empty value both come back as
    // an empty string.
    const auto value = [&keys](std::string_view key) -> std::string {
        for (const auto& [k, v] : keys)
            if (k == key) return TrimBlanks(v);
        return {};
    };
    // Presence is tested on the key list because value() can't tell an absent EQUATION from an
    // empty one, and an empty one is accepted.
    const bool has_name = std::any_of(keys.begin(), keys.end(),
                                      [](const auto& kv) { return kv.first == "EQUATION"; });
    if (!has_name) return false;
    equation_description d;
    d.name = value("EQUATION");
    d.label = value("LABEL");
    d.dependent = value("LHS");
    const std::string normalize = value("NORMALIZE");
    // The pair is joined in the form EquationLines puts after NORMALIZE: SERIES=Y with
    // NORMALIZE=100 gives "Y=100".
    d.normalize = normalize.empty() ? std::string() : value("SERIES") + "=" + normalize;
    d.ar = value("AR");
    d.ma = value("MA");
    d.constant = value("CONSTANT") == "1";
    d.seasonal = value("SEASONAL") == "1";
    // Keys count from 1 while the array counts from 0: RHS1 fills terms[0]. Absent keys leave
    // their term empty.
    for (std::size_t r = 0; r < d.terms.size(); ++r)
        d.terms[r] = value("RHS" + std::to_string(r + 1));
    d.description =
        value("FREQUENCY") + " data from " + value("PERIOD1") + " to " + value("PERIOD2");
    const std::string method = value("METHOD");
    static constexpr const char* Methods[] = {"Not Fit", "Identity", "Stochastic", "Imposed"};
    // Only a single digit from 0 to 3 may index Methods, so "2" adds "Stochastic" on a second
    // line. Any other text adds nothing.
    if (method.size() == 1 && method[0] >= '0' && method[0] <= '3')
        d.description += std::string("\r\n") + Methods[method[0] - '0'];
    out = std::move(d);
    return true;
}

// ---- solve

std::string SolveOptionText(const solve_choices& c) {
    // The flag words bring their own leading blank, so the literals before them end without one.
    // The other choices are inserted as they stand, and an empty one leaves its keyword with no
    // value.
    const auto on = [](bool b) { return b ? std::string(" On") : std::string(" No"); };
    return "Type " + c.type + " Omega " + c.omega + " Limit " + c.limit + " Floor " + c.floor +
           " Continue " + c.continue_text + " Accuracy " + c.accuracy + " Absolute " + c.absolute +
           " Adjust" + on(c.adjust) + " Feedback" + on(c.feedback) + " ExoSave" + on(c.exo_save) +
           " Interval " + c.interval + " Commentary " + c.commentary + " Solution " + c.solution +
           " AddFactor " + c.add_factor + " Baseline " + c.baseline + " UseActual" +
           on(c.use_actual);
}

std::vector<std::string> SolveLines(const std::string& model, const solve_choices& c,
                                    bool save_options) {
    // The setting is named: a lone word after SET MODEL may be one of its options.
    std::vector<std::string> lines = {"Set Model Name " + model + ";"};
    // Saved options go out as a Set Solve command, which has to precede the bare Solve. Otherwise
    // the same text rides in angle brackets on the Solve command itself.
    if (save_options) {
        lines.push_back("Set Solve " + SolveOptionText(c) + ";");
        lines.emplace_back("Solve;");
    } else {
        lines.push_back("Solve <" + SolveOptionText(c) + ">;");
    }
    return lines;
}

// Builds four comma-separated expressions with headings in the same order. Variable X, solution S
// and baseline B give "X.S,X.B,X.S-X.B,(X.S-X.B)/X.B". Position is 1-based in the series function
// list; zero, negative or too large a value means no function.
compare_request SolutionComparison(const std::string& variable, const std::string& solution,
                                   const std::string& baseline, int position) {
    std::string s = variable + "." + solution;
    std::string b = variable + "." + baseline;
    std::string shown = variable;
    const std::vector<std::string> functions = SeriesItems(SeriesFunctionNames);
    if (position > 0 && static_cast<std::size_t>(position) <= functions.size()) {
        const std::string& f = functions[static_cast<std::size_t>(position) - 1];
        // The function wraps each series before the subtraction, so the difference is between
        // transformed values, not a transform of the difference.
        s = f + "(" + s + ")";
        b = f + "(" + b + ")";
        shown = f + "(" + shown + ")";
    }
    const std::string d = s + "-" + b;
    // The parentheses make the whole difference the numerator; without them only the baseline
    // would be divided by itself.
    const std::string r = "(" + d + ")/" + b;
    return {s + "," + b + "," + d + "," + r, "Solution,Baseline,Difference,%Difference",
            "Compare " + shown};
}

// ---- options

std::vector<options_step> OptionsCommands(const options_choices& c) {
    // Each step pairs a command text with the message for its failure and a number. The Set
    // Default parts stand before the chosen values in the same text, so the chosen values are
    // given last. Set Calculation Missing travels in the databank step and shares its message.
    const auto yn = [](bool b) { return b ? std::string(" Y") : std::string(" N"); };
    return {
        {"Set Frequency " + c.frequency + ";", "Set Frequency failed.", 0},
        {"Set Period " + c.from + " " + c.to + ";", "Set Period failed.", 0},
        {"Set Default Savefile; Set Savefile Save" + yn(c.save) + " Capture " + c.capture +
             " Filename " + c.file + " Append" + yn(c.append) + ";",
         "Set Savefile failed.", 1},
        {"Set Store Options" + yn(c.store_options) + " Args" + yn(c.store_args) + " Banks" +
             yn(c.store_banks) + ";",
         "Set Store failed.", 2},
        {"Set Default Databank; Set Databank Modify " + c.modify + " Limit " + c.limit +
             "; Set Calculation Missing " + c.missing + ";",
         "Set Databank failed.", 3},
    };
}

// ---- receive

int CollapsePosition(std::string_view answer) {
    // The first letter decides in any case, so "s" and "Sum" both give 8. Blank or unknown answers
    // give 0, the same as E.
    const std::string a = Upper(TrimBlanks(answer));
    if (a.empty()) return 0;
    switch (a[0]) {
        case 'A':
            return 2;
        case 'E':
            return 0;
        case 'F':
            return 5;
        case 'L':
            return 6;
        case 'M':
            // Two answers share the letter M, so the full word is needed here: "MAXIMUM" gives 4,
            // but "MAX" gives 0.
            return a == "MINIMUM" ? 3 : a == "MAXIMUM" ? 4 : 0;
        case 'R':
            return 7;
        case 'S':
            return 8;
        case 'T':
            return 1;
        default:
            return 0;
    }
}

// The text starts with a blank so that it can directly follow "Set Receive" in
// ReceiveEngineOptions.
std::string ReceiveOptionText(bool labels, bool collapse) {
    return std::string(labels ? " LABEL ON" : " LABEL NO") + " DATA ON DOCU NO" +
           (collapse ? " CONVERT ON" : " CONVERT NO");
}

std::string ReceiveEngineOptions(const std::string& options) {
    // The block takes the words SET RECEIVE takes: translated as that command's.
    constexpr std::string_view Set = "Set Receive";
    // The options are wrapped as a full command, translated, then cut out again: 11 characters
    // come off the front and the semicolon off the end. This relies on the translation keeping the
    // length of "Set Receive" and the final semicolon. If " LABEL NO" passes unchanged, the 21
    // characters yield the same 9 back.
    const std::string sent = client::ApplyDialogWords(std::string(Set) + options + ";");
    return sent.substr(Set.size(), sent.size() - Set.size() - 1);
}

// The block is pasted between "Receive" and "Series" with no blanks added, so it must carry its
// own delimiters. An empty block with name X and as Y gives "Receive Series X As Y;"; a blank as
// omits the As part.
std::string ReceiveCommand(const std::string& block, const std::string& name,
                           const std::string& as) {
    std::string command =
        "Receive" + (block.empty() ? std::string(" ") : block) + "Series " + TrimBlanks(name);
    if (const std::string a = TrimBlanks(as); !a.empty()) command += " As " + a;
    return command + ";";
}

std::string LinkedBanks(std::string_view output) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(output)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::string banks;
    // The first three lines and the last one are not bank entries, so four lines or fewer hold no
    // bank. With five lines only the fourth is read.
    if (lines.size() <= 4) return banks;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        const std::string line = TrimBlanks(lines[i]);
        // The bank is the first word of the trimmed line. A line with no blank after its first
        // character, which includes an empty one, is skipped.
        const auto blank = line.find(' ', 1);
        if (blank == std::string::npos) continue;
        if (!banks.empty()) banks += ",";
        banks += line.substr(0, blank);
    }
    return banks;
}

// ---- web link file

link_settings ReadLinkSettings(const std::string& path) {
    // Starts from the defaults of link_settings, and each key missing from the file falls back on
    // its default. Passwords are stored scrambled and are unscrambled here, the reverse of
    // WriteLinkFile.
    link_settings s;
    const auto read = [&path](const char* key, const std::string& fallback) {
        char value[LinkValueSize] = {};
        platform::GetPrivateProfileString(LinkSection, key, fallback.c_str(), value, sizeof value,
                                          path.c_str());
        return std::string(value);
    };
    s.server = read("SERVER", s.server);
    s.user_id = read("USERID", s.user_id);
    s.password = webUnscramblePassword(read("PASSWORD", s.password));
    s.billing_id = read("BILLINGID", s.billing_id);
    s.wait_time = read("WAIT_TIME", s.wait_time);
    s.host_dir = read("HOSTDIR", s.host_dir);
    s.secure = read("SECURE", s.secure);
    s.proxy = read("PROXY", s.proxy);
    s.proxy_user_id = read("PROXY_USERID", s.proxy_user_id);
    s.proxy_password = webUnscramblePassword(read("PROXY_PASSWORD", s.proxy_password));
    const std::string use = Upper(read("USE_PROXY", "No"));
    // The numbers are the indexes of the UseProxy table in WriteLinkFile: 0 YES, 1 NO, 2 REGISTRY.
    // Keep the two in step. Any other word counts as NO.
    s.use_proxy = use == "YES" ? 0 : use == "REGISTRY" ? 2 : 1;
    return s;
}

// Replaces the last extension with ".lin", or adds it where there is none. A bare name is placed
// in the current directory; a typed folder is kept, even a relative one.
std::string LinkFilePath(const std::string& typed) {
    std::string name = typed;
    const auto separator = name.find_last_of("/\\");
    if (separator == std::string::npos) name = fs::current_path().string() + "/" + name;
    const auto folder_end = name.find_last_of("/\\");
    const auto dot = name.find_last_of('.');
    // The dot must lie beyond the first character of the file name, so dots in folder names and a
    // leading dot aren't taken for an extension: "/a.b/x.txt" becomes "/a.b/x.lin" and "/a/.x"
    // becomes "/a/.x.lin".
    if (dot != std::string::npos && dot > folder_end + 1) name.erase(dot);
    return name + ".lin";
}

// Writes the settings to path and a USED=NO mark to a companion file with the same name but the
// extension ".unl". Returns true only if every write succeeded.
bool WriteLinkFile(const std::string& path, const link_settings& s) {
    std::string unl = path;
    const auto folder_end = unl.find_last_of("/\\");
    const auto dot = unl.find_last_of('.');
    if (dot != std::string::npos && (folder_end == std::string::npos || dot > folder_end))
        unl.erase(dot);
    unl += ".unl";
    // Profile files are written readable by their owner alone: the passwords are kept so.
    static constexpr const char* UseProxy[] = {"YES", "NO", "REGISTRY"};
    // The scrambled texts need named locals because the keys table holds pointers to them until
    // the loop is done.
    const std::string scrambled = webScramblePassword(s.password);
    const std::string proxy_scrambled = webScramblePassword(s.proxy_password);
    const std::pair<const char*, const std::string*> keys[] = {
        {"SERVER", &s.server},
        {"USERID", &s.user_id},
        {"PASSWORD", &scrambled},
        {"BILLINGID", &s.billing_id},
        {"WAIT_TIME", &s.wait_time},
        {"HOSTDIR", &s.host_dir},
        {"SECURE", &s.secure},
        {"PROXY", &s.proxy},
        {"PROXY_USERID", &s.proxy_user_id},
        {"PROXY_PASSWORD", &proxy_scrambled},
    };
    bool ok = true;
    for (const auto& [key, value] : keys)
        ok = platform::WritePrivateProfileString(LinkSection, key, value->c_str(), path.c_str()) &&
             ok;
    // Values outside 0 to 2 are written as NO, which also keeps the table index in range.
    const int use = s.use_proxy >= 0 && s.use_proxy <= 2 ? s.use_proxy : 1;
    ok = platform::WritePrivateProfileString(LinkSection, "USE_PROXY", UseProxy[use],
                                             path.c_str()) &&
         ok;
    ok = platform::WritePrivateProfileString(LinkSection, "USED", "NO", unl.c_str()) && ok;
    return ok;
}

}  // namespace quorin::dialogs
