// The commands that specify an equation: see equation_commands.h.
#include "estim/equation_commands.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Specifies and changes the equation held in EquationUnit.workspace, and writes metrics straight
// to a bank. Each public command hands a body to RunGroupCommand, which reads the options,
// refreshes the workspace and passes the body a copy of the settings. The bodies then read tokens
// from the scanner in a fixed order, and a failure is carried in CommandStatus, so the steps are
// guarded by Ok() instead of by return values. EQUATION starts from a reset workspace, while ADD,
// DROP, NORMALIZE and IMPOSE work on the present one and load an equation when it is empty. DROP
// by position and IMPOSE both number coefficients in the order CoefficientPlaces gives.
bool LeftSideLeftOut(std::uint8_t kind) {
    return kind == TokEndLine || kind == TokEndCommand || kind == TokEquals || kind == TokComma ||
           kind == TokReadFailed;
}

// RunEquation asks LeftSideLeftOut first, so a token kind found in neither list is reported as
// BADEXPRS.
bool BeginsLeftSide(std::uint8_t kind) {
    return kind == TokInteger || kind == TokReal || kind == TokWord || kind == TokQualified ||
           kind == TokNameNumber || kind == TokMinus || kind == TokLParen;
}

// A comma or the end of the line means there is no item list, and RunEquation goes straight on to
// the AR and MA keys. The equals sign is optional: the answer is true with or without it.
bool RightSideFollows() {
    EnsureToken();
    if (tokenBuffer.kind == TokEndCommand || tokenBuffer.kind == TokEndLine) return false;
    bool comma = false;
    AcceptSymbol(',', comma);
    if (comma) return false;
    bool equals = false;
    AcceptSymbol('=', equals);
    return true;
}

// Looks at the raw scanner character, and only when no token is buffered. An operator or bracket
// right after the name, such as "(", gives MISSOBJT. RunEquation calls this before it resets the
// workspace, so a refused name does not cost the equation already there.
bool ObjectNameEndsCleanly() {
    if (tokenBuffer.kind != TokNone) return true;
    switch (Scanner.current) {
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '/':
        case '<':
        case '>':
        case '?':
        case '[':
        case '\\':
        case ']':
            ReportCommandError("MISSOBJT");
            return false;
        default:
            return true;
    }
}

