// The option class dialogs' values, texts and checks (option_texts.h).

#include "frontend/dialogs/options/option_texts.h"

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::options {

namespace {

// Sends the option text and checks the reply read after it.
template <typename Options, typename Check>
SetOutcome Send(ServerSession& session, const Options& options, const OptionText& text,
                const char* class_word, Check not_taken) {
    // Starts at mode -1, so an outcome counts as success only once ExecuteCommand has stored 0 in
    // it.
    SetOutcome outcome;
    std::string command = client::ApplyDialogWords("Set " + text.text + ";");
    ExecuteCommand(session, command, 0, outcome.mode);
    // Settings are read back only after an accepted command. On a failure not_taken stays empty,
    // so callers must look at mode as well as the list, as Succeeded does.
    if (outcome.mode == 0)
        outcome.not_taken = not_taken(options, GetOptionSetting(session, class_word));
    return outcome;
}

}  // namespace

// ---- report

ReportOptions ReportFromReply(const std::string& reply) {
    ReportOptions o;
    // An empty reply returns before any field is read, since reading would replace the design
    // values with whatever an empty text yields.
    if (reply.empty()) return o;
    o.width = NthField(1, reply, ';');
    o.length = NthField(2, reply, ';');
    o.columns = NthField(3, reply, ';');
    o.decimals = NthField(4, reply, ';');
    o.dots = IntSettingField(5, reply) == 1;
    o.gap = NthField(6, reply, ';');
    o.grid = IntSettingField(7, reply) == 1;
    // The reply holds NC in field 8 and NA in field 9, the reverse of the order in which the
    // option text writes them.
    o.nc = NthField(8, reply, ';');
    o.na = NthField(9, reply, ';');
    return o;
}

OptionText ReportOptionText(const ReportOptions& o) {
    std::string t = "Report";
    if (!o.width.empty()) t += " Width " + o.width;
    if (!o.length.empty()) t += " Length " + o.length;
    if (!o.columns.empty()) t += " Columns " + o.columns;
    if (!o.gap.empty()) t += " Gap " + o.gap;
    // Both toggles are written in either state, so an unticked one goes out as an explicit No
    // instead of being left out like an empty box.
    t += o.dots ? " Dots" : " Dots No";
    t += o.grid ? " Grid" : " Grid No";
    if (!o.na.empty()) t += " NA " + o.na;
    if (!o.nc.empty()) t += " NC " + o.nc;
    if (!o.decimals.empty()) t += " Decimals " + o.decimals;
    return {t, ""};
}

std::vector<std::string> ReportFieldsNotTaken(const ReportOptions& sent, const std::string& reply) {
    const ReportOptions got = ReportFromReply(reply);
    // An empty reply parses to the design values, so a comparison alone would take a sent width of
    // 79 as confirmed. This flag makes both toggles and every filled box count as missed instead.
    const bool none = reply.empty();
    // Holds references, not copies: the strings behind sent and got must outlive the loop, which
    // the parameter and the local above do.
    struct text_field {
        const char* label;
        const std::string& sent;
        const std::string& got;
    };
    std::vector<std::string> missed;
    for (const text_field& f : {text_field{"Page Width", sent.width, got.width},
                                text_field{"Page Length", sent.length, got.length},
                                text_field{"Field Width", sent.columns, got.columns},
                                text_field{"Decimal Places", sent.decimals, got.decimals},
                                text_field{"Field Gap Width", sent.gap, got.gap},
                                text_field{"Not Available", sent.na, got.na},
                                text_field{"Not Computed", sent.nc, got.nc}}) {
        if (!f.sent.empty() && (none || !SameSettingValue(f.sent, f.got)))
            missed.emplace_back(f.label);
    }
    if (none || sent.dots != got.dots) missed.emplace_back("Dot Fill Row Labels");
    if (none || sent.grid != got.grid) missed.emplace_back("Include Grid Lines");
    return missed;
}

SetOutcome SendReportOptions(ServerSession& session, const ReportOptions& options) {
    return Send(session, options, ReportOptionText(options), "Report", ReportFieldsNotTaken);
}

// ---- calendar

CalendarOptions CalendarFromReply(const std::string& reply) {
    CalendarOptions o;
    if (reply.empty()) return o;
    const std::string days = NthField(1, reply, ';');
    // Days are found by name, not position, so the reply may list them in a different order from
    // DayNames: SUNDAY,MONDAY ticks slots 6 and 0. The search is case-sensitive and needs
    // upper-case names in the reply.
    for (std::size_t d = 0; d < DayNames.size(); ++d)
        o.days[d] = days.find(UpperCase(DayNames[d])) != std::string::npos;
    const int week_end = IntSettingField(2, reply);
    // A number outside 0 to 6 keeps the design value 5, because CalendarOptionText uses week_end
    // as an index without checking it.
    if (week_end >= 0 && week_end < static_cast<int>(WeekEndNames.size())) o.week_end = week_end;
    o.lunar = NthField(3, reply, ';');
    const int month_end = IntSettingField(4, reply);
    if (month_end == 0 || month_end == 1) o.month_end = month_end;
    o.notation = IntSettingField(5, reply) == 1;
    return o;
}

OptionText CalendarOptionText(const CalendarOptions& o) {
    std::string days;
    int ticked = 0;
    for (std::size_t d = 0; d < DayNames.size(); ++d) {
        if (!o.days[d]) continue;
        // The counter is tested before it grows, so a comma comes before each ticked day but the
        // first.
        if (ticked++ > 0) days += ',';
        days += DayNames[d];
    }
    if (ticked < 2) return {"", "At least 2 Active Days must be selected."};
    std::string t = "Calendar Days " + days + " Weekending " +
                    WeekEndNames[static_cast<std::size_t>(o.week_end)];
    if (!o.lunar.empty()) t += " Lunar " + o.lunar;
    t += o.month_end == 0 ? " Monthending January" : " Monthending February";
    t += o.notation ? " Notation" : " Notation No";
    return {t, ""};
}

std::vector<std::string> CalendarFieldsNotTaken(const CalendarOptions& sent,
                                                const std::string& reply) {
    const CalendarOptions got = CalendarFromReply(reply);
    const bool none = reply.empty();
    std::vector<std::string> missed;
    if (none || sent.days != got.days) missed.emplace_back("Active Days");
    if (none || sent.week_end != got.week_end) missed.emplace_back("Week Ending Day");
    // Compared as dates, since the engine may write 80:01:01 back as 80:1:1.
    if (!sent.lunar.empty() && (none || !SameDate(sent.lunar, got.lunar)))
        missed.emplace_back("Lunar Date");
    if (none || sent.month_end != got.month_end) missed.emplace_back("Bimonthly Ending Month");
    if (none || sent.notation != got.notation) missed.emplace_back("Notation");
    return missed;
}

SetOutcome SendCalendarOptions(ServerSession& session, const CalendarOptions& options) {
    const OptionText text = CalendarOptionText(options);
    // A refused text sends nothing. The default outcome keeps mode -1, so Succeeded is false; a
    // caller that wants the refusal's wording must get it from CalendarOptionText.
    if (!text.refusal.empty()) return {};
    return Send(session, options, text, "Calendar", CalendarFieldsNotTaken);
}

}  // namespace quorin::frontend::options
