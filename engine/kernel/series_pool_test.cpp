#include "kernel/series_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

std::array<std::uint8_t, 16> Key(std::string_view name, std::uint8_t type) {
    std::array<std::uint8_t, 16> key{};
    key.fill(' ');
    for (std::size_t i = 0; i < name.size() && i < 15; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[15] = type;
    return key;
}

class SeriesPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitCharTables();
        InitSupportName();
        InitOutput();
        InitMessages();
        InitMemoryPools();
        InitSeriesPool();
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        Settings.session.frequency_code = 100;
        Settings.session.default_versions[ObjectTypeSeries] = MakeName16("NULL");
        version_node.key = Key("NULL", ObjectTypeVersion);
    }
    void TearDown() override {
        ClearSeriesPool();
        for (int pool = PoolSources; pool <= PoolCode; ++pool) {
            ReleasePool(pool);
            ClearPool(pool);
        }
    }

    // A record in a new slot, stamped as if a command had used it.
    int Fill(std::int32_t stamp, std::int32_t n = 4) {
        int slot = 0;
        FindSeriesSlot(slot, n);
        EXPECT_EQ(CommandStatus, 1);
        SeriesRecord(slot)->use_stamp = stamp;
        return slot;
    }

    // Restarts the pool with room for this many slots.
    void Limit(std::int32_t limit) {
        ClearSeriesPool();
        SupportIdentity.series_slot_limit = limit;
        InitSeriesPool();
        SupportIdentity.series_slot_limit = MaxSeriesSlots;
    }

    // Under this slot limit, fills a slot for each use stamp, then searches for a slot of
    // n values at use stamp 200.
    int SlotAfterFilling(std::int32_t limit, const std::vector<std::int32_t>& stamps,
                         std::int32_t n) {
        Limit(limit);
        for (std::int32_t stamp : stamps)
            Fill(stamp);
        SeriesPool.use_stamp = 200;
        int slot = 0;
        FindSeriesSlot(slot, n);
        return slot;
    }

    target_node SeriesTarget(std::string_view name) {
        target_node t;
        t.key = Key(name, ObjectTypeSeries);
        t.type = ObjectTypeSeries;
        t.version = &version_node;
        return t;
    }

    // The key of the error the command failed with.
    static std::string MessageKey() { return std::string(TrimName(FirstErrorKey)); }

    target_node version_node;
};

TEST_F(SeriesPoolTest, StartsEmptyWithStampOne) {
    EXPECT_EQ(SeriesPool.use_stamp, 1);
    EXPECT_EQ(SeriesPool.slots_in_use, 0);
    EXPECT_EQ(SeriesPool.version_names, 0);
    EXPECT_EQ(SeriesPool.slot_limit, 25000);
    EXPECT_EQ(SeriesRecord(1), nullptr);
    AdvanceSeriesStamp();
    EXPECT_EQ(SeriesPool.use_stamp, 2);
}

TEST_F(SeriesPoolTest, FreshRecordIsAllNaWithBlankKeyAndNoStamp) {
    int slot = 0;
    FindSeriesSlot(slot, 5);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(SeriesPool.slots_in_use, 1);
    series_type* r = SeriesRecord(slot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key, Key("", ' '));
    EXPECT_EQ(r->version_index, 0);
    EXPECT_EQ(r->use_stamp, 0);
    EXPECT_EQ(r->value_count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r->values()[i], NA);
}

TEST_F(SeriesPoolTest, GivenValuesComeFirstAndNaFillsTheRest) {
    struct Case {
        const char* what;
        std::int32_t n;
        std::vector<double> given;
        std::vector<double> held;
    };
    const Case cases[] = {
        {"as many as the record", 3, {1.5, -2.0, 0.0}, {1.5, -2.0, 0.0}},
        {"fewer", 4, {7.0}, {7.0, NA, NA, NA}},
        {"more: only n are taken", 2, {1.0, 2.0, 3.0}, {1.0, 2.0}},
        {"none", 2, {}, {NA, NA}},
        {"a record of no values", 0, {4.0}, {}},
    };
    for (const Case& c : cases) {
        CommandStatus = 1;
        int slot = 0;
        FindSeriesSlot(slot, c.n, c.given);
        ASSERT_EQ(CommandStatus, 1) << c.what;
        const series_type* r = SeriesRecord(slot);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->key, Key("", ' ')) << c.what;
        EXPECT_EQ(r->use_stamp, 0) << c.what;
        EXPECT_EQ(std::vector<double>(r->values(), r->values() + r->value_count), c.held) << c.what;
        FreeSeriesSlot(slot);
    }
    // The same through a period range.
    const std::vector<double> given = {9.0, 8.0, 7.0};
    int slot = 0;
    FindSeriesSlotFor(slot, 80, 84, given);
    ASSERT_EQ(CommandStatus, 1);
    const series_type* r = SeriesRecord(slot);
    EXPECT_EQ(std::vector<double>(r->values(), r->values() + r->value_count),
              (std::vector<double>{9.0, 8.0, 7.0, NA, NA}));
}

