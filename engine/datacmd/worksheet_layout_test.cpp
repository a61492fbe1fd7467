/*
 * These tests drive the worksheet scan and the record writer from both ends. Stored fixture files
 * are scanned and compared with a list of expected values or with a fault key, while new
 * workspaces are laid out, written to a memory sink and scanned back. One workspace in the test
 * class serves as both input and output, so a round trip reads its expectations from the object it
 * wrote from, and the tests count on a scan to replace what the workspace held. The remaining
 * tests pin the size limits of a layout and the text of the date labels.
 */
#include "datacmd/worksheet_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/session.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

// Binary mode keeps the record bytes as they stand, where text mode could translate line ends on
// some platforms. A file that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Fixture(const std::string& name) {
    return std::string(QUORIN_TEST_DATA_DIR) + "/worksheets/" + name;
}

class WorksheetScan : public ::testing::Test {
  protected:
    // The workspace is new for each test because the framework builds a new test object, but the
    // tables, Settings and CommandStatus are shared by the whole program and have to be set again
    // here.
    void SetUp() override {
        InitCharTables();
        InitDates();
        Settings = settings_unit_type{};
        CommandStatus = 1;
    }

    // The range names are fixed, so a fixture or a written sheet must call its ranges NAMES and
    // DATES to be found. The result goes into the shared workspace, and the messages are handed
    // over only when the caller passes a vector.
    std::string Scan(const std::string& bytes, std::vector<std::string>* messages = nullptr) {
        memory_block_source source(bytes);
        worksheet_reader reader(source, static_cast<std::int64_t>(bytes.size()));
        std::vector<std::string> shown;
        std::string key = ScanWorksheet(ws, reader, "NAMES", "DATES", shown);
        if (messages != nullptr) *messages = shown;
        return key;
    }

    // NAME.V DATE -> value, for every date crossing that holds a value; LABEL lines too.
    std::map<std::string, std::string> Contents() {
        std::map<std::string, std::string> out;
        // Indexed by frequency kind. The tenth letter answers NoSheetKind (9): the name below is
        // built before the role is tested, so a position without a frequency must still index
        // inside the array.
        const char letters[] = "ASQBMTLWDP";
        for (int i = 1; i <= ws.name_count(); ++i) {
            const auto& e = ws.names[static_cast<std::size_t>(i - 1)];
            if (!e.used) continue;
            for (int j = 1; j <= ws.date_count(); ++j) {
                const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
                const std::string name =
                    e.name + "." +
                    (e.version.empty() ? std::string(1, letters[d.kind]) : e.version);
                if (d.role == SheetDateRole::Description) {
                    // Nodes stand oldest first and the map assignment overwrites, so the newest
                    // text at a crossing is the one reported.
                    for (const auto& node : e.nodes)
                        if (node.cell == Crossing(ws, i, j)) out["LABEL " + name] = node.text;
                }
                if (d.role != SheetDateRole::Date) continue;
                const double v = e.values[static_cast<std::size_t>(j - 1)];
                period_date_type date;
                PeriodToDateAt(d.period, FrequencyCodeOfKind(d.kind), true, date);
                // notation_year counts from 1900: year 90 and period 2 of a quarterly date give
                // "1990Q2", while kind 0 stops at "1990".
                std::string when = std::to_string(1900 + date.notation_year);
                if (d.kind != 0) when += letters[d.kind] + std::to_string(date.period);
                char text[64];
                // Seventeen significant digits are enough for strtod to give back the same double,
                // so the test can compare for equality without a tolerance.
                std::snprintf(text, sizeof text, "%.17g", v);
                out[name + " " + when] = v == NA ? "NA" : text;
            }
        }
        return out;
    }

    worksheet_workspace ws;
};

