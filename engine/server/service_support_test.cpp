// The services' shared routines in-process: the reply text bounded by the client's size, its
// stamp and period writers, object names and comma lists, and the scope that leaves the
// session as a service found it.
#include "server/service_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/targets.h"
#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// Calls the shared routines directly, with no channel or client, and compares their results with
// fixed expectations. The fixture starts the kernel, scanner, command tables and dates before each
// test, since the code under test reads engine tables and session globals. Most tests run a table
// of cases and print the input of a failing one. The last test alters the session, lets a scope
// live and die in an inner block, and then compares the globals with copies taken beforehand.
class ServiceSupportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        InitDates();
    }
};

TEST_F(ServiceSupportTest, ReplyTextHoldsAtMostSizeMinusOneCharacters) {
    // Longer than the largest possible room of 64,000, so that each size below is filled to its
    // limit.
    const std::string long_text(70000, 'x');
    struct size_case {
        std::uint16_t size;
        std::size_t room;
    };
    // The sizes sit on both sides of each limit: 0 and 1 leave no room, 64001 is the first to
    // reach 64,000, and 65535 would give 65,534 without the cap.
    const std::vector<size_case> cases = {
        {0, 0}, {1, 0}, {2, 1}, {10, 9}, {64000, 63999}, {64001, 64000}, {65535, 64000},
    };
    for (const size_case& c : cases) {
        ReplyText out(c.size);
        EXPECT_EQ(out.Room(), c.room) << c.size;
        out.PutString(long_text);
        out.PutLineEnd();
        out.PutChar('y');
        EXPECT_EQ(out.Text().size(), c.room) << c.size;
        EXPECT_TRUE(out.Full()) << c.size;
    }
    // Size 4 leaves room for three characters, so the second line end keeps its CR and loses its
    // LF. The cut goes by characters, not by whole pieces.
    ReplyText out(4);
    out.PutLineEnd();
    out.PutLineEnd();
    EXPECT_EQ(out.Text(), "\r\n\r");
}

TEST_F(ServiceSupportTest, ReplyTextPiecesAreWrittenAsAsked) {
    ReplyText out(200);
    Name16 name = MakeName16("A B");
    name[15] = 'Z';  // the 16th character is never looked at
    out.PutName(name);
    out.PutChar('|');
    text_type text = StringToText("engine text");
    out.PutEngineText(text, 6);
    out.PutChar('|');
    out.PutEngineText(text, 0);
    out.PutChar('|');
    // The last digits come out as 7, 2, 7 and 0; -3 gives 7 because the remainder is brought into
    // 0 to 9 from below.
    for (const std::int32_t value : {7, 12, -3, 0})
        out.PutDigit(value);
    EXPECT_EQ(out.Text(), "AB|engine|engine text|7270");
}

TEST_F(ServiceSupportTest, StampsAsDayMonthWordAndYear) {
    struct stamp_case {
        std::uint32_t stamp;
        std::string text;
    };
    // Each stamp is built as years since 1980 times 512, plus month times 32, plus day. In the
    // case of 20 * 512 the year is (80 + 20) % 100 = 0, printed as 00. With all bits set the day
    // is 31, the month field is 15 and so blank, and the year is (80 + 8388607) % 100 = 87.
    const std::vector<stamp_case> cases = {
        {(2020 - 1980) * 512 + 6 * 32 + 1, "01 JUN 20"},
        {(1999 - 1980) * 512 + 12 * 32 + 31, "31 DEC 99"},
        {(2026 - 1980) * 512 + 1 * 32 + 9, "09 JAN 26"},
        {20 * 512 + 3 * 32 + 15, "15 MAR 00"},
        // Month fields outside 1..12 have no word.
        {0, "00     80"},
        {13 * 32 + 2, "02     80"},
        {0xFFFFFFFFu, "31     87"},
    };
    for (const stamp_case& c : cases) {
        ReplyText out(100);
        out.PutStamp(c.stamp);
        EXPECT_EQ(out.Text(), c.text) << c.stamp;
    }
}

TEST_F(ServiceSupportTest, PeriodsInSettingNotationAtTheSessionFrequency) {
    ChangeFrequency(200);
    ReplyText out(100);
    // Quarters are numbered from 0 within a year, so 80 * 4 + 2 = 322 is the third quarter of 80.
    out.PutPeriod(80 * 4 + 2, true);
    out.PutChar(' ');
    // The frequency has to change before the next call, because a period number is read at the
    // session frequency: at this one 85 is simply the year.
    ChangeFrequency(100);
    out.PutPeriod(85, false);
    EXPECT_EQ(out.Text(), "80Q3 85A1");
}

