// The command texts of DUMP: shared writers and the text of each object type. The banks are
// read by dump_command; this unit only writes.
#include "datacmd/dump_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/number_text.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "portlib/quoted_text.h"

namespace quorin {

namespace {

// Turns objects already read into the commands that create them again. Every writer appends to the
// buffer of a dump_state_type through Put and EndLine, which keep the current column for the line
// breaking and pass the buffer to the file when it grows large. Object writers put a header, a
// quoted label and a body together from shared pieces: WriteQuotedText cuts strings, while
// WriteBrokenText calls BreakTextLine repeatedly to cut lists, expressions and procedure bodies at
// allowed places. The Carried and Carries tests tell whether a name or text can stand in a
// command; the writers do not call them, so that check must come first.
bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

// A plain char may be signed, so bytes above 127 would be negative in comparisons such as b == 252
// and as table indexes.
std::uint8_t Byte(char c) {
    return static_cast<std::uint8_t>(c);
}

// The word is taken from the keyword tables, which must therefore be filled before an object is
// written.
std::string CommandWord(std::uint8_t code) {
    return NameFieldText(Keywords.command_table[code].word);
}

// Fixed-point with places decimals, right-aligned in width (wider when it does not fit).
std::string FixedValue(double value, std::int32_t width, std::int32_t places) {
    // The largest double has 309 digits before the point, which leaves room for sign, point and
    // decimals. snprintf cuts a longer text instead of writing past the buffer.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(width), static_cast<int>(places),
                  value);
    return buffer;
}

// How many columns the next character of a quoted text takes: 1, 2 with its "~", 2 for a
// two-byte character (its trail byte is never escaped).
std::size_t QuotedPiece(std::string_view text, std::size_t i, char previous, std::string& piece) {
    piece.clear();
    const char c = text[i];
    // A lead byte that ends the text has no partner and is handled below as a single character,
    // which keeps text[i + 1] in range.
    if (IsLeadByte(Byte(c)) && !IsLeadByte(Byte(previous)) && i + 1 < text.size()) {
        piece.push_back(c);
        piece.push_back(text[i + 1]);
        return 2;
    }
    if (portlib::NeedsInputEscape(c, previous, LeadByteCodePage)) piece.push_back('~');
    piece.push_back(c);
    // The result counts source bytes, not columns: a double quote gives the piece ~" of two
    // characters but returns 1. Callers advance by the result and measure the line by
    // piece.size().
    return 1;
}

// An object's name and version as the dump writes them: NAME.VERSION.
void PutNameAndVersion(dump_state_type& state, const Name16& name, const Name16& version) {
    // The "." is written even when the version is blank.
    state.Put(NameFieldText(name));
    state.Put('.');
    state.Put(NameFieldText(version));
}

// The ";" that ends an object's command, and the blank line after it.
void EndObjectCommand(dump_state_type& state) {
    state.Put(';');
    state.EndLine();
    state.EndLine();
}

}  // namespace

// The piece must not contain a newline, because only EndLine sets the column back and every
// line-breaking decision relies on the column.
void dump_state_type::Put(std::string_view piece) {
    text.append(piece);
    column += static_cast<std::int32_t>(piece.size());
    // With a file the buffer is passed on from 65536 bytes; without one it keeps the whole text
    // for the caller. The writers never flush at their end, so the caller has to call Flush for
    // the remainder.
    if (file != nullptr && text.size() >= (1u << 16)) Flush();
}

void dump_state_type::EndLine() {
    text.push_back('\n');
    column = 1;
    if (file != nullptr && text.size() >= (1u << 16)) Flush();
}

void dump_state_type::Flush() {
    if (file == nullptr || text.empty()) return;
    // A failed write is only remembered: the buffer is cleared all the same and the dump goes on,
    // so the caller must look at failed afterwards.
    if (WriteTextString(*file, text) != 0) failed = true;
    text.clear();
}

// Outside quotes nothing is escaped on writing, so each character listed here rules the text out.
// Bytes 252 to 254 are the marks DumpStoredProcedureText skips in a compiled procedure. An empty
// text passes.
bool TextCarriesUnquoted(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const std::uint8_t b = Byte(c);
        return c == ';' || IsQuote(c) || c == '~' || c == '!' || c == '#' || c == '^' || c == '|' ||
               c == '\n' || c == '\r' || b == 252 || b == 253 || b == 254;
    });
}

