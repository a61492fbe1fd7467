// The option class dialogs' logic: values read from a settings reply, the option texts OK
// builds, and, against the real engine, that OK without a change leaves the settings as they
// were, that each changed value sets its own field, and that a value the engine does not take
// is reported rather than passed as success.
#include "frontend/dialogs/options/option_texts.h"

#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::options {
namespace {

using testing::SessionTest;

// Compares whole texts, so the order of the pieces is checked along with their presence. The
// toggles appear even when every box is empty.
TEST(ReportOptionsText, PiecesOnlyForFilledBoxes) {
    struct text_case {
        const char* name;
        ReportOptions options;
        const char* text;
    };
    ReportOptions empty;
    empty.width = empty.length = empty.columns = empty.decimals = empty.gap = "";
    empty.na = empty.nc = "";
    ReportOptions some = empty;
    some.length = "40";
    some.nc = "N/C";
    some.dots = true;
    const text_case cases[] = {
        {"design values", ReportOptions{},
         "Report Width 79 Length 22 Columns 10 Gap 2 Dots No Grid No NA NA NC NC Decimals 2"},
        {"every box empty", empty, "Report Dots No Grid No"},
        {"some boxes", some, "Report Length 40 Dots Grid No NC N/C"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(ReportOptionText(c.options).text, c.text) << c.name;
}

// The seven text values all differ, so a swap of two positions would show. NC comes before NA in
// the reply.
TEST(ReportOptionsText, ReadsTheReplyByPosition) {
    const ReportOptions o = ReportFromReply("100;30;12;4;1;3;1;NOC;MISS;");
    EXPECT_EQ(o.width, "100");
    EXPECT_EQ(o.length, "30");
    EXPECT_EQ(o.columns, "12");
    EXPECT_EQ(o.decimals, "4");
    EXPECT_TRUE(o.dots);
    EXPECT_EQ(o.gap, "3");
    EXPECT_TRUE(o.grid);
    EXPECT_EQ(o.nc, "NOC");
    EXPECT_EQ(o.na, "MISS");
    // The engine could not tell: the design values.
    EXPECT_EQ(ReportOptionText(ReportFromReply("")).text, ReportOptionText(ReportOptions{}).text);
}

TEST(CalendarOptionsText, DaysWeekEndLunarMonthAndNotation) {
    struct text_case {
        const char* name;
        std::array<bool, 7> days;
        const char* lunar;
        const char* text;  // empty: refused
    };
    // One day is refused as well as none, which puts the limit at two: Monday and Sunday together
    // are just enough.
    const text_case cases[] = {
        {"design days",
         {true, true, true, true, true, false, false},
         "80:01:01",
         "Calendar Days Monday,Tuesday,Wednesday,Thursday,Friday Weekending Friday Lunar "
         "80:01:01 Monthending February Notation No"},
        {"Monday and Sunday, no lunar date",
         {true, false, false, false, false, false, true},
         "",
         "Calendar Days Monday,Sunday Weekending Friday Monthending February Notation No"},
        {"only Sunday", {false, false, false, false, false, false, true}, "80:01:01", ""},
        {"no day", {}, "80:01:01", ""},
    };
    // Week end, month end and notation keep their defaults here, hence Friday, February and
    // Notation No in the expected texts.
    for (const text_case& c : cases) {
        CalendarOptions o;
        o.days = c.days;
        o.lunar = c.lunar;
        const OptionText t = CalendarOptionText(o);
        EXPECT_EQ(t.text, c.text) << c.name;
        EXPECT_EQ(t.refusal, *c.text ? "" : "At least 2 Active Days must be selected.") << c.name;
    }
    // Covers the other side of the three values the table leaves alone. Index 0 is Sunday in
    // WeekEndNames, though slot 0 of days is Monday.
    CalendarOptions o;
    o.week_end = 0;
    o.month_end = 0;
    o.notation = true;
    EXPECT_EQ(CalendarOptionText(o).text,
              "Calendar Days Monday,Tuesday,Wednesday,Thursday,Friday Weekending Sunday Lunar "
              "80:01:01 Monthending January Notation");
}

TEST(CalendarOptionsText, ReadsTheReplyByPosition) {
    // The reply has eight fields and the parser reads the first five, so the trailing 0;5;1 must
    // not disturb the result. The day names come Sunday first, yet land in slots 6 and 0.
    const CalendarOptions o = CalendarFromReply("SUNDAY,MONDAY;0;81:2:3;0;1;0;5;1;");
    EXPECT_EQ(o.days, (std::array<bool, 7>{true, false, false, false, false, false, true}));
    EXPECT_EQ(o.week_end, 0);
    EXPECT_EQ(o.lunar, "81:2:3");
    EXPECT_EQ(o.month_end, 0);
    EXPECT_TRUE(o.notation);
}

// The check after a SET names each field whose value the reply does not hold; the same date
// or number written differently is the same value.
TEST(FieldsNotTaken, NamesEachFieldTheReplyDoesNotHold) {
    ReportOptions sent;
    EXPECT_TRUE(ReportFieldsNotTaken(sent, "79;22;10;2;0;2;0;NC;NA;").empty());
    // A leading zero and lower case do not count as a difference: 079 matches 79 and nc matches
    // NC.
    EXPECT_TRUE(ReportFieldsNotTaken(sent, "079;22;10;2;0;2;0;nc;na;").empty());
    EXPECT_EQ(ReportFieldsNotTaken(sent, "79;22;79;2;0;2;0;NC;NA;"),
              std::vector<std::string>{"Field Width"});
    // The grid stays ticked and the width, once cleared, stays empty for the remaining report
    // checks. That is where the 8 for an empty reply comes from: six filled boxes plus the two
    // toggles.
    sent.grid = true;
    EXPECT_EQ(ReportFieldsNotTaken(sent, "79;22;10;2;0;2;0;NC;NA;"),
              std::vector<std::string>{"Include Grid Lines"});
    // A box left empty sends nothing, so nothing is checked for it.
    sent.width = "";
    EXPECT_EQ(ReportFieldsNotTaken(sent, "132;22;10;2;0;2;1;NC;NA;"), std::vector<std::string>{});
    // No reply: nothing shows that any value was taken.
    EXPECT_EQ(ReportFieldsNotTaken(sent, "").size(), 8u);

    CalendarOptions cal;
    EXPECT_TRUE(
        CalendarFieldsNotTaken(cal, "MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY;5;80:1:1;1;0;")
            .empty());
    EXPECT_EQ(CalendarFieldsNotTaken(cal, "MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY;5;80:1:2;1;0;"),
              std::vector<std::string>{"Lunar Date"});
    // Three days are missing from the reply, but the day set is compared as a whole and gives one
    // label. Week end 6 is Saturday against the sent 5, Friday.
    EXPECT_EQ(CalendarFieldsNotTaken(cal, "MONDAY,FRIDAY;6;80:1:1;1;0;"),
              (std::vector<std::string>{"Active Days", "Week Ending Day"}));
}

class OptionsEngineTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // test the connection would be tried on a failed fixture.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
    }
    // Gives the raw reply, so tests can compare fields that the option structs do not hold.
    std::string Settings(const char* class_word) { return GetOptionSetting(session_, class_word); }
};

TEST_F(OptionsEngineTest, OkWithoutAChangeLeavesTheSettingsAsTheyWere) {
    const std::string report = Settings("Report");
    // An empty reply would parse to the design values and send those, and two empty replies would
    // then compare as equal.
    ASSERT_FALSE(report.empty());
    const SetOutcome r = SendReportOptions(session_, ReportFromReply(report));
    EXPECT_TRUE(r.Succeeded()) << r.mode;
    EXPECT_EQ(Settings("Report"), report);

    const std::string calendar = Settings("Calendar");
    ASSERT_FALSE(calendar.empty());
    const SetOutcome c = SendCalendarOptions(session_, CalendarFromReply(calendar));
    EXPECT_TRUE(c.Succeeded()) << c.mode;
    // The raw comparison also covers fields 6 to 8, which CalendarOptions does not read.
    EXPECT_EQ(Settings("Calendar"), calendar);
}

// One control changed at a time: the engine's reply changes in that control's field alone.
TEST_F(OptionsEngineTest, EachChangedControlChangesItsOwnField) {
    // Each row names the 1-based reply field its change must reach and the text expected there. A
    // ticked toggle reads back as 1, not as a word.
    struct report_case {
        const char* control;
        void (*change)(ReportOptions&);
        int field;
        const char* value;
    };
    const report_case report_cases[] = {
        {"page width", [](ReportOptions& o) { o.width = "100"; }, 1, "100"},
        {"page length", [](ReportOptions& o) { o.length = "30"; }, 2, "30"},
        {"field width", [](ReportOptions& o) { o.columns = "12"; }, 3, "12"},
        {"decimals", [](ReportOptions& o) { o.decimals = "4"; }, 4, "4"},
        {"dots", [](ReportOptions& o) { o.dots = true; }, 5, "1"},
        {"gap", [](ReportOptions& o) { o.gap = "3"; }, 6, "3"},
        {"grid", [](ReportOptions& o) { o.grid = true; }, 7, "1"},
        {"not computed", [](ReportOptions& o) { o.nc = "NOC"; }, 8, "NOC"},
        {"not available", [](ReportOptions& o) { o.na = "MISS"; }, 9, "MISS"},
    };
    for (const report_case& c : report_cases) {
        // Read afresh on every round, because the changes are not undone and pile up: by the gap
        // case the width is already 100.
        const std::string before = Settings("Report");
        ReportOptions o = ReportFromReply(before);
        c.change(o);
        const SetOutcome r = SendReportOptions(session_, o);
        EXPECT_TRUE(r.Succeeded()) << c.control << " " << r.mode;
        const std::string after = Settings("Report");
        // Checking all nine fields catches an engine word that sets a neighbouring option as well
        // as one that has no effect.
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(NthField(n, after, ';'),
                      n == c.field ? std::string(c.value) : NthField(n, before, ';'))
                << c.control << " field " << n;
    }

    struct calendar_case {
        const char* control;
        void (*change)(CalendarOptions&);
        int field;
        const char* value;
    };
    // Values come back in the engine's own form: the days in upper case with Sunday first, and
    // 81:02:03 without its leading zeros as 81:2:3.
    const calendar_case calendar_cases[] = {
        {"days",
         [](CalendarOptions& o) { o.days = {true, false, false, false, false, false, true}; }, 1,
         "SUNDAY,MONDAY"},
        {"week end", [](CalendarOptions& o) { o.week_end = 0; }, 2, "0"},
        {"lunar date", [](CalendarOptions& o) { o.lunar = "81:02:03"; }, 3, "81:2:3"},
        {"month end", [](CalendarOptions& o) { o.month_end = 0; }, 4, "0"},
        {"notation", [](CalendarOptions& o) { o.notation = true; }, 5, "1"},
    };
    for (const calendar_case& c : calendar_cases) {
        const std::string before = Settings("Calendar");
        CalendarOptions o = CalendarFromReply(before);
        c.change(o);
        const SetOutcome r = SendCalendarOptions(session_, o);
        EXPECT_TRUE(r.Succeeded()) << c.control << " " << r.mode;
        const std::string after = Settings("Calendar");
        // Runs to 8, past the five fields the dialog reads, so that a side effect on the others
        // shows too.
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(NthField(n, after, ';'),
                      n == c.field ? std::string(c.value) : NthField(n, before, ';'))
                << c.control << " field " << n;
    }
}

// A value the engine accepts but does not keep as sent is a failure, not a success.
TEST_F(OptionsEngineTest, AValueTheEngineDidNotKeepIsReported) {
    ReportOptions o = ReportFromReply(Settings("Report"));
    o.width = "99999";  // beyond the engine's page width: refused or cut
    // Either ending satisfies this check: a refusal gives a nonzero mode, and a shortened width
    // gives Page Width in not_taken.
    const SetOutcome r = SendReportOptions(session_, o);
    EXPECT_FALSE(r.Succeeded());

    // Refused before anything is sent: the engine's settings stay.
    const std::string calendar = Settings("Calendar");
    CalendarOptions c = CalendarFromReply(calendar);
    c.days = {false, false, false, false, false, false, true};
    EXPECT_FALSE(SendCalendarOptions(session_, c).Succeeded());
    EXPECT_EQ(Settings("Calendar"), calendar);
}

}  // namespace
}  // namespace quorin::frontend::options
