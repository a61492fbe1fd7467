// Test-only: the units that object bodies and series loading stand on, started afresh, banks
// made by the engine or by the independent fixture writer, and the fixture's own reading of
// a series record, sharing no code with the engine. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/index.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin::fixture {

// A series as the fixture writes it into a bank, or reads it back.
struct SeriesData {
    std::string name;
    std::int32_t frequency = 100;
    std::int32_t first = 0;
    std::vector<double> values;
    std::string label;
    std::string source;
    std::int32_t last() const { return first + static_cast<std::int32_t>(values.size()) - 1; }
};

inline SeriesData Series(const std::string& name, std::int32_t frequency, std::int32_t first,
                         std::vector<double> values, const std::string& label = "",
                         const std::string& source = "") {
    return SeriesData{name, frequency, first, std::move(values), label, source};
}

// Writes the items of a series record (format 3) through a fixture writer.
inline void WriteSeriesItems(RecordWriter& w, const SeriesData& s, std::int32_t date) {
    w.Mark(3);
    w.Key(Key(s.name, 2));
    w.Text(s.label);
    w.Int32(date);
    w.Text(s.source);
    w.Int32(s.frequency);
    w.Int32(s.first);
    w.Int32(s.last());
    w.Byte(8);
    for (double v : s.values)
        w.Real(v);
}

// A record the fixture lays down itself: its key and how its items are written.
struct RawRecord {
    Key16 key;
    std::function<void(RecordWriter&)> write;
    int blocks = 1;
};

// A bank file of one version, NULL, holding the records in key order in one index node (at
// most ten), each in fresh blocks; stamps run from 11.
inline Bank OneVersionBank(std::vector<RawRecord> records) {
    std::sort(records.begin(), records.end(),
              [](const RawRecord& a, const RawRecord& b) { return a.key < b.key; });
    EXPECT_LE(records.size(), 10u);
    Bank bank;
    Node versions;
    versions.count = 1;
    versions.keys = {Key("NULL", 0)};
    versions.data = {3};
    Node objects;
    objects.count = static_cast<std::int32_t>(records.size());
    int next = 4;
    std::int32_t stamp = 10;
    for (const RawRecord& r : records) {
        std::vector<int> blocks;
        for (int i = 0; i < r.blocks; ++i)
            blocks.push_back(next + i);
        RecordWriter w(bank, blocks, ++stamp);
        r.write(w);
        objects.keys.push_back(r.key);
        objects.data.push_back(next);
        next += w.UsedBlocks();
    }
    WriteNode(bank, 2, versions);
    WriteNode(bank, 3, objects);
    Header header;
    header.root = 2;
    header.stamp = stamp;
    header.block_count = next - 1;
    WriteHeader(bank, header);
    bank.Grow(next - 1);
    bank.bytes.resize(static_cast<std::size_t>(next - 1) * kBlock);
    return bank;
}

// Descends one index tree of the fixture bank; the data link of key, 0 when absent.
inline std::int32_t Descend(const Bank& bank, std::int32_t block, const Key16& key) {
    for (int steps = 0; block > 0 && block <= bank.Blocks() && steps < 100; ++steps) {
        Node node = ReadNode(bank, block);
        if (node.count < 1 || node.count > 10) return 0;
        std::int32_t next = node.child[static_cast<std::size_t>(node.count)];
        for (int i = 0; i < node.count; ++i) {
            if (node.keys[static_cast<std::size_t>(i)] == key)
                return node.data[static_cast<std::size_t>(i)];
            if (key < node.keys[static_cast<std::size_t>(i)]) {
                next = node.child[static_cast<std::size_t>(i)];
                break;
            }
        }
        block = next;
    }
    return 0;
}

// The first block of an object's record under a version, found through both indexes.
inline std::int32_t FindObject(const Bank& bank, const std::string& name, std::uint8_t type,
                               const std::string& version = "NULL") {
    std::int32_t objects = Descend(bank, ReadHeader(bank).root, Key(version, 0));
    return objects > 0 ? Descend(bank, objects, Key(name, type)) : 0;
}

// A series record read field by field.
struct ReadSeries {
    int format = 0;
    bool marked = false;
    Key16 key{};
    std::string label;
    std::int32_t date = 0;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    int width = 0;
    std::vector<double> values;
    std::vector<int> blocks;
    std::int32_t stamp = 0;
    bool ok = false;
};

