// Keyword and value records of the command file.
#include "seasonal/command_file.h"

#include <algorithm>
#include <ostream>

namespace quorin::seasonal {

namespace {

// Builds the table in an order that other code depends on. ReadCommandFile searches only the first
// keyword_count entries and reports an entry's position in the console line, so inserting or
// moving an entry changes both which keywords a program knows and their numbers. The 23 leading
// names are followed by PTDWT(1) to PTDWT(7) at 24 to 30, HOLDAY at 31 and TBL(1) to TBL(10) at 32
// to 41.
std::vector<std::string> make_keywords() {
    std::vector<std::string> k{"FMT",    "SER",    "INDEC",     "BEGOB",     "BEGYR",  "LSTOB",
                               "LSTYR",  "REWIND", "ADDMUL",    "SEAADJ",    "OUTDEC", "PRTOUT",
                               "CHART",  "ASCIBM", "SIGLIM(1)", "SIGLIM(2)", "SSPAN",  "SSYEAR",
                               "NUMTBL", "TREND",  "RESET",     "STOP",      "LOM"};
    for (int n = 1; n <= 7; ++n)
        k.push_back("PTDWT(" + std::to_string(n) + ")");
    k.push_back("HOLDAY");
    for (int n = 1; n <= 10; ++n)
        k.push_back("TBL(" + std::to_string(n) + ")");
    for (const char* s :
         {"TBLFMT", "SMA(1)", "DRIVE", "TBLDEC", "FORCST", "TRESET", "OVERIT", "TD"})
        k.emplace_back(s);
    return k;
}

// The value record of a keyword: its layout and what it reads.
struct ValueRecord {
    const char* layout = nullptr;  // none: the keyword has no value record
    ReadItem item;
};

// Tests the keyword against whole names and prefixes, and lets whatever is left fall through to a
// single character. The prefix "TBL(" includes the bracket so that TBLFMT and TBLDEC do not match
// it. A new option that is not one character long needs its own line here and a matching branch in
// store.
ValueRecord value_record(const std::string& keyword, bool monthly) {
    using K = ReadItem::Kind;
    auto text = [](const char* layout, int length) {
        return ValueRecord{layout, {K::text, length}};
    };
    auto integer = [](const char* layout) { return ValueRecord{layout, {K::integer, 0}}; };
    // An empty record has no layout, which makes ReadCommandFile take the next record as a
    // keyword.
    if (keyword == "OVERIT") return {};
    if (keyword.rfind("PTDWT", 0) == 0)
        return monthly ? ValueRecord{"(F15.5)", {K::real, 0}} : ValueRecord{};
    if (keyword.rfind("SIGLIM", 0) == 0) return {"(F15.5)", {K::real, 0}};
    if (keyword.rfind("TBL(", 0) == 0) return text("(A3)", 3);
    if (keyword == "FMT") return text("(A30)", 30);
    if (keyword == "SER") return text("(A15)", 15);
    if (keyword == "INDEC" || keyword == "OUTDEC" || keyword == "NUMTBL") return integer("(I1)");
    if (keyword == "BEGOB" || keyword == "LSTOB" || keyword == "SSYEAR" || keyword == "TBLDEC")
        return integer("(I2)");
    if (keyword == "BEGYR" || keyword == "LSTYR") return integer("(I4)");
    // The item length agrees with the start values in ResetOptions: "PS" for the monthly program,
    // "S" for the other.
    if (keyword == "TREND") return text("(A2)", monthly ? 2 : 1);
    if (keyword == "TBLFMT" || keyword == "DRIVE") return text("(A40)", 40);
    return text("(A1)", 1);
}

// Picks the option by name and takes the value in the form that value_record asked for. Branches
// that use *text need a text value, so the two functions must agree on each keyword. The array
// options turn their number into an index from 0: the digit of "PTDWT(3)" gives index 2, and
// "TBL(10)" gives 9 because stoi stops at the bracket.
void store(RunOptions& o, const std::string& keyword, const FormatValue& value, bool monthly) {
    const std::string* text = std::get_if<std::string>(&value);
    // A value of another kind leaves 0 here, as it leaves 0.0 in real and a blank in c, so these
    // locals can be set before the keyword is known.
    const long long integer =
        std::holds_alternative<long long>(value) ? std::get<long long>(value) : 0;
    const double real = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
    const char c = text && !text->empty() ? (*text)[0] : ' ';
    // Clamped before narrowing so that the value fits an int. The year options pass the unclamped
    // integer on, because year_from_entry has its own limits.
    const int i = static_cast<int>(std::clamp<long long>(integer, -99999, 99999));
    if (keyword == "FMT")
        o.FMT = fixed_text(*text, 40);
    else if (keyword == "SER")
        o.SER = fixed_text(*text, 80);
    else if (keyword == "INDEC")
        o.INDEC = i;
    else if (keyword == "BEGOB")
        o.BEGOB = i;
    else if (keyword == "BEGYR")
        o.BEGYR = year_from_entry(integer);
    else if (keyword == "LSTOB")
        o.LSTOB = i;
    else if (keyword == "LSTYR")
        o.LSTYR = year_from_entry(integer);
    else if (keyword == "REWIND")
        o.REWIND = c;
    else if (keyword == "ADDMUL")
        o.ADDMUL = c;
    else if (keyword == "SEAADJ")
        o.SEAADJ = c;
    else if (keyword == "OUTDEC")
        o.OUTDEC = i;
    else if (keyword == "PRTOUT")
        o.PRTOUT = c;
    else if (keyword == "CHART")
        o.CHART = c;
    else if (keyword == "ASCIBM")
        o.ASCIBM = c;
    else if (keyword == "SIGLIM(1)")
        o.SIGLIM[0] = static_cast<float>(real);
    else if (keyword == "SIGLIM(2)")
        o.SIGLIM[1] = static_cast<float>(real);
    else if (keyword == "SSPAN")
        o.SSPAN = c;
    else if (keyword == "SSYEAR")
        o.SSYEAR = i;
    else if (keyword == "NUMTBL")
        o.NUMTBL = i;
    else if (keyword == "TREND")
        o.TREND = *text;
    else if (keyword == "RESET")
        o.RESET = c;
    else if (keyword == "STOP")
        o.STOP = c;
    else if (keyword == "LOM") {
        // The value record has been consumed in either program, which keeps the pairs in step;
        // only the monthly one keeps the value.
        if (monthly) o.LOM = c;
    } else if (keyword == "HOLDAY") {
        if (monthly) o.HOLDAY = c;
    } else if (keyword.rfind("PTDWT(", 0) == 0)
        o.PTDWT[static_cast<std::size_t>(keyword[6] - '1')] = static_cast<float>(real);
    else if (keyword.rfind("TBL(", 0) == 0)
        o.TBL[static_cast<std::size_t>(std::stoi(keyword.substr(4)) - 1)] = *text;
    else if (keyword == "TBLFMT")
        o.TBLFMT = *text;
    else if (keyword == "SMA(1)")
        o.SMA[0] = c;
    else if (keyword == "DRIVE")
        o.DRIVE = *text;
    else if (keyword == "TBLDEC")
        o.TBLDEC = i;
    else if (keyword == "FORCST")
        o.FORCST = c;
    else if (keyword == "TRESET")
        o.TRESET = c;
    else if (keyword == "TD")
        o.TD = c;
}

// Expects a number counted from 1. For an entirely blank keyword find_last_not_of gives npos, and
// npos + 1 wraps to 0, so an empty name is written.
void stop_line(X11Run& run, long long number, std::string_view keyword) {
    std::string_view kw = keyword.substr(0, keyword.find_last_not_of(' ') + 1);
    run.console << ' '
                << (run.program.monthly() ? "ERROR IN MSADJ.OPT!!!!!" : "ERROR IN V11.OPT!!!!!!")
                << ' ' << number << ' ' << kw << '\n';
}

}  // namespace

const std::vector<std::string>& keyword_table() {
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid.
    static const std::vector<std::string> table = make_keywords();
    return table;
}

int year_from_entry(long long value) {
    if (value > 1900) return static_cast<int>(std::min<long long>(value, 9999));
    // An entry of 85 gives 1985, while 1985 is returned unchanged above. The limits on both paths
    // keep a very large or very negative entry within int.
    return 1900 + static_cast<int>(std::max<long long>(value, -9999));
}

void SetStartUpOptions(RunOptions& o) {
    o.RESET = 'Y';
    o.TBLFMT = std::string(40, ' ');
    o.TBLDEC = 0;
    o.FORCST = 'N';
    o.TRESET = ' ';
    o.OVERIT = 'O';
    o.DRIVE = std::string(40, ' ');
}

// Starts from a fresh RunOptions, so an option not named here returns to its declared default. The
// six table options are carried over from o, which is why SetStartUpOptions has to run first;
// RESET is not among them.
void ResetOptions(RunOptions& o, const ProgramTraits& program) {
    RunOptions start;
    start.TBLFMT = o.TBLFMT;
    start.TBLDEC = o.TBLDEC;
    start.FORCST = o.FORCST;
    start.TRESET = o.TRESET;
    start.OVERIT = o.OVERIT;
    start.DRIVE = o.DRIVE;
    start.FMT = fixed_text("1", 40);
    start.SER = std::string(80, ' ');
    start.TREND = program.monthly() ? "PS" : "S";
    start.SMA.fill(' ');
    start.SMA[0] = 'D';
    start.TBL.fill("   ");
    // Assigned last, because the carried values are read from o.
    o = start;
}

// Takes a keyword record, looks it up, then lets its layout read the value from the same reader,
// so the next take is at the following keyword. "BEGYR" followed by "1985" is entry 5, read with
// (I4) and stored as 1985.
void ReadCommandFile(X11Run& run, RecordReader& records) {
    const auto& table = keyword_table();
    const auto count = static_cast<std::size_t>(run.program.keyword_count);
    const bool monthly = run.program.monthly();
    for (;;) {
        auto record = records.take();
        if (!record) return;
        // Nine characters is the length of the longest keywords, such as "SIGLIM(1)".
        const std::string keyword = fixed_text(*record, 9);
        const std::string name = keyword.substr(0, keyword.find_last_not_of(' ') + 1);
        const auto found =
            std::find(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(count), name);
        const bool known = found != table.begin() + static_cast<std::ptrdiff_t>(count) &&
                           fixed_text(name, 9) == keyword;
        // Positions are reported from 1; an unknown keyword gets the number just past the entries
        // in use.
        const long long number =
            known ? (found - table.begin()) + 1 : static_cast<long long>(count) + 1;
        const ValueRecord value = known ? value_record(name, monthly) : ValueRecord{};
        // Comes before the check for unknown keywords, so an unknown one in the last record ends
        // the reading without a console line.
        if (records.at_end()) {
            // The last record is never used as a keyword; one that wanted a value is told.
            if (known && value.layout) stop_line(run, number, keyword);
            return;
        }
        if (!known) {
            stop_line(run, number, keyword);
            return;
        }
        if (!value.layout) continue;
        ReadOutcome outcome = Format::of(value.layout).read(records, std::span(&value.item, 1));
        if (outcome.status != ReadStatus::ok) {
            stop_line(run, number, keyword);
            return;
        }
        store(run.options, name, outcome.values[0], monthly);
        if (name == "SER") {
            run.state.RunTitle = run.options.SER;
            run.state.SeriesName = run.options.SER.substr(0, 6);
        }
    }
}

}  // namespace quorin::seasonal
