/*
 * Checks how a command's series reach the pool, using small banks the tests write themselves. A
 * typical case adds targets with Ref or Add, runs the loader, then compares the returned range and
 * the pool records seen through Pool and At. Stored series values are mostly their own period
 * numbers, so a wrong offset shows as a wrong value. Where reuse matters, the bank file is
 * rewritten with values ten times larger, which tells a pool copy from a fresh read. Pool copies
 * outlive NextCommand, but the targets are added again after it.
 */
#include "kernel/series_loading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/object_bodies_test_util.h"
#include "kernel/dates.h"

namespace quorin {
namespace {

using fixture::Series;
using Values = std::vector<double>;

// Values equal to their period number, from first to last.
Values Periods(std::int32_t first, std::int32_t last, double scale = 1.0) {
    // The scale marks which writing of a bank a value came from: period 100 gives 100 at scale 1
    // and 1000 at scale 10.
    Values values;
    for (std::int32_t p = first; p <= last; ++p)
        values.push_back(scale * p);
    return values;
}

class SeriesLoading : public BodiesTest {
  protected:
    // The base set-up runs first, so that PERIOD is 100 to 120 when a test begins, whatever the
    // base sets. A target with lag 0 then needs exactly these 21 periods.
    void SetUp() override {
        BodiesTest::SetUp();
        Settings.session.first_period = 100;
        Settings.session.last_period = 120;
    }

    // A series reference as the expression compiler leaves it: lags from low to high.
    target_node* Ref(const std::string& bank, const std::string& name, std::int16_t low,
                     std::int16_t high, bool read_only = true, bool must_exist = true) {
        target_node* node = Add(bank, name, read_only, TypeSeries, must_exist);
        EXPECT_NE(node, nullptr);
        if (node != nullptr) {
            // Lags already on the node are widened, not replaced. The loader takes a low of 8000
            // with a high of -8000 as no lag used, and min and max turn that pair into the lags
            // given here.
            node->lag_low = std::min(node->lag_low, low);
            node->lag_high = std::max(node->lag_high, high);
        }
        return node;
    }

    // The default mode is the intersection. The range comes back at the session frequency even
    // when the loaded series have another.
    std::pair<std::int32_t, std::int32_t> Load(std::uint8_t mode = IntersectionRange) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        LoadCommandSeries(first, last, mode);
        return {first, last};
    }

    static const series_type& Pool(const target_node* node) {
        // The result is a reference, so the empty record must outlive the call. It stands in for a
        // null node or a slot without a record, and a failed load then shows as failed
        // expectations instead of a null dereference.
        static const series_type none{};
        const series_type* record = node != nullptr ? SeriesRecord(node->pool_slot) : nullptr;
        return record != nullptr ? *record : none;
    }

