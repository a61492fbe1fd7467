// DISPLAY: the directory entry, date, label and body of stored objects, and the handler of the
// display group. The other commands of the group live in list_command.cpp and help_view.cpp.
#include "kernel/display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_display.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/help_view.h"
#include "kernel/keywords.h"
#include "kernel/list_command.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "model/model_objects.h"

namespace quorin {

// Runs the display group: RunDisplayGroup picks a handler by command code, and DisplayCommand
// parses names, type and ROWS/COLS options, turns them into target nodes, locates these in one
// pass and hands them on to DisplayObject. DisplayObject reads the head of the record, prints
// entry, date and label where the type calls for it, and picks a body routine by type. Record
// reads share one current position, so they must follow the stored order. CommandStatus is the
// shared error state: 0 means a step has failed, and later steps stop on it. BreakFlag ends long
// output early without being an error.
display_settings_type DisplaySettings;

void InitDisplay() {
    DisplaySettings = display_settings_type{};
}

void HelpSettings(settings_request_type& request) {
    SettingString(request, MakeKey8("PATH"), DisplaySettings.HELP_PATH, "");
}

void ListSettings(settings_request_type& request) {
    SettingVersion(request, MakeKey8("VERSION"), DisplaySettings.LIST_VERSION, MakeName16("NULL"));
}

// LIST alone is called directly instead of through RunAfterOptionBlock. A new command of the group
// needs a case here, or it ends in the SORRY error.
void RunDisplayGroup() {
    switch (CommandLoop.current_code) {
        case CmdDISPLAY:
            RunAfterOptionBlock(DisplaySettings, DisplayCommand);
            break;
        case CmdHELP:
            RunAfterOptionBlock(DisplaySettings, HelpCommand);
            break;
        case CmdLIST:
            // LIST keeps the session's version before its block may change it.
            ListCommand();
            break;
        case CmdPAUSE:
            RunAfterOptionBlock(DisplaySettings, PauseCommand);
            break;
        case CmdSPECIFY:
            RunAfterOptionBlock(DisplaySettings, SpecifyCommand);
            break;
        case CmdVIEW:
            RunAfterOptionBlock(DisplaySettings, ViewCommand);
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

namespace {

const Key8 KeyObjects = MakeKey8("OBJECTS");
// Upper limit for a typed row or column, tested while parsing, when the size of the matrix is not
// yet known. DisplayMatrix tests the same numbers against the real size later.
constexpr std::int32_t MaxDisplayIndex = 8000;

// Polled inside the output loops. Those that stop on it leave CommandStatus alone, so a caller has
// to poll the flag again to know that output was cut short.
bool BreakPending() {
    return BreakFlag.load() != 0;
}

// A number in the report width, or the missing mark in the same room, then a blank.
void OutputValue(double x, const display_frame& frame) {
    // NA is a threshold and not a single value: anything at or above it counts as missing, the
    // same test DisplaySeries counts with. With a width of 10 this writes nine blanks, M and a
    // blank, 11 characters, which is the width + 1 the callers reckon with.
    if (x >= NA) {
        OutputRepeat(' ', frame.width - 1);
        OutputString("M ");
        return;
    }
    std::string field;
    FormatNumberField(field, frame.width, frame.places, false, false, x);
    OutputString(field);
    OutputChar(' ');
}

void OutputPadded(std::string_view text, std::int32_t width, bool right) {
    // Cutting the text first keeps pad from going negative and the columns aligned: ABCDEF in a
    // width of 4 becomes ABCD, while AB gets two blanks.
    if (static_cast<std::int32_t>(text.size()) > width) text = text.substr(0, width);
    const std::int32_t pad = width - static_cast<std::int32_t>(text.size());
    if (right) OutputRepeat(' ', pad);
    OutputString(text);
    if (!right) OutputRepeat(' ', pad);
}

// The items of a list text: separated by commas, quote characters dropped.
std::vector<std::string> SplitListLabels(std::string_view list) {
    std::vector<std::string> labels;
    std::string item;
    for (char c : list) {
        if (c == '\0') break;
        if (c == ',') {
            labels.push_back(item);
            item.clear();
        } else if (c != '"' && c != '\'') {
            item += c;
        }
    }
    // The last item has no comma behind it and is added here. "A,B," gives A, B and an empty
    // label, so positions are kept, while an empty text gives no labels at all. Blanks are not
    // trimmed: the second label of "A, B" starts with one.
    if (!item.empty() || !labels.empty()) labels.push_back(item);
    return labels;
}

// The label source of ROWS or COLS named by a LIST object, which must exist.
void ReadLabelList(const object_name_type& name, display_axis& axis) {
    target_node* node = nullptr;
    if (!LookupObject(name.bank, name.name, name.version, node, TypeList) || node == nullptr) {
        ReportCommandError("CANTFIND");
        OutputObjectEntry(TypeList, name.bank, 0, name.name,
                          IsBlankName(name.version) ? DefaultVersion(TypeList) : name.version);
        EndOutputLine();
        return;
    }
    text_type text = nullptr;
    ReadList(*node, text, false);
    if (CommandStatus == 0) return;
    // The axis changes only once the list has been read, so a failed lookup or read leaves its
    // label source as it was.
    axis.labels = SplitListLabels(TextToString(text));
    axis.kind = LabelsList;
}

// Only an unqualified word matches, compared without its trailing blanks. A qualified name goes to
// the list lookup even when its name part is $DATES or $NULL.
bool WordIs(const token_type& token, std::string_view word) {
    return token.kind == TokWord && TrimRightName(token.word) == word;
}

// ROWS or COLS, optionally "=" first, last and a label source, each after a comma.
void ReadAxisOption(const Key8& key, display_axis& axis, bool& named) {
    named = false;
    // The token count tells whether ReadYesNoOption took anything. If it has not moved, the option
    // is absent and named stays false, so the caller can try the next one.
    const std::uint32_t before = Scanner.token_count;
    bool flag = false;
    ReadYesNoOption(key, flag, false);
    if (CommandStatus == 0 || Scanner.token_count == before) return;
    named = true;
    // An option given with a false flag still counts as named, but leaves the axis as it is.
    if (!flag) return;
    bool first_given = false;
    bool last_given = false;
    // At most three items, with a comma needed before the second and third. ROWS=2,5,$DATES sets
    // first to 2, then last to 5, then the label kind. A label source ends the option wherever it
    // stands, so numbers after it are not read here.
    for (int item = 0; item < 3 && CommandStatus == 1; ++item) {
        if (item > 0) {
            bool comma = false;
            AcceptSymbol(',', comma);
            if (!comma) break;
        }
        token_type& token = ReadOptionToken(key);
        if (CommandStatus == 0) return;
        if (token.kind == TokInteger && !last_given) {
            // The second number may not lie below the first: in ROWS=5,3 the low bound is 5 by the
            // time 3 is tested, and the command fails with BADMREF.
            const std::int32_t low = first_given ? axis.first : 1;
            // No matrix has such a row or column.
            if (token.integer < low || token.integer > MaxDisplayIndex) {
                ReportCommandError("BADMREF");
                return;
            }
            if (first_given) {
                axis.last = token.integer;
                last_given = true;
            } else {
                axis.first = token.integer;
                first_given = true;
            }
            // Clearing the kind marks the token as used. A token that fits no branch keeps its
            // kind and stays for the caller's parsing.
            token.kind = TokNone;
        } else if (WordIs(token, "$DATES")) {
            axis.kind = LabelsDates;
            token.kind = TokNone;
            break;
        } else if (WordIs(token, "$NULL")) {
            axis.kind = LabelsNone;
            token.kind = TokNone;
            break;
        } else if (token.kind == TokWord || token.kind == TokQualified) {
            object_name_type name;
            name.name = token.word;
            if (token.kind == TokQualified) {
                name.bank = token.bank;
                name.version = token.version;
                name.no_bank = 0;
            }
            // The kind may be cleared only here, after the test above has used it to decide on
            // bank and version.
            token.kind = TokNone;
            ReadLabelList(name, axis);
            break;
        }
    }
    // A single number selects one row or column: ROWS=3 shows 3 to 3. Without this, last would
    // keep its former value, and DisplayMatrix takes a last of 0 as the end of the matrix.
    if (first_given && !last_given) axis.last = axis.first;
}

// Every object of the name, of any type, in type order.
bool HasWildcards(const object_name_type& name) {
    // Wildcards count in the name and the version; the bank part is not looked at.
    auto wild = [](const Name16& part) {
        return TrimRightName(part).find_first_of("*?") != std::string_view::npos;
    };
    return wild(name.name) || wild(name.version);
}

void AddNamedTargets(const object_name_type& name, std::uint8_t only,
                     std::vector<target_node*>& nodes) {
    // AddTarget is asked once for each wanted type, since one name can stand for objects of
    // several types. Whether a node's object exists is known only after LocateAllTargets. The
    // duplicate test covers this one list, so a name typed twice is shown twice.
    for (std::uint8_t type = 1; type < TypeAny && CommandStatus == 1; ++type) {
        if (only != TypeAny && type != only) continue;
        target_node* node = nullptr;
        AddTarget(name.bank, name.name, name.version, node, true, false, type);
        if (node != nullptr && std::find(nodes.begin(), nodes.end(), node) == nodes.end())
            nodes.push_back(node);
    }
}

// ---- Bodies ------------------------------------------------------------------------------

// Characters OutputPeriod writes for a period of the session frequency.
int PeriodWidth(std::int32_t period) {
    // These widths must agree with what OutputPeriod writes, because DisplaySeries works out from
    // them how many values fit on a line. Too small a number here lets lines run past the page
    // width.
    switch (Settings.session.frequency_kind) {
        case FreqANNUAL:
            return 5;
        case FreqMONTHLY:
            return 9;
        case FreqWEEKLY:
        case FreqDAILY:
            return 16;
        case FreqTENDAY:
        case FreqLUNAR:
            return 12;
        // The width depends on the period itself: one whose start and end lie in different years
        // takes 18 characters, others 13.
        case FreqBIMONTHLY: {
            period_date_type start;
            period_date_type end;
            PeriodToDate(period, true, start);
            PeriodToDate(period, false, end);
            return start.year != end.year ? 18 : 13;
        }
        case FreqPERIODIC:
            return 8;
        default:
            return 7;
    }
}

void DisplaySeries(const target_node& node, const display_frame& frame) {
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t stored_first = 0;
    std::int32_t stored_last = 0;
    ReadObjectHeader(node, label, source, false, false, true, frequency, stored_first, stored_last);
    if (CommandStatus == 0) return;

    // The session range is shown at the series' own frequency; the session's comes back after.
    const session_type session = Settings.session;
    frequency_state_type state;
    SaveFrequency(state);
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    const bool converted = frequency != Settings.session.frequency_code;
    if (converted) ConvertPeriodRange(frequency, first, last);

    if (CommandStatus == 1) {
        // Only the overlap of session and stored range is shown: a session of 1 to 100 and data
        // for 20 to 80 give 20 to 80. Without overlap last falls below first, no values are read,
        // and only the sample report remains.
        first = std::max(first, stored_first);
        last = std::min(last, stored_last);
        std::vector<double> values;
        const bank_type* bank = BankAt(node.bank_slot);
        // An external bank delivers the whole range in one call into a vector sized beforehand;
        // other banks are read value by value from the open record.
        if (last >= first && bank != nullptr && bank->external) {
            values.resize(static_cast<std::size_t>(last - first + 1));
            ReadExternalObservations(node, first, values);
        } else if (last >= first) {
            // Observations before the wanted start are passed over: with data stored from period
            // 10 and a start of 13, three are skipped. Leaving this out would print values under
            // the wrong periods.
            if (first > stored_first) SkipRecordItems(8, first - stored_first);
            for (std::int32_t p = first; p <= last && CommandStatus == 1; ++p)
                values.push_back(ReadRecordReal());
        }
        std::int32_t missing = 0;
        if (CommandStatus == 1 && last >= first) {
            const bool tenday = Settings.session.frequency_kind == FreqTENDAY;
            const std::int32_t line_start = 1;  // the blank before the period
            period_date_type date;
            PeriodToDate(first, true, date);
            std::int32_t period = first;
            bool at_start = true;
            std::int32_t column = 0;
            int on_line = 0;
            for (double x : values) {
                if (BreakPending()) break;
                // The period label is written only when a value follows it, so a line that ends on
                // the last value leaves no empty label behind.
                if (at_start) {
                    OutputChar(' ');
                    OutputPeriod(period, true);
                    OutputString(" :");
                    // The column is counted here and not asked from the output. A label of 7
                    // characters gives 1 + 7 + 2 = 10 before the first value.
                    column = line_start + PeriodWidth(period) + 2;
                    at_start = false;
                    on_line = 0;
                }
                if (x >= NA) ++missing;
                OutputValue(x, frame);
                column += frame.width + 1;
                ++on_line;
                bool new_unit = false;
                NextPeriodDate(date, period, new_unit);
                // A line ends when the next period starts a new unit, when one more value would
                // pass the page width, or after three ten-day values. With a width of 10, a page
                // of 80 and a start column of 10, the sixth value brings the column to 76; 76 + 11
                // exceeds 80, so the line ends.
                if (new_unit || column + frame.width + 1 > frame.page_width ||
                    (tenday && on_line == 3)) {
                    EndOutputLine();
                    at_start = true;
                }
            }
            if (!at_start) EndOutputLine();
        }
        // After a break the count of missing values covers only part of the range, so no sample
        // report is given.
        if (CommandStatus == 1 && !BreakPending()) ReportSample(first, last, missing, false);
    }
    // Nothing between the conversion and this point returns, so failures and breaks also pass
    // through the restore. A return added in between would leave the session at the series'
    // frequency.
    if (converted) {
        Settings.session = session;
        RestoreFrequency(state);
    }
}

// The label of row or column index (counting from the first of the whole matrix).
std::string AxisLabel(const display_axis& axis, std::int32_t index) {
    // The index counts from 1 over the whole matrix, not over the part shown: with ROWS=3,5 the
    // list labels 3 to 5 are used, and row 4 is dated three periods after the session's first. A
    // list shorter than the matrix gives empty labels for the rest.
    switch (axis.kind) {
        case LabelsList:
            return static_cast<std::size_t>(index) <= axis.labels.size()
                       ? axis.labels[static_cast<std::size_t>(index - 1)]
                       : std::string();
        case LabelsDates:
            return std::string(PeriodText(Settings.session.first_period + index - 1, true).view());
        case LabelsNumbers:
            return std::to_string(index);
        default:
            return std::string();
    }
}

// Used for the row labels; column labels take the value width instead. Four characters hold any
// number up to MaxDisplayIndex, and OutputPadded cuts longer labels to the width given here.
std::int32_t LabelWidth(const display_axis& axis, const display_frame& frame) {
    switch (axis.kind) {
        case LabelsList:
            return frame.width;
        case LabelsDates:
            return 8;
        case LabelsNumbers:
            return 4;
        default:
            return 0;
    }
}

void DisplayMatrix(const target_node& node, const std::string& label, const display_frame& frame) {
    const bank_type* bank = BankAt(node.bank_slot);
    const bool external = bank != nullptr && bank->external;
    // The record is opened again so that size and values are read from the start of the body. An
    // external matrix has no such record and is fetched as a whole below.
    if (!external) OpenObjectNoLabel(node);
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    ReadMatrixSize(node, rows, columns);
    if (CommandStatus == 0) return;
    std::vector<double> values;
    if (external) {
        values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        ReadExternalMatrix(node, values);
    }
    values.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    // The product is taken in 64 bits, as rows times columns could overflow 32. All values are
    // read even when only a part is shown, because the lookup below works by position in the full
    // matrix.
    for (std::int64_t i = 0; i < std::int64_t{rows} * columns && CommandStatus == 1 && !external;
         ++i)
        values.push_back(ReadRecordReal());
    if (CommandStatus == 0) return;

    const std::int32_t first_row = frame.rows.first;
    const std::int32_t last_row = frame.rows.last == 0 ? rows : frame.rows.last;
    const std::int32_t first_column = frame.columns.first;
    const std::int32_t last_column = frame.columns.last == 0 ? columns : frame.columns.last;
    // This is the first point where the typed numbers can be compared with the real size. The test
    // protects the indexing of values below and must stay ahead of it.
    if (first_row > rows || last_row > rows || first_column > columns || last_column > columns) {
        ReportCommandError("BADMREF");
        return;
    }
    const std::int32_t row_label_width = LabelWidth(frame.rows, frame);
    // Columns per block: a page of 80, row numbers of width 4 and values of width 10 give (80 - 4
    // - 1) / 11 = 6. At least one is forced, since with zero the loop over blocks would never
    // advance.
    const std::int32_t per_block =
        std::max<std::int32_t>(1, (frame.page_width - row_label_width - 1) / (frame.width + 1));
    bool first_heading = true;

    // Returns the number of lines written so that the row loop can work out what room is left. The
    // entry and label appear only at the first heading; later ones repeat just the column labels.
    auto heading = [&](std::int32_t from, std::int32_t to) {
        int lines = 0;
        if (frame.scroll != ScrollFull) EjectPage();
        if (first_heading) {
            OutputTargetEntry(node);
            EndOutputLine();
            ++lines;
            if (!label.empty()) {
                OutputText(0, StringToText(label));
                ++lines;
            }
            first_heading = false;
        }
        if (frame.columns.kind != LabelsNone) {
            // The indent equals the row label plus its blank, which puts each column label over
            // its values.
            OutputRepeat(' ', row_label_width + 1);
            for (std::int32_t c = from; c <= to; ++c) {
                OutputPadded(AxisLabel(frame.columns, c), frame.width, true);
                OutputChar(' ');
            }
            EndOutputLine();
            ++lines;
        }
        return lines;
    };

    for (std::int32_t from = first_column; from <= last_column; from += per_block) {
        if (CommandStatus == 0 || BreakPending()) return;
        const std::int32_t to = std::min(last_column, from + per_block - 1);
        std::int32_t used = heading(from, to);
        std::int32_t on_page = 0;
        for (std::int32_t r = first_row; r <= last_row; ++r) {
            if (BreakPending()) return;
            // With a depth of 60 and a first heading of 3 lines, 53 rows fit before the heading is
            // repeated; after a repeated heading of one line, 55 do. At least one row is written
            // per heading, however small the page.
            if (on_page >= std::max(1, frame.page_depth - used - 4)) {
                used = heading(from, to);
                on_page = 0;
            }
            if (frame.rows.kind == LabelsNone) {
                OutputChar(' ');
            } else {
                OutputPadded(AxisLabel(frame.rows, r), row_label_width,
                             frame.rows.kind == LabelsNumbers);
                OutputChar(' ');
            }
            for (std::int32_t c = from; c <= to; ++c) {
                // Values are stored row by row: in a matrix of 5 columns, row 2 and column 3 give
                // 1 * 5 + 2 = 7.
                const std::size_t at =
                    static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns) +
                    static_cast<std::size_t>(c - 1);
                OutputValue(values[at], frame);
            }
            EndOutputLine();
            ++on_page;
        }
    }
}

void DisplayList(const target_node& node, const display_frame& frame) {
    text_type text = nullptr;
    ReadList(node, text, false);
    if (CommandStatus == 1) WrapText(TextToString(text), frame.page_width, false);
}

// The procedure text with its marks left out, a line for each line end.
void ListProcedureText(std::string_view text) {
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The byte is compared unsigned, because a plain char may be signed and would then never
        // equal 252 to 254.
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == 0) {
            EndOutputLine();
            pending = false;
        } else if (byte == 252) {
            // This mark carries its own length. With a length of 4 at position 10, i becomes 15
            // and the loop moves on to 16, past the mark, the length byte and four more. A mark at
            // the very end counts as length 0. The other two marks have fixed lengths of three and
            // two bytes after them.
            const std::size_t length =
                i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : 0;
            i += 1 + length;
        } else if (byte == 253) {
            i += 3;
        } else if (byte == 254) {
            i += 2;
        } else {
            OutputChar(text[i]);
            pending = true;
        }
        if (BreakPending()) break;
    }
    // Ends the last line only if characters were written since the last line end, so a text
    // closing with a zero byte gets no extra empty line.
    if (pending) EndOutputLine();
}

void DisplayProcedure(const target_node& node, const display_frame& frame) {
    OpenObjectNoLabel(node);
    const int version = BankIo.read_header.format_version;
    ReadRecordByte();  // the SYSTEM flag
    const std::int32_t count = ReadRecordByte();
    std::vector<std::string> keys;
    // Each entry must be read in full and in this order to reach the next one and the text behind
    // them, though only the key is kept. A read left out or changed in size would shift everything
    // after it.
    for (std::int32_t n = 0; n < count && CommandStatus == 1; ++n) {
        ReadRecordByte();
        ReadRecordShort();
        keys.emplace_back(TrimRightName(ReadRecordKey()));
        ReadRecordName();
        ReadRecordByte();
        SkipRecordText();
        ReadRecordByte();
        SkipRecordText();
    }
    const std::string text = ReadRecordString();
    if (CommandStatus == 0) return;
    if (!keys.empty()) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (k > 0) OutputString(", ");
            OutputString(keys[k]);
        }
        OutputChar(';');
        EndOutputLine();
    }
    // Records up to version 3 go through WrapText, which breaks at statement ends; later ones have
    // line ends and marks of their own.
    if (version <= 3) {
        WrapText(text, frame.page_width, true);
    } else {
        ListProcedureText(text);
    }
}