// Each fixture written by the independent writer scans to exactly the values it put in.
TEST_F(WorksheetScan, FixturesGiveTheValuesTheirWriterPutIn) {
    for (const char* name : {"columns.wks", "plain.wk1", "old.wks", "rows.wks", "flat.wk3",
                             "horiz.wk3", "vertical.wk3"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> messages;
        ASSERT_EQ(Scan(ReadFileBytes(Fixture(name)), &messages), "");
        // Only old.wks is expected to raise a message; one from another fixture, or none from this
        // one, fails here.
        EXPECT_EQ(messages.empty(), std::string(name) != "old.wks");
        const auto got = Contents();
        std::istringstream expect(ReadFileBytes(Fixture(std::string(name) + ".expect")));
        std::string line;
        std::map<std::string, bool> listed;
        while (std::getline(expect, line)) {
            if (line.rfind("LABEL ", 0) == 0) {
                // The search starts after the six characters of "LABEL ", so it finds the blank
                // that ends the name. What follows is the text, which may hold blanks of its own.
                const auto space = line.find(' ', 6);
                const std::string key = line.substr(0, space);
                ASSERT_TRUE(got.count(key)) << key;
                EXPECT_EQ(got.at(key), line.substr(space + 1));
                continue;
            }
            // A value line is split at its last blank, since the key holds one too: "GDP.Q 1990Q2
            // 1.5" gives the key "GDP.Q 1990Q2" and the value "1.5".
            const auto last = line.rfind(' ');
            const std::string key = line.substr(0, last);
            const std::string want = line.substr(last + 1);
            listed[key] = true;
            ASSERT_TRUE(got.count(key)) << key;
            // NA is compared as text because strtod finds no number in it and would return 0.
            if (want == "NA") {
                EXPECT_EQ(got.at(key), "NA") << key;
            } else {
                EXPECT_EQ(std::strtod(got.at(key).c_str(), nullptr),
                          std::strtod(want.c_str(), nullptr))
                    << key;
            }
        }
        // The second pass looks the other way: a crossing the expectation file does not list must
        // hold NA, so a value read into the wrong place is caught even when the listed ones are
        // right.
        for (const auto& [key, value] : got) {
            if (key.rfind("LABEL ", 0) != 0 && !listed.count(key)) {
                EXPECT_EQ(value, "NA") << key;
            }
        }
    }
}

TEST_F(WorksheetScan, EveryFaultOfAFixtureGivesItsKey) {
    // A file is named after its key without the LOTUS prefix. EPZ stands once for each file
    // format, and EPI has a second file whose name adds a suffix.
    const struct {
        const char* file;
        const char* key;
    } cases[] = {
        {"EPA.wks", "LOTUSEPA"}, {"EPB.wks", "LOTUSEPB"},       {"EPZ.wks", "LOTUSEPZ"},
        {"EPZ.wk3", "LOTUSEPZ"}, {"EPG.wks", "LOTUSEPG"},       {"EPH.wks", "LOTUSEPH"},
        {"EPI.wks", "LOTUSEPI"}, {"EPI_label.wks", "LOTUSEPI"}, {"EPJ.wks", "LOTUSEPJ"},
        {"EPL.wks", "LOTUSEPL"}, {"EPM.wks", "LOTUSEPM"},       {"EPX.wks", "LOTUSEPX"},
        {"EPY.wks", "LOTUSEPY"}, {"EPN.wks", "LOTUSEPN"},       {"EPO.wks", "LOTUSEPO"},
        {"EPP.wks", "LOTUSEPP"}, {"EPQ.wks", "LOTUSEPQ"},       {"EPV.wks", "LOTUSEPV"},
        {"EPS.wks", "LOTUSEPS"}, {"EPT.wks", "LOTUSEPT"},       {"ESA.wks", "LOTUSESA"},
        {"ESB.wks", "LOTUSESB"}, {"ESC.wks", "LOTUSESC"},       {"EPW.wks", "LOTUSEPW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Scan(ReadFileBytes(Fixture(std::string("bad/") + c.file))), c.key);
        EXPECT_FALSE(ws.loaded);
    }
}

// Writes a new worksheet of every layout and format, scans it back, and finds the names, the
// dates and the values in place.
TEST_F(WorksheetScan, NewWorksheetsOfEveryLayoutScanBack) {
    // One name without a version and two with one. The dates take positions 1 to 5, four quarters
    // and then a year; the description rows follow at 6 and 7 and the two fields at 8 and 9, which
    // makes the nine date positions expected below.
    std::vector<new_sheet_name> names{{"GDP", ""}, {"CPI", "Q"}, {"X", "A"}};
    std::vector<new_sheet_date> dates;
    std::int32_t q1 = 0;
    std::int32_t a = 0;
    period_date_type date = MakeDate(1990, 1, 1);
    DateToPeriodAt(date, true, FrequencyCodeOfKind(FreqQUARTERLY), q1);
    DateToPeriodAt(date, true, FrequencyCodeOfKind(FreqANNUAL), a);
    for (int k = 0; k < 4; ++k)
        dates.push_back({FreqQUARTERLY, q1 + k});
    dates.push_back({FreqANNUAL, a});
    std::vector<new_sheet_field> fields{{"UNITS", "Unit of measure", 20, 'A'},
                                        {"SCALE", "", 5, 'I'}};
    for (WorksheetFormat format : {WorksheetFormat::WKS, WorksheetFormat::WK3}) {
        for (int along = 0; along < 2; ++along) {
            for (int plane = 0; plane < 3; ++plane) {
                if (format == WorksheetFormat::WKS && plane != 0) continue;
                SCOPED_TRACE(testing::Message() << "wk3 " << (format == WorksheetFormat::WK3)
                                                << " along " << along << " plane " << plane);
                ASSERT_EQ(LayOutNewWorksheet(ws, format, along, plane, names, dates, fields), "");
                // The layout call takes no range names, so they are set before the write; Scan
                // looks for exactly these two.
                ws.names_name = "NAMES";
                ws.dates_name = "DATES";
                // Each crossing gets its own number, 23.5 for i = 2 and j = 3, so exchanged axes
                // or a shifted row cannot pass. The half is exact in binary and allows an equality
                // test.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 5; ++j)
                        ws.names[static_cast<std::size_t>(i)].values[static_cast<std::size_t>(j)] =
                            i * 10 + j + 0.5;
                // Position 7 is the quarterly description row and position 9 the SCALE row, so one
                // text node and one integer node make the trip.
                ws.names[0].nodes.push_back({Crossing(ws, 1, 7), 0, "Quarterly GDP", 0, 0.0});
                ws.names[0].nodes.push_back({Crossing(ws, 1, 9), 1, {}, 1000, 0.0});
                memory_block_sink sink;
                worksheet_writer writer(sink, format);
                std::vector<std::string> cut;
                WriteWorksheetRecords(ws, writer, true, cut);
                // The flush comes before sink.bytes is read, so that the scan sees the whole
                // output.
                ASSERT_TRUE(writer.Flush());
                EXPECT_TRUE(cut.empty());
                ASSERT_EQ(Scan(sink.bytes), "");
                EXPECT_EQ(ws.names_along, along);
                EXPECT_EQ(ws.plane, plane);
                ASSERT_EQ(ws.name_count(), 3);
                EXPECT_EQ(ws.names[1].version, "Q");
                ASSERT_EQ(ws.date_count(), 9);
                EXPECT_EQ(ws.dates[4].kind, FreqANNUAL);
                EXPECT_EQ(ws.dates[3].period, q1 + 3);
                // The annual description row comes first although the annual date was given last:
                // the description rows do not follow the order of the dates.
                EXPECT_EQ(DescriptionKindAt(ws, 6), FreqANNUAL);
                EXPECT_EQ(DescriptionKindAt(ws, 7), FreqQUARTERLY);
                EXPECT_EQ(AttributeFormatAt(ws, 8), 'A');
                EXPECT_EQ(ws.attributes[0].label, "Unit of measure");
                EXPECT_EQ(ws.attributes[0].length, 20);
                EXPECT_EQ(AttributeFormatAt(ws, 9), 'I');
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 5; ++j)
                        EXPECT_EQ(ws.names[static_cast<std::size_t>(i)]
                                      .values[static_cast<std::size_t>(j)],
                                  i * 10 + j + 0.5);
                ASSERT_EQ(ws.names[0].nodes.size(), 2u);
            }
        }
    }
}

TEST_F(WorksheetScan, SeveralSheetLayoutsBeyondOneByteAreRefused) {
    // 300 names are more than the 256 values one byte can tell apart. The same list is refused or
    // accepted depending only on the direction in which the names run.
    std::vector<new_sheet_name> names(300, {"N", ""});
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i].name = "N" + std::to_string(i);
    std::vector<new_sheet_date> dates{{FreqANNUAL, 90}};
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WK3, 1, 0, names, dates, {}), "LOTUSEWI");
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WK3, 0, 0, names, dates, {}), "");
    // The one-sheet format holds 256 columns, the corner's included.
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WKS, 1, 0, names, dates, {}), "LOTUSEWJ");
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WKS, 0, 0, names, dates, {}), "");
    // With the corner, 256 names need 257 columns and are refused; 255 names need exactly 256 and
    // fit.
    names.resize(256);
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WKS, 1, 0, names, dates, {}), "LOTUSEWJ");
    names.resize(255);
    EXPECT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WKS, 1, 0, names, dates, {}), "");
}

