// The option class dialogs' logic without their windows: the values a dialog shows, read from
// the class's settings reply (fields by position, 1-based, ";" after each); the option text
// its OK builds, in the dialogs' own words; and the check made after a SET, which reads the
// reply again and names every field that did not take the value sent. An engine word that
// means something else than the dialog's word accepts the SET and sets another option: only
// reading the settings back shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/session/server_session.h"

namespace quorin::frontend::options {

// An option text, or why OK refuses to build one (the text of the dialog's error box).
struct OptionText {
    std::string text;
    std::string refusal;
};

// ---- Set Report Options (class word "Report")

struct ReportOptions {
    std::string width = "79";
    std::string length = "22";
    std::string columns = "10";
    std::string decimals = "2";
    std::string gap = "2";
    std::string na = "NA";
    std::string nc = "NC";
    bool dots = false;
    bool grid = false;
};

// An empty reply (the engine could not report its settings) gives the design values.
ReportOptions ReportFromReply(const std::string& reply);
// "Report ..." with each text box's piece only when the box is not empty.
OptionText ReportOptionText(const ReportOptions& options);
// The labels of the fields whose sent value the reply does not hold.
std::vector<std::string> ReportFieldsNotTaken(const ReportOptions& sent, const std::string& reply);

// ---- Set Calendar Options (class word "Calendar")

// Days in the dialog's order, Monday first.
inline constexpr std::array<const char*, 7> DayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// Week-ending buttons in the engine's order, Sunday first.
inline constexpr std::array<const char*, 7> WeekEndNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct CalendarOptions {
    std::array<bool, 7> days = {true, true, true, true, true, false, false};
    int week_end = 5;  // index into WeekEndNames
    std::string lunar = "80:01:01";
    int month_end = 1;  // 0 January, 1 February
    bool notation = false;
};

CalendarOptions CalendarFromReply(const std::string& reply);
// Refused when fewer than two days are ticked.
OptionText CalendarOptionText(const CalendarOptions& options);
std::vector<std::string> CalendarFieldsNotTaken(const CalendarOptions& sent,
                                                const std::string& reply);

// ---- sending

// What OK in SET mode came to: the engine's reply mode (nonzero: the command failed) and the
// fields that did not take their values.
struct SetOutcome {
    std::int16_t mode = -1;
    std::vector<std::string> not_taken;
    bool Succeeded() const { return mode == 0 && not_taken.empty(); }
};

// Each sends "Set " + option text + ";" in the engine's words (echoed, in the history); when
// the engine accepts it, reads the class's settings reply again and checks every field sent.
SetOutcome SendReportOptions(ServerSession& session, const ReportOptions& options);
SetOutcome SendCalendarOptions(ServerSession& session, const CalendarOptions& options);

}  // namespace quorin::frontend::options