void DisplayFunction(const target_node& node, const display_frame& frame) {
    OpenObjectNoLabel(node);
    // For these older records no body is read; a message and the entry stand in its place, and the
    // command goes on.
    if (BankIo.read_header.format_version <= 3) {
        ReportMessage("OLDOBJCT");
        OutputTargetEntry(node);
        EndOutputLine();
        return;
    }
    const std::string first = ReadRecordString();
    const std::string second = ReadRecordString();
    if (CommandStatus == 0) return;
    WrapText(first, frame.page_width, false);
    WrapText(second, frame.page_width, false);
}

// A metric's items in their stored order: a name stands on a line of its own, an expression
// is a text and wraps as texts do.
void DisplayMetric(const target_node& node) {
    const bank_type* bank = BankAt(node.bank_slot);
    if (bank == nullptr || bank->external) return;  // a database holds no metric body
    equation_head_type metric;
    // The body is read from where DisplayObject has left the open record, as nothing is opened
    // here. Calling this without that step would read from another place.
    ReadMetricBody(metric);
    if (CommandStatus == 0) return;
    for (const equation_term& item : metric.terms) {
        if (BreakPending()) return;
        if (item.plain) {
            OutputName(item.name);
            EndOutputLine();
        } else {
            OutputText(0, StringToText(item.expression));
        }
    }
}