// Quotes inside are no obstacle, since WriteQuotedText puts "~" before characters that need it. A
// newline has no such form there.
bool TextCarriesQuoted(std::string_view text) {
    return text.find('\n') == std::string_view::npos;
}

namespace {

// The stored bytes of a name up to its trailing blanks: a byte 0 inside is kept, so that a
// name it would cut is seen whole.
std::string_view StoredName(const Name16& name) {
    // The result is a view into name, so name must outlive it. A name of blanks gives an empty
    // view.
    std::string_view v(name.data(), 15);
    const auto last = v.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
}

// An empty text passes, as all_of holds for no characters. That is why a blank version is
// accepted, while NameCarried has to test for an empty name itself. A lower-case letter is refused
// because UpperCase changes it.
bool WordCarried(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return CharTables.name_chars.test(Byte(c)) && UpperCase(c) == c;
    });
}

}  // namespace

// The test for empty must stay first, since front() needs at least one character. The ban on a
// leading digit applies to names only; VersionCarried has none.
bool NameCarried(const Name16& name) {
    const std::string_view text = StoredName(name);
    return !text.empty() && !CharTables.digits.test(Byte(text.front())) && WordCarried(text);
}

bool VersionCarried(const Name16& version) {
    return WordCarried(StoredName(version));
}

// A blank name writes nothing, not even the character that should follow it.
void WriteDumpName(dump_state_type& state, const Name16& name, char after) {
    const std::string text = NameFieldText(name);
    if (text.empty()) return;
    state.Put(text);
    state.Put(after);
}

// A line end is added only when the current line holds something, so consecutive objects get no
// extra blank line. The label is optional and, when present, ends its own line.
void WriteObjectHeader(dump_state_type& state, std::uint8_t command_code, const Name16& name,
                       const Name16& version, std::string_view label) {
    if (state.column != 1) state.EndLine();
    state.Put(CommandWord(command_code));
    state.Put(' ');
    PutNameAndVersion(state, name, version);
    state.Put(' ');
    state.EndLine();
    if (!label.empty()) WriteQuotedText(state, label);
}

// Writes the text between single quotes, starting at the current column and continuing with "!" at
// each line end. A piece that does not fit is not consumed: the loop comes round to it again at
// the start of the next line, where it is written without a width test, so the loop always
// advances. An empty text gives ''.
void WriteQuotedText(dump_state_type& state, std::string_view text) {
    state.Put('\'');
    std::string piece;
    char previous = 0;
    bool line_start = false;  // at the start of a continuation line
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t used = QuotedPiece(text, i, previous, piece);
        // A blank that would open a continuation line is escaped, so it is marked as part of the
        // string and not left as a bare leading blank.
        if (line_start && piece == " ") piece = "~ ";
        // One column stays free for the "!" or the closing quote.
        const auto needed = static_cast<std::int32_t>(piece.size());
        // With DumpLineColumns at 72, a one-character piece at column 71 still fits, as 71 + 1 is
        // not above 72; at column 72 the "!" is written instead. An escaped character needs two
        // columns and moves to the next line whole.
        if (!line_start && state.column + needed > DumpLineColumns) {
            state.Put('!');
            state.EndLine();
            line_start = true;
            continue;
        }
        state.Put(piece);
        // The last source byte is kept, not the last byte of piece, because the lead-byte test
        // must follow the source text.
        previous = text[i + used - 1];
        i += used;
        line_start = false;
    }
    state.Put('\'');
    state.EndLine();
}

