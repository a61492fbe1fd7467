/*
 * Checks the object bodies from both sides: records the engine writes are read back by the
 * fixture's reader, and records the fixture writes, sound or damaged, are read by the engine. Most
 * series tests build a pool series, send it through PutSeries and then compare the stored record,
 * the pool record, the result and the screen. Tables of cases drive the write modes, the refusals,
 * the damaged bodies and the types a database bank takes. A test that plays several commands calls
 * NextCommand between them, because a failed command leaves CommandStatus 0 and later operations
 * would do nothing. Where a write must leave a bank alone, its bytes are taken before and compared
 * after.
 */
#include "banks/object_bodies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies_test_util.h"
#include "banks/series_store.h"
#include "datacmd/series_command.h"
#include "kernel/input_sources.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

using fixture::Key;
using fixture::RawRecord;
using fixture::RecordWriter;
using fixture::Series;
using Values = std::vector<double>;

// put_series as the SERIES command calls it: under the session's write modes, showing what
// it refused and, for a report width of zero or more, the sample it wrote.
put_series_result PutSeries(target_node& target, std::int32_t first, std::int32_t last,
                            std::int32_t report_width, std::optional<std::string_view> source,
                            std::optional<std::string_view> label) {
    // StorePoolSeries writes the record and brings the pool copy in step but prints nothing, so
    // the refusal line is shown by a separate call. The sample is reported only for a series that
    // was written, as a refused one has no range to show.
    const put_series_result result =
        StorePoolSeries(target, first, last, source, label, Settings.write_modes, false);
    ShowPutSeries(result, target);
    if (result.written && report_width >= 0)
        ReportSample(result.first, result.last, result.missing, false);
    return result;
}

// Adds to the shared fixture the check for a damage report and a way to get a target that has
// already been found in a bank.
class ObjectBodiesTest : public BodiesTest {
  protected:
    // The screen must show the damaged-bank report and the command must have failed.
    void ExpectDamageReported() {
        // The report and the screen are checked as well as the status, because a command that
        // failed for some other reason would also have CommandStatus 0.
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
        EXPECT_NE(screen_.str().find(" ** BACKUP damaged data bank"), std::string::npos)
            << screen_.str();
    }

    // A located read target for an object of the fixture bank.
    target_node* Located(const std::string& bank, const std::string& name, std::uint8_t type) {
        // The expectations record a failure but let the test go on, so the node returned may be
        // null; found is therefore read only behind a null check.
        target_node* node = Add(bank, name, true, type);
        LocateAllTargets();
        EXPECT_NE(node, nullptr);
        EXPECT_EQ(node != nullptr ? node->found : 0, 1);
        return node;
    }
};

// ---- Series written by put_series, checked by the fixture reader -------------------------

TEST_F(ObjectBodiesTest, PutSeriesStoresEveryFieldOfTheSeriesRecord) {
    NewBanks({"WORK"});
    Values values(100);
    // Multiples of one half are exact in binary, so the values read back can be compared for
    // equality. They run from -7 upwards and pass through 0 at index 14.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5 * static_cast<double>(i) - 7.0;
    // One gap lies inside the series and one at its last period. The second shows that a missing
    // value at the end does not shorten the stored range, which still ends in 2000.
    values[3] = NA;
    values[99] = NA;
    target_node* x = PoolSeries("", "GDP", 1901, values);
    ASSERT_NE(x, nullptr);
    PutSeries(*x, 1901, 2000, -1, "from the test", "Gross product");
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(screen_.str(), "");

    fixture::ReadSeries s = StoredSeries("WORK", "GDP");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.format, 3);
    EXPECT_TRUE(s.marked);
    EXPECT_EQ(s.key, Key("GDP", 2));
    EXPECT_EQ(s.label, "Gross product");
    EXPECT_EQ(s.date, Today.packed);
    EXPECT_EQ(s.source, "from the test");
    // A native bank stores the session's frequency, which is 100 here; the command hands down none
    // of its own.
    EXPECT_EQ(s.frequency, 100);
    EXPECT_EQ(s.first, 1901);
    EXPECT_EQ(s.last, 2000);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.values, values);
    EXPECT_EQ(s.values[3], 1.0E+15);  // NA is stored as its double
    EXPECT_GE(s.blocks.size(), 4u);   // 800 bytes of values span blocks, all with one stamp

    // The pool copy must now describe the stored object: its range, its bank slot and the first
    // block of its record. Later steps of the command rely on these to find the record again.
    const series_type* pool = SeriesRecord(x->pool_slot);
    EXPECT_EQ(pool->first_data, 1901);
    EXPECT_EQ(pool->last_data, 2000);
    EXPECT_EQ(pool->bank_slot, 1);
    EXPECT_EQ(pool->record_block, s.blocks.front());
}

// A series record is written whole in one go: its blocks, new and lying one after another,
// reach the file in one write, and read back as written, new or rewritten.
TEST_F(ObjectBodiesTest, ASeriesRecordOfAdjacentBlocksGoesToTheFileInOneWrite) {
    NewBanks({"WORK"});
    // The values take 24, 800 and 3200 bytes, so the single write is checked for a small record as
    // well as for one spread over many blocks.
    for (const int count : {3, 100, 400}) {
        Values values(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 1.25 * static_cast<double>(i) + count;
        const std::string name = "S" + std::to_string(count);
        target_node* x = PoolSeries("", name, 1901, values);
        ASSERT_NE(x, nullptr);
        // The counter runs on over the whole session, so only its growth during this one write
        // says anything.
        const std::uint64_t before = BankIo.data_writes;
        PutSeries(*x, 1901, 1900 + count, -1, "new", "label");
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(BankIo.data_writes - before, 1u) << count;
        fixture::ReadSeries s = StoredSeries("WORK", name);
        ASSERT_TRUE(s.ok) << count;
        EXPECT_EQ(s.values, values) << count;
        EXPECT_EQ(s.source, "new");
    }
}

// Periods of the written range that the pool series does not hold are stored missing and
// counted, in a record of one chunk of values or of several.
TEST_F(ObjectBodiesTest, PeriodsThePoolSeriesDoesNotHoldAreWrittenMissing) {
    // The periods the pool series holds, followed by the range the command asks to write. In the
    // first case 1901..1903 are held and 1899..1906 are written, which makes 8 stored values, 5 of
    // them missing.
    struct Case {
        std::int32_t held_first;
        std::int32_t held_count;
        std::int32_t first;
        std::int32_t last;
    };
    const std::vector<Case> cases = {
        {1901, 3, 1899, 1906},    // missing on both sides
        {1901, 3, 1901, 1903},    // exactly what is held
        {1901, 400, 1850, 2350},  // several chunks, missing on both sides
        {1901, 300, 1901, 2400},  // missing only after, past a chunk's end
    };
    NewBanks({"WORK"});
    // REPLACE stores exactly the range asked for, with nothing taken over from a stored series, so
    // the expected values follow from the case alone.
    Settings.write_modes.MODIFY = ModifyReplace;
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "S" + std::to_string(++n);
        Values held(static_cast<std::size_t>(c.held_count));
        for (std::size_t i = 0; i < held.size(); ++i)
            held[i] = 0.25 * static_cast<double>(i) + n;
        // Each case has a name of its own, S1, S2 and so on, so no case meets the record of an
        // earlier one.
        target_node* x = PoolSeries("", name, c.held_first, held);
        ASSERT_NE(x, nullptr);
        const put_series_result result = PutSeries(*x, c.first, c.last, -1, "", "");
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        Values expected;
        std::int32_t missing = 0;
        for (std::int32_t t = c.first; t <= c.last; ++t) {
            // The held periods end before held_first + held_count: with 3 values from 1901 the
            // period 1903 is held and 1904 is missing.
            const bool in = t >= c.held_first && t < c.held_first + c.held_count;
            expected.push_back(in ? held[static_cast<std::size_t>(t - c.held_first)] : NA);
            if (!in) ++missing;
        }
        fixture::ReadSeries s = StoredSeries("WORK", name);
        ASSERT_TRUE(s.ok) << name;
        EXPECT_EQ(s.first, c.first) << name;
        EXPECT_EQ(s.values, expected) << name;
        EXPECT_EQ(result.missing, missing) << name;
    }
}

