// The SERIES command and the options of its command group.
#include "datacmd/series_command.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_conversion.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

series_conversion_unit_type SeriesConversion;

void DefineSeriesOptions(settings_request_type& request) {
    series_options_type& o = SeriesConversion.series;
    SettingBool(request, MakeKey8("NUMBER"), o.NUMBER, false);
    SettingBool(request, MakeKey8("MOD"), o.MOD, true);
    SettingBool(request, MakeKey8("TEXT"), o.TEXT, true);
    SettingVersion(request, MakeKey8("VERSION"),
                   Settings.session.default_versions[ObjectTypeSeries], MakeName16("A"));
}

void DefineCollapseOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("PARTIAL"), SeriesConversion.collapse.PARTIAL, true);
}

void ResetSeriesConversionOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineSeriesOptions(request);
    DefineCollapseOptions(request);
}

namespace {

// A piece spans when its value depends on the period: a series at the current period (with
// or without lag) or a period-dependent function.
bool ExpressionSpans(const expr_node_type* code) {
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        if (node->kind == ExprSeries || node->kind == ExprLagged) return true;
        if (node->kind == ExprFunction && HasTrait(node->function, TraitPerPeriod)) return true;
        if (node->kind == ExprEnd) break;
    }
    return false;
}

// A compiled number, or a number with unary minus: the constant it stands for.
bool ConstantValue(const expr_node_type* code, double& value) {
    if (code == nullptr) return false;
    if (code->kind != ExprInteger && code->kind != ExprReal) return false;
    value = NodeAs<expr_constant_node>(code).value;
    const expr_node_type* next = NextExprNode(code);
    if (next != nullptr && next->kind == ExprNegate) {
        value = NaNegate(value);
        next = NextExprNode(next);
    }
    return next != nullptr && next->kind == ExprEnd;
}

bool AtEndOfLineOrCommand() {
    return tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand ||
           tokenBuffer.kind == TokReadFailed;
}

void ReadToken() {
    if (tokenBuffer.kind == TokNone) NextToken();
}

constexpr std::int64_t MaxPeriod = std::numeric_limits<std::int32_t>::max();

int PrimaryBankSlot() {
    return BankTable.order[1];
}

// The piece list of a command is kept for the next one, at its length: a script of long value
// lists then grows it once, not once per command or per piece. Only pieces 1..count of the
// current command are read, and each is cleared as it is compiled, so what an earlier command
// left beyond them is never seen. A command run inside another takes a list of its own.
std::vector<series_piece_type> KeptPieces;

struct piece_list_lease {
    std::vector<series_piece_type> list;
    piece_list_lease() {
        list.swap(KeptPieces);
        if (list.empty()) list.resize(16);
    }
    ~piece_list_lease() { KeptPieces.swap(list); }
    piece_list_lease(const piece_list_lease&) = delete;
    piece_list_lease& operator=(const piece_list_lease&) = delete;
};

// Step of the piece list after a piece: false when the list ends here.
bool ListGoesOn(series_command_state& state) {
    ReadToken();
    if (CommandStatus != 1 || tokenBuffer.kind == TokEndCommand) return false;
    bool comma = false;
    AcceptSymbol(',', comma);
    ReadToken();
    const bool line_ended = AtEndOfLineOrCommand();
    if (state.cursor > state.last) return !line_ended;
    if (state.count >= MaxSeriesPieces) {
        if (line_ended) return false;
        ReportCommandError("MANYTERM");
        return false;
    }
    return true;
}

}  // namespace

// The one letter M stands for MISSING, as dumps write a missing value; a series named M
// still starts a piece when what follows the letter can only go on an expression
// (M[-1] + 1, M*2, M (2)).
bool LoneMStartsExpression() {
    if (CommandStatus != 1 || tokenBuffer.kind != TokWord || Scanner.word_length != 1 ||
        tokenBuffer.word[0] != 'M')
        return false;
    char next = Scanner.current;
    if (InputState.kind != SourceFreedAsRead) {
        text_cursor ahead = InputState.cursor;
        while (next == ' ')
            next = GetTextChar(ahead);
    }
    return next != 0 && next != ',' && next != ';' &&
           CharTables.punctuation.test(static_cast<unsigned char>(next));
}

