// The command texts of DUMP: the state of one dump file, the shared writers (object header,
// quoted texts, the line breaker, dates and the frequency clause) and the text of each object
// type from what was read of it. Reading objects from the banks is dump_command's; nothing
// here reads a bank.
//
// Whatever a dump holds is read back by OBEY as commands, so every text a bank gives is
// written so that it can only come back as the same text: quoted texts escape every character
// the input reader acts on, and a text that stands outside quotes must hold none of them
// (TextCarriesUnquoted); the caller refuses an object whose text cannot be carried.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"
#include "kernel/file_search.h"
#include "model/model_objects.h"

namespace quorin {

// Lines of a command text end at this column at the latest.
inline constexpr std::int32_t DumpLineColumns = 72;

struct dump_state_type {
    dump_state_type() = default;
    dump_state_type(const dump_state_type&) = delete;
    dump_state_type& operator=(const dump_state_type&) = delete;

    text_file* file = nullptr;  // none: the text stays in `text` (tests)
    std::string text;           // written and not yet flushed
    bool failed = false;        // a write to the file failed
    std::int32_t column = 1;    // column of the next character
    std::int32_t width = 10;    // WIDTH and PLACES when the command started
    std::int32_t places = 2;
    bool wquorin = false;
    std::int32_t count = 0;  // objects dumped
    std::bitset<32> cantdump;
    bool dumped = false;        // the current object was written
    std::int32_t left_out = 0;  // objects refused because their names or texts cannot be carried

    void Put(std::string_view piece);
    void Put(char c) { Put(std::string_view(&c, 1)); }
    void EndLine();
    void Flush();
};

// Whether the text can stand outside quotes in a command: it holds no character that ends
// or changes a command there (";", quotes, "~", "!", "#", "^", "|", bytes 252 to 254) and no
// line end.
bool TextCarriesUnquoted(std::string_view text);
// Whether the text can stand between quotes: it holds no line feed, which no command line
// can carry. Every other byte is written, escaped where the reader acts on it.
bool TextCarriesQuoted(std::string_view text);

// Whether a stored name reads back as itself and nothing else when written bare: one word of
// upper-case name characters that does not start with a digit (a number or a date otherwise).
// A version may start with a digit and may be blank.
bool NameCarried(const Name16& name);
bool VersionCarried(const Name16& version);

// A name without trailing blanks, then the character (nothing for a blank name).
void WriteDumpName(dump_state_type& state, const Name16& name, char after);

// Command word, name "." version, a line end; then the label as a quoted text when there is
// one.
void WriteObjectHeader(dump_state_type& state, std::uint8_t command_code, const Name16& name,
                       const Name16& version, std::string_view label);

// The text between apostrophes from the current column, every character the input reader
// acts on escaped with "~" and ";" without meaning, cut into lines of at most 72 columns that
// end in "!"; a continuation line that would start with a blank starts with "~ " so that the
// reader keeps it. Ends with the closing quote and a line end.
void WriteQuotedText(dump_state_type& state, std::string_view text);

// How BreakTextLine cuts a text that stands outside quotes.
struct break_rules_type {
    std::string_view breaks;  // characters after which a line may end
    char terminator = 0;      // ends a line after it (0: none)
    bool tilde = false;       // "~" in the text escapes the next character (source texts)
};
inline constexpr std::string_view ListBreaks = ",";
inline constexpr std::string_view ExpressionBreaks = "()*+,-/<=>?[\\]";
inline constexpr std::string_view ProcedureBreaks = " ;()*+,-/<=>?[\\]";

// The next line of text from cursor for a line that starts at column: at most 73 - column
// characters, ended after the last break character that fits (cut hard when none does),
// never ending in "*". A quoted string inside the text is kept whole, ";" included; when it is
// longer than the line it is cut with "!" at the end of the line and goes on at the start of
// the next. The cursor moves past what the line holds; the in-quote state carries over.
struct break_state_type {
    std::size_t cursor = 0;
    char quote = 0;        // the quote character of an open quoted string
    bool pending = false;  // a "~" before the cursor escapes the character at it
};
std::string BreakTextLine(std::string_view text, std::int32_t column, const break_rules_type& rules,
                          break_state_type& at);
// Writes the whole text through BreakTextLine: a line end after every line, and indent before
// every line but the first.
void WriteBrokenText(dump_state_type& state, std::string_view text, const break_rules_type& rules,
                     std::string_view indent);

// A period of the session frequency as DUMP writes dates (years from 1900), and a blank.
void WriteDumpDate(dump_state_type& state, std::int32_t period);
// The date text WriteDumpDate writes (without its blank); start chooses the first or last
// day of a period for daily dates.
std::string DumpDateText(std::int32_t period, bool start);
// The session frequency as the SERIES option block reads it back, and a blank.
void WriteFrequencyClause(dump_state_type& state);

// ---- the object texts --------------------------------------------------------------------

struct series_text_type {
    Name16 name{};
    Name16 version{};
    std::string label;
    std::string source;
    std::int32_t first = 0;  // periods of the session frequency
    std::int32_t last = -1;
    std::vector<double> values;
};
void WriteSeriesText(dump_state_type& state, const series_text_type& series);

// rows x columns values, row after row.
void WriteMatrixText(dump_state_type& state, const Name16& name, const Name16& version,
                     std::string_view label, std::int32_t rows, std::int32_t columns,
                     const std::vector<double>& values);

// The members are written ordered by equation number, the stored order kept among equal ones;
// the inactive ones are excluded again after the model.
void WriteModelText(dump_state_type& state, const Name16& name, const Name16& version,
                    std::string_view label, std::vector<model_member_type> entries);

void WriteListText(dump_state_type& state, const Name16& name, const Name16& version,
                   std::string_view label, std::string_view list);

void WriteFunctionText(dump_state_type& state, const Name16& name, const Name16& version,
                       std::string_view label, std::string_view arguments, std::string_view body);

struct procedure_argument_type {
    std::uint8_t kind = 0;  // 1 COUNTER .. 10 EXPRESS
    std::int32_t list_length = 0;
    Key8 key{};
    Name16 user_name{};
    std::int32_t length = 0;
    std::string prompt;
    std::int32_t level = 0;
    std::string default_text;
};
// A procedure of format 3: the header, the arguments and the source text of the body.
void DumpProcedureText(dump_state_type& state, const Name16& name, const Name16& version,
                       std::string_view label, const std::vector<procedure_argument_type>& args,
                       std::string_view body);
// A procedure stored as compiled text: its lines copied out with the marks left out.
void DumpStoredProcedureText(dump_state_type& state, std::string_view text);

struct structure_text_field {
    Name16 name{};
    std::string label;
    std::int32_t length = 0;
    char format = ' ';
};
void WriteStructureText(dump_state_type& state, const Name16& name,
                        const std::vector<structure_text_field>& fields);

void WriteMessageText(dump_state_type& state, const Name16& name, const Name16& version,
                      std::string_view text);

}  // namespace quorin