// Returns the next output line and moves at past the text used. Outside quotes it remembers the
// last permitted break and returns to it when the line is full; inside quotes it cuts anywhere and
// adds "!". The open quote and a pending "~" live in at, so the next call resumes inside the same
// string. The caller repeats until the cursor reaches the end of text.
std::string BreakTextLine(std::string_view text, std::int32_t column, const break_rules_type& rules,
                          break_state_type& at) {
    // The room left from the current column: 72 at column 1, 69 after three characters. The floor
    // of 2 also stops a column beyond 73 from turning into a huge unsigned number.
    const std::size_t limit = static_cast<std::size_t>(std::max(73 - column, 2));
    std::string line;
    std::size_t committed = 0;
    break_state_type commit = at;
    std::size_t pos = at.cursor;
    char previous = pos > 0 ? text[pos - 1] : 0;
    // Either the whole line is kept, or it is cut back to the last break and at returns to the
    // state saved there, so the characters after the break are read again for the next line.
    auto finish = [&](bool all) {
        if (all || committed == 0) {
            at.cursor = pos;
            return line;
        }
        at = commit;
        return line.substr(0, committed);
    };
    // The break is saved together with the quote state, since going back must also undo a quote
    // opened after it.
    auto mark = [&] {
        committed = line.size();
        commit = at;
        commit.cursor = pos;
    };
    while (pos < text.size()) {
        const char c = text[pos];
        const bool pair =
            IsLeadByte(Byte(c)) && !IsLeadByte(Byte(previous)) && pos + 1 < text.size();
        const std::size_t take = pair ? 2 : 1;
        const std::size_t position = line.size() + take;  // position of the last byte taken
        if (at.quote != 0) {
            // With limit 72, a character at position 71 is the last that fits and "!" takes 72. A
            // "~" at 71 already ends the line, or the character it escapes would be cut off from
            // it.
            if (position >= limit ||
                (rules.tilde && !at.pending && c == '~' && position >= limit - 1)) {
                // The quoted string goes on at the start of the next line.
                line.push_back('!');
                at.cursor = pos;
                return line;
            }
            // The character after "~" is taken whatever it is, so an escaped quote does not close
            // the string.
            if (at.pending) {
                at.pending = false;
            } else if (rules.tilde && c == '~' && !pair) {
                at.pending = true;
            } else if (c == at.quote && !pair) {
                at.quote = 0;
            }
            line.append(text.substr(pos, take));
            previous = text[pos + take - 1];
            pos += take;
            // The end of a string is a permitted break whatever the break characters are.
            if (at.quote == 0) mark();
            continue;
        }
        if (!pair && IsQuote(c)) {
            // A quote opened this close to the end would leave room for little but the "!", so the
            // line ends earlier. An empty line is exempt, as moving the quote on would gain
            // nothing.
            if (position >= limit - 1 && !line.empty()) {
                // The quote starts the next line; with nothing committed the line is cut
                // before it, so that it is never empty.
                if (committed == 0) mark();
                return finish(false);
            }
            at.quote = c;
            at.pending = false;
            line.push_back(c);
            previous = c;
            ++pos;
            continue;
        }
        if (position >= limit) {
            // Without any earlier break the line is cut in mid-word after this character, which
            // keeps the cursor moving through a long unbroken text.
            if (committed > 0) return finish(false);
            line.append(text.substr(pos, take));
            pos += take;
            return finish(true);
        }
        // A "*" at position limit - 1 begins the next line, which keeps it with the character
        // after it. The mark makes the cut fall here even when an earlier break was found.
        if (!pair && c == '*' && position == limit - 1 && !line.empty()) {
            mark();
            return finish(false);
        }
        line.append(text.substr(pos, take));
        previous = text[pos + take - 1];
        pos += take;
        if (pair) continue;
        if (rules.tilde && c == '~' && pos < text.size()) {
            // An escaped character outside quotes stays with its "~".
            line.push_back(text[pos]);
            previous = text[pos];
            ++pos;
            continue;
        }
        // The line ends right after the terminator even when there is room left; with ";" each
        // command of a procedure body starts a new line.
        if (rules.terminator != 0 && c == rules.terminator) {
            mark();
            return finish(false);
        }
        // The break lies after the character, so a comma listed in breaks would end its line and
        // not start the next.
        if (rules.breaks.find(c) != std::string_view::npos) mark();
    }
    return finish(true);
}

// The first line gets no indent because the caller has already put its own prefix, such as " = ",
// and the column accounts for it. The loop runs at least once, so an empty text still writes one
// line end.
void WriteBrokenText(dump_state_type& state, std::string_view text, const break_rules_type& rules,
                     std::string_view indent) {
    break_state_type at;
    bool first = true;
    do {
        if (!first) state.Put(indent);
        first = false;
        const std::string line = BreakTextLine(text, state.column, rules, at);
        state.Put(line);
        state.EndLine();
    } while (at.cursor < text.size());
}