namespace {

bool PlainNumberPieces = true;

void ClipSeriesPiece(series_piece_type& piece, series_command_state& state);

// The characters after the current one in the text being read; 0 where the text (or the
// line) ends or where it cannot be read ahead.
class TextAhead {
  public:
    TextAhead() : cursor_(InputState.cursor), readable_(InputState.kind != SourceFreedAsRead) {}
    char Next() { return readable_ ? GetTextChar(cursor_) : 0; }

  private:
    text_cursor cursor_;
    bool readable_;
};

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// From c on: blanks, then the comma or the semicolon that ends a piece.
bool PieceEndsAt(char c, TextAhead& ahead) {
    while (c == ' ')
        c = ahead.Next();
    return c == ',' || c == ';';
}

// A number as the scanner reads it whole: digits with an optional fraction, and after a
// fraction an exponent with its sign (digits then a letter make a word); then the end of
// the piece.
bool PlainNumberAhead(char c, TextAhead& ahead) {
    int digits = 0;
    while (IsDigitChar(c)) {
        ++digits;
        c = ahead.Next();
    }
    bool fraction = false;
    if (c == '.') {
        fraction = true;
        c = ahead.Next();
        while (IsDigitChar(c)) {
            ++digits;
            c = ahead.Next();
        }
    }
    if (digits == 0) return false;
    if (fraction && (c == 'E' || c == 'e')) {
        c = ahead.Next();
        if (c != '+' && c != '-') return false;
        c = ahead.Next();
        while (IsDigitChar(c))
            c = ahead.Next();
    }
    return PieceEndsAt(c, ahead);
}

// A piece that is one number, or a minus sign and a number, followed by a comma or the end
// of the command takes the value the general path would compile, without the expression
// compiler and the option readers; the tokens read are the same. The option slot the
// general path reads last stays the current one, as a prompt for a new line shows its help.
bool ReadPlainNumberPiece(double& value, series_command_state& state) {
    if (!PlainNumberPieces || CommandStatus != 1 || state.options.NUMBER) return false;
    TextAhead ahead;
    bool negate = false;
    if (tokenBuffer.kind == TokMinus) {
        if (!PlainNumberAhead(Scanner.current, ahead)) return false;
        negate = true;
        tokenBuffer.kind = TokNone;
        NextToken();
        if (CommandStatus != 1) return true;
    } else if (tokenBuffer.kind == TokInteger || tokenBuffer.kind == TokReal) {
        if (!PieceEndsAt(Scanner.current, ahead)) return false;
    } else {
        return false;
    }
    assert(tokenBuffer.kind == TokInteger || tokenBuffer.kind == TokReal);
    value = tokenBuffer.kind == TokInteger ? tokenBuffer.integer : tokenBuffer.real;
    if (negate) value = NaNegate(value);
    tokenBuffer.kind = TokNone;
    NextToken();
    if (!state.last_option_slot) {
        std::uint8_t slot = TemporaryOptionSlot;
        FindOptionSlot(MakeKey8("TO"), slot);
        state.last_option_slot = slot;
    }
    Keywords.last_found = *state.last_option_slot;
    return true;
}

// Reads the value of a piece: M, a number, or an expression (a constant one folded).
// Tells whether the expression spans to the end of the range; false after an error.
bool ReadPieceValue(series_piece_type& piece, series_command_state& state, bool& spans) {
    bool missing = false;
    if (!LoneMStartsExpression()) ReadYesNoOption(MakeKey8("MISSING"), missing, false);
    if (CommandStatus != 1) return false;
    if (missing) {
        piece.constant = 1;
        piece.value = NA;
    } else if (state.options.NUMBER) {
        double value = NA;
        ReadRealOption(MakeKey8("OBS"), value, NA, -1e38, 1e38);
        if (CommandStatus != 1) return false;
        if (value == NA) {
            ReportCommandError("NUMBER");
            return false;
        }
        piece.constant = 1;
        piece.value = value;
    } else {
        expr_node_type* code = nullptr;
        text_type quoted = nullptr;
        std::string text;
        {
            ExpressionTextRecorder recorder;
            ReadExpressionOption(MakeKey8("OBS"), code, quoted, 0, 0);
            text = recorder.Text();
        }
        if (CommandStatus != 1 || code == nullptr) {
            if (CommandStatus == 1) ReportCommandError("BADEXPRS");
            return false;
        }
        double value = 0.0;
        if (ConstantValue(code, value)) {
            piece.constant = 1;
            piece.value = value;
        } else {
            piece.code = code;
            spans = ExpressionSpans(code);
            if (state.count == 1) state.first_text = text;
        }
    }
    return true;
}

// FOR places the piece and cancels spanning; otherwise it starts at the cursor. REPEAT or
// TO ends it. False after an error.
bool PlaceSeriesPiece(series_piece_type& piece, series_command_state& state, bool spans) {
    period_date_type from;
    ReadDateOption(MakeKey8("FOR"), from, period_date_type{}, true);
    if (CommandStatus != 1) return false;
    bool repeat_read = false;
    if (from.year != 0) {
        piece.first = DateToPeriod(from, true);
        spans = false;
    } else {
        piece.first = state.cursor;
        if (spans && state.count == 1) state.first_spans = true;
        if (!spans) {
            std::int32_t repeat = 0;
            ReadIntegerOption(MakeKey8("REPEAT"), repeat, 0, 1, 32767);
            if (CommandStatus != 1) return false;
            if (repeat == 32767) {
                piece.last = state.last;
                state.ran_to_end = true;
                repeat_read = true;
            } else if (repeat > 0) {
                piece.last = static_cast<std::int32_t>(
                    std::min<std::int64_t>(std::int64_t{piece.first} + repeat - 1, MaxPeriod));
                repeat_read = true;
            }
        }
    }
    state.last_spans = false;
    if (!repeat_read) {
        period_date_type to;
        ReadDateOption(MakeKey8("TO"), to, period_date_type{}, false);
        if (CommandStatus != 1) return false;
        if (to.year != 0) {
            piece.last = DateToPeriod(to, false);
            if (piece.last < piece.first) {
                ReportCommandError("BADDATE");
                return false;
            }
        } else if (spans) {
            piece.last = state.last;
            state.ran_to_end = true;
            state.last_spans = true;
        } else {
            piece.last = piece.first;
        }
    }
    return true;
}

}  // namespace