TEST_F(ObjectBodiesTest, ASecondPutSeriesInOneCommandRewritesTheSameRecord) {
    NewBanks({"WORK"});
    target_node* x = PoolSeries("", "GDP", 10, {1, 2, 3});
    PutSeries(*x, 10, 12, -1, "s", "l");
    // The block number must be kept now, because the second write moves the target on to the new
    // record.
    const std::int32_t first_block = x->record;
    // The value is changed directly in the pool, as a command would do it, so the second write has
    // something new to store in period 11.
    SeriesRecord(x->pool_slot)->values()[1] = 20;
    // A missing text keeps the stored one, so the label and source of the first write must still
    // be there afterwards.
    PutSeries(*x, 10, 12, -1, std::nullopt, std::nullopt);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    // The record is replaced by a copy in other blocks; the object stays one object.
    EXPECT_NE(x->record, first_block);
    EXPECT_EQ(fixture::FindObject(OnDisk("WORK"), "GDP", TypeSeries), x->record);
    fixture::ReadSeries s = StoredSeries("WORK", "GDP");
    EXPECT_EQ(s.values, (Values{1, 20, 3}));
    EXPECT_EQ(s.label, "l");
    EXPECT_EQ(s.source, "s");
    // The file must be exactly as long as the bank's own block count says after both writes.
    EXPECT_EQ(OnDisk("WORK").Blocks(), BankAt(1)->block_count);
}

TEST_F(ObjectBodiesTest, TheWrittenSampleIsReportedOnlyForAWidthOfZeroOrMore) {
    NewBanks({"WORK"});
    const auto kind = InputState.kind;
    // The input source is global state, so the console is set for this test only and the former
    // kind is put back at the end.
    InputState.kind = SourceConsole;
    target_node* x = PoolSeries("", "GDP", 81, {1, NA, 3});
    // A width of -1 prints nothing, yet the result still carries the range and the count of
    // missing values, here the one gap at period 82.
    const put_series_result quiet = PutSeries(*x, 81, 83, -1, "", "");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), "");
    EXPECT_TRUE(quiet.written);
    EXPECT_EQ(quiet.first, 81);
    EXPECT_EQ(quiet.last, 83);
    EXPECT_EQ(quiet.missing, 1);
    // Zero is the smallest width that brings the report; the limit lies between -1 and 0.
    PutSeries(*x, 81, 83, 0, "", "");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(screen_.str().find("SAMPLE"), std::string::npos) << screen_.str();
    EXPECT_NE(screen_.str().find("MISSING"), std::string::npos) << screen_.str();
    InputState.kind = kind;
}

TEST_F(ObjectBodiesTest, TheDatabankOptionsReturnToTheirDefaults) {
    // All four variables are moved off their defaults first, so that a reset which forgot one of
    // them would show.
    Settings.write_modes = write_modes_type{false, true, true, ModifyReplace};
    ResetDatabankOptions();
    EXPECT_TRUE(Settings.write_modes.OVERWRIT);
    EXPECT_FALSE(Settings.write_modes.CREATE);
    EXPECT_FALSE(Settings.write_modes.UPDATE);
    EXPECT_EQ(Settings.write_modes.MODIFY, ModifyOverlay);
    // The settings framework reaches them through the DATABANK class.
    Settings.write_modes.UPDATE = true;
    // A request for defaults goes through the class instead of calling ResetDatabankOptions
    // directly, which shows that the DATABANK class is connected to the same variables.
    settings_request_type request;
    request.kind = RequestDefaults;
    CommandSettings(ClassDATABANK, request);
    EXPECT_FALSE(Settings.write_modes.UPDATE);
}

// ---- Series written by the fixture, read by the engine -----------------------------------

TEST_F(ObjectBodiesTest, ReadersTakeASeriesTheFixtureWrote) {
    Values values(100);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 100.0 + static_cast<double>(i);
    // The gap falls on period 140, inside the second window below. NA is an ordinary double in the
    // record and compares equal to itself, so the loops need no special case for it.
    values[50] = NA;
    // The frequency 300 differs from the session's 100, so a reader that took the session's value
    // would be caught.
    FixtureBank("FIX", {Series("GDP", 300, 90, values, "Gross product", "imported")});
    target_node* t = Located("FIX", "GDP", TypeSeries);
    ASSERT_NE(t, nullptr);

    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    ReadObjectHeader(*t, label, source, true, true, true, frequency, first, last);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(label, "Gross product");
    EXPECT_EQ(source, "imported");
    EXPECT_EQ(frequency, 300);
    EXPECT_EQ(first, 90);
    // The series has 100 values from period 90, so it ends at 90 + 100 - 1 = 189.
    EXPECT_EQ(last, 189);

    // Before the stored range: NA; then the stored values.
    ReserveSeriesRange(*t, 85, 100);
    series_type* pool = SeriesRecord(t->pool_slot);
    // The window is filled with -1 so that a period the reader left untouched would be seen. The
    // periods before 90 must be written as NA, not merely skipped.
    std::fill(pool->values(), pool->values() + pool->value_count, -1.0);
    ReadSeriesValues(*t, 85, 100);
    ASSERT_EQ(CommandStatus, 1);
    for (int p = 85; p <= 89; ++p)
        EXPECT_EQ(pool->values()[p - 85], NA) << p;
    for (int p = 90; p <= 100; ++p)
        EXPECT_EQ(pool->values()[p - 85], values[static_cast<std::size_t>(p - 90)]) << p;

    // Stored values before the window are skipped; after the stored range: NA.
    NextCommand();
    t = Located("FIX", "GDP", TypeSeries);
    // The source and label are not asked for this time. The reader must still step over both
    // texts, or the frequency and periods after them would be read from the wrong place.
    ReadObjectHeader(*t, label, source, false, false, true, frequency, first, last);
    ReserveSeriesRange(*t, 130, 195);
    // The pool record is looked up again, because the pointer from the first half belongs to the
    // series of the command that has ended.
    pool = SeriesRecord(t->pool_slot);
    ReadSeriesValues(*t, 130, 195);
    ASSERT_EQ(CommandStatus, 1);
    // Period 130 is the stored value at index 40, so the 40 values before it have to be passed
    // over before the first one is kept.
    for (int p = 130; p <= 189; ++p)
        EXPECT_EQ(pool->values()[p - 130], values[static_cast<std::size_t>(p - 90)]) << p;
    for (int p = 190; p <= 195; ++p)
        EXPECT_EQ(pool->values()[p - 130], NA) << p;
}