TEST_F(SeriesPoolTest, LowestEmptySlotIsTakenFirst) {
    Fill(1);
    int second = Fill(1);
    Fill(1);
    FreeSeriesSlot(second);
    EXPECT_EQ(SeriesRecord(second), nullptr);
    int slot = 0;
    FindSeriesSlot(slot, 1);
    EXPECT_EQ(slot, second);
    EXPECT_EQ(SeriesPool.slots_in_use, 3);
}

// Use stamps of the slots filled before the search, and the slot it should give.
struct stamps_case {
    std::vector<std::int32_t> stamps;
    int expected;
};

// Pass 2: a slot more than 50 commands older than the best candidate so far replaces it.
TEST_F(SeriesPoolTest, StaleSlotsAreRecycledBeforeTheCountGrows) {
    const stamps_case cases[] = {
        {{10, 40, 100}, 1}, {{40, 10}, 1},
        {{100, 10}, 2},     {{120, 0, 5}, 2},  // stamp 0 ends the search at once
        {{160, 149}, 2},    {{150, 160}, 0},   // nothing old enough: the count grows
    };
    for (const stamps_case& c : cases) {
        int slot = SlotAfterFilling(25000, c.stamps, 2);
        ASSERT_EQ(CommandStatus, 1);
        int expected = c.expected != 0 ? c.expected : static_cast<int>(c.stamps.size()) + 1;
        EXPECT_EQ(slot, expected) << "stamps from " << c.stamps.front();
        EXPECT_EQ(SeriesRecord(slot)->value_count, 2);
    }
}

// Pass 4: at the limit the least recently used slot goes, the first of equals.
TEST_F(SeriesPoolTest, AtTheLimitTheLeastRecentlyUsedSlotIsTaken) {
    const stamps_case cases[] = {
        {{190, 180, 195}, 2},
        {{180, 199, 180}, 1},
        {{199, 199, 198}, 3},
    };
    for (const stamps_case& c : cases) {
        int slot = SlotAfterFilling(3, c.stamps, 1);
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_EQ(slot, c.expected) << "stamps from " << c.stamps.front();
    }
}

TEST_F(SeriesPoolTest, SlotsOfTheCurrentCommandAreNeverTaken) {
    Limit(2);
    int a = Fill(1), b = Fill(1);
    SeriesRecord(a)->values()[0] = 7.0;
    int slot = 0;
    FindSeriesSlot(slot, 1);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "FULLWORK");
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(SeriesRecord(a)->values()[0], 7.0);
    EXPECT_EQ(SeriesRecord(b)->use_stamp, 1);
}

TEST_F(SeriesPoolTest, AtMost8000Values) {
    int slot = 0;
    FindSeriesSlot(slot, 8000);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(SeriesRecord(slot)->value_count, 8000);
    EXPECT_EQ(SeriesRecord(slot)->values()[7999], NA);
    SeriesRecord(slot)->use_stamp = 1;

    FindSeriesSlot(slot, 8001);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "MANYOBS");
    EXPECT_EQ(slot, 1);
}

TEST_F(SeriesPoolTest, SlotForAPeriodRange) {
    struct Case {
        std::int32_t first, last, values;
        bool ok;
    };
    const Case cases[] = {
        {80, 85, 6, true},
        {85, 80, 1, true},
        {5, 5, 1, true},
        {1, 8000, 8000, true},
        {1, 8001, 0, false},
        {-2147483647 - 1, 2147483647, 0, false},  // the count does not overflow
    };
    for (const Case& c : cases) {
        CommandStatus = 1;
        int slot = 0;
        FindSeriesSlotFor(slot, c.first, c.last);
        EXPECT_EQ(CommandStatus == 1, c.ok) << c.first << ".." << c.last;
        if (c.ok) {
            EXPECT_EQ(SeriesRecord(slot)->value_count, c.values) << c.first << ".." << c.last;
            SeriesRecord(slot)->use_stamp = SeriesPool.use_stamp;
        }
    }
}

// One record of 8000 values fills a heap chunk; no further chunk can be had.
TEST_F(SeriesPoolTest, HeapShortageFreesTheUnusedSeriesAndTriesAgain) {
    int old = Fill(1, MaxSeriesValues);
    MemoryPools.chunks_allowed = 0;
    AdvanceSeriesStamp();
    int slot = 0;
    FindSeriesSlot(slot, MaxSeriesValues);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(slot, old);
    EXPECT_EQ(SeriesRecord(old), nullptr);
    EXPECT_EQ(SeriesRecord(slot)->values()[MaxSeriesValues - 1], NA);
}

TEST_F(SeriesPoolTest, HeapShortageWithEveryRecordInUseIsFullwork) {
    int used = Fill(SeriesPool.use_stamp, MaxSeriesValues);
    MemoryPools.chunks_allowed = 0;
    EXPECT_FALSE(AllocSeriesSlot(used + 1, MaxSeriesValues));
    EXPECT_EQ(CommandStatus, 1);  // no message of its own
    int slot = 0;
    FindSeriesSlot(slot, MaxSeriesValues);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "FULLWORK");
    EXPECT_EQ(slot, 1);
    EXPECT_NE(SeriesRecord(used), nullptr);
}