void CompileSeriesPiece(series_piece_type& piece, series_command_state& state) {
    piece = series_piece_type{};
    double number = 0.0;
    if (ReadPlainNumberPiece(number, state)) {
        if (CommandStatus != 1) return;
        piece.constant = 1;
        piece.value = number;
        piece.first = state.cursor;
        piece.last = piece.first;
        state.last_spans = false;
        ClipSeriesPiece(piece, state);
        return;
    }
    bool spans = false;
    if (!ReadPieceValue(piece, state, spans)) return;
    if (!PlaceSeriesPiece(piece, state, spans)) return;
    ClipSeriesPiece(piece, state);
}

namespace {

// Clipping against the session's range; a piece wholly outside it is dropped.
void ClipSeriesPiece(series_piece_type& piece, series_command_state& state) {
    const std::int32_t range_first = Settings.session.first_period;
    const std::int32_t range_last = Settings.session.last_period;
    bool dropped = false;
    if (piece.first < range_first) {
        state.clipped = true;
        if (piece.last < range_first) dropped = true;
        piece.first = range_first;
    }
    if (piece.last > range_last) {
        state.clipped = true;
        if (piece.first > range_last) dropped = true;
        piece.last = range_last;
    }
    state.cursor =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{piece.last} + 1, MaxPeriod));
    if (dropped) {
        if (state.count == 1) state.first_text.clear();
        --state.count;
    }
}

}  // namespace

namespace {

// Only periods the reserved series holds are written.
void FillConstantPiece(const series_piece_type& piece, series_type& record) {
    const std::int32_t from = std::max(piece.first, record.first_held);
    const std::int32_t to = std::min(piece.last, record.last_held);
    double* values = record.values();
    for (std::int64_t t = from; t <= to; ++t)
        values[t + record.offset - 1] = piece.value;
}

}  // namespace

void FillSeriesPiece(const series_piece_type& piece, series_command_state& state,
                     target_node& target) {
    if (CommandStatus != 1) return;
    series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return;
    if (piece.constant != 0) {
        FillConstantPiece(piece, *record);
        return;
    }
    EvaluateIntoSeries(piece.code, record, piece.first, state.failures, piece.last);
}