// The form depends on the session frequency: the year alone when annual, year:month:day when
// daily, such as 1980:1:31, and otherwise the year, the frequency's letter and the period number.
std::string DumpDateText(std::int32_t period, bool start) {
    period_date_type date;
    PeriodToDate(period, start, date);
    std::string text = std::to_string(date.year);
    switch (Settings.session.frequency_kind) {
        case FreqANNUAL:
            break;
        case FreqDAILY:
            text += ':' + std::to_string(date.month) + ':' + std::to_string(date.day);
            break;
        default:
            text += FrequencyLetter(Settings.session.frequency_kind);
            text += std::to_string(date.period);
            break;
    }
    return text;
}

void WriteDumpDate(dump_state_type& state, std::int32_t period) {
    state.Put(DumpDateText(period, true));
    state.Put(' ');
}

// Describes the session's frequency, not one passed in, so the caller must have set the object's
// frequency beforehand.
void WriteFrequencyClause(dump_state_type& state) {
    frequency_state_type frequency;
    SaveFrequency(frequency);
    // A kind beyond the table takes its last name, so the index stays inside.
    const std::size_t kind = std::min<std::size_t>(frequency.kind, FrequencyKinds - 1);
    state.Put(NameFieldText(Keywords.frequency_names[kind]));
    state.Put(' ');
    switch (frequency.kind) {
        case FreqWEEKLY:
        case FreqDAILY: {
            bool first = true;
            // The first day set need not be day 0, so a flag and not the index decides where a
            // comma goes.
            for (int d = 0; d < 7; ++d) {
                if (frequency.weekday_mask[static_cast<std::size_t>(d)] == 0) continue;
                if (!first) state.Put(',');
                first = false;
                state.Put(KeywordText(KwWeekdays + d));
                state.Put(' ');
            }
            break;
        }
        case FreqLUNAR:
            // The day is one more than the period count: 28 gives 1901:1:29.
            state.Put("1901:1:" + std::to_string(frequency.periods_per_year + 1) + " ");
            break;
        // Code 701 selects the first month word, and any other code the second.
        case FreqBIMONTHLY:
            // The month word names the month in which the first period of a year ends, as
            // the frequency reader takes it.
            state.Put(KeywordText(KwMonths + (frequency.frequency_code == 701 ? 0 : 1)));
            state.Put(' ');
            break;
        case FreqPERIODIC:
            state.Put(std::to_string(frequency.periods_per_year) + " ");
            break;
        default:
            break;
    }
}

void WriteSeriesText(dump_state_type& state, const series_text_type& series) {
    state.Put(CommandWord(CmdSERIES));
    state.Put('<');
    WriteFrequencyClause(state);
    state.EndLine();
    WriteDumpDate(state, series.first);
    WriteDumpDate(state, series.last);
    state.Put("> ");
    state.Put(NameFieldText(series.name));
    state.Put('.');
    state.Put(NameFieldText(series.version));
    state.Put(' ');
    state.EndLine();
    if (!series.label.empty()) {
        WriteQuotedText(state, series.label);
    } else if (!series.source.empty()) {
        // An empty string holds the label's place; otherwise the source would be the first quoted
        // text and would be read as the label.
        state.Put("''");
        state.EndLine();
    }
    if (!series.source.empty()) WriteQuotedText(state, series.source);
    state.Put(" = ");
    const std::int32_t width = state.width;
    // Starts at 3 for the " = " already written, and each value adds its width and the ", ". With
    // width 12 the sum runs 17, 31, 45, 59, 73, so the fifth value starts a new line. The reset to
    // width + 5 counts the three blanks and that value.
    std::int32_t column = 3;
    for (std::size_t i = 0; i < series.values.size(); ++i) {
        column += width + 2;
        if (column > 71) {
            state.EndLine();
            state.Put("   ");
            column = width + 5;
        }
        const double value = series.values[i];
        // A missing value becomes an "M" in the last column of its field, so it lines up with the
        // numbers.
        if (value >= NA) {
            state.Put(std::string(static_cast<std::size_t>(std::max(width - 1, 0)), ' ') + "M");
        } else {
            state.Put(FixedValue(value, width, state.places));
        }
        if (i + 1 < series.values.size()) state.Put(", ");
    }
    EndObjectCommand(state);
}