void DisplayLines(const target_node& node) {
    std::vector<std::string> lines;
    ReadDocument(node, lines);
    for (const std::string& line : lines) {
        if (BreakPending()) return;
        OutputLine(line);
    }
}

void DisplayStructure(const target_node& node, const display_frame& frame) {
    std::vector<structure_field> fields;
    ReadStructure(node, fields);
    for (const structure_field& field : fields) {
        if (BreakPending()) return;
        // Ends the line before each field, the first included, to set the fields apart.
        EndOutputLine();
        char length[8];
        // The length is padded with zeros to three digits, so 12 is shown as 012.
        std::snprintf(length, sizeof length, "%03d", static_cast<int>(field.length));
        WrapText("name   " + std::string(TrimRightName(field.name)), frame.page_width, false);
        WrapText("label  " + field.label, frame.page_width, false);
        WrapText(std::string("length ") + length, frame.page_width, false);
        WrapText(std::string("type   ") + field.format, frame.page_width, false);
    }
}

// Whether the object's record is of a format newer than this engine reads.
bool RecordIsNewer(const target_node& node) {
    const bank_type* bank = BankAt(node.bank_slot);
    if (bank == nullptr || bank->external) return false;
    // This leaves the read position just behind the version, and DisplayObject reads on from there
    // when the record is newer. A failed read also returns false, so the caller has to test
    // CommandStatus before trusting the answer.
    StartReadChain(node.record, node.bank_slot);
    const int version = ReadRecordVersion();
    return CommandStatus == 1 && version > CurrentFormatVersion(node.type);
}

}  // namespace