TEST_F(SeriesPoolTest, NewSeriesIsStampedNowWithNoBank) {
    SeriesPool.use_stamp = 9;
    series_type* r = nullptr;
    NewSeries(r, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->use_stamp, 9);
    EXPECT_EQ(r->bank_slot, 0);
    EXPECT_EQ(r->value_count, 3);

    series_type* s = NewSeriesFor(10, 19);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, r);
    EXPECT_EQ(s->use_stamp, 9);
    EXPECT_EQ(s->value_count, 10);

    NewSeries(r, 9000);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(NewSeriesFor(1, 9000), nullptr);
}

TEST_F(SeriesPoolTest, FreeUnusedSeriesKeepsOnlyTheCurrentCommandsRecords) {
    SeriesPool.use_stamp = 5;
    int old = Fill(4), current = Fill(5), forgotten = Fill(0);
    FreeUnusedSeries();
    EXPECT_EQ(SeriesRecord(old), nullptr);
    EXPECT_EQ(SeriesRecord(forgotten), nullptr);
    EXPECT_NE(SeriesRecord(current), nullptr);
    AdvanceSeriesStamp();
    FreeUnusedSeries();
    EXPECT_EQ(SeriesRecord(current), nullptr);
    EXPECT_EQ(SeriesPool.slots_in_use, 3);
}

TEST_F(SeriesPoolTest, ClearingFreesEveryRecordAndForgetsTheVersions) {
    Fill(1);
    Fill(1);
    std::int32_t index = 0;
    VersionIndex(MakeName16("ACTUAL"), index);
    ClearSeriesPool();
    EXPECT_EQ(SeriesPool.slots_in_use, 0);
    EXPECT_EQ(SeriesPool.version_names, 0);
    EXPECT_EQ(SeriesRecord(1), nullptr);
    EXPECT_EQ(SeriesRecord(2), nullptr);
}

// When the heap is released whole, the slots must not keep the released records.
TEST_F(SeriesPoolTest, EmptiedPoolHandsOutFreshSlots) {
    Fill(1);
    Fill(1);
    EmptySeriesPool();
    EXPECT_EQ(SeriesRecord(1), nullptr);
    EXPECT_EQ(SeriesRecord(2), nullptr);
    EXPECT_EQ(SeriesPool.slots_in_use, 0);
    int slot = 0;
    FindSeriesSlot(slot, 1);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(slot, 1);
}

TEST_F(SeriesPoolTest, VersionNamesAreNumberedInOrderOfEntry) {
    std::int32_t a = 0, b = 0, again = 0;
    VersionIndex(MakeName16("ACTUAL"), a);
    VersionIndex(MakeName16("PLAN"), b);
    VersionIndex(MakeName16("ACTUAL"), again);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(again, 1);
    // Only the first 15 characters count.
    Name16 long_name = MakeName16("ABCDEFGHIJKLMNOX");
    Name16 other_end = MakeName16("ABCDEFGHIJKLMNOY");
    std::int32_t c = 0, d = 0;
    VersionIndex(long_name, c);
    VersionIndex(other_end, d);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 3);
}

TEST_F(SeriesPoolTest, The251stVersionNameEmptiesThePool) {
    int slot = Fill(1);
    std::int32_t index = 0;
    for (int i = 1; i <= 250; ++i) {
        VersionIndex(MakeName16("V" + std::to_string(i)), index);
        ASSERT_EQ(index, i);
    }
    EXPECT_EQ(CommandStatus, 1);
    VersionIndex(MakeName16("V1"), index);
    EXPECT_EQ(index, 1);
    VersionIndex(MakeName16("V251"), index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "VERSIONS");
    EXPECT_EQ(SeriesPool.version_names, 0);
    EXPECT_EQ(SeriesPool.slots_in_use, 0);
    EXPECT_EQ(SeriesRecord(slot), nullptr);
}

TEST_F(SeriesPoolTest, ReservingANewTargetNamesAndStampsItsRecord) {
    SeriesPool.use_stamp = 12;
    Settings.session.frequency_code = 400;
    target_node twin;
    target_node t = SeriesTarget("GDP");
    t.any_bank = 1;
    t.bank_slot = 3;
    t.record = 77;
    t.child = &twin;
    ReserveSeriesRange(t, 80, 85);
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_NE(t.pool_slot, 0);
    EXPECT_EQ(twin.pool_slot, t.pool_slot);
    const series_type& r = *SeriesRecord(t.pool_slot);
    EXPECT_EQ(r.key, t.key);
    EXPECT_EQ(r.version_index, 1);
    EXPECT_EQ(r.use_stamp, 12);
    EXPECT_EQ(r.record_block, 77);
    EXPECT_EQ(r.bank_slot, 3);
    EXPECT_EQ(r.frequency, 400);
    EXPECT_EQ(r.first_held, 80);
    EXPECT_EQ(r.last_held, 85);
    EXPECT_EQ(r.first_data, 80);
    EXPECT_EQ(r.last_data, 85);
    EXPECT_EQ(r.offset, 1 - 80);
    EXPECT_EQ(r.first_in_search, 1);
    EXPECT_EQ(r.value_count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.values()[i], NA);
}