void WriteMatrixText(dump_state_type& state, const Name16& name, const Name16& version,
                     std::string_view label, std::int32_t rows, std::int32_t columns,
                     const std::vector<double>& values) {
    state.Put(CommandWord(CmdMATRIX));
    state.Put(' ');
    PutNameAndVersion(state, name, version);
    state.Put(' ');
    if (!label.empty()) {
        state.EndLine();
        WriteQuotedText(state, label);
        state.Put("   =  ");
        state.EndLine();
    } else {
        state.Put(" = ");
        state.EndLine();
    }
    // Width 10 gives 60 / 12 = 5 elements on a line. The minimum of 1 also keeps the remainder
    // test below from dividing by zero when the width is large.
    const std::int32_t per_line = std::max(60 / (state.width + 2), 1);
    for (std::int32_t r = 0; r < rows; ++r) {
        if (r > 0) state.EndLine();
        state.Put("   [ ");
        for (std::int32_t c = 0; c < columns; ++c) {
            if (c > 0) {
                state.Put(", ");
                if (c % per_line == 0) {
                    state.EndLine();
                    state.Put("     ");
                }
            }
            // Values are stored row by row and must number rows * columns: with 3 columns, row 1
            // and column 2 is element 5. Both factors are widened first so that the product is not
            // limited to 32 bits.
            const double value =
                values[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                       static_cast<std::size_t>(c)];
            // The missing value's number, with the exponent sign the scanner needs to read it
            // back: MATRIX takes it as a missing element again.
            if (std::fabs(value) >= NA) {
                state.Put("1.0E+15");
            } else {
                state.Put(FixedValue(value, state.width, state.places));
            }
        }
        state.Put(" ]");
        // The row separator stays at the end of its line, and the next round of the loop starts
        // the new one.
        if (r + 1 < rows) state.Put(" || ");
    }
    EndObjectCommand(state);
}

void WriteModelText(dump_state_type& state, const Name16& name, const Name16& version,
                    std::string_view label, std::vector<model_member_type> entries) {
    // The list is taken by value because it is sorted here. Entries with equal numbers keep the
    // order they came in.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const model_member_type& a, const model_member_type& b) { return a.number < b.number; });
    WriteObjectHeader(state, CmdMODEL, name, version, label);
    // Every entry belongs to the model; those not included are then excluded again.
    auto write_entries = [&](bool excluded_only) {
        bool first = true;
        for (const model_member_type& e : entries) {
            if (excluded_only && e.active) continue;
            // The flag changes only when an entry is really written, so skipped active entries
            // leave no stray comma in the EXCLUDE list.
            if (!first) {
                state.Put(',');
                state.EndLine();
            }
            first = false;
            state.Put(NameFieldText(e.name));
            state.Put('.');
            state.Put(NameFieldText(e.version));
            state.Put(' ');
        }
    };
    // A model without entries is written as the bare MODEL command, which makes an empty
    // model again.
    state.Put(" = ");
    write_entries(false);
    EndObjectCommand(state);
    if (std::any_of(entries.begin(), entries.end(),
                    [](const model_member_type& e) { return !e.active; })) {
        state.Put(CommandWord(CmdEXCLUDE));
        state.Put(' ');
        write_entries(true);
        EndObjectCommand(state);
    }
}

// WriteBrokenText ends its last line, so the closing ";" stands on a line of its own.
void WriteListText(dump_state_type& state, const Name16& name, const Name16& version,
                   std::string_view label, std::string_view list) {
    WriteObjectHeader(state, CmdLIST, name, version, label);
    state.Put(" = ");
    break_rules_type rules;
    rules.breaks = ListBreaks;
    WriteBrokenText(state, list, rules, "   ");
    EndObjectCommand(state);
}

void WriteFunctionText(dump_state_type& state, const Name16& name, const Name16& version,
                       std::string_view label, std::string_view arguments, std::string_view body) {
    // The header gets an empty label because in a function the label comes after the argument
    // list, where it is written below.
    WriteObjectHeader(state, CmdFUNCTION, name, version, {});
    state.Put('(');
    break_rules_type list_rules;
    list_rules.breaks = ListBreaks;
    WriteBrokenText(state, arguments, list_rules, " ");
    state.Put(')');
    state.EndLine();
    if (!label.empty()) WriteQuotedText(state, label);
    state.Put(" = ");
    break_rules_type body_rules;
    body_rules.breaks = ExpressionBreaks;
    WriteBrokenText(state, body, body_rules, "   ");
    EndObjectCommand(state);
}

