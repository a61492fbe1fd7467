// The equation workspace and its services: see equation_workspace.h.
#include "estim/equation_workspace.h"

#include <algorithm>

#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/session.h"
#include "kernel/settings.h"

namespace quorin {

// Keeps the equation under work between commands in one global unit that holds the options and the
// workspace. Loading reads a bank object into a stored head and body and turns these into the
// workspace; saving goes the opposite way, and both find the object through EquationTarget. Before
// a fit, the workspace's terms and lag sets are handed to CountFitCoefficients, which fills the
// work record. Failure travels through CommandStatus: loading, saving and building do nothing once
// it is 0. The workspace remembers the session range, names and default version it was made for,
// so that a refresh can tell what has changed.
equation_unit_type EquationUnit;

namespace {

// Bank, name and version must all agree, so a change of version alone makes it another object.
bool SameName(const object_name_type& a, const object_name_type& b) {
    return a.bank == b.bank && a.name == b.name && a.version == b.version;
}

// Returns a reference to the session's own entry, not a copy: the VERSION setting below is bound
// to it, and the workspace compares itself with it when refreshed.
Name16& EquationDefaultVersion() {
    return Settings.session.default_versions[ObjectTypeEquation];
}

// Clears the statistics but sets their periods to the session's range, so that a workspace without
// a fit still carries a valid range.
void ResetStatistics(fit_statistics_type& statistics) {
    statistics = fit_statistics_type{};
    statistics.first_period = Settings.session.first_period;
    statistics.last_period = Settings.session.last_period;
}

// Counts the set lags from from to top, both included. NextLag gives -1 when no lag is left, so j
// >= 0 ends the loop. For the lags 0, 1 and 3, counting from 1 gives 2.
std::int32_t CountSet(const lag_set_type& set, std::int32_t from, std::int32_t top) {
    std::int32_t count = 0;
    for (std::int32_t j = NextLag(set, from); j >= 0 && j <= top; j = NextLag(set, j + 1))
        ++count;
    return count;
}

// The lags of the set in order, after those the list holds.
void AppendLags(std::vector<std::int16_t>& lags, const lag_set_type& set) {
    // NextLag jumps from one set lag to the next, so the list comes out ascending without
    // duplicates from this set. After lag 103 the search from 104 gives -1 and ends the loop.
    for (std::int32_t j = NextLag(set, 0); j >= 0; j = NextLag(set, j + 1))
        lags.push_back(static_cast<std::int16_t>(j));
}

// The way back from AppendLags. A lag listed twice sets the same bit, and lags outside 0 to 103
// are ignored by SetLag, so the order and quality of a stored list do not matter.
lag_set_type LagSet(const std::vector<std::int16_t>& lags) {
    lag_set_type set{};
    for (std::int16_t lag : lags)
        SetLag(set, lag, true);
    return set;
}

// The seasonal dummies of the session's frequency.
std::int32_t SeasonalCount() {
    // One fewer than the periods of a year: 12 periods give 11 dummies, and a yearly frequency
    // gives 0. The lower bound keeps the count from turning negative.
    return std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0);
}

}  // namespace

// ---- Options ------------------------------------------------------------------------------

void DefineEquationOptions(settings_request_type& request) {
    equation_options_type& o = EquationUnit.options.equation;
    SettingBool(request, MakeKey8("CONSTANT"), o.CONSTANT, true);
    SettingBool(request, MakeKey8("SEASONAL"), o.SEASONAL, false);
    SettingBool(request, MakeKey8("AUTOFIT"), o.AUTOFIT, true);
    // Has to stand before the equation name: the unnamed default below takes its version from the
    // entry this setting is bound to.
    SettingVersion(request, MakeKey8("VERSION"), EquationDefaultVersion(), MakeName16("NULL"));
    // Unnamed, the equation name stands at the session's version.
    object_name_type unnamed;
    unnamed.version = EquationDefaultVersion();
    SettingObjectName(request, MakeKey8("EQNNAME"), o.EQNNAME, unnamed, ObjectTypeEquation);
    // A blank equation name takes the session's version.
    if (IsBlankName(o.EQNNAME.name)) o.EQNNAME.version = EquationDefaultVersion();
}