// Breaks a text into lines and keeps no state between calls. A zero byte ends the text, and an
// empty text writes no line.
void WrapText(std::string_view text, std::int32_t page_width, bool source) {
    std::int32_t count = 0;
    char quote = 0;
    bool literal = false;
    for (char c : text) {
        if (c == '\0') break;
        OutputChar(c);
        ++count;
        bool end = count >= page_width;
        // For source text, a semicolon outside quotes ends the line. A tilde takes the next
        // character literally and is tested before the quotes, so it works inside them too: a
        // quote character after it neither opens nor closes anything.
        if (source) {
            if (literal) {
                literal = false;
            } else if (c == '~') {
                literal = true;
            } else if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ';') {
                end = true;
            }
        }
        // Within the last ten characters a blank, semicolon or comma is taken as a good place to
        // break: with a width of 80, from character 70 on. A word running past that is cut at 80.
        if (count >= page_width - 10 && (c == ' ' || c == ';' || c == ',')) end = true;
        if (end) {
            EndOutputLine();
            count = 0;
        }
    }
    if (count > 0) EndOutputLine();
}

// The variable an equation explains, blank when the equation is not in the banks.
Name16 ExplainedVariable(const model_member_type& member) {
    target_node* equation = nullptr;
    if (!LookupObject(BlankName16, member.name, member.version, equation, TypeEquation))
        return BlankName16;
    // Opening the equation moves the shared read position away from whatever was being read, so
    // callers must have finished with their own record.
    OpenObjectNoLabel(*equation);
    equation_head_type head;
    equation_body_type body;
    ReadEquationHead(false, head);
    ReadEquationBody(false, head, body);
    // A failed read gives a blank name as a missing equation does; only CommandStatus tells them
    // apart.
    if (CommandStatus == 0) return BlankName16;
    // A stored left-hand name goes first; without one, the name of the first term is used, and
    // with no terms the result is blank.
    if (!IsBlankName(body.lhs_name)) return body.lhs_name;
    return head.terms.empty() ? BlankName16 : head.terms[0].name;
}