TEST_F(SeriesPoolTest, ABankBoundTargetIsNotFirstInSearchByItself) {
    target_node t = SeriesTarget("GDP");
    t.bank_slot = 3;
    ReserveSeriesRange(t, 1, 2);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(SeriesRecord(t.pool_slot)->first_in_search, 0);
}

TEST_F(SeriesPoolTest, ReservingInsideTheHeldRangeChangesNothing) {
    target_node t = SeriesTarget("GDP");
    ReserveSeriesRange(t, 80, 85);
    const int slot = t.pool_slot;
    series_type* r = SeriesRecord(slot);
    r->values()[2] = 3.5;
    ReserveSeriesRange(t, 81, 84);
    EXPECT_EQ(t.pool_slot, slot);
    EXPECT_EQ(SeriesRecord(slot), r);
    EXPECT_EQ(r->first_held, 80);
    EXPECT_EQ(r->last_held, 85);
    EXPECT_EQ(r->values()[2], 3.5);
}

TEST_F(SeriesPoolTest, ReservingWiderKeepsEveryValueAtItsPeriod) {
    target_node twin;
    target_node t = SeriesTarget("GDP");
    t.any_bank = 1;
    t.child = &twin;
    ReserveSeriesRange(t, 80, 82);
    const int old_slot = t.pool_slot;
    series_type* old = SeriesRecord(old_slot);
    old->first_data = 81;
    old->last_data = 82;
    for (int p = 80; p <= 82; ++p)
        old->values()[p + old->offset - 1] = p * 10.0;

    ReserveSeriesRange(t, 78, 84);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(t.pool_slot, old_slot);
    EXPECT_EQ(SeriesRecord(old_slot), nullptr);
    EXPECT_EQ(twin.pool_slot, t.pool_slot);
    const series_type& r = *SeriesRecord(t.pool_slot);
    EXPECT_EQ(r.first_held, 78);
    EXPECT_EQ(r.last_held, 84);
    EXPECT_EQ(r.offset, 1 - 78);
    EXPECT_EQ(r.first_data, 81);  // the data range is the old record's
    EXPECT_EQ(r.last_data, 82);
    EXPECT_EQ(r.first_in_search, 1);
    for (int p = 78; p <= 84; ++p) {
        double expected = p >= 80 && p <= 82 ? p * 10.0 : NA;
        EXPECT_EQ(r.values()[p + r.offset - 1], expected) << p;
    }
}

TEST_F(SeriesPoolTest, ReservingWiderWidensToIncludeTheHeldRange) {
    target_node t = SeriesTarget("GDP");
    ReserveSeriesRange(t, 80, 82);
    ReserveSeriesRange(t, 90, 91);
    const series_type& r = *SeriesRecord(t.pool_slot);
    EXPECT_EQ(r.first_held, 80);
    EXPECT_EQ(r.last_held, 91);
    EXPECT_EQ(r.value_count, 12);
}

// The record a target holds from an earlier command is in use again: the search for its
// wider copy must not recycle it before its values are copied.
TEST_F(SeriesPoolTest, WideningNeverRecyclesTheTargetsOwnRecord) {
    Limit(3);
    target_node t = SeriesTarget("GDP");
    ReserveSeriesRange(t, 1, 3);
    const int old_slot = t.pool_slot;
    SeriesRecord(old_slot)->values()[1] = 42.0;
    SeriesPool.use_stamp = 500;
    ReserveSeriesRange(t, 1, 5);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(t.pool_slot, old_slot);
    EXPECT_EQ(SeriesRecord(t.pool_slot)->values()[1], 42.0);
}

TEST_F(SeriesPoolTest, ReservingBeyond8000ValuesFailsAndKeepsTheOldRecord) {
    target_node t = SeriesTarget("GDP");
    ReserveSeriesRange(t, 1, 10);
    const int slot = t.pool_slot;
    ReserveSeriesRange(t, 1, 8001);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "MANYOBS");
    EXPECT_EQ(t.pool_slot, slot);
    EXPECT_NE(SeriesRecord(slot), nullptr);
}

TEST_F(SeriesPoolTest, AFullVersionTableLeavesTheTargetWithoutASlot) {
    target_node twin;
    target_node t = SeriesTarget("GDP");
    t.child = &twin;
    ReserveSeriesRange(t, 1, 3);
    std::int32_t index = 0;
    for (int i = 2; i <= 250; ++i)
        VersionIndex(MakeName16("V" + std::to_string(i)), index);
    ASSERT_EQ(SeriesPool.version_names, 250);
    target_node other = SeriesTarget("CPI");
    target_node new_version;
    new_version.key = Key("FORECAST", ObjectTypeVersion);
    other.version = &new_version;
    other.pool_slot = t.pool_slot;
    other.child = &twin;
    ReserveSeriesRange(other, 1, 5);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(MessageKey(), "VERSIONS");
    EXPECT_EQ(other.pool_slot, 0);
    EXPECT_EQ(twin.pool_slot, 0);
    EXPECT_EQ(SeriesPool.slots_in_use, 0);
}