namespace {

constexpr std::int32_t ItemLimit = TermLimit;

// The order is tied to the flags array in ReadItems: CONSTANT is slot 1 and SEASONAL slot 2.
const Key8 ItemChoices[] = {MakeKey8("VARIABLE"), MakeKey8("CONSTANT"), MakeKey8("SEASONAL")};

bool Ok() {
    return CommandStatus == 1;
}

// What a command of the group goes by once it has read its options.
struct equation_group_settings {
    equation_group_options_type options;
    Name16 equation_version;  // the session's, for an equation named without one
    Name16 metric_version;    // and for a metric
};

// Expression terms compiled again, so that an item typed like one of them finds it.
void CompileWorkspaceTerms(std::vector<equation_term_type>& terms) {
    // Plain names need no code, and a term without text has nothing to compile. Terms that already
    // hold code are skipped, so nothing is compiled twice.
    for (equation_term_type& term : terms) {
        if (!Ok()) return;
        if (term.plain_name != 0 || term.text.empty() || term.code != nullptr) continue;
        CompileExpressionText(term.code, StringToText(term.text),
                              static_cast<std::int16_t>(term.first_lag),
                              static_cast<std::int16_t>(term.last_lag));
    }
}

// Right-hand-side items while the list goes on; flag words set or clear the flags.
void ReadItems(std::vector<equation_term_type>& terms, bool adding, bool& constant,
               bool& seasonal) {
    // The flags start from the caller's values and are copied back at the end, so a list that
    // names neither CONSTANT nor SEASONAL leaves both as they were. Slot 0 belongs to VARIABLE and
    // is not read back.
    bool flags[3] = {false, constant, seasonal};
    std::int32_t count = 0;
    // An item is read before the first test for the end of the list, so callers check
    // AtLineOrCommandEnd before they come here.
    while (Ok()) {
        std::int32_t index = -1;
        ReadTermOption(MakeKey8("RHSVBLE"), ItemChoices, 3, flags, adding, terms, adding, index);
        ++count;
        if (!Ok() || MoreItems(MakeKey8("VBLES"), count, ItemLimit) != 0) break;
    }
    constant = flags[1];
    seasonal = flags[2];
}

// The AR key is asked for once and before the MA key. Both sets are changed in place: RunEquation
// passes emptied sets, ChangeTerms the workspace's own.
void ReadArmaItems(lag_set_type& ar, lag_set_type& ma, bool adding) {
    bool ar_given = false;
    ReadYesNoOption(MakeKey8("AR"), ar_given, false);
    if (ar_given && Ok()) ReadArmaLags(ar, adding, false);
    bool ma_given = false;
    ReadYesNoOption(MakeKey8("MA"), ma_given, false);
    // The MA lags DROP removes are read with the AR keys.
    if (ma_given && Ok()) ReadArmaLags(ma, adding, adding);
}

// A workspace changed by a command: restrictions and the fit no longer apply.
void MarkChanged() {
    // Restriction weights are stored by coefficient position, so they would point at other
    // coefficients once terms or lags change. Setting the counts to 0 is enough to retire the
    // rows, since RunImpose blanks a row before it fills it.
    equation_workspace_type& w = EquationUnit.workspace;
    w.state = WorkspaceChanged;
    w.fit_status = FitMethod::Specified;
    w.restriction_count = 0;
    w.prior_count = 0;
}

// Every command of the group: its own options read, the workspace refreshed and the settings
// handed to the command's body. The group's options, and the session's versions they may set,
// are put back when the command ends, whatever happened.
void RunGroupCommand(const std::function<void(const equation_group_settings&)>& body) {
    // These guards must stand before ParseCommandOptions, which may change what they save. Their
    // destructors put the values back on each way out, including the early return.
    const scoped_restore<equation_group_options_type> options(EquationUnit.options);
    Name16& equation_version = Settings.session.default_versions[ObjectTypeEquation];
    Name16& metric_version = Settings.session.default_versions[ObjectTypeMetric];
    const scoped_restore<Name16> equation_version_kept(equation_version);
    const scoped_restore<Name16> metric_version_kept(metric_version);
    ParseCommandOptions();
    if (!Ok()) return;
    RefreshEquationWorkspace();
    // Built after the options are read, so the body sees this command's options and versions, not
    // the ones that will be restored.
    body(equation_group_settings{EquationUnit.options, equation_version, metric_version});
}

// Loads only into an empty workspace, so pending changes are not overwritten. A failed load shows
// only in CommandStatus, which the caller has to test.
void LoadWhenEmpty() {
    if (Ok() && EquationUnit.workspace.state == WorkspaceEmpty) LoadEquation();
}

std::string Count(std::int32_t n) {
    return std::to_string(n);
}

// Where each coefficient of the workspace comes from, in coefficient order.
struct coefficient_place {
    enum Kind : std::uint8_t { Lag, Constant, Season, Ar, Ma } kind = Lag;
    std::int32_t term = 0;
    std::int32_t number = 0;  // the lag or the season
};

// The order here defines what a position means. Lag 0 of the first term is the left side itself
// and gets no place. For example, a first term with lags 0 and 1, a second with lags 0 and 1, a
// constant and AR lag 1 give five places: lag 1 of the first term, lags 0 and 1 of the second, the
// constant, then AR 1.
std::vector<coefficient_place> CoefficientPlaces(const equation_workspace_type& w) {
    std::vector<coefficient_place> places;
    for (std::size_t i = 0; i < w.terms.size(); ++i)
        for (std::int32_t j = NextLag(w.terms[i].lags, i == 0 ? 1 : 0); j >= 0;
             j = NextLag(w.terms[i].lags, j + 1))
            places.push_back({coefficient_place::Lag, static_cast<std::int32_t>(i), j});
    if (w.constant) places.push_back({coefficient_place::Constant, 0, 0});
    if (w.seasonal) {
        const std::int32_t s = PeriodsPerYearOf(Settings.session.frequency_code);
        // Season 1 has no coefficient of its own: four periods a year give places for seasons 2, 3
        // and 4, and one period a year gives none.
        for (std::int32_t j = 2; j <= s; ++j)
            places.push_back({coefficient_place::Season, 0, j});
    }
    for (std::int32_t j = NextLag(w.ar_lags, 0); j >= 0; j = NextLag(w.ar_lags, j + 1))
        places.push_back({coefficient_place::Ar, 0, j});
    for (std::int32_t j = NextLag(w.ma_lags, 0); j >= 0; j = NextLag(w.ma_lags, j + 1))
        places.push_back({coefficient_place::Ma, 0, j});
    return places;
}

// Terms from the second on that kept no lag disappear; the others span what they kept.
void TidyTerms(std::vector<equation_term_type>& terms) {
    // Runs from the last term down to index 1, so an erase shifts only terms already visited and
    // the left side at index 0 is not touched. With an empty or one-term list the body does not
    // run.
    for (std::size_t i = terms.size(); i-- > 1;) {
        equation_term_type& term = terms[i];
        std::int32_t first = -1, last = -1;
        for (std::int32_t j = 0; j <= LagSetTop; ++j) {
            if (!LagIsSet(term.lags, j)) continue;
            if (first < 0) first = j;
            last = j;
        }
        if (first < 0) {
            terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The span may cover gaps: kept lags 1 and 4 give first 1 and last 4, and the lag set
        // still tells that 2 and 3 are out.
        term.first_lag = first;
        term.last_lag = last;
    }
}

// DROP VARIABLE: coefficients removed by their positions.
void DropPositions(equation_workspace_type& w) {
    // Taken once, so numbers do not shift while positions are being read: dropping 1 and 2 removes
    // the first two places as they stood. ChangeTerms has already handled the AR and MA keys by
    // now, so lags dropped through them are no longer counted.
    const std::vector<coefficient_place> places = CoefficientPlaces(w);
    std::vector<bool> marked(places.size(), false);
    while (Ok()) {
        std::int32_t from = 0, to = 0;
        ReadIntegerOption(MakeKey8("FROM"), from, 1, 1, 99);
        // FROM serves as both the default and the lower bound of TO, so a single position can be
        // given without TO.
        ReadIntegerOption(MakeKey8("TO"), to, from, from, 99);
        if (!Ok()) return;
        // Positions count from 1, and this check keeps the index p - 1 below inside the marked
        // vector.
        if (to > static_cast<std::int32_t>(places.size())) {
            ReportCommandError("BADPOSIT");
            return;
        }
        for (std::int32_t p = from; p <= to; ++p)
            marked[static_cast<std::size_t>(p - 1)] = true;
        bool comma = false;
        AcceptSymbol(',', comma);
        if (!comma) break;
    }
    // The workspace keeps one seasonal flag for all seasons, so they can only go together. With
    // four periods a year there are three season places, and marking just two of them gives
    // DROPSEAS before anything has been removed.
    std::int32_t seasons = 0, seasons_marked = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].kind != coefficient_place::Season) continue;
        ++seasons;
        if (marked[i]) ++seasons_marked;
    }
    if (seasons_marked != 0 && seasons_marked != seasons) {
        ReportCommandError("DROPSEAS");
        return;
    }
    // Only lag bits and flags are cleared here. A term left without lags stays in the list until
    // TidyTerms runs, which keeps the term indexes in places valid throughout the loop.
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!marked[i]) continue;
        const coefficient_place& p = places[i];
        switch (p.kind) {
            case coefficient_place::Lag:
                SetLag(w.terms[static_cast<std::size_t>(p.term)].lags, p.number, false);
                break;
            case coefficient_place::Constant:
                w.constant = false;
                break;
            case coefficient_place::Season:
                w.seasonal = false;
                break;
            case coefficient_place::Ar:
                SetLag(w.ar_lags, p.number, false);
                break;
            case coefficient_place::Ma:
                SetLag(w.ma_lags, p.number, false);
                break;
        }
    }
}