TEST_F(ServiceSupportTest, ObjectNamesSplitIntoBankNameAndVersion) {
    struct name_case {
        std::string text;
        std::string bank;
        std::string name;
        std::string version;
    };
    // Besides the plain forms, the table covers names of 19 letters, which are cut to 15, and
    // texts with empty parts, which give blank names rather than an error.
    const std::vector<name_case> cases = {
        {"work:gdp.v1", "WORK", "GDP", "V1"},
        {"GDP", "", "GDP", ""},
        {"B:GDP", "B", "GDP", ""},
        {"GDP.OLD", "", "GDP", "OLD"},
        // The bank ends at the last ":", the name at the last ".".
        {"A:B:C.D.E", "A:B", "C.D", "E"},
        {"ABCDEFGHIJKLMNOPQRS:N", "ABCDEFGHIJKLMNO", "N", ""},
        {"N.ABCDEFGHIJKLMNOPQRS", "", "N", "ABCDEFGHIJKLMNO"},
        {"", "", "", ""},
        {":.", "", "", ""},
    };
    for (const name_case& c : cases) {
        const parsed_object_name parsed = ParseObjectName(c.text);
        EXPECT_EQ(parsed.bank, MakeName16(c.bank)) << c.text;
        EXPECT_EQ(parsed.name, MakeName16(c.name)) << c.text;
        EXPECT_EQ(parsed.version, MakeName16(c.version)) << c.text;
    }
}

TEST_F(ServiceSupportTest, CommaListFieldsAreCountedAndTakenUpperCased) {
    EXPECT_EQ(CountCommaFields(""), 0);
    EXPECT_EQ(CountCommaFields("a"), 1);
    EXPECT_EQ(CountCommaFields("a,,b"), 3);
    EXPECT_EQ(CountCommaFields(","), 2);
    struct field_case {
        std::string text;
        int index;
        std::size_t limit;
        std::string field;
    };
    // An index past the end and an empty field between two commas both give an empty text. A limit
    // of 2 cuts "cons" to "CO".
    const std::vector<field_case> cases = {
        {"gdp,cons,inv", 0, 16, "GDP"},
        {"gdp,cons,inv", 2, 16, "INV"},
        {"gdp,cons,inv", 1, 2, "CO"},
        {"gdp,cons,inv", 3, 16, ""},
        {"a,,b", 1, 16, ""},
        {"", 0, 16, ""},
    };
    for (const field_case& c : cases)
        EXPECT_EQ(CommaField(c.text, c.index, c.limit), c.field) << c.text << " " << c.index;
}

TEST_F(ServiceSupportTest, ScopeGivesBackTheSessionItFoundNotTheRememberedOne) {
    // A command's own options are in force (the remembered settings differ) when a service
    // runs during that command.
    ChangeFrequency(200);
    // The remembered settings hold frequency 200 while the session moves on to 300. A scope that
    // restored the remembered ones would be caught by the frequency checks at the end.
    SaveSessionSettings();
    ChangeFrequency(300);
    Settings.session.default_versions[12] = MakeName16("MINE");
    Settings.changed_mask = 0x0001;
    const session_type session = Settings.session;
    const period_date_type start = Dates.period_start;
    const std::uint16_t mask = Settings.changed_mask;
    target_node* const root = TargetMemory.root;
    // Both start in the disturbed state, so the checks inside the block show that the scope itself
    // resets them.
    BreakFlag.store(1);
    CommandStatus = 0;
    {
        // The inner block ends the scope's life before the final checks, which therefore see what
        // its destructor put back.
        ServiceScope scope;
        EXPECT_EQ(BreakFlag.load(), 0);
        EXPECT_EQ(CommandStatus, 1);
        ChangeFrequency(100);
        ChangePeriod(MakeDate(1950, 1, 1), MakeDate(1960, 12, 31));
        Settings.session.default_versions[12] = MakeName16("OTHER");
        target_node* node = nullptr;
        AddTarget(BlankName16, MakeName16("X"), BlankName16, node, true, false, 2);
        // The root must have moved here; otherwise the same comparison after the block would prove
        // nothing about restoring.
        EXPECT_NE(TargetMemory.root, root);
        // An error reported as the last act of the service must not outlive the scope.
        ReportCommandError("NOTOPEN");
    }
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(Settings.session.frequency_code, session.frequency_code);
    EXPECT_EQ(Settings.session.frequency_kind, session.frequency_kind);
    EXPECT_EQ(Settings.session.first_period, session.first_period);
    EXPECT_EQ(Settings.session.last_period, session.last_period);
    EXPECT_EQ(Settings.session.default_versions[12], MakeName16("MINE"));
    EXPECT_EQ(Settings.changed_mask, mask);
    EXPECT_EQ(Dates.period_start.year, start.year);
    // Twelve periods a year belong to frequency 300, so the dates unit is back in step with the
    // settings.
    EXPECT_EQ(Dates.periods_per_year, 12);
    // The pointer itself is compared: the earlier target list must be in place again, not a
    // rebuilt copy.
    EXPECT_EQ(TargetMemory.root, root);
}

}  // namespace
}  // namespace quorin