// ---- Write modes -------------------------------------------------------------------------

struct WriteModeCase {
    const char* name;
    // Whether the bank holds GDP before the write. The stored series is 1 to 6 over periods 90..95
    // unless the test changes it for a case.
    bool stored;
    // The session runs at 100, so a stored frequency of 200 makes the two series differ in
    // frequency.
    std::int32_t stored_frequency;
    bool create;
    bool update;
    bool overwrite;
    std::uint8_t modify;
    std::uint8_t command;
    Values new_values;  // for periods 94..97
    // The range handed to the write. It may reach beyond the held periods 94..97 or be empty, with
    // the first period after the last.
    std::int32_t new_first;
    std::int32_t new_last;
    const char* error;   // "" when the write succeeds
    std::int32_t first;  // the record stored afterwards
    Values values;
    std::int32_t frequency;
};

const double M = NA;

// The stored 1 to 6 cover 90..95 and the new 40 to 70 cover 94..97, so the two meet in 94 and 95.
// OVERLAY takes the new 40 and 50 there, EXTEND keeps the stored 5 and 6, and REPLACE drops the
// stored series altogether. A missing new value overwrites under OVERLAY, except in an EXTRACT
// command, which keeps the stored 6 at period 95.
const WriteModeCase kWriteModes[] = {
    {"NewSeries",
     false,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     94,
     {40, 50, 60, 70},
     100},
    {"Overlay",
     true,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 40, 50, 60, 70},
     100},
    {"Extend",
     true,
     100,
     false,
     false,
     true,
     ModifyExtend,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 5, 6, 60, 70},
     100},
    {"ExtendFillsStoredGaps",
     true,
     100,
     false,
     false,
     true,
     ModifyExtend,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 40, 6, 60, 70},
     100},
    {"Replace",
     true,
     100,
     false,
     false,
     true,
     ModifyReplace,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     94,
     {40, 50, 60, 70},
     100},
    {"OtherFrequencyIsReplacedWhole",
     true,
     200,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     94,
     {40, 50, 60, 70},
     100},
    {"OverlayMissingReplacesStored",
     true,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, M, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 40, M, 60, 70},
     100},
    {"ExtractKeepsStoredUnderMissing",
     true,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXTRACT,
     {40, M, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 40, 6, 60, 70},
     100},
    {"UpdateOfAStoredSeries",
     true,
     100,
     false,
     true,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     90,
     {1, 2, 3, 4, 40, 50, 60, 70},
     100},
    {"UpdateOfANewSeriesIsRefused",
     false,
     100,
     false,
     true,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "UPDATE",
     0,
     {},
     0},
    {"CreateOfAStoredSeriesIsRefused",
     true,
     100,
     true,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "CREATE",
     90,
     {1, 2, 3, 4, 5, 6},
     100},
    {"OverwriteOffRefusesAStoredSeries",
     true,
     100,
     false,
     false,
     false,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "EXISTS",
     90,
     {1, 2, 3, 4, 5, 6},
     100},
    {"OverlayOverTheWholeStoredRange",
     true,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     88,
     97,
     "",
     88,
     {M, M, M, M, M, M, 40, 50, 60, 70},
     100},
    {"AnEmptyStoredRangeWidensTheOverlayToItsEnds",
     true,
     100,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     94,
     97,
     "",
     94,
     {40, 50, 60, 70, M},
     100},
    {"EmptyRangeWritesTheStoredSeriesBack",
     true,
     200,
     false,
     false,
     true,
     ModifyOverlay,
     CmdEXEC,
     {40, 50, 60, 70},
     97,
     94,
     "",
     90,
     {1, 2, 3, 4, 5, 6},
     200},
};

// Each case runs twice: as a write alone, and after the command's load read the stored record
// with its texts, which the write may then take instead of reading the record again. Both must
// store the same.
class WriteModes : public ObjectBodiesTest,
                   public ::testing::WithParamInterface<std::tuple<WriteModeCase, bool>> {};

TEST_P(WriteModes, StoredRecordFollowsTheMode) {
    const auto& [c, read_by_load] = GetParam();
    if (c.stored) {
        Values stored{1, 2, 3, 4, 5, 6};
        // Index 4 is period 94. With nothing stored there EXTEND takes the new 40, while period 95
        // keeps its 6.
        if (std::string(c.name) == "ExtendFillsStoredGaps") stored[4] = NA;
        // Stored over 99..98: no values.
        if (std::string(c.name) == "AnEmptyStoredRangeWidensTheOverlayToItsEnds") stored.clear();
        // An empty series is stored from 99 to 98. Joined with 94..97 the range runs from the
        // smaller first period, 94, to the larger last period, 98, which is why that case expects
        // one missing value after the 70.
        FixtureBank("WORK", {Series("GDP", c.stored_frequency, stored.empty() ? 99 : 90, stored,
                                    "stored label", "stored")});
    } else {
        NewBanks({"WORK"});
    }
    Settings.write_modes.CREATE = c.create;
    Settings.write_modes.UPDATE = c.update;
    Settings.write_modes.OVERWRIT = c.overwrite;
    Settings.write_modes.MODIFY = c.modify;
    CommandLoop.current_code = c.command;

    // The pool series holds 94..97 in each case, whatever range the command asks for. Asked for
    // 88..97, periods 88..93 are handed down as missing and OVERLAY lays them over the stored 1 to
    // 4.
    target_node* x = PoolSeries("", "GDP", 94, c.new_values);
    ASSERT_NE(x, nullptr);
    // A series that is not stored has no record to read, so such a case runs the same way both
    // times.
    if (read_by_load && c.stored) {
        std::string label;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(*x, label, source, true, true, true, frequency, first, last);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(label, "stored label");
    }
    // No texts are given, so a rewrite has to take them from the stored record, either by reading
    // it or from what the load kept.
    PutSeries(*x, c.new_first, c.new_last, -1, std::nullopt, std::nullopt);

    const series_type* pool = SeriesRecord(x->pool_slot);
    if (std::string(c.error).empty()) {
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // The pool record's data range must begin where the stored record begins, which after a
        // merge lies before the first value the pool series holds.
        EXPECT_EQ(pool->first_data, c.first);
    } else {
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(FirstErrorKey, MakeKey8(c.error));
        EXPECT_NE(screen_.str().find(std::string(" ** ") + c.error), std::string::npos);
        EXPECT_NE(screen_.str().find("GDP"), std::string::npos) << "the object entry follows";
        // The pool copy no longer claims to be the stored series.
        EXPECT_EQ(pool->use_stamp, 0);
        EXPECT_EQ(pool->key[0], ' ');
    }

    fixture::ReadSeries s = StoredSeries("WORK", "GDP");
    // A case without expected values is a refused new series: the index must not contain the
    // object at all.
    if (c.values.empty()) {
        EXPECT_EQ(fixture::FindObject(OnDisk("WORK"), "GDP", TypeSeries), 0);
        return;
    }
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.first, c.first);
    // The last period follows from the first and the number of values: in the overlay case 90 + 8
    // - 1 = 97.
    EXPECT_EQ(s.last, c.first + static_cast<std::int32_t>(c.values.size()) - 1);
    EXPECT_EQ(s.values, c.values);
    // The stored frequency survives only where the empty range writes the stored series back;
    // otherwise a frequency of 200 gives way to the session's 100.
    EXPECT_EQ(s.frequency, c.frequency);
    if (c.stored) {
        // Without a new label or source the stored ones are kept.
        EXPECT_EQ(s.label, "stored label");
        EXPECT_EQ(s.source, "stored");
    }
}