// Daily labels count working days; a six-day week and a five-day week give different periods.
TEST_F(WorksheetScan, DailyDatesCountWorkingDays) {
    for (bool six_days : {false, true}) {
        SCOPED_TRACE(six_days);
        // The mask starts with Sunday and ends with Saturday. It is set before the date is
        // converted, because the period number depends on which days count.
        Dates.calendar.LIVEDAYS = six_days ? weekday_mask_type{0, 1, 1, 1, 1, 1, 1}
                                           : weekday_mask_type{0, 1, 1, 1, 1, 1, 0};
        std::int32_t period = 0;
        // 1990: 1 January is a Monday; the 6th working day is 8 January (five days) or
        // 7 January would be a Sunday, so it is Saturday 6 January (six days).
        const period_date_type day = six_days ? MakeDate(1990, 1, 6) : MakeDate(1990, 1, 8);
        DateToPeriodAt(day, true, FrequencyCodeOfKind(FreqDAILY), period);
        EXPECT_EQ(DateLabelText(FreqDAILY, period), "'  90D6  ");
        // The second date is the seventh working day: Tuesday 9 January in the five-day week,
        // Monday 8 January in the six-day week, where the step passes over a Sunday.
        std::vector<new_sheet_date> dates{{FreqDAILY, period}, {FreqDAILY, period + 1}};
        ASSERT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WKS, 1, 0, {{"X", ""}}, dates, {}), "");
        ws.names_name = "NAMES";
        ws.dates_name = "DATES";
        memory_block_sink sink;
        worksheet_writer writer(sink, WorksheetFormat::WKS);
        std::vector<std::string> cut;
        WriteWorksheetRecords(ws, writer, true, cut);
        ASSERT_TRUE(writer.Flush());
        ASSERT_EQ(Scan(sink.bytes), "");
        EXPECT_EQ(ws.dates[0].period, period);
        EXPECT_EQ(ws.dates[1].period, period + 1);
    }
}