namespace {

// The order is the meaning: kind 1 is the first key and kind 10 the last. A key moved or inserted
// here changes the TYPE word of stored arguments.
constexpr Key8 ArgumentKindKeys[] = {MakeKey8("COUNTER"), MakeKey8("NUMBER"), MakeKey8("DATE"),
                                     MakeKey8("IDENT"),   MakeKey8("OBJECT"), MakeKey8("FILENAME"),
                                     MakeKey8("LABEL"),   MakeKey8("ANY"),    MakeKey8("PHRASE"),
                                     MakeKey8("EXPRESS")};

}  // namespace

void DumpProcedureText(dump_state_type& state, const Name16& name, const Name16& version,
                       std::string_view label, const std::vector<procedure_argument_type>& args,
                       std::string_view body) {
    // WriteOptionWord is given only a key, so the PROCEDURE class has to be active before the
    // first option word is written. It stays active on return.
    ActivateCommandClass(CmdPROCEDURE);
    WriteObjectHeader(state, CmdPROCEDURE, name, version, label);
    // Every item of an argument is written with the option word the PROCEDURE reader
    // takes it by, so that the dump runs again.
    auto word = [&](const char* key) {
        state.Put(WriteOptionWord(MakeKey8(key)));
        state.Put(' ');
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        const procedure_argument_type& a = args[k];
        // Kinds outside 1 to 10 are brought to the nearest end, so 0 is written as COUNTER and 12
        // as EXPRESS.
        const std::size_t kind = std::clamp<std::size_t>(a.kind, 1, 10) - 1;
        word("TYPE");
        state.Put(WriteOptionWord(ArgumentKindKeys[kind]));
        state.Put(' ');
        if (a.list_length != 0) {
            word("LIST");
            word("NLIST");
            state.Put(std::to_string(a.list_length) + " ");
        }
        state.Put(std::string(TrimRightName(a.key)));
        state.Put(' ');
        if (!IsBlankName(a.user_name)) {
            word("USER");
            WriteDumpName(state, a.user_name, ' ');
        }
        if (a.length != 0) {
            word("LENGTH");
            state.Put(std::to_string(a.length) + " ");
        }
        if (!a.prompt.empty()) {
            word("PROMPT");
            state.EndLine();
            WriteQuotedText(state, a.prompt);
        }
        // LEVEL is left out only when it is 5 and the argument has neither a length nor a prompt.
        if (a.length != 0 || !a.prompt.empty() || a.level != 5) {
            if (state.column > 60) state.EndLine();
            word("LEVEL");
            state.Put(std::to_string(a.level) + " ");
        }
        if (!a.default_text.empty()) {
            word("DEFAULT");
            state.EndLine();
            WriteQuotedText(state, a.default_text);
        }
        if (k + 1 < args.size()) {
            state.Put(',');
            state.EndLine();
        }
    }
    // The ";" closes the argument list only. The body follows on the next line, and the blank line
    // that ends the object comes after it.
    state.Put(';');
    state.EndLine();
    break_rules_type rules;
    rules.breaks = ProcedureBreaks;
    rules.terminator = ';';
    rules.tilde = true;
    // An empty body is skipped, since WriteBrokenText would write an empty line for it.
    if (!body.empty()) WriteBrokenText(state, body, rules, "");
    state.EndLine();
}