// Combine runs each table row with false and with true for the load.
INSTANTIATE_TEST_SUITE_P(Cases, WriteModes,
                         ::testing::Combine(::testing::ValuesIn(kWriteModes), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique within a suite, so the second run of a
                             // row gets a suffix.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AfterTheLoad" : "");
                         });

TEST_F(ObjectBodiesTest, ExtendCopiesKeptStoredValuesIntoThePoolSeries) {
    FixtureBank("WORK", {Series("GDP", 100, 90, {1, 2, 3, 4, 5, 6}, "", "")});
    Settings.write_modes.MODIFY = ModifyExtend;
    target_node* x = PoolSeries("", "GDP", 94, {40, 50, 60, 70});
    PutSeries(*x, 94, 97, -1, "", "");
    ASSERT_EQ(CommandStatus, 1);
    const series_type* pool = SeriesRecord(x->pool_slot);
    // The first pool value is still period 94 although the stored series begins at 90. The stored
    // 5 and 6 replace the command's 40 and 50, so that later steps of the command see what the
    // bank holds.
    EXPECT_EQ(pool->values()[0], 5);
    EXPECT_EQ(pool->values()[1], 6);
    EXPECT_EQ(pool->values()[2], 60);
}

// The write takes its values as a parameter: a target with no pool slot is stored from a span,
// the pool is left as it was, and values kept from the bank come back in the result.
TEST_F(ObjectBodiesTest, PutSeriesStoresHandedValuesWithoutThePool) {
    FixtureBank("WORK", {Series("GDP", 100, 90, {1, 2, 3, 4, 5, 6}, "", "stored")});
    target_node* x = Located("WORK", "GDP", TypeSeries);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->pool_slot, 0);
    // The count is taken before the write, so that a pool slot taken on the way would show as a
    // difference.
    const std::int32_t slots_before = SeriesPool.slots_in_use;
    const Values handed = {40, NA, 60, 70};
    series_write w;
    w.first = 94;
    w.last = 97;
    w.held_first = 94;
    // The values are a span over handed, which therefore has to outlive the call to put_series.
    w.values = handed;
    // The bank slot and record block tell the write where the old copy lies. With a record block
    // of 0 the series would count as a new object and nothing would be merged.
    w.bank_slot = x->bank_slot;
    w.record_block = x->record;
    w.label = "handed";
    // The modes are a copy, so MODIFY is changed for this one write and the session's settings
    // stay as they are.
    write_modes_type modes = Settings.write_modes;
    modes.MODIFY = ModifyExtend;
    const put_series_result result = put_series(*x, w, modes);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_TRUE(result.written);
    EXPECT_FALSE(result.created);
    EXPECT_FALSE(result.stale);
    EXPECT_EQ(result.first, 90);
    EXPECT_EQ(result.last, 97);
    EXPECT_EQ(x->pool_slot, 0);
    EXPECT_EQ(SeriesPool.slots_in_use, slots_before);
    // EXTEND keeps the stored 5 and 6; the missing value handed down does not replace them.
    EXPECT_EQ(result.merged_first, 90);
    // The merged values cover the whole written range from 90, not just the periods handed down:
    // the stored 1 to 6 and then the new 60 and 70 for 96 and 97.
    EXPECT_EQ(result.merged, (Values{1, 2, 3, 4, 5, 6, 60, 70}));

    fixture::ReadSeries s = StoredSeries("WORK", "GDP");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.first, 90);
    EXPECT_EQ(s.values, (Values{1, 2, 3, 4, 5, 6, 60, 70}));
    EXPECT_EQ(s.label, "handed");
    EXPECT_EQ(s.source, "stored");
}

TEST_F(ObjectBodiesTest, ASeriesOfAProtectedBankIsWrittenToThePrimaryBank) {
    NewBanks({"WORK"});
    FixtureBank("PROT", {Series("GDP", 100, 90, {1, 2, 3, 4, 5, 6}, "old", "src")}, {}, true);
    // The whole file is kept for comparison, since the write must not change a single byte of the
    // protected bank.
    const std::vector<std::uint8_t> before = OnDisk("PROT").bytes;

    target_node* x = Add("", "GDP", true);
    LocateAllTargets();
    // WORK is in slot 1 as the primary bank and does not hold GDP, so the search finds the series
    // in slot 2.
    ASSERT_EQ(x->bank_slot, 2);
    ReserveSeriesRange(*x, 94, 97);
    series_type* pool = SeriesRecord(x->pool_slot);
    ASSERT_EQ(pool->bank_slot, 2);
    // The reserved window gets 40, 50, 60 and 70 for 94..97.
    for (int i = 0; i < 4; ++i)
        pool->values()[i] = 40 + 10 * i;
    PutSeries(*x, 94, 97, -1, std::nullopt, std::nullopt);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    EXPECT_EQ(OnDisk("PROT").bytes, before);
    fixture::ReadSeries s = StoredSeries("WORK", "GDP");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.first, 90);
    // The stored values of the protected bank still take part in the merge, so the new object
    // holds 90..97 and not just the four periods written. Its label comes along too.
    EXPECT_EQ(s.values, (Values{1, 2, 3, 4, 40, 50, 60, 70}));
    EXPECT_EQ(s.label, "old");
    // The pool copy now belongs to the new object in the primary bank, which a search finds before
    // the protected one. Were it still tied to slot 2, the next write would start again from the
    // old copy.
    EXPECT_EQ(pool->bank_slot, 1);
    EXPECT_EQ(pool->first_in_search, 1);
}

TEST_F(ObjectBodiesTest, AWriteTooLongForAChainLeavesTheStoredSeriesWhole) {
    FixtureBank("WORK", {Series("GDP", 100, 90, {1, 2, 3}, "", "")});
    Settings.write_modes.MODIFY = ModifyReplace;
    target_node* x = PoolSeries("", "GDP", 1, {5});
    const std::vector<std::uint8_t> before = OnDisk("WORK").bytes;
    // The command asks for 200000 periods, 1600000 bytes of values, of which the pool holds just
    // one. The length has to be refused before any block is written, which the byte comparison
    // below checks.
    PutSeries(*x, 1, 200000, -1, "", "");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
    EXPECT_EQ(OnDisk("WORK").bytes, before);
}

// A way to spoil the location of a pool series before the write, with the plain line the write
// must answer with.
struct RefusalCase {
    const char* name;
    int pool_slot;  // 0: none, -1: the series' own, other: an empty slot
    int bank_slot;  // given to the series when not 0
    const char* line;
};

class PutSeriesRefusals : public ObjectBodiesTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PutSeriesRefusals, APlainLineAndAFailedCommand) {
    const RefusalCase& c = GetParam();
    NewBanks({"WORK"});
    target_node* x = PoolSeries("", "GDP", 1, {1, 2});
    // With -1 the series keeps its own slot, so that the bank slot below can be changed in its
    // record.
    if (c.pool_slot >= 0) x->pool_slot = static_cast<std::int16_t>(c.pool_slot);
    if (c.bank_slot != 0)
        SeriesRecord(x->pool_slot)->bank_slot = static_cast<std::uint8_t>(c.bank_slot);
    const std::vector<std::uint8_t> before = OnDisk("WORK").bytes;
    // The width of 0 would allow a sample report. The screen must still hold the refusal line and
    // nothing else, as nothing was written.
    PutSeries(*x, 1, 2, 0, "", "");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen_.str(), std::string(c.line) + "\n");
    EXPECT_EQ(OnDisk("WORK").bytes, before);
}