// Differs from the equation's options in two defaults: AUTOFIT is off, and an unnamed metric gets
// no version filled in.
void DefineMetricOptions(settings_request_type& request) {
    metric_options_type& o = EquationUnit.options.metric;
    SettingBool(request, MakeKey8("CONSTANT"), o.CONSTANT, true);
    SettingBool(request, MakeKey8("SEASONAL"), o.SEASONAL, false);
    SettingBool(request, MakeKey8("AUTOFIT"), o.AUTOFIT, false);
    SettingVersion(request, MakeKey8("VERSION"),
                   Settings.session.default_versions[ObjectTypeMetric], MakeName16("NULL"));
    SettingObjectName(request, MakeKey8("NAME"), o.NAME, object_name_type{}, ObjectTypeMetric);
}

// Adding terms has an AUTOFIT of its own, apart from the equation's and from the one for dropping
// terms, so setting one leaves the others alone.
void DefineAddOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("AUTOFIT"), EquationUnit.options.add_autofit, false);
}

void DefineDropOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("AUTOFIT"), EquationUnit.options.drop_autofit, false);
}

void DefineTestOptions(settings_request_type& request) {
    test_options_type& o = EquationUnit.options.test;
    SettingBool(request, MakeKey8("ZERO"), o.ZERO, false);
    SettingInteger(request, MakeKey8("FREEDOM"), o.FREEDOM, 5, 0, 32767);
}

// Runs the same definitions with the kind RequestDefaults, so the default values are written down
// in one place. This works on the options; the workspace takes up a changed name when it is next
// reset or refreshed.
void ResetEquationOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineEquationOptions(request);
    DefineMetricOptions(request);
    DefineAddOptions(request);
    DefineDropOptions(request);
    DefineTestOptions(request);
}

// ---- Statistics and terms as stored --------------------------------------------------------

stored_fit_statistics StoreFitStatistics(const fit_statistics_type& s) {
    stored_fit_statistics out;
    out.periods = {s.first_period, s.last_period};
    // The values are stored by position, and LoadFitStatistics reads them back by the same index.
    // Moving one here without moving it there would exchange two statistics in records already
    // saved. The first reserved real stands last, after the second and third.
    out.reals = {s.ssr,
                 s.std_error,
                 s.lhs_mean,
                 s.residual_mean,
                 s.r2,
                 s.adjusted_r2,
                 s.f,
                 s.percent_rmse,
                 s.dw1,
                 s.dws,
                 s.chi,
                 s.reserved_real2,
                 s.reserved_real3,
                 s.reserved_real1};
    // Counts are stored in 16 bits. Clamping turns 40000 into 32767, where a bare cast would make
    // it a negative number.
    auto narrow = [](std::int32_t v) {
        return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
    };
    out.counts = {narrow(s.f_numerator_df),  narrow(s.f_denominator_df), narrow(s.chi_df),
                  narrow(s.reserved_count1), narrow(s.reserved_count2),  narrow(s.missing)};
    return out;
}

// Mirrors the order in StoreFitStatistics index by index. A count that was clamped on saving comes
// back as the clamped value.
fit_statistics_type LoadFitStatistics(const stored_fit_statistics& in) {
    fit_statistics_type s;
    s.first_period = in.periods[0];
    s.last_period = in.periods[1];
    s.ssr = in.reals[0];
    s.std_error = in.reals[1];
    s.lhs_mean = in.reals[2];
    s.residual_mean = in.reals[3];
    s.r2 = in.reals[4];
    s.adjusted_r2 = in.reals[5];
    s.f = in.reals[6];
    s.percent_rmse = in.reals[7];
    s.dw1 = in.reals[8];
    s.dws = in.reals[9];
    s.chi = in.reals[10];
    s.reserved_real2 = in.reals[11];
    s.reserved_real3 = in.reals[12];
    s.reserved_real1 = in.reals[13];
    s.f_numerator_df = in.counts[0];
    s.f_denominator_df = in.counts[1];
    s.chi_df = in.counts[2];
    s.reserved_count1 = in.counts[3];
    s.reserved_count2 = in.counts[4];
    s.missing = in.counts[5];
    return s;
}

equation_term StoreTerm(const equation_term_type& term) {
    equation_term out;
    StoreTermInto(term, out);
    return out;
}