void DisplayModel(const target_node& node) {
    std::string caption;
    std::int32_t date = 0;
    model_body_type body;
    // The whole body is brought into memory before the loop, which has to be so because
    // ExplainedVariable opens other records for each member.
    ReadModelBody(node, caption, date, body);
    std::int64_t active = 0;
    for (const model_member_type& m : body.members) {
        if (CommandStatus == 0 || BreakFlag.load() != 0) return;
        const Name16 variable = ExplainedVariable(m);
        if (CommandStatus == 0) return;
        OutputInteger(m.number, 4);
        OutputString(" ");
        // Names are written at their full stored length, padding included, so that the variables
        // line up in a column.
        OutputString(std::string_view(m.name.data(), m.name.size()));
        OutputString(std::string_view(variable.data(), variable.size()));
        if (m.active)
            ++active;
        else
            OutputString("     exogenized **");
        EndOutputLine();
    }
    if (CommandStatus == 0) return;
    // The two counts stand between three calls with the same key: all members first, then the
    // active ones. A model of five with two exogenized gives 5 and 3. A break in the loop returns
    // before this summary.
    ReportMessage("MODELHAS");
    OutputInteger(static_cast<std::int64_t>(body.members.size()), 0);
    ReportMessage("MODELHAS");
    OutputInteger(active, 0);
    ReportMessage("MODELHAS");
}