inline ReadSeries ReadSeriesAt(const Bank& bank, int block) {
    ReadSeries s;
    RecordReader r(bank, block);
    s.stamp = block >= 1 && block <= bank.Blocks() ? bank.Stamp(block) : 0;
    s.format = r.Byte();
    s.marked = r.Byte() == 255;
    s.key = r.Key();
    s.label = r.Text();
    s.date = r.Int32();
    s.source = r.Text();
    s.frequency = r.Int32();
    s.first = r.Int32();
    s.last = r.Int32();
    s.width = r.Byte();
    for (std::int64_t t = s.first; t <= s.last && r.ok && t - s.first < 200000; ++t)
        s.values.push_back(r.Real());
    s.blocks = r.blocks;
    s.ok = r.ok;
    return s;
}

}  // namespace quorin::fixture

namespace quorin {

class BodiesTest : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        // The banks here keep their series under the version NULL, not the session's A.
        Settings.session.default_versions[TypeSeries] =
            Settings.session.default_versions[TypeMatrix];
        Keywords.object_type_names.fill(BlankName16);
        Keywords.object_type_names[TypeSeries] = MakeName16("SERIES");
        Keywords.object_type_names[TypeMatrix] = MakeName16("MATRIX");
        Keywords.object_type_names[TypeEquation] = MakeName16("EQUATION");
        fixture::StartBankUnits();
        InitTargetMemory();
        InitSeriesPool();
        InitObjectBodies();
        CommandLoop.command_ended = 1;
        CommandLoop.current_code = CmdEXEC;
        Settings.session.frequency_code = 100;
        Settings.session.first_period = 80;
        Settings.session.last_period = 85;
        NextCommand();
        fixture::SilenceMessageTexts();
    }
    void TearDown() override {
        CloseAllBanks();
        ClearTargets();
        ClearSeriesPool();
        ResetCodeMemory();
        FreeAllStrings();
        SetMessageTextSourceForTest(nullptr);
        MemoryPools.chunks_allowed = -1;
        BreakFlag.store(0);
    }

    // Writes a fixture bank holding the series (and raw records) under version NULL and
    // opens it in the next slot, last in the search order.
    int FixtureBank(const std::string& name, const std::vector<fixture::SeriesData>& series,
                    const std::vector<fixture::RawRecord>& raw = {}, bool protect = false) {
        WriteFixtureFile(name, series, raw);
        const int slot = BankTable.count + 1;
        EXPECT_TRUE(OpenBank(FileAt(name), slot, protect, true, false, false, !protect));
        BankAt(slot)->bank_name = MakeName16(name);
        JoinSearchOrder(slot);
        screen_.clear();
        return slot;
    }

    // The file of such a bank; written again over an open bank with the same layout, it
    // changes what the engine would read without the engine knowing.
    void WriteFixtureFile(const std::string& name, const std::vector<fixture::SeriesData>& series,
                          const std::vector<fixture::RawRecord>& raw = {}) {
        std::vector<fixture::RawRecord> records;
        for (const fixture::SeriesData& s : series) {
            const int bytes = 64 + static_cast<int>(s.label.size() + s.source.size()) +
                              8 * static_cast<int>(s.values.size());
            records.push_back(
                {fixture::Key(s.name, 2),
                 [s](fixture::RecordWriter& w) { fixture::WriteSeriesItems(w, s, 1234); },
                 bytes / 200 + 2});
        }
        records.insert(records.end(), raw.begin(), raw.end());
        fixture::Bank bank = fixture::OneVersionBank(std::move(records));
        bank.Save(PathOf(name));
    }

    // A new command: the targets and message state of the last one are gone.
    void NextCommand() {
        ClearTargets();
        ResetCodeMemory();
        ResetMessageRecord();
        AdvanceSeriesStamp();
        Output.line.error_line = false;
        CommandStatus = 1;
    }

    target_node* Add(const std::string& bank, const std::string& name, bool read_only,
                     std::uint8_t type = TypeSeries, bool must_exist = false) {
        target_node* node = nullptr;
        AddTarget(MakeName16(bank), MakeName16(name), BlankName16, node, read_only, must_exist,
                  type);
        return node;
    }

    // A series target located in the banks, with a pool copy holding values from first.
    target_node* PoolSeries(const std::string& bank, const std::string& name, std::int32_t first,
                            const std::vector<double>& values) {
        target_node* node = Add(bank, name, false);
        LocateAllTargets();
        if (node == nullptr) return nullptr;
        const std::int32_t last = first + static_cast<std::int32_t>(values.size()) - 1;
        ReserveSeriesRange(*node, first, last);
        series_type* record = SeriesRecord(node->pool_slot);
        if (record == nullptr) return node;
        for (std::size_t i = 0; i < values.size(); ++i)
            record->values()[i] = values[i];
        return node;
    }

    // The series of the name in the bank, as the fixture reads it from the file.
    fixture::ReadSeries StoredSeries(const std::string& bank, const std::string& name) {
        fixture::Bank disk = OnDisk(bank);
        return fixture::ReadSeriesAt(disk, fixture::FindObject(disk, name, TypeSeries));
    }
};

}  // namespace quorin