namespace {

// Pieces 1..count in order. A run of constants looks the pool series up once; an expression
// may move the pool, so the series is looked up again after one.
void FillSeriesPieces(const std::vector<series_piece_type>& pieces, series_command_state& state,
                      target_node& target) {
    series_type* record = nullptr;
    for (int i = 1; i <= state.count && CommandStatus == 1; ++i) {
        const series_piece_type& piece = pieces[static_cast<std::size_t>(i)];
        if (piece.constant == 0) {
            FillSeriesPiece(piece, state, target);
            record = nullptr;
            continue;
        }
        if (record == nullptr) record = SeriesRecord(target.pool_slot);
        if (record != nullptr) FillConstantPiece(piece, *record);
    }
}

// Pieces 1..count; grown as they are read, since most commands have few.
void ReadSeriesPieces(std::vector<series_piece_type>& pieces, series_command_state& state) {
    state.cursor = state.first;
    while (CommandStatus == 1) {
        ReadToken();
        if (tokenBuffer.kind == TokEndLine && CommandLoop.command_ended == 0) {
            ReportMessage("NEXTOBS");
            OutputPeriod(state.cursor, true);
            EndOutputLine();
            ReadOptionToken(MakeKey8("MISSING"));
        }
        if (CommandStatus != 1 || AtEndOfLineOrCommand()) break;
        ++state.count;
        const auto at = static_cast<std::size_t>(state.count);
        if (pieces.size() <= at) pieces.resize(std::max(at + 1, 2 * pieces.size()));
        CompileSeriesPiece(pieces[at], state);
        if (CommandStatus != 1) break;
        const bool goes_on = ListGoesOn(state);
        if (goes_on && state.ran_to_end && CommandStatus == 1) ReportCommandError("BADTERM");
        if (!goes_on) break;
    }
}

// An unqualified target found outside the primary bank leaves that copy alone.
bool FoundOutsidePrimary(const target_node& target) {
    const series_type* record = SeriesRecord(target.pool_slot);
    return record != nullptr && record->bank_slot != 0 && record->bank_slot != PrimaryBankSlot() &&
           BankAt(record->bank_slot) != nullptr;
}

// A target that no expression reads is written into the primary bank. The reference that named
// no bank is dropped: searched for in every bank, it would load a copy of another bank's series
// that the pool then took for the name, over the one this command writes.
void BindToPrimaryBank(target_node*& target) {
    const bank_type* primary = BankAt(PrimaryBankSlot());
    if (primary == nullptr) return;
    BindTarget(primary->bank_name, target, ObjectTypeSeries);
}

// The source text kept with the series: a lone expression's own text unless another was
// given and TEXT allows it; none unless MOD.
void ChooseKeptSource(const std::vector<series_piece_type>& pieces,
                      const series_command_state& state, std::optional<std::string>& source) {
    const bool one_expression = state.count == 1 && pieces[1].constant == 0;
    if (one_expression) {
        if (!source) {
            source = state.first_text;
        } else if (!state.options.TEXT) {
            ReportMessage("TEXTREPL");
            source = state.first_text;
        }
    }
    if (source && !(one_expression && *source == state.first_text) &&
        (!state.options.TEXT || !state.options.MOD)) {
        ReportMessage("TEXTDISC");
        source.reset();
    }
    if (!state.options.MOD) source.reset();
}

// The written range: from the first piece to the last, each expression narrowed to where it
// has values, widened by pieces placed out of order. NULLTPER for an expression with none.
void RangeSeriesPieces(std::vector<series_piece_type>& pieces, series_command_state& state,
                       const target_node& target) {
    assert(state.count >= 1 && static_cast<std::size_t>(state.count) < pieces.size());
    const series_piece_type& first_piece = pieces[1];
    const series_piece_type& last_piece = pieces[static_cast<std::size_t>(state.count)];
    if (!state.first_spans) state.first = first_piece.first;
    if (!state.last_spans) state.last = last_piece.last;
    for (int i = 1; i <= state.count && CommandStatus == 1; ++i) {
        series_piece_type& piece = pieces[static_cast<std::size_t>(i)];
        if (piece.constant != 0) continue;
        std::int32_t frequency = 0;
        ExpressionRange(piece.code, frequency, piece.last, piece.first, target.pool_slot);
        if (CommandStatus == 1 && piece.first > piece.last) ReportCommandError("NULLTPER");
    }
    if (CommandStatus != 1) return;
    if (state.first_spans) state.first = first_piece.first;
    if (state.last_spans) state.last = last_piece.last;
    // Pieces placed by FOR out of order still lie inside the written range.
    for (int i = 1; i <= state.count; ++i) {
        state.first = std::min(state.first, pieces[static_cast<std::size_t>(i)].first);
        state.last = std::max(state.last, pieces[static_cast<std::size_t>(i)].last);
    }
}

}  // namespace