TEST_F(SeriesPoolTest, SeriesWindowClipsToTheHeldRange) {
    target_node t = SeriesTarget("GDP");
    ReserveSeriesRange(t, 80, 85);
    struct Case {
        std::int32_t first, last, from, to;
    };
    const Case cases[] = {
        {70, 90, 80, 85},
        {82, 83, 82, 83},
        {84, 99, 84, 85},
        {90, 95, 90, 85},
    };
    for (const Case& c : cases) {
        series_type* r = nullptr;
        std::int32_t offset = 0, from = 0, to = 0;
        SeriesWindow(t, c.first, c.last, r, offset, from, to);
        EXPECT_EQ(r, SeriesRecord(t.pool_slot));
        EXPECT_EQ(offset, -79);
        EXPECT_EQ(from, c.from) << c.first << ".." << c.last;
        EXPECT_EQ(to, c.to) << c.first << ".." << c.last;
    }
    target_node none = SeriesTarget("CPI");
    series_type* r = SeriesRecord(t.pool_slot);
    std::int32_t offset = 5, from = 0, to = 0;
    SeriesWindow(none, 1, 10, r, offset, from, to);
    EXPECT_EQ(r, nullptr);
    EXPECT_GT(from, to);
}

class ForgetPoolSeriesTest : public SeriesPoolTest {
  protected:
    // A named copy of a series in a new slot.
    int Named(std::string_view name, std::string_view version, std::uint8_t bank) {
        int slot = Fill(SeriesPool.use_stamp);
        series_type* r = SeriesRecord(slot);
        r->key = Key(name, ObjectTypeSeries);
        std::int32_t version_index = 0;
        VersionIndex(MakeName16(version), version_index);
        r->version_index = version_index;
        r->bank_slot = bank;
        return slot;
    }
    bool Forgotten(int slot) {
        const series_type* r = SeriesRecord(slot);
        return r->use_stamp == 0 && r->key == Key("", ' ');
    }
};

TEST_F(ForgetPoolSeriesTest, OnlyTheHighestMatchingCopyIsForgotten) {
    int low = Named("GDP", "NULL", 3);
    int high = Named("GDP", "NULL", 3);
    ForgetPoolSeries(MakeName16("GDP"), MakeName16("NULL"), 3);
    EXPECT_TRUE(Forgotten(high));
    EXPECT_FALSE(Forgotten(low));
}

TEST_F(ForgetPoolSeriesTest, MatchesNameVersionAndBankOrNoBank) {
    int other_bank = Named("GDP", "NULL", 4);
    int no_bank = Named("GDP", "NULL", 0);
    int other_version = Named("GDP", "PLAN", 3);
    int other_name = Named("CPI", "NULL", 3);
    ForgetPoolSeries(MakeName16("GDP"), MakeName16("NULL"), 3);
    EXPECT_TRUE(Forgotten(no_bank));
    EXPECT_FALSE(Forgotten(other_bank));
    EXPECT_FALSE(Forgotten(other_version));
    EXPECT_FALSE(Forgotten(other_name));
}

TEST_F(ForgetPoolSeriesTest, ABlankVersionIsTheDefaultSeriesVersion) {
    Settings.session.default_versions[ObjectTypeSeries] = MakeName16("ACTUAL");
    int actual = Named("GDP", "ACTUAL", 1);
    int null_version = Named("GDP", "NULL", 1);
    ForgetPoolSeries(MakeName16("GDP"), BlankName16, 1);
    EXPECT_TRUE(Forgotten(actual));
    EXPECT_FALSE(Forgotten(null_version));
}

TEST_F(ForgetPoolSeriesTest, AnUnknownVersionForgetsNothingAndAddsNoName) {
    int slot = Named("GDP", "NULL", 1);
    ForgetPoolSeries(MakeName16("GDP"), MakeName16("OTHER"), 1);
    EXPECT_FALSE(Forgotten(slot));
    EXPECT_EQ(SeriesPool.version_names, 1);
}

TEST_F(ForgetPoolSeriesTest, ATargetForgetsItsOwnCopy) {
    target_node t = SeriesTarget("GDP");
    t.bank_slot = 2;
    ReserveSeriesRange(t, 1, 4);
    ForgetObjectSeries(t);
    EXPECT_TRUE(Forgotten(t.pool_slot));
}

// The indexes of copies by key and version and of free and old slots must give what reading
// every slot gives, after any sequence of the writes commands make to pool records.
class SeriesPoolIndexTest : public SeriesPoolTest {
  protected:
    // Every question the indexes answer, asked by index and by scan.
    void ExpectIndexesAgree(const std::vector<pool_key>& keys, int step) {
        for (const pool_key& key : keys)
            for (std::int32_t version = -1; version <= 3; ++version)
                ASSERT_EQ(PoolCopySlots(key, version), PoolCopySlotsByScan(key, version))
                    << "step " << step << " version " << version;
        for (std::int32_t version = -1; version <= 3; ++version)
            ASSERT_EQ(AnySeriesOfVersion(version), AnySeriesOfVersionByScan(version))
                << "step " << step << " version " << version;
        ASSERT_EQ(NextSeriesSlot(), NextSeriesSlotByScan()) << "step " << step;
    }
};