    // The pool value of a period of the target.
    static double At(const target_node* node, std::int32_t period) {
        const series_type& record = Pool(node);
        // The loader sets offset to 1 - first_held, so the index is period - first_held: with 99
        // as the first period held, period 100 is at index 1. The sum is 64-bit so that extreme
        // periods cannot overflow. Periods outside the copy give -1, which no series stored here
        // contains.
        const std::int64_t i = std::int64_t{period} + record.offset - 1;
        if (i < 0 || i >= record.value_count) return -1.0;
        return record.values()[i];
    }
};

// ---- Windows and the command range -------------------------------------------------------

TEST_F(SeriesLoading, LagsShiftTheWindowReadAndTheIntersectionIsThePeriod) {
    FixtureBank("DATA",
                {Series("X", 100, 90, Periods(90, 130)), Series("Y", 100, 90, Periods(90, 130)),
                 Series("Z", 100, 90, Periods(90, 130))});
    target_node* x = Ref("", "X", 1, 1);  // X[-1]
    target_node* y = Ref("", "Y", 0, 0);
    target_node* z = Ref("", "Z", 3, 3, false);  // Z[-3], also written
    // Each held range is shifted back by its lag before it is intersected: X gives 99+1 to 119+1,
    // Y gives 100 to 120, and Z gives 97+3 to 120+3. The common part is 100 to 120.
    EXPECT_EQ(Load(), std::make_pair(100, 120));
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    EXPECT_EQ(Pool(x).first_held, 99);
    EXPECT_EQ(Pool(x).last_held, 119);
    EXPECT_EQ(Pool(x).first_data, 90);
    EXPECT_EQ(Pool(x).last_data, 130);
    EXPECT_EQ(At(x, 99), 99.0);
    EXPECT_EQ(At(x, 119), 119.0);
    EXPECT_EQ(Pool(y).first_held, 100);
    EXPECT_EQ(Pool(y).last_held, 120);
    // A written series needs PERIOD itself besides its lagged window.
    EXPECT_EQ(Pool(z).first_held, 97);
    EXPECT_EQ(Pool(z).last_held, 120);
    EXPECT_EQ(Pool(x).key, fixture::Key("X", 2));
    EXPECT_EQ(Pool(x).bank_slot, 1);
    EXPECT_EQ(Pool(x).use_stamp, SeriesPool.use_stamp);
    EXPECT_EQ(x->loaded, 1);
    EXPECT_EQ(SeriesPool.CommandFrequency, 100);
    EXPECT_EQ(SeriesPool.MixedFrequency, 0);
}

TEST_F(SeriesLoading, ALaggedSeriesStartingLateMovesTheIntersectionStart) {
    FixtureBank("DATA",
                {Series("X", 100, 105, Periods(105, 130)), Series("Y", 100, 90, Periods(90, 130))});
    target_node* x = Ref("", "X", 1, 1);
    Ref("", "Y", 0, 0);
    // X[-1] needs 99 to 119, but its data start at 105. The first period it can be evaluated for
    // is therefore 105+1 = 106.
    EXPECT_EQ(Load(), std::make_pair(106, 120));
    EXPECT_EQ(Pool(x).first_held, 105);
    EXPECT_EQ(Pool(x).last_held, 119);
    // The union runs from the earliest data to the latest.
    NextCommand();
    Ref("", "X", 1, 1);
    Ref("", "Y", 0, 0);
    // X alone would give 106 to 120; Y brings the start down to 100. The copy of X still serves
    // although it begins after 99, because the bank has nothing earlier either.
    EXPECT_EQ(Load(UnionRange), std::make_pair(100, 120));
}

TEST_F(SeriesLoading, WithoutSeriesTheRangeIsThePeriodInEitherMode) {
    NewBanks({"WORK"});
    // With no series the accumulators keep their starting values, which the loader turns into an
    // open range and then cuts to PERIOD. The command frequency falls back to the session's.
    EXPECT_EQ(Load(UnionRange), std::make_pair(100, 120));
    EXPECT_EQ(Load(IntersectionRange), std::make_pair(100, 120));
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(SeriesPool.CommandFrequency, 100);
}

TEST_F(SeriesLoading, NoCommonPeriodIsNodataAndTheWindowShrinksToTheDataEdge) {
    FixtureBank("DATA",
                {Series("X", 100, 50, Periods(50, 60)), Series("Y", 100, 150, Periods(150, 160))});
    target_node* x = Ref("", "X", 0, 0);
    target_node* y = Ref("", "Y", 0, 0);
    Load();
    // X is cut to 60..60 and Y to 150..150, so the intersection would run from 150 to 60. That
    // empty range raises the error, after both series have been loaded.
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("NODATA"));
    EXPECT_EQ(Pool(x).first_held, 60);
    EXPECT_EQ(Pool(x).last_held, 60);
    EXPECT_EQ(At(x, 60), 60.0);
    EXPECT_EQ(Pool(y).first_held, 150);
    EXPECT_EQ(Pool(y).last_held, 150);
}

TEST_F(SeriesLoading, SeriesOfTwoFrequenciesMakeTheCommandMixedAtTheFinerOne) {
    std::int32_t q_first = 0;
    std::int32_t q_last = 0;
    // The first day of 1990 and the last day of 2000 bound the quarters, so that Q covers the same
    // years as the annual series A.
    DateToPeriodAt(MakeDate(1990, 1, 1), true, 200, q_first);
    DateToPeriodAt(MakeDate(2000, 12, 31), false, 200, q_last);
    FixtureBank("DATA", {Series("A", 100, 90, Periods(90, 100)),
                         Series("Q", 200, q_first, Periods(q_first, q_last))});
    Settings.session.first_period = 92;
    Settings.session.last_period = 95;
    target_node* q = Ref("", "Q", 0, 0);
    Ref("", "A", 0, 0);
    // The range stays in annual session periods although the command itself runs at the quarterly
    // frequency.
    EXPECT_EQ(Load(), std::make_pair(92, 95));
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(SeriesPool.MixedFrequency, 1);
    EXPECT_EQ(SeriesPool.CommandFrequency, 200);
    // The quarterly series is held over the quarters of 1992..1995.
    std::int32_t need_first = 0;
    DateToPeriodAt(MakeDate(1992, 1, 1), true, 200, need_first);
    EXPECT_EQ(Pool(q).frequency, 200);
    EXPECT_EQ(Pool(q).first_held, need_first);
    // Four years of four quarters: the need is converted through the first day of period 92 and
    // the last day of period 95.
    EXPECT_EQ(Pool(q).last_held - Pool(q).first_held + 1, 16);
    EXPECT_EQ(Settings.session.frequency_code, 100);
}

