// The dialogs that work on the engine's state through the editor's session: frmSettings (the
// engine's frequency, range and open banks), frmOpenBank (the OPEN command of one bank file)
// and frmBrowse (the object selector: series found with SEARCH, described with INDEX). Their
// commands run unspooled; their output is parsed here. Each dialog exists only while shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorin::chart {

class QuorinConnection;

inline constexpr const char* SettingsFormName = "frmSettings";
inline constexpr const char* OpenBankFormName = "frmOpenBank";
inline constexpr const char* BrowseFormName = "frmBrowse";

inline constexpr const char* StoredBanksName = "BANKS__";
inline constexpr const char* BrowseScratchList = "Work:WQUORIN.Null";
inline constexpr int MaxBrowseKeywords = 4;

// The engine's range as TELL writes "#(CURRENT PERIOD START) #(CURRENT PERIOD END)
// #(CURRENT FREQUENCY)": two words and the first character after them (0 when none).
struct EngineRange {
    std::string from, to;
    char frequencyLetter = 0;
};
EngineRange parseEngineRange(const std::string& output);

// The bank list's entries from QUERY BANKS: name, TAB, file, a blank and the rest of the line.
// The list follows a CR LF and "banks:" when the output holds it, else the engine's heading
// line; lines that name no bank and file are passed over.
std::vector<std::string> parseBankList(const std::string& output);
// The bank name of an entry: the text up to its TAB.
std::string bankOfEntry(const std::string& entry);

// Whether the engine's output holds one of its error lines (" ** " at a line's start).
bool isEngineError(const std::string& output);

// What the open-bank dialog holds when OK builds its command.
struct OpenBankRequest {
    std::string file, label, alias;
    bool autoSearch = true, primary = false, protect = false, multiple = false;
};
std::string openBankCommand(const OpenBankRequest& request);

// The settings dialog, shown modally: true when the range was set or banks were opened or
// closed.
bool showSettingsDialog(QuorinConnection& connection);
// The open-bank dialog alone, shown modally. `run` sends the built command and answers false
// when the engine refused it, which keeps the dialog open with what was typed; the command
// sent last, or "" after Cancel.
std::string showOpenBankDialog(const std::function<bool(const std::string&)>& run);

// The object selector's pieces.
// The keywords split at commas and trimmed, ending at the first empty one.
std::vector<std::string> splitKeywords(const std::string& text);
std::string joinKeywords(const std::vector<std::string>& keywords);
// "($Label >= 'k')" for each keyword and "($Date >= date)" for a non-empty date, joined by
// " And ".
std::string browseFilter(const std::vector<std::string>& keywords, const std::string& date);
std::string browseSearchCommand(const std::string& bank, const std::string& name,
                                const std::string& version, const std::string& filter);
// A full name bank:name.version as the found list shows it.
std::string shownObjectName(const std::string& full, bool keepBank, bool keepVersion);
// The description of INDEX output: "Last updated " update, CR LF, label, frequency,
// " data from " first " to " last. Output of another shape gives what could be read.
std::string describeIndexOutput(const std::string& output);

// The selector, loaded by its caller around one question.
class ObjectSelector {
  public:
    explicit ObjectSelector(QuorinConnection& connection) : connection_(connection) {}
    // The chosen name as the found list shows it; "" when cancelled or not connected.
    std::string GetSeriesName();

  private:
    QuorinConnection& connection_;
};

}  // namespace quorin::chart