TEST_F(WorksheetScan, WeeklyDatesCountTheWeekEndDay) {
    std::int32_t period = 0;
    DateToPeriodAt(MakeDate(1990, 2, 2), true, FrequencyCodeOfKind(FreqWEEKLY), period);
    // Fridays of 1990: 5, 12, 19, 26 January, 2 February.
    EXPECT_EQ(DateLabelText(FreqWEEKLY, period), "'  90W5  ");
    std::vector<new_sheet_date> dates{{FreqWEEKLY, period}};
    ASSERT_EQ(LayOutNewWorksheet(ws, WorksheetFormat::WK3, 1, 0, {{"X", ""}}, dates, {}), "");
    ws.names_name = "NAMES";
    ws.dates_name = "DATES";
    memory_block_sink sink;
    worksheet_writer writer(sink, WorksheetFormat::WK3);
    std::vector<std::string> cut;
    WriteWorksheetRecords(ws, writer, true, cut);
    ASSERT_TRUE(writer.Flush());
    ASSERT_EQ(Scan(sink.bytes), "");
    // The period survives only if the scan reads week 5 of year 90 back to the same week that the
    // label was made from.
    EXPECT_EQ(ws.dates[0].period, period);
}

TEST_F(WorksheetScan, LabelsOfTheGrammar) {
    bool found = false;
    EXPECT_EQ(FrequencyKindOfLetter('q', found), FreqQUARTERLY);
    EXPECT_TRUE(found);
    // An unknown letter gives NoSheetKind and also clears the flag that the call before it had
    // set.
    EXPECT_EQ(FrequencyKindOfLetter('x', found), NoSheetKind);
    EXPECT_FALSE(found);
    EXPECT_EQ(FrequencyCodeOfKind(FreqQUARTERLY), 200);
    EXPECT_EQ(FrequencyCodeOfKind(FreqDAILY), 462);
    EXPECT_EQ(FrequencyCodeOfKind(FreqWEEKLY), 402);
    EXPECT_EQ(FrequencyCodeOfKind(FreqBIMONTHLY), 700);
    std::int32_t q2 = 0;
    DateToPeriodAt(MakeDate(1990, 5, 1), true, 200, q2);
    // 1 May lies in the second quarter. After the apostrophe prefix the text is centred in eight
    // characters.
    EXPECT_EQ(DateLabelText(FreqQUARTERLY, q2), "'  90Q2  ");
}

}  // namespace
}  // namespace quorin