// ---- Pool copies -------------------------------------------------------------------------

TEST_F(SeriesLoading, APoolCopyCoveringTheNeedIsNotReadAgainAndAShortOneIs) {
    const std::vector<fixture::SeriesData> stored{Series("X", 100, 90, Periods(90, 130))};
    // Held read only: another session may write it between commands.
    FixtureBank("DATA", stored, {}, true);
    target_node* x = Ref("", "X", 0, 0);
    Load();
    const int slot = x->pool_slot;
    ASSERT_EQ(At(x, 100), 100.0);

    // The bank changes behind the engine's back: a reused copy still shows the old values.
    WriteFixtureFile("DATA", {Series("X", 100, 90, Periods(90, 130, 10.0))});
    NextCommand();
    x = Ref("", "X", 0, 0);
    EXPECT_EQ(Load(), std::make_pair(100, 120));
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(x->pool_slot, slot);
    EXPECT_EQ(At(x, 100), 100.0);
    EXPECT_EQ(Pool(x).use_stamp, SeriesPool.use_stamp);

    // A lag reaches before the copy, where the bank has data: read again.
    NextCommand();
    // Lag 5 needs 95 to 115. The copy starts at 100 while the bank's data start at 90, so the copy
    // is stale: its key is blanked and a new record is read.
    x = Ref("", "X", 5, 5);
    EXPECT_EQ(Load(), std::make_pair(100, 120));
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(Pool(x).first_held, 95);
    EXPECT_EQ(At(x, 100), 1000.0);
}

TEST_F(SeriesLoading, AReferenceNamingNoBankTakesTheCopyOfTheFirstBankInSearch) {
    NewBanks({"WORK"});
    FixtureBank("DATA", {Series("X", 100, 90, Periods(90, 130))});
    target_node* x = Ref("", "X", 0, 0);
    Load();
    // WORK is open in slot 1 without X, so the series is found in slot 2.
    ASSERT_EQ(x->bank_slot, 2);
    EXPECT_EQ(Pool(x).first_in_search, 1);

    WriteFixtureFile("DATA", {Series("X", 100, 90, Periods(90, 130, 10.0))});
    NextCommand();
    x = Ref("", "X", 0, 0);
    Load();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    // The first-in-search mark hands the target its bank directly from the pool copy. A fresh read
    // would give 1100 at period 110.
    EXPECT_EQ(x->bank_slot, 2);
    EXPECT_EQ(x->found, 1);
    EXPECT_EQ(At(x, 110), 110.0);
}

TEST_F(SeriesLoading, ACrossLinkedTwinSharesTheCopyAndTheWidestLags) {
    FixtureBank("DATA", {Series("X", 100, 90, Periods(90, 130))});
    // The two references are separate nodes that resolve to the same stored series. Loaded alone,
    // this one would hold 98 to 118 and the other 100 to 120; neither window covers both, so the
    // lags are merged to 0..2 before reading.
    target_node* unbound = Ref("", "X", 2, 2);
    target_node* bound = Ref("DATA", "X", 0, 0);
    ASSERT_NE(unbound, bound);
    Load();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(unbound->pool_slot, bound->pool_slot);
    EXPECT_EQ(bound->loaded, 1);
    EXPECT_EQ(bound->lag_low, 0);
    EXPECT_EQ(bound->lag_high, 2);
    EXPECT_EQ(Pool(bound).first_held, 98);
    EXPECT_EQ(Pool(bound).last_held, 120);
}