void DisplayObject(const target_node& node, const display_frame& frame) {
    // Nodes whose object was not found are passed over silently; DisplayCommand reports a name for
    // which nothing was found.
    if (node.found == 0 || CommandStatus == 0) return;
    if (node.type == TypeVersion) {
        OutputTargetEntry(node);
        EndOutputLine();
        return;
    }
    // The version must be tested before the normal opening, so that a newer record is never read
    // by a body routine.
    const bool newer = RecordIsNewer(node);
    if (CommandStatus == 0) return;
    std::string label;
    std::int32_t date = 0;
    // These three reads go on from where RecordIsNewer stopped, and their order is that of the
    // stored head.
    if (newer) {
        // Only the common head is read: the body's layout is unknown here.
        ReadRecordBankKey();
        label = ReadRecordString();
        date = ReadRecordInt32();
    } else {
        OpenObjectRecord(node, label, date);
    }
    if (CommandStatus == 0) return;
    // Matrices and equations get their entry and label from their own routines instead,
    // DisplayMatrix because its heading goes with the paging.
    if (node.type != TypeMatrix && node.type != TypeEquation) {
        EndOutputLine();
        OutputTargetEntry(node);
        OutputString("   ");
        OutputPackedDate(static_cast<std::uint16_t>(date));
        EndOutputLine();
        if (!label.empty()) OutputText(0, StringToText(label));
    }
    if (newer) {
        ReportMessage("NEWOBJCT");
        OutputTargetEntry(node);
        EndOutputLine();
        return;
    }
    switch (node.type) {
        case TypeSeries:
            DisplaySeries(node, frame);
            break;
        case TypeMatrix:
            DisplayMatrix(node, label, frame);
            break;
        case TypeEquation:
            DisplayEquationObject(node, label, date);
            break;
        case TypeModel:
            DisplayModel(node);
            break;
        case TypeMetric:
            DisplayMetric(node);
            break;
        case TypeList:
            DisplayList(node, frame);
            break;
        case TypeProcedure:
            DisplayProcedure(node, frame);
            break;
        case TypeFunction:
            DisplayFunction(node, frame);
            break;
        case TypeHelp:
            DisplayLines(node);
            break;
        case TypeStructure:
            DisplayStructure(node, frame);
            break;
        // An odd type code without a case of its own is shown as lines; an even one gets the
        // heading printed above and nothing more.
        default:
            // Documentation holds lines as help does.
            if (node.type % 2 == 1) DisplayLines(node);
            break;
    }
}