void StoreTermInto(const equation_term_type& term, equation_term& out) {
    // The fields below are written selectively: a name or an expression, and the polynomial
    // settings only when there are some. The lags are appended to the list. Without the reset, a
    // reused entry would keep parts of the term it held before.
    ResetKeepingRoom(out);
    out.plain = term.plain_name != 0;
    if (out.plain) {
        out.name = term.name;
    } else {
        out.expression.assign(term.text);
    }
    // The stored fields are single bytes, so the values are held within 0 to 255; the lag sets
    // themselves end at 103.
    out.first_lag = static_cast<std::uint8_t>(std::clamp<std::int32_t>(term.first_lag, 0, 255));
    out.last_lag = static_cast<std::uint8_t>(std::clamp<std::int32_t>(term.last_lag, 0, 255));
    AppendLags(out.lags, term.lags);
    if (term.pdl.flag != 0) {
        out.polynomial = true;
        out.degree = static_cast<std::uint8_t>(term.pdl.degree);
        out.from = static_cast<std::uint8_t>(term.pdl.from);
        out.to = static_cast<std::uint8_t>(term.pdl.to);
        out.near_end = term.pdl.near_end != 0;
        out.far_end = term.pdl.far_end != 0;
        out.end_weight = term.pdl.weight;
        out.sum = term.pdl.sum;
        // The term's two weights go to separate stored fields: weight belongs to the end
        // constraints, weight_again to the sum.
        out.sum_weight = term.pdl.weight_again;
    }
}

// Builds the term from its defaults. The code and link pointers stay null and the prepared and
// loaded marks stay 0, so a term read from a bank must be prepared again before its series can be
// used. Without a stored polynomial the sum stays NA, meaning no constraint.
equation_term_type LoadTerm(const equation_term& stored) {
    equation_term_type term;
    term.plain_name = stored.plain ? 1 : 0;
    if (stored.plain) {
        term.name = stored.name;
    } else {
        term.text = stored.expression;
    }
    term.first_lag = stored.first_lag;
    term.last_lag = stored.last_lag;
    term.lags = LagSet(stored.lags);
    if (stored.polynomial) {
        term.pdl.flag = 1;
        term.pdl.degree = stored.degree;
        term.pdl.from = stored.from;
        term.pdl.to = stored.to;
        term.pdl.near_end = stored.near_end ? 1 : 0;
        term.pdl.far_end = stored.far_end ? 1 : 0;
        term.pdl.weight = stored.end_weight;
        term.pdl.sum = stored.sum;
        term.pdl.weight_again = stored.sum_weight;
    }
    return term;
}

// The first term is the dependent variable, counted from lag 1 because its lag 0 is the left side.
// With Y at lags 0 and 1, X at 0 to 2, a constant and one AR lag the count is 1 + 3 + 1 + 1 = 6,
// to which the coefficients held in matrices are added. The result is not capped here.
std::int32_t WorkspaceCoefficientCount(const equation_workspace_type& w) {
    std::int32_t count = 0;
    for (std::size_t i = 0; i < w.terms.size(); ++i)
        count += CountSet(w.terms[i].lags, i == 0 ? 1 : 0, LagSetTop);
    if (w.constant) ++count;
    if (w.seasonal) count += SeasonalCount();
    count += CountSet(w.ar_lags, 0, LagSetTop) + CountSet(w.ma_lags, 0, LagSetTop);
    return count + w.matrix_parameters;
}

void WorkspaceToRecord(const equation_workspace_type& w, equation_head_type& head,
                       equation_body_type& body) {
    // Head and body are reused between records, so they are emptied before anything is filled in;
    // the lag lists and coefficients further down are appended.
    ClearEquationKeepingRoom(head, body);
    head.frequency = w.frequency;
    head.fit_status = static_cast<std::int16_t>(FitCode(w.fit_status));
    head.fit_first = w.statistics.first_period;
    head.fit_last = w.statistics.last_period;
    // Terms already there are filled again, each keeping its room.
    head.terms.resize(w.terms.size());
    for (std::size_t i = 0; i < w.terms.size(); ++i)
        StoreTermInto(w.terms[i], head.terms[i]);
    // The dependent variable's own lag 0 is no coefficient.
    if (!head.terms.empty()) std::erase(head.terms[0].lags, std::int16_t{0});
    // Taken after the list has its final size. TermLimit is 15, so the number fits the byte.
    head.term_count = static_cast<std::uint8_t>(head.terms.size());
    head.constant = w.constant;
    head.seasonal = w.seasonal;
    body.lhs_name = w.lhs_name;
    body.normalized = w.normalized;
    body.normalization = w.normalization;
    AppendLags(body.ar_lags, w.ar_lags);
    AppendLags(body.ma_lags, w.ma_lags);
    body.matrix_parameters = static_cast<std::uint8_t>(w.matrix_parameters);
    body.fit_status = head.fit_status;
    // The cap at 50 keeps the loop below within the coefficients the workspace has room for, even
    // when the lags add up to more.
    body.coefficient_count = std::min(WorkspaceCoefficientCount(w), CoefficientLimit);
    // An equation that is specified but not fitted is stored with NA for its coefficients and t
    // values, so that numbers left from an earlier fit are not saved as if they were estimates.
    const bool unfitted = w.fit_status == FitMethod::Specified;
    for (std::int32_t i = 0; i < body.coefficient_count; ++i) {
        body.coefficients.push_back(unfitted ? NA : w.coefficients[static_cast<std::size_t>(i)]);
        body.t_values.push_back(unfitted ? NA : w.t_values[static_cast<std::size_t>(i)]);
    }
    body.statistics = StoreFitStatistics(w.statistics);
    body.settings = EncodeEquationSettings(w.settings);
    body.settings_stored = true;
    // Copies the empty texts too, which keeps each text at its position; loading puts them back by
    // index.
    body.texts.assign(w.texts.begin(), w.texts.end());
    body.text_count = static_cast<std::int32_t>(body.texts.size());
}