TEST_F(SeriesPoolIndexTest, RandomWritesLeaveTheIndexesAgreeingWithAScan) {
    struct run_case {
        unsigned seed;
        std::int32_t limit;
        int steps;
        std::int32_t first_stamp;
        int clear_odds = 40;  // one clearing in this many draws of its operation
    };
    // Small limits fill the pool, so that every pass of the slot search is reached.
    const run_case runs[] = {{1, 6, 3000, 1},
                             {2, 12, 3000, 20},
                             {3, 40, 3000, 100},
                             {4, 200, 2000, 100},
                             {5, 5, 3000, 2},
                             // Slots far above those in use widen the indexes several times.
                             {6, 700, 1500, 3},
                             // Frequent clearings park many slots at once.
                             {7, 30, 3000, 5, 2},
                             {8, 8, 3000, 100, 1}};
    pool_key zero{};
    const std::vector<pool_key> keys = {Key("GDP", ObjectTypeSeries), Key("CPI", ObjectTypeSeries),
                                        Key("GDP", ObjectTypeMatrix), Key("", ' '), zero};
    for (const run_case& run : runs) {
        Limit(run.limit);
        SeriesPool.use_stamp = run.first_stamp;
        std::mt19937 random(run.seed);
        const auto pick = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        // A slot that holds a record, or 0; now and then one above the slots in use.
        const auto held_slot = [&] {
            const int range = pick(4) == 0 ? run.limit : std::max(SeriesPool.slots_in_use, 1);
            const int s = 1 + pick(range);
            return SeriesRecord(s) != nullptr ? s : 0;
        };
        for (int step = 0; step < run.steps; ++step) {
            CommandStatus = 1;
            const int op = pick(16);
            const int s = held_slot();
            series_type* r = SeriesRecord(s);
            if (op == 0 || op == 1) {
                int slot = 0;
                FindSeriesSlot(slot, 1 + pick(3));
                if (CommandStatus != 0 && pick(2) == 0)
                    SeriesRecord(slot)->use_stamp = SeriesPool.use_stamp;
            } else if (op == 2) {
                AllocSeriesSlot(1 + pick(run.limit), 1);  // may lie above the slots in use
            } else if (op == 3 && s != 0) {
                FreeSeriesSlot(s);
            } else if (op == 4 && r != nullptr) {
                r->key = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
            } else if (op == 5 && r != nullptr) {
                r->key.fill(' ');
            } else if (op == 6 && r != nullptr) {
                r->version_index = pick(5) - 1;
            } else if (op == 7 && r != nullptr) {
                // Stamps below 0 no command writes, but the search's order rules cover them too.
                const std::int32_t stamps[] = {0,
                                               SeriesPool.use_stamp,
                                               SeriesPool.use_stamp - 51,
                                               SeriesPool.use_stamp - pick(120),
                                               -3,
                                               -120};
                r->use_stamp = stamps[pick(6)];
            } else if (op == 8 && r != nullptr) {
                // One record's fields copied onto another's, as a whole field each.
                if (series_type* other = SeriesRecord(held_slot())) {
                    r->key = other->key;
                    r->version_index = other->version_index;
                    r->use_stamp = other->use_stamp;
                }
            } else if (op == 9) {
                // Runs that start low keep the stamp within the grace period of 0 and below.
                if (run.first_stamp < 10) {
                    SeriesPool.use_stamp = 1 + pick(60);
                } else {
                    SeriesPool.use_stamp += pick(3) == 0 ? 1 + pick(60) : 1;
                }
            } else if (op == 10) {
                ForgetPoolSeries(MakeName16(pick(2) == 0 ? "GDP" : "CPI"), MakeName16("NULL"),
                                 static_cast<std::uint8_t>(pick(2)));
            } else if (op == 11 && pick(10) == 0) {
                FreeUnusedSeries();
            } else if (op == 12 && pick(run.clear_odds) == 0) {
                ClearSeriesPool();
            } else if (op == 13) {
                target_node t = SeriesTarget(pick(2) == 0 ? "GDP" : "CPI");
                t.pool_slot = static_cast<std::int16_t>(s);
                ReserveSeriesRange(t, 1 + pick(3), 2 + pick(6));
            } else if (op == 14 && s != 0) {
                // A lease gives the slot back; its key may stay entered for the next load.
                target_node t = SeriesTarget("GDP");
                t.pool_slot = static_cast<std::int16_t>(s);
                const target_slot_lease lease(t);
            } else if (op == 15) {
                // A load born with its key and version, which may take a slot a lease gave back.
                int slot = 0;
                FindBornSeriesSlot(slot, 1 + pick(3), {},
                                   series_birth{.key = keys[static_cast<std::size_t>(pick(2))],
                                                .version = pick(3),
                                                .stamp = SeriesPool.use_stamp});
            }
            ExpectIndexesAgree(keys, step);
        }
    }
}