// The line that names a coefficient asked for: its key and number, and its value when it
// has one.
void ShowCoefficientPrompt(const coefficient_place& place, double existing) {
    std::string line;
    switch (place.kind) {
        case coefficient_place::Lag:
            line = " LAG " + Count(place.number);
            break;
        case coefficient_place::Constant:
            line = " CONSTANT";
            break;
        case coefficient_place::Season:
            line = " SEASON " + Count(place.number);
            break;
        case coefficient_place::Ar:
            line = " AR_COEF " + Count(place.number);
            break;
        case coefficient_place::Ma:
            line = " MA_COEF " + Count(place.number);
            break;
    }
    OutputString(line);
    // NA marks a coefficient without a value, and then only its name is shown. If the number
    // cannot be formatted, ten asterisks take its place.
    if (existing != NA) {
        std::string text;
        bool ok = false;
        FormatRealFixed(10, 4, text, ok, existing);
        OutputString(" Existing value: ");
        OutputString(ok ? text : std::string(10, '*'));
    }
    EndOutputLine();
}

// Reads name, caption, left side, items and AR and MA lags in that order, then builds the work
// record. Unlike ChangeTerms it takes no backup, so a failure after the reset does not bring the
// earlier equation back.
void RunEquation(const equation_group_settings& settings) {
    object_name_type name;
    ReadObjectNameOption(MakeKey8("EQNAME"), name, true);
    if (!Ok()) return;
    if (!ObjectNameEndsCleanly()) return;
    // A second EQUATION of the run replaces the workspace.
    ResetEquationWorkspace();
    equation_workspace_type& w = EquationUnit.workspace;
    w.bank = name.no_bank != 0 ? BlankName16 : name.bank;
    w.name = name.name;
    w.version = IsBlankName(name.version) ? settings.equation_version : name.version;
    w.lhs_name = name.name;
    w.normalized = false;
    text_type caption = nullptr;
    ReadTextOption(MakeKey8("CAPTION"), caption);
    if (!Ok()) return;
    if (caption != nullptr) w.caption = TextToString(caption);

    // NORHS in place of the left side: the equation's own series and nothing else.
    bool norhs = false;
    ReadYesNoOption(MakeKey8("NORHS"), norhs, false);
    if (!Ok()) return;
    EnsureToken();
    const std::uint8_t kind = tokenBuffer.kind;
    const bool left_ends = norhs || LeftSideLeftOut(kind);
    if (!left_ends && !BeginsLeftSide(kind)) {
        ReportCommandError("BADEXPRS");
        return;
    }
    // With no left side given, the equation's own name becomes the first term, so the terms list
    // still starts with a left side.
    if (left_ends) {
        NewTerm(w.terms, std::string(TrimRightName(name.name)), nullptr);
        w.terms.back().first_lag = 0;
    } else {
        std::int32_t index = -1;
        ReadTermOption(MakeKey8("LHSVBLE"), nullptr, 0, nullptr, true, w.terms, true, index);
        if (!Ok()) return;
        if (w.terms.empty()) {
            ReportCommandError("BADEXPRS");
            return;
        }
        // A plain series gives the left side its name. An expression has no single name, so the
        // equation is marked normalized and the name left blank.
        if (w.terms.front().plain_name != 0) {
            w.lhs_name = w.terms.front().name;
        } else {
            w.normalized = true;
            w.lhs_name = BlankName16;
        }
    }

    const bool items = RightSideFollows();
    // The options only give the starting values: CONSTANT or SEASONAL among the items can still
    // change them.
    w.constant = settings.options.equation.CONSTANT;
    w.seasonal = settings.options.equation.SEASONAL;
    // NORHS may also stand after the left side. It is asked for here only if it was not given
    // earlier, and it suppresses the item list but not the AR and MA keys.
    if (items && !norhs) ReadYesNoOption(MakeKey8("NORHS"), norhs, false);
    if (items && !norhs && Ok() && !AtLineOrCommandEnd())
        ReadItems(w.terms, true, w.constant, w.seasonal);
    w.ar_lags = lag_set_type{};
    w.ma_lags = lag_set_type{};
    if (Ok()) ReadArmaItems(w.ar_lags, w.ma_lags, true);
    if (!Ok()) return;
    ExpectEndOfCommand();
    // The state and autofit are set only after the record has been built without error.
    BuildEquationWorkRecord();
    if (!Ok()) return;
    MarkChanged();
    w.autofit = settings.options.equation.AUTOFIT;
}