// Replaces the terms, estimates, statistics, settings and texts of the workspace. Its bank, name,
// version, caption, date and state are left alone; LoadEquation sets the last three after this
// call.
void RecordToWorkspace(const equation_head_type& head, const equation_body_type& body,
                       equation_workspace_type& w) {
    w.fit_status = FitMethodOf(body.fit_status);
    w.terms.clear();
    w.terms.reserve(head.terms.size());
    for (const equation_term& term : head.terms)
        w.terms.push_back(LoadTerm(term));
    w.constant = head.constant;
    w.seasonal = head.seasonal;
    w.lhs_name = body.lhs_name;
    w.normalized = body.normalized;
    w.normalization = body.normalization;
    w.ar_lags = LagSet(body.ar_lags);
    w.ma_lags = LagSet(body.ma_lags);
    w.matrix_parameters = body.matrix_parameters;
    // Clears the whole arrays first. If the record holds 4 coefficients, entries 4 to 49 are then
    // NA and not those of the equation that was there before.
    w.coefficients.fill(NA);
    w.t_values.fill(NA);
    // The smaller of the stored length and the limit is copied, so a longer list cannot run past
    // the workspace's array.
    std::copy_n(body.coefficients.begin(),
                std::min<std::size_t>(body.coefficients.size(), CoefficientLimit),
                w.coefficients.begin());
    std::copy_n(body.t_values.begin(),
                std::min<std::size_t>(body.t_values.size(), CoefficientLimit), w.t_values.begin());
    // Without statistics in the record, the block gets defaults over the session's range, and the
    // settings below follow the same flag. Both parts are thus replaced in either case.
    if (body.statistics_read) {
        w.statistics = LoadFitStatistics(body.statistics);
    } else {
        ResetStatistics(w.statistics);
    }
    w.settings =
        body.statistics_read ? DecodeEquationSettings(body.settings) : DefaultEquationSettings();
    // Goes by the workspace's number of texts: missing ones become empty, so no old text survives,
    // and surplus ones are left out.
    for (std::size_t i = 0; i < w.texts.size(); ++i)
        w.texts[i] = i < body.texts.size() ? body.texts[i] : std::string();
}

namespace {

// A head and body filled again for each record read or written, kept so that their lists keep
// their room: saving and loading an equation then allocate nothing once the first has sized
// them. Each use fills every field before it reads one.
equation_record_room& RecordRoom() {
    // There is one room for reading and writing alike. A reference to its head or body holds its
    // contents only until the next load or save fills the room again.
    static equation_record_room room;
    return room;
}

}  // namespace