// Recovers the command lines from a compiled procedure text: ordinary characters are collected in
// line, a byte 0 ends the line, and marks are skipped with their data. Quotes are followed only to
// know when "~" escapes the next character, because an escaped byte must be copied even if it
// looks like a mark.
void DumpStoredProcedureText(dump_state_type& state, std::string_view text) {
    if (state.column != 1) state.EndLine();
    char quote = 0;
    bool pending = false;
    // Blanks at the end of a line are dropped: the input reader drops them too, and so a dump
    // of a dump comes out the same.
    std::string line;
    auto end_line = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        state.Put(line);
        state.EndLine();
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::uint8_t b = Byte(c);
        if (c == 0) {
            end_line();
            continue;
        }
        if (pending) {
            // The character after "~" in a string is copied as it stands, a mark byte too.
            pending = false;
            line.push_back(c);
            continue;
        }
        // Any other mark byte is a mark of the compiled text, in a string too (a comment
        // that continues a string, the line mark of its next line): no part of the command.
        if (b == 252) {
            // This mark is followed by a length byte and that many data bytes. With n = 5 the
            // index moves by 6 and the loop adds 1, seven bytes in all. A mark at the very end
            // counts as length 0.
            const std::size_t n = i + 1 < text.size() ? Byte(text[i + 1]) : 0;
            i += 1 + n;
            continue;
        }
        // Four bytes go in all, the mark and three after it, as the loop adds the last step. For
        // 254 below it is three.
        if (b == 253) {
            i += 3;
            continue;
        }
        if (b == 254) {
            i += 2;
            continue;
        }
        // Outside a string "~" has no special effect and is copied like any character.
        if (quote == 0) {
            if (IsQuote(c)) quote = c;
        } else if (c == '~') {
            pending = true;
        } else if (c == quote) {
            quote = 0;
        }
        line.push_back(c);
    }
    // The last line may lack its closing byte 0. When it has one, line is already empty and no
    // second line end is written.
    if (!line.empty()) end_line();
    state.EndLine();
}

void WriteStructureText(dump_state_type& state, const Name16& name,
                        const std::vector<structure_text_field>& fields) {
    if (state.column != 1) state.EndLine();
    state.Put(CommandWord(CmdSTRUCTURE));
    state.Put(' ');
    state.Put(NameFieldText(name));
    state.Put(' ');
    state.EndLine();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const structure_text_field& f = fields[k];
        state.Put("  ");
        // All 15 characters are written, trailing blanks included, unlike names elsewhere in the
        // dump.
        state.Put(std::string_view(f.name.data(), 15));
        state.EndLine();
        state.Put("  ");
        // The label is written even when empty, as '', so each field keeps the same sequence of
        // lines.
        WriteQuotedText(state, f.label);
        char length[16];
        // At least three digits: 8 becomes 008, while 1200 stays as it is.
        std::snprintf(length, sizeof length, "%03d", static_cast<int>(f.length));
        state.Put("  ");
        state.Put(length);
        state.EndLine();
        state.Put("  ");
        state.Put(f.format);
        state.EndLine();
        if (k + 1 < fields.size()) {
            state.Put("  ,");
            state.EndLine();
        }
    }
    EndObjectCommand(state);
}

// Does its own quoting, because a message has line ends of its own: after each "\" the string
// continues on a new line. Otherwise it is cut as in WriteQuotedText, but after 61 characters at
// the latest.
void WriteMessageText(dump_state_type& state, const Name16& name, const Name16& version,
                      std::string_view text) {
    if (state.column != 1) state.EndLine();
    state.Put(CommandWord(CmdSPECIFY));
    state.Put(" MSG ");
    PutNameAndVersion(state, name, version);
    state.Put(" !");
    state.EndLine();
    state.Put("    '");
    std::int32_t on_line = 0;
    std::string piece;
    char previous = 0;
    bool line_start = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // A "\" after a lead byte is the second half of a two-byte character and does not end the
        // line.
        if (c == '\\' && !IsLeadByte(Byte(previous))) {
            state.Put("\\!");
            state.EndLine();
            on_line = 0;
            line_start = true;
            previous = c;
            ++i;
            continue;
        }
        const std::size_t used = QuotedPiece(text, i, previous, piece);
        if (line_start && piece == " ") piece = "~ ";
        // Two limits apply: 61 source bytes, and the column, which is reached first when many
        // characters need a "~". A hundred plain letters give 61 and then 39.
        if (!line_start &&
            (on_line >= 61 ||
             state.column + static_cast<std::int32_t>(piece.size()) > DumpLineColumns)) {
            state.Put('!');
            state.EndLine();
            on_line = 0;
            line_start = true;
            continue;
        }
        state.Put(piece);
        on_line += static_cast<std::int32_t>(used);
        previous = text[i + used - 1];
        i += used;
        line_start = false;
    }
    state.Put("';");
    state.EndLine();
    state.EndLine();
}

}  // namespace quorin