// Collects the metric in local variables and writes it to its bank target, so the workspace keeps
// its equation and only its autofit setting changes. The whole command is read and checked before
// the write begins.
void RunMetric(const equation_group_settings& settings) {
    object_name_type name;
    ReadObjectNameOption(MakeKey8("METRIC"), name, true);
    if (!Ok()) return;
    const Name16 version = IsBlankName(name.version) ? settings.metric_version : name.version;
    target_node* node = nullptr;
    AddTarget(name.no_bank != 0 ? BlankName16 : name.bank, name.name, version, node, false, false,
              ObjectTypeMetric);
    if (!Ok() || node == nullptr) return;
    text_type caption = nullptr;
    ReadTextOption(MakeKey8("CAPTION"), caption);
    bool equals = false;
    AcceptSymbol('=', equals);
    if (!Ok()) return;
    equation_head_type metric;
    metric.frequency = Settings.session.frequency_code;
    metric.constant = settings.options.metric.CONSTANT;
    metric.seasonal = settings.options.metric.SEASONAL;
    std::vector<equation_term_type> terms;
    if (!AtLineOrCommandEnd()) ReadItems(terms, true, metric.constant, metric.seasonal);
    if (!Ok()) return;
    ExpectEndOfCommand();
    if (!Ok()) return;
    for (const equation_term_type& term : terms)
        metric.terms.push_back(StoreTerm(term));
    metric.term_count = static_cast<std::uint8_t>(metric.terms.size());
    // The target must be located and the refusal of external ones tested before BeginObjectWrite,
    // so that a refused metric writes nothing.
    LocateTarget(*node);
    if (!Ok() || RefuseIfExternal(*node, MakeKey8("EXTWMETR"))) return;
    BeginObjectWrite(*node, caption != nullptr ? TextToString(caption) : std::string());
    WriteMetricBody(metric);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
    EquationUnit.workspace.autofit = settings.options.metric.AUTOFIT;
}