void WriteEquationWorkspace(target_node& target, const equation_workspace_type& workspace) {
    if (CommandStatus == 0) return;
    equation_head_type& head = RecordRoom().head;
    equation_body_type& body = RecordRoom().body;
    // The record is complete before the write of the object begins; the body then goes out and the
    // last block is flushed. Keep this order: the flush has to follow the body.
    WorkspaceToRecord(workspace, head, body);
    BeginObjectWrite(target, workspace.caption);
    WriteEquationBody(head, body);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

// ---- Workspace services --------------------------------------------------------------------

void ResetEquationWorkspace() {
    equation_workspace_type& w = EquationUnit.workspace;
    // The workspace is replaced as a whole below, terms included; the run number is the one value
    // carried over.
    const std::int64_t run = w.run;
    w = equation_workspace_type{};
    w.run = run;
    w.date = Today.packed;
    w.frequency = Settings.session.frequency_code;
    w.first_period = Settings.session.first_period;
    w.last_period = Settings.session.last_period;
    // The name is kept twice. eqnname and metric_name record the options as last seen, for
    // RefreshEquationWorkspace to compare; bank, name and version are what EquationTarget uses to
    // find the object.
    w.eqnname = EquationUnit.options.equation.EQNNAME;
    w.metric_name = EquationUnit.options.metric.NAME;
    w.default_version = EquationDefaultVersion();
    w.bank = w.eqnname.bank;
    w.name = w.eqnname.name;
    w.version = w.eqnname.version;
    // NA marks a coefficient that has no estimate; a zero would read as a result.
    w.coefficients.fill(NA);
    w.t_values.fill(NA);
    w.settings = DefaultEquationSettings();
    ResetStatistics(w.statistics);
}

// Brings the workspace in line with the session, in three grades. A new frequency resets
// everything. A new range or name marks the workspace empty but leaves its terms in place. A new
// default version alone takes a state beyond loaded back to loaded and updates the version.
void RefreshEquationWorkspace() {
    equation_workspace_type& w = EquationUnit.workspace;
    if (w.frequency != Settings.session.frequency_code) {
        ResetEquationWorkspace();
        return;
    }
    const object_name_type& eqnname = EquationUnit.options.equation.EQNNAME;
    const object_name_type& metric = EquationUnit.options.metric.NAME;
    if (w.first_period != Settings.session.first_period ||
        w.last_period != Settings.session.last_period || !SameName(w.eqnname, eqnname) ||
        !SameName(w.metric_name, metric)) {
        w.state = WorkspaceEmpty;
        w.first_period = Settings.session.first_period;
        w.last_period = Settings.session.last_period;
        // After a change of range or metric alone, bank, name and version stay as they are; they
        // are taken from the option only when the option itself has changed.
        if (!SameName(w.eqnname, eqnname)) {
            w.bank = eqnname.bank;
            w.name = eqnname.name;
            w.version = eqnname.version;
        }
        w.eqnname = eqnname;
        w.metric_name = metric;
    }
    if (w.default_version != EquationDefaultVersion()) {
        // An empty workspace must stay empty, also when the block above has just made it so;
        // otherwise it would pass for a loaded equation.
        if (w.state != WorkspaceEmpty) w.state = WorkspaceLoaded;
        w.version = eqnname.version;
        w.default_version = EquationDefaultVersion();
    }
}

// Returns null when the name is blank or the target cannot be added or located. A node that is
// returned need not exist in the bank: a caller that reads must look at found, while one that
// saves can go on with a new object.
target_node* EquationTarget(bool read_only) {
    const equation_workspace_type& w = EquationUnit.workspace;
    if (IsBlankName(w.name)) {
        ReportCommandError("NOEQNAME");
        return nullptr;
    }
    // A blank version means the session's default at this moment; the workspace's own field stays
    // blank.
    const Name16 version = IsBlankName(w.version) ? EquationDefaultVersion() : w.version;
    target_node* node = nullptr;
    AddTarget(w.bank, w.name, version, node, read_only, false, ObjectTypeEquation);
    if (node == nullptr || CommandStatus == 0) return nullptr;
    LocateTarget(*node);
    return CommandStatus == 0 ? nullptr : node;
}

void LoadEquation() {
    if (CommandStatus == 0) return;
    equation_workspace_type& w = EquationUnit.workspace;
    target_node* node = EquationTarget(true);
    if (node == nullptr) return;
    if (node->found == 0) {
        ReportMessage("CANTFIND");
        OutputTargetEntry(*node);
        EndOutputLine();
        CommandStatus = 0;
        return;
    }
    std::string caption;
    std::int32_t date = 0;
    OpenObjectWithLabel(*node, caption, date);
    equation_head_type& head = RecordRoom().head;
    ReadEquationHead(true, head);
    if (CommandStatus == 0) return;
    // Checked after the head and before the body, so an equation of another frequency is refused
    // while the workspace still holds what it had. The same goes for the earlier failures, since
    // the workspace is first written by RecordToWorkspace.
    if (head.frequency != Settings.session.frequency_code) {
        ReportCommandError("BADEFREQ");
        return;
    }
    equation_body_type& body = RecordRoom().body;
    ReadEquationBody(true, head, body);
    if (CommandStatus == 0) return;
    RecordToWorkspace(head, body, w);
    // Caption and date come from the object's label and not from the record. Together with the
    // state they are set last, when nothing can fail any more.
    w.caption = caption;
    w.date = date;
    w.state = WorkspaceLoaded;
}

void SaveEquation() {
    if (CommandStatus == 0) return;
    equation_workspace_type& w = EquationUnit.workspace;
    target_node* node = EquationTarget(false);
    if (node == nullptr) return;
    if (RefuseIfExternal(*node, MakeKey8("EXTWTEQ"))) return;
    // An unfitted equation of one coefficient holds it at 1.
    if (w.fit_status == FitMethod::Specified) {
        // Both counts must be 1: the only coefficient has to belong to a term's lag, not to a
        // constant, an AR or MA lag or a matrix. Y on X at lag 0 without a constant qualifies. The
        // change is made in the workspace itself, and because the status is then no longer
        // Specified, the record gets the 1 and not NA.
        std::int32_t linear = 0;
        for (std::size_t i = 0; i < w.terms.size(); ++i)
            linear += CountSet(w.terms[i].lags, i == 0 ? 1 : 0, LagSetTop);
        if (linear == 1 && WorkspaceCoefficientCount(w) == 1) {
            w.fit_status = FitMethod::Identity;
            w.coefficients[0] = 1.0;
        }
    }
    WriteEquationWorkspace(*node, w);
}

void BuildEquationWorkRecord() {
    if (CommandStatus == 0) return;
    BuildWorkRecordOf(EquationUnit.workspace);
}

// Creates the work record on first use and fills the same one again later. The form points at the
// workspace's own terms, while the lag sets are copied. No grid or second term list is given, so
// only the equation itself is counted, and exceeding a limit is reported by CountFitCoefficients.
void BuildWorkRecordOf(equation_workspace_type& w) {
    if (!w.record) w.record = NewEquationRecord(false);
    equation_form_type form;
    form.terms = &w.terms;
    form.constant = w.constant;
    form.seasonal = w.seasonal;
    form.ar_lags = w.ar_lags;
    form.ma_lags = w.ma_lags;
    // The terms are compiled when a fit loads their series, not while they are specified.
    form.compile_terms = false;
    CountFitCoefficients(*w.record, form);
}

// Replaces any earlier backup, so there is one level of undo. It covers what specifies the
// equation: terms, constants and lag sets. Coefficients, statistics and state are not in it, and
// the terms' code and link pointers are copied as pointers, not what they point to.
void BackupEquationTerms() {
    equation_workspace_type& w = EquationUnit.workspace;
    w.backup = std::make_unique<equation_terms_backup>();
    w.backup->terms = w.terms;
    w.backup->constant = w.constant;
    w.backup->seasonal = w.seasonal;
    w.backup->ar_lags = w.ar_lags;
    w.backup->ma_lags = w.ma_lags;
}

// Does nothing without a backup. The backup is copied and not used up, so it can be restored
// again; estimates in the workspace stay as they are.
void RestoreEquationTerms() {
    equation_workspace_type& w = EquationUnit.workspace;
    if (!w.backup) return;
    w.terms = w.backup->terms;
    w.constant = w.backup->constant;
    w.seasonal = w.backup->seasonal;
    w.ar_lags = w.backup->ar_lags;
    w.ma_lags = w.backup->ma_lags;
}

fit_statistics_type StatisticsBlock(const fit_summary_type& summary, std::int32_t retain,
                                    std::int32_t missing) {
    fit_statistics_type out;
    out.first_period = summary.first_period;
    out.last_period = summary.last_period;
    out.std_error = summary.std_error;
    out.r2 = summary.r2;
    out.percent_rmse = summary.percent_rmse;
    out.residual_mean = summary.mean_residual;
    out.ssr = summary.ssr;
    out.adjusted_r2 = summary.adjusted_r2;
    out.f = summary.f;
    out.lhs_mean = summary.mean_y;
    out.dw1 = summary.durbin_watson;
    out.dws = summary.seasonal_durbin_watson;
    // The post-sample test has a meaning only when periods were held back. With retain at 0 the
    // statistic is NA and its degrees of freedom are 0.
    out.chi = retain > 0 ? summary.post_sample_test : NA;
    out.f_numerator_df = summary.f_numerator_df;
    out.f_denominator_df = summary.f_denominator_df;
    out.chi_df = retain;
    out.missing = missing;
    // The reserved values are set here because StoreFitStatistics writes them to the record with
    // the others; the reserved counts keep their defaults.
    out.reserved_real1 = NA;
    out.reserved_real2 = 0.0;
    out.reserved_real3 = 0.0;
    return out;
}

}  // namespace quorin