void RunSeriesCommand() {
    // SERIES's options, and the session's series version they may set, last for the command.
    const scoped_restore<series_options_type> options(SeriesConversion.series);
    const scoped_restore<Name16> version(Settings.session.default_versions[ObjectTypeSeries]);
    ParseCommandOptions();
    series_command_state state;
    state.options = SeriesConversion.series;
    state.first = Settings.session.first_period;
    state.last = Settings.session.last_period;

    target_node* target = nullptr;
    ReadObjectOption(MakeKey8("SERIES"), ObjectTypeSeries, false, false, target);
    if (CommandStatus != 1 || target == nullptr) return;
    const bool unqualified = IsBlankName(tokenBuffer.bank);

    text_type label_text = nullptr;
    text_type source_text = nullptr;
    ReadTextOptionByPlace(MakeKey8("LABEL"), label_text);
    ReadTextOptionByPlace(MakeKey8("SOURCE"), source_text);
    if (CommandStatus != 1) return;
    bool equals = false;
    AcceptSymbol('=', equals);
    ReadToken();
    if (CommandStatus != 1) return;
    if (!equals && !AtEndOfLineOrCommand()) {
        ReportCommandError("NOEQUALS");
        return;
    }

    piece_list_lease lease;
    std::vector<series_piece_type>& pieces = lease.list;
    ReadSeriesPieces(pieces, state);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (state.clipped) {
        if (state.count == 0) {
            ReportCommandError("NOTERMS");
            return;
        }
        ReportMessage("MANYPER");
    } else if (equals && state.count == 0) {
        ReportCommandError("BADEXPRS");
        return;
    }

    const bool read_by_expression = target->lag_low <= target->lag_high;
    if (unqualified && !read_by_expression) BindToPrimaryBank(target);

    std::int32_t range_first = state.first;
    std::int32_t range_last = state.last;
    LoadCommandSeries(range_first, range_last, UnionRange);
    CheckTargetPeriods(range_first, range_last, true, true, true);
    if (CommandStatus != 1) return;

    std::optional<std::string> label;
    if (label_text != nullptr) label = TextToString(label_text);
    std::optional<std::string> source;
    if (source_text != nullptr) source = TextToString(source_text);

    if (state.count == 0) {
        if ((label || source) && target->found != 0) {
            state.last = state.first - 1;
        } else {
            ReportCommandError("BADEXPRS");
            return;
        }
    }

    ChooseKeptSource(pieces, state, source);

    if (const series_type* existing = SeriesRecord(target->pool_slot);
        existing != nullptr && target->found != 0 &&
        existing->frequency != Settings.session.frequency_code) {
        ReportCommandError("NEWFREQ");
        return;
    }

    if (state.count > 0) {
        RangeSeriesPieces(pieces, state, *target);
        if (CommandStatus != 1) return;
    }

    ReserveSeriesRange(*target, state.first, std::max(state.first, state.last));
    const target_slot_lease pool_copy(*target);
    if (CommandStatus != 1) return;
    FillSeriesPieces(pieces, state, *target);

    const bool protect = unqualified && FoundOutsidePrimary(*target);
    std::optional<std::string_view> source_view;
    if (source) source_view = *source;
    std::optional<std::string_view> label_view;
    if (label) label_view = *label;
    const put_series_result stored = StorePoolSeries(*target, state.first, state.last, source_view,
                                                     label_view, Settings.write_modes, protect);
    ShowPutSeries(stored, *target);
    if (stored.written && state.failures >= 0)
        ReportSample(stored.first, stored.last, stored.missing, false);
}

void SetPlainNumberPiecesForTest(bool on) {
    PlainNumberPieces = on;
}

void ShowPutSeries(const put_series_result& result, const target_node& target) {
    if (!result.failure.empty()) OutputLine(result.failure);
    if (result.refused) {
        OutputTargetEntry(target);
        EndOutputLine();
    }
}

}  // namespace quorin