// A command storing one series leases its slot and gives it back; the next one loading the
// same series, or another, takes that slot again. In between the slot is empty to every
// question the pool answers.
TEST_F(SeriesPoolIndexTest, ASlotGivenBackByALeaseIsEmptyUntilTakenAgain) {
    const std::vector<pool_key> keys = {Key("GDP", ObjectTypeSeries), Key("CPI", ObjectTypeSeries)};
    const int kept = Fill(1);
    SeriesRecord(kept)->key = keys[1];
    SeriesRecord(kept)->version_index = 3;
    struct load_case {
        const char* what;
        pool_key key;
        std::int32_t version;
        std::int32_t values;
    };
    const load_case loads[] = {{"the same series", keys[0], 1, 4},
                               {"the same series, longer", keys[0], 1, 9},
                               {"another version", keys[0], 2, 4},
                               {"another series", keys[1], 1, 4},
                               {"the first again", keys[0], 1, 4}};
    int step = 0;
    for (const load_case& load : loads) {
        SCOPED_TRACE(load.what);
        AdvanceSeriesStamp();
        int slot = 0;
        FindBornSeriesSlot(
            slot, load.values, {},
            series_birth{.key = load.key, .version = load.version, .stamp = SeriesPool.use_stamp});
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_NE(slot, kept);
        EXPECT_EQ(PoolCopySlots(load.key, load.version), std::vector<int>{slot});
        ExpectIndexesAgree(keys, step++);
        {
            target_node t = SeriesTarget("GDP");
            t.pool_slot = static_cast<std::int16_t>(slot);
            const target_slot_lease lease(t);
        }
        EXPECT_EQ(SeriesRecord(slot), nullptr);
        EXPECT_TRUE(PoolCopySlots(load.key, load.version).empty());
        EXPECT_FALSE(AnySeriesOfVersion(2));
        EXPECT_EQ(NextSeriesSlot(), slot);
        ExpectIndexesAgree(keys, step++);
    }
    // A key written onto another record, a stamp, and a clearing each leave the indexes right.
    const int given_back = NextSeriesSlot();
    SeriesRecord(kept)->key = keys[0];
    SeriesRecord(kept)->use_stamp = SeriesPool.use_stamp;
    EXPECT_EQ(PoolCopySlots(keys[0], 3), std::vector<int>{kept});
    ExpectIndexesAgree(keys, step++);
    EXPECT_EQ(NextSeriesSlot(), given_back);
    ClearSeriesPool();
    ExpectIndexesAgree(keys, step++);
}

// An estimation command clears the pool, and the next one loads its series again from slot 1
// up. Between the two every cleared slot is empty to every question the pool answers, and
// each load, whatever it brings into which slot, leaves the indexes as a scan finds them.
TEST_F(SeriesPoolIndexTest, ClearedSlotsAreEmptyUntilLoadedAgain) {
    const std::vector<pool_key> keys = {Key("GDP", ObjectTypeSeries), Key("CPI", ObjectTypeSeries),
                                        Key("M1", ObjectTypeSeries), BlankPoolKey};
    struct load {
        std::size_t key;  // into keys
        std::int32_t version;
        std::int32_t values;
    };
    struct reload_case {
        const char* what;
        std::vector<load> loads;
    };
    const std::vector<load> first = {{0, 1, 4}, {1, 1, 4}, {3, 0, 4}, {2, 2, 6}, {0, 2, 4}};
    const reload_case cases[] = {
        {"the same loads", first},
        {"the same series, other lengths", {{0, 1, 9}, {1, 1, 1}, {3, 0, 4}, {2, 2, 2}, {0, 2, 7}}},
        {"in reverse", {{0, 2, 4}, {2, 2, 6}, {3, 0, 4}, {1, 1, 4}, {0, 1, 4}}},
        {"other versions", {{0, 2, 4}, {1, 2, 4}, {3, 0, 4}, {2, 1, 6}, {0, 1, 4}}},
        {"blank records first, keyed later", {{3, 0, 4}, {3, 0, 4}, {3, 0, 4}}},
        {"fewer", {{1, 1, 4}}},
        {"more", {{0, 1, 4}, {1, 1, 4}, {3, 0, 4}, {2, 2, 6}, {0, 2, 4}, {1, 2, 3}, {2, 1, 8}}},
        {"nothing", {}},
    };
    const auto load_all = [&](const std::vector<load>& loads, int& step) {
        std::vector<int> slots;
        for (const load& l : loads) {
            AdvanceSeriesStamp();
            int slot = 0;
            FindBornSeriesSlot(
                slot, l.values, {},
                series_birth{
                    .key = keys[l.key], .version = l.version, .stamp = SeriesPool.use_stamp});
            EXPECT_EQ(CommandStatus, 1);
            EXPECT_EQ(slot, static_cast<int>(slots.size()) + 1);
            slots.push_back(slot);
            ExpectIndexesAgree(keys, step++);
        }
        return slots;
    };
    int step = 0;
    load_all(first, step);
    for (const reload_case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSeriesPool();
        for (int s = 1; s <= 8; ++s)
            EXPECT_EQ(SeriesRecord(s), nullptr);
        for (const pool_key& key : keys)
            for (std::int32_t version = 0; version <= 2; ++version)
                EXPECT_TRUE(PoolCopySlots(key, version).empty());
        EXPECT_FALSE(AnySeriesOfVersion(1));
        EXPECT_EQ(NextSeriesSlot(), -1);
        ExpectIndexesAgree(keys, step++);
        const std::vector<int> slots = load_all(c.loads, step);
        // Keys written after the load, as commands name a record they made blank, and a
        // record dropped, each reach the indexes.
        for (std::size_t i = 0; i < slots.size(); ++i) {
            series_type& record = *SeriesRecord(slots[i]);
            if (record.key == BlankPoolKey) record.key = keys[i % 3];
            ExpectIndexesAgree(keys, step++);
        }
        if (!slots.empty()) {
            DropPoolRecord(*SeriesRecord(slots.front()));
            ExpectIndexesAgree(keys, step++);
        }
        // Each keyed record is found under its key and version, and only there.
        for (int s : slots) {
            const series_type& record = *SeriesRecord(s);
            if (record.key == BlankPoolKey) continue;
            const std::vector<int> found = PoolCopySlots(record.key, record.version_index);
            EXPECT_NE(std::find(found.begin(), found.end(), s), found.end());
        }
    }
    // A lease after a clearing, and a clearing after a lease.
    ClearSeriesPool();
    const std::vector<int> slots = load_all(first, step);
    {
        target_node t = SeriesTarget("GDP");
        t.pool_slot = static_cast<std::int16_t>(slots.front());
        const target_slot_lease lease(t);
    }
    ExpectIndexesAgree(keys, step++);
    ClearSeriesPool();
    ExpectIndexesAgree(keys, step++);
    load_all(first, step);
}