// ADD and DROP: the lags, flags and items of the command added or removed.
void ChangeTerms(const equation_group_settings& settings, bool adding) {
    LoadWhenEmpty();
    if (!Ok()) return;
    equation_workspace_type& w = EquationUnit.workspace;
    // Taken before the first change, because the AR and MA lags, positions and items below all
    // edit the workspace in place.
    BackupEquationTerms();
    CompileWorkspaceTerms(w.terms);
    ReadArmaItems(w.ar_lags, w.ma_lags, adding);
    if (!adding && Ok()) {
        // Removal by position is offered to DROP only. It comes before the item list, so positions
        // are not affected by variables dropped by name in the same command.
        bool variable = false;
        ReadYesNoOption(MakeKey8("VARIABLE"), variable, false);
        if (variable && Ok()) DropPositions(w);
    }
    if (Ok() && !AtLineOrCommandEnd()) ReadItems(w.terms, adding, w.constant, w.seasonal);
    if (Ok()) ExpectEndOfCommand();
    // Has to wait until both kinds of removal are done, and must come before the build so that the
    // record holds no term without lags.
    if (Ok() && !adding) TidyTerms(w.terms);
    BuildEquationWorkRecord();
    // This one test catches a failure in any step since the backup, whether in reading or in
    // building, and the terms are put back as a whole.
    if (!Ok()) {
        RestoreEquationTerms();
        return;
    }
    MarkChanged();
    w.autofit = adding ? settings.options.add_autofit : settings.options.drop_autofit;
}