const RefusalCase kRefusals[] = {
    {"NoPoolSlot", 0, 0, "LOCATION NOT SET FOR put_series"},
    {"EmptyPoolSlot", 900, 0, "NO SERIES AT LOCATION FOR put_series"},
    {"BankSlotNotOpen", -1, 9, "DF NOT SET IN PSERIES FOR put_series"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PutSeriesRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged bodies ----------------------------------------------------------------------

// The common head of a record written by the fixture.
void Head(RecordWriter& w, const fixture::Key16& key, int format = 3) {
    // The order is that of every object record: format mark, key, label, date. The body follows
    // directly, so a damage case writes just the bytes after this head.
    w.Mark(format);
    w.Key(key);
    w.Text("");
    w.Int32(0);
}

// Chooses the reader a damaged body is given to. SeriesRewrite stands apart from SeriesHeader
// because it reaches the stored record through a write.
enum class Reader { SeriesHeader, SeriesRewrite, Matrix, Document, Structure, List, Equation };

struct DamageCase {
    const char* name;
    Reader reader;
    std::uint8_t type;
    // Writes the body after the head. It may stop in the middle, as a truncated or false record
    // would.
    std::function<void(RecordWriter&)> body;
};

class DamagedBodies : public ObjectBodiesTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBodies, AreReportedAsDamageWithoutCrashing) {
    const DamageCase& c = GetParam();
    const fixture::Key16 key = Key("BAD", c.type);
    FixtureBank("WORK", {},
                {RawRecord{key,
                           [&](RecordWriter& w) {
                               Head(w, key, c.type == TypeEquation ? 5 : 3);
                               c.body(w);
                           },
                           2}});
    // A reader that reports damage must not touch the bank, and neither may a rewrite that meets
    // damage in the old record.
    const std::vector<std::uint8_t> before = OnDisk("WORK").bytes;
    target_node* t = Located("WORK", "BAD", c.type);
    ASSERT_NE(t, nullptr);
    std::string label;
    std::string source;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t f = 0;
    switch (c.reader) {
        case Reader::SeriesHeader:
            ReadObjectHeader(*t, label, source, true, true, true, f, a, b);
            ReserveSeriesRange(*t, 1, 10);
            // The values are asked for even after a refused head, where the call does nothing. A
            // count the head accepts is then still tried against the real end of the chain.
            ReadSeriesValues(*t, 1, 10);
            break;
        case Reader::SeriesRewrite: {
            // The target located above belongs to a finished command; the rewrite needs a fresh
            // one with a pool series behind it.
            NextCommand();
            target_node* x = PoolSeries("", "BAD", 1, {1, 2, 3});
            // Without new texts the write has to read the old record for its label, source and
            // values, and so runs into the damage before it stores anything.
            PutSeries(*x, 1, 3, -1, std::nullopt, std::nullopt);
            // A stamp of 0 means the pool copy is forgotten, as it no longer stands for a stored
            // series.
            EXPECT_EQ(SeriesRecord(x->pool_slot)->use_stamp, 0);
            break;
        }
        case Reader::Matrix:
            ReadMatrix(*t, label, a);
            // The size is refused before a pool slot is looked for, so the target is left without
            // one.
            EXPECT_EQ(t->pool_slot, 0);
            break;
        case Reader::Document: {
            std::vector<std::string> lines;
            ReadDocument(*t, lines);
            // Nothing read before the damage may be handed to the caller; the same holds for the
            // fields of a structure and the text of a list.
            EXPECT_TRUE(lines.empty());
            break;
        }
        case Reader::Structure: {
            std::vector<structure_field> fields;
            ReadStructure(*t, fields);
            EXPECT_TRUE(fields.empty());
            break;
        }
        case Reader::List: {
            text_type text = nullptr;
            ReadList(*t, text, false);
            EXPECT_EQ(text, nullptr);
            break;
        }
        case Reader::Equation: {
            OpenObjectNoLabel(*t);
            equation_head_type head;
            equation_body_type body;
            ReadEquationHead(true, head);
            ReadEquationBody(true, head, body);
            break;
        }
    }
    ExpectDamageReported();
    EXPECT_EQ(OnDisk("WORK").bytes, before);
}

const DamageCase kDamage[] = {
    {"SeriesCountBeyondChain", Reader::SeriesHeader, TypeSeries,
     [](RecordWriter& w) {
         w.Text("");
         w.Int32(100);
         w.Int32(1);
         // Periods 1 to 2000000000 would need 16000000000 bytes, more than 32 bits can express, so
         // the size check has to be made in a wider type.
         w.Int32(2000000000);
         w.Byte(8);
         w.Real(1);
     }},
    {"SeriesWidthNotEight", Reader::SeriesHeader, TypeSeries,
     [](RecordWriter& w) {
         w.Text("");
         w.Int32(100);
         w.Int32(1);
         w.Int32(2);
         w.Byte(4);
     }},
    {"SeriesValuesPastTheEndOfTheChain", Reader::SeriesHeader, TypeSeries,
     [](RecordWriter& w) {
         w.Text("");
         w.Int32(100);
         w.Int32(1);
         w.Int32(40);  // more than the rest of the one block the chain has
         w.Byte(8);
         w.Real(1);
     }},
    {"SourceLengthBeyondChain", Reader::SeriesHeader, TypeSeries,
     [](RecordWriter& w) { w.Int32(1 << 30); }},
    {"SourceLengthNegative", Reader::SeriesHeader, TypeSeries,
     [](RecordWriter& w) { w.Int32(-5); }},
    {"StoredSeriesUnderARewrite", Reader::SeriesRewrite, TypeSeries,
     [](RecordWriter& w) {
         w.Text("");
         w.Int32(100);
         // From -2000000000 to 2000000000 there are 4000000001 periods. Counted in 32 bits this
         // would wrap round to a false, smaller number and could pass as plausible.
         w.Int32(-2000000000);
         w.Int32(2000000000);
         w.Byte(8);
     }},
    {"MatrixCellsBeyondChain", Reader::Matrix, TypeMatrix,
     [](RecordWriter& w) {
         // Each side fits in 16 bits, but the product is 900000000 cells or 7200000000 bytes. The
         // check has to look at the product and not at the sides.
         w.Int16(30000);
         w.Int16(30000);
         w.Real(1);
     }},
    {"MatrixRowsNegative", Reader::Matrix, TypeMatrix,
     [](RecordWriter& w) {
         // The product is -6, a negative count, which is damage in itself.
         w.Int16(-3);
         w.Int16(2);
     }},
    {"DocumentLinesBeyondChain", Reader::Document, 3,
     [](RecordWriter& w) {
         w.Int16(32000);
         w.Text("a");
     }},
    {"DocumentLinesNegative", Reader::Document, 3, [](RecordWriter& w) { w.Int16(-1); }},
    {"DocumentLineLongerThanChain", Reader::Document, 3,
     [](RecordWriter& w) {
         // The count of one line is sound, so the damage is first met in the length of that line's
         // text.
         w.Int16(1);
         w.Int32(900000);
     }},
    {"StructureFieldsNegative", Reader::Structure, TypeStructure,
     [](RecordWriter& w) { w.Int16(-8); }},
    {"StructureFieldsBeyondChain", Reader::Structure, TypeStructure,
     [](RecordWriter& w) { w.Int16(32000); }},
    {"ListLengthBeyondChain", Reader::List, TypeList, [](RecordWriter& w) { w.Int32(5000000); }},
    {"EquationNotesBeyondChain", Reader::Equation, TypeEquation,
     [](RecordWriter& w) {
         // Everything up to the count of notes is well formed, or the reader would stop earlier
         // and the count would not be tested. With no terms, flags or lags there are no
         // coefficients, so the statistics follow the two period fields directly.
         w.Int32(100);
         w.Int16(2);
         w.Int32(0);
         w.Int32(0);
         w.Byte(0);   // no terms
         w.Byte(0);   // flag A
         w.Byte(0);   // flag B
         w.Name("");  // item 5
         w.Byte(0);
         w.Byte(0);  // no lags
         w.Byte(0);
         w.Byte(0);  // no extra coefficient
         w.Int32(0);
         w.Int32(0);
         for (int i = 0; i < 14; ++i)
             w.Real(0);
         for (int i = 0; i < 6; ++i)
             w.Int16(0);
         w.Int16(0);  // empty caption
         // The record claims 30000 notes and then ends.
         w.Int16(30000);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBodies, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Matrices ----------------------------------------------------------------------------

TEST_F(ObjectBodiesTest, AMatrixIsStoredRowAfterRowAndReadBack) {
    NewBanks({"WORK"});
    int slot = 0;
    // Six values are room for 2 rows of 3 columns.
    FindSeriesSlot(slot, 6);
    series_type* pool = SeriesRecord(slot);
    // The slot is stamped as used by the current command, so that the pool treats the values put
    // in below as live.
    pool->use_stamp = SeriesPool.use_stamp;
    for (int i = 0; i < 6; ++i)
        pool->values()[i] = 11 + i;  // (1,1) (1,2) (1,3) (2,1) ...
    target_node* m = Add("", "COV", false, TypeMatrix);
    LocateAllTargets();
    // The rows come before the forget flag and the columns last: 2 rows and 3 columns. With forget
    // off the pool copy stays after the write.
    WriteMatrix(*m, "covariance", 2, false, slot, 3);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    fixture::Bank disk = OnDisk("WORK");
    fixture::RecordReader r(disk, fixture::FindObject(disk, "COV", TypeMatrix));
    // The record is read field by field in stored order, since each read starts where the last one
    // ended: head, then rows and columns as 16-bit numbers, then the cells.
    EXPECT_EQ(r.Byte(), 3);
    EXPECT_EQ(r.Byte(), 255);
    EXPECT_EQ(r.Key(), Key("COV", TypeMatrix));
    EXPECT_EQ(r.Text(), "covariance");
    EXPECT_EQ(r.Int32(), Today.packed);
    EXPECT_EQ(r.Int16(), 2);
    EXPECT_EQ(r.Int16(), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.Real(), 11 + i);
    EXPECT_TRUE(r.ok);

    NextCommand();
    target_node* back = Located("WORK", "COV", TypeMatrix);
    std::string label;
    std::int32_t date = 0;
    ReadMatrix(*back, label, date);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(label, "covariance");
    EXPECT_EQ(date, Today.packed);
    // The slot found by ReadMatrix must carry the size, key and current stamp of the matrix, or a
    // later target of the same name could not use the copy.
    const series_type* read = SeriesRecord(back->pool_slot);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->rows, 2);
    EXPECT_EQ(read->columns, 3);
    EXPECT_EQ(read->key, Key("COV", TypeMatrix));
    EXPECT_EQ(read->use_stamp, SeriesPool.use_stamp);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read->values()[i], 11 + i);
}

TEST_F(ObjectBodiesTest, APackedSymmetricMatrixIsStoredFullAndItsPoolCopyForgotten) {
    NewBanks({"WORK"});
    target_node* m = Add("", "SYM", false, TypeMatrix);
    LocateAllTargets();
    // A symmetric matrix of order 3 is handed down as its lower triangle, 3 * 4 / 2 = 6 values.
    const Values packed{1, 2, 3, 4, 5, 6};  // (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
    WriteSymmetricMatrix(*m, "", 3, packed);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    const series_type* pool = SeriesRecord(m->pool_slot);
    EXPECT_EQ(pool->use_stamp, 0);

    fixture::Bank disk = OnDisk("WORK");
    fixture::RecordReader r(disk, fixture::FindObject(disk, "SYM", TypeMatrix));
    // The head is stepped over in its stored order to reach the size.
    r.Bytes(2);
    r.Key();
    r.Text();
    r.Int32();
    EXPECT_EQ(r.Int16(), 3);
    EXPECT_EQ(r.Int16(), 3);
    Values full;
    for (int i = 0; i < 9; ++i)
        full.push_back(r.Real());
    // The upper triangle is filled from the lower one: cell (1,3) takes the value of (3,1), which
    // is 4, and cell (2,3) takes the 5 of (3,2).
    EXPECT_EQ(full, (Values{1, 2, 4, 2, 3, 5, 4, 5, 6}));
}

TEST_F(ObjectBodiesTest, AWorkMatrixGoesToThePrimaryBankUnderTheDefaultVersion) {
    NewBanks({"WORK", "DATA"});
    int slot = 0;
    FindSeriesSlot(slot, 1);
    SeriesRecord(slot)->use_stamp = SeriesPool.use_stamp;
    SeriesRecord(slot)->values()[0] = 42;
    // The matrix is given by name alone, without a target or a bank. It must go to WORK, the first
    // of the two banks, and its pool copy is forgotten afterwards.
    WriteWorkMatrix(MakeName16("RESULT"), 1, 1, slot);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_NE(fixture::FindObject(OnDisk("WORK"), "RESULT", TypeMatrix), 0);
    EXPECT_EQ(fixture::FindObject(OnDisk("DATA"), "RESULT", TypeMatrix), 0);
    EXPECT_EQ(SeriesRecord(slot)->use_stamp, 0);
}

// ---- Lists, documents, structures --------------------------------------------------------

TEST_F(ObjectBodiesTest, ListsDocumentsAndStructuresGoRoundTheBank) {
    NewBanks({"WORK"});
    target_node* list = Add("", "NAMES", false, TypeList);
    target_node* doc = Add("", "GDP", false, TypeSeries + 1);
    target_node* structure = Add("", "SERIES", false, TypeStructure);
    LocateAllTargets();
    WriteList(*list, "some names", "GDP,CPI,M1");
    // An empty line must come back as a line and not vanish, and 300 characters are more than a
    // one-byte length could count.
    const std::vector<std::string> lines{"first line", "", std::string(300, 'x')};
    WriteDocument(*doc, lines);
    const std::vector<structure_field> fields{
        {MakeName16("AGE"), "Age in years", 7, 'I'},
        {MakeName16("UNIT"), "Unit", 12, 'A'},
    };
    WriteStructure(*structure, fields);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    // The fixture sees the structure's texts as stored.
    fixture::Bank disk = OnDisk("WORK");
    fixture::RecordReader r(disk, fixture::FindObject(disk, "SERIES", TypeStructure));
    r.Bytes(2);
    r.Key();
    EXPECT_EQ(r.Text(), "");
    r.Int32();
    // The stored count is of texts and not of fields: 2 fields with 4 texts each, the name, label,
    // length and format.
    EXPECT_EQ(r.Int16(), 8);
    // The name is stored padded to 16 characters and the length as three digits, so 7 becomes 007.
    // This fits the limit of 999 for a field.
    EXPECT_EQ(r.Text(), "AGE             ");
    EXPECT_EQ(r.Text(), "Age in years");
    EXPECT_EQ(r.Text(), "007");
    EXPECT_EQ(r.Text(), "I");
    fixture::RecordReader d(disk, fixture::FindObject(disk, "GDP", TypeSeries + 1));
    d.Bytes(2);
    d.Key();
    EXPECT_EQ(d.Text(), "");  // a document has no label
    d.Int32();
    EXPECT_EQ(d.Int16(), 3);
    EXPECT_EQ(d.Text(), "first line");

    NextCommand();
    text_type text = nullptr;
    // With keep the text is made permanent, so it outlives the command and has to be released by
    // the test itself.
    ReadList(*Located("WORK", "NAMES", TypeList), text, true);
    EXPECT_EQ(TextToString(text), "GDP,CPI,M1");
    ReleaseText(text);
    std::vector<std::string> read_lines;
    ReadDocument(*Located("WORK", "GDP", TypeSeries + 1), read_lines);
    EXPECT_EQ(read_lines, lines);
    std::vector<structure_field> read_fields;
    ReadStructure(*Located("WORK", "SERIES", TypeStructure), read_fields);
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_EQ(read_fields.size(), 2u);
    EXPECT_EQ(read_fields[0].name, MakeName16("AGE"));
    EXPECT_EQ(read_fields[0].label, "Age in years");
    EXPECT_EQ(read_fields[0].length, 7);
    EXPECT_EQ(read_fields[0].format, 'I');
    EXPECT_EQ(read_fields[1].length, 12);
    EXPECT_EQ(read_fields[1].format, 'A');
}

TEST_F(ObjectBodiesTest, AListToABankSlotNotOpenIsRefused) {
    NewBanks({"WORK"});
    target_node* list = Add("", "NAMES", false, TypeList);
    // No bank is open in slot 7, so the write must stop before it reaches a bank.
    list->bank_slot = 7;
    // WriteList returns the refusal instead of printing it, so the test shows it as a command
    // would.
    OutputLine(WriteList(*list, "", "A,B"));
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen_.str(), "DF NOT SET IN PSERIES FOR put_series\n");
}

// ---- Equations ---------------------------------------------------------------------------

void WriteTerms5(RecordWriter& w) {
    // Fills in what ReadEquationHead reads in format 5: the frequency, the fit status and range,
    // the terms and the two flags. The values are unlike one another, so that fields read in the
    // wrong order would show.
    w.Int32(300);  // monthly: 12 periods a year
    w.Int16(7);
    w.Int32(11);
    w.Int32(12);
    w.Byte(2);
    // A plain name with lag 99 (read as 0) and two variables.
    w.Byte(1);
    w.Name("GDP");
    w.Byte(99);
    w.Byte(5);
    // The number of lags comes first and then the lags themselves, here 1 and 2, each of which
    // adds one coefficient.
    w.Byte(2);
    w.Int16(1);
    w.Int16(2);
    w.Byte(0);
    // An expression with a lag polynomial.
    w.Byte(0);
    w.Text("LOG(X)");
    w.Byte(1);
    w.Byte(3);
    w.Byte(0);
    w.Byte(1);
    w.Int16(103);  // the highest lag a set holds
    // The flag after the lags says whether a polynomial follows. Here it is on, and five bytes and
    // three reals come after it; for the plain term above it is 0 and nothing follows.
    w.Byte(1);
    w.Byte(1);
    w.Byte(2);
    w.Byte(3);
    w.Byte(1);
    w.Byte(0);
    w.Real(0.5);
    w.Real(0.25);
    w.Real(0.125);
    w.Byte(1);  // flag A: one coefficient
    w.Byte(1);  // flag B: 11 coefficients
}

TEST_F(ObjectBodiesTest, AnEquationOfTheNewestFormatIsReadItemByItem) {
    const fixture::Key16 key = Key("EQ", TypeEquation);
    FixtureBank("WORK", {},
                {RawRecord{key,
                           [&](RecordWriter& w) {
                               Head(w, key, 5);
                               WriteTerms5(w);
                               w.Name("DEP");
                               w.Byte(1);
                               w.Text("fitted by hand");
                               // The autoregressive lags 1 and 2, each list led by its count, then
                               // the single moving-average lag 4. They bring three more
                               // coefficients.
                               w.Byte(2);
                               w.Int16(1);
                               w.Int16(2);
                               w.Byte(1);
                               w.Int16(4);
                               w.Byte(1);  // one extra coefficient
                               // There are 19 coefficients: 3 for the lags of the terms, 1 for
                               // flag A, 11 for flag B, 3 for the AR and MA lags and 1 extra.
                               // Their t-values follow in a second run of the same length.
                               for (int i = 0; i < 19; ++i)
                                   w.Real(i + 1);
                               for (int i = 0; i < 19; ++i)
                                   w.Real(0.1 * i);
                               w.Int32(30);
                               w.Int32(28);
                               for (int i = 0; i < 14; ++i)
                                   w.Real(i);
                               for (int i = 0; i < 6; ++i)
                                   w.Int16(i);
                               w.Int16(7);
                               w.Bytes("caption");
                               // Ten notes are stored, but the reader keeps the texts of the first
                               // eight while text_count still says ten.
                               w.Int16(10);
                               for (int i = 0; i < 10; ++i)
                                   w.Text("note " + std::to_string(i));
                           },
                           6}});
    target_node* t = Located("WORK", "EQ", TypeEquation);
    OpenObjectNoLabel(*t);
    equation_head_type head;
    ReadEquationHead(true, head);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(head.frequency, 300);
    EXPECT_EQ(head.fit_status, 7);
    EXPECT_EQ(head.fit_first, 11);
    EXPECT_EQ(head.fit_last, 12);
    ASSERT_EQ(head.terms.size(), 2u);
    EXPECT_TRUE(head.terms[0].plain);
    EXPECT_EQ(head.terms[0].name, MakeName16("GDP"));
    EXPECT_EQ(head.terms[0].first_lag, 0);
    EXPECT_EQ(head.terms[0].last_lag, 5);
    EXPECT_EQ(head.terms[0].lags, (std::vector<std::int16_t>{1, 2}));
    EXPECT_EQ(head.terms[1].expression, "LOG(X)");
    EXPECT_EQ(head.terms[1].trailing_byte, 1);
    EXPECT_EQ(head.terms[1].first_lag, 3);
    EXPECT_TRUE(head.terms[1].polynomial);
    EXPECT_TRUE(head.terms[1].near_end);
    EXPECT_EQ(head.terms[1].sum_weight, 0.125);
    EXPECT_TRUE(head.constant);
    EXPECT_TRUE(head.seasonal);
    // The head counts 15 coefficients, as the AR and MA lags and the extra one belong to the body
    // and are not known yet.
    EXPECT_EQ(head.coefficient_count, 3 + 1 + 11);
    // The equation's frequency was taken only for the question.
    EXPECT_EQ(Settings.session.frequency_code, 100);

    equation_body_type body;
    ReadEquationBody(true, head, body);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(body.lhs_name, MakeName16("DEP"));
    EXPECT_EQ(body.normalization, "fitted by hand");
    EXPECT_EQ(body.ar_lags, (std::vector<std::int16_t>{1, 2}));
    EXPECT_EQ(body.ma_lags, (std::vector<std::int16_t>{4}));
    EXPECT_EQ(body.matrix_parameters, 1);
    ASSERT_EQ(body.coefficient_count, 19);
    EXPECT_EQ(body.coefficients.back(), 19);
    EXPECT_EQ(body.t_values[1], 0.1);
    EXPECT_EQ(body.statistics.periods[1], 28);
    EXPECT_EQ(body.statistics.reals[13], 13);
    EXPECT_EQ(body.statistics.counts[5], 5);
    EXPECT_TRUE(body.settings_stored);
    EXPECT_EQ(body.settings[0], 'c');
    // The seven letters of the caption fill positions 0 to 6, and the place after them must be 0.
    EXPECT_EQ(body.settings[7], 0);
    EXPECT_EQ(body.text_count, 10);
    ASSERT_EQ(body.texts.size(), 8u);
    EXPECT_EQ(body.texts[7], "note 7");
    EXPECT_TRUE(body.statistics_read);
}

TEST_F(ObjectBodiesTest, AnOldEquationWithOneFreeCoefficientHasItFixedAtOne) {
    const fixture::Key16 key = Key("OLD", TypeEquation);
    FixtureBank("WORK", {},
                {RawRecord{key,
                           [&](RecordWriter& w) {
                               Head(w, key, 3);
                               // In format 3 the number of terms follows the frequency directly;
                               // there is no stored fit status or fit range.
                               w.Int32(100);
                               w.Byte(1);
                               w.Byte(1);
                               w.Name("X");
                               w.Byte(0);
                               w.Byte(0);
                               w.Byte(1);
                               w.Int16(1);
                               w.Byte(0);
                               w.Byte(0);  // flag A
                               w.Byte(0);  // flag B
                               w.Name("Y");
                               w.Byte(0);
                               w.Byte(0);  // no lags
                               w.Byte(0);  // the item-6 flag, off
                               // The stored coefficient of 7.5 must not survive the read, which
                               // replaces it with 1.
                               w.Real(7.5);
                           },
                           2}});
    target_node* t = Located("WORK", "OLD", TypeEquation);
    OpenObjectNoLabel(*t);
    equation_head_type head;
    ReadEquationHead(true, head);
    // An old record has no status of its own, so the head reader supplies 2. The body reader
    // lowers it to 1 once it finds the single coefficient and fixes it.
    EXPECT_EQ(head.fit_status, 2);
    EXPECT_EQ(head.coefficient_count, 1);
    equation_body_type body;
    ReadEquationBody(false, head, body);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(body.fit_status, 1);
    EXPECT_EQ(body.coefficients, (Values{1.0}));
    EXPECT_FALSE(body.statistics_read);
}

TEST_F(ObjectBodiesTest, AnEquationNewerThanTheEngineIsRefusedWhenItsBodyIsRead) {
    const fixture::Key16 key = Key("NEW", TypeEquation);
    FixtureBank("WORK", {},
                {RawRecord{key,
                           [&](RecordWriter& w) {
                               // Format 6 is one above the newest format the engine reads.
                               Head(w, key, 6);
                               w.Int32(100);
                               w.Int16(2);
                               w.Int32(0);
                               w.Int32(0);
                               w.Byte(0);
                               w.Byte(0);
                               w.Byte(0);
                           },
                           1}});
    target_node* t = Located("WORK", "NEW", TypeEquation);
    // Read without the open check, which would refuse the record as incompatible.
    StartReadChain(t->record, t->bank_slot);
    // These calls go over the head by hand in its stored order, format, key, label and date, which
    // leaves the position where ReadEquationHead begins.
    ReadObjectFormatVersion();
    ReadRecordBankKey();
    SkipRecordText();
    ReadRecordInt32();
    equation_head_type head;
    ReadEquationHead(true, head);
    // Reading the head does not refuse the newer format. The refusal comes with the body, under
    // the key NEWOBJCT.
    ASSERT_EQ(CommandStatus, 1);
    equation_body_type body;
    ReadEquationBody(true, head, body);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("NEWOBJCT"));
}