void DisplayCommand() {
    display_frame frame;
    frame.page_width = Output.settings.PAGE_WID;
    frame.page_depth = Output.settings.PAGE_DEP;
    frame.width = Output.settings.WIDTH;
    frame.places = Output.settings.PLACES;
    frame.scroll = Output.line.screen_scroll;

    // An optional type word first, as COUNT reads it: DISPLAY MATRIX M1 shows only the matrix.
    std::uint8_t only = TypeAny;
    ReadObjectTypeOption(MakeKey8("TYPE"), only, TypeAny);
    std::vector<object_name_type> names;
    object_name_type name;
    ReadObjectNameOption(KeyObjects, name, true);
    if (CommandStatus == 1) names.push_back(name);
    // Each pass takes a ROWS option, a COLS option or one more name, in whatever order they are
    // typed. An error inside one of the readers ends the loop through CommandStatus.
    while (CommandStatus == 1) {
        bool named = false;
        ReadAxisOption(MakeKey8("ROWS"), frame.rows, named);
        if (named) continue;
        ReadAxisOption(MakeKey8("COLS"), frame.columns, named);
        if (named) continue;
        bool comma = false;
        AcceptSymbol(',', comma);
        if (CommandStatus == 0) break;
        // The comma between names is optional: after one the next token is read, otherwise the
        // current token is examined. One that is no name ends the loop, and ExpectEndOfCommand
        // judges what is left.
        const token_type& token = comma ? ReadOptionToken(KeyObjects) : tokenBuffer;
        if (token.kind != TokWord && token.kind != TokQualified) break;
        ReadObjectNameOption(KeyObjects, name, false);
        if (CommandStatus == 1 && !IsBlankName(name.name)) names.push_back(name);
    }
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    // One list per typed name keeps the output in the order of the command and lets a missing
    // object be reported under its own name.
    std::vector<std::vector<target_node*>> named_nodes(names.size());
    for (std::size_t i = 0; i < names.size() && CommandStatus == 1; ++i) {
        std::vector<target_node*>& nodes = named_nodes[i];
        if (HasWildcards(names[i])) {
            CollectPatternTargets(names[i], [&nodes, only](target_node* node) {
                if (only == TypeAny || node->type == only) nodes.push_back(node);
            });
        } else {
            AddNamedTargets(names[i], only, nodes);
        }
    }
    if (CommandStatus == 0) return;
    // All names are collected first, so that a single pass can locate them. The found flags tested
    // below count only after this call.
    LocateAllTargets();
    if (CommandStatus == 0) return;

    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& nodes = named_nodes[i];
        // A node may stand for a type that the name does not have, so a filled list proves
        // nothing; at least one node must be found. A name without one is reported, and the
        // remaining names are still shown.
        const bool any = std::any_of(nodes.begin(), nodes.end(),
                                     [](const target_node* n) { return n->found != 0; });
        if (!any && !BreakPending()) {
            ReportMessage("CANTFIND");
            OutputObjectName(names[i], only);
            EndOutputLine();
            continue;
        }
        for (const target_node* node : nodes) {
            if (CommandStatus == 0 || BreakPending()) return;
            DisplayObject(*node, frame);
        }
    }
}

}  // namespace quorin