// Reads a name and an expression and touches the workspace only after the command has ended
// cleanly. The terms do not change, so the restrictions and the fit status stay, unlike after
// MarkChanged.
void RunNormalize(const equation_group_settings& /*settings*/) {
    LoadWhenEmpty();
    Name16 name = BlankName16;
    ReadName16Option(MakeKey8("LHS"), name, true);
    if (!Ok()) return;
    bool equals = false;
    AcceptSymbol('=', equals);
    if (!Ok()) return;
    // Text after the name without an equals sign is an error. A bare end of line is let through,
    // and the expression reader deals with it.
    if (!equals && !AtLineOrCommandEnd()) {
        ReportCommandError("NOEQUALS");
        return;
    }
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    std::string text;
    {
        // The recorder lives only in this block, so it captures the text of the expression and is
        // gone before the end of the command is read.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(MakeKey8("NORMALIZ"), code, quoted, 0, 0);
        text = recorder.Text();
    }
    if (!Ok()) return;
    if (code == nullptr) {
        ReportCommandError("BADEXPRS");
        return;
    }
    ExpectEndOfCommand();
    if (!Ok()) return;
    equation_workspace_type& w = EquationUnit.workspace;
    w.lhs_name = name;
    w.normalized = true;
    w.normalization = text;
    w.state = WorkspaceChanged;
}