// ---- Database banks ----------------------------------------------------------------------

struct ExternalCase {
    std::uint8_t type;
    const char* key;  // "" when the type is stored
};

class ExternalTypes : public ObjectBodiesTest,
                      public ::testing::WithParamInterface<ExternalCase> {};

TEST_P(ExternalTypes, ADatabaseBankRefusesTheTypesItDoesNotStore) {
    NewBanks({"WORK"});
    // The flag alone makes the bank count as a database bank for this check, so no database is
    // needed.
    BankAt(1)->external = true;
    target_node node;
    node.key = Key("OBJ", GetParam().type);
    node.type = GetParam().type;
    node.bank_slot = 1;
    const bool refused = CheckExternalType(node);
    const std::string key = GetParam().key;
    // A type with an empty key in the table must pass without any output and leave the command
    // running.
    EXPECT_EQ(refused, !key.empty());
    if (key.empty()) {
        EXPECT_EQ(CommandStatus, 1);
        EXPECT_EQ(screen_.str(), "");
    } else {
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(FirstErrorKey, MakeKey8(key));
        EXPECT_NE(screen_.str().find("OBJ"), std::string::npos);
    }
    // A native bank refuses nothing.
    NextCommand();
    // NextCommand has put CommandStatus back to 1 by now. Under a failed command the check would
    // do nothing and its false would prove nothing about native banks.
    BankAt(1)->external = false;
    EXPECT_FALSE(CheckExternalType(node));
}