// A command may locate its targets before loading them (FIT locates its coefficient grids
// so); the pool must still end up with one copy of each series of a bank, or a later write
// would reach one copy while a later read takes the other.
TEST_F(SeriesLoading, ATargetLocatedBeforeLoadingTakesThePoolCopyOfItsBank) {
    struct located_case {
        const char* what;
        bool read_only;
        std::int16_t lag;
        bool same_slot;
    };
    const located_case cases[] = {
        {"read", true, 0, true},
        {"written", false, 0, true},
        {"read before the copy", true, 5, false},
    };
    FixtureBank("DATA", {Series("X", 100, 90, Periods(90, 130))});
    for (const located_case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCommand();
        // Each case starts without copies, so the first load always leaves one that holds 100 to
        // 120.
        ClearSeriesPool();
        target_node* x = Ref("", "X", 0, 0);
        Load();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        const int slot = x->pool_slot;
        // Copied by value, because the loader blanks the key inside the old record when it finds
        // the copy stale.
        const pool_key key = Pool(x).key;
        const std::int32_t version = Pool(x).version_index;

        NextCommand();
        x = Ref("", "X", c.lag, c.lag, c.read_only);
        // Locating first leaves the target found with a bank but no pool slot, the state in which
        // the loader must still look for a pool copy.
        LocateAllTargets();
        ASSERT_EQ(x->found, 1);
        ASSERT_EQ(x->pool_slot, 0);
        Load(UnionRange);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(x->pool_slot == slot, c.same_slot);
        // Exactly one slot may answer to the key, even in the last case, where lag 5 forces a
        // second read into another slot.
        EXPECT_EQ(PoolCopySlots(key, version), std::vector<int>{x->pool_slot});
        EXPECT_EQ(At(x, 100), 100.0);
        EXPECT_EQ(Pool(x).use_stamp, SeriesPool.use_stamp);
    }
}

// ---- Matrices, missing and damaged series ------------------------------------------------

TEST_F(SeriesLoading, MatricesAreReadOnceAndThenTakenFromThePool) {
    const fixture::Key16 key = fixture::Key("M", TypeMatrix);
    const auto matrix = [&](double scale) {
        // The key and scale are captured by value, since scale is a parameter of the helper and
        // the callable may run after the helper has returned.
        return fixture::RawRecord{key, [key, scale](fixture::RecordWriter& w) {
                                      w.Mark(3);
                                      w.Key(key);
                                      w.Text("");
                                      w.Int32(0);
                                      w.Int16(2);
                                      w.Int16(2);
                                      for (int i = 1; i <= 4; ++i)
                                          w.Real(scale * i);
                                  }};
    };
    FixtureBank("DATA", {}, {matrix(1.0)});
    target_node* m = Add("", "M", true, TypeMatrix, true);
    Load();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    const series_type& record = Pool(m);
    EXPECT_EQ(record.rows, 2);
    EXPECT_EQ(record.columns, 2);
    EXPECT_EQ(record.values()[3], 4.0);
    EXPECT_EQ(record.key, key);

    WriteFixtureFile("DATA", {}, {matrix(10.0)});
    NextCommand();
    m = Add("", "M", true, TypeMatrix, true);
    // Called directly, without the series step. The pool match alone satisfies the target, so the
    // fourth value stays 4 and not 40.
    LoadListedSeries();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(Pool(m).values()[3], 4.0);
}

TEST_F(SeriesLoading, PrintReportsTheSeriesItDoesNotRequire) {
    NewBanks({"WORK"});
    Ref("", "GONE", 0, 0, true, false);
    Load();
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str().find("CANTFIND"), std::string::npos);

    NextCommand();
    // For PRINT the loader flips must_exist around the bank search, so a series marked as not
    // required is reported when missing. The flag is flipped back afterwards.
    CommandLoop.current_code = CmdPRINT;
    target_node* gone = Ref("", "GONE", 0, 0, true, false);
    Load();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_NE(screen_.str().find("CANTFIND"), std::string::npos);
    EXPECT_EQ(gone->pool_slot, 0);
}

TEST_F(SeriesLoading, AStoredCountBeyondTheChainIsDamageNotACrash) {
    const fixture::Key16 key = fixture::Key("X", TypeSeries);
    FixtureBank("DATA", {}, {fixture::RawRecord{key, [key](fixture::RecordWriter& w) {
                                                    w.Mark(3);
                                                    w.Key(key);
                                                    w.Text("");
                                                    w.Int32(0);
                                                    w.Text("");
                                                    w.Int32(100);
                                                    // The bounds span 4,000,000,001 periods, more than a
                                                    // 32-bit count can hold, while a single value
                                                    // follows them.
                                                    w.Int32(-2000000000);
                                                    w.Int32(2000000000);
                                                    w.Byte(8);
                                                    w.Real(1.0);
                                                }}});
    target_node* x = Ref("", "X", 0, 0);
    Load();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    // When the header read fails, the loader returns before it takes a pool slot, so the target
    // keeps slot 0.
    EXPECT_EQ(x->pool_slot, 0);
}

}  // namespace
}  // namespace quorin