// Has three outcomes. With no values it clears the restrictions; with a value or MISSING for every
// place and no sum it sets the coefficients; with a sum it adds a restriction, whose values are
// the weights. For two places, "1, 1" sets both coefficients to 1, while "1, 1, 1" requires them
// to add up to 1.
void RunImpose(const equation_group_settings& /*settings*/) {
    LoadWhenEmpty();
    if (!Ok()) return;
    equation_workspace_type& w = EquationUnit.workspace;
    EnsureToken();
    if (tokenBuffer.kind == TokEndCommand || tokenBuffer.kind == TokReadFailed) {
        ExpectEndOfCommand();
        if (!Ok()) return;
        // The restriction count includes the priors: five rows of which two are priors are
        // reported as 3 linear restrictions and 2 priors.
        std::string line =
            "    Clearing " + Count(w.restriction_count - w.prior_count) + " linear restrictions";
        if (w.prior_count > 0) line += " and " + Count(w.prior_count) + " priors";
        OutputLine(line);
        w.restriction_count = 0;
        w.prior_count = 0;
        w.state = WorkspaceChanged;
        return;
    }
    const std::vector<coefficient_place> places = CoefficientPlaces(w);
    // The structural coefficients start at this index, so position i is found at offset + i in
    // both the coefficients and the weights.
    const std::int32_t offset = w.matrix_parameters;
    std::vector<double> values(places.size(), NA);
    // Every place holds a value or the word MISSING: the coefficients are set, none left out.
    bool all_given = true;
    bool any_weight = false;  // a place of the restriction holds a weight other than 0
    bool prompting = false;
    for (std::size_t i = 0; i < places.size() && Ok(); ++i) {
        EnsureToken();
        // A line that ends while the command goes on switches to prompting. The heading is printed
        // once, then each place is named when its turn comes without a value on the line.
        if (tokenBuffer.kind == TokEndLine && CommandLoop.command_ended == 0) {
            // Asked for one by one: each coefficient named, with what it holds now.
            if (!prompting) OutputLine(" Structural coefficients");
            prompting = true;
            ShowCoefficientPrompt(places[i], w.coefficients[static_cast<std::size_t>(offset) + i]);
            ReadOptionToken(MakeKey8("VALUE"));
        }
        bool missing = false;
        ReadYesNoOption(MakeKey8("MISSING"), missing, false);
        // MISSING leaves NA in the slot just as an omitted value does, but only the omission
        // clears all_given. That difference decides below whether the coefficients can be set
        // without a sum.
        if (!missing) ReadRealOption(MakeKey8("VALUE"), values[i], NA, -NA, NA);
        if (!Ok()) return;
        if (values[i] == NA && !missing) all_given = false;
        if (values[i] != NA && values[i] != 0.0) any_weight = true;
        bool comma = false;
        AcceptSymbol(',', comma);
    }
    if (!Ok()) return;
    double sum = NA;
    EnsureToken();
    const bool ends = tokenBuffer.kind == TokEndCommand || tokenBuffer.kind == TokReadFailed;
    if (!ends) ReadRealOption(MakeKey8("SUM"), sum, NA, -NA, NA);
    if (!Ok()) return;
    if (!all_given && sum == NA) {
        // A restriction without its right-hand side could never be applied.
        ReportCommandError("IMPNOSUM");
        return;
    }
    if (all_given && sum == NA) {
        ExpectEndOfCommand();
        if (!Ok()) return;
        // Places given as MISSING are written as NA, which wipes the value they held. The t-values
        // are cleared too, since they belonged to the earlier coefficients.
        for (std::size_t i = 0; i < values.size(); ++i)
            w.coefficients[static_cast<std::size_t>(offset) + i] = values[i];
        w.fit_status = FitMethod::Imposed;
        w.t_values.fill(NA);
        w.state = WorkspaceChanged;
        return;
    }
    // A tightness of 0, the default, makes a linear restriction. A value other than 0 makes the
    // row a prior, counted in prior_count as well.
    double tightness = 0.0;
    ReadRealOption(MakeKey8("TIGHTNES"), tightness, 0.0, 0.0, 1e38);
    if (!Ok()) return;
    ExpectEndOfCommand();
    if (!Ok()) return;
    // AR and MA places come last in the order, so this count is also the offset of the slot just
    // after the coefficients a restriction may use. A value for an AR or MA place is refused even
    // if it is 0.
    std::int32_t plain = 0;  // coefficients that are neither AR nor MA
    for (std::size_t i = 0; i < places.size(); ++i) {
        const bool arma =
            places[i].kind == coefficient_place::Ar || places[i].kind == coefficient_place::Ma;
        if (!arma) ++plain;
        if (arma && values[i] != NA) {
            ReportCommandError("IMPBAD");
            return;
        }
    }
    // Weights that are all 0 or not given would restrict nothing, whatever the sum.
    if (!any_weight) {
        ReportCommandError("IMPNOSUM");
        return;
    }
    if (w.restriction_count >= RestrictionLimit) {
        ReportCommandError("IMP2MANY");
        return;
    }
    restriction_type& row = w.restrictions[static_cast<std::size_t>(w.restriction_count)];
    // The slot may still hold an earlier restriction, because clearing resets only the counts.
    // Weights not given now keep their blank value.
    row = restriction_type{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t place = static_cast<std::size_t>(offset) + i;
        if (values[i] == NA || place >= static_cast<std::size_t>(CoefficientLimit)) continue;
        row.weights[place] = values[i];
        // The weight also goes into the coefficient, so a later prompt shows it as the existing
        // value.
        w.coefficients[place] = values[i];
    }
    // The sum goes right after the last coefficient that is neither AR nor MA: with offset 0 and
    // three such coefficients it is weights[3]. The minimum caps the index at CoefficientLimit.
    row.weights[static_cast<std::size_t>(std::min(offset + plain, CoefficientLimit))] = sum;
    row.tightness = tightness;
    ++w.restriction_count;
    if (tightness != 0.0) ++w.prior_count;
    // A new restriction makes the earlier fit out of date, so its statistics are blanked and only
    // the session's sample period is filled in.
    w.statistics = fit_statistics_type{};
    w.statistics.first_period = Settings.session.first_period;
    w.statistics.last_period = Settings.session.last_period;
    w.fit_status = FitMethod::Specified;
    std::string line =
        "    " + Count(w.restriction_count - w.prior_count) + " Linear restrictions ";
    if (w.prior_count > 0) line += "and " + Count(w.prior_count) + " priors ";
    line += "now active";
    OutputLine(line);
    w.t_values.fill(NA);
    w.state = WorkspaceChanged;
}

}  // namespace

void EquationCommand() {
    RunGroupCommand(RunEquation);
}

void MetricCommand() {
    RunGroupCommand(RunMetric);
}

void AddCommand() {
    RunGroupCommand([](const equation_group_settings& settings) { ChangeTerms(settings, true); });
}

// Shares ChangeTerms with ADD. Passing false turns on removal by position and the tidying of
// emptied terms, and selects DROP's own autofit option.
void DropCommand() {
    RunGroupCommand([](const equation_group_settings& settings) { ChangeTerms(settings, false); });
}

void NormalizeEquationCommand() {
    RunGroupCommand(RunNormalize);
}

void ImposeCommand() {
    RunGroupCommand(RunImpose);
}

}  // namespace quorin