// An empty key marks a type that a database bank takes: series, matrices, lists, structures and
// the types numbered one above TypeSeries and TypeHelp. The others are each refused with a key of
// their own.
const ExternalCase kExternal[] = {
    {TypeVersion, "EXTWVERS"},   {TypeSeries, ""},
    {TypeSeries + 1, ""},        {TypeMatrix, ""},
    {TypeModel, "EXTMODEL"},     {TypeEquation, "EXTWTEQ"},
    {TypeMetric, "EXTWMETR"},    {TypeList, ""},
    {TypeProcedure, "EXTWPROC"}, {TypeFunction, "EXTFUNC"},
    {TypeTemplate, "EXTTEMPL"},  {TypeSyntax, "EXTWSYNT"},
    {TypeError, "EXTWERR"},      {TypeHelp, "EXTWHELP"},
    {TypeMsg, "EXTWMSG"},        {TypeStructure, ""},
    {TypeHelp + 1, ""},          {TypeAny, "EXTWUNK"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExternalTypes, ::testing::ValuesIn(kExternal));

TEST_F(ObjectBodiesTest, ASeriesForADatabaseBankIsNotWrittenNatively) {
    NewBanks({"WORK"});
    target_node* x = PoolSeries("", "GDP", 1, {1});
    // The flag is set after the pool series has been prepared on the native bank, so the write
    // itself is the first step to meet a database bank.
    BankAt(1)->external = true;
    PutSeries(*x, 1, 1, -1, "", "");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::ExternalBank);
    BankAt(1)->external = false;
}

}  // namespace
}  // namespace quorin