// An estimation command works on blank records and stores them under their names (with no
// version) at its end; the next one makes them again into the same cleared slots. A blank
// record in a slot cleared under another key is found under neither until it is named: then
// under its new key alone, whichever key that is.
TEST_F(SeriesPoolIndexTest, ABlankRecordInAClearedSlotIsFoundOnlyUnderTheKeyItIsGiven) {
    const pool_key cons = Key("CONS", ObjectTypeSeries);
    const pool_key inv = Key("INV", ObjectTypeSeries);
    const std::vector<pool_key> keys = {cons, inv, BlankPoolKey};
    struct naming_case {
        const char* what;
        pool_key given;               // the key written onto the blank record
        std::int32_t version_before;  // written before the key (0: none)
    };
    const naming_case cases[] = {
        {"the key it had", cons, 0},
        {"another key", inv, 0},
        {"the key it had, another version", cons, 2},
        {"left blank", BlankPoolKey, 0},
    };
    int step = 0;
    for (const naming_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first command: a working record stored as CONS.
        ClearSeriesPool();
        int slot = 0;
        FindSeriesSlot(slot, 4);
        ASSERT_EQ(CommandStatus, 1);
        SeriesRecord(slot)->use_stamp = SeriesPool.use_stamp;
        SeriesRecord(slot)->key = cons;
        ASSERT_EQ(PoolCopySlots(cons, 0), std::vector<int>{slot});
        ClearSeriesPool();
        ExpectIndexesAgree(keys, step++);
        // The next one: a blank record in that slot.
        AdvanceSeriesStamp();
        int again = 0;
        FindSeriesSlot(again, 4);
        ASSERT_EQ(again, slot);
        series_type& record = *SeriesRecord(again);
        record.use_stamp = SeriesPool.use_stamp;
        EXPECT_TRUE(PoolCopySlots(cons, 0).empty());
        ExpectIndexesAgree(keys, step++);
        if (c.version_before != 0) {
            record.version_index = c.version_before;
            ExpectIndexesAgree(keys, step++);
        }
        record.key = c.given;
        ExpectIndexesAgree(keys, step++);
        for (const pool_key& key : {cons, inv}) {
            const std::vector<int> expected =
                key == c.given ? std::vector<int>{again} : std::vector<int>{};
            EXPECT_EQ(PoolCopySlots(key, record.version_index), expected);
            EXPECT_TRUE(PoolCopySlots(key, record.version_index == 0 ? 2 : 0).empty());
        }
        // Freed, dropped or cleared again, it is found nowhere.
        DropPoolRecord(record);
        ExpectIndexesAgree(keys, step++);
        for (const pool_key& key : {cons, inv})
            EXPECT_TRUE(PoolCopySlots(key, record.version_index).empty());
    }
    ClearSeriesPool();
    ExpectIndexesAgree(keys, step++);
}

// A full pool of 25,000 slots keeps answering by index: every slot is held by a copy and
// the search recycles the oldest, as reading every slot would.
TEST_F(SeriesPoolIndexTest, AFullPoolRecyclesInStampOrder) {
    for (int i = 1; i <= MaxSeriesSlots; ++i) {
        int slot = Fill(i);
        ASSERT_EQ(slot, i);
        SeriesRecord(slot)->key = Key("S" + std::to_string(i), ObjectTypeSeries);
    }
    SeriesPool.use_stamp = MaxSeriesSlots + 100;
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(NextSeriesSlot(), i);
        int slot = Fill(SeriesPool.use_stamp);
        EXPECT_EQ(slot, i);
        AdvanceSeriesStamp();
    }
    EXPECT_EQ(PoolCopySlots(Key("S51", ObjectTypeSeries), 0), std::vector<int>{51});
    EXPECT_TRUE(PoolCopySlots(Key("S50", ObjectTypeSeries), 0).empty());
}

}  // namespace
}  // namespace quorin
